// How the hunt looks, played as a player plays it: the real program on data/, its clock set by
// hand and nothing but touches. The player's documents bring up a series mission of the
// lighting looked at; the frame drawn is read back and checked: the evening's light over the
// whole view, the dark hunts' aids under the HUD, a shot creature's fall.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestGame/GameStates/NoticeState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace SampleGame;

/// The Guids of a theme's "Hunting Series" missions, in order.
std::vector<std::string> LitSeriesGuids(int theme)
{
    std::vector<std::string> guids;
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return guids;
    const std::string themeName = "Theme " + std::to_string(theme);
    std::function<void(const TiXmlElement*, const std::string&)> walk = [&](const TiXmlElement* element,
                                                                           const std::string& outer) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* group = child->Attribute("GroupName");
            if (group)
                walk(child, outer == themeName && std::string(group) == "Hunting Series" ? "series" : group);
            else if (outer == "series" && std::string(child->Value()) == "Achievement")
                guids.push_back(child->Attribute("Guid"));
            else
                walk(child, outer);
        }
    };
    walk(document.RootElement(), "");
    return guids;
}

/// Documents whose player has done every series before the theme's and the theme's missions
/// before the one given.
void WriteLitProgress(const std::string& documents, int theme, int mission)
{
    std::vector<std::string> completed;
    for (int t = 0; t <= theme; ++t)
    {
        const std::vector<std::string> guids = LitSeriesGuids(t);
        ASSERT_LT(size_t(mission), guids.size()) << "theme " << t;
        const size_t done = t < theme ? guids.size() : size_t(mission);
        for (size_t i = 0; i < done; ++i)
            completed.push_back(guids[i]);
    }
    WriteCompletedMissions(documents, completed);
}


int LitLightingMode(ScriptedHunt& run)
{
    Level* level = run.Game() ? run.Game()->GetLevelMgr().GetCurrentLevel() : nullptr;
    DabbetHunterStory* story = level ? NodeCast<DabbetHunterStory>(level) : nullptr;
    return story ? story->GetLightingMode() : -1;
}

/// The mean colour of the frame's pixels in a box given in 480 x 320 screen units (origin
/// bottom left).
std::vector<double> LitMeanColour(const Frame& frame, int x0, int y0, int x1, int y1)
{
    const float scale = float(frame.width) / 480.0f;
    std::vector<double> sum(3, 0.0);
    int count = 0;
    for (int y = int(y0 * scale); y < std::min(frame.height, int(y1 * scale)); ++y)
        for (int x = int(x0 * scale); x < std::min(frame.width, int(x1 * scale)); ++x)
        {
            for (int c = 0; c < 3; ++c)
                sum[c] += frame.At(x, y)[c];
            ++count;
        }
    for (double& channel : sum)
        channel /= std::max(1, count);
    return sum;
}

