#pragma once
// A World for the level-object tests: the game object (its character catalogue), the least
// World with its character manager and game objects, services that lead objects to them and
// let the test decide what is on screen and who the player is, and a character class that
// records its spawns and deactivations.

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "Support/KestGameObjectTestSupport.h"

#include <memory>
#include <string>
#include <vector>

/// A character that records where it was spawned and whether it was let go.
class RecordingCharacter : public GameCharacter
{
public:
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("Hunter");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override
    {
        (void)replace;
        m_Spawns.push_back(Vector2(x, y));
        m_Facing = facing;
        m_Behaviour = behaviourKey;
        SetPosition(x, y);
    }
    void Deactivate(bool informSpawnPoint) override
    {
        ++m_Deactivations;
        if (informSpawnPoint && GetSpawnPoint())
            InformSpawnPointDeactivated();
    }
    std::vector<Vector2> m_Spawns;
    int32_t m_Facing = 0;
    TypeName m_Behaviour;
    int m_Deactivations = 0;
};

/// The services of the tests: the World, the camera's view, the player, the level.
class LevelWorldServices : public GameObjectServices
{
public:
    World* FindWorldState() override { return m_World; }
    GameCharacterMgr* GetCharacterMgr() override { return m_World ? &m_World->GetCharacterMgr() : nullptr; }
    GameObject* GetPlayerCharacter() override { return m_Player; }
    Level* GetCurrentLevel() override { return m_Level; }
    int IsSphereInWorldView(const Vector3& centre, float radius) override
    {
        (void)centre;
        (void)radius;
        return m_bOnScreen;
    }
    int IsCharacterTestStateUp() override { return m_bCharacterTest; }
    const char* GetPlayerCharacterText() override { return m_PlayerText.empty() ? nullptr : m_PlayerText.c_str(); }
    void SetInventoryPlayerName(const char* name) override { m_InventoryName = name; }
    CharacterDefinition* FindCharacterDefinition(const TypeName& name) override
    {
        return m_Game ? m_Game->GetCharacterResourceManager().FindDefinition(name) : nullptr;
    }
    void PlayMusicTrack(const char* name) override { m_Music.push_back(name); }
    b2World* GetPhysicsWorld(World* world) override { return world ? world->GetPhysics().GetBox2DWorld() : nullptr; }

    cGameBase* m_Game = nullptr;
    World* m_World = nullptr;
    GameObject* m_Player = nullptr;
    Level* m_Level = nullptr;
    int m_bOnScreen = 1;
    int m_bCharacterTest = 0;
    std::string m_PlayerText;
    std::string m_InventoryName;
    std::vector<std::string> m_Music;
};

class LevelObjectFixture : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterNodeType<RecordingCharacter, GameObject>(RecordingCharacter::GetStaticTypeName().id);
        }
        m_Game.reset(new cGameBase());
        m_World.reset(new World());
        // As on top of the state stack: an inactive World holds the objects' timer.
        m_World->SetActive(true);
        m_Services.m_Game = m_Game.get();
        m_Services.m_World = m_World.get();
        m_Previous = SetGameObjectServices(&m_Services);
        WriteDefinition("Object.xml", "");
    }
    void BeforeTearDown() override
    {
        m_World->GetGameObjectSystem().Clear();
        m_World->GetCharacterMgr().RemoveAllCharacters();
        SetGameObjectServices(m_Previous);
        m_World.reset();
        m_Game.reset();
    }

    /// A loaded catalogue entry of the name.
    CharacterDefinition* AddCharacter(const char* name)
    {
        const std::string dir = std::string("Character/") + name + "/";
        Write(dir + "Definition.xml", "<Definition><Params /></Definition>");
        Write(dir + "Behaviours.xml", "<Behaviours/>");
        CharacterDefinition* definition = m_Game->GetCharacterResourceManager().AddDefinition(name, dir.c_str(), name);
        if (definition)
            definition->LoadResources();
        return definition;
    }

    /// An object of the type made as the map loader makes it, with the properties given as
    /// name/value pairs.
    template <class T>
    T* Make(float x, float y, int32_t w, int32_t h, const std::vector<std::pair<std::string, std::string>>& properties)
    {
        AttributeMap map;
        SetAttribute(&map, KestStringRef("DefinitionPath"), "Object.xml");
        for (const auto& property : properties)
            SetAttribute(&map, KestStringRef(property.first.c_str()), property.second.c_str());
        AttributeReader reader(&map);
        GameObject* object =
            m_World->GetGameObjectSystem().CreateGameObject(*T::StaticType(), nullptr, x, y, w, h, &reader, false, false);
        return static_cast<T*>(object);
    }

    /// A character of the catalogue entry "Hunter" (added when missing), player or not.
    RecordingCharacter* MakeCharacter(bool player)
    {
        if (!m_Game->GetCharacterResourceManager().FindDefinition(TypeName("Hunter")))
            AddCharacter("Hunter");
        GameCharacter* character = m_World->GetCharacterMgr().CreateCharacter(
            TypeName("Hunter"), TypeName(player ? "Player" : "Enemy"), 0.0f, 0.0f, 0.0f, player, 1, 0, 0, nullptr);
        EXPECT_NE(character, nullptr);
        return static_cast<RecordingCharacter*>(character);
    }

    /// The object's one sensor fixture, or null.
    static KestPhysicsFixture* Sensor(PhysicsGameObject* object)
    {
        KestPhysicsBaseBody* body = object->GetBodyNode();
        if (!body)
            return nullptr;
        RefList<KestPhysicsFixture>::Iterator it = body->GetFixtures().Begin();
        return it.AtEnd() ? nullptr : it.Get();
    }

    /// One frame of the objects' timer (engine timer 3).
    void Step(float dt) { GetEngine()->GetTimer(3)->Update(dt); }

    std::unique_ptr<cGameBase> m_Game;
    std::unique_ptr<World> m_World;
    LevelWorldServices m_Services;
    GameObjectServices* m_Previous = nullptr;
};
