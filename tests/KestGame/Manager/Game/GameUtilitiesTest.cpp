// The game object's small services: intercepts, the level offer schedule, coordinate
// conversions and on-screen tests, floating numbers, message filters, zoom and the
// energy-refill hint.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameTestGame.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Manager/Game/GameUtilities.h"
#include "KestGame/Manager/Game/InterceptPoint.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "Platform/PlatformOfferWall.h"
#include "Platform/PlatformOnline.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Intercepts
// ---------------------------------------------------------------------------

TEST(InterceptPointTest, ARestingTargetIsMetWhereItStandsAfterDistanceOverSpeed)
{
    Vector3 out;
    // 300 and 400 are the legs of a right triangle with a hypotenuse of 500, so a speed of 100
    // takes 5 time units. With no velocity, the meeting point is the target's own position.
    ASSERT_EQ(1, ComputeInterceptPoint(Vector3(300.0f, 400.0f, 0.0f), Vector3(), Vector3(), 100.0f, &out));
    EXPECT_NEAR(300.0f, out.x, 0.05f);
    EXPECT_NEAR(400.0f, out.y, 0.05f);
    EXPECT_NEAR(5.0f, ComputeInterceptTime(Vector3(300.0f, 400.0f, 0.0f), Vector3(), Vector3(), 100.0f), 1e-3f);
}

TEST(InterceptPointTest, MovingTargetsAreLedOrMissed)
{
    // Worked from |target + velocity * t| = speed * t. The first row solves to t = -1 and t =
    // -1/3, both in the past. The second needs 10000 = -30000 * t * t. The third gives t = 2/3,
    // meeting at x = 66.7. The fourth gives t = 1.155, meeting at (100, 57.7).
    struct Case
    {
        Vector2 target;
        Vector2 velocity;
        float speed;
        int found;
    } cases[] = {
        {Vector2(100.0f, 0.0f), Vector2(200.0f, 0.0f), 100.0f, 0},   // faster and moving away
        {Vector2(100.0f, 0.0f), Vector2(0.0f, 200.0f), 100.0f, 0},   // no real root
        {Vector2(100.0f, 0.0f), Vector2(-50.0f, 0.0f), 100.0f, 1},   // coming closer
        {Vector2(100.0f, 0.0f), Vector2(0.0f, 50.0f), 100.0f, 1},    // crossing, slower
    };
    for (const Case& c : cases)
    {
        // The -1 values are a marker: when no meeting exists, the function must leave the output
        // as it was.
        Vector2 out(-1.0f, -1.0f);
        const int found = ComputeInterceptPoint2D(c.target, c.velocity, Vector2(0.0f, 0.0f), c.speed, &out);
        ASSERT_EQ(c.found, found) << c.velocity.x << "," << c.velocity.y;
        if (!found)
        {
            EXPECT_FLOAT_EQ(-1.0f, out.x);
            continue;
        }
        // The projectile and the target arrive together.
        const float t = ComputeInterceptTime(Vector3(c.target.x, c.target.y, 0.0f),
                                             Vector3(c.velocity.x, c.velocity.y, 0.0f), Vector3(), c.speed);
        // The projectile starts at the origin, so the length of out is the distance it flew. The
        // next check ties the same point to the target's path, which makes the two agree on one
        // moment.
        EXPECT_NEAR(c.speed * t, std::sqrt(out.x * out.x + out.y * out.y), 0.1f);
        EXPECT_NEAR(c.target.x + t * c.velocity.x, out.x, 1e-3f);
    }
}

// ---------------------------------------------------------------------------
// Pure helpers
// ---------------------------------------------------------------------------

