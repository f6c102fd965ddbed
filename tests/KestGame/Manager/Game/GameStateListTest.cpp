#include "KestGame/Manager/Game/GameStateList.h"

#include "KestGame/Manager/Game/GameTestStates.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// Yields a thread may make waiting for another: a bound in steps, far above what any wait
/// here takes, so that a fault fails the test rather than hanging it.
const long kSpinSteps = 20000000;

/// Yields until done answers true, at most kSpinSteps times; false when it never did.
bool SpinUntil(const std::function<bool()>& done)
{
    for (long step = 0; step < kSpinSteps; ++step)
    {
        if (done())
            return true;
        std::this_thread::yield();
    }
    return done();
}

/// Yields that many times: what another thread may do in the while.
void SpinFor(long steps)
{
    for (long step = 0; step < steps; ++step)
        std::this_thread::yield();
}

class TestList : public GameStateList
{
public:
    TestList() { Init(); }
    int OnStateFinished(GameState* state) override
    {
        m_Finished.push_back(state->GetName());
        return m_FinishAnswer;
    }
    std::string Names() const
    {
        std::string names;
        for (GameState* state : GetStates())
            names += state->GetName();
        return names;
    }
    bool IsChanged() const { return m_bChanged; }

    int m_FinishAnswer = 1;
    std::vector<std::string> m_Finished;
};

