#pragma once
// The stack of game states that the game object owns.
//
// [SECTION] Placements
// [SECTION] GameStateList
//
// The front of the list is the bottom of the stack, the back its top. The list inserts
// states at one of seven placements, keeps the modal rule (a state that blocks lower
// states makes every state below it inactive), updates the states once per frame from
// the top down, hands each finished state to the game (OnStateFinished) and deletes it,
// at once or once a loading screen allows it.
//
// Threads: the main thread does everything; the start of play may push a state and use
// the finders from the loader thread. The stack has its own lock for that, which the
// update never holds while a state updates or finishes (a state may wait for the game
// lock that the loader thread holds), and which is never held while a state hears of its
// activity (its handler takes the locks of what it owns). A state that the loader thread sets up is marked
// as such (BeginStateSetUp) and the update leaves it alone until its set-up is over.
//
// A state's activity flag changes under the stack lock, when the list decides it; the
// message follows once the lock is released. Every message is noted with a ticket of its
// own, so a message meant for a state that has left the stack never reaches another state
// made at the same address, and one thread at a time tells a state: a thread that finds a
// state being told leaves its message to the thread telling it, which sends the messages
// still due, in the order they were decided, before it lets the state go.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class GameState;
class cGameBase;

// ---------------------------------------------------------------------------
// [SECTION] Placements
// ---------------------------------------------------------------------------

/// Where PushState puts a state; any value above 6 means the top.
enum GameStatePlacement
{
    kPlaceBelow = 0,         ///< directly below relativeTo (top when not found)
    kPlaceAbove = 1,         ///< directly above relativeTo (top when not found)
    kPlaceTwoBelow = 2,      ///< two places below relativeTo; below the top when not found
    kPlaceBottom = 3,        ///< at the bottom
    kPlaceAboveBottom = 4,   ///< directly above the bottom state
    kPlaceBelowTop = 5,      ///< directly below the top state
    kPlaceTop = 6,           ///< at the top
};

// ---------------------------------------------------------------------------
// [SECTION] GameStateList
// ---------------------------------------------------------------------------

/// The stack's lock: recursive for the thread that holds it, and able to give back every level
/// that thread holds while it waits for another thread or runs a state without the lock.
class GameStateListLock
{
public:
    GameStateListLock() : m_Levels(0) {}

    void Lock();
    /// Gives back one level.
    void Unlock();
    /// Gives back every level the calling thread holds; answers them for Restore (0 when it
    /// holds none).
    int ReleaseAll();
    /// Takes the lock again with the levels ReleaseAll gave back.
    void Restore(int levels);
    /// Held by the calling thread: gives back every level until NotifyAll, then takes them again.
    void Wait();
    /// Wakes the threads in Wait to look again at what they wait for.
    void NotifyAll() { m_Changed.notify_all(); }

    /// Holds the lock for the lifetime of a scope.
    class Scoped
    {
    public:
        explicit Scoped(GameStateListLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~Scoped() { m_Lock.Unlock(); }

    private:
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;
        GameStateListLock& m_Lock;
    };

private:
    GameStateListLock(const GameStateListLock&) = delete;
    GameStateListLock& operator=(const GameStateListLock&) = delete;

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    /// The holder; read without the mutex only to compare it with the calling thread.
    std::atomic<std::thread::id> m_Owner;
    /// Levels the holder holds (under the mutex).
    int m_Levels;
};

/// The state stack part of the game object. Its operations are virtual so that a game may
/// replace them.
class GameStateList
{
public:
    typedef std::list<GameState*> StateStack;

    GameStateList();
    /// Deletes every state on the stack and every state still waiting for deferred deletion.
    virtual ~GameStateList();

    /// Reserves the two work vectors; 1.
    virtual int Init();
    /// Inserts the state (owner set) at the placement; 0 for a null state, else 1.
    virtual int PushState(GameState* state, int placement, GameState* relativeTo = nullptr);
    /// Deletes the state when it is on the stack (1); else 0.
    virtual int RemoveState(GameState* state);
    /// Places a state of the stack again and brings its activity in line with the state
    /// above it; 0 when it is not on the stack.
    virtual int MoveState(GameState* state, int placement, GameState* relativeTo = nullptr);
    /// 1 when a and b are different states of the stack and a lies below b.
    virtual int IsStateBefore(GameState* a, GameState* b);
    /// Releases and deletes every state, bottom first; 1.
    virtual int RemoveAllStates();
    /// The per-frame update of every state, top down; 0 for an empty stack, else 1.
    virtual int UpdateStates();

