#pragma once
// The loading screen the loaders report their progress to (LoadingScreen::SetProgress).

class LoadingScreen;
class cGameBase;

/// The loading screen whose start of play runs now (on its loader thread or on the main
/// thread), else the game's first "LoadingScreen" state; null without either. With two
/// loading screens on the stack the other one may go meanwhile: the one running the start of
/// play stays until it has returned.
LoadingScreen* FindProgressScreen(cGameBase* game);

/// Names the screen the start of play runs with, for as long as it runs (cGameBase::StartPlay).
class ProgressScreenScope
{
public:
    explicit ProgressScreenScope(LoadingScreen* screen);
    ~ProgressScreenScope();
    ProgressScreenScope(const ProgressScreenScope&) = delete;
    ProgressScreenScope& operator=(const ProgressScreenScope&) = delete;

private:
    LoadingScreen* m_Before;
};
