#pragma once
// What the tests that play the sample's hunts share: a first run up to the title menu's 'play',
// the states a player meets, the tutorial's current page, the nearest buck on the HUD and the
// touches that aim, fire and zoom; for the walkers that play whole hunts (the mission walker,
// the career walk) what a hunt's screen shows (the gun's rounds, the part of a creature on
// the screen, a range target's rings) and the finger that follows, sweeps and obeys the
// tutorial.

#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/NoticeState.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/PushNotificationRequestState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SampleGame
{
inline DabbetHunterFrontEndState* FrontEnd(ScriptedHunt& run)
{
    return run.Game() ? static_cast<DabbetHunterFrontEndState*>(run.Game()->FindFrontEndState()) : nullptr;
}

inline DabbetHunterHUD* Hud(ScriptedHunt& run)
{
    World* world = run.Game() ? run.Game()->FindWorldState() : nullptr;
    return world ? static_cast<DabbetHunterHUD*>(world->GetCurrentLevelHUD()) : nullptr;
}

inline TutorialState* TutorialOf(ScriptedHunt& run)
{
    return run.Game() ? static_cast<TutorialState*>(run.Game()->FindTutorialState()) : nullptr;
}

/// The tutorial's current page's class name, or "" without a tutorial.
inline std::string PageClass(ScriptedHunt& run)
{
    TutorialState* tutorial = TutorialOf(run);
    TutorialPage* page = tutorial ? tutorial->GetCurrentPage() : nullptr;
    return page ? TypeName(*page->GetType()).name.CStr() : "";
}

/// The request to send notices, which comes up once when energy is first spent: a player
/// who is not asked about it answers No once it has slid in. True when it was answered.
inline bool DeclineTheNoticeRequest(ScriptedHunt& run)
{
    if (!run.TopIs("PushNotificationRequestState"))
        return false;
    run.Frames(30);
    if (!run.TopIs("PushNotificationRequestState"))
        return false;
    auto* request = static_cast<PushNotificationRequestState*>(run.Top());
    if (!run.Tap(request->GetPanel(), TypeId('c', 'a', 'n', 'c')))
        return false;
    run.Frames(20);
    return true;
}

/// An offer to rate the game is put off by its Later; true when there was one.
inline bool PutOffTheRating(ScriptedHunt& run)
{
    if (!run.TopIs("RateMyAppState"))
        return false;
    run.Frames(30);
    if (run.TopIs("RateMyAppState"))
        run.Tap(&static_cast<NoticeState*>(run.Top())->GetAnchors(), TypeId('l', 'a', 't', 'e'));
    run.Frames(30);
    return true;
}

/// A tutorial page on top is read and passed by its button (the last page's Go); true when one
/// was.
inline bool PassTheTutorialOnTop(ScriptedHunt& run)
{
    if (!run.TopIs("TutorialState"))
        return false;
    run.Frames(30);
    TutorialState* tutorial = TutorialOf(run);
    if (tutorial && !tutorial->IsDone())
    {
        const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
        run.TapNode(tutorial->GetFrameButton(last));
    }
    run.Frames(30);
    return true;
}

/// The cash the pop-ups passed by PassAPopUp awarded, each pop-up counted once.
struct PopUpCash
{
    int cash = 0;
    std::set<const void*> counted;
    void Clear()
    {
        cash = 0;
        counted.clear();
    }
};

/// A tutorial page or a pop-up on top (a level gained, coins awarded, a notice) is read and
/// passed by its button; true when one was. The cash a pop-up awards is added to *cash.
inline bool PassAPopUp(ScriptedHunt& run, PopUpCash* cash)
{
    if (PassTheTutorialOnTop(run))
        return true;
    GameState* popUp = run.Top();
    if (!popUp || run.TopIs("LevelWin") || run.TopIs("World") || run.TopIs("FrontEndStateBase"))
        return false;
    if (*popUp->GetType() == *CoinsAwardedState::StaticType() && cash && cash->counted.insert(popUp).second)
    {
        auto* award = static_cast<CoinsAwardedState*>(popUp);
        if (award->GetWord() == "cash")
            cash->cash += award->GetGranted();
    }
    KestSceneNode* layout = popUp;
    if (*popUp->GetType() == *LevelUpState::StaticType())
        layout = &static_cast<LevelUpState*>(popUp)->GetAnchors();
    for (const TypeId& name : {TypeId('o', 'k', 'a', 'y'), TypeId('c', 'o', 'n', 't'), TypeId('b', 'a', 'c', 'k'),
                               TypeId('c', 'l', 'o', 's'), TypeId('d', 'o', 'n', 'e')})
    {
        KestSceneNode* way = FindButton(layout, name);
        if (way && way->IsWorldVisible() && way->GetState() == kSceneNodePlaying)
        {
            run.Frames(30);
            run.TapNode(way);
            run.Frames(30);
            return true;
        }
    }
    return false;
}

/// The state on top once it is there and its panels have settled, or null. A request to send
/// notices on the way is declined (unless it is the state waited for).
template <class State>
State* WaitFor(ScriptedHunt& run, const char* name, int frames)
{
    const bool declining = std::string(name) != "PushNotificationRequestState";
    if (!run.RunUntil(
            [&]() {
                if (declining)
                    DeclineTheNoticeRequest(run);
                return run.TopIs(name);
            },
            frames))
        return nullptr;
    run.Frames(30);
    return run.TopIs(name) ? static_cast<State*>(run.Top()) : nullptr;
}

/// From the start to the title menu's 'play': the disclaimer's 'okay' first (a first run).
inline void PlayFromTheTitleMenu(ScriptedHunt& hunt, int32_t* energy)
{
    DisclaimerState* disclaimer = WaitFor<DisclaimerState>(hunt, "DisclaimerState", 1800);
    ASSERT_NE(nullptr, disclaimer) << Lines("no disclaimer on top; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageMainMenu && hunt.TopIs("FrontEndStateBase"); },
        300))
        << "the title menu never came up";
    hunt.Frames(30);
    PlayerInventory* inventory = hunt.Game()->GetActiveInventory();
    ASSERT_NE(nullptr, inventory);
    *energy = inventory->GetEnergyRefills();
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(hunt)->GetTopPage());
    ASSERT_TRUE(hunt.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
}

