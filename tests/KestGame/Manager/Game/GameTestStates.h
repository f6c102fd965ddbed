#pragma once
// Small game states for the game-object tests: each records its activation messages,
// updates and deletion in a shared event list, and answers what the test tells it.

#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/LoadingScreen.h"

#include <functional>
#include <string>
#include <vector>

/// The events of every test state of a test, in order ("A:ract", "A:update", "A:deleted").
typedef std::vector<std::string> StateEvents;

class TestState : public GameState
{
public:
    TestState(const char* name, StateEvents* events, bool blocks = true)
        : GameState(name), m_Events(events), m_bBlocks(blocks)
    {
    }
    ~TestState() override
    {
        Record("deleted");
        if (m_pDeleted)
            *m_pDeleted = true;
    }

    void OnLastStrongRelease() override { Record("release"); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        if (*sender == GameStateSenderId() && *message == GameStateDeactivateId())
            Record("dact");
        else if (*sender == GameStateSenderId() && *message == GameStateReactivateId())
            Record("ract");
        else
            m_Other.push_back(message->code);
        return 1;
    }
    int GetStatus() override { return m_Status; }
    int Update() override
    {
        ++m_Updates;
        Record("update");
        // The callback may delete this state: nothing of it is read afterwards.
        const int result = m_Result;
        if (m_OnUpdate)
        {
            const std::function<void(TestState*)> onUpdate = m_OnUpdate;
            onUpdate(this);
        }
        return result;
    }
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return m_bDeleteWhenFinished; }

    void Record(const char* what)
    {
        if (m_Events)
            m_Events->push_back(std::string(GetName()) + ":" + what);
    }

    StateEvents* m_Events;
    bool m_bBlocks;
    bool m_bDeleteWhenFinished = false;
    int m_Result = 1;
    int m_Status = 0;
    int m_Updates = 0;
    bool* m_pDeleted = nullptr;
    std::vector<uint32_t> m_Other;
    std::function<void(TestState*)> m_OnUpdate;
};

/// A loading screen whose times have always passed: it asks for the start of play at its
/// first update and may go at the next (the game tests run without engine frame time).
class InstantLoadingScreen : public LoadingScreen
{
public:
    int Update() override { return 0; }
    int GetStatus() override { return HasPlayStarted() ? kStatusDone : kStatusReadyToLoad; }
};

/// A loading screen that stays on the stack and answers the deferred-deletion query as told.
class TestLoadingScreen : public LoadingScreen
{
public:
    int Update() override { return m_Result; }
    bool CanReleaseFinishedStates() override { return m_bCanRelease; }
    int GetStatus() override { return m_Status < 0 ? LoadingScreen::GetStatus() : m_Status; }

    int m_Result = 1;
    bool m_bCanRelease = true;
    int m_Status = -1;
};
