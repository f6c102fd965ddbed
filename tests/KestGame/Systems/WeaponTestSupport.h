#pragma once
// Doubles for the tests of weapons, weapon handle managers, projectiles and explosions: the
// game's system managers over a temporary folder of definition files, a real physics world
// with the World's contact listener, a services table that reaches both, and a target object
// that records the hits it takes.

#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/Systems/WeaponHandleManager.h"
#include "Support/KestGameObjectTestSupport.h"

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include <memory>
#include <string>
#include <vector>

/// A new node of class T, managed and heap-owned (its last strong reference deletes it).
template <class T>
T* NewManaged()
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

/// The services of a game with its systems, its World physics and (optionally) a player.
class SystemsTestServices : public TestGameObjectServices
{
public:
    struct MissionReport
    {
        GameObject* owner;
        GameObject* target;
        std::string name;
        int32_t bounces;
    };

    GameSystems* GetGameSystems() override { return m_Systems; }
    WeaponHandle* NewWeaponHandle() override
    {
        if (!m_bWeaponClass)
            return nullptr;
        WeaponHandle* weapon = m_WeaponFactory ? m_WeaponFactory() : new WeaponHandle();
        weapon->m_bManaged = true;
        weapon->m_bHeapOwned = true;
        return weapon;
    }
    WeaponHandleManagerHandle* NewWeaponHandleManager() override
    {
        WeaponHandleManagerHandle* handle = new WeaponHandleManagerHandle();
        handle->m_bManaged = true;
        handle->m_bHeapOwned = true;
        return handle;
    }
    int CreateWeapon(const char* tag, const char* name, WeaponHandle* weapon, GameObject* owner) override
    {
        return m_Systems ? m_Systems->m_WeaponManager.BindWeapon(tag, name, weapon, owner) : 0;
    }
    PlayerInventory* GetPlayerInventory() override { return m_Inventory; }
    int IsWorldStateActive(World*) override { return m_bWorldActive ? 1 : 0; }
    float GetWorldTimeFactor(World*) override { return m_TimeFactor; }
    int QueryCircle(World* world, const Vector2& centre, float radius, uint32_t maskFilter, uint32_t categoryFilter,
                    std::vector<GameObject*>* objects) override
    {
        if (!world || !m_WorldPhysics)
            return 0;
        return m_WorldPhysics->QueryCircle(centre, radius, maskFilter, categoryFilter, objects);
    }
    void ReportProjectileHit(GameObject* owner, GameObject* target, const char* name, float value,
                             int32_t bounces) override
    {
        (void)value;
        m_Reports.push_back(MissionReport{owner, target, name ? name : "", bounces});
    }

    GameSystems* m_Systems = nullptr;
    WorldPhysics* m_WorldPhysics = nullptr;
    PlayerInventory* m_Inventory = nullptr;
    bool m_bWorldActive = true;
    bool m_bWeaponClass = true;
    WeaponHandle* (*m_WeaponFactory)() = nullptr;
    float m_TimeFactor = 1.0f;
    std::vector<MissionReport> m_Reports;
};

/// A target that records the hits it takes (a static physics object, or a plain one without a
/// body); its bounding circle and y-sort point may be set by the test.
class HitRecorder : public StaticPhysicsGameObject
{
public:
    struct Hit
    {
        KestNode* attacker;
        TypeId kind;
        std::string source;
        int instant;
        int32_t damage;
        int fromPlayer;
        Vector2 attackerPosition;
        Vector2 hitPosition;
        Vector2 direction;
    };