/// The frames run while it lives are not drawn (whatever reads pixels draws the screen as it
/// stands); the drawing is set back as it was after. For the stretches of a run that no check
/// looks at: the game plays the same drawn or not.
class UndrawnStretch
{
public:
    explicit UndrawnStretch(ScriptedHunt& run) : m_Run(run), m_bWasDrawing(run.Drawing()) { run.SetDrawing(false); }
    ~UndrawnStretch() { m_Run.SetDrawing(m_bWasDrawing); }
    UndrawnStretch(const UndrawnStretch&) = delete;
    UndrawnStretch& operator=(const UndrawnStretch&) = delete;

private:
    ScriptedHunt& m_Run;
    bool m_bWasDrawing;
};

/// From the front end to the briefing at rest, as a player goes: the theme select's Hunt!
/// pressed once the page has stood 30 frames (again each 600 frames it stays), tutorial pages
/// passed by their buttons, the request for notices declined and a rating offer put off on the
/// way. Bounded by frames: at most that many, besides those the loading screen spends waiting
/// for its loader (a minute's at most, as RunUntil counts them). The briefing on top, else
/// null. The frames on the way are not drawn.
inline DabbetHunterPreHuntState* ToTheBriefing(ScriptedHunt& run, int frames = 4000)
{
    UndrawnStretch undrawn(run);
    const int64_t start = run.FramesRun();
    int64_t loadingFrames = 0;
    int64_t pressedAt = start - 600;
    while (run.FramesRun() - start - loadingFrames < frames)
    {
        if (run.TopIs("DabbetHunterPreHuntState"))
        {
            run.Frames(30);
            if (run.TopIs("DabbetHunterPreHuntState"))
                return static_cast<DabbetHunterPreHuntState*>(run.Top());
            continue;
        }
        if (DeclineTheNoticeRequest(run))
            continue;
        if (PassTheTutorialOnTop(run) || PutOffTheRating(run))
            continue;
        const auto onTheThemeSelect = [&]() {
            return run.TopIs("FrontEndStateBase") && FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageThemeSelect;
        };
        if (run.FramesRun() - pressedAt >= 600 && onTheThemeSelect())
        {
            run.Frames(30);
            pressedAt = run.FramesRun();
            if (onTheThemeSelect())
                run.Tap(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y'));
            continue;
        }
        const bool loading = run.LoaderIsBuilding();
        run.Frame();
        if (loading && loadingFrames < kFreeLoadingFrames)
            ++loadingFrames;
    }
    return nullptr;
}

/// From the front end through the briefing (see ToTheBriefing) into its hunt: the World on top
/// with its HUD, else a fatal failure. The frames on the way are not drawn.
inline void EnterTheHuntFromTheFrontEnd(ScriptedHunt& run, int frames = 4000)
{
    UndrawnStretch undrawn(run);
    DabbetHunterPreHuntState* briefing = ToTheBriefing(run, frames);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") && Hud(run); }, 120))
        << Lines("no hunt; the top states:", run.TopStates());
}

/// From the title menu through the theme select's Hunt! and the briefing into the hunt of the
/// mission the documents bring up (see EnterTheHuntFromTheFrontEnd); the World on top with its
/// HUD, else a fatal failure. The frames on the way are not drawn.
inline void EnterTheSelectedHunt(ScriptedHunt& run)
{
    UndrawnStretch undrawn(run);
    int32_t energy = 0;
    PlayFromTheTitleMenu(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(run.RunUntil([&]() { return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageThemeSelect; }, 600));
    run.Frames(60);
    EnterTheHuntFromTheFrontEnd(run);
}

/// A front-end tutorial page on top is read and passed by its button; true when one was.
inline bool PassATutorialPage(ScriptedHunt& run)
{
    return !run.Game()->FindWorldState() && PassTheTutorialOnTop(run);
}

/// From the start through the title menu, the theme select's Hunt! (front-end tutorial pages,
/// the notice request and a rating offer passed on the way) and the briefing into the mission's
/// hunt; a new player's 'play' leads straight to the briefing. The World on top with its HUD,
/// else a fatal failure. The frames on the way are not drawn.
inline void EnterTheMissionsHunt(ScriptedHunt& run)
{
    UndrawnStretch undrawn(run);
    int32_t energy = 0;
    PlayFromTheTitleMenu(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    EnterTheHuntFromTheFrontEnd(run);
}

/// The program started on the documents the function prepares (null: a new player's) and
/// played into the mission's hunt (see EnterTheMissionsHunt): the hunt's HUD. Null when the
/// test cannot go on: it is skipped on a machine without a headless GL context, else it failed.
inline DabbetHunterHUD* StartInMissionHunt(ScriptedHunt& run,
                                           const std::function<void(const std::string& documents)>& prepare,
                                           int width = 480, int height = 320)
{
    if (!run.Start(prepare, width, height))
    {
        // GTEST_SKIP returns from a function without a value: the lambda's.
        []() { GTEST_SKIP() << "no headless OpenGL ES 1.1 context"; }();
        return nullptr;
    }
    EnterTheMissionsHunt(run);
    if (::testing::Test::HasFatalFailure())
        return nullptr;
    DabbetHunterHUD* hud = Hud(run);
    if (!hud)
        ADD_FAILURE() << Lines("no HUD over the hunt; the top states:", run.TopStates());
    return hud;
}

/// From the start to the theme select: the title menu's 'play' (see above), then the page
/// settled. A player with series progress comes straight to it.
inline void OpenTheThemeSelect(ScriptedHunt& hunt, int32_t* energy)
{
    PlayFromTheTitleMenu(hunt, energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300))
        << Lines("no theme select; the top states:", hunt.TopStates());
    hunt.Frames(60);
}

/// The hunt run out to its results: at its limit more time is declined, then the hunt's own
/// results screen is waited for until it has counted up (*results, else a fatal failure). The
/// frames on the way are not drawn.
inline void RunToTheResults(ScriptedHunt& hunt, int frames, DabbetHunterPostHuntState** results)
{
    *results = nullptr;
    UndrawnStretch undrawn(hunt);
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("ExtendLevelTimeState") || hunt.TopIs("LevelWin"); }, frames))
        << Lines("the hunt never ended; the top states:", hunt.TopStates());
    if (hunt.TopIs("ExtendLevelTimeState"))
    {
        GameState* offer = WaitFor<GameState>(hunt, "ExtendLevelTimeState", 30);
        ASSERT_NE(nullptr, offer);
        ASSERT_TRUE(hunt.Tap(&static_cast<ExtendLevelTimeState*>(offer)->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    }
    GameState* shown = WaitFor<GameState>(hunt, "LevelWin", 300);
    ASSERT_NE(nullptr, shown) << Lines("the hunt never ended in its results; the top states:", hunt.TopStates());
    ASSERT_EQ(*DabbetHunterPostHuntState::StaticType(), *shown->GetType());
    auto* postHunt = static_cast<DabbetHunterPostHuntState*>(shown);
    ASSERT_TRUE(hunt.RunUntil([&]() { return postHunt->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement; },
                              1800))
        << "the results never finished counting";
    *results = postHunt;
}

/// Where a HUD point shows on the screen, in touch pixels (origin bottom left).
inline bool TouchPointOf(const Vector2& hud, float* x, float* y)
{
    KestCamera* camera = ScreenSupport::HudCamera();
    KestGraphics* graphics = GetEngineGraphics();
    if (!camera || !graphics)
        return false;
    Vector4 clip;
    Transform(clip, camera->GetViewProjectionMatrix(), Vector4(hud.x, hud.y, 0.0f, 1.0f));
    if (clip.w == 0.0f)
        return false;
    *x = (clip.x / clip.w + 1.0f) * 0.5f * float(graphics->GetScreenWidth(5));
    *y = (clip.y / clip.w + 1.0f) * 0.5f * float(graphics->GetScreenHeight(5));
    return true;
}

/// The World's active characters, or none outside a hunt.
inline std::vector<GameCharacter*> ActiveCharacters()
{
    std::vector<GameCharacter*> characters;
    World* world = GetGame() ? GetGame()->FindWorldState() : nullptr;
    if (world)
        world->GetCharacterMgr().CollectActiveCharacters(characters, true);
    return characters;
}

/// The active characters that are the hunt's own (creatures, enemies and the hunter).
inline std::vector<DabbetHunterGameCharacter*> ActiveHuntCharacters()
{
    std::vector<DabbetHunterGameCharacter*> out;
    for (GameCharacter* character : ActiveCharacters())
    {
        if (DabbetHunterGameCharacter* hunted = NodeCast<DabbetHunterGameCharacter>(character))
            out.push_back(hunted);
    }
    return out;
}

/// The name of the character's definition ("DabbetBuck"), or "" without one.
inline std::string DefinitionNameOf(GameCharacter* character)
{
    CharacterDefinition* definition = character ? character->GetCharacterDefinition() : nullptr;
    return definition && definition->GetName() ? definition->GetName() : "";
}

/// The creature lives: health left, and not falling.
inline bool Living(DabbetHunterGameCharacter* creature)
{
    return creature->GetHealth() >= 1 && !creature->IsInKind(HuntKind::Death()) &&
           !creature->IsInKind(HuntKind::DeathEnter());
}

/// Where the character's body box middle shows on the HUD, or where it will show that many
/// seconds on at its present velocity (a shot fired now leaves a few frames on).
inline Vector2 BodyMiddleOnHud(GameCharacter* character, float ahead = 0.0f)
{
    const float* position = character->GetWorldPosition();
    const Vector2 low = character->GetBottomLeft();
    const Vector2 high = character->GetTopRight();
    const Vector2 velocity = ahead != 0.0f ? character->GetCharacterVelocity() : Vector2(0.0f, 0.0f);
    return GetGame()->WorldToScreen(Vector2(position[0] + 0.5f * (low.x + high.x) + velocity.x * ahead,
                                            position[1] + 0.5f * (low.y + high.y) + velocity.y * ahead));
}

/// Where the middle of the living creature of that kind nearest to the HUD point will be as a
/// shot fired now leaves (the sights let go and Fire tapped over the next frames), in HUD
/// space (it may lie off the screen).
inline bool FindCreatureNear(const char* kind, const Vector2& near, Vector2* at)
{
    bool found = false;
    float best = 0.0f;
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        // Running, resting or breathing; not one that has been shot.
        if (creature->GetNameId().id != TypeName(kind).id || !Living(creature))
            continue;
        // The body box's corners are the body's own: the box's middle lies that far from it.
        const Vector2 middle = BodyMiddleOnHud(creature, 3.0f * float(kFrameSeconds));
        const float distance = (middle.x - near.x) * (middle.x - near.x) + (middle.y - near.y) * (middle.y - near.y);
        if (!found || distance < best)
        {
            best = distance;
            *at = middle;
            found = true;
        }
    }
    return found;
}