TEST(LevelOfferScheduleTest, OffersAtThreeEightAndTwentyAfterEachMark)
{
    // The schedule remembers one level and the counter value at which it was last marked, and
    // offers once the counter reaches the next threshold above that mark. The thresholds seen here
    // are 3, 8, 20, 50 and 125.
    Level level;
    Level other;
    LevelOfferSchedule schedule;
    EXPECT_EQ(0, schedule.ShouldOffer(nullptr, 10));
    EXPECT_EQ(0, schedule.ShouldOffer(&level, 5));  // a new level becomes the mark at 0
    EXPECT_EQ(&level, schedule.GetMarkedLevel());
    // Asking does not move the mark: counters 3 and 4 both get an offer, and this goes on until
    // Mark is called. The counter of 5 passed above did not become the mark either, or 3 would get
    // no offer.
    const int expected[] = {0, 0, 0, 1, 1};
    for (int counter = 0; counter <= 4; ++counter)
        EXPECT_EQ(expected[counter], schedule.ShouldOffer(&level, counter)) << counter;
    schedule.Mark(&level, 3);
    for (int counter = 3; counter < 8; ++counter)
        EXPECT_EQ(0, schedule.ShouldOffer(&level, counter)) << counter;
    EXPECT_EQ(1, schedule.ShouldOffer(&level, 8));
    schedule.Mark(&level, 8);
    EXPECT_EQ(0, schedule.ShouldOffer(&level, 19));
    EXPECT_EQ(1, schedule.ShouldOffer(&level, 20));
    EXPECT_EQ(50, schedule.NextThreshold(20));
    EXPECT_EQ(125, schedule.NextThreshold(50));
    // A different level starts afresh, so even a counter of 100, far beyond the early thresholds,
    // gets no offer on the first question.
    EXPECT_EQ(0, schedule.ShouldOffer(&other, 100));
}

TEST(GameUtilitiesTest, RemoveSpacesDropsEveryBlank)
{
    EXPECT_EQ("HuntingRifleMk2", RemoveSpaces(" Hunting Rifle  Mk2 "));
    // A null name is accepted and gives an empty string.
    EXPECT_EQ("", RemoveSpaces(nullptr));
}

// ---------------------------------------------------------------------------
// The game object
// ---------------------------------------------------------------------------

namespace
{

/// Records the particles the game's particle system is asked for.
class ParticleServices : public GameObjectServices
{
public:
    // Notes the path and the number as text, and creates nothing. Both lists grow together, so one
    // index describes one request. The null result means that the code spawning a particle has to
    // cope with getting no node back.
    KestSceneNode* CreateParticle(const char* path, const Vector3&, const Vector3&, const Vector3&, int value,
                                  KestSceneNode*, bool) override
    {
        m_Paths.push_back(path);
        char text[32];
        std::snprintf(text, sizeof(text), "%d", value);
        m_Texts.push_back(text);
        return nullptr;
    }
    std::vector<std::string> m_Paths;
    std::vector<std::string> m_Texts;
};

/// A HUD node that records its messages.
class RecordingHudNode : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        // The ids are copied rather than kept as pointers, so they can be compared after the call
        // that sent them has ended.
        m_Senders.push_back(*sender);
        m_Messages.push_back(*message);
        return 1;
    }
    std::vector<TypeId> m_Senders;
    std::vector<TypeId> m_Messages;
};

// Lets a test choose the HUD and the refills in hand. Until m_Hud is set and HoldRefills is
// called, the game has neither a HUD nor an inventory chosen by the test, which the energy hint
// test uses for its early cases.
class HudGame : public TestGame
{
public:
    KestNode* GetCurrentLevelHud() override { return m_Hud; }
    /// The user inventory becomes the active one, holding count refills (rented or not).
    InventoryItem* HoldRefills(int32_t count, bool rented)
    {
        m_ActiveInventory = &m_UserInventory;
        InitInventoryCategories(&m_UserInventory);
        InventoryItem* item =
            m_UserInventory.FindOrCreateItemAt(0, TypeName("EnergyRefill").id, "EnergyRefill", count, rented);
        // The item may already exist from an earlier call, so the count and the rented flag are
        // set outright instead of relying on the values passed for creation.
        if (item)
        {
            item->SetCount(count, false, false);
            item->SetRented(rented);
        }
        return item;
    }
    KestNode* m_Hud = nullptr;
};

// Answers 1 on the second call counted in its context and 0 on the others. The count lives in the
// vector, so two registrations with the same context share it, and clearing the vector starts it
// again.
int FilterAnswer(void* context, GameState*, const TypeId*, const TypeId*)
{
    std::vector<int>* calls = static_cast<std::vector<int>*>(context);
    calls->push_back(int(calls->size()));
    return calls->size() == 2 ? 1 : 0;
}

// Lets the message pass and counts the call in the int behind its context.
int FilterNever(void* context, GameState*, const TypeId*, const TypeId*)
{
    ++*static_cast<int*>(context);
    return 0;
}

/// A filter that takes itself (and the filter named in its context) off the game while it runs.
struct LeavingFilter
{
    cGameBase* game;
    int calls;
    // The context that FilterNever was registered with. Removal needs the function and its context
    // together, so the pair has to match.
    void* other;
};

