/*
 * Swaps the loading, saving, flushing and front-end hooks of cGame for stubs that append a fixed
 * text to one list, so a test can drive the real Init, Update and Shutdown and then compare what
 * was called and in which order. Init, Shutdown and RebuildControlMethods record first and then
 * forward to cGame, while the plain stubs record and answer false or 0. A test sets the public
 * fields, runs the game and reads the list through Steps or CountStep, under the lock that Step
 * takes. CountingFileSystem follows the same pattern for file opens, with its own list and lock.
 */
#pragma once
// A game object for the tests: cGame with its own settings, whose steps served by other
// classes record their calls (in order, from any thread) and whose player character,
// joystick and pop-up states the test decides.

#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Manager/Game/cGame.h"
#include "Support/KestTestFiles.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class TestGame : public cGame
{
public:
    LoadingScreen* CreateLoadingScreen() override { return new InstantLoadingScreen(); }
    TestGame() { SetGameSettings(&m_Settings); }
    ~TestGame() override
    {
        // m_Settings dies with this object, so a pointer to it must not stay installed. Settings
        // that someone else installed in the meantime are left alone.
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }

    void Step(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_StepMutex);
        m_Steps.push_back(name);
    }
    std::vector<std::string> Steps()
    {
        std::lock_guard<std::mutex> lock(m_StepMutex);
        // Returns a copy made under the lock, so the caller can walk it while other threads go on
        // recording.
        return m_Steps;
    }
    void ClearSteps()
    {
        std::lock_guard<std::mutex> lock(m_StepMutex);
        m_Steps.clear();
    }
    int CountStep(const std::string& name)
    {
        // Steps takes the lock itself. Locking here as well would deadlock, because std::mutex is
        // not recursive.
        std::vector<std::string> steps = Steps();
        return int(std::count(steps.begin(), steps.end(), name));
    }

    int Update() override
    {
        // The base update runs even when an answer is queued, so its steps are still recorded and
        // just the return value is replaced. With {1, 0} queued, two updates return 1 and 0, and
        // the third returns the base result.
        const int result = cGame::Update();
        return m_UpdateAnswers.empty() ? result : TakeUpdateAnswer();
    }
    int TakeUpdateAnswer()
    {
        // The queue must not be empty here; Update checks that before calling.
        const int answer = m_UpdateAnswers.front();
        m_UpdateAnswers.erase(m_UpdateAnswers.begin());
        return answer;
    }
    int Init(int firstTime) override
    {
        Step(firstTime ? "init1" : "init0");
        return cGame::Init(firstTime);
    }
    void Shutdown() override
    {
        Step("shutdown");
        cGame::Shutdown();
    }
    void RebuildControlMethods() override
    {
        Step("controls");
        cGame::RebuildControlMethods();
    }
    void UpdateAudioListener() override { Step("camera"); }
    void OnMissionProgress(const char* name, float progress) override
    {
        // The cast cuts off the fraction: progress 42.9 is recorded as 42.
        Step(std::string("progress:") + name + ":" + std::to_string(int(progress)));
    }

    GameSettings m_Settings;
    std::vector<int> m_UpdateAnswers;
    bool m_bJoystick = false;
    int m_PlayerKind = kNoPlayerCharacter;
    bool m_bMakePopUps = true;
    // Not owned. It must outlive the pop-up states, since their destructor still records "deleted"
    // through it; null turns their recording off.
    StateEvents* m_StateEvents = nullptr;
    std::vector<std::string> m_Steps;
    std::mutex m_StepMutex;

protected:
    bool IsJoystickConnected() override { return m_bJoystick; }
    int GetPlayerControlKind() override { return m_PlayerKind; }

    // The comma operator runs Step first and then yields the value to return; the stubs below work
    // the same way.
    bool LoadLevelLists(const char*) override { return Step("levels"), false; }
    bool LoadWeaponList(const char*) override { return Step("weapons"), false; }
    bool LoadShop(const char*) override { return Step("shop"), false; }
    bool LoadWeaponManagerList(const char*) override { return Step("weaponmanagers"), false; }
    int LoadInventories(int) override { return Step("inventories"), 0; }
    bool LoadGameFlow(const char*) override { return Step("gameflow"), false; }
    bool LoadMissions() override { return Step("missions"), false; }
    int LoadGame(int) override { return Step("loadgame"), 0; }
    int SaveGame() override { return Step("save"), 0; }
    bool LoadMusic() override { return Step("musiclist"), false; }
    void UpdateMusic() override { Step("music"); }
    void UpdateWorldCharacters(World*) override { Step("characters"); }
    int ShowFrontEnd(LoadingScreen*, int) override { return Step("frontend"), 0; }
    int ShowGameComplete() override { return Step("gamecomplete"), 0; }
    void UpdateTiming() override { Step("timing"); }
    void FlushDeadParticles() override { Step("flush:particles"); }
    void FlushDeadExplosions() override { Step("flush:explosions"); }
    void FlushDeadEmitters() override { Step("flush:emitters"); }
    void FlushDeadCameraShakes() override { Step("flush:camerashakes"); }
    void FlushDeadProjectiles() override { Step("flush:projectiles"); }
    void FlushDeadWeapons() override { Step("flush:weapons"); }
    void ReportPlayTime() override { Step("playtime"); }
    GameState* CreateCoinsAwardedState(int kind, int amount, int counter, int showBackground) override
    {
        // Kind 1, amount 50, counter 3 and background 0 give "coins:1:50:3:0". The step is
        // recorded even when no pop-up is made.
        Step("coins:" + std::to_string(kind) + ":" + std::to_string(amount) + ":" + std::to_string(counter) + ":" +
             std::to_string(showBackground));
        return m_bMakePopUps ? new TestState("CoinsAwardedState", m_StateEvents) : nullptr;
    }
};

/// A stdio file system rooted at a folder that records every name opened for reading.
class CountingFileSystem : public KestRootedFileSystem
{
public:
    explicit CountingFileSystem(const std::string& root) : KestRootedFileSystem(root) {}
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Recorded before the open is tried, so failed opens count too. A null name is stored
            // as an empty string, because std::string cannot be built from null.
            m_Opened.push_back(name ? name : "");
        }
        return KestRootedFileSystem::Open(name, mode, location, allowArchive);
    }
    int Count(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return int(std::count(m_Opened.begin(), m_Opened.end(), name));
    }

    std::mutex m_Mutex;
    std::vector<std::string> m_Opened;
};
