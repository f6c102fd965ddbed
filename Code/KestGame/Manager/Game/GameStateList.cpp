#include "KestGame/Manager/Game/GameStateList.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/LoadingScreen.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// ---------------------------------------------------------------------------
// [SECTION] GameStateListLock
// ---------------------------------------------------------------------------

void GameStateListLock::Lock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (m_Owner.load(std::memory_order_relaxed) == self)
    {
        ++m_Levels;
        return;
    }
    m_Mutex.lock();
    m_Owner.store(self, std::memory_order_relaxed);
    m_Levels = 1;
}

void GameStateListLock::Unlock()
{
    if (--m_Levels > 0)
        return;
    m_Owner.store(std::thread::id(), std::memory_order_relaxed);
    m_Mutex.unlock();
}

int GameStateListLock::ReleaseAll()
{
    if (m_Owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return 0;
    const int levels = m_Levels;
    m_Levels = 0;
    m_Owner.store(std::thread::id(), std::memory_order_relaxed);
    m_Mutex.unlock();
    return levels;
}

void GameStateListLock::Restore(int levels)
{
    if (levels <= 0)
        return;
    m_Mutex.lock();
    m_Owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_Levels = levels;
}

void GameStateListLock::Wait()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> held(m_Mutex, std::adopt_lock);
    const int levels = m_Levels;
    m_Levels = 0;
    m_Owner.store(std::thread::id(), std::memory_order_relaxed);
    m_Changed.wait(held);
    m_Owner.store(self, std::memory_order_relaxed);
    m_Levels = levels;
    held.release();
}

// ---------------------------------------------------------------------------
// [SECTION] GameStateList
// ---------------------------------------------------------------------------

GameStateList::GameStateList() : m_bChanged(false), m_UpdatingState(nullptr), m_LastTicket(0)
{
}

GameStateList::~GameStateList()
{
    // States still waiting for a loading screen would otherwise outlive the game.
    DeleteDeferredStates();
    GameStateList::RemoveAllStates();
}

int GameStateList::Init()
{
    m_Processed.reserve(64);
    m_Deferred.reserve(64);
    return 1;
}

float GameStateList::GetFrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

GameStateList::StateStack::iterator GameStateList::Find(GameState* state)
{
    for (StateStack::iterator it = m_States.begin(); it != m_States.end(); ++it)
    {
        if (*it == state)
            return it;
    }
    return m_States.end();
}

GameState* GameStateList::FindStateByName(const char* name) const
{
    if (!name)
        return nullptr;
    GameStateListLock::Scoped lock(m_StackLock);
    for (GameState* state : m_States)
    {
        const char* stateName = state->GetName();
        if (stateName && std::strcmp(stateName, name) == 0)
            return state;
    }
    return nullptr;
}

void GameStateList::Insert(GameState* state, int placement, GameState* relativeTo)
{
    StateStack::iterator relative = relativeTo ? Find(relativeTo) : m_States.end();
    const bool found = relative != m_States.end();
    switch (placement)
    {
    case kPlaceBelow:
        m_States.insert(found ? relative : m_States.end(), state);
        break;
    case kPlaceAbove:
        m_States.insert(found ? std::next(relative) : m_States.end(), state);
        break;
    case kPlaceTwoBelow:
        if (!found)
            m_States.insert(std::prev(m_States.end()), state);
        else if (relative == m_States.begin())
            m_States.push_front(state);
        else
            m_States.insert(std::prev(relative), state);
        break;
    case kPlaceBottom:
        m_States.push_front(state);
        break;
    case kPlaceAboveBottom:
        m_States.insert(std::next(m_States.begin()), state);
        break;
    case kPlaceBelowTop:
        m_States.insert(std::prev(m_States.end()), state);
        break;
    default:
        m_States.push_back(state);
        break;
    }
}

void GameStateList::Place(GameState* state, int placement, GameState* relativeTo, ActivityTickets* deactivated)
{
    if (m_States.empty())
    {
        m_States.push_back(state);
        return;
    }
    Insert(state, placement, relativeTo);
    m_bChanged = true;
    if (!state->BlocksLowerStates())
        return;

    // Modality: from the top down, nothing changes while the new state lies under a blocking
    // state; below it every active state is deactivated down to the first blocking one.
    bool passed = false;
    for (StateStack::reverse_iterator it = m_States.rbegin(); it != m_States.rend(); ++it)
    {
        GameState* current = *it;
        if (!passed)
        {
            if (current == state)
                passed = true;
            else if (current->BlocksLowerStates())
                break;
            continue;
        }
        if (current->IsActive())
            deactivated->push_back(std::make_pair(current, NoteActivity(current, false)));
        if (current->BlocksLowerStates())
            break;
    }
}

