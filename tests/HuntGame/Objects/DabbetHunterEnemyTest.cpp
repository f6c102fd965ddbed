// The hunt enemy on the enemies' world under a game whose view spans x 0..960: enemies left
// behind go without score after a quarter of a second (those that say so stay), and the one
// "Tap To Target" label is made at a spawn (again after a font failure), hangs on the first
// "SoldierRoam" activated, is hidden by every later one and stays playing when its carrier stops.

#include "HuntGame/Objects/HuntEnemyTestSupport.h"

#include "HuntGame/Objects/DabbetHunterSoldiers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

/// A hunt enemy that counts its removals and can be marked as the player's kill.
class CountingHuntEnemy : public DabbetHunterEnemy
{
public:
    void DeactivateOnDeath() override
    {
        ++m_Removals;
        DabbetHunterEnemy::DeactivateOnDeath();
    }
    void MarkKilledByPlayer() { m_bKilledByPlayer = true; }
    int m_Removals = 0;
};

/// One that stays when left behind, as helicopters do.
class StayingHuntEnemy : public CountingHuntEnemy
{
public:
    bool IsRemovedWhenLeftBehind() override { return false; }
};

class DabbetHunterEnemyTest : public HuntEnemyFixture
{
};

} // namespace

TEST_F(DabbetHunterEnemyTest, AnEnemyLeftBehindForAQuarterSecondGoesWithoutScore)
{
    // Its right edge (x + 10) exactly at the view's left edge: still on screen.
    CountingHuntEnemy* edge = Make<CountingHuntEnemy>(-10.0f, 100.0f);
    CountingHuntEnemy* gone = Make<CountingHuntEnemy>(-10.5f, 100.0f, "Soldier", 100);
    gone->MarkKilledByPlayer();
    StayingHuntEnemy* staying = Make<StayingHuntEnemy>(-500.0f, 100.0f);
    const size_t deaths = m_Services->m_Deaths.size();

    Step();
    EXPECT_FLOAT_EQ(0.0f, edge->GetLeftBehindTime());
    EXPECT_FLOAT_EQ(kStep, gone->GetLeftBehindTime());
    EXPECT_EQ(0, gone->m_Removals);

    // The update in which the time reaches 0.25 removes it: counted as a death, no score.
    Step();
    EXPECT_EQ(1, gone->m_Removals);
    EXPECT_FALSE(gone->IsActive());
    EXPECT_EQ(deaths + 1, m_Services->m_Deaths.size());
    EXPECT_TRUE(m_Services->m_ScoresAdded.empty());
    EXPECT_FALSE(gone->IsKilledByPlayer());

    Step(8);
    EXPECT_EQ(0, edge->m_Removals);
    EXPECT_TRUE(edge->IsActive());
    EXPECT_EQ(0, staying->m_Removals);
    EXPECT_TRUE(staying->IsActive());
    EXPECT_EQ(1, gone->m_Removals);
}

TEST_F(DabbetHunterEnemyTest, TheTimeLeftBehindStartsAgainOnScreenAndAtEachSpawn)
{
    CountingHuntEnemy* enemy = Make<CountingHuntEnemy>(-100.0f, 100.0f);
    Step();
    Place(enemy, 100.0f, 100.0f);
    Step();
    EXPECT_FLOAT_EQ(0.0f, enemy->GetLeftBehindTime());
    Place(enemy, -100.0f, 100.0f);
    Step();
    EXPECT_FLOAT_EQ(kStep, enemy->GetLeftBehindTime());
    enemy->Spawn(Vector2(-100.0f, 100.0f), 0.0f, 1);
    EXPECT_FLOAT_EQ(0.0f, enemy->GetLeftBehindTime());
    EXPECT_EQ(0, enemy->m_Removals);
}

