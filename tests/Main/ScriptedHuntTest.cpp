// The sample game played as a player plays it: the real program on data/, headless, its
// clock set by hand to 1/30 s frames, and nothing but touches between frames, each on a
// button found by its node's world bounds through the HUD camera.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Level/Level.h"
#include "Platform/PlatformUserDefaults.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace SampleGame;

/// Drags the crosshair onto the nearest running buck, the finger moving a few pixels a
/// frame (the camera follows the crosshair to the screen's edges); true once it is on one.
bool AimAtABuck(ScriptedHunt& hunt, DabbetHunterHUD* hud, int frames)
{
    // The drag starts in the open middle of the screen, away from the HUD's buttons.
    const Vector2 start(240.0f, 160.0f);
    Vector2 finger = start;
    EngineTouchBegan("aim", finger.x, finger.y);
    hunt.Frame();
    for (int i = 0; i < frames; ++i)
    {
        Vector2 crosshair;
        hud->GetCrosshairPosition(&crosshair, 1);
        Vector2 target;
        if (FindBuckNear(crosshair, &target))
        {
            const Vector2 error(target.x - crosshair.x, target.y - crosshair.y);
            if (std::fabs(error.x) < 5.0f && std::fabs(error.y) < 5.0f)
            {
                EngineTouchEnded("aim");
                hunt.Frame();
                return true;
            }
            finger.x += std::min(std::max(0.3f * error.x, -6.0f), 6.0f);
            finger.y += std::min(std::max(0.2f * error.y, -3.0f), 3.0f);
            // A finger at the screen's edge lifts and lands in the middle again.
            if (finger.x < 20.0f || finger.x > 460.0f || finger.y < 20.0f || finger.y > 300.0f)
            {
                EngineTouchEnded("aim");
                hunt.Frame();
                finger = start;
                EngineTouchBegan("aim", finger.x, finger.y);
            }
            else
                EngineTouchMoved("aim", finger.x, finger.y);
        }
        hunt.Frame();
    }
    EngineTouchEnded("aim");
    hunt.Frame();
    return false;
}

/// Aims at a buck and taps the HUD's fire button, again and again (an empty rifle reloads on
/// the tap), until the tally counts a buck or the tries are spent; the buck count.
int ShootABuck(ScriptedHunt& hunt, DabbetHunterHUD* hud, int tries)
{
    for (int i = 0; i < tries && BuckKills(hud) == 0 && hunt.TopIs("World"); ++i)
    {
        AimAtABuck(hunt, hud, 600);
        float x = 0.0f;
        float y = 0.0f;
        if (!hunt.ScreenPoint(hud->GetFireButton().GetButton(), &x, &y))
            return 0;
        EngineTouchBegan("fire", x, y);
        hunt.Frame();
        hunt.Frame();
        EngineTouchEnded("fire");
        // The rifle's bolt is worked before the next shot.
        for (int frame = 0; frame < 30; ++frame)
            hunt.Frame();
    }
    return BuckKills(hud);
}

/// The kills the saved "Missions.xml" counts on open missions' creature-death conditions: each
/// saved count is what the catalogue's condition still asks for.
int KillsSavedOnOpenMissions(const std::string& documents)
{
    TiXmlDocument catalogue;
    TiXmlDocument saved;
    if (!catalogue.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()) ||
        !saved.LoadFile((fs::path(documents) / "Missions.xml").string().c_str()))
        return -1;
    std::map<std::string, int> asked;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const TiXmlElement* condition = child->FirstChildElement("Condition");
            int count = 0;
            if (std::string(child->Value()) == "Achievement" && condition &&
                std::string(condition->Attribute("Name")) == "CharacterDeathCondition" &&
                condition->QueryIntAttribute("Count", &count) == TIXML_SUCCESS)
                asked[child->Attribute("Guid")] = count;
            walk(child);
        }
    };
    walk(catalogue.RootElement());
    int kills = 0;
    const TiXmlElement* group = saved.RootElement()->FirstChildElement("AchievementGroupSaveData");
    for (const TiXmlElement* item = group ? group->FirstChildElement() : nullptr; item; item = item->NextSiblingElement())
    {
        const TiXmlElement* condition = item->FirstChildElement("AchievementSaveDataCondition");
        int left = 0;
        if (condition && std::string(condition->Attribute("ConditionName")) == "CharacterDeathCondition" &&
            condition->QueryIntAttribute("Count", &left) == TIXML_SUCCESS && asked.count(item->Attribute("Guid")))
            kills += asked[item->Attribute("Guid")] - left;
    }
    return kills;
}

