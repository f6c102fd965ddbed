// Every play mode, every lighting mode and a level of every theme, each played as a player plays
// it: the real program on data/, its clock set by hand, a fixed seed and nothing but touches.
// The player's documents hold the series progress that brings the case's mission up; the theme
// select's Hunt! starts it. Each case checks what appears, that a shot counts, the mode's own
// rule and the results afterwards; each lighting mode's frame is checked on the picture.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// What a case checks beside the creatures and the shot.
enum class Rule
{
    Hunt,        // creatures roam and one falls to the rifle
    Stampede,    // every creature runs the same way
    Flock,       // birds cross the sky
    Range,       // targets pop up and a hit counts
    TimerPickup, // a soy-milk carton comes up and a shot adds its time
    Night,       // the night vision follows the sights
    Spotter,     // the spotter's lamp finds a creature by itself
};

struct ModeCase
{
    const char* name;
    int theme;           // the series played (the earlier themes' series done)
    int mission;         // the mission's place in it (the missions before it done)
    int playMode;        // as the level reads it from the mission
    int lightingMode;
    Rule rule;
    std::vector<const char*> creatures;  // definition names that must show up (one of them is shot)
};

/// The case by its name in test listings (its bytes would change from one build to the next).
void PrintTo(const ModeCase& mode, std::ostream* out)
{
    *out << mode.name;
}

const ModeCase kCases[] = {
    {"Default", 0, 4, 0, 1, Rule::Hunt, {"DabbetBuck"}},
    {"TargetsDefault", 0, 3, 1, 1, Rule::Range, {}},
    {"TargetsDabbet", 0, 10, 2, 1, Rule::Range, {}},
    {"Stampede", 0, 13, 3, 1, Rule::Stampede, {"DabbetBuck"}},
    {"StampedeEast", 0, 5, 4, 1, Rule::Stampede, {"DabbetBuck"}},
    {"StampedeWest", 0, 11, 5, 1, Rule::Stampede, {"DabbetBuck"}},
    {"SeitanFlock", 0, 14, 6, 1, Rule::Flock, {"SeitanBird"}},
    {"SeitanFlockEast", 0, 6, 7, 1, Rule::Flock, {"SeitanBird"}},
    {"SeitanFlockWest", 0, 12, 8, 1, Rule::Flock, {"SeitanBird"}},
    {"SeitanFlockUpper", 0, 15, 9, 1, Rule::Flock, {"SeitanBird"}},
    {"SeitanFlockUpperEast", 1, 6, 10, 1, Rule::Flock, {"SeitanBird"}},
    {"SeitanFlockUpperWest", 2, 6, 11, 1, Rule::Flock, {"SeitanBird"}},
    {"Day", 0, 4, 0, 1, Rule::TimerPickup, {"DabbetBuck"}},
    {"Evening", 0, 7, 0, 2, Rule::Hunt, {"DabbetBuck"}},
    {"Night", 0, 8, 0, 3, Rule::Night, {"DabbetBuck"}},
    {"Spotter", 0, 9, 0, 4, Rule::Spotter, {"DabbetBuck"}},
    {"Theme1", 1, 0, 0, 0, Rule::Hunt, {"DabbetDisguise"}},
    {"Theme2", 2, 0, 0, 0, Rule::Hunt, {"DabbetBuffalo"}},
    {"Theme3", 3, 0, 0, 0, Rule::Hunt, {"DabbetBoar"}},
};

/// The Guids of a theme's "Hunting Series" missions, in order.
std::vector<std::string> SeriesGuids(int theme)
{
    std::vector<std::string> guids;
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return guids;
    const std::string themeName = "Theme " + std::to_string(theme);
    std::function<void(const TiXmlElement*, bool)> walk = [&](const TiXmlElement* element, bool inSeries) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* group = child->Attribute("GroupName");
            if (group && themeName == group)
                walk(child, false);
            else if (group && std::string(group) == "Hunting Series" && std::string(element->Attribute("GroupName") ?
                                                                                         element->Attribute("GroupName") :
                                                                                         "") == themeName)
                walk(child, true);
            else if (inSeries && std::string(child->Value()) == "Achievement")
                guids.push_back(child->Attribute("Guid"));
            else if (!group || std::string(child->Value()) != "AchievementGroup")
                walk(child, inSeries);
        }
    };
    walk(document.RootElement(), false);
    return guids;
}

/// A player's documents with every series before the case's theme done and the case's
/// theme's missions before the case's done.
void WriteProgress(const std::string& documents, int theme, int mission)
{
    std::vector<std::string> completed;
    for (int t = 0; t <= theme; ++t)
    {
        const std::vector<std::string> guids = SeriesGuids(t);
        ASSERT_LE(17u, guids.size()) << "theme " << t;
        const size_t done = t < theme ? guids.size() : size_t(mission);
        for (size_t i = 0; i < done; ++i)
            completed.push_back(guids[i]);
    }
    WriteCompletedMissions(documents, completed);
}

