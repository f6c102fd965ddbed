#include "KestGame/Manager/Game/GameStateList.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/LoadingScreen.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
void SendStateMessage(GameState* state, const TypeId& message)
{
    state->HandleMessage(&GameStateSenderId(), &message);
}

void Deactivate(GameState* state)
{
    state->SetActive(false);
    SendStateMessage(state, GameStateDeactivateId());
}

void Reactivate(GameState* state)
{
    state->SetActive(true);
    SendStateMessage(state, GameStateReactivateId());
}
}  // namespace

GameStateList::GameStateList() : m_bChanged(false), m_UpdatingState(nullptr)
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
    KestScopedLock lock(m_StackLock);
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

void GameStateList::Place(GameState* state, int placement, GameState* relativeTo,
                          std::vector<std::pair<GameState*, bool> >* deactivated)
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
        {
            deactivated->push_back(std::make_pair(current, false));
            m_ActivityDue.push_back(current);
        }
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
    std::vector<std::pair<GameState*, bool> > deactivated;
    {
        KestScopedLock lock(m_StackLock);
        Place(state, placement, relativeTo, &deactivated);
    }
    TellActivity(deactivated);
    return 1;
}

int GameStateList::RemoveState(GameState* state)
{
    {
        KestScopedLock lock(m_StackLock);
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
    std::vector<std::pair<GameState*, bool> > changes;
    enum { kKeep, kReactivate, kDeactivate } change = kKeep;
    {
        KestScopedLock lock(m_StackLock);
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
        {
            changes.push_back(std::make_pair(state, change == kReactivate));
            m_ActivityDue.push_back(state);
        }
    }
    TellActivity(changes);
    return 1;
}

int GameStateList::IsStateBefore(GameState* a, GameState* b)
{
    if (!a || !b || a == b)
        return 0;
    KestScopedLock lock(m_StackLock);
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
            KestScopedLock lock(m_StackLock);
            if (m_States.empty())
                break;
            state = m_States.front();
            m_States.pop_front();
            ForgetActivity(state);
        }
        state->OnLastStrongRelease();
        delete state;
    }
    KestScopedLock lock(m_StackLock);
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

void GameStateList::ForgetActivity(GameState* state)
{
    m_ActivityDue.erase(std::remove(m_ActivityDue.begin(), m_ActivityDue.end(), state), m_ActivityDue.end());
    // A handler running on this thread (one that removes its own state) is not waited for.
    const std::thread::id self = std::this_thread::get_id();
    for (;;)
    {
        bool toldElsewhere = false;
        for (const std::pair<GameState*, std::thread::id>& telling : m_Telling)
        {
            if (telling.first == state && telling.second != self)
                toldElsewhere = true;
        }
        if (!toldElsewhere)
            return;
        m_StackLock.Unlock();
        std::this_thread::yield();
        m_StackLock.Lock();
    }
}

void GameStateList::TellActivity(const std::vector<std::pair<GameState*, bool> >& changes)
{
    const std::thread::id self = std::this_thread::get_id();
    for (const std::pair<GameState*, bool>& change : changes)
    {
        GameState* state = change.first;
        {
            KestScopedLock lock(m_StackLock);
            std::vector<GameState*>::iterator due = std::find(m_ActivityDue.begin(), m_ActivityDue.end(), state);
            // Gone from the stack since it was listed (and deleted, or about to be).
            if (due == m_ActivityDue.end())
                continue;
            m_ActivityDue.erase(due);
            m_Telling.push_back(std::make_pair(state, self));
        }
        if (change.second)
            Reactivate(state);
        else
            Deactivate(state);
        KestScopedLock lock(m_StackLock);
        for (size_t i = 0; i < m_Telling.size(); ++i)
        {
            if (m_Telling[i].first == state && m_Telling[i].second == self)
            {
                m_Telling.erase(m_Telling.begin() + long(i));
                break;
            }
        }
    }
}

void GameStateList::BeginStateSetUp(GameState* state)
{
    if (!state)
        return;
    KestScopedLock lock(m_StackLock);
    if (!IsSettingUp(state))
        m_SettingUp.push_back(state);
    while (m_UpdatingState == state && m_UpdatingThread != std::this_thread::get_id())
    {
        m_StackLock.Unlock();
        std::this_thread::yield();
        m_StackLock.Lock();
    }
}

void GameStateList::EndStateSetUp(GameState* state)
{
    KestScopedLock lock(m_StackLock);
    ForgetSetUp(state);
}

bool GameStateList::IsStateSettingUp(GameState* state) const
{
    KestScopedLock lock(m_StackLock);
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
    KestScopedLock lock(m_StackLock);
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
            // The state updates without the stack lock: it may push, move or remove states,
            // or wait for the game lock while the loader thread pushes.
            m_UpdatingState = state;
            m_UpdatingThread = std::this_thread::get_id();
            m_StackLock.Unlock();
            if (state->IsActive() && !active)
                Deactivate(state);
            else if (!state->IsActive() && active)
                Reactivate(state);
            if (state->IsActive())
                state->AddTimeInState(frameSeconds);
            const int result = state->Update();
            m_StackLock.Lock();
            m_UpdatingState = nullptr;

            if (LeftStack(state))
            {
                // It removed itself during its update and is gone.
                m_bChanged = false;
                active = true;
                restart = true;
            }
            else if (result == 0)
            {
                m_StackLock.Unlock();
                const int finished = OnStateFinished(state);
                m_StackLock.Lock();
                if (finished == 1)
                {
                    StateStack::iterator found = Find(state);
                    if (found != m_States.end())
                        m_States.erase(found);
                    ForgetActivity(state);
                    m_bChanged = false;
                    if (state->DeleteWhenFinished())
                    {
                        m_StackLock.Unlock();
                        delete state;
                        m_StackLock.Lock();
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