int GameStateList::PushState(GameState* state, int placement, GameState* relativeTo)
{
    if (!state)
        return 0;
    state->SetOwner(GetStateOwner());
    // The states told of their new activity hear of it after the stack lock is released: their
    // handlers take the locks of what they own, which other threads hold while they ask the
    // list (the loader thread pushes while the main thread's states look the list up). A state
    // that another thread finishes or removes meanwhile is not told (see TellActivity).
    ActivityTickets deactivated;
    {
        GameStateListLock::Scoped lock(m_StackLock);
        Place(state, placement, relativeTo, &deactivated);
    }
    TellActivity(deactivated);
    return 1;
}

int GameStateList::RemoveState(GameState* state)
{
    {
        GameStateListLock::Scoped lock(m_StackLock);
        StateStack::iterator it = state ? Find(state) : m_States.end();
        if (it == m_States.end())
            return 0;
        m_States.erase(it);
        m_bChanged = true;
        ForgetSetUp(state);
        ForgetActivity(state);
    }
    // Off the list, the state is deleted without the stack lock (as in RemoveAllStates).
    delete state;
    return 1;
}

int GameStateList::MoveState(GameState* state, int placement, GameState* relativeTo)
{
    // As PushState: the activity messages are sent once the stack lock is released.
    ActivityTickets changes;
    enum { kKeep, kReactivate, kDeactivate } change = kKeep;
    {
        GameStateListLock::Scoped lock(m_StackLock);
        StateStack::iterator it = state ? Find(state) : m_States.end();
        if (it == m_States.end())
            return 0;
        m_States.erase(it);
        m_bChanged = true;
        state->SetOwner(GetStateOwner());
        Place(state, placement, relativeTo, &changes);

        it = Find(state);
        if (it == m_States.end())
            return 0;
        // The states deactivated lie below the moved one: what lies above is as it was.
        StateStack::iterator above = std::next(it);
        if (above == m_States.end())
        {
            if (!state->IsActive())
                change = kReactivate;
        }
        else if ((*above)->IsActive())
        {
            const bool shouldBeActive = !(*above)->BlocksLowerStates();
            if (shouldBeActive != state->IsActive())
                change = shouldBeActive ? kReactivate : kDeactivate;
        }
        else if (state->IsActive())
        {
            change = kDeactivate;
        }
        if (change != kKeep)
            changes.push_back(std::make_pair(state, NoteActivity(state, change == kReactivate)));
    }
    TellActivity(changes);
    return 1;
}

int GameStateList::IsStateBefore(GameState* a, GameState* b)
{
    if (!a || !b || a == b)
        return 0;
    GameStateListLock::Scoped lock(m_StackLock);
    bool seenA = false;
    for (GameState* state : m_States)
    {
        if (state == a)
            seenA = true;
        else if (state == b)
            return seenA ? 1 : 0;
    }
    return 0;
}

int GameStateList::RemoveAllStates()
{
    // Bottom up, each state off the list before it is released: a state that looks the list
    // up while it goes finds only the states still alive above it. The release runs outside
    // the list's lock, since a state's release takes the locks of what it owns (its objects'
    // lists), which are held elsewhere while the list is asked about.
    for (;;)
    {
        GameState* state = nullptr;
        {
            GameStateListLock::Scoped lock(m_StackLock);
            if (m_States.empty())
                break;
            state = m_States.front();
            m_States.pop_front();
            ForgetActivity(state);
        }
        state->OnLastStrongRelease();
        delete state;
    }
    GameStateListLock::Scoped lock(m_StackLock);
    m_SettingUp.clear();
    m_bChanged = true;
    return 1;
}

int GameStateList::OnStateFinished(GameState* state)
{
    (void)state;
    return 1;
}

bool GameStateList::WasProcessed(GameState* state) const
{
    for (GameState* processed : m_Processed)
    {
        if (processed == state)
            return true;
    }
    return false;
}

