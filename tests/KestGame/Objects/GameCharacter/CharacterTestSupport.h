#pragma once
// Doubles for the character tests: a services table that routes the World's physics to a
// real WorldPhysics, behaviours that record what the character does to them and request
// keys on cue, character definitions built in code, and the physics objects (ground, boxes,
// platforms, walls) the characters stand on.

#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/EmitterSystem.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <box2d/box2d.h>
#include <tinyxml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

/// The services of the tests with the World's physics in a real WorldPhysics.
class CharacterTestServices : public TestGameObjectServices
{
public:
    int RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                       GameObject** hitObject) override
    {
        if (!world || world != m_World || !m_WorldPhysics)
            return 0;
        PhysicsRayCastResult result;
        if (!m_WorldPhysics->RayCastDefault(&result, from, delta))
            return 0;
        *hitPoint = result.nearestPoint;
        *hitObject = result.nearestObject;
        return 1;
    }
    b2Joint* CreateRevoluteJoint(World* world, const b2RevoluteJointDef& definition) override
    {
        return world && m_WorldPhysics ? m_WorldPhysics->CreateRevoluteJoint(definition) : nullptr;
    }
    void DestroyJoint(World* world, b2Joint* joint) override
    {
        if (world && m_WorldPhysics)
            m_WorldPhysics->DestroyJoint(joint);
    }
    void ForgetFixture(World* world, KestPhysicsFixture* fixture) override
    {
        if (world && m_WorldPhysics)
            m_WorldPhysics->ForgetFixture(fixture);
    }
    int AllowsWallGrab() override { return m_bAllowsWallGrab ? 1 : 0; }
    int ShakeWorldCamera(const CameraShake& shake) override
    {
        m_Shakes.push_back(shake);
        return 1;
    }

    // -- Game systems: emitters are bound to a shared record; particles are recorded.
    int CreateEmitter(const char*, const char* path, EmitterHandle* emitter) override
    {
        m_EmitterPaths.push_back(path ? path : "");
        if (!m_EmitterDefinition)
        {
            TestDefinition<EmitterInfo>* definition = new TestDefinition<EmitterInfo>();
            definition->m_bManaged = true;
            definition->m_bHeapOwned = true;
            m_EmitterDefinition.Set(definition);
        }
        return m_EmitterDefinition->Bind(emitter, "test");
    }
    KestSceneNode* CreateParticle(const char* path, const Vector3& position, const Vector3&, const Vector3&, int,
                                  KestSceneNode*, bool) override
    {
        m_Particles.push_back(path);
        m_ParticlePositions.push_back(Vector2(position.x, position.y));
        return nullptr;
    }
    // -- The player's inventory: name -> (count, has count left).
    int HasPlayerInventory() override { return m_bInventory ? 1 : 0; }
    int FindPlayerInventoryItem(const char* name, int32_t* count, int* hasCountLeft) override
    {
        std::map<std::string, std::pair<int32_t, int>>::const_iterator it = m_Items.find(name);
        if (!m_bInventory || it == m_Items.end())
            return 0;
        if (count)
            *count = it->second.first;
        if (hasCountLeft)
            *hasCountLeft = it->second.second;
        return 1;
    }
    int32_t GetPlayerInventoryMaxHealth() override { return m_bInventory ? m_InventoryHealth : 0; }
    int32_t GetPlayerLifeCount() override { return m_Lives; }
    void UsePlayerLife() override { --m_Lives; }
    // -- Respawning, reports and messages.
    int RespawnsAtCheckpoints() override { return m_bCheckpointRespawn ? 1 : 0; }
    int SendLevelHudMessage(const TypeId& message, const TypeId&) override
    {
        m_HudMessages.push_back(message);
        return 1;
    }
    void ReportCharacterDeath(const TypeId& name) override { m_Deaths.push_back(name); }
    void IncrementKilledCount() override { ++m_KilledCount; }
    int AddLevelScore(Level*, int32_t score, int32_t* newScore) override
    {
        m_LevelScore += score;
        *newScore = m_LevelScore;
        return 1;
    }
    void ReportLevelScore(int32_t levelScore, float accuracyPercent) override
    {
        m_ReportedScores.push_back(std::make_pair(levelScore, accuracyPercent));
    }
    void SendWorldMessage(World*, const TypeId& message, const TypeId&) override { m_WorldMessages.push_back(message); }

    std::vector<std::pair<int32_t, float>> m_ReportedScores;

    WorldPhysics* m_WorldPhysics = nullptr;
    bool m_bAllowsWallGrab = true;
    std::vector<CameraShake> m_Shakes;
    std::vector<std::string> m_EmitterPaths;
    KestStrongRef<TestDefinition<EmitterInfo>> m_EmitterDefinition;
    std::vector<std::string> m_Particles;
    std::vector<Vector2> m_ParticlePositions;
    bool m_bInventory = false;
    std::map<std::string, std::pair<int32_t, int>> m_Items;
    int32_t m_InventoryHealth = 0;
    int32_t m_Lives = 3;
    bool m_bCheckpointRespawn = true;
    std::vector<TypeId> m_HudMessages;
    std::vector<TypeId> m_Deaths;
    std::vector<TypeId> m_WorldMessages;
    int m_KilledCount = 0;
    int32_t m_LevelScore = 0;
};