    void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                 int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition, const Vector2* direction,
                 int logDeath, const char* category, const char* name) override
    {
        (void)logDeath;
        (void)category;
        (void)name;
        m_Hits.push_back(Hit{attacker, hitKind ? *hitKind : TypeId(), source ? source : "", instant, damage,
                             fromPlayer, attackerPosition ? *attackerPosition : Vector2(),
                             hitPosition ? *hitPosition : Vector2(), direction ? *direction : Vector2()});
        m_Health -= damage;
    }
    int ShouldDestroy() override { return m_Health <= 0 ? 1 : 0; }
    Vector2 GetYSortPosition() override
    {
        if (m_bOwnYSort)
            return m_YSort;
        const float* at = GetWorldPosition();
        return Vector2(at[0], at[1]);
    }
    void GetSpriteExtents(float* width, float* height) override
    {
        *width = 2.0f * m_Radius;
        *height = 2.0f * m_Radius;
    }
    Vector2 GetVisualCentre() override
    {
        const float* at = GetWorldPosition();
        return Vector2(at[0], at[1]);
    }

    std::vector<Hit> m_Hits;
    bool m_bOwnYSort = false;
    Vector2 m_YSort;
    float m_Radius = 10.0f;
};

/// An engine over a temporary folder, the game's systems, a World physics world without
/// gravity and the services above. Objects made with MakeStatic are released at tear-down.
class SystemsFixture : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterPhysicsTypeNames();
        m_WorldPhysics.reset(new WorldPhysics(0.0f, 0.0f));
        m_Systems.reset(new GameSystems(nullptr));
        m_Services.reset(new SystemsTestServices());
        m_Services->m_World = TestWorldToken();
        m_Services->m_Physics = m_WorldPhysics->GetBox2DWorld();
        m_Services->m_WorldPhysics = m_WorldPhysics.get();
        m_Services->m_Systems = m_Systems.get();
    }
    void BeforeTearDown() override
    {
        for (KestStrongRef<PhysicsGameObject>& object : m_Statics)
            object->LeaveFollower();
        m_Statics.clear();
        m_Systems.reset();
        m_Services.reset();
        m_WorldPhysics.reset();
    }

    /// Steps engine timers 3 and 4 (objects and weapons) by dt.
    void Tick(float dt)
    {
        m_Engine->GetTimer(3)->Update(dt);
        m_Engine->GetTimer(4)->Update(dt);
    }
    /// One physics step of dt, then one tick.
    void StepWorld(float dt)
    {
        m_WorldPhysics->Step(dt);
        Tick(dt);
    }

    /// A static object of class T at (x, y) bound to the definition text (written to path),
    /// refreshed in the World and playing.
    template <class T = HitRecorder>
    T* MakeStatic(const std::string& path, const std::string& text, float x, float y, uint32_t category = 1)
    {
        if (!text.empty())
            Write(path, text);
        T* object = new T();
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        m_Statics.emplace_back(object);
        object->SetCategoryBits(category);
        object->SetPosition(x, y);
        KestStrongRef<KestResourceBase> resource;
        m_Definitions.AcquireResource("test", path.c_str(), 0, resource);
        if (resource)
            resource->Bind(object, "test");
        object->Refresh(m_Services->FindWorldState(), nullptr);
        object->Play();
        return object;
    }

    std::unique_ptr<WorldPhysics> m_WorldPhysics;
    std::unique_ptr<GameSystems> m_Systems;
    std::unique_ptr<SystemsTestServices> m_Services;
    GameObjectResourceManager<GameObjectResourceBase<PhysicsGameObjectInfo>> m_Definitions{
        "TestDefinitions", KestResourceManager::kKeyFullPath};
    std::vector<KestStrongRef<PhysicsGameObject>> m_Statics;
};

/// A body entity: a box of the size with the categories and masks given as "Bit" lists.
inline std::string BoxEntity(float width, float height, const char* category, const char* mask,
                             const char* extra = "")
{
    return std::string("<Entity Type='Box' Width='") + std::to_string(width) + "' Height='" +
           std::to_string(height) + "' Density='1' " + extra + "><CategoryBits><Bit Type='" + category +
           "'/></CategoryBits><MaskBits>" + mask + "</MaskBits></Entity>";
}