double LitColourDistance(const std::vector<double>& a, const std::vector<double>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct DuskCase
{
    const char* name;
    int theme;
    int dayMission;      // series missions played (the ones before each done): one by day,
    int eveningMission;  // one at dusk
};

void PrintTo(const DuskCase& dusk, std::ostream* out)
{
    *out << dusk.name;
}

class EveningLookTest : public ::testing::TestWithParam<DuskCase>
{
};

// The view's sky, land and skyline take the evening's light: each part of the view at dusk
// differs plainly from the same part of the theme's view by day (not only the ground's strip).
TEST_P(EveningLookTest, TheWholeViewTakesTheEveningLight)
{
    const DuskCase& dusk = GetParam();
    const std::string frames = FramesFolder("LightingLook");
    // Land on either side of the sights (between the tallies and the gun boxes), and the sky
    // with the skyline at the horizon (between the time and the score).
    const int regions[3][4] = {{140, 90, 200, 250}, {280, 90, 340, 250}, {270, 284, 340, 316}};
    const char* const names[3] = {"the land on the left", "the land on the right", "the sky and the skyline"};
    for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
    {
        std::vector<std::vector<double>> means[2];
        for (int lit = 0; lit < 2; ++lit)
        {
            ScriptedHunt run;
            // Only the frames the checks look at are drawn (by Redraw).
            run.CaptureFrames(true);
            run.SetDrawing(false);
            const int mission = lit ? dusk.eveningMission : dusk.dayMission;
            if (!run.Start([&](const std::string& documents) { WriteLitProgress(documents, dusk.theme, mission); },
                           size.first, size.second))
                GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
            EnterTheSelectedHunt(run);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(lit ? 2 : (dusk.theme == 0 ? 1 : 0), LitLightingMode(run));
            run.Frames(10);
            const Frame frame = run.Redraw();
            WritePNG(frames + "/" + dusk.name + (lit ? "Evening_" : "Day_") + std::to_string(size.first) + ".png",
                     frame);
            for (const auto& box : regions)
                means[lit].push_back(LitMeanColour(frame, box[0], box[1], box[2], box[3]));
        }
        for (int r = 0; r < 3; ++r)
            EXPECT_LT(30.0, LitColourDistance(means[0][r], means[1][r]))
                << size.first << ": " << names[r] << " at dusk looks as by day";
    }
}

// Every theme with an evening hunt in its series.
const DuskCase kDuskCases[] = {
    {"Meadow", 0, 4, 7},
    {"Woods", 1, 0, 7},
    {"Peaks", 3, 0, 9},
};

INSTANTIATE_TEST_SUITE_P(Dusk, EveningLookTest, ::testing::ValuesIn(kDuskCases),
                         [](const ::testing::TestParamInfo<DuskCase>& info) { return std::string(info.param.name); });

struct DarkCase
{
    const char* name;
    int mission;        // the first theme's series mission played (the ones before it done)
    int lightingMode;
};

void PrintTo(const DarkCase& dark, std::ostream* out)
{
    *out << dark.name;
}

class DarkHuntAidsLookTest : public ::testing::TestWithParam<DarkCase>
{
};

/// The node shows on the frame: a good share of its box changes when it is hidden, and (with a
/// picture given) what changes is mostly the picture's colours.
void ExpectShownOverTheCover(ScriptedHunt& run, KestSceneNode* node, const char* art, const char* what,
                             const std::string& size, double share = 0.25)
{
    ASSERT_NE(nullptr, node) << what;
    const DrawnElement drawn = run.LookFor(node, art);
    ASSERT_TRUE(drawn.onScreen) << size << ": " << what << " is off the screen";
    EXPECT_LT(share, drawn.changed) << size << ": " << what << " hardly shows";
    if (art)
    {
        EXPECT_LT(0.6, drawn.matchesArt) << size << ": " << what << " is not in its own colours";
    }
}

/// The share of the frame's pixels in the box (shrunk by inset) that are near white.
double WhiteShare(const Frame& frame, const ScreenBox& box)
{
    const float scale = float(frame.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    int total = 0, white = 0;
    for (int y = std::max(0, int(box.y0 * scale)); y < std::min(frame.height, int(box.y1 * scale)); ++y)
        for (int x = std::max(0, int(box.x0 * scale)); x < std::min(frame.width, int(box.x1 * scale)); ++x)
        {
            const unsigned char* p = frame.At(x, y);
            ++total;
            white += (p[0] > 215 && p[1] > 215 && p[2] > 200) ? 1 : 0;
        }
    return total ? double(white) / total : 0.0;
}

// A dark hunt's aid covers the world and not the HUD: the sights, Fire, Load, Gun, the pause
// button and the boxes show in their own colours over it; the spotter's lamp is a soft light
// with a thin ring, not a wide white band.
TEST_P(DarkHuntAidsLookTest, TheSightsAndTheHudShowOverTheCover)
{
    const DarkCase& dark = GetParam();
    const std::string frames = FramesFolder("DarkHuntAids");
    const bool ran = RunAtEachWindowSize(
        [&](const std::string& documents) { WriteLitProgress(documents, 0, dark.mission); },
        [&](ScriptedHunt& run, const std::string& size) {
            // Only the frames the checks look at are drawn (by LookFor and Redraw).
            run.SetDrawing(false);
            EnterTheSelectedHunt(run);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            ASSERT_EQ(dark.lightingMode, LitLightingMode(run));
            DabbetHunterHUD* hud = Hud(run);
            run.Frames(10);
            WritePNG(frames + "/" + dark.name + "_" + size + ".png", run.Redraw());
            // The sights: their cross or dot and the ring of rounds about it.
            const bool night = dark.lightingMode == 3;
            ExpectShownOverTheCover(run, hud->GetCrosshairNormal(), "UI/HUD/CrossHair.png", "the sights", size, 0.05);
            ExpectShownOverTheCover(run, hud->GetFireButton().GetButton(), "UI/HUD/Round.png", "Fire", size);
            ExpectShownOverTheCover(run, hud->GetReloadButton().GetButton(), "UI/HUD/Round.png", "Load", size);
            // Gun shows only to a hunter who carries a second gun.
            if (HudWidget::GetPlayerGroupWeapon(1))
                ExpectShownOverTheCover(run, hud->GetSwitchButton().GetButton(), "UI/HUD/Round.png", "Gun", size);
            ExpectShownOverTheCover(run, hud->GetPauseButton(), "UI/HUD/Round.png", "the pause button", size);
            ExpectShownOverTheCover(run, hud->GetTimerBox().GetNode(), nullptr, "the time", size);
            ExpectShownOverTheCover(run, hud->GetScoreBox().GetNode(), nullptr, "the score", size);
            ExpectShownOverTheCover(run, hud->GetTallies().GetCreatureItem(TypeName("DabbetBuck").id), nullptr,
                                    "the bucks' tally", size);
            if (!night)
            {
                // The lamp at the middle, before it has found anything: its light is clear in
                // the middle, its edge soft (no band of white about it).
                KestSpriteHandle* ring = hud->GetSpotlightSprite();
                ASSERT_NE(nullptr, ring);
                ScreenBox box;
                ASSERT_TRUE(run.ScreenBoxOf(ring, &box));
                const float grow = 0.25f * box.Width();
                const ScreenBox around{box.x0 - grow, box.y0 - grow, box.x1 + grow, box.y1 + grow};
                EXPECT_GT(0.03, WhiteShare(run.Redraw(), around)) << size << ": the lamp's light is a white band";
            }
        });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// The results of a dark hunt sit on the hunt's own dark: the view beside their panel looks as
// it did under the hunt's cover (not a day-lit sky over unlit land and black shapes).
TEST_P(DarkHuntAidsLookTest, TheResultsSitOnTheHuntsOwnDark)
{
    const DarkCase& dark = GetParam();
    const std::string frames = FramesFolder("DarkHuntAids");
    // The view left of the results' panel, from the ground to the sky, clear of the sights and
    // of the HUD's boxes.
    const int beside[4] = {4, 60, 52, 195};
    const bool ran = RunAtEachWindowSize(
        [&](const std::string& documents) { WriteLitProgress(documents, 0, dark.mission); },
        [&](ScriptedHunt& run, const std::string& size) {
            // Only the frames the checks look at are drawn (by LookFor and Redraw).
            run.SetDrawing(false);
            EnterTheSelectedHunt(run);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            ASSERT_EQ(dark.lightingMode, LitLightingMode(run));
            run.Frames(10);
            const std::vector<double> hunt = LitMeanColour(run.Redraw(), beside[0], beside[1], beside[2], beside[3]);
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); },
                                     200 * 30))
                << Lines("the hunt never ended; the top states:", run.TopStates());
            if (run.TopIs("ExtendLevelTimeState"))
            {
                auto* offer = WaitFor<ExtendLevelTimeState>(run, "ExtendLevelTimeState", 30);
                ASSERT_NE(nullptr, offer);
                ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
            }
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("LevelWin"); }, 600))
                << Lines("no results; the top states:", run.TopStates());
            run.Frames(60);
            const Frame shown = run.Redraw();
            WritePNG(frames + "/" + dark.name + "_results_" + size + ".png", shown);
            const std::vector<double> results = LitMeanColour(shown, beside[0], beside[1], beside[2], beside[3]);
            EXPECT_GT(30.0, LitColourDistance(hunt, results))
                << size << ": beside the results the view is (" << results[0] << ", " << results[1] << ", "
                << results[2] << "), in the hunt (" << hunt[0] << ", " << hunt[1] << ", " << hunt[2] << ")";
        });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

