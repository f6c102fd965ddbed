#pragma once
// The live weapon (type 'weap'): a game object bound to a weapon definition. Its scene-node
// state is 2 while the weapon is in use (the first weapon of a character's selected group);
// its fire state tells what the weapon is doing (9 while a shot's fire delay runs).

#include "KestGame/Objects/GameObject/GameObject.h"

#include <cstdint>

/// A live weapon.
class WeaponHandle : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('w', 'e', 'a', 'p')

    /// The type name "WeaponHandle" under which objects are created by name.
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("WeaponHandle");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// Fire states the character reads.
    enum FireState
    {
        kFireStateIdle = 0,
        kFireStateChangingCartridge = 3,
        kFireStateFiring = 9,
    };

    /// An empty weapon: unbound, stopped, idle, set up facing right.
    WeaponHandle();
    ~WeaponHandle() override;

    /// Fires from owner along the aim direction at the target point (0, 0 = none); true
    /// when a shot left. False without a definition.
    virtual bool Fire(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget);
    /// Whether the weapon's art is drawn facing left ("SetupDirectionIsLeft").
    virtual bool IsSetupDirectionLeft() const { return m_bSetupDirectionLeft; }
    void SetSetupDirectionLeft(bool left) { m_bSetupDirectionLeft = left; }

    int32_t GetFireState() const { return m_FireState; }
    void SetFireState(int32_t state) { m_FireState = state; }
    bool IsFiring() const { return m_FireState == kFireStateFiring; }

protected:
    /// Launches one volley; the projectile system does the work. False here.
    virtual bool LaunchVolley(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget);

    int32_t m_FireState;
    bool m_bSetupDirectionLeft;
};