std::vector<std::string> Only(const StateEvents& events, const std::string& suffix)
{
    std::vector<std::string> out;
    for (const std::string& event : events)
    {
        if (event.size() > suffix.size() && event.compare(event.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(event);
    }
    return out;
}

struct PlacementCase
{
    int placement;
    bool relativeToB;
    const char* expected;
};

/// The case as the listings show it: placement, whether relative to B, and the order expected.
void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.placement << (c.relativeToB ? " by B -> " : " -> ") << c.expected;
}

class PlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(PlacementTest, PutsTheNewStateWhereThePlacementSays)
{
    const PlacementCase& c = GetParam();
    TestList list;
    TestState* a = new TestState("A", nullptr);
    TestState* b = new TestState("B", nullptr);
    TestState* c3 = new TestState("C", nullptr);
    list.PushState(a, kPlaceTop);
    list.PushState(b, kPlaceTop);
    list.PushState(c3, kPlaceTop);
    ASSERT_EQ(1, list.PushState(new TestState("N", nullptr), c.placement, c.relativeToB ? b : nullptr));
    EXPECT_EQ(c.expected, list.Names()) << "placement " << c.placement;
}

INSTANTIATE_TEST_SUITE_P(AllPlacements, PlacementTest,
                         ::testing::Values(PlacementCase{0, true, "ANBC"}, PlacementCase{1, true, "ABNC"},
                                           PlacementCase{2, true, "NABC"}, PlacementCase{3, true, "NABC"},
                                           PlacementCase{4, true, "ANBC"}, PlacementCase{5, true, "ABNC"},
                                           PlacementCase{6, true, "ABCN"}, PlacementCase{9, true, "ABCN"},
                                           PlacementCase{0, false, "ABCN"}, PlacementCase{1, false, "ABCN"},
                                           PlacementCase{2, false, "ABNC"}));

TEST(GameStateListPush, EdgeCasesOfThePlacements)
{
    TestList list;
    EXPECT_EQ(0, list.PushState(nullptr, kPlaceTop));

    // An empty stack ignores placement and reference, and does not mark a change.
    TestState* a = new TestState("A", nullptr);
    TestState* stranger = new TestState("S", nullptr);
    EXPECT_EQ(1, list.PushState(a, kPlaceTwoBelow, stranger));
    EXPECT_FALSE(list.IsChanged());
    EXPECT_EQ("A", list.Names());
    delete stranger;

    // Placement 4 on a one-state stack goes on top; placement 2 relative to the bottom goes to the bottom.
    list.PushState(new TestState("B", nullptr), kPlaceAboveBottom);
    EXPECT_EQ("AB", list.Names());
    EXPECT_TRUE(list.IsChanged());
    list.PushState(new TestState("N", nullptr), kPlaceTwoBelow, a);
    EXPECT_EQ("NAB", list.Names());
}

TEST(GameStateListPush, BlockingStateDeactivatesDownToTheFirstBlockingState)
{
    StateEvents events;
    TestList list;
    TestState* c = new TestState("C", &events, false);
    TestState* a = new TestState("A", &events, true);
    TestState* b = new TestState("B", &events, false);
    list.PushState(c, kPlaceTop);
    list.PushState(a, kPlaceTop);
    list.PushState(b, kPlaceTop);
    c->SetActive(true);
    a->SetActive(true);
    b->SetActive(true);
    events.clear();

    list.PushState(new TestState("M", &events, true), kPlaceTop);
    EXPECT_EQ((std::vector<std::string>{"B:dact", "A:dact"}), events);
    EXPECT_TRUE(c->IsActive());
    EXPECT_FALSE(a->IsActive());
}

TEST(GameStateListPush, BlockingStateUnderABlockingTopDeactivatesNothing)
{
    StateEvents events;
    TestList list;
    TestState* a = new TestState("A", &events, false);
    list.PushState(a, kPlaceTop);
    list.PushState(new TestState("T", &events, true), kPlaceTop);
    a->SetActive(true);
    events.clear();
    list.PushState(new TestState("N", &events, true), kPlaceBelowTop);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(a->IsActive());
}

TEST(GameStateListUpdate, FinishedModalStateLetsTheStatesBelowBeReactivatedInTheSameUpdate)
{
    StateEvents events;
    TestList list;
    TestState* a = new TestState("A", &events, true);
    TestState* m = new TestState("M", &events, true);
    m->m_bDeleteWhenFinished = true;
    list.PushState(a, kPlaceTop);
    list.PushState(m, kPlaceTop);
    list.UpdateStates();
    EXPECT_EQ((std::vector<std::string>{"M:ract", "M:update", "A:update"}), events);
    EXPECT_FALSE(a->IsActive());

    events.clear();
    m->m_Result = 0;
    EXPECT_EQ(1, list.UpdateStates());
    EXPECT_EQ((std::vector<std::string>{"M:update", "M:deleted", "A:ract", "A:update"}), events);
    EXPECT_EQ("A", list.Names());
}

TEST(GameStateListUpdate, StatePushedDuringALowerUpdateIsActivatedAndUpdatedThatFrame)
{
    StateEvents events;
    TestList list;
    TestState* a = new TestState("A", &events, false);
    list.PushState(a, kPlaceTop);
    list.UpdateStates();
    events.clear();

    TestState* n = new TestState("N", &events, true);
    a->m_OnUpdate = [&](TestState*) {
        if (!n->GetOwner() && list.GetTopState() == a)
            list.PushState(n, kPlaceTop);
    };
    list.UpdateStates();
    // The push itself deactivates A (N blocks); the restarted walk activates and updates N.
    EXPECT_EQ((std::vector<std::string>{"A:update", "A:dact", "N:ract", "N:update"}), events);
    EXPECT_EQ(2, a->m_Updates);  // once per call, though the second call restarted its walk
    EXPECT_EQ(1, n->m_Updates);
    EXPECT_TRUE(n->IsActive());
    EXPECT_FALSE(a->IsActive());
}

TEST(GameStateListUpdate, RefusedFinishedStateStaysAndKeepsUpdating)
{
    StateEvents events;
    TestList list;
    TestState* a = new TestState("A", &events, true);
    a->m_Result = 0;
    list.PushState(a, kPlaceTop);
    list.m_FinishAnswer = 0;
    list.UpdateStates();
    list.UpdateStates();
    EXPECT_EQ(2, a->m_Updates);
    EXPECT_EQ((std::vector<std::string>{"A", "A"}), list.m_Finished);
    EXPECT_EQ("A", list.Names());
}

TEST(GameStateListUpdate, StateThatRemovesItselfDuringItsUpdateIsNotTouchedAgain)
{
    StateEvents events;
    TestList list;
    TestState* a = new TestState("A", &events, false);
    TestState* b = new TestState("B", &events, false);
    list.PushState(a, kPlaceTop);
    list.PushState(b, kPlaceTop);
    b->m_Result = 0;
    b->m_OnUpdate = [&](TestState* self) { list.RemoveState(self); };
    list.UpdateStates();
    EXPECT_EQ((std::vector<std::string>{"B:ract", "B:update", "B:deleted", "A:ract", "A:update"}), events);
    EXPECT_TRUE(list.m_Finished.empty());
}

TEST(GameStateListUpdate, AStateBeingSetUpIsNeitherActivatedNorUpdatedUntilItIsReady)
{
    StateEvents events;
    TestList list;
    TestState* top = new TestState("T", &events, false);
    TestState* world = new TestState("W", &events, false);
    list.PushState(top, kPlaceTop);
    list.BeginStateSetUp(world);
    list.PushState(world, kPlaceBottom);
    EXPECT_TRUE(list.IsStateSettingUp(world));
    list.UpdateStates();
    list.UpdateStates();
    EXPECT_EQ((std::vector<std::string>{"T:ract", "T:update", "T:update"}), events);
    EXPECT_FALSE(world->IsActive());
    EXPECT_EQ(0.0f, world->GetTimeInState());

    events.clear();
    list.EndStateSetUp(world);
    EXPECT_FALSE(list.IsStateSettingUp(world));
    list.UpdateStates();
    EXPECT_EQ((std::vector<std::string>{"T:update", "W:ract", "W:update"}), events);

    // A state removed while it is set up leaves no mark behind.
    list.BeginStateSetUp(world);
    EXPECT_EQ(1, list.RemoveState(world));
    EXPECT_FALSE(list.IsStateSettingUp(world));
}

/// The engine's threading, which the stack's lock needs (without it the lock does nothing).
class GameStateListThreadTest : public KestEngineFixture<KestTestGraphics>
{
};

TEST_F(GameStateListThreadTest, ASetUpFromAnotherThreadWaitsForTheStatesRunningUpdate)
{
    TestList list;
    TestState* world = new TestState("W", nullptr, false);
    list.PushState(world, kPlaceTop);
    std::atomic<int> phase{0};
    world->m_OnUpdate = [&](TestState*) {
        phase = 1;
        EXPECT_TRUE(SpinUntil([&]() { return phase.load() == 2; })) << "the test never let the update go on";
    };
    std::thread updater([&]() { list.UpdateStates(); });
    if (!SpinUntil([&]() { return phase.load() == 1; }))
    {
        phase = 2;
        updater.join();
        FAIL() << "the update never ran inside the state";
    }

    std::atomic<bool> begun{false};
    std::thread loader([&]() {
        list.BeginStateSetUp(world);
        begun = true;
    });
    // The loader may not start while the update runs inside the state.
    SpinFor(20000);
    EXPECT_FALSE(begun.load());
    phase = 2;
    updater.join();
    loader.join();
    EXPECT_TRUE(begun.load());
    EXPECT_EQ(1, world->m_Updates);
    world->m_OnUpdate = nullptr;
    list.UpdateStates();
    EXPECT_EQ(1, world->m_Updates);
    list.EndStateSetUp(world);
    list.UpdateStates();
    EXPECT_EQ(2, world->m_Updates);
}

/// Whether another thread's lookup of the name is answered (within a bound in steps) while the
/// calling thread waits for it: what a state's handler or release does when it takes the locks
/// of what it owns, which other threads hold while they look the list up.
bool AnsweredFromAnotherThread(GameStateList* list, const char* name)
{
    std::future<bool> lookup = std::async(std::launch::async, [=]() { return list->FindStateByName(name) != nullptr; });
    return SpinUntil([&]() { return lookup.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

/// A state that waits for another thread's lookup when it hears of its activity and when it
/// is deleted.
class WaitingState : public TestState
{
public:
    WaitingState(const char* name, StateEvents* events, GameStateList* list, bool blocks)
        : TestState(name, events, blocks), m_List(list)
    {
    }
    ~WaitingState() override { Record(AnsweredFromAnotherThread(m_List, "M") ? "deleted, answered" : "deleted, unanswered"); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        Record(AnsweredFromAnotherThread(m_List, GetName()) ? "answered" : "unanswered");
        return TestState::HandleMessage(sender, message);
    }

private:
    GameStateList* m_List;
};

TEST_F(GameStateListThreadTest, TheStatesHearOfTheirActivityWithTheStackUnlocked)
{
    StateEvents events;
    TestList list;
    WaitingState* lower = new WaitingState("L", &events, &list, false);
    TestState* modal = new TestState("M", &events, true);
    list.PushState(lower, kPlaceTop);
    lower->SetActive(true);
    modal->SetActive(true);

    // A blocking state pushed over it, then the state moved to the top and back under the
    // blocking one: each time it hears of it while another thread can ask the list.
    list.PushState(modal, kPlaceTop);
    EXPECT_EQ((std::vector<std::string>{"L:answered", "L:dact"}), events);
    events.clear();
    EXPECT_EQ(1, list.MoveState(lower, kPlaceTop));
    EXPECT_EQ((std::vector<std::string>{"L:answered", "L:ract"}), events);
    events.clear();
    EXPECT_EQ(1, list.MoveState(lower, kPlaceBelow, modal));
    EXPECT_EQ((std::vector<std::string>{"L:answered", "L:dact"}), events);
    EXPECT_EQ("LM", list.Names());
}

TEST_F(GameStateListThreadTest, FinishedAndRemovedStatesAreDeletedWithTheStackUnlocked)
{
    StateEvents events;
    TestList list;
    list.PushState(new TestState("M", nullptr, false), kPlaceTop);
    auto waiting = [&](const char* name) {
        WaitingState* state = new WaitingState(name, &events, &list, false);
        state->m_Result = 0;
        list.PushState(state, kPlaceTop);
        return state;
    };

    // Finished, deleted at once; finished, deleted once a loading screen allows it; removed.
    waiting("F")->m_bDeleteWhenFinished = true;
    list.UpdateStates();
    EXPECT_EQ(1u, Only(events, "deleted, answered").size());
    waiting("D");
    list.UpdateStates();
    ASSERT_EQ(1u, list.GetDeferredCount());
    list.PushState(new TestLoadingScreen(), kPlaceBottom);
    list.UpdateStates();
    EXPECT_EQ(0u, list.GetDeferredCount());
    EXPECT_EQ(2u, Only(events, "deleted, answered").size());
    EXPECT_EQ(1, list.RemoveState(waiting("R")));
    EXPECT_EQ((std::vector<std::string>{"F:deleted, answered", "D:deleted, answered", "R:deleted, answered"}),
              Only(events, "deleted, answered"));
    EXPECT_TRUE(Only(events, "unanswered").empty());
}

/// What takes the place of a deleted RecycledState: it counts the messages that still reach
/// it, where the freed state would crash or worse.
class TombstoneState : public GameState
{
public:
    TombstoneState() : GameState("tombstone") {}
    void OnLastStrongRelease() override {}
    int Update() override { return 1; }
    int HandleMessage(const TypeId*, const TypeId*) override
    {
        ++s_LateMessages;
        return 1;
    }
    static inline std::atomic<int> s_LateMessages{0};
};

/// A state whose storage outlives it (one at a time): deleting it leaves a tombstone there.
class RecycledState : public TestState
{
public:
    using TestState::TestState;
    static void* operator new(size_t size)
    {
        if (size > sizeof(s_Storage) || s_bInUse)
            std::abort();
        s_bInUse = true;
        return s_Storage;
    }
    static void operator delete(void* storage) { new (storage) TombstoneState(); }
    /// Ends the tombstone of the last state deleted.
    static void Bury()
    {
        if (s_bInUse)
            reinterpret_cast<TombstoneState*>(s_Storage)->~TombstoneState();
        s_bInUse = false;
    }

private:
    alignas(std::max_align_t) static inline unsigned char s_Storage[sizeof(TestState) + 64];
    static inline bool s_bInUse = false;
};

/// A state whose deactivation holds the thread telling it until the test lets it go.
class HeldState : public TestState
{
public:
    struct Gate
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> left{false};
        std::atomic<bool> deleted{false};
        std::atomic<bool> deletedWhileHeld{false};
    };
    HeldState(const char* name, Gate* gate) : TestState(name, nullptr, false), m_Gate(gate) {}
    ~HeldState() override
    {
        m_Gate->deletedWhileHeld = m_Gate->entered.load() && !m_Gate->left.load();
        m_Gate->deleted = true;
    }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        if (!IsGameStateDeactivation(sender, message))
            return 1;
        Gate* gate = m_Gate;  // nothing of the state is read once it is let go
        gate->entered = true;
        EXPECT_TRUE(SpinUntil([gate]() { return gate->release.load(); })) << "the held state was never let go";
        gate->left = true;
        return 1;
    }

private:
    Gate* m_Gate;
};

TEST_F(GameStateListThreadTest, AStateDeletedWhileAnotherThreadCoversItIsNotToldOfItAfterwards)
{
    // Another thread pushes (or moves) a blocking state over a held state and, below it, a
    // blocking state B, telling them top down; while it is held in the first handler, this
    // thread finishes B in its update or removes it.
    for (const bool move : {false, true})
    {
        SCOPED_TRACE(move ? "moved over, removed" : "pushed over, finished");
        TombstoneState::s_LateMessages = 0;
        StateEvents events;
        HeldState::Gate gate;
        {
            TestList list;
            TestState* cover = new TestState("C", nullptr, true);
            RecycledState* below = new RecycledState("B", &events, true);
            HeldState* held = new HeldState("H", &gate);
            if (move)
                list.PushState(cover, kPlaceTop);
            list.PushState(below, kPlaceTop);
            list.PushState(held, kPlaceTop);
            below->SetActive(true);
            held->SetActive(true);
            below->m_Result = 0;
            below->m_bDeleteWhenFinished = true;

            std::thread other([&]() {
                if (move)
                    list.MoveState(cover, kPlaceTop);
                else
                    list.PushState(cover, kPlaceTop);
            });
            if (!SpinUntil([&]() { return gate.entered.load(); }))
            {
                gate.release = true;
                other.join();
                FAIL() << "the other thread never told the held state of its deactivation";
            }
            if (move)
                EXPECT_EQ(1, list.RemoveState(below));
            else
                list.UpdateStates();
            EXPECT_EQ("B:deleted", events.empty() ? "" : events.back());
            gate.release = true;
            other.join();
            EXPECT_EQ("HC", list.Names());
            EXPECT_EQ(0, TombstoneState::s_LateMessages.load()) << "B was told of its activity after its deletion";
        }
        RecycledState::Bury();
    }
}

TEST_F(GameStateListThreadTest, AStateRemovedWhileAnotherThreadTellsItIsDeletedOnceItHasHeard)
{
    HeldState::Gate gate;
    TestList list;
    HeldState* held = new HeldState("H", &gate);
    list.PushState(held, kPlaceTop);
    held->SetActive(true);
    std::thread other([&]() { list.PushState(new TestState("C", nullptr, true), kPlaceTop); });
    if (!SpinUntil([&]() { return gate.entered.load(); }))
    {
        gate.release = true;
        other.join();
        FAIL() << "the other thread never told the held state of its deactivation";
    }

    std::thread remover([&]() { EXPECT_EQ(1, list.RemoveState(held)); });
    // Off the stack, it stays alive until its handler has returned.
    EXPECT_TRUE(SpinUntil([&]() { return !list.FindStateByName("H"); })) << "the held state was never taken off";
    EXPECT_FALSE(gate.deleted.load());
    gate.release = true;
    other.join();
    remover.join();
    EXPECT_TRUE(gate.deleted.load());
    EXPECT_FALSE(gate.deletedWhileHeld.load());
    EXPECT_EQ("C", list.Names());
}

TEST(GameStateListDeferred, FinishedStatesWaitForALoadingScreenThatAllowsTheirDeletion)
{
    StateEvents events;
    TestList list;
    bool deferredGone = false;
    bool immediateGone = false;
    TestState* deferred = new TestState("D", &events, false);
    deferred->m_Result = 0;
    deferred->m_pDeleted = &deferredGone;
    TestState* immediate = new TestState("I", &events, false);
    immediate->m_Result = 0;
    immediate->m_bDeleteWhenFinished = true;
    immediate->m_pDeleted = &immediateGone;
    list.PushState(deferred, kPlaceTop);
    list.PushState(immediate, kPlaceTop);

    list.UpdateStates();
    EXPECT_TRUE(immediateGone);
    EXPECT_FALSE(deferredGone);
    EXPECT_EQ(1u, list.GetDeferredCount());

    TestLoadingScreen* loading = new TestLoadingScreen();
    loading->m_bCanRelease = false;
    list.PushState(loading, kPlaceTop);
    list.UpdateStates();
    EXPECT_FALSE(deferredGone);

    loading->m_bCanRelease = true;
    list.UpdateStates();
    EXPECT_TRUE(deferredGone);
    EXPECT_EQ(0u, list.GetDeferredCount());
}

TEST(GameStateListDeferred, StatesStillWaitingAreDeletedWithTheList)
{
    bool gone = false;
    {
        TestList list;
        TestState* state = new TestState("D", nullptr, false);
        state->m_Result = 0;
        state->m_pDeleted = &gone;
        list.PushState(state, kPlaceTop);
        list.UpdateStates();
        ASSERT_EQ(1u, list.GetDeferredCount());
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
}

TEST(GameStateListMove, ActivityFollowsTheStateAbove)
{
    StateEvents events;
    TestList list;
    TestState* a = new TestState("A", &events, false);
    TestState* b = new TestState("B", &events, true);
    TestState* c = new TestState("C", &events, false);
    list.PushState(a, kPlaceTop);
    list.PushState(b, kPlaceTop);
    list.PushState(c, kPlaceTop);

    // Nothing above: an inactive state is reactivated.
    events.clear();
    EXPECT_EQ(1, list.MoveState(a, kPlaceTop));
    EXPECT_EQ("BCA", list.Names());
    EXPECT_EQ((std::vector<std::string>{"A:ract"}), events);

    // Above it an active blocking state: deactivated; an active non-blocking one: activated.
    b->SetActive(true);
    events.clear();
    EXPECT_EQ(1, list.MoveState(a, kPlaceBelow, b));
    EXPECT_EQ((std::vector<std::string>{"A:dact"}), events);
    EXPECT_EQ("ABC", list.Names());
    c->SetActive(true);
    events.clear();
    EXPECT_EQ(1, list.MoveState(a, kPlaceBelow, c));
    EXPECT_EQ((std::vector<std::string>{"A:ract"}), events);

    // Above it an inactive state: an active moved state is deactivated.
    c->SetActive(false);
    events.clear();
    EXPECT_EQ(1, list.MoveState(a, kPlaceBelow, c));
    EXPECT_EQ((std::vector<std::string>{"A:dact"}), events);

    TestState stranger("S", nullptr);
    EXPECT_EQ(0, list.MoveState(&stranger, kPlaceTop));
    EXPECT_EQ(0, list.RemoveState(&stranger));
}

TEST(GameStateListQueries, OrderAndFinders)
{
    TestList list;
    TestState* a = new TestState("Same", nullptr);
    TestState* b = new TestState("B", nullptr);
    TestState* c = new TestState("Same", nullptr);
    list.PushState(a, kPlaceTop);
    list.PushState(b, kPlaceTop);
    list.PushState(c, kPlaceTop);
    EXPECT_EQ(a, list.FindStateByName("Same"));
    EXPECT_EQ(nullptr, list.FindStateByName("same"));
    EXPECT_EQ(1, list.IsStateBefore(a, c));
    EXPECT_EQ(0, list.IsStateBefore(c, a));
    EXPECT_EQ(0, list.IsStateBefore(a, a));
    EXPECT_EQ(0, list.IsStateBefore(a, nullptr));
    EXPECT_EQ(1, list.RemoveState(b));
    EXPECT_EQ("SameSame", list.Names());
    EXPECT_EQ(c, list.GetTopState());
}

/// A state that looks the list up for another state while it is released and deleted.
class LookingState : public TestState
{
public:
    LookingState(const char* name, StateEvents* events, GameStateList* list, const char* other)
        : TestState(name, events), m_List(list), m_Other(other)
    {
    }
    ~LookingState() override { Look("deleting"); }
    void OnLastStrongRelease() override
    {
        TestState::OnLastStrongRelease();
        Look("releasing");
    }

private:
    void Look(const char* when)
    {
        const bool found = m_List->FindStateByName(m_Other) != nullptr;
        m_Events->push_back(std::string(GetName()) + ":" + when + (found ? " sees " : " misses ") + m_Other);
    }
    GameStateList* m_List;
    const char* m_Other;
};

TEST(GameStateListQueries, RemoveAllReleasesBottomFirstAndLookupsFindOnlyLiveStates)
{
    StateEvents events;
    TestList list;
    list.PushState(new LookingState("A", &events, &list, "B"), kPlaceTop);
    list.PushState(new LookingState("B", &events, &list, "A"), kPlaceTop);
    EXPECT_EQ(1, list.RemoveAllStates());
    EXPECT_EQ((std::vector<std::string>{"A:release", "A:releasing sees B", "A:deleting sees B", "A:deleted",
                                        "B:release", "B:releasing misses A", "B:deleting misses A", "B:deleted"}),
              events);
    EXPECT_EQ(0, list.UpdateStates());
}

class GameStateListTimeTest : public KestEngineFixture<KestTestGraphics>
{
};

TEST_F(GameStateListTimeTest, InactiveStatesAreUpdatedButTheirTimeInStateStops)
{
    StateEvents events;
    TestList list;
    TestState* a = new TestState("A", &events, true);
    list.PushState(a, kPlaceTop);
    m_Engine->SetFrameDeltaTicks(100000000);  // 0.1 s
    list.UpdateStates();
    EXPECT_FLOAT_EQ(0.1f, a->GetTimeInState());

    TestState* m = new TestState("M", &events, true);
    list.PushState(m, kPlaceTop);
    list.UpdateStates();
    list.UpdateStates();
    EXPECT_EQ(3, a->m_Updates);
    EXPECT_FLOAT_EQ(0.1f, a->GetTimeInState());
    EXPECT_FLOAT_EQ(0.2f, m->GetTimeInState());
    EXPECT_EQ(1u, Only(events, ":dact").size());
}

/// Yields until the condition holds, a bounded number of times; whether it held.
template <class Condition>
bool HoldsWithinYields(Condition condition, long yields = 20000000L)
{
    for (long i = 0; i < yields && !condition(); ++i)
        std::this_thread::yield();
    return condition();
}

/// Where a thread telling a state waits until the test opens it.
struct Door
{
    std::atomic<bool> reached{false};
    std::atomic<bool> open{false};
};

/// The activity messages heard, from any thread, in order ("S:ract").
struct HeardLog
{
    std::vector<std::string> Of(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (const std::string& entry : entries)
        {
            if (entry.compare(0, name.size() + 1, name + ":") == 0)
                out.push_back(entry);
        }
        return out;
    }
    std::mutex mutex;
    std::vector<std::string> entries;
};

/// A state that logs its activity messages, counts how many threads are inside its handler at
/// once, and can hold the first deactivation or reactivation at a door.
class DoorState : public GameState
{
public:
    DoorState(const char* name, bool blocks, HeardLog* log) : GameState(name), m_bBlocks(blocks), m_Log(log) {}
    void OnLastStrongRelease() override {}
    int Update() override { return 1; }
    bool BlocksLowerStates() override { return m_bBlocks; }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        const bool deactivation = IsGameStateDeactivation(sender, message);
        if (!deactivation && !IsGameStateReactivation(sender, message))
            return 1;
        const int inside = ++m_Inside;
        int most = m_MostInside.load();
        while (inside > most && !m_MostInside.compare_exchange_weak(most, inside))
        {
        }
        {
            std::lock_guard<std::mutex> lock(m_Log->mutex);
            m_Log->entries.push_back(std::string(GetName()) + (deactivation ? ":dact" : ":ract"));
        }
        Door* door = (deactivation ? m_HoldDeactivation : m_HoldReactivation).exchange(nullptr);
        if (door)
        {
            door->reached = true;
            HoldsWithinYields([door]() { return door->open.load(); });
        }
        --m_Inside;
        return 1;
    }

    std::atomic<Door*> m_HoldDeactivation{nullptr};
    std::atomic<Door*> m_HoldReactivation{nullptr};
    std::atomic<int> m_MostInside{0};

private:
    bool m_bBlocks;
    HeardLog* m_Log;
    std::atomic<int> m_Inside{0};
};

TEST_F(GameStateListThreadTest, TheUpdateAndAnotherThreadNeverTellAStateAtOnceAndItHearsTheirMessagesInOrder)
{
    // The update reactivates S and is held in its handler; meanwhile this thread pushes a
    // blocking state over S, which makes S inactive at once but leaves its message to the
    // update, which sends it once S has heard the first.
    HeardLog log;
    TestList list;
    Door door;
    DoorState* s = new DoorState("S", false, &log);
    s->m_HoldReactivation = &door;
    list.PushState(s, kPlaceTop);
    std::thread updater([&]() { list.UpdateStates(); });
    ASSERT_TRUE(HoldsWithinYields([&]() { return door.reached.load(); }));

    list.PushState(new DoorState("M", true, &log), kPlaceTop);
    EXPECT_FALSE(s->IsActive());
    door.open = true;
    updater.join();
    EXPECT_EQ(1, s->m_MostInside.load()) << "two threads were inside the state's handler at once";
    EXPECT_EQ((std::vector<std::string>{"S:ract", "S:dact"}), log.Of("S"));
    EXPECT_FALSE(s->IsActive());
    list.UpdateStates();
    EXPECT_EQ((std::vector<std::string>{"S:ract", "S:dact"}), log.Of("S"));
    EXPECT_EQ((std::vector<std::string>{"M:ract"}), log.Of("M"));
}

/// A test state that flags its deletion for another thread to see.
class WatchedState : public TestState
{
public:
    WatchedState(const char* name, std::atomic<bool>* gone) : TestState(name, nullptr, false), m_Gone(gone) {}
    ~WatchedState() override { *m_Gone = true; }

private:
    std::atomic<bool>* m_Gone;
};

TEST_F(GameStateListThreadTest, AStateRemovedWhileAnotherThreadUpdatesItIsDeletedOnceItsUpdateIsOver)
{
    TestList list;
    std::atomic<bool> gone{false};
    Door door;
    WatchedState* s = new WatchedState("S", &gone);
    s->m_OnUpdate = [&door](TestState*) {
        door.reached = true;
        HoldsWithinYields([&door]() { return door.open.load(); });
    };
    list.PushState(s, kPlaceTop);
    std::thread updater([&]() { list.UpdateStates(); });
    ASSERT_TRUE(HoldsWithinYields([&]() { return door.reached.load(); }));

    std::thread remover([&]() { EXPECT_EQ(1, list.RemoveState(s)); });
    EXPECT_TRUE(HoldsWithinYields([&]() { return list.FindStateByName("S") == nullptr; }));
    // Off the stack, it stays alive while its update runs.
    EXPECT_FALSE(HoldsWithinYields([&]() { return gone.load(); }, 20000L)) << "deleted during its update";
    door.open = true;
    updater.join();
    remover.join();
    EXPECT_TRUE(gone.load());
    EXPECT_EQ("", list.Names());
}

/// A DoorState whose storage is reused: the next one made lies where the last one deleted lay.
class ReusedState : public DoorState
{
public:
    using DoorState::DoorState;
    static void* operator new(size_t size)
    {
        if (size > sizeof(s_Storage) || s_bInUse)
            std::abort();
        s_bInUse = true;
        return s_Storage;
    }
    static void operator delete(void*) { s_bInUse = false; }

private:
    alignas(std::max_align_t) static inline unsigned char s_Storage[sizeof(DoorState) + 64];
    static inline bool s_bInUse = false;
};

TEST_F(GameStateListThreadTest, AMessageForADeletedStateNeverReachesTheStateMadeInItsPlace)
{
    // Thread O pushes C over H and B and is held telling H, with B's deactivation still to
    // send. B is removed and B2 is made at its address; thread P moves B2 to the top, which
    // deactivates C (P is held there) and reactivates B2. O's message for B must not reach B2.
    HeardLog log;
    TestList list;
    Door doorO;
    Door doorP;
    ReusedState* b = new ReusedState("B", true, &log);
    DoorState* h = new DoorState("H", false, &log);
    DoorState* c = new DoorState("C", true, &log);
    h->m_HoldDeactivation = &doorO;
    c->m_HoldDeactivation = &doorP;
    list.PushState(b, kPlaceTop);
    list.PushState(h, kPlaceTop);
    b->SetActive(true);
    h->SetActive(true);
    std::thread o([&]() { list.PushState(c, kPlaceTop); });
    ASSERT_TRUE(HoldsWithinYields([&]() { return doorO.reached.load(); }));

    c->SetActive(true);
    EXPECT_EQ(1, list.RemoveState(b));
    ReusedState* b2 = new ReusedState("B2", true, &log);
    ASSERT_EQ(static_cast<void*>(b), static_cast<void*>(b2));
    list.PushState(b2, kPlaceBottom);
    std::thread p([&]() { list.MoveState(b2, kPlaceTop); });
    const bool pHeld = HoldsWithinYields([&]() { return doorP.reached.load(); });
    doorO.open = true;
    o.join();
    doorP.open = true;
    p.join();
    ASSERT_TRUE(pHeld);

    EXPECT_EQ("HCB2", list.Names());
    EXPECT_TRUE(b2->IsActive());
    EXPECT_EQ((std::vector<std::string>{"B2:ract"}), log.Of("B2"));
    EXPECT_EQ((std::vector<std::string>{"H:dact"}), log.Of("H"));
    EXPECT_EQ((std::vector<std::string>{"C:dact"}), log.Of("C"));
}

/// A list whose caller already holds the stack lock when it updates.
class HoldingList : public TestList
{
public:
    void UpdateHoldingTheLock()
    {
        m_StackLock.Lock();
        UpdateStates();
        m_StackLock.Unlock();
    }
};

/// A lookup of the list from another thread, joined by the test once the list is free again.
struct Lookup
{
    std::atomic<bool> answered{false};
    std::thread thread;
};

TEST_F(GameStateListThreadTest, AStateUpdatesAndHearsOfItsActivityWithoutAnyLevelOfTheStackLock)
{
    // The caller holds the stack lock once more: while the state hears of its reactivation and
    // updates, another thread's lookup is still answered.
    HoldingList list;
    HeardLog log;
    DoorState* s = new DoorState("S", false, &log);
    list.PushState(s, kPlaceTop);
    Lookup duringMessage;
    Door door;
    s->m_HoldReactivation = &door;
    std::thread watcher([&]() {
        // While S hears its reactivation (held at the door), look the list up.
        if (!HoldsWithinYields([&]() { return door.reached.load(); }))
            return;
        duringMessage.thread = std::thread([&]() {
            list.FindStateByName("S");
            duringMessage.answered = true;
        });
        HoldsWithinYields([&]() { return duringMessage.answered.load(); }, 2000000L);
        door.open = true;
    });
    list.UpdateHoldingTheLock();
    watcher.join();
    if (duringMessage.thread.joinable())
        duringMessage.thread.join();
    EXPECT_TRUE(door.reached.load());
    EXPECT_TRUE(duringMessage.answered.load());

    // The update itself: a state whose update waits for another thread's lookup.
    TestState* u = new TestState("U", nullptr, false);
    list.PushState(u, kPlaceTop);
    Lookup duringUpdate;
    bool answeredInUpdate = false;
    u->m_OnUpdate = [&](TestState*) {
        duringUpdate.thread = std::thread([&]() {
            list.FindStateByName("U");
            duringUpdate.answered = true;
        });
        answeredInUpdate = HoldsWithinYields([&]() { return duringUpdate.answered.load(); }, 2000000L);
    };
    list.UpdateHoldingTheLock();
    u->m_OnUpdate = nullptr;
    duringUpdate.thread.join();
    EXPECT_TRUE(answeredInUpdate) << "the state updated with the stack lock held";
}
}  // namespace