/// What the test behaviours saw, and the requests they make on cue.
struct BehaviourScript
{
    std::vector<std::string> entered;   // keys, in the order entered
    std::vector<std::string> updated;   // keys, in the order updated
    std::string requestOnEnter;         // requested by OnEnter when not empty
    std::vector<std::string> requestOnUpdate;  // requested by the next Update, in order
    bool applyDuringUpdate = false;     // Update calls the owner's ApplyPendingBehaviour
    behaviour* appliedDuringUpdate = nullptr;
    std::string pendingAfterApply;
    Vector2 enterVelocity;

    static BehaviourScript& Get()
    {
        static BehaviourScript s_Script;
        return s_Script;
    }
    void Reset() { *this = BehaviourScript(); }
};

/// A behaviour that records and requests instead of steering.
class TestScriptedBehaviour : public behaviour
{
public:
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override
    {
        BehaviourScript& script = BehaviourScript::Get();
        script.entered.push_back(GetKey());
        script.enterVelocity = velocity;
        if (!script.requestOnEnter.empty())
            GetOwner()->RequestCharacterState(TypeName(script.requestOnEnter.c_str()), Vector2(0.0f, 0.0f));
    }
    void Update(World*) override
    {
        BehaviourScript& script = BehaviourScript::Get();
        script.updated.push_back(GetKey());
        std::vector<std::string> requests;
        requests.swap(script.requestOnUpdate);
        for (const std::string& key : requests)
            GetOwner()->RequestCharacterState(TypeName(key.c_str()), Vector2(0.0f, 0.0f));
        if (script.applyDuringUpdate)
        {
            script.appliedDuringUpdate = GetOwner()->ApplyPendingBehaviour();
            script.pendingAfterApply = GetOwner()->GetPendingKey().name.CStr();
        }
    }
};

#define KEST_TEST_BEHAVIOUR(ClassName, Key)                                                                            \
    class ClassName : public TestScriptedBehaviour                                                                     \
    {                                                                                                                  \
    public:                                                                                                            \
        KEST_DECLARE_BEHAVIOUR(ClassName, Key)                                                                         \
    };

KEST_TEST_BEHAVIOUR(behaviourTestIdle, "Idle")
KEST_TEST_BEHAVIOUR(behaviourTestRun, "Run")
KEST_TEST_BEHAVIOUR(behaviourTestFall, "Fall")
KEST_TEST_BEHAVIOUR(behaviourTestJump, "Jump")
KEST_TEST_BEHAVIOUR(behaviourTestJumpStanding, "JumpStanding")
KEST_TEST_BEHAVIOUR(behaviourTestWallGrab, "WallGrab")
KEST_TEST_BEHAVIOUR(behaviourTestWallFlip, "WallFlip")