DabbetHunterStory* StoryLevel(ScriptedHunt& run)
{
    Level* level = run.Game() ? run.Game()->GetLevelMgr().GetCurrentLevel() : nullptr;
    return level ? NodeCast<DabbetHunterStory>(level) : nullptr;
}

std::string DefinitionName(GameCharacter* character)
{
    CharacterDefinition* definition = character ? character->GetCharacterDefinition() : nullptr;
    return definition && definition->GetName() ? definition->GetName() : "";
}

/// The hunt's creatures (not the hunter), alive and running or resting.
std::vector<DabbetHunterGameCharacter*> Creatures()
{
    std::vector<DabbetHunterGameCharacter*> out;
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        if (DefinitionName(creature) != "DabbetHunter")
            out.push_back(creature);
    }
    return out;
}

/// Where an object's middle shows on the HUD; a running creature's where it will be when a
/// shot fired now leaves (three frames on).
Vector2 HudMiddle(GameObject* object)
{
    const float* position = object->GetWorldPosition();
    const Vector2 low = object->GetBottomLeft();
    const Vector2 high = object->GetTopRight();
    Vector2 lead(0.0f, 0.0f);
    if (DabbetHunterGameCharacter* creature = NodeCast<DabbetHunterGameCharacter>(object))
    {
        const Vector2 velocity = creature->GetCharacterVelocity();
        lead = Vector2(velocity.x * 3.0f * float(kFrameSeconds), velocity.y * 3.0f * float(kFrameSeconds));
    }
    return GetGame()->WorldToScreen(Vector2(position[0] + 0.5f * (low.x + high.x) + lead.x,
                                            position[1] + 0.5f * (low.y + high.y) + lead.y));
}

/// The nearest candidate to the sights, in HUD space.
bool NearestTo(DabbetHunterHUD* hud, const std::vector<GameObject*>& candidates, Vector2* at)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    bool found = false;
    float best = 0.0f;
    for (GameObject* object : candidates)
    {
        const Vector2 middle = HudMiddle(object);
        const float d = (middle.x - sights.x) * (middle.x - sights.x) + (middle.y - sights.y) * (middle.y - sights.y);
        if (!found || d < best)
        {
            best = d;
            *at = middle;
            found = true;
        }
    }
    return found;
}

/// Aims at the nearest of what the finder lists and fires, again and again until done holds
/// or the tries are spent.
bool ShootUntil(ScriptedHunt& run, DabbetHunterHUD* hud, const std::function<std::vector<GameObject*>()>& find,
                const std::function<bool()>& done, int tries)
{
    for (int i = 0; i < tries && !done() && run.TopIs("World"); ++i)
    {
        if (find().empty())
        {
            run.Frames(15);
            continue;
        }
        DragSightsTo(run, hud, [&](Vector2* at) { return NearestTo(hud, find(), at); }, 300);
        float x = 0.0f, y = 0.0f;
        if (!run.ScreenPoint(hud->GetFireButton().GetButton(), &x, &y))
            return false;
        EngineTouchBegan("fire", x, y);
        run.Frames(2);
        EngineTouchEnded("fire");
        run.Frames(30);
    }
    return done();
}

template <class Object>
std::vector<GameObject*> PlayingObjects(const TypeId& type, const std::function<bool(Object*)>& keep)
{
    std::vector<GameObject*> out;
    ForEachLiveObject(type, [&](ResourceContainer* resource) {
        Object* object = NodeCast<Object>(resource);
        if (object && object->GetState() == kSceneNodePlaying && keep(object))
            out.push_back(object);
    });
    return out;
}

/// Mean brightness (0-255) of the frame's pixels in the box, -1 without a frame.
double Brightness(const Frame& frame, int x0, int y0, int x1, int y1)
{
    if (frame.Empty())
        return -1.0;
    double sum = 0.0;
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(frame.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(frame.width, x1); ++x)
        {
            const unsigned char* p = frame.At(x, y);
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            ++count;
        }
    return count ? sum / count : -1.0;
}

