#pragma once
// Hunt creatures on their behaviours in a stepped physics world: the level, the services, the
// definitions with direction nodes and the creatures the behaviour tests share.

#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetRunBehaviours.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "HuntGame/Objects/AdoptingCharacterMgr.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"
#include "KestGame/Objects/Level/Level.h"
#include "Support/KestTestEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

/// A level whose band runs from 0 to 320.
class BandLevel : public Level
{
public:
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override
    {
        *top = 320.0f;
        *bottom = 0.0f;
        *left = 0.0f;
        *right = 1000.0f;
    }
};

/// The hunt's body box: 40 x 60 pixels centred at (30, 60), meeting the terrain or not.
inline std::string BodyBox(bool meetsTerrain = true)
{
    const std::string filter = meetsTerrain ? CharacterFilter()
                                            : "<CategoryBits><Bit Type='Character'/></CategoryBits>"
                                              "<MaskBits><Bit Type='Platform'/></MaskBits>";
    return "<Entity Type='Box' Name='BodyBox' Width='40' Height='60' OffsetX='30' OffsetY='60' Density='2' "
           "Friction='0.25' Restitution='0.5'>" +
           filter + "</Entity>";
}

/// Seeds rand() so that its first value lets a creature near a level end count as near (three
/// times in four it does).
inline void SeedRandForNearLevelEnd()
{
    for (unsigned seed = 1;; ++seed)
    {
        std::srand(seed);
        if (RandFraction() <= 0.75f)
        {
            std::srand(seed);
            return;
        }
    }
}

/// The memory file system the scene graphs are copied through, made before the engine.
struct MemoryFiles
{
    MemoryFiles() { m_Memory.Init(); }
    MemFileSystem m_Memory;
};

inline KestTestEngineOptions WithMemory(KestFileSystem* memory)
{
    KestTestEngineOptions options;
    options.memoryFileSystem = memory;
    return options;
}

/// The character services with the level's own bounds.
class HuntBehaviourServices : public CharacterTestServices
{
public:
    int GetLevelWorldBounds(Level* level, float* left, float* right) override
    {
        if (!level)
            return 0;
        float top = 0.0f;
        float bottom = 0.0f;
        level->GetWorldBounds(&top, &bottom, left, right);
        return 1;
    }
    GameCharacterMgr* GetCharacterMgr() override { return m_Characters; }
    KestCamera* GetWorldCamera() override { return m_Camera; }

    GameCharacterMgr* m_Characters = nullptr;
    KestCamera* m_Camera = nullptr;
};

/// Hunt creatures in a stepped physics world without gravity, on a level whose band runs
/// from 0 to 320 at depth scale 0.5, with an engine for the frame counter. Derived fixtures
/// register their behaviour classes before they make a creature.
class DabbetBehaviourFixture : public ::testing::Test, protected MemoryFiles
{
protected:
    DabbetBehaviourFixture() : m_Engine(WithMemory(&m_Memory)), m_Scene(0.0f)
    {
        RegisterHuntBehaviours();
        m_Level.m_bManaged = false;
        // Over the scene's services, routed to the same physics.
        m_Services.m_World = m_Scene.m_Services.m_World;
        m_Services.m_Physics = m_Scene.m_Services.m_Physics;
        m_Services.m_WorldPhysics = m_Scene.m_Services.m_WorldPhysics;
        m_Services.m_Level = &m_Level;
        m_Services.m_DepthScale = 0.5f;
    }
    ~DabbetBehaviourFixture() override
    {
        for (KestStrongRef<DabbetHunterGameCharacter>& creature : m_Creatures)
        {
            creature->LeaveFollower();
            creature->SetParent(nullptr);
        }
        m_Creatures.clear();
    }

    /// A definition whose "Run" is the class, showing the named directions (each a node with
    /// a 'body' and a 'shad' sprite); with predator it can charge the player.
    CharacterDefinition* Definition(const std::vector<const char*>& directions, bool predator = false,
                                    const std::string& body = BodyBox(), const char* runClass = "DabbetTestRunner")
    {
        CharacterDefinition* definition = NewCharacterDefinition(body);
        m_Definitions.emplace_back(definition);
        AddTestBehaviour(definition, "Run", runClass);
        if (predator)
            AddTestBehaviour(definition, "ChargePlayer", "behaviourTestIdle");
        GiveDirections(definition, HuntKind::Run(), directions);
        return definition;
    }

    /// The scene graph of the kind's behaviour gets the named directions.
    static void GiveDirections(CharacterDefinition* definition, const TypeName& kind,
                               const std::vector<const char*>& directions)
    {
        KestSceneNode* graph = definition->FindBehaviourEntry(kind.id)->GetVariants()[0]->GetSceneGraph();
        for (const char* name : directions)
        {
            TypeId id;
            id.FourCCFromString(name);
            KestSceneNode* node = Named(new KestSceneNode(), id);
            node->SetParent(graph);
            Named(new KestSpriteHandle(), TypeId("body"))->SetParent(node);
            Named(new KestSpriteHandle(), TypeId("shad"))->SetParent(node);
        }
        graph->Pause();  // as a loaded prototype stands
    }

    template <class T>
    static T* Named(T* node, const TypeId& name)
    {
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        node->SetName(name);
        return node;
    }

    /// A hunt creature of the definition at (x, y), running.
    DabbetHunterGameCharacter* Make(CharacterDefinition* definition, float x, float y)
    {
        DabbetHunterGameCharacter* creature = new DabbetHunterGameCharacter();
        creature->m_bManaged = true;
        creature->m_bHeapOwned = true;
        m_Creatures.emplace_back(creature);
        creature->SetParent(&m_Scene.m_Layer);
        EXPECT_TRUE(creature->Init("DabbetBuck", Vector2(x, y), 0.0f, 1, definition, false, nullptr));
        creature->CreateCharacterBody(Vector2(x, y), nullptr);
        const float xy[2] = {x, y};
        creature->SetPosition2D(xy);
        creature->GetBodyNode()->Activate();
        creature->SetActive(true);
        creature->SwitchBehaviourNow(HuntKind::Run());
        return creature;
    }

    static DabbetBehaviourBase* Behaviour(GameCharacter* character)
    {
        behaviour* current = character->GetCurrentBehaviour();
        EXPECT_NE(current, nullptr);
        return static_cast<DabbetBehaviourBase*>(current);
    }

    static KestPhysicsFixture* BodyBoxFixture(GameCharacter* character)
    {
        return character->GetBodyNode()->FindNamedFixture(TypeName("BodyBox").id);
    }

    /// Engine frames until the frame counter mod 30 is the slot.
    void RunToFrameSlot(int32_t slot)
    {
        while (m_Engine.GetFrameCount() % DabbetBehaviourBase::kRebuildFrameSpread != slot)
            m_Engine.BeginFrame();
    }

    KestTestEngine m_Engine;
    CharacterWorldFixture m_Scene;
    HuntBehaviourServices m_Services;
    BandLevel m_Level;
    std::vector<std::unique_ptr<CharacterDefinition>> m_Definitions;
    std::vector<KestStrongRef<DabbetHunterGameCharacter>> m_Creatures;
};

