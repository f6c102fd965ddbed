#pragma once
// Shared parts of the pop-up, pause-menu and countdown tests: a plain state to ask from, an
// online-services stand-in that records push registrations and URL openings (and can refuse
// them), and helpers that write a state's anchor layouts and drive the state list.

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"

#include <ctime>
#include <string>
#include <vector>

/// A state that stays and records the messages it receives.
class AskingState : public GameState
{
public:
    explicit AskingState(const char* name = "Asking", bool blocks = true) : GameState(name), m_bBlocks(blocks) {}
    void OnLastStrongRelease() override {}
    int Update() override { return 1; }
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool m_bBlocks;
};

/// Online services that record what the states ask of them.
class RecordingOnline : public KestOnline
{
public:
    RecordingOnline() { m_Previous = SetStateOnline(this); }
    ~RecordingOnline() override { SetStateOnline(m_Previous); }
    bool RegisterForPushNotifications() override
    {
        ++m_Registrations;
        return true;
    }
    int OpenURL(const char* url) override
    {
        m_Urls.push_back(url ? url : "");
        return m_bOpens ? 1 : 0;
    }

    int m_Registrations = 0;
    std::vector<std::string> m_Urls;
    bool m_bOpens = true;

private:
    KestOnline* m_Previous;
};

/// The game with its saves counted and its rating schedule and clock in the test's hands.
class CountingGame : public cGame
{
public:
    int SaveGame() override
    {
        ++m_Saves;
        return cGame::SaveGame();
    }
    /// Forces a control method, also one the game never offers.
    void ForceControlMethod(int method) { m_ControlMethod = method; }
    void SetRateState(time_t lastOffer, int prompts)
    {
        m_GameClock = std::time(nullptr);
        m_RateLastOfferTime = lastOffer;
        m_RatePromptCount = prompts;
    }
    int m_Saves = 0;
};

class PopUpStatesTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        m_Game.reset();  // the game object is one at a time
        m_Game.reset(new CountingGame());
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
        m_PreviousSettings = SetGameSettings(&m_Settings);
    }
    void BeforeTearDown() override
    {
        GameStatesTest::BeforeTearDown();
        SetGameSettings(m_PreviousSettings);
    }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
    int Saves() { return static_cast<CountingGame*>(m_Game.get())->m_Saves; }

    /// Writes the anchor file of a grid cell ("MiddleCenter", "TopCenter", ...) for a base.
    void WriteAnchor(const std::string& base, const std::string& cell, const std::string& elements)
    {
        Write(base + cell + ".xml", NodeFile(elements));
    }
    /// Runs the state list's update n times, one engine frame of 1/32 s before each.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            Frame(1.0 / 32.0);
            m_Game->UpdateStates();
        }
    }
    /// Runs frames (as Frames, or through the game's whole update) until done() holds, at most
    /// limit frames. Answers the frames it took (0 when done() held at once), or -1 when it never
    /// held: a panel that never arrives. A slide of 0.74 s takes about 24 frames.
    template <class Done>
    int FramesUntil(Done done, int limit = 120, bool gameUpdate = false)
    {
        for (int frames = 0;; ++frames)
        {
            if (done())
                return frames;
            if (frames == limit)
                return -1;
            if (gameUpdate)
            {
                Frame(1.0 / 32.0);
                m_Game->Update();
            }
            else
                Frames(1);
        }
    }
    bool OnStack(GameState* state)
    {
        for (GameState* each : m_Game->GetStates())
            if (each == state)
                return true;
        return false;
    }
    std::string ReadSave()
    {
        std::string text;
        const std::string path = m_Dir / "SaveSlot0.xml";
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return text;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
        return text;
    }
};
