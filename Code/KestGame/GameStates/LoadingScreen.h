#pragma once
// The loading screen ("LoadingScreen"): the state shown while the game object runs its
// start of play for a destination.
//
// It shows a full-screen background sprite, a screen chosen by name from
// "UI//LoadingScreens//Screens.xml" and the text "Loading...", fades in, saves the game once
// and tells its owner through GetStatus when the load may run (1), when it must wait to be
// drawn first (2) and when the screen may go (3). Its Update answers 0 at the update that
// crosses fade-in + minimum time (the owner then reads the status and runs the start of
// play) and again once fade-out has passed.
//
// The background sprite and the screen root are shared by every loading screen; the game
// releases them (ReleaseSharedResources) before the graphics system goes.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/GameStates/GameState.h"

#include <atomic>

/// Where a loading screen leads (the destination given to Setup).
enum LoadingDestination
{
    kLoadToFrontEnd = 0,
    kLoadToGameComplete = 1,
    kLoadToPlay = 2,
    kLoadToTest3 = 3,
    kLoadToTest4 = 4,
};

/// The loading screen.
class LoadingScreen : public GameState
{
public:
    /// Status answers: the start of play may run now (1), keep the screen (2), the screen may go (3).
    enum Status
    {
        kStatusReadyToLoad = 1,
        kStatusKeep = 2,
        kStatusDone = 3,
    };
    enum
    {
        /// Longest screen name or file read from the screens file.
        kScreenTextMax = 255,
        /// Longest screen name remembered as the last shown.
        kLastNameMax = 31,
    };

    LoadingScreen();
    ~LoadingScreen() override;

    /// Clears the text, pauses the background and the screen root.
    void OnLastStrongRelease() override;
    /// 3 once the times have passed and play has started; else 2 in the first 3 active
    /// updates, 1 afterwards.
    int GetStatus() override;
    /// The fade, the text, the one save; 0 at the update crossing fade-in + minimum time
    /// and once fade-out has passed.
    int Update() override;
    bool DeleteWhenFinished() override { return true; }

    /// Stores the destination, stops the music, loads the font, the screen and the
    /// background; 1.
    virtual int Setup(int destination);
    virtual void SetupHook1() {}
    virtual void SetupHook2() {}
    /// 1: finished states waiting for deletion may be deleted while this screen is on the stack.
    virtual bool CanReleaseFinishedStates() { return true; }
    /// Waits until no other thread works for this screen any more (the game's shutdown, before
    /// it takes down what a start of play on such a thread uses). A load that has not begun is
    /// not run. This screen loads on the main thread: nothing to wait for.
    virtual void EndLoader() {}
    /// The loading bar's fraction, 0.0 to 1.0 (clamped). The loader thread reports it while
    /// the main thread draws, so it is kept atomically.
    virtual void SetProgress(float fraction);

    int GetDestination() const { return m_Destination; }
    /// The owner marks the screen once it has run the start of play for it.
    void SetPlayStarted(bool started) { m_bPlayStarted = started; }
    bool HasPlayStarted() const { return m_bPlayStarted; }
    float GetProgress() const { return m_Progress.load(std::memory_order_relaxed); }
    bool HasSaved() const { return m_bSaved; }
    float GetElapsed() const { return m_Elapsed; }
    int GetFrameCount() const { return m_FrameCount; }
    const float* GetColour() const { return m_Colour; }
    KestFontHandle& GetText() { return m_Text; }

    /// The screen root every loading screen reads its screen into (made on first use).
    static KestSceneNode* GetScreenRoot();
    /// The name of the screen last read ("" before one was).
    static const char* GetLastScreenName();
    /// Releases the shared background sprite and screen root (the game's shutdown).
    static void ReleaseSharedResources();

protected:
    /// The screen's name for the destination: the level set's, the level list's or "Default";
    /// false when the level's list or set cannot be found.
    virtual bool GetScreenName(char* name, size_t size);
    /// Reads the named screen into the screen root unless it is the one shown; false when
    /// the screens file is missing or malformed (logged) or the name is refused.
    bool LoadScreen(const char* name);
    /// Whether the online services still have Game Center submissions to send for an
    /// authenticated player (the screen lingers up to 1 s for them).
    virtual bool HasPendingOnlineSubmissions();
    /// Lets the online submissions run (false) or holds them (true).
    virtual void SetOnlineSubmissionsPaused(bool paused);
    /// The game's save (cGameBase::SaveGame).
    virtual void SaveGame();

    int m_Destination;
    bool m_bPlayStarted;
    bool m_bSaved;
    std::atomic<float> m_Progress;
    KestFontHandle m_Text;
    int m_TextColour[4];
    float m_Colour[4];
    float m_FadeInTime;
    float m_FadeOutTime;
    float m_MinimumTime;
    float m_Elapsed;
    float m_LingerTime;
    int m_FrameCount;
};