/// Where the living buck nearest to the HUD point will be as a shot leaves, in HUD space.
inline bool FindBuckNear(const Vector2& near, Vector2* at) { return FindCreatureNear("DabbetBuck", near, at); }

/// Where the living buck nearest to the sights will be as a shot leaves, in HUD space (it may
/// lie off the screen).
inline bool FindBuck(DabbetHunterHUD* hud, Vector2* at)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    return FindBuckNear(sights, at);
}

/// A touch that lands within this many frames of the last one, near it, makes a double tap
/// with it (the game's 0.28 s, and a frame to spare).
const int64_t kDoubleTapFrames = 10;

/// The first of the landings (touch pixels) a finger may land on without making a double tap
/// with the last touch, which landed at last framesAgo frames ago: the first, once the double
/// tap's time has passed; else the first that lies twice the tap distance from it. -1 when
/// none does.
inline int LandingClearOfADoubleTap(const std::vector<Vector2>& landings, const Vector2& last, int64_t framesAgo,
                                    float tapDistance)
{
    if (landings.empty())
        return -1;
    if (framesAgo >= kDoubleTapFrames)
        return 0;
    for (size_t i = 0; i < landings.size(); ++i)
    {
        const float dx = landings[i].x - last.x;
        const float dy = landings[i].y - last.y;
        if (dx * dx + dy * dy >= 4.0f * tapDistance * tapDistance)
            return int(i);
    }
    return -1;
}