    /// Called for a state whose Update answered 0: 1 removes it from the stack.
    virtual int OnStateFinished(GameState* state);

    /// Marks the state as being set up (it may be on the stack already, or pushed next): the
    /// update neither activates, times nor updates it until EndStateSetUp. When the update of
    /// another thread is inside the state right now, waits until it has left it (a state's
    /// update must therefore never wait for the game lock; the World only tries it).
    void BeginStateSetUp(GameState* state);
    /// The state is set up: the next update runs it again.
    void EndStateSetUp(GameState* state);
    /// True between BeginStateSetUp and EndStateSetUp.
    bool IsStateSettingUp(GameState* state) const;

    /// The first state from the bottom with exactly that name, or null.
    GameState* FindStateByName(const char* name) const;
    const StateStack& GetStates() const { return m_States; }
    GameState* GetTopState() const { return m_States.empty() ? nullptr : m_States.back(); }
    GameState* GetBottomState() const { return m_States.empty() ? nullptr : m_States.front(); }
    size_t GetDeferredCount() const { return m_Deferred.size(); }

protected:
    /// The game object that owns the pushed states (null for a bare list).
    virtual cGameBase* GetStateOwner() { return nullptr; }
    /// Seconds of the engine's last frame (0 without an engine).
    static float GetFrameSeconds();

    StateStack m_States;
    /// States already updated in the current UpdateStates call.
    std::vector<GameState*> m_Processed;
    /// Finished states waiting to be deleted.
    std::vector<GameState*> m_Deferred;
    /// Set by every insertion, removal and move; cleared when the update restarts its walk.
    bool m_bChanged;
    /// Guards the stack's links, the changed flag and the states' activity flags.
    mutable GameStateListLock m_StackLock;
    /// States being set up (under the stack lock), and the state whose update runs with
    /// the stack lock released, with the thread running it.
    std::vector<GameState*> m_SettingUp;
    GameState* m_UpdatingState;
    std::thread::id m_UpdatingThread;

    /// An activity message decided under the stack lock and not sent yet.
    struct ActivityNote
    {
        GameState* state;
        uint64_t ticket;
        bool reactivate;
    };
    /// Messages decided for states, with the ticket each was given (0: nothing to send).
    typedef std::vector<std::pair<GameState*, uint64_t> > ActivityTickets;
    /// The messages not sent yet, in the order they were decided (under the stack lock), and
    /// the states being told right now, each with the thread telling it. A state's messages
    /// are dropped when it leaves the stack, and it is deleted only once no other thread is
    /// telling it or updating it.
    std::vector<ActivityNote> m_ActivityDue;
    std::vector<std::pair<GameState*, std::thread::id> > m_Telling;
    uint64_t m_LastTicket;

private:
    GameStateList(const GameStateList&) = delete;
    GameStateList& operator=(const GameStateList&) = delete;

    StateStack::iterator Find(GameState* state);
    /// Answers whether the walk must restart because the state left the stack (lock held).
    bool LeftStack(GameState* state);
    void Insert(GameState* state, int placement, GameState* relativeTo);
    /// Stack lock held: inserts the state at the placement and deactivates the active states
    /// below it that it makes inactive (top down), whose messages the caller sends once the
    /// lock is released.
    void Place(GameState* state, int placement, GameState* relativeTo, ActivityTickets* deactivated);
    bool WasProcessed(GameState* state) const;
    /// Stack lock held.
    bool IsSettingUp(GameState* state) const;
    void ForgetSetUp(GameState* state);
    /// Stack lock held: sets the state's activity flag and notes the message it is due; the
    /// ticket of the message, or 0 when there is nothing to send (the message takes back one
    /// the state has not heard yet, or repeats it).
    uint64_t NoteActivity(GameState* state, bool reactivate);
    /// Stack lock held, the state off the stack and about to be deleted: no activity message
    /// is sent to it any more, and the message or update another thread runs in it right now
    /// is waited for.
    void ForgetActivity(GameState* state);
    /// Sends the messages of the tickets, without the stack lock; a message that has been
    /// dropped or taken back meanwhile is not sent.
    void TellActivity(const ActivityTickets& tickets);
    /// Sends the message of the ticket and, while the state is still due messages, those too;
    /// leaves them to the thread telling the state when another one is.
    void Tell(uint64_t ticket);
    bool IsBeingTold(GameState* state) const;
    void DeleteDeferredStates();
    /// The update's walk under the stack lock; false for an empty stack. Hands back the
    /// finished states whose deletion the loading screen allows, for deletion without the lock.
    bool WalkStates(std::vector<GameState*>* released);
};
