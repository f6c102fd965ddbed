#pragma once
// A scene for the level-object tests: the character fixture's physics world and services,
// a level that records its messages, the player and an enemy, and level objects made from
// definitions built in code.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/SharedEngine/KestSharedEngineRegistrations.h"
#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include <string>
#include <vector>

/// A level that keeps the messages it is sent.
class RecordingLevel : public Level
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        m_Messages.push_back(*message);
        m_Senders.push_back(sender ? *sender : TypeId());
        return Level::HandleMessage(sender, message);
    }
    int Count(const char* text) const
    {
        const TypeId id = TypeName(text).id;
        int count = 0;
        for (const TypeId& message : m_Messages)
            count += message == id ? 1 : 0;
        return count;
    }
    std::vector<TypeId> m_Messages;
    std::vector<TypeId> m_Senders;
};

/// The services of the level-object tests: the character services with the music and camera
/// requests and the exit switch recorded.
class LevelObjectServices : public CharacterTestServices
{
public:
    void ReplayLevelMusic(Level* level) override { m_MusicReplays += level ? 1 : 0; }
    void JumpLevelCameraToPlayer(Level*) override { ++m_CameraSnaps; }
    int AreLevelExitsEnabled() override { return m_bExitsEnabled ? 1 : 0; }
    const char* GetPlayTimeLabel() override { return "5-10"; }

    int m_MusicReplays = 0;
    int m_CameraSnaps = 0;
    bool m_bExitsEnabled = true;
};

class LevelObjectScene : public CharacterWorldFixture
{
public:
    LevelObjectScene() : CharacterWorldFixture(0.0f)
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterSharedEngineTypes();
        }
        m_LevelServices.m_World = TestWorldToken();
        m_LevelServices.m_Physics = m_Physics.GetBox2DWorld();
        m_LevelServices.m_WorldPhysics = &m_Physics;
        m_LevelServices.m_Level = &m_Level;
        // Scene graphs are copied through an in-memory node file.
        m_Memory.Init();
        m_PreviousMemory = SetMemFileSystem(&m_Memory);
    }
    ~LevelObjectScene()
    {
        SetMemFileSystem(m_PreviousMemory);
        for (KestStrongRef<GameObject>& object : m_LevelObjects)
        {
            if (PhysicsGameObject* physics = object->AsPhysicsObject())
                physics->LeaveFollower();
            object->SetParent(nullptr);
        }
        m_LevelObjects.clear();
    }

    /// A character at (x, y) with a box body; the player when asked (then also the services'
    /// player).
    TestCharacter* MakeWalker(float x, float y, bool player)
    {
        TestCharacter* character =
            MakeCharacter(NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter())), x, y,
                          player ? "Hero" : "Foe", player);
        character->SetCategoryBits(kCategoryCharacter);
        if (player)
            m_LevelServices.m_Player = character;
        return character;
    }

    /// A level object of class T with a definition of record Info whose prototype the caller
    /// may fill first (prototype), at (x, y), refreshed and entered.
    template <class T, class Info = typename T::InfoType>
    T* MakeLevelObject(float x, float y, const char* definitionXml = "<Definition/>",
                       void (*prototype)(KestSceneNode*) = nullptr, T* object = nullptr)
    {
        TestDefinition<Info>* definition = new TestDefinition<Info>();
        definition->ReadXml(definitionXml);
        if (prototype)
            prototype(definition->GetInfo().GetPrototype());
        if (!object)
            object = new T();
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        m_LevelObjects.emplace_back(object);
        object->SetParent(&m_Layer);
        object->SetPosition(x, y);
        object->SetCentre(x, y);
        definition->Bind(object, "test");
        object->BindTimer(&m_Timer);
        object->Refresh(m_LevelServices.FindWorldState(), &m_Level);
        object->OnLevelEnter(m_LevelServices.FindWorldState(), &m_Level);
        return object;
    }

    MemFileSystem m_Memory;
    KestFileSystem* m_PreviousMemory = nullptr;
    LevelObjectServices m_LevelServices;
    RecordingLevel m_Level;
    KestTimer m_Timer;
    std::vector<KestStrongRef<GameObject>> m_LevelObjects;
};

/// A sound child of the name under the node.
inline KestSfxHandle* AddSound(KestSceneNode* parent, const char* name) { return AddTestNode<KestSfxHandle>(parent, name); }