/// Where on the HUD a finger that aims lands: the screen's middle, or beside it when the last
/// touch landed there too recently (a drag is never a double tap, which flips the scope). The
/// frames run until one is clear when none is.
inline Vector2 AimingLanding(ScriptedHunt& run)
{
    const std::vector<Vector2> onHud{Vector2(240.0f, 160.0f), Vector2(140.0f, 160.0f), Vector2(340.0f, 160.0f),
                                     Vector2(240.0f, 100.0f), Vector2(240.0f, 220.0f)};
    float lastX = 0.0f;
    float lastY = 0.0f;
    int64_t framesAgo = 0;
    if (!run.LastTouch(&lastX, &lastY, &framesAgo))
        return onHud[0];
    std::vector<Vector2> landings;
    for (const Vector2& at : onHud)
    {
        Vector2 touch(0.0f, 0.0f);
        TouchPointOf(at, &touch.x, &touch.y);
        landings.push_back(touch);
    }
    EngineCore* engine = GetEngine();
    const float tapDistance = engine && engine->GetIOSystem() ? engine->GetIOSystem()->GetTapDistance() : 40.0f;
    const int landing = LandingClearOfADoubleTap(landings, Vector2(lastX, lastY), framesAgo, tapDistance);
    if (landing >= 0)
        return onHud[size_t(landing)];
    run.Frames(int(kDoubleTapFrames - framesAgo));
    return onHud[0];
}

/// The finger drags the sights toward the HUD point a few pixels a frame (the camera follows
/// the sights to the screen's edges); true once within reach (a few pixels) in x and y or once
/// done answers true.
inline bool DragSightsTo(ScriptedHunt& run, DabbetHunterHUD* hud, const std::function<bool(Vector2*)>& target,
                         int frames, const std::function<bool()>& done = nullptr, float reach = 4.0f)
{
    Vector2 finger = AimingLanding(run);
    float x = 0.0f;
    float y = 0.0f;
    TouchPointOf(finger, &x, &y);
    run.TouchBegan("aim", x, y);
    // The screen the finger aims on: when another comes over it (the hunt's time ran out), the
    // finger does not land again on what that one shows.
    GameState* const screen = run.Top();
    run.Frame();
    for (int i = 0; i < frames; ++i)
    {
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        Vector2 goal;
        if (!target(&goal))
            break;
        const Vector2 error(goal.x - sights.x, goal.y - sights.y);
        if ((std::fabs(error.x) < reach && std::fabs(error.y) < reach) || (done && done()))
        {
            EngineTouchEnded("aim");
            run.Frame();
            return true;
        }
        // Up to 18 by 12 pixels a frame: a brisk finger, still under the pace at which a
        // flick gains speed, so the sights move as far as it does.
        finger.x += std::min(std::max(0.5f * error.x, -18.0f), 18.0f);
        finger.y += std::min(std::max(0.5f * error.y, -12.0f), 12.0f);
        // A finger near the screen's edge lifts and lands near the middle again.
        if (finger.x < 60.0f || finger.x > 420.0f || finger.y < 60.0f || finger.y > 260.0f)
        {
            EngineTouchEnded("aim");
            run.Frame();
            if (run.Top() != screen)
                return false;
            finger = AimingLanding(run);
            if (run.Top() != screen)
                return false;
            TouchPointOf(finger, &x, &y);
            run.TouchBegan("aim", x, y);
        }
        else
        {
            TouchPointOf(finger, &x, &y);
            EngineTouchMoved("aim", x, y);
        }
        run.Frame();
    }
    EngineTouchEnded("aim");
    run.Frame();
    return false;
}

/// The first playing character of the World with that definition name and health left, or null.
inline GameCharacter* LivingEnemyNamed(const char* name)
{
    for (GameCharacter* character : ActiveCharacters())
        if (std::string(character->GetNameId().name.CStr()) == name && character->GetHealth() > 0)
            return character;
    return nullptr;
}

/// The sights wait at the view's left (the view leaves the spawn points, which make their
/// enemies only out of view) until a living enemy of that name has come and is drawn on the
/// screen, for two minutes of frames at most; null when none came.
inline GameCharacter* WaitForEnemyInView(ScriptedHunt& run, DabbetHunterHUD* hud, const char* name)
{
    DragSightsTo(run, hud, [](Vector2* at) {
        *at = Vector2(30.0f, 160.0f);
        return true;
    }, 300);
    KestCamera* world = GetGame()->GetCamera(0);
    for (int frame = 0; frame < 120 * 30 && run.TopIs("World"); ++frame)
    {
        run.Frame();
        GameCharacter* came = LivingEnemyNamed(name);
        if (came && frame % 10 == 0 && run.LookFor(came, nullptr, world).changed > 0.05)
            return came;
    }
    return nullptr;
}

/// Bucks shot dead in this hunt, as the HUD's contract tally counts them.
inline int BuckKills(DabbetHunterHUD* hud)
{
    std::vector<CreatureTally> tallies;
    hud->GetTallies().CollectCreatureTallies(&tallies, 2);
    for (const CreatureTally& tally : tallies)
        if (tally.creature == TypeName("DabbetBuck").id)
            return tally.kills;
    return 0;
}