/// Registers the test behaviours once (before any character is made, so the block fits them).
inline void RegisterTestBehaviours()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterBehaviourType<behaviourTestIdle>();
    RegisterBehaviourType<behaviourTestRun>();
    RegisterBehaviourType<behaviourTestFall>();
    RegisterBehaviourType<behaviourTestJump>();
    RegisterBehaviourType<behaviourTestJumpStanding>();
    RegisterBehaviourType<behaviourTestWallGrab>();
    RegisterBehaviourType<behaviourTestWallFlip>();
}

/// Adds a key whose one variant is the class (with a scene-graph path, so the variant stays).
inline void AddTestBehaviour(CharacterDefinition* definition, const char* key, const char* className)
{
    definition->AddBehaviour(TypeName(key).id, className, "Behaviours/Test.xml", "", "", "", 0, 0.0f, 0.0f);
}

/// A character definition whose body is read from the entities' XML.
inline CharacterDefinition* NewCharacterDefinition(const std::string& entities)
{
    CharacterDefinition* definition = new CharacterDefinition();
    TiXmlDocument document;
    document.Parse(("<Params><Physics><Body>" + entities + "</Body></Physics></Params>").c_str());
    definition->GetBody().Read(document.FirstChildElement("Params"));
    return definition;
}

/// The filters of a character's fixtures and of what it stands on.
inline std::string CharacterFilter()
{
    return "<CategoryBits><Bit Type='Character'/></CategoryBits>"
           "<MaskBits><Bit Type='Terrain'/><Bit Type='Platform'/><Bit Type='GameObjectHandle'/></MaskBits>";
}

inline std::string TerrainFilter(const char* category, const char* collisionTypes)
{
    std::string text = std::string("<CategoryBits><Bit Type='") + category + "'/></CategoryBits>"
                       "<MaskBits><Bit Type='Character'/><Bit Type='SurfaceSensor'/></MaskBits><CollisionTypeBits>";
    std::string types = collisionTypes;
    size_t start = 0;
    while (start < types.size())
    {
        size_t end = types.find(',', start);
        if (end == std::string::npos)
            end = types.size();
        text += "<Bit Type='" + types.substr(start, end - start) + "'/>";
        start = end + 1;
    }
    return text + "</CollisionTypeBits>";
}

/// A box entity of the given size and filter.
inline std::string BoxEntity(const char* name, float width, float height, const std::string& filter,
                             float offsetY = 0.0f, float rotation = 0.0f)
{
    char text[256];
    snprintf(text, sizeof(text),
             "<Entity Type='Box' Name='%s' Width='%g' Height='%g' OffsetY='%g' Rotation='%g' Density='1' "
             "Friction='0.5'>",
             name, double(width), double(height), double(offsetY), double(rotation));
    return std::string(text) + filter + "</Entity>";
}

inline std::string CircleEntity(const char* name, float radius, float offsetX, float offsetY,
                                const std::string& filter)
{
    char text[256];
    snprintf(text, sizeof(text),
             "<Entity Type='Circle' Name='%s' Radius='%g' OffsetX='%g' OffsetY='%g' Density='1' Friction='0.5'>",
             name, double(radius), double(offsetX), double(offsetY));
    return std::string(text) + filter + "</Entity>";
}

/// A character that answers the spawn-point seam observably.
class TestCharacter : public GameCharacter
{
public:
    void InformSpawnPointDeactivated() override { ++m_SpawnPointInformed; }
    void BeginDying() override
    {
        ++m_BeginDying;
        GameCharacter::BeginDying();
    }
    void OnBehaviourChanged() override { ++m_BehaviourChanges; }