const DarkCase kDarkCases[] = {
    {"Night", 8, 3},
    {"Spotter", 9, 4},
};

INSTANTIATE_TEST_SUITE_P(Dark, DarkHuntAidsLookTest, ::testing::ValuesIn(kDarkCases),
                         [](const ::testing::TestParamInfo<DarkCase>& info) { return std::string(info.param.name); });

/// The buck that was shot, as it falls or lies dead; null while none is.
DabbetHunterGameCharacter* FallingBuck()
{
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
        if (creature->GetNameId().id == TypeName("DabbetBuck").id &&
            (creature->IsInKind(HuntKind::DeathEnter()) || creature->IsInKind(HuntKind::Death())))
            return creature;
    return nullptr;
}

/// True when the creature's body is drawn where it lies: hiding it changes its box.
bool BodyShows(ScriptedHunt& run, DabbetHunterGameCharacter* creature)
{
    DabbetBehaviourBase* way = creature->GetCreatureBehaviour();
    KestSpriteHandle* body = way ? way->GetBodySprite() : nullptr;
    if (!body)
        return false;
    const DrawnElement drawn = run.LookFor(body, nullptr, GetGame()->GetCamera(0));
    return drawn.onScreen && drawn.changed > 0.04;
}

// A shot buck does not vanish: it falls over through its whole fall, then lies dead a while,
// drawn all along, before it goes.
TEST(CreatureFallLookTest, AShotBuckFallsOverThenLiesDeadAWhile)
{
    ScriptedHunt run;
    run.CaptureFrames(true);
    if (!run.Start([&](const std::string& documents) { WriteLitProgress(documents, 0, 4); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    EnterTheSelectedHunt(run);
    ASSERT_FALSE(HasFatalFailure());
    DabbetHunterHUD* hud = Hud(run);
    DabbetHunterGameCharacter* buck = nullptr;
    for (int shot = 0; shot < 12 && !buck; ++shot)
    {
        DragSightsTo(run, hud, [&](Vector2* at) { return FindBuck(hud, at); }, 600);
        run.TapNode(hud->GetFireButton().GetButton());
        for (int frame = 0; frame < 20 && !buck; ++frame)
        {
            buck = FallingBuck();
            if (!buck)
                run.Frame();
        }
    }
    ASSERT_NE(nullptr, buck) << "no buck was shot";
    EXPECT_TRUE(buck->IsInKind(HuntKind::DeathEnter())) << "the shot buck did not fall; it is in "
                                                        << buck->GetCreatureBehaviour()->GetKey();
    const std::string frames = FramesFolder("CreatureFall");
    // The character manager frees the buck once it has gone: watch it through a weak reference.
    KestWeakRef<DabbetHunterGameCharacter> watched(buck);
    buck = nullptr;
    int fallFrames = 0, deadFrames = 0, lastFallPicture = -1, lookedAt = 0, shown = 0;
    for (int frame = 0; frame < 90 && watched && watched->IsActive(); ++frame)
    {
        DabbetHunterGameCharacter* body = watched.Get();
        const bool falling = body->IsInKind(HuntKind::DeathEnter());
        const bool dead = body->IsInKind(HuntKind::Death());
        fallFrames += falling ? 1 : 0;
        deadFrames += dead ? 1 : 0;
        if (falling && body->GetCreatureBehaviour()->GetBodySprite())
            lastFallPicture = body->GetCreatureBehaviour()->GetBodySprite()->GetCurrentFrame();
        if ((falling || dead) && frame % 4 == 0)
        {
            ++lookedAt;
            shown += BodyShows(run, body) ? 1 : 0;
            WritePNG(frames + "/" + std::to_string(frame) + ".png", run.LastFrame());
        }
        run.Frame();
    }
    EXPECT_FALSE(watched && watched->IsActive()) << "the dead buck never went";
    // The fall's five pictures at ten a second, then the body lying and sinking 0.65 s.
    EXPECT_LE(12, fallFrames) << "the fall was cut short";
    EXPECT_EQ(4, lastFallPicture) << "the fall did not reach its last picture";
    EXPECT_LE(18, deadFrames) << "the buck did not lie dead";
    EXPECT_LE(6, lookedAt);
    EXPECT_EQ(lookedAt, shown) << "the falling or dead buck was not drawn";
}

}  // namespace
