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
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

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

/// The HUD's buttons that take touches now (playing and shown), by name.
std::vector<std::pair<std::string, KestButton*>> TouchButtons(DabbetHunterHUD* hud)
{
    std::vector<std::pair<std::string, KestButton*>> out;
    for (const auto& button : std::vector<std::pair<std::string, KestButton*>>{
             {"Fire", hud->GetFireButton().GetButton()},
             {"Load", hud->GetReloadButton().GetButton()},
             {"Gun", hud->GetSwitchButton().GetButton()},
             {"pause", hud->GetPauseButton()},
             {"restart", hud->GetRestartButton()}})
        if (button.second && button.second->GetState() == kSceneNodePlaying && button.second->IsWorldVisible())
            out.push_back(button);
    return out;
}

// The sights are dragged at each end of the world into the bottom right corner and onto each
// button of the HUD, and held there: they come to rest where no button takes a touch, so a
// finger put on them (where the frame draws them) and moved drags them and presses nothing.
TEST(PlayAreaSightsTest, TheSightsNeverRestUnderAButtonAndAFingerOnThemDragsThem)
{
    const std::vector<SightsLevel> levels = SightsStoryLevels();
    ASSERT_FALSE(levels.empty());
    const SightsLevel& level = levels.front();
    int rests = 0;
    const bool ran = RunAtEachWindowSize(
        [&](const std::string& documents) { WriteSeriesProgress(documents, level.theme, level.place); },
        [&](ScriptedHunt& run, const std::string& size) {
            EnterTheSelectedHunt(run);
            if (::testing::Test::HasFatalFailure())
                return;
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            UndrawnStretch undrawn(run);
            const std::vector<std::pair<std::string, KestButton*>> buttons = TouchButtons(hud);
            ASSERT_LE(3u, buttons.size()) << "buttons shown at " << size;
            std::vector<std::pair<std::string, Vector2>> goals = {{"past the bottom right corner", Vector2(5000.0f, -5000.0f)}};
            for (const auto& button : buttons)
            {
                ScreenBox box;
                if (ScreenBoxOf(button.second, &box))
                    goals.push_back({"onto " + button.first, HudPointOfPixel(box.CentreX(), 0.5f * (box.y0 + box.y1))});
            }
            // At the world's right end, then at its left end.
            for (const float end : {5000.0f, -5000.0f})
            {
                const std::string where = std::string(end > 0.0f ? " at the right end" : " at the left end") + " at " + size;
                DragSightsTo(run, hud, [end](Vector2* at) {
                    *at = Vector2(end, 160.0f);
                    return true;
                }, 240);
                for (const auto& goal : goals)
                {
                    DragSightsTo(run, hud, [&](Vector2* at) {
                        *at = goal.second;
                        return run.TopIs("World");
                    }, 240);
                    run.Frames(30);
                    ASSERT_TRUE(run.TopIs("World")) << where;
                    ScreenBox sights;
                    ASSERT_TRUE(SightsBox(run, hud, &sights)) << "no sights drawn" << where;
                    // Where a finger lands on the sights' middle, in the touches' pixels.
                    const Vector2 onHud = HudPointOfPixel(sights.CentreX(), 0.5f * (sights.y0 + sights.y1));
                    Vector2 finger;
                    TouchPointOf(onHud, &finger.x, &finger.y);
                    ++rests;
                    for (const auto& button : buttons)
                        EXPECT_FALSE(button.second->IsPointInside(finger.x, finger.y))
                            << "dragged " << goal.first << where << ", the sights rest under " << button.first
                            << " at " << finger.x << "," << finger.y;
                    // A finger on the sights, moved toward the middle of the screen: the sights follow,
                    // nothing is pressed.
                    WeaponHandle* gun = FindPlayerWeapon();
                    const int32_t rounds = gun ? gun->GetAmmo() : 0;
                    // Four HUD pixels a step toward the middle.
                    const Vector2 toMiddle(240.0f - onHud.x, 160.0f - onHud.y);
                    const float length = std::sqrt(toMiddle.x * toMiddle.x + toMiddle.y * toMiddle.y);
                    const Vector2 way(4.0f * toMiddle.x / length, 4.0f * toMiddle.y / length);
                    // Where they stand in the world: the view follows them.
                    Vector2 before;
                    hud->GetCrosshairPosition(&before, 0);
                    EngineTouchBegan("aim", finger.x, finger.y);
                    run.Frame();
                    for (int step = 1; step <= 10; ++step)
                    {
                        float x = 0.0f, y = 0.0f;
                        TouchPointOf(Vector2(onHud.x + way.x * float(step), onHud.y + way.y * float(step)), &x, &y);
                        EngineTouchMoved("aim", x, y);
                        run.Frame();
                    }
                    EngineTouchEnded("aim");
                    run.Frames(10);
                    Vector2 after;
                    hud->GetCrosshairPosition(&after, 0);
                    const Vector2 zero = GetGame()->WorldToScreen(Vector2(0.0f, 0.0f));
                    const Vector2 moved = GetGame()->WorldToScreen(Vector2(after.x - before.x, after.y - before.y));
                    // Of the finger's forty HUD pixels, most taken along its way.
                    EXPECT_LT(25.0f, ((moved.x - zero.x) * way.x + (moved.y - zero.y) * way.y) / 4.0f)
                        << "dragged " << goal.first << where << ", a finger on the sights did not move them ("
                        << before.x << "," << before.y << " -> " << after.x << "," << after.y << ")";
                    EXPECT_TRUE(run.TopIs("World")) << "a finger on the sights pressed pause" << where
                                                    << "; the top: " << (run.Top() ? run.Top()->GetName() : "none");
                    EXPECT_EQ(gun, FindPlayerWeapon()) << "a finger on the sights switched the gun" << where;
                    EXPECT_EQ(rounds, gun ? gun->GetAmmo() : 0) << "a finger on the sights fired or loaded" << where;
                    ASSERT_TRUE(run.TopIs("World"));
                }
            }
        });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    EXPECT_LE(16, rests) << "places the sights were brought to rest";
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