/// The share of the box's pixels within a few levels of the colour.
double Share(const Frame& frame, int x0, int y0, int x1, int y1, int r, int g, int b)
{
    int count = 0, matching = 0;
    for (int y = std::max(0, y0); y < std::min(frame.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(frame.width, x1); ++x)
        {
            const unsigned char* p = frame.At(x, y);
            ++count;
            if (std::abs(p[0] - r) <= 16 && std::abs(p[1] - g) <= 16 && std::abs(p[2] - b) <= 16)
                ++matching;
        }
    return count ? double(matching) / count : 0.0;
}

class HuntModesTest : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(HuntModesTest, TheModeAppearsInPlayAndKeepsItsRule)
{
    const ModeCase& mode = GetParam();
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) { WriteProgress(documents, mode.theme, mode.mission); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    // The theme select comes up on the case's theme (the first whose series is open); Hunt!
    // starts the case's mission: its briefing, then the hunt.
    EnterTheSelectedHunt(run);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(mode.theme, SelectedThemeIndex);

    DabbetHunterStory* level = StoryLevel(run);
    ASSERT_NE(nullptr, level);
    DabbetHunterHUD* hud = Hud(run);
    ASSERT_NE(nullptr, hud);
    char theme[16];
    std::snprintf(theme, sizeof(theme), "Theme%d", mode.theme);
    EXPECT_STREQ(theme, level->GetLevelSet()->GetLevelList()->GetDirectoryName());
    EXPECT_EQ(mode.playMode, level->GetPlayMode());
    EXPECT_EQ(mode.lightingMode, level->GetLightingMode());

    // What shows up in the first seconds (by definition name) and where each creature went.
    std::set<std::string> seen;
    std::map<GameObject*, std::pair<float, float>> firstSeen;
    std::map<GameObject*, std::pair<float, float>> lastSeen;
    std::map<GameObject*, std::string> kinds;
    auto look = [&]() {
        for (DabbetHunterGameCharacter* creature : Creatures())
        {
            seen.insert(DefinitionName(creature));
            const float* p = creature->GetWorldPosition();
            if (!firstSeen.count(creature))
                firstSeen[creature] = {p[0], p[1]};
            lastSeen[creature] = {p[0], p[1]};
            kinds[creature] = DefinitionName(creature);
        }
    };
    for (int i = 0; i < 8 * 30; ++i)
    {
        look();
        run.Frame();
    }
    std::string names;
    for (const std::string& name : seen)
        names += name + " ";
    for (const char* creature : mode.creatures)
        EXPECT_TRUE(seen.count(creature)) << creature << " never showed; seen: " << names;

    const float groundY = 2.0f * 32.0f;
    if (mode.rule == Rule::Stampede)
    {
        // A herd from one end runs for the other: every creature's way is the same.
        int east = 0, west = 0;
        for (const auto& entry : firstSeen)
        {
            const float dx = lastSeen[entry.first].first - entry.second.first;
            if (std::fabs(dx) > 40.0f)
                (dx > 0.0f ? east : west) += 1;
        }
        EXPECT_LE(4, east + west) << "no herd ran";
        EXPECT_TRUE(east == 0 || west == 0) << east << " ran east and " << west << " west";
        if (mode.playMode == 4)
        {
            EXPECT_EQ(0, west);
        }
        if (mode.playMode == 5)
        {
            EXPECT_EQ(0, east);
        }
    }
    if (mode.rule == Rule::Flock)
    {
        // Only birds, high over the ground, crossing the sky.
        int flying = 0;
        for (const auto& entry : firstSeen)
        {
            EXPECT_EQ("SeitanBird", kinds[entry.first]);
            if (lastSeen[entry.first].second > groundY + 60.0f &&
                std::fabs(lastSeen[entry.first].first - entry.second.first) > 40.0f)
                ++flying;
        }
        EXPECT_LE(3, flying) << "no flock crossed the sky";
    }
    if (mode.rule == Rule::Range)
    {
        EXPECT_TRUE(firstSeen.empty()) << "creatures in a range hunt: " << names;
    }

    // One of them is shot and counted.
    const int32_t scoreBefore = level->GetScore();
    if (mode.rule == Rule::Range)
    {
        const TypeId targetType('s', 'g', 't', 'a');
        auto upTargets = [&]() {
            return PlayingObjects<DabbetHunterShootingGalleryTarget>(
                targetType, [](DabbetHunterShootingGalleryTarget* t) { return t->GetTargetState() == 2; });
        };
        EXPECT_TRUE(ShootUntil(run, hud, upTargets, [&]() { return RangeHitsThisHunt(hud) > 0; }, 30))
            << "no target hit counted";
        EXPECT_LT(0, level->GetTargetGeneratorsStarted());
    }
    else
    {
        const char* quarry = mode.creatures.front();
        auto quarries = [&]() {
            std::vector<GameObject*> out;
            for (DabbetHunterGameCharacter* creature : Creatures())
                if (DefinitionName(creature) == quarry)
                    out.push_back(creature);
            return out;
        };
        EXPECT_TRUE(ShootUntil(run, hud, quarries, [&]() { return KillsOf(hud, quarry) > 0; }, 40))
            << "no " << quarry << " counted";
    }
    EXPECT_NE(scoreBefore, level->GetScore()) << "the shot scored nothing";

    if (mode.rule == Rule::TimerPickup)
    {
        // A carton comes up from the ground; a shot adds its ten seconds to the limit.
        const TypeId milkType('s', 'm', 'l', 't');
        auto cartons = [&]() {
            return PlayingObjects<SoyMilkLevelTimerModifier>(
                milkType, [](SoyMilkLevelTimerModifier* m) { return m->GetPickupState() == 2; });
        };
        ASSERT_TRUE(run.RunUntil([&]() { return !cartons().empty(); }, 40 * 30)) << "no soy milk came up";
        const float limit = level->GetTimeLimit();
        EXPECT_TRUE(ShootUntil(run, hud, cartons, [&]() { return level->GetTimeLimit() > limit; }, 10));
        EXPECT_FLOAT_EQ(limit + 10.0f, level->GetTimeLimit());
    }
    if (mode.rule == Rule::Night)
    {
        // The night vision plays and sits on the sights.
        KestSceneNode* aid = FindNode(hud->GetAnchors().FindAnchor(0, 2), TypeId('n', 'v', 'i', 's'));
        ASSERT_NE(nullptr, aid);
        EXPECT_EQ(kSceneNodePlaying, aid->GetState());
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        EXPECT_NEAR(sights.x, aid->GetWorldPosition()[0], 2.0f);
        EXPECT_NEAR(sights.y, aid->GetWorldPosition()[1], 2.0f);
    }
    if (mode.rule == Rule::Spotter)
    {
        KestSceneNode* lamp = FindNode(hud->GetAnchors().FindAnchor(0, 2), TypeId('t', 'o', 'r', 'c'));
        ASSERT_NE(nullptr, lamp);
        EXPECT_EQ(kSceneNodePlaying, lamp->GetState());
    }

    // The picture of the lighting: day bright, dusk dimmer on its own ground, night and spotter dark
    // but for the aid's circle.
    {
        run.Frames(2);
        const Frame frame = run.Redraw();
        const std::string folder = FramesFolder("HuntModes");
        WritePNG(folder + "/" + mode.name + ".png", frame);
        const double all = Brightness(frame, 0, 0, frame.width, frame.height);
        if (mode.lightingMode == 3 || mode.lightingMode == 4)
        {
            EXPECT_GT(60.0, all) << "the night is not dark";
        }
        else if (mode.lightingMode == 2)
        {
            // Dusk dims the whole view, not as far as the night.
            EXPECT_LT(75.0, all) << "the dusk is as dark as the night";
        }
        else
        {
            EXPECT_LT(100.0, all) << "the day is dark";
        }
        // The ground's earth (the lowest tile row) in the lighting's own colour, in theme 0.
        const int y0 = frame.height * 2 / 100, y1 = frame.height * 8 / 100;
        const double day = Share(frame, 0, y0, frame.width, y1, 110, 78, 46);
        const double dusk = Share(frame, 0, y0, frame.width, y1, 100, 60, 40);
        if (mode.theme == 0 && mode.lightingMode == 1)
        {
            EXPECT_LT(0.3, day) << "no daylight earth";
        }
        if (mode.theme == 0 && mode.lightingMode == 2)
        {
            EXPECT_LT(0.3, dusk) << "no dusk earth";
            EXPECT_GT(0.05, day) << "daylight earth at dusk";
        }
        if (mode.lightingMode == 3)
        {
            // The night vision's clear circle around the sights is lighter than the rest.
            Vector2 sights;
            hud->GetCrosshairPosition(&sights, 1);
            float sx = 0.0f, sy = 0.0f;
            ASSERT_TRUE(TouchPointOf(sights, &sx, &sy));
            const float scale = float(frame.width) / 480.0f;
            const int cx = int(sx * scale), cy = int(sy * scale), r = int(30 * scale);
            EXPECT_LT(all + 30.0, Brightness(frame, cx - r, cy - r, cx + r, cy + r)) << "no light around the sights";
        }
    }

    // The hunt runs out; more time is declined; the results show the hunt's score.
    const int32_t score = level->GetScore();
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); }, 200 * 30))
        << Lines("the hunt never ended; the top states:", run.TopStates());
    if (run.TopIs("ExtendLevelTimeState"))
    {
        GameState* offer = WaitFor<GameState>(run, "ExtendLevelTimeState", 30);
        ASSERT_NE(nullptr, offer);
        ASSERT_TRUE(run.Tap(&static_cast<ExtendLevelTimeState*>(offer)->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    }
    GameState* results = WaitFor<GameState>(run, "LevelWin", 300);
    ASSERT_NE(nullptr, results) << Lines("no results; the top states:", run.TopStates());
    EXPECT_NE(0, score);
    ExpectACleanRun(run);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, HuntModesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });
}  // namespace