/// The range's hits this hunt, as the HUD's tallies count them.
inline int RangeHitsThisHunt(DabbetHunterHUD* hud)
{
    std::vector<ShootingTargetTally> tallies;
    hud->GetTallies().CollectTargetTallies(&tallies, 2);
    int hits = 0;
    for (const ShootingTargetTally& tally : tallies)
        for (int sector = 0; sector < 4; ++sector)
            hits += tally.hits[sector];
    return hits;
}

/// True when a doe runs or rests within that many HUD pixels of the sights, or with the sights
/// over its body as the screen shows it, now or as a shot fired now leaves (zoomed in, a doe's
/// body spans more than twice the reach).
inline bool DoeInTheSights(DabbetHunterHUD* hud, float reach = 48.0f)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    Vector2 doe;
    if (FindCreatureNear("DabbetDoe", sights, &doe) && std::fabs(doe.x - sights.x) < reach &&
        std::fabs(doe.y - sights.y) < reach)
        return true;
    const float kRoom = 8.0f;
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        if (creature->GetNameId().id != TypeName("DabbetDoe").id || creature->GetHealth() < 1)
            continue;
        const float* position = creature->GetWorldPosition();
        const Vector2 low = creature->GetBottomLeft();
        const Vector2 high = creature->GetTopRight();
        const Vector2 velocity = creature->GetCharacterVelocity();
        for (const float ahead : {0.0f, 3.0f * float(kFrameSeconds)})
        {
            const Vector2 a = GetGame()->WorldToScreen(Vector2(position[0] + low.x + velocity.x * ahead,
                                                               position[1] + low.y + velocity.y * ahead));
            const Vector2 b = GetGame()->WorldToScreen(Vector2(position[0] + high.x + velocity.x * ahead,
                                                               position[1] + high.y + velocity.y * ahead));
            if (sights.x > std::min(a.x, b.x) - kRoom && sights.x < std::max(a.x, b.x) + kRoom &&
                sights.y > std::min(a.y, b.y) - kRoom && sights.y < std::max(a.y, b.y) + kRoom)
                return true;
        }
    }
    return false;
}

/// The sights on the nearest buck, then a tap on Fire, held while a doe is near the sights (a
/// hunter never shoots a doe); the bolt is worked before the next shot.
inline void AimAndFire(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    for (int look = 0; look < 4; ++look)
    {
        DragSightsTo(run, hud, [&](Vector2* at) { return FindBuck(hud, at); }, 600);
        if (!DoeInTheSights(hud))
        {
            run.TapNode(hud->GetFireButton().GetButton());
            break;
        }
        run.Frames(20);
    }
    run.Frames(30);
}

/// Two quick taps on the open middle of the screen.
inline void DoubleTap(ScriptedHunt& run)
{
    for (int i = 0; i < 2; ++i)
    {
        run.TouchBegan("dbl", 240.0f, 120.0f);
        run.Frames(3);
        EngineTouchEnded("dbl");
        run.Frames(2);
    }
    run.Frames(2);
}
/// Something drawn on the screen: what it is and where.
struct DrawnThing
{
    std::string what;
    ScreenBox box;
};

/// A screen box as "(x0,y0 - x1,y1)" in whole pixels.
inline std::string DescribeBox(const ScreenBox& box)
{
    return "(" + std::to_string(int(box.x0)) + "," + std::to_string(int(box.y0)) + " - " + std::to_string(int(box.x1)) +
           "," + std::to_string(int(box.y1)) + ")";
}