bool GameStateList::IsSettingUp(GameState* state) const
{
    for (GameState* settingUp : m_SettingUp)
    {
        if (settingUp == state)
            return true;
    }
    return false;
}

void GameStateList::ForgetSetUp(GameState* state)
{
    for (size_t i = 0; i < m_SettingUp.size(); ++i)
    {
        if (m_SettingUp[i] == state)
        {
            m_SettingUp.erase(m_SettingUp.begin() + long(i));
            return;
        }
    }
}

uint64_t GameStateList::NoteActivity(GameState* state, bool reactivate)
{
    state->SetActive(reactivate);
    for (size_t i = 0; i < m_ActivityDue.size(); ++i)
    {
        if (m_ActivityDue[i].state != state)
            continue;
        // The state has not heard the message still due: taken back, it hears neither.
        if (m_ActivityDue[i].reactivate != reactivate)
            m_ActivityDue.erase(m_ActivityDue.begin() + long(i));
        return 0;
    }
    const uint64_t ticket = ++m_LastTicket;
    m_ActivityDue.push_back(ActivityNote{state, ticket, reactivate});
    return ticket;
}

bool GameStateList::IsBeingTold(GameState* state) const
{
    for (const std::pair<GameState*, std::thread::id>& telling : m_Telling)
    {
        if (telling.first == state)
            return true;
    }
    return false;
}

void GameStateList::ForgetActivity(GameState* state)
{
    m_ActivityDue.erase(std::remove_if(m_ActivityDue.begin(), m_ActivityDue.end(),
                                       [state](const ActivityNote& note) { return note.state == state; }),
                        m_ActivityDue.end());
    std::vector<GameState*>::iterator processed = std::find(m_Processed.begin(), m_Processed.end(), state);
    if (processed != m_Processed.end())
        m_Processed.erase(processed);
    // A handler or update running on this thread (a state that removes itself) is not waited for.
    const std::thread::id self = std::this_thread::get_id();
    for (;;)
    {
        bool busyElsewhere = m_UpdatingState == state && m_UpdatingThread != self;
        for (const std::pair<GameState*, std::thread::id>& telling : m_Telling)
        {
            if (telling.first == state && telling.second != self)
                busyElsewhere = true;
        }
        if (!busyElsewhere)
            return;
        m_StackLock.Wait();
    }
}

void GameStateList::TellActivity(const ActivityTickets& tickets)
{
    for (const std::pair<GameState*, uint64_t>& ticket : tickets)
    {
        if (ticket.second != 0)
            Tell(ticket.second);
    }
}

void GameStateList::Tell(uint64_t ticket)
{
    GameStateListLock::Scoped lock(m_StackLock);
    std::vector<ActivityNote>::iterator note =
        std::find_if(m_ActivityDue.begin(), m_ActivityDue.end(),
                     [ticket](const ActivityNote& due) { return due.ticket == ticket; });
    // Dropped with its state, taken back, or sent already by the thread that tells the state.
    if (note == m_ActivityDue.end())
        return;
    GameState* state = note->state;
    // The thread telling it sends this one next (this thread too, from the state's own handler).
    if (IsBeingTold(state))
        return;
    const std::thread::id self = std::this_thread::get_id();
    m_Telling.push_back(std::make_pair(state, self));
    while (note != m_ActivityDue.end())
    {
        const bool reactivate = note->reactivate;
        m_ActivityDue.erase(note);
        const int levels = m_StackLock.ReleaseAll();
        state->HandleMessage(&GameStateSenderId(), reactivate ? &GameStateReactivateId() : &GameStateDeactivateId());
        m_StackLock.Restore(levels);
        // Decided while this one was being heard (and dropped if the state has left the stack).
        note = std::find_if(m_ActivityDue.begin(), m_ActivityDue.end(),
                            [state](const ActivityNote& due) { return due.state == state; });
    }
    for (size_t i = 0; i < m_Telling.size(); ++i)
    {
        if (m_Telling[i].first == state && m_Telling[i].second == self)
        {
            m_Telling.erase(m_Telling.begin() + long(i));
            break;
        }
    }
    m_StackLock.NotifyAll();
}

