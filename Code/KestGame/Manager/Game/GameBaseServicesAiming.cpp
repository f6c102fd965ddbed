// The game's answers to the player's aiming and controls (the aiming switch, the touches, the
// virtual pad, the World's live objects) and to the enemies' projectiles.

#include "KestGame/Manager/Game/GameBaseServices.h"

#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameCharacterMgr/ScreenToWorld.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"
#include "KestGame/Systems/GameSystems.h"

// The control method alone picks the device, so the character does not matter. Any method other
// than the joystick and the virtual pad has no device and gives null.
KestJoystick* GameBaseServices::GetPlayerJoystick(GameCharacter* character)
{
    (void)character;
    const int method = m_Game->GetControlMethod();
    if (method == kControlJoystick)
        return m_Game->GetHardwareJoystick();
    if (method != kControlVirtualPad)
        return nullptr;
    // The virtual pad belongs to the level's HUD, so the answer is null outside a level even with
    // this method chosen. Ask again when needed and do not keep the pointer across levels.
    HUD* hud = FindLevelHud();
    VirtualControlSystem* pad = hud ? hud->GetControlSystem() : nullptr;
    return pad ? &pad->GetDevice() : nullptr;
}

int GameBaseServices::IsAimingSwitchOn()
{
    // Missing settings count as aiming switched off.
    GameSettings* settings = GetGameSettings();
    return settings && settings->AimingEnabled ? 1 : 0;
}

int GameBaseServices::ReadAimTouch(int index, Vector2* point)
{
    // Valid indices run from 0 to kTouchCount - 1. Anything else returns before the point is
    // written.
    if (index < 0 || index >= IOSystem::kTouchCount)
        return 0;
    TouchRecord touch;
    ScreenToWorld(&touch, 1, index);
    // The point is written even when the touch is up, so callers must go by the return value and
    // not by a changed point.
    if (point)
        *point = Vector2(touch.x, touch.y);
    return touch.down ? 1 : 0;
}

// The limit is passed on as given, so the caller does the squaring.
GameObject* GameBaseServices::FindNearestLiveObject(const Vector2& point, float squaredLimit)
{
    World* world = m_Game->FindWorldState();
    return world ? world->GetGameObjectSystem().FindNearestObject(point, squaredLimit) : nullptr;
}

GameObject* GameBaseServices::FindLiveObjectAbove(const Vector2& point, int side,
                                                  const std::vector<GameObject*>* exclusions)
{
    World* world = m_Game->FindWorldState();
    // The search direction is fixed at +y; only the side and the exclusions vary.
    return world ? world->GetGameObjectSystem().FindObjectAbove(point, Vector2(0.0f, 1.0f), side, exclusions)
                 : nullptr;
}

GameObject* GameBaseServices::FindLiveObjectAhead(const Vector2& sideReference, int side, const Vector2& origin,
                                                  const Vector2& direction, bool ignoreX,
                                                  const std::vector<GameObject*>* exclusions)
{
    World* world = m_Game->FindWorldState();
    return world ? world->GetGameObjectSystem().FindObjectAhead(sideReference, side, origin, direction, ignoreX,
                                                                exclusions)
                 : nullptr;
}

int GameBaseServices::LaunchProjectile(const char* path, GameObject* owner, const Vector2& position,
                                       const Vector2& direction, const Vector2& velocity)
{
    // No launch velocity and damage -1: the definition's minimum speed (plus the owner's
    // speed) and its damage; the owner's velocity goes with the shot.
    KestWeakRef<GameObject> made = m_Game->GetSystems().m_ProjectileManager.CreateProjectile(
        path, owner, position, direction, Vector2(0.0f, 0.0f), velocity, Vector2(0.0f, 0.0f),
        ProjectileManager::kKeepGravityScale, -1, 0.0f);
    // The reference is weak and is empty when no projectile was made, which is how failure reaches
    // the caller.
    return made.Get() ? 1 : 0;
}