TEST(ScriptedHuntTest, ASeasonedPlayerHuntsABuckThroughTheThemeSelectAndComesHome)
{
    ScriptedHunt hunt;
    // No check looks at the frames: they are not drawn.
    hunt.SetDrawing(false);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (HasFatalFailure())
        return;

    // With series missions done, 'play' opens the theme select (page 11). Its cards show the
    // next three missions; the second card's ("Five bucks in all", after the range's) starts
    // the hunt.
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    for (int i = 0; i < 60; ++i)
        hunt.Frame();
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'u', 't', '1')));
    DabbetHunterPreHuntState* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << "no briefing before the hunt";
    // The hunt took one energy.
    EXPECT_EQ(energy - 1, hunt.Game()->GetActiveInventory()->GetEnergyRefills());
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120));

    // The crosshair dragged onto a buck, the camera following it along the meadow.
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    EXPECT_TRUE(AimAtABuck(hunt, hud, 1800)) << "the crosshair never came to rest on a buck";
    EXPECT_TRUE(hunt.TopIs("World")) << "the drag opened " << (hunt.Top() ? hunt.Top()->GetName() : "nothing");

    // Fired at by touch until a buck falls; the hunt then runs to its contract or its limit.
    const int32_t xp = hunt.Game()->GetActiveInventory()->GetXPPoints();
    const int32_t cash = hunt.Game()->GetActiveInventory()->GetCoins();
    ASSERT_LT(0, ShootABuck(hunt, hud, 40)) << Lines("no buck fell to the rifle; the top states:", hunt.TopStates());
    // At the limit with the contract open, more time is offered: declined; the results count
    // up and the buttons settle before the way home takes a touch (the sample offers no
    // placement to wait for after them).
    DabbetHunterPostHuntState* postHunt = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToTheResults(hunt, 130 * 30, &postHunt));
    for (int i = 0; i < 30; ++i)
        hunt.Frame();
    ASSERT_TRUE(hunt.Tap(postHunt->GetButton(DabbetHunterPostHuntState::kButtonHome), TypeId('h', 'o', 'm', 'e')));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect && hunt.TopIs("FrontEndStateBase"); },
        900)) << Lines("'home' never came back to the theme select; the top states:", hunt.TopStates());

    // Taking the first energy asks once whether notices may come (declined): the hunt's short
    // loading screen comes up over the request as it closes, which then shows until it has gone.
    const std::vector<std::string> expected = {"LoadingScreen", "DisclaimerState", "FrontEndStateBase", "PushNotificationRequestState",
                                               "LoadingScreen", "PushNotificationRequestState", "DabbetHunterPreHuntState", "World",
                                               "ExtendLevelTimeState", "World", "MaskScreenState", "LevelWin",
                                               "LoadingScreen", "FrontEndStateBase"};
    std::vector<std::string> seen;
    for (const std::string& name : hunt.TopStates())
        if (seen.empty() || seen.back() != name)
            seen.push_back(name);
    // The start may show its loading screen and the disclaimer more than once.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    const auto front = std::find(seen.begin(), seen.end(), "FrontEndStateBase");
    ASSERT_NE(seen.end(), front);
    EXPECT_EQ(std::vector<std::string>(expected.begin() + 2, expected.end()), std::vector<std::string>(front, seen.end()));
    EXPECT_EQ("DisclaimerState", *(front - 1));
    // What the hunt left in the player's documents: the save slot, the inventory's XP and
    // cash, a kill counted on the open missions and the energy still one down.
    EXPECT_TRUE(fs::exists(fs::path(hunt.Documents()) / "SaveSlot0.xml"));
    PlayerInventory* inventory = hunt.Game()->GetActiveInventory();
    EXPECT_EQ(xp + 20, inventory->GetXPPoints());
    EXPECT_LT(cash, inventory->GetCoins());
    EXPECT_EQ(energy - 1, inventory->GetEnergyRefills());
    TiXmlDocument saved;
    ASSERT_TRUE(saved.LoadFile((fs::path(hunt.Documents()) / "Inventory.xml").string().c_str()));
    const TiXmlElement* root = saved.RootElement()->FirstChildElement("Inventory");
    ASSERT_NE(nullptr, root);
    int savedXp = -1;
    root->QueryIntAttribute("xppc", &savedXp);
    EXPECT_EQ(xp + 20, savedXp);
    const TiXmlElement* coins = root->FirstChildElement("coin");
    int savedCash = -1;
    if (coins && coins->FirstChildElement("x0"))
        coins->FirstChildElement("x0")->QueryIntAttribute("ItemCount", &savedCash);
    EXPECT_EQ(inventory->GetCoins(), savedCash);
    // The buck counts on both open missions that ask for bucks: "Five bucks in all" and the
    // persistent "Twenty bucks".
    EXPECT_EQ(2, KillsSavedOnOpenMissions(hunt.Documents())) << ReadAll(fs::path(hunt.Documents()) / "Missions.xml");
    ExpectACleanRun(hunt);
}