    int m_SpawnPointInformed = 0;
    int m_BeginDying = 0;
    int m_BehaviourChanges = 0;
};

/// An engine-free scene with a stepped physics world, the services routed to it, the level's
/// layer, and helpers that make characters and the objects they meet.
class CharacterWorldFixture
{
public:
    explicit CharacterWorldFixture(float gravityY = -900.0f) : m_Physics(0.0f, gravityY)
    {
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        RegisterTestBehaviours();
        GameCharacter::ResetLedgeProbeLength();
        m_Services.m_World = TestWorldToken();
        m_Services.m_Physics = m_Physics.GetBox2DWorld();
        m_Services.m_WorldPhysics = &m_Physics;
        BehaviourScript::Get().Reset();
    }
    ~CharacterWorldFixture()
    {
        for (KestStrongRef<PhysicsGameObject>& object : m_Objects)
        {
            object->LeaveFollower();
            object->SetParent(nullptr);
        }
        for (KestStrongRef<TestCharacter>& character : m_Characters)
        {
            character->LeaveFollower();
            character->SetParent(nullptr);
        }
        m_Objects.clear();
        m_Characters.clear();
    }

    /// A physics object of type T at (x, y) whose body is read from the entities' XML.
    template <class T>
    T* MakeObject(const std::string& entities, float x, float y)
    {
        TestDefinition<PhysicsGameObjectInfo>* definition = new TestDefinition<PhysicsGameObjectInfo>();
        definition->ReadXml(("<Definition><Physics><Body>" + entities + "</Body></Physics></Definition>").c_str());
        T* object = new T();
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        m_Objects.emplace_back(object);
        object->SetParent(&m_Layer);
        object->SetPosition(x, y);
        definition->Bind(object, "test");
        object->Refresh(m_Services.FindWorldState(), nullptr);
        object->OnLevelEnter(m_Services.FindWorldState(), nullptr);
        return object;
    }

    /// A static object of the category with the collision types, width x height at (x, y).
    StaticPhysicsGameObject* MakeBlock(float x, float y, float width, float height, const char* category = "Terrain",
                                       const char* collisionTypes = "Solid", float rotation = 0.0f)
    {
        return MakeObject<StaticPhysicsGameObject>(
            BoxEntity("Block", width, height, TerrainFilter(category, collisionTypes), 0.0f, rotation), x, y);
    }

    /// A character of the definition (kept by the fixture), initialised at (x, y), with its
    /// body rebuilt by CreateCharacterBody, activated and under gravity.
    TestCharacter* MakeCharacter(CharacterDefinition* definition, float x, float y, const char* name = "Hero",
                                 bool player = false)
    {
        m_Definitions.emplace_back(definition);
        TestCharacter* character = new TestCharacter();
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        m_Characters.emplace_back(character);
        character->SetParent(&m_Layer);
        character->Init(name, Vector2(x, y), 0.0f, 1, definition, player, nullptr);
        return character;
    }

    /// The body as Respawn leaves it, then what an entered behaviour sets (gravity on, no
    /// rotation): a character standing in the world.
    void Activate(TestCharacter* character, float x, float y)
    {
        character->CreateCharacterBody(Vector2(x, y), nullptr);
        const float xy[2] = {x, y};
        character->SetPosition2D(xy);
        character->GetBodyNode()->Activate();
        character->GetBox2DBody()->SetGravityScale(1.0f);
        character->GetBox2DBody()->SetFixedRotation(true);
    }

    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            m_Physics.Step(1.0f / 60.0f);
    }

    WorldPhysics m_Physics;
    CharacterTestServices m_Services;
    KestSceneNode m_Layer;
    std::vector<std::unique_ptr<CharacterDefinition>> m_Definitions;
    std::vector<KestStrongRef<PhysicsGameObject>> m_Objects;
    std::vector<KestStrongRef<TestCharacter>> m_Characters;
};
