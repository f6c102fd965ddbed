#pragma once
// Doubles for the enemy tests: services that also answer the enemies' questions (player,
// runner level, gravity, the world camera, the screen edge, launched projectiles), an enemy
// whose spawn point's roam-area switch the test sets, and a scene that makes enemies.

#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/Enemy/EnemyBehaviours.h"
#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "KestEngine/Base/Misc/KestTimer.h"

#include <string>
#include <vector>

/// The character services plus the enemies' questions.
class EnemyTestServices : public CharacterTestServices
{
public:
    float GetGravity() override { return m_Gravity; }
    int IsCurrentLevelInRunnerSet() override { return m_bRunner ? 1 : 0; }
    int GetLevelPlayerRunSpeed(float* speed) override
    {
        if (m_LevelRunSpeed < 0.0f)
            return 0;
        *speed = m_LevelRunSpeed;
        return 1;
    }
    int IsPointInWorldView(const Vector2&) override { return m_bInView ? 1 : 0; }
    int IsSphereInWorldView(const Vector3&, float) override { return m_bInView ? 1 : 0; }
    int GetScreenFarCornerInWorld(Vector2* corner) override
    {
        *corner = m_ScreenCorner;
        return 1;
    }
    int LaunchProjectile(const char* path, GameObject*, const Vector2& position, const Vector2& direction,
                         const Vector2&) override
    {
        m_Projectiles.push_back(path);
        m_ProjectileAt.push_back(position);
        m_ProjectileDirection.push_back(direction);
        return 1;
    }

    float m_Gravity = 850.0f;
    bool m_bRunner = false;
    float m_LevelRunSpeed = -1.0f;
    bool m_bInView = true;
    Vector2 m_ScreenCorner = Vector2(1000.0f, 600.0f);
    std::vector<std::string> m_Projectiles;
    std::vector<Vector2> m_ProjectileAt;
    std::vector<Vector2> m_ProjectileDirection;
};

/// An enemy that counts its behaviour chain and its deactivations on death.
class TestEnemy : public Enemy
{
public:
    int m_Deactivations = 0;
    int m_Finished = 0;
    void OnBehaviourFinished() override
    {
        ++m_Finished;
        Enemy::OnBehaviourFinished();
    }
    void DeactivateOnDeath() override
    {
        ++m_Deactivations;
        Enemy::DeactivateOnDeath();
    }
};

/// A spawn point of default settings (no raycast on spawn, the roam area kept) that the
/// characters hold; it lives for the whole program.
inline SpawnPoint* TestSpawnPointToken()
{
    static SpawnPoint* s_Point = new SpawnPoint();
    return s_Point;
}

/// The same whose "ShouldIgnoreRoamArea" is on.
inline SpawnPoint* TestSpawnPointIgnoringRoamArea()
{
    class IgnoringSpawnPoint : public SpawnPoint
    {
    public:
        bool GetShouldIgnoreRoamArea() const override { return true; }
    };
    static SpawnPoint* s_Point = new IgnoringSpawnPoint();
    return s_Point;
}

/// Registers the enemy type and its behaviours once (before any character is made).
inline void RegisterEnemyTestTypes()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterTestBehaviours();
    RegisterBehaviourTypes(kEnemyBehaviours);
    Enemy::RegisterType();
}

/// A character world whose services answer the enemies too, with a 0.1 s timer.
class EnemyWorldFixture
{
public:
    explicit EnemyWorldFixture(float gravityY = -900.0f) : m_Scene((RegisterEnemyTestTypes(), gravityY))
    {
        m_Services.m_World = m_Scene.m_Services.m_World;
        m_Services.m_Physics = m_Scene.m_Services.m_Physics;
        m_Services.m_WorldPhysics = m_Scene.m_Services.m_WorldPhysics;
        m_Timer.Update(0.1f);
    }
    ~EnemyWorldFixture()
    {
        for (KestStrongRef<GameCharacter>& enemy : m_Enemies)
        {
            enemy->BindTimer(nullptr);
            enemy->LeaveFollower();
            enemy->SetParent(nullptr);
        }
        m_Enemies.clear();
    }

    /// A definition with a 20 x 40 body (plus the "RoamBox" sensor when asked) and the keys
    /// mapped to classes.
    CharacterDefinition* NewDefinition(const std::vector<std::pair<const char*, const char*>>& keys,
                                       bool roamBox = true)
    {
        std::string entities = BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter());
        if (roamBox)
            entities += "<Entity Type='Box' Name='RoamBox' Width='400' Height='40' IsSensor='true' Density='0'>" +
                        CharacterFilter() + "</Entity>";
        CharacterDefinition* definition = NewCharacterDefinition(entities);
        for (const std::pair<const char*, const char*>& key : keys)
            AddTestBehaviour(definition, key.first, key.second);
        return definition;
    }

    /// An enemy of type T (Enemy by default) at (x, y) in the behaviour of the key, with the
    /// fixture's timer.
    template <class T = TestEnemy>
    T* MakeEnemy(CharacterDefinition* definition, float x, float y, const char* key, const char* name = "Soldier",
                 SpawnPoint* spawnPoint = nullptr, bool player = false)
    {
        bool kept = false;
        for (const std::unique_ptr<CharacterDefinition>& held : m_Scene.m_Definitions)
            kept = kept || held.get() == definition;
        if (!kept)
            m_Scene.m_Definitions.emplace_back(definition);
        T* enemy = new T();
        enemy->m_bManaged = true;
        enemy->m_bHeapOwned = true;
        m_Enemies.emplace_back(enemy);
        enemy->SetParent(&m_Scene.m_Layer);
        enemy->BindTimer(&m_Timer);
        enemy->Init(name, Vector2(x, y), 0.0f, 1, definition, player, spawnPoint);
        if (key)
            enemy->Respawn(x, y, 1, TypeName(key), 0);
        return enemy;
    }

    /// A static block whose object dimensions match its body.
    StaticPhysicsGameObject* MakeBlock(float x, float y, float width, float height)
    {
        StaticPhysicsGameObject* block = m_Scene.MakeBlock(x, y, width, height);
        block->SetDimensions(int32_t(width), int32_t(height));
        return block;
    }

    CharacterWorldFixture m_Scene;
    EnemyTestServices m_Services;
    KestTimer m_Timer;
    std::vector<KestStrongRef<GameCharacter>> m_Enemies;
};