TEST(ScriptedHuntTest, AFreshPlayersPlayGoesStraightIntoTheFirstHunt)
{
    ScriptedHunt hunt;
    // No check looks at the frames: they are not drawn.
    hunt.SetDrawing(false);
    if (!hunt.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (HasFatalFailure())
        return;
    ASSERT_NE(nullptr, WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900));
    EXPECT_EQ(nullptr, hunt.Game()->FindStateByName("FrontEndStateBase"));
    ASSERT_NE(nullptr, hunt.Game()->FindWorldState());
    ASSERT_NE(nullptr, hunt.Game()->GetLevelMgr().GetCurrentLevel());
    EXPECT_STREQ("Level 01", hunt.Game()->GetLevelMgr().GetCurrentLevel()->GetLevelName());
    ExpectACleanRun(hunt);
}

// The way to the briefing waits by frames: where no briefing comes (the disclaimer left
// unanswered), it gives up after the frames it was given, whatever the machine's time.
TEST(ScriptedHuntTest, TheWayToTheBriefingGivesUpAfterItsFrames)
{
    ScriptedHunt hunt;
    hunt.SetDrawing(false);
    if (!hunt.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_NE(nullptr, WaitFor<DisclaimerState>(hunt, "DisclaimerState", 1800));
    const int64_t before = hunt.FramesRun();
    EXPECT_EQ(nullptr, ToTheBriefing(hunt, 300));
    const int64_t ran = hunt.FramesRun() - before;
    EXPECT_GE(ran, 300);
    // A step of a few frames (a page given time to settle) may end past the bound.
    EXPECT_LE(ran, 360);
    EXPECT_TRUE(hunt.TopIs("DisclaimerState"));
}

// ---------------------------------------------------------------------------
// A run is the same however busy the machine is
// ---------------------------------------------------------------------------

/// The test's own thread: the files it reads are not held back.
std::thread::id g_ScriptThread;

/// Holds every file read of another thread a few milliseconds, as a busy machine holds a
/// loader thread.
void HoldLoaderReads(const char*)
{
    if (std::this_thread::get_id() != g_ScriptThread)
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

/// The seasoned player's hunt from the theme select's second card, five seconds in: the top
/// states on the way, the engine frame it began on, the game's random state and the creatures
/// come by then. Empty when the machine has no headless GL context.
void PlayIntoAHunt(bool holdLoaderReads, std::string* seen)
{
    struct Hold
    {
        explicit Hold(bool on)
        {
            g_ScriptThread = std::this_thread::get_id();
            RecordingFileSystem::onAsk = on ? &HoldLoaderReads : nullptr;
        }
        ~Hold() { RecordingFileSystem::onAsk = nullptr; }
    } hold(holdLoaderReads);
    ScriptedHunt hunt;
    // No check looks at the frames: they are not drawn.
    hunt.SetDrawing(false);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        return;
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(60);
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'u', 't', '1')));
    DabbetHunterPreHuntState* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << Lines("no briefing; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 120));
    std::ostringstream out;
    out << Lines("the top states:", hunt.TopStates()) << "\nthe hunt from engine frame "
        << GetEngine()->GetFrameCount();
    hunt.Frames(150);
    // Where the creatures stand is not compared: a second run in one process numbers its
    // creatures' hit-box frames on from the first run's.
    out << "; random state " << KestRandom::GetState() << "; come:";
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
        out << " " << creature->GetNameId().name.CStr();
    *seen = out.str();
    ExpectACleanRun(hunt);
}

