// The sights at the ends of the play area, as a player drags them: the real program on data/,
// headless, a hand-set clock and nothing but touches, on every story level a series mission
// plays, at both window sizes. However far the finger drags them past an edge of the screen,
// the sights' whole picture stays on the screen; and dragged to either end the view still
// comes all the way to that end of the level (the strip the camera's margins hide aside), so
// nothing of the level lies where a player cannot look.

#include "Main/HuntPlaySupport.h"
#include "Main/DrawnTargetSupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Objects/DabbetHunterCamera.h"
#include "HuntGame/Objects/DabbetHunterStory.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// The sights' picture shown (by day or by night), on the screen; false when none shows.
bool SightsBox(ScriptedHunt& run, DabbetHunterHUD* hud, ScreenBox* box)
{
    for (KestSpriteHandle* sprite : {hud->GetCrosshairNormalSprite(), hud->GetCrosshairNightSprite()})
        if (sprite && sprite->IsWorldVisible() && run.ScreenBoxOf(sprite, box))
            return true;
    return false;
}

/// A story level and a series mission that plays on it.
struct SightsLevel
{
    int theme = 0;
    int place = 0;
    std::string level;
};

/// One series mission for each story level a player enters from the theme select (past the
/// first hunts, which the tutorials play, and those that ask for a gun to be bought first).
std::vector<SightsLevel> SightsStoryLevels()
{
    std::vector<SightsLevel> out;
    std::set<std::string> seen;
    for (int theme = 0; theme < 4; ++theme)
    {
        int place = 0;
        ForEachSeriesMission(theme, [&](const TiXmlElement* child) {
            const int here = place++;
            const char* level = child->Attribute("LevelName");
            const char* set = child->Attribute("LevelSetType");
            bool needsAGun = false;
            for (const TiXmlElement* part = child->FirstChildElement(); part; part = part->NextSiblingElement())
                needsAGun = needsAGun || std::string(part->Value()) == "AchievementActivation";
            if (!level || !set || std::string(set) != "Story" || needsAGun || (theme == 0 && here < 4))
                return;
            const std::string name = "theme " + std::to_string(theme) + " " + level;
            if (seen.insert(name).second)
                out.push_back({theme, here, name});
        });
    }
    return out;
}

// The sights are dragged far past each side and corner of the screen and held there; every
// frame their picture lies whole on the screen. Held past the left and the right edge, the
// view shows the level's own ends at the screen's edges.
TEST(PlayAreaSightsTest, AtTheLevelsEndsTheSightsStayWholeOnTheScreen)
{
    const std::vector<SightsLevel> levels = SightsStoryLevels();
    EXPECT_LE(11u, levels.size()) << "story levels played";
    int frames = 0;
    for (const SightsLevel& level : levels)
    {
        SCOPED_TRACE(level.level);
        const bool ran = RunAtEachWindowSize(
            [&](const std::string& documents) { WriteSeriesProgress(documents, level.theme, level.place); },
            [&](ScriptedHunt& run, const std::string& size) {
                EnterTheSelectedHunt(run);
                if (::testing::Test::HasFatalFailure())
                    return;
                DabbetHunterHUD* hud = Hud(run);
                ASSERT_NE(nullptr, hud);
                auto* story = NodeCast<DabbetHunterStory>(run.Game()->GetLevelMgr().GetCurrentLevel());
                ASSERT_NE(nullptr, story);
                UndrawnStretch undrawn(run);
                const float wide = float(GetEngineGraphics()->GetScreenWidth(5));
                const float high = float(GetEngineGraphics()->GetScreenHeight(5));
                std::vector<std::string> faults;
                auto look = [&](const char* where) {
                    ScreenBox sights;
                    if (!SightsBox(run, hud, &sights))
                        return;
                    ++frames;
                    if ((sights.x0 < -0.5f || sights.y0 < -0.5f || sights.x1 > wide + 0.5f || sights.y1 > high + 0.5f) &&
                        faults.size() < 6)
                        faults.push_back(level.level + " at " + size + ", " + where + ": the sights " +
                                         DescribeBox(sights) + " run off the screen");
                };
                struct Goal
                {
                    Vector2 at;
                    const char* where;
                };
                const Goal goals[] = {{Vector2(-5000.0f, 160.0f), "dragged past the left edge"},
                                      {Vector2(-5000.0f, 5000.0f), "dragged past the top left corner"},
                                      {Vector2(5000.0f, -5000.0f), "dragged past the bottom right corner"},
                                      {Vector2(5000.0f, 160.0f), "dragged past the right edge"},
                                      {Vector2(240.0f, 5000.0f), "dragged past the top"}};
                float top = 0.0f, bottom = 0.0f, left = 0.0f, right = 0.0f;
                story->GetTileLayerBounds(&top, &bottom, &left, &right);
                float kx = 0.0f, ky = 0.0f;
                GetHuntCameraMargins(wide, high, &kx, &ky);
                for (const Goal& goal : goals)
                {
                    DragSightsTo(run, hud, [&](Vector2* at) {
                        look(goal.where);
                        *at = goal.at;
                        return run.TopIs("World");
                    }, 240);
                    for (int frame = 0; frame < 30 && run.TopIs("World"); ++frame)
                    {
                        run.Frame();
                        look(goal.where);
                    }
                    if (!run.TopIs("World") || std::fabs(goal.at.x) < 1000.0f)
                        continue;
                    // The level's end (inside the hidden margin) stands at the screen's edge.
                    const float end = goal.at.x < 0.0f ? WorldToPixels(Vector2(left + kx, 0.5f * (top + bottom))).x
                                                       : WorldToPixels(Vector2(right - kx, 0.5f * (top + bottom))).x;
                    EXPECT_NEAR(goal.at.x < 0.0f ? 0.0f : wide, end, 1.0f)
                        << level.level << " at " << size << ", " << goal.where
                        << ": the view stops short of the level's end";
                }
                EXPECT_TRUE(faults.empty()) << Lines("the sights off the screen:", faults);
            });
        if (!ran)
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
        if (HasFatalFailure())
            return;
    }
    EXPECT_LT(1000, frames) << "frames the sights were looked at";
    std::printf("[ figures ] %d story levels at both sizes, %d frames the sights were looked at\n", int(levels.size()),
                frames);
}
}  // namespace