void GameStateList::BeginStateSetUp(GameState* state)
{
    if (!state)
        return;
    GameStateListLock::Scoped lock(m_StackLock);
    if (!IsSettingUp(state))
        m_SettingUp.push_back(state);
    while (m_UpdatingState == state && m_UpdatingThread != std::this_thread::get_id())
        m_StackLock.Wait();
}

void GameStateList::EndStateSetUp(GameState* state)
{
    GameStateListLock::Scoped lock(m_StackLock);
    ForgetSetUp(state);
}

bool GameStateList::IsStateSettingUp(GameState* state) const
{
    GameStateListLock::Scoped lock(m_StackLock);
    return IsSettingUp(state);
}

void GameStateList::DeleteDeferredStates()
{
    for (GameState* state : m_Deferred)
        delete state;
    m_Deferred.clear();
}

bool GameStateList::LeftStack(GameState* state)
{
    return m_bChanged && Find(state) == m_States.end();
}

int GameStateList::UpdateStates()
{
    // A state is deleted without the stack lock: its release takes the locks of what it owns
    // (its scene nodes' child lists), under which nodes push states (a stats bar played by its
    // parent pushes its pop-up).
    std::vector<GameState*> released;
    if (!WalkStates(&released))
        return 0;
    for (GameState* state : released)
        delete state;
    return 1;
}

bool GameStateList::WalkStates(std::vector<GameState*>* released)
{
    GameStateListLock::Scoped lock(m_StackLock);
    if (m_States.empty())
        return false;
    m_Processed.clear();
    const float frameSeconds = GetFrameSeconds();

    bool active = true;
    StateStack::iterator it = std::prev(m_States.end());
    for (;;)
    {
        GameState* state = *it;
        const bool below = active && !state->BlocksLowerStates();
        bool restart = false;

        // A state the loader thread is still setting up is left alone until it is ready.
        if (!WasProcessed(state) && !IsSettingUp(state))
        {
            m_Processed.push_back(state);
            // The flag follows the walk under the lock; the message is sent without it.
            const uint64_t ticket = state->IsActive() != active ? NoteActivity(state, active) : 0;
            const bool timed = state->IsActive();
            // The state updates without the stack lock: it may push, move or remove states,
            // or wait for the game lock while the loader thread pushes.
            m_UpdatingState = state;
            m_UpdatingThread = std::this_thread::get_id();
            int levels = m_StackLock.ReleaseAll();
            if (ticket != 0)
                Tell(ticket);
            if (timed)
                state->AddTimeInState(frameSeconds);
            const int result = state->Update();
            m_StackLock.Restore(levels);
            m_UpdatingState = nullptr;
            m_StackLock.NotifyAll();

            if (LeftStack(state))
            {
                // It removed itself during its update and is gone.
                m_bChanged = false;
                active = true;
                restart = true;
            }
            else if (result == 0)
            {
                // Still inside the state: another thread's removal waits for the game's answer.
                m_UpdatingState = state;
                levels = m_StackLock.ReleaseAll();
                const int finished = OnStateFinished(state);
                m_StackLock.Restore(levels);
                m_UpdatingState = nullptr;
                m_StackLock.NotifyAll();
                if (finished == 1)
                {
                    StateStack::iterator found = Find(state);
                    if (found != m_States.end())
                        m_States.erase(found);
                    ForgetActivity(state);
                    m_bChanged = false;
                    if (state->DeleteWhenFinished())
                    {
                        levels = m_StackLock.ReleaseAll();
                        delete state;
                        m_StackLock.Restore(levels);
                    }
                    else
                        m_Deferred.push_back(state);
                    // The state's own activity carries on to the restart.
                    restart = true;
                }
                else if (LeftStack(state))
                {
                    m_bChanged = false;
                    active = true;
                    restart = true;
                }
            }
            else if (m_bChanged)
            {
                m_bChanged = false;
                active = true;
                restart = true;
            }
        }

        if (restart)
        {
            if (m_States.empty())
                break;
            it = std::prev(m_States.end());
            continue;
        }
        active = below;
        if (it == m_States.begin())
            break;
        --it;
    }

    if (!m_Deferred.empty())
    {
        LoadingScreen* loading = static_cast<LoadingScreen*>(FindStateByName("LoadingScreen"));
        if (loading && loading->CanReleaseFinishedStates())
        {
            released->assign(m_Deferred.begin(), m_Deferred.end());
            m_Deferred.clear();
        }
    }
    return true;
}