int FilterLeaving(void* context, GameState*, const TypeId*, const TypeId*)
{
    LeavingFilter* self = static_cast<LeavingFilter*>(context);
    ++self->calls;
    // Changes the filter list while the game is walking it. FilterNever leaves and comes back with
    // the same context, so the game must tell the removed entry, which is skipped, from the new
    // one, which has to wait.
    self->game->RemoveMessageFilter(FilterLeaving, self);
    self->game->RemoveMessageFilter(FilterNever, self->other);
    self->game->AddMessageFilter(FilterNever, self->other);  // joins for the next message only
    return 1;
}

class GameUtilitiesGameTest : public KestEngineFixture<KestTestGraphics, ::testing::Test, CountingFileSystem>
{
protected:
    void AfterSetUp() override
    {
        // The registration outlives a single test, so engine types are registered just when an
        // earlier test in the process has not done it.
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        // The platform services are shared between tests, so whatever an earlier test left in them
        // is cleared before the game is made.
        GetPlatformOnline().Reset();
        GetPlatformOfferWall().Reset();
        m_Game.reset(new HudGame());
        // The size is set before the cameras are, and the zoom last: the coordinate tests expect
        // views that match 1136 by 640 at zoom 1.
        m_Graphics->m_Width = 1136;
        m_Graphics->m_Height = 640;
        m_Game->SetupCameras();
        m_Game->SetZoom(1.0f);
    }
    // The game has to go while the fixture's services are still up. Left to the unique_ptr, it
    // would be destroyed with the test object, after teardown.
    void BeforeTearDown() override { m_Game.reset(); }

    std::unique_ptr<HudGame> m_Game;
};

} // namespace

TEST_F(GameUtilitiesGameTest, WorldAndHudCoordinatesConvertBothWays)
{
    // The origin, the centre of the 1136 by 640 screen and a point away from both axes of
    // symmetry, so that a wrong offset or a wrong scale would show.
    const Vector2 points[] = {Vector2(0.0f, 0.0f), Vector2(568.0f, 320.0f), Vector2(1000.0f, 50.0f)};
    for (const Vector2& p : points)
    {
        // WorldToScreen gives HUD coordinates, which is what HudToWorld takes. The round trip
        // proves that the two are inverses, but it would also pass if both did nothing; the fixed
        // values below rule that out.
        const Vector2 back = m_Game->HudToWorld(m_Game->WorldToScreen(p));
        EXPECT_NEAR(p.x, back.x, 0.01f);
        EXPECT_NEAR(p.y, back.y, 0.01f);
    }
    // The HUD camera is narrower than the world's here: the two spaces differ.
    const Vector2 hud = m_Game->WorldToScreen(Vector2(1136.0f, 0.0f));
    EXPECT_NEAR(524.0f, hud.x, 0.01f);
    // The screen's far corner is the world camera's far corner.
    const Vector2 corner = m_Game->PixelToWorld(Vector2(1136.0f, 640.0f));
    EXPECT_NEAR(1136.0f, corner.x, 0.01f);
    // The right edge reaches HUD x 524 from the pixel as well as from world x 1136 above, so both
    // routes agree.
    const Vector2 hudCorner = m_Game->PixelToHud(Vector2(1136.0f, 640.0f));
    EXPECT_NEAR(524.0f, hudCorner.x, 0.01f);
}

TEST_F(GameUtilitiesGameTest, AMarginCountsANodeJustOutsideTheViewAsOnScreen)
{
    KestSceneNode node;
    // The bounds sit on a child, so the test also shows that the node's children are taken into
    // account. The ownership flags are set before the box is parented, and the test does not
    // delete it itself.
    KestSceneNode* box = new KestSceneNode();
    box->m_bManaged = true;
    box->m_bHeapOwned = true;
    box->SetParent(&node);
    box->SetBounds(Vector3(-10.0f, -10.0f, 0.0f), Vector3(10.0f, 10.0f, 0.0f));
    box->SetPosition(-50.0f, 300.0f, 0.0f);  // its right edge 40 left of the view
    // The box's right edge is at -50 + 10 = -40. A margin of 50 carries it to 10, inside the view,
    // while a margin of 30 stops at -10, still outside.
    const float wide[3] = {50.0f, 50.0f, 0.0f};
    const float narrow[3] = {30.0f, 30.0f, 0.0f};
    EXPECT_EQ(1, m_Game->IsNodeOnScreen(&node, wide));
    EXPECT_EQ(0, m_Game->IsNodeOnScreen(&node, narrow));
    // Off the left side is not off the right side, so this answers 1 although the node is off
    // screen.
    EXPECT_EQ(1, m_Game->IsNotRightOfScreen(&node, narrow));
    EXPECT_EQ(0, m_Game->IsPointRightOfScreenLeft(Vector3(-1.0f, 300.0f, 0.0f)));
    EXPECT_EQ(1, m_Game->IsPointRightOfScreenLeft(Vector3(1.0f, 300.0f, 0.0f)));
    EXPECT_EQ(1, m_Game->IsPointAboveScreenBottom(Vector3(5.0f, 1.0f, 0.0f)));
}