TEST_F(DabbetHunterEnemyTest, TheHintIsMadeAtASpawnAndTriedAgainAfterAFontFailure)
{
    m_Graphics->m_bFontsLoad = false;
    Make<CountingHuntEnemy>(100.0f, 100.0f);
    KestFontHandle* label = DabbetHunterEnemy::GetTargetHint();
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(kSceneNodeStopped, label->GetState());
    EXPECT_EQ(0, label->GetNumPrintCommands());

    m_Graphics->m_bFontsLoad = true;
    Make<CountingHuntEnemy>(200.0f, 100.0f);
    EXPECT_EQ(label, DabbetHunterEnemy::GetTargetHint());
    EXPECT_EQ(kSceneNodePlaying, label->GetState());
    Make<CountingHuntEnemy>(300.0f, 100.0f);  // made once: a playing label is left alone
    EXPECT_EQ(std::vector<std::string>(2, "Fonts//MicrosoftSansSerif79.fnt"), m_Graphics->m_Fonts);

    EXPECT_EQ(0u, label->GetRenderLayer());
    EXPECT_FLOAT_EQ(0.0f, label->GetPosition()[0]);
    EXPECT_FLOAT_EQ(60.0f, label->GetPosition()[1]);
    EXPECT_FLOAT_EQ(-4.0f, label->GetPosition()[2]);
    EXPECT_FLOAT_EQ(0.4f, label->GetScale()[0]);
    EXPECT_FLOAT_EQ(0.4f, label->GetScale()[1]);
    ASSERT_EQ(1, label->GetNumPrintCommands());
    const TextPrintCommand* command = label->GetPrintCommand(0);
    EXPECT_EQ(0, std::strncmp(command->text, "Tap To Target", size_t(command->length)));
    EXPECT_EQ(13, command->length);
    EXPECT_EQ(1, command->alignH);
    EXPECT_EQ(1, command->alignV);
    EXPECT_FLOAT_EQ(1.0f, command->colour[0]);
    EXPECT_FLOAT_EQ(0.0f, command->outlineColour[0]);
    EXPECT_FLOAT_EQ(1.0f, command->outlineColour[3]);
    EXPECT_FALSE(DabbetHunterEnemy::IsTargetHintShown());  // no "SoldierRoam" yet
}

TEST_F(DabbetHunterEnemyTest, TheFirstSoldierRoamCarriesTheHintAndEveryLaterOneHidesIt)
{
    Make<DabbetHunterEnemySoldierRPG>(100.0f, 100.0f, "SoldierRPG");
    KestFontHandle* label = DabbetHunterEnemy::GetTargetHint();
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(nullptr, label->GetParent());

    DabbetHunterEnemySoldierRoam* first = Make<DabbetHunterEnemySoldierRoam>(400.0f, 100.0f, "SoldierRoam");
    EXPECT_EQ(first, label->GetParent());
    EXPECT_TRUE(DabbetHunterEnemy::IsTargetHintShown());
    EXPECT_EQ(kSceneNodePlaying, label->GetState());
    const float* at = label->GetWorldPosition();
    EXPECT_NEAR(400.0f, at[0], 1e-3f);
    EXPECT_NEAR(160.0f, at[1], 1e-3f);

    Make<DabbetHunterEnemySoldierRoam>(600.0f, 100.0f, "SoldierRoam");
    EXPECT_EQ(first, label->GetParent());
    EXPECT_EQ(kSceneNodePaused, label->GetState());

    // The carrier's own activation again plays it and its children; the hint stays hidden.
    label->Play();
    first->Respawn(420.0f, 100.0f, 1, TypeName("Idle"), 0);
    EXPECT_EQ(kSceneNodePaused, label->GetState());
}

TEST_F(DabbetHunterEnemyTest, TheHintStaysPlayingWhenItsCarrierStops)
{
    DabbetHunterEnemySoldierRoam* carrier = Make<DabbetHunterEnemySoldierRoam>(400.0f, 100.0f, "SoldierRoam");
    KestFontHandle* label = DabbetHunterEnemy::GetTargetHint();
    ASSERT_NE(nullptr, label);
    ASSERT_EQ(carrier, label->GetParent());

    carrier->StopAndDeactivate();
    EXPECT_EQ(nullptr, label->GetParent());
    EXPECT_EQ(kSceneNodePlaying, label->GetState());
    EXPECT_FLOAT_EQ(60.0f, label->GetPosition()[1]);
    EXPECT_TRUE(DabbetHunterEnemy::IsTargetHintShown());
}

TEST_F(DabbetHunterEnemyTest, AHintWhoseFontFailedStaysStoppedUnderASecondSoldierRoam)
{
    m_Graphics->m_bFontsLoad = false;
    Make<DabbetHunterEnemySoldierRoam>(400.0f, 100.0f, "SoldierRoam");
    Make<DabbetHunterEnemySoldierRoam>(600.0f, 100.0f, "SoldierRoam");
    KestFontHandle* label = DabbetHunterEnemy::GetTargetHint();
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(kSceneNodeStopped, label->GetState());

    // So the next spawn still loads it.
    m_Graphics->m_bFontsLoad = true;
    Make<CountingHuntEnemy>(100.0f, 100.0f);
    EXPECT_EQ(kSceneNodePlaying, label->GetState());
}
