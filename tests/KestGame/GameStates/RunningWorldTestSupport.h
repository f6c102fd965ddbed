#pragma once
// A running level for the tests of what the World answers its objects: the game object with
// its own services, settings and the user's inventory, the level catalogue with "J1" current,
// a World on the state list that has set the level up, a character catalogue written into the
// test folder, and helpers that make the level's objects as the map loader makes them.

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The behaviour the test characters stand in.
class behaviourRunningWorldIdle : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourRunningWorldIdle, "Idle")
};

/// The game with its object services, its settings and the user's inventory active.
class RunningWorldGame : public SaveTestGame
{
public:
    RunningWorldGame()
    {
        InstallObjectServices();
        m_ActiveInventory = &m_UserInventory;
    }
    ~RunningWorldGame() override
    {
        RemoveAllStates();
        UninstallObjectServices();
    }
};

class RunningWorldFixture : public KestGameObjectFixture
{
protected:
    typedef std::vector<std::pair<std::string, std::string>> Properties;

    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        RegisterTestLevelClass();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            ASSERT_TRUE(RegisterBehaviourType<behaviourRunningWorldIdle>());
        }
        m_Game.reset(new RunningWorldGame());
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        m_Level = m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1");
        ASSERT_NE(nullptr, m_Level);
        m_Game->GetLevelMgr().SetCurrentLevel(m_Level);
        WriteDefinition("Object.xml", "");
    }
    void BeforeTearDown() override
    {
        // The objects' bodies live in the World's physics: they go first.
        for (KestStrongRef<PhysicsGameObject>& object : m_Objects)
            object->SetParent(nullptr);
        m_Objects.clear();
        m_Game->GetSystems().m_ProjectileManager.ClearInstances();
        m_Game->GetSystems().m_ParticleManager.ClearInstances();
        m_Game->RemoveAllStates();
        m_Game.reset();
    }

    /// One engine frame of the given length.
    void Frame(double seconds)
    {
        m_Engine->m_TickAdvance = seconds;
        m_Engine->Tick();
    }

    /// A World pushed at the bottom of the stack that has set the current level up.
    World* StartWorld()
    {
        World* world = new World();
        m_Game->PushState(world, kPlaceBottom);
        EXPECT_TRUE(world->Initialise());
        return world;
    }

    /// A catalogue entry of the name standing in "Idle", with the "Params" content given; not
    /// loaded.
    CharacterDefinition* AddCharacter(const char* name, const std::string& params = "")
    {
        const std::string dir = std::string("Character/") + name + "/";
        Write(dir + "Definition.xml", "<Definition><Params>" + params + "</Params></Definition>");
        Write(dir + "Behaviours.xml", "<Behaviours><BehaviourBase Name=\"Idle\"><Behaviour "
                                      "ClassName=\"behaviourRunningWorldIdle\" SceneGraphPath=\"Behaviours/None.xml\"/>"
                                      "</BehaviourBase></Behaviours>");
        return m_Game->GetCharacterResourceManager().AddDefinition(name, dir.c_str(), name);
    }

    /// A level object of the type made by the World's game-object system, as the map loader
    /// makes it, from "Object.xml" with the properties.
    GameObject* MakeLevelObject(World* world, const TypeId& type, float x, float y, const Properties& properties)
    {
        AttributeMap map;
        SetAttribute(&map, KestStringRef("DefinitionPath"), "Object.xml");
        for (const auto& property : properties)
            SetAttribute(&map, KestStringRef(property.first.c_str()), property.second.c_str());
        AttributeReader reader(&map);
        return world->GetGameObjectSystem().CreateGameObject(type, m_Level, x, y, 32, 64, &reader, false, false);
    }

    /// A physics object of class T at (x, y) whose definition is read from the text, its body
    /// made in the World's physics, entered into the level (playing).
    template <class T>
    T* MakePhysicsObject(World* world, const std::string& definitionXml, float x, float y)
    {
        TestDefinition<PhysicsGameObjectInfo>* definition = new TestDefinition<PhysicsGameObjectInfo>();
        definition->m_bManaged = true;
        definition->m_bHeapOwned = true;
        KestStrongRef<TestDefinition<PhysicsGameObjectInfo>> keep(definition);
        definition->ReadXml(definitionXml.c_str());
        T* object = new T();
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        m_Objects.emplace_back(object);
        object->SetPosition(x, y);
        definition->Bind(object, "test");
        object->Refresh(world, m_Level);
        object->OnLevelEnter(world, m_Level);
        return object;
    }

    std::unique_ptr<RunningWorldGame> m_Game;
    Level* m_Level = nullptr;
    std::vector<KestStrongRef<PhysicsGameObject>> m_Objects;
};
