#pragma once
// The loading screen ("LoadingScreen"): the state shown while the game object runs its
// start of play for a destination.
//
// This is the screen's contract with the game object: the destination given to Setup,
// the status read when its Update reports that it has finished, the marker that play has
// started, the loading-bar fraction and the query that lets the state list delete its
// deferred finished states. Its layout, fade and text come with the screens.

#include "KestGame/GameStates/GameState.h"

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

    LoadingScreen();
    ~LoadingScreen() override;

    void OnLastStrongRelease() override {}
    /// 3 once play has started, else 1.
    int GetStatus() override;
    /// Reports finished every frame: the owner decides by the status what follows.
    int Update() override;
    bool DeleteWhenFinished() override { return true; }

    /// Stores the destination; 1.
    virtual int Setup(int destination);
    /// 1: finished states waiting for deletion may be deleted while this screen is on the stack.
    virtual bool CanReleaseFinishedStates() { return true; }
    /// The loading bar's fraction, 0.0 to 1.0 (clamped).
    virtual void SetProgress(float fraction);

    int GetDestination() const { return m_Destination; }
    /// The owner marks the screen once it has run the start of play for it.
    void SetPlayStarted(bool started) { m_bPlayStarted = started; }
    bool HasPlayStarted() const { return m_bPlayStarted; }
    float GetProgress() const { return m_Progress; }

protected:
    int m_Destination;
    bool m_bPlayStarted;
    float m_Progress;
};