TEST_F(GameUtilitiesGameTest, ScoresAndDamageFloatFromTheirParticles)
{
    ParticleServices services;
    GameObjectServices* previous = SetGameObjectServices(&services);
    // The sign picks the particle: -5 uses the negative score definition and keeps its minus in
    // the text, while 250 uses the ordinary one.
    m_Game->SpawnScoreParticle(Vector2(10.0f, 20.0f), -5, 1.0f);
    m_Game->SpawnScoreParticle(Vector2(10.0f, 20.0f), 250, 1.0f);
    m_Game->SpawnDamageParticle(Vector2(10.0f, 20.0f), 7, 1.0f);
    // Restored before the first ASSERT, which leaves the test on failure: the services live on
    // this stack frame and must not stay installed after it.
    SetGameObjectServices(previous);
    ASSERT_EQ(3u, services.m_Paths.size());
    EXPECT_EQ("Particles/NegativeScore/Definition.xml", services.m_Paths[0]);
    EXPECT_EQ("-5", services.m_Texts[0]);
    EXPECT_EQ("Particles/Score/Score.xml", services.m_Paths[1]);
    EXPECT_EQ("Particles/Damage/Definition.xml", services.m_Paths[2]);
    EXPECT_EQ("7", services.m_Texts[2]);
}

TEST_F(GameUtilitiesGameTest, MessageFiltersRunInOrderAndAnyOneFilters)
{
    EXPECT_EQ(0, m_Game->FilterStateMessage(nullptr, nullptr, nullptr));
    std::vector<int> calls;
    int never = 0;
    // The same function and context are added twice on purpose and count as two entries. They run
    // as the first and second call on one vector, so the first answers 0 and the second answers 1,
    // with FilterNever between them.
    m_Game->AddMessageFilter(FilterAnswer, &calls);
    m_Game->AddMessageFilter(FilterNever, &never);
    m_Game->AddMessageFilter(FilterAnswer, &calls);
    EXPECT_EQ(1, m_Game->FilterStateMessage(nullptr, nullptr, nullptr));
    EXPECT_EQ(2u, calls.size());
    EXPECT_EQ(1, never);
    // One removal takes one entry, not both duplicates: three filters become two.
    m_Game->RemoveMessageFilter(FilterAnswer, &calls);
    EXPECT_EQ(2u, m_Game->GetMessageFilterCount());
    // Resets the shared count, so the remaining FilterAnswer is on its first call again and lets
    // the message through.
    calls.clear();
    EXPECT_EQ(0, m_Game->FilterStateMessage(nullptr, nullptr, nullptr));
    m_Game->RemoveMessageFilter(FilterNever, &never);
    m_Game->RemoveMessageFilter(FilterAnswer, &calls);
    EXPECT_EQ(0u, m_Game->GetMessageFilterCount());

    // Filters that leave (or join) while the filters run: the ones removed are skipped, the
    // one added waits for the next message.
    int later = 0;
    LeavingFilter leaving = {m_Game.get(), 0, &later};
    m_Game->AddMessageFilter(FilterLeaving, &leaving);
    m_Game->AddMessageFilter(FilterNever, &later);
    // During this message FilterLeaving removes both entries and adds FilterNever again, which
    // leaves one filter and later still at 0. The next message reaches just the new entry: later
    // becomes 1 and leaving.calls stays at 1.
    EXPECT_EQ(1, m_Game->FilterStateMessage(nullptr, nullptr, nullptr));
    EXPECT_EQ(1, leaving.calls);
    EXPECT_EQ(0, later);
    EXPECT_EQ(1u, m_Game->GetMessageFilterCount());
    EXPECT_EQ(0, m_Game->FilterStateMessage(nullptr, nullptr, nullptr));
    EXPECT_EQ(1, leaving.calls);
    EXPECT_EQ(1, later);
    // The context is a local variable and the game outlives this body, so the filter is taken off
    // before the variable goes.
    m_Game->RemoveMessageFilter(FilterNever, &later);
}