// The loader builds in real time while the test's clock stands between frames: a loader held
// back (as on a busy machine) must change neither the frames the loading takes nor the hunt.
TEST(ScriptedHuntTest, AHuntPlaysTheSameHoweverSlowlyItsLoaderBuildsIt)
{
    std::string quick;
    ASSERT_NO_FATAL_FAILURE(PlayIntoAHunt(false, &quick));
    if (quick.empty())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    std::string held;
    ASSERT_NO_FATAL_FAILURE(PlayIntoAHunt(true, &held));
    EXPECT_EQ(quick, held);
}

// The game's calendar (its offers, refills and purchase times) runs with the hand-set clock,
// not with the machine's time, however fast the frames are drawn.
TEST(ScriptedHuntTest, TheGamesCalendarRunsWithTheHandSetClock)
{
    ScriptedHunt hunt;
    // No check looks at the frames: they are not drawn.
    hunt.SetDrawing(false);
    if (!hunt.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    hunt.Frames(30);
    EngineCore* engine = GetEngine();
    ASSERT_NE(nullptr, engine);
    const int64_t from = engine->GetClockTicks();
    const time_t calendarFrom = hunt.Game()->GetGameClock();
    hunt.Frames(60 * 30);
    const double seconds = engine->TicksToSeconds(engine->GetClockTicks() - from);
    EXPECT_NEAR(seconds, double(hunt.Game()->GetGameClock() - calendarFrom), 1.0);
    ExpectACleanRun(hunt);
}

// CTest runs the tests of a file side by side, each in a process of its own: each test's frames
// go to a folder of its own, which no other test empties while it writes there.
TEST(ScriptedHuntTest, EachTestsFramesGoToAFolderOfItsOwn)
{
    const fs::path mine = FramesFolder("FramesFolderCheck");
    EXPECT_EQ("ScriptedHuntTest.EachTestsFramesGoToAFolderOfItsOwn", mine.filename().string());
    ASSERT_TRUE(KestWriteFile((mine / "first.png").string(), "frame"));
    // Another test's folder beside it, with a frame written there.
    const fs::path other = mine.parent_path() / "OtherTest.ItsFrames";
    std::error_code error;
    fs::create_directories(other, error);
    ASSERT_TRUE(KestWriteFile((other / "frame.png").string(), "frame"));
    // Asked for again, the folder keeps what this test wrote there.
    EXPECT_EQ(mine, fs::path(FramesFolder("FramesFolderCheck")));
    EXPECT_TRUE(fs::exists(mine / "first.png"));
    EXPECT_TRUE(fs::exists(other / "frame.png"));
    fs::remove_all(mine.parent_path(), error);
}
}  // namespace
