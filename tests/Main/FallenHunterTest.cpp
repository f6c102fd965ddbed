// A hunter killed in the timed enemy hunt ("Beat the clock and the boss"): the real program on
// data/, headless, its clock set by hand and nothing but touches, at both window sizes. He
// brings the tank down and hits the boss (and shoots once into the sky), then waits in his high seat, more
// time bought with gold at each limit, until the enemies' fire has killed him. The results
// then read, on the frame, the hits of the rounds he fired: his record, not nothing.

#include "Main/AimSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <string>

namespace FallenHunter
{
using namespace SampleGame;

/// The series done up to the timed enemy hunt, and gold in hand to buy time with.
void WriteAHunterAtTheTimedHuntWithGold(const std::string& documents)
{
    WriteCompletedMissions(documents, SeriesGuidsBefore([](const TiXmlElement* entry) {
                               const char* name = entry->Attribute("MissionName");
                               return name && std::string("Beat the clock and the boss") == name;
                           }));
    WriteSaveFile(documents, "Inventory.xml",
        "<Inventory Version=\"2\" "
        "PlayerName=\"DabbetHunter\" StartingLives=\"3\" InitialisedInventory=\"true\">"
        "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"500\"/></coin>"
        "<pcur Name=\"pcur\"><x0 ItemName=\"PremiumCurrency\" ItemCount=\"20\"/></pcur>"
        "<eref Name=\"eref\"><x0 ItemName=\"EnergyRefill\" ItemCount=\"10\"/></eref>"
        "<weap Name=\"weap\"><x0 ItemName=\"SniperRifle\" ItemCount=\"1\" Equipped=\"RightPrimary\"/></weap>"
        "</Inventory>");
}

/// The percentage a text shows ("66% (x25)" reads 66), or -1.
int HitsPercentShownBy(const std::string& text)
{
    size_t end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end > 0 && end < text.size() && text[end] == '%' ? std::atoi(text.substr(0, end).c_str()) : -1;
}

TEST(FallenHunterTest, TheResultsOfAHuntWhoseHunterWasKilledReadTheHitsHeMade)
{
    const bool ran = RunAtEachWindowSize(WriteAHunterAtTheTimedHuntWithGold, [&](ScriptedHunt& hunt,
                                                                                 const std::string& size) {
        hunt.SetDrawing(false);
        ASSERT_NO_FATAL_FAILURE(EnterTheSelectedHunt(hunt));
        DabbetHunterHUD* hud = Hud(hunt);
        ASSERT_NE(nullptr, hud);
        KestButton* fire = hud->GetFireButton().GetButton();

        // The tank shot until it goes down, then the boss three times, each shot once the bolt
        // is done; then one into the sky over the meadow. The timed hunt's HUD says no "Miss":
        // a shot hit when its target's health fell.
        int shots = 0;
        int hits = 0;
        const auto shootAt = [&](const char* name, int most) {
            GameCharacter* enemy = WaitForEnemyInView(hunt, hud, name);
            ASSERT_NE(nullptr, enemy) << "no " << name << " came at " << size;
            KestStrongRef<GameCharacter> held(enemy);
            for (int shot = 0; shot < most && enemy->IsActive() && enemy->GetHealth() > 0; ++shot)
            {
                WeaponHandle* gun = hunt.Game()->GetPlayerCharacter()->GetWeaponSlot(0).GetActiveWeapon();
                if (gun && gun->GetAmmo() == 0)
                {
                    ASSERT_TRUE(hunt.TapNode(hud->GetReloadButton().GetButton()));
                    hunt.Frames(90);
                }
                DragSightsOntoTheBody(hunt, hud, enemy);
                if (!enemy->IsActive() || enemy->GetHealth() < 1)
                    break;
                const int32_t health = enemy->GetHealth();
                ASSERT_TRUE(hunt.TapNode(fire));
                hunt.Frames(10);
                ++shots;
                hits += enemy->GetHealth() < health ? 1 : 0;
                hunt.Frames(72);
            }
        };
        shootAt("Tank01", 12);
        ASSERT_FALSE(HasFatalFailure());
        shootAt("HeliBoss01", 3);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_LT(0, hits) << "no shot hit at " << size;
        ASSERT_TRUE(DragSightsTo(hunt, hud, [](Vector2* at) { *at = Vector2(240.0f, 230.0f); return true; }, 300));
        ASSERT_TRUE(hunt.TapNode(fire));
        ++shots;
        hunt.Frames(80);

        // The sights away at the left; at each limit more time is bought with gold, until the
        // enemies' fire has killed the hunter.
        DragSightsTo(hunt, hud, [](Vector2* at) { *at = Vector2(30.0f, 160.0f); return true; }, 300);
        for (int offer = 0; offer < 10 && hunt.Game()->GetPlayerCharacter(); ++offer)
        {
            ASSERT_TRUE(hunt.RunUntil(
                [&]() { return !hunt.Game()->GetPlayerCharacter() || hunt.TopIs("ExtendLevelTimeState"); },
                200 * 30))
                << Lines("the hunt stopped; the top states:", hunt.TopStates());
            if (!hunt.Game()->GetPlayerCharacter())
                break;
            auto* more = static_cast<ExtendLevelTimeState*>(hunt.Top());
            ASSERT_TRUE(hunt.RunUntil([&]() { return more->GetPhase() == 2; }, 60)) << "the offer never came in";
            ASSERT_TRUE(hunt.Tap(&more->GetAnchors(), TypeId('u', 'g', 'o', 'l')));
            ASSERT_TRUE(hunt.RunUntil([&]() { return more->GetPhase() == 5; }, 120)) << "no time bought";
            hunt.Frames(10);
            ASSERT_TRUE(hunt.TapNode(
                FindButton(FindNode(&more->GetAnchors(), TypeId('v', 'c', 'o', 'm')), TypeId('b', 'a', 'c', 'k'))));
            ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120));
        }
        ASSERT_EQ(nullptr, hunt.Game()->GetPlayerCharacter()) << "the hunter was never killed at " << size;

        // The hunt closes at its limit; the results read his hits.
        DabbetHunterPostHuntState* results = nullptr;
        ASSERT_NO_FATAL_FAILURE(RunToTheResults(hunt, 200 * 30, &results));
        hunt.Frames(30);
        KestSceneNode* shown = results->GetText(DabbetHunterPostHuntState::kTextAccuracy);
        EXPECT_GT(hunt.LookFor(shown).changed, 0.05) << "the results' hits are not drawn at " << size;
        EXPECT_EQ(hits * 100 / shots, HitsPercentShownBy(TextOf(shown)))
            << hits << " of the hunter's " << shots << " rounds hit; the results read \"" << TextOf(shown)
            << "\" at " << size;
    });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace FallenHunter
