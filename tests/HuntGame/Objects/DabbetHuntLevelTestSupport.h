#pragma once
// Hunt creatures on the hunt level with a real World (its time scale), a 480 x 320 view, the
// level's messages recorded and the character viewer's presence set by the test.

#include "HuntGame/Objects/DabbetBehaviourTestSupport.h"
#include "HuntGame/Objects/DabbetHunterStory.h"

#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

inline const std::vector<const char*>& AllDirections()
{
    static const std::vector<const char*> s_All = {"nort", "neas", "east", "seas", "sout", "swes", "west", "nwes"};
    return s_All;
}

/// The hunt level on the band 0 to 320 high and 0 to 1000 wide.
class BandHuntStory : public DabbetHunterStory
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

/// The behaviour services with the level's messages recorded and the character viewer's
/// presence set by the test.
class HuntLevelServices : public HuntBehaviourServices
{
public:
    int SendLevelMessage(const TypeId& message, const TypeId& sender) override
    {
        m_LevelMessages.emplace_back(message, sender);
        return 1;
    }
    int IsCharacterTestStateUp() override { return m_bViewer ? 1 : 0; }

    std::vector<std::pair<TypeId, TypeId>> m_LevelMessages;
    bool m_bViewer = false;
};

/// Creatures on the hunt level with a real World (its time scale) and a 480 x 320 view.
class HuntLevelCreatureFixture : public DabbetBehaviourFixture
{
protected:
    HuntLevelCreatureFixture()
    {
        m_Story.m_bManaged = false;
        m_Camera.SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        m_Rest.m_World = &m_World;
        m_Rest.m_Physics = m_Services.m_Physics;
        m_Rest.m_WorldPhysics = m_Services.m_WorldPhysics;
        m_Rest.m_Level = &m_Story;
        m_Rest.m_DepthScale = 0.5f;
        m_Rest.m_Camera = &m_Camera;
    }
    ~HuntLevelCreatureFixture() override
    {
        // The creatures go while the World and the level they know are still there.
        for (KestStrongRef<DabbetHunterGameCharacter>& creature : m_Creatures)
        {
            creature->BindTimer(nullptr);
            creature->LeaveFollower();
            creature->SetParent(nullptr);
        }
        m_Creatures.clear();
    }

    /// A creature named name at (x, y) facing East, running with the class, with the kinds
    /// given as (kind, class);
    /// a creature with "ChargePlayer" among them is a predator.
    DabbetHunterGameCharacter* MakeWith(const char* name, float x, float y,
                                        const std::vector<std::pair<const char*, const char*>>& kinds,
                                        const char* runClass = "DabbetRun")
    {
        CharacterDefinition* definition = Definition(AllDirections(), false, BodyBox(), runClass);
        // No files: only the definition's name is taken.
        definition->Load(name, name, "Missing/");
        definition->m_WalkSpeed = 40.0f;
        definition->m_RunSpeed = 100.0f;
        for (const auto& kind : kinds)
        {
            AddTestBehaviour(definition, kind.first, kind.second);
            GiveDirections(definition, TypeName(kind.first), AllDirections());
        }
        DabbetHunterGameCharacter* creature = Make(definition, x, y);
        creature->SetInstanceName(name);
        creature->SetDirection(kCompassEast);
        creature->SwitchBehaviourNow(HuntKind::Run());
        creature->BindTimer(&m_Timer);
        return creature;
    }

    DabbetHunterGameCharacter* MakePredator(float x, float y)
    {
        return MakeWith("DabbetBear", x, y,
                        {{"ChargePlayer", "DabbetChargePlayer"},
                         {"JumpAtPlayer", "DabbetJumpAtPlayer"},
                         {"FallOffScreenDeath", "DabbetFallOffScreenDeath"},
                         {"Death", "DabbetDeath"}});
    }

    void Step(DabbetHunterGameCharacter* creature, float seconds)
    {
        m_Timer.Update(seconds);
        creature->Update(&m_World);
    }

    static std::string Key(GameCharacter* character) { return character->GetCurrentKey().name.CStr(); }
    static DabbetBehaviourBase* Current(GameCharacter* character)
    {
        return static_cast<DabbetBehaviourBase*>(character->GetCurrentBehaviour());
    }
    int Kills() const { return int(m_Rest.m_Deaths.size()); }

    static float FrontDepth()
    {
        int32_t lowest = 0;
        int32_t highest = 0;
        GetLayerDepthRange(6, &lowest, &highest);
        return float(lowest - 12);
    }

    World m_World;
    BandHuntStory m_Story;
    KestCamera m_Camera;
    HuntLevelServices m_Rest;
    KestTimer m_Timer;
};