TEST_F(GameUtilitiesGameTest, ZoomSetsBothValuesAndResetGoesBackToOne)
{
    // SetZoom moves the current value and its target together, so there is no difference left for
    // the zoom to travel.
    m_Game->SetZoom(2.0f);
    EXPECT_FLOAT_EQ(2.0f, m_Game->GetZoom());
    EXPECT_FLOAT_EQ(2.0f, m_Game->GetZoomTarget());
    m_Game->ResetZoom();
    EXPECT_FLOAT_EQ(1.0f, m_Game->GetZoom());
    EXPECT_FLOAT_EQ(1.0f, m_Game->GetZoomTarget());
}

TEST_F(GameUtilitiesGameTest, TheEnergyHintTellsTheHudWhetherARefillIsInHand)
{
    RecordingHudNode hud;
    RegisterTestLevelClass();
    Write("Levels/Levels.xml", SaveTestCatalogueXml());
    // The doubled slash has to lead to the file written above with a single one.
    ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    // The missing pieces are supplied one at a time, level, then HUD, then inventory, so each 0 on
    // the way has a single cause.
    EXPECT_EQ(0, m_Game->ShowEnergyRefillHint());  // no level
    m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
    ASSERT_NE(nullptr, m_Game->GetLevelMgr().GetCurrentLevel());
    EXPECT_EQ(0, m_Game->IsPlayingRunnerLevel());
    EXPECT_EQ(0, m_Game->IsRunnerLevel());
    EXPECT_EQ(0, m_Game->ShowEnergyRefillHint());  // no HUD
    m_Game->m_Hud = &hud;
    EXPECT_EQ(0, m_Game->ShowEnergyRefillHint());  // no inventory
    // Rented refills do not count as being in hand: two rented ones give the same message as none,
    // and two owned ones give the tutorial.
    struct Case
    {
        int32_t count;
        bool rented;
        const char* message;
    } cases[] = {{0, false, "NoEnergyRefills"}, {2, true, "NoEnergyRefills"}, {2, false, "EnergyRefillTutorial"}};
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, m_Game->HoldRefills(c.count, c.rented));
        // Just the messages are cleared. The senders pile up over the cases, which is why the
        // check below reads the last one.
        hud.m_Messages.clear();
        EXPECT_EQ(1, m_Game->ShowEnergyRefillHint());
        ASSERT_EQ(1u, hud.m_Messages.size());
        EXPECT_EQ(TypeName(c.message).id, hud.m_Messages[0]) << c.count << " " << c.rented;
        EXPECT_EQ(TypeName("BobSlider").id, hud.m_Senders.back());
    }
    m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Runner"), "JR1"));
    EXPECT_EQ(1, m_Game->IsPlayingRunnerLevel());
    EXPECT_EQ(1, m_Game->IsRunnerLevel());  // one answer under both names
}

TEST_F(GameUtilitiesGameTest, AMissionTargetIsNamedByTheFirstAchievementsDeathConditions)
{
    EXPECT_EQ(0, m_Game->IsMissionTarget(TypeName("Wolf").id));  // no current group
    MissionManager* missions = m_Game->GetMissionManager();
    ASSERT_NE(nullptr, missions);
    // The flags are set before the strong reference takes the group, and likewise on each
    // achievement before it is added.
    AchievementGroup* owned = new AchievementGroup();
    owned->m_bManaged = true;
    owned->m_bHeapOwned = true;
    KestStrongRef<AchievementGroup> group(owned);
    Achievement* first = new Achievement();
    first->m_bManaged = true;
    first->m_bHeapOwned = true;
    // Two conditions on one achievement show that the search goes past the first condition, though
    // not past the first achievement.
    first->AddCharacterDeathCondition("Wolf", 3, false);
    first->AddCharacterDeathCondition("Bear", 1, false);
    Achievement* second = new Achievement();
    second->m_bManaged = true;
    second->m_bHeapOwned = true;
    second->AddCharacterDeathCondition("Deer", 1, false);
    group->AddAchievement(first);
    group->AddAchievement(second);
    missions->SetCurrentGroup(group.Get());
    EXPECT_EQ(1, m_Game->IsMissionTarget(TypeName("Wolf").id));
    EXPECT_EQ(1, m_Game->IsMissionTarget(TypeName("Bear").id));
    EXPECT_EQ(0, m_Game->IsMissionTarget(TypeName("Deer").id));  // only the first achievement counts
    // The mission manager is reached through the game, which outlives this body, so the group is
    // detached before the local reference to it ends.
    missions->SetCurrentGroup(nullptr);
}