/// Whether two screen boxes share any area (touching edges do not).
inline bool BoxesOverlap(const ScreenBox& a, const ScreenBox& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

/// The named HUD nodes that are shown (playing and visible), each where it is drawn.
inline std::vector<DrawnThing> ShownHudBoxes(const std::vector<std::pair<std::string, KestSceneNode*>>& nodes)
{
    std::vector<DrawnThing> out;
    for (const auto& node : nodes)
    {
        DrawnThing thing;
        thing.what = node.first;
        if (node.second && node.second->GetState() == kSceneNodePlaying && node.second->IsWorldVisible() &&
            DrawnBoxOf(node.second, &thing.box, ScreenSupport::HudCamera()))
            out.push_back(thing);
    }
    return out;
}

/// A character's body sprite as the world camera draws it, named by the character and its
/// place; false when the body is not shown or lies off the screen.
inline bool DrawnBodyOf(ScriptedHunt& run, GameCharacter* character, KestSpriteHandle* body, const ScreenBox& screen,
                        DrawnThing* out)
{
    const float* at = character->GetWorldPosition();
    out->what = std::string(character->GetNameId().name.CStr()) + " at (" + std::to_string(int(at[0])) + "," +
                std::to_string(int(at[1])) + ")";
    return body && body->IsWorldVisible() && run.ScreenBoxOf(body, &out->box, GetGame()->GetCamera(0)) &&
           BoxesOverlap(out->box, screen);
}

/// The HUD's boxes along the top but the tallies: the Time and Score boxes, the pause button and
/// the coins (the stats bar's counter in the top right), named.
inline std::vector<std::pair<std::string, KestSceneNode*>> HudTopStrip(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    std::vector<std::pair<std::string, KestSceneNode*>> nodes = {{"the Time box", hud->GetTimerBox().GetNode()},
                                                                 {"the Score box", hud->GetScoreBox().GetNode()},
                                                                 {"the pause button", hud->GetPauseButton()}};
    if (auto* stats = static_cast<PlayerStatsBarState*>(run.Game()->FindPlayerStatsBarState()))
        if (KestSceneNode* coins = FindNode(stats->GetAnchors().FindAnchor(4, 0), TypeId('x', 'p', 'c', 'n')))
            nodes.push_back({"the coins", coins});
    return nodes;
}

/// The first line a text node prints, or "" for another node.
inline std::string TextOf(KestSceneNode* node)
{
    const KestFontHandleBase* text = KestFontHandleBase::AsTextNode(node);
    const TextPrintCommand* line = text ? text->GetPrintCommand(0) : nullptr;
    return line && line->text ? std::string(line->text, size_t(line->length)) : std::string();
}

/// The hunt HUD's gun boxes lie clear of the rest of it: neither overlaps the other, the score,
/// the time, the pause button, the tallies or the buttons at the bottom right (each where it
/// has a box on the screen).
inline ::testing::AssertionResult GunBoxesClearOfTheHud(DabbetHunterHUD* hud)
{
    struct Placed
    {
        const char* what;
        KestSceneNode* node;
    };
    const Placed gunBoxes[] = {{"the gun in use's box", hud->GetWeaponBox(1).GetButton()},
                               {"the other gun's box", hud->GetWeaponBox(0).GetButton()}};
    const Placed others[] = {{"the other gun's box", hud->GetWeaponBox(0).GetButton()},
                             {"the score box", hud->GetScoreBox().GetNode()},
                             {"the time box", hud->GetTimerBox().GetNode()},
                             {"the pause button", hud->GetPauseButton()},
                             {"the tallies", hud->GetTallies().GetGrid()},
                             {"Fire", hud->GetFireButton().GetButton()},
                             {"Load", hud->GetReloadButton().GetButton()},
                             {"Gun", hud->GetSwitchButton().GetButton()}};
    ScreenBox inUse;
    if (!ScreenBoxOf(gunBoxes[0].node, &inUse))
        return ::testing::AssertionFailure() << "the gun in use's box has no place on the screen";
    for (const Placed& gunBox : gunBoxes)
    {
        ScreenBox a;
        if (!ScreenBoxOf(gunBox.node, &a))
            continue;
        for (const Placed& other : others)
        {
            ScreenBox b;
            if (other.node == gunBox.node || !ScreenBoxOf(other.node, &b))
                continue;
            if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                return ::testing::AssertionFailure()
                       << gunBox.what << " (" << a.x0 << "," << a.y0 << " - " << a.x1 << "," << a.y1 << ") overlaps "
                       << other.what << " (" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

/// The HUD's boxes, named: the tallies, the score, the time, the pause button and both gun
/// boxes, and with `bottomButtons` Fire, Load and Gun too.
inline std::vector<std::pair<const char*, KestSceneNode*>> HudBoxNodes(DabbetHunterHUD* hud, bool bottomButtons)
{
    std::vector<std::pair<const char*, KestSceneNode*>> boxes = {
        {"the tallies", hud->GetTallies().GetGrid()},
        {"the score box", hud->GetScoreBox().GetNode()},
        {"the time box", hud->GetTimerBox().GetNode()},
        {"the pause button", hud->GetPauseButton()},
        {"the gun in use's box", hud->GetWeaponBox(1).GetButton()},
        {"the other gun's box", hud->GetWeaponBox(0).GetButton()}};
    if (bottomButtons)
        boxes.insert(boxes.end(), {{"Fire", hud->GetFireButton().GetButton()},
                                   {"Load", hud->GetReloadButton().GetButton()},
                                   {"Gun", hud->GetSwitchButton().GetButton()}});
    return boxes;
}

/// Whether `a` overlaps none of the nodes that are shown (playing and visible), each where it
/// has a box on the screen; a failure names the first it overlaps, after `what` and `verb`.
inline ::testing::AssertionResult ClearOfShownBoxes(const ScreenBox& a, const char* what, const char* verb,
                                                    const std::vector<std::pair<const char*, KestSceneNode*>>& boxes)
{
    for (const auto& box : boxes)
    {
        ScreenBox b;
        if (!box.second || box.second->GetState() != kSceneNodePlaying || !box.second->IsWorldVisible() ||
            !ScreenBoxOf(box.second, &b))
            continue;
        if (BoxesOverlap(a, b))
            return ::testing::AssertionFailure() << what << " (" << a.x0 << "," << a.y0 << " - " << a.x1 << "," << a.y1
                                                 << ") " << verb << " " << box.first << " (" << b.x0 << "," << b.y0
                                                 << " - " << b.x1 << "," << b.y1 << ")";
    }
    return ::testing::AssertionSuccess();
}

/// The node (drawn over the hunt, such as the tutorial's strip) covers none of the HUD's boxes
/// that are shown: the tallies, the score, the time, the pause button and both gun boxes.
inline ::testing::AssertionResult ClearOfTheHudBoxes(KestSceneNode* node, const char* what, DabbetHunterHUD* hud)
{
    ScreenBox a;
    if (!ScreenBoxOf(node, &a))
        return ::testing::AssertionFailure() << what << " has no place on the screen";
    return ClearOfShownBoxes(a, what, "covers", HudBoxNodes(hud, false));
}

/// The kills the HUD's tally counts of that creature this hunt.
inline int KillsOf(DabbetHunterHUD* hud, const char* creature)
{
    std::vector<CreatureTally> tallies;
    hud->GetTallies().CollectCreatureTallies(&tallies, 2);
    for (const CreatureTally& tally : tallies)
        if (tally.creature == TypeName(creature).id)
            return tally.kills;
    return 0;
}

/// The drawn texts and buttons of a screen (playing, visible, on the screen; texts not empty).
inline void CollectShownElements(KestSceneNode* node, std::vector<KestSceneNode*>* out)
{
    if (!node || !node->IsVisible())
        return;
    if (*node->GetType() == *KestButton::StaticType() || !TextOf(node).empty())
    {
        if (node->GetState() == kSceneNodePlaying && node->IsWorldVisible())
            out->push_back(node);
        return;
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        CollectShownElements(node->GetChild(i), out);
}

/// The tutorial's bubble (its strip) covers none of the screen's drawn texts and buttons, and
/// its own texts lie inside it.
inline ::testing::AssertionResult TutorialBubbleClearOf(ScriptedHunt& hunt, KestSceneNode* screen, const char* what)
{
    TutorialState* tutorial = TutorialOf(hunt);
    if (!tutorial)
        return ::testing::AssertionFailure() << what << ": no tutorial";
    KestSceneNode* frame = tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2);
    KestSceneNode* pane = FindNode(frame, TypeId('p', 'a', 'n', 'e'));
    ScreenBox bubble;
    const DrawnElement seen = hunt.LookFor(pane);
    if (!pane || !ScreenBoxOf(pane, &bubble) || !seen.onScreen || seen.changed < 0.3)
        return ::testing::AssertionFailure() << what << ": the bubble is not drawn";
    KestGraphics* graphics = GetEngineGraphics();
    if (bubble.x0 < 0.0f || bubble.y0 < 0.0f || bubble.x1 > float(graphics->GetScreenWidth(5)) ||
        bubble.y1 > float(graphics->GetScreenHeight(5)))
        return ::testing::AssertionFailure() << what << ": the bubble runs off the screen";
    std::vector<KestSceneNode*> own;
    CollectShownElements(tutorial->GetCurrentPage(), &own);
    for (KestSceneNode* text : own)
    {
        ScreenBox box;
        if (ScreenBoxOf(text, &box) && (box.x0 < bubble.x0 || box.x1 > bubble.x1 || box.y0 < bubble.y0 || box.y1 > bubble.y1))
            return ::testing::AssertionFailure() << what << ": \"" << TextOf(text) << "\" runs out of its bubble";
    }
    std::vector<KestSceneNode*> shown;
    CollectShownElements(screen, &shown);
    if (shown.size() < 3)
        return ::testing::AssertionFailure() << what << ": the screen shows " << shown.size() << " texts and buttons";
    for (KestSceneNode* element : shown)
    {
        ScreenBox box;
        if (!ScreenBoxOf(element, &box) || box.x1 <= 0.0f || box.y1 <= 0.0f)
            continue;
        if (box.x0 < bubble.x1 && bubble.x0 < box.x1 && box.y0 < bubble.y1 && bubble.y0 < box.y1)
            return ::testing::AssertionFailure() << what << ": the bubble (" << bubble.x0 << "," << bubble.y0 << " - "
                                                 << bubble.x1 << "," << bubble.y1 << ") covers \""
                                                 << (TextOf(element).empty() ? TypeName(element->GetName()).name.CStr()
                                                                             : TextOf(element))
                                                 << "\" (" << box.x0 << "," << box.y0 << " - " << box.x1 << ","
                                                 << box.y1 << ")";
    }
    return ::testing::AssertionSuccess();
}

/// The point brought within the sights' reach: they stop where their whole picture (as the HUD
/// draws it now) still lies on the screen. A finger that pushes them on past that stop only
/// lifts and lands again in the middle, over and over, which the hunt reads as taps.
inline Vector2 WithinTheSightsReach(DabbetHunterHUD* hud, const Vector2& at)
{
    Vector2 half(0.0f, 0.0f);
    if (!hud->GetSightsHalfSize(&half))
        return at;
    const float margin = 1.0f;
    half.x = std::min(half.x + margin, 240.0f);
    half.y = std::min(half.y + margin, 160.0f);
    return Vector2(std::max(half.x, std::min(at.x, 480.0f - half.x)), std::max(half.y, std::min(at.y, 320.0f - half.y)));
}

/// Where the sights stand now on the HUD.
inline Vector2 SightsOnHud(DabbetHunterHUD* hud)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    return sights;
}

/// The finger follows a moving point (the point function answers where it stands now, false
/// when it is gone): it keeps pace with it, moving as far as the point moved on the screen
/// since the last frame on top of closing the gap (else the sights trail a creature that
/// crosses the view by twice its pace a frame and never come within a few pixels of it); a leap
/// or a turn that jumps about the screen is not chased. True once the sights stand within reach
/// of the point (the finger lifted) and ready (when given) answers true, the sights kept on it
/// until then; false when it went or the frames ran out.
inline bool FollowWithTheSights(ScriptedHunt& run, DabbetHunterHUD* hud, const std::function<bool(Vector2*)>& point,
                                int frames, const Vector2& reach, const std::function<bool()>& ready = nullptr)
{
    bool led = false;
    Vector2 goal;
    Vector2 last;
    return DragSightsTo(run, hud, [&](Vector2* at) {
        if (!point(&goal))
            return false;
        *at = goal;
        if (led && std::fabs(goal.x - last.x) < 12.0f && std::fabs(goal.y - last.y) < 12.0f)
        {
            at->x += 2.0f * (goal.x - last.x);
            at->y += 2.0f * (goal.y - last.y);
        }
        // Past the sights' stop the finger holds them there, as near as they come.
        *at = WithinTheSightsReach(hud, *at);
        last = goal;
        led = true;
        return true;
    }, frames, [&]() {
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        return led && std::fabs(goal.x - sights.x) < reach.x && std::fabs(goal.y - sights.y) < reach.y &&
               (!ready || ready());
    }) && std::fabs(goal.x - SightsOnHud(hud).x) < reach.x && std::fabs(goal.y - SightsOnHud(hud).y) < reach.y;
}

/// As above, as near across as up and down.
inline bool FollowWithTheSights(ScriptedHunt& run, DabbetHunterHUD* hud, const std::function<bool(Vector2*)>& point,
                                int frames, float reach, const std::function<bool()>& ready = nullptr)
{
    return FollowWithTheSights(run, hud, point, frames, Vector2(reach, reach), ready);
}

/// With nothing in view worth a shot the sights sweep the level: dragged toward the HUD point
/// (a screen edge: the view follows the sights there) for at most that many frames while
/// hunting answers true (asked once a frame), until seen answers true (asked every lookEvery
/// frames, as an eye that scans).
inline void SweepTheSightsTo(ScriptedHunt& run, DabbetHunterHUD* hud, const Vector2& side, int frames,
                             const std::function<bool()>& hunting, const std::function<bool()>& seen,
                             int lookEvery = 1)
{
    int step = 0;
    DragSightsTo(run, hud, [&](Vector2* at) {
        *at = WithinTheSightsReach(hud, side);
        return hunting();
    }, frames, [&]() { return ++step % lookEvery == 0 && seen(); });
}

/// The HUD point lies on the screen, that far in from its edges (a negative margin: that far
/// beyond them).
inline bool InsideTheScreen(const Vector2& at, float margin = 8.0f)
{
    return at.x > margin && at.x < 480.0f - margin && at.y > margin && at.y < 320.0f - margin;
}

/// The character's body box on the HUD, or where it will stand that many seconds on at its
/// present velocity.
inline ScreenBox BodyBoxOnHud(GameCharacter* character, float ahead = 0.0f)
{
    const float* position = character->GetWorldPosition();
    const Vector2 low = character->GetBottomLeft();
    const Vector2 high = character->GetTopRight();
    const Vector2 velocity = ahead != 0.0f ? character->GetCharacterVelocity() : Vector2(0.0f, 0.0f);
    const Vector2 a = GetGame()->WorldToScreen(
        Vector2(position[0] + low.x + velocity.x * ahead, position[1] + low.y + velocity.y * ahead));
    const Vector2 b = GetGame()->WorldToScreen(
        Vector2(position[0] + high.x + velocity.x * ahead, position[1] + high.y + velocity.y * ahead));
    return ScreenBox{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

/// Where the middle of the part of the creature's body box that shows on the screen will be
/// that many seconds on at its present velocity, on the HUD; its body's middle when none of it
/// shows. A predator is looked for there: one low at the screen's edge, nearest the hunter, is
/// the one that leaps.
inline Vector2 ShownPartOnHud(GameCharacter* creature, float ahead = 0.0f)
{
    const ScreenBox box = BodyBoxOnHud(creature, ahead);
    const float margin = 12.0f;
    const float x0 = std::max(box.x0, margin);
    const float x1 = std::min(box.x1, 480.0f - margin);
    const float y0 = std::max(box.y0, margin);
    const float y1 = std::min(box.y1, 320.0f - margin);
    if (x1 <= x0 || y1 <= y0)
        return BodyMiddleOnHud(creature, ahead);
    return Vector2(0.5f * (x0 + x1), 0.5f * (y0 + y1));
}

/// The sector centre of a range target on the HUD, where its rings are painted.
inline Vector2 RingCentreOnHud(DabbetHunterShootingGalleryTarget* target)
{
    const float* position = target->GetWorldPosition();
    DabbetHunterShootingGalleryTargetInfo* info = target->GetInfo();
    const float scale = target->GetDepthScale();
    const float angle = target->GetRotation() * kDegreesToRadians;
    const float offsetX = info ? scale * info->m_TargetSectorCentreOffsetX : 0.0f;
    const float offsetY = info ? scale * info->m_TargetSectorCentreOffsetY : 0.0f;
    return GetGame()->WorldToScreen(Vector2(position[0] + offsetX * std::cos(angle) - offsetY * std::sin(angle),
                                            position[1] + offsetX * std::sin(angle) + offsetY * std::cos(angle)));
}

/// The gun in use's rounds as its box prints them: "RELOAD" or "0/n" when empty.
inline bool GunIsEmpty(DabbetHunterHUD* hud)
{
    const std::string text = TextOf(hud->GetWeaponBox(1).GetAmmoText());
    return text == "RELOAD" || text.compare(0, 2, "0/") == 0;
}

/// The gun in use's box prints "RELOADING": its cartridge is being changed.
inline bool GunIsReloading(DabbetHunterHUD* hud) { return TextOf(hud->GetWeaponBox(1).GetAmmoText()) == "RELOADING"; }

/// The hunt is on (a tutorial page over it included).
inline bool HuntIsOn(ScriptedHunt& run)
{
    return run.TopIs("World") ||
           (run.TopIs("TutorialState") && run.Game()->FindWorldState() && !run.Game()->FindStateByName("LevelWin"));
}

/// A tutorial page over the hunt asks for a touch: the drag onto the spot it shows, the double
/// tap, Load; a page without a goal is passed by its button, the last one's (the final buck's)
/// hidden by its Go once (*finalPageHidden). The shooting pages are left to the hunt (false).
/// *frames counts the frames it ran.
inline bool FollowTheHuntTutorial(ScriptedHunt& run, DabbetHunterHUD* hud, int* frames, bool* finalPageHidden)
{
    TutorialState* tutorial = TutorialOf(run);
    if (!tutorial || tutorial->IsDone() || !tutorial->GetCurrentPage())
        return false;
    const std::string page = PageClass(run);
    if (page == "DabbetHunterTutorialDragControls")
    {
        auto* drag = static_cast<DabbetHunterTutorialStep*>(tutorial->GetCurrentPage());
        const Vector2 spot = drag->GetTargetPosition();
        DragSightsTo(run, hud, [&](Vector2* at) {
            ++*frames;
            *at = GetGame()->WorldToScreen(spot);
            return true;
        }, 600, [&]() { return PageClass(run) != page; });
    }
    else if (page == "DabbetHunterDoubleTapZoomIn" || page == "DabbetHunterDoubleTapZoomOut")
    {
        DoubleTap(run);
        *frames += 12;
    }
    else if (page == "DabbetHunterPressReload")
    {
        run.TapNode(hud->GetReloadButton().GetButton());
        run.RunUntil([&]() { return PageClass(run) != page; }, 150);
        *frames += 152;
    }
    else if (page == "DabbetHunterPressFireToShoot")
        return false;
    else if (page == "DabbetHunterKillFinalBuck")
    {
        // Its Go hides it; the buck it asks for is the hunt's.
        if (*finalPageHidden)
            return false;
        *finalPageHidden = run.Tap(tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e'));
        *frames += 2;
    }
    else
    {
        run.TapNode(tutorial->GetFrameButton(false));
        *frames += 2;
    }
    run.Frames(40);
    *frames += 40;
    return true;
}

}  // namespace SampleGame
