#include "KestGame/GameStates/LoadingScreen.h"

LoadingScreen::LoadingScreen() : GameState("LoadingScreen"), m_Destination(kLoadToFrontEnd), m_bPlayStarted(false), m_Progress(0.0f)
{
}

LoadingScreen::~LoadingScreen()
{
}

int LoadingScreen::GetStatus()
{
    return m_bPlayStarted ? kStatusDone : kStatusReadyToLoad;
}

int LoadingScreen::Update()
{
    return 0;
}

int LoadingScreen::Setup(int destination)
{
    m_Destination = destination;
    return 1;
}

void LoadingScreen::SetProgress(float fraction)
{
    m_Progress = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
}
