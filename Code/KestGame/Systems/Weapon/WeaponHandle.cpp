#include "KestGame/Systems/Weapon/WeaponHandle.h"

WeaponHandle::WeaponHandle() : m_FireState(kFireStateIdle), m_bSetupDirectionLeft(false)
{
}

WeaponHandle::~WeaponHandle()
{
}

bool WeaponHandle::Fire(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget)
{
    if (!GetDefinition())
        return false;
    return LaunchVolley(owner, aimDirection, aimTarget);
}

bool WeaponHandle::LaunchVolley(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget)
{
    (void)owner;
    (void)aimDirection;
    (void)aimTarget;
    return false;
}
