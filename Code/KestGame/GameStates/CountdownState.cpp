/*
 * Drives the count-in from one float, m_Remaining, which starts at 4 and loses the frame time in
 * each active Update. A count is shown when the value drops through a whole second, and the float
 * runs on below zero to time the stretch after "GO!". Setup must load before it binds and bind
 * before it resets, since Reset works on the bound text and page.
 */
#include "KestGame/GameStates/CountdownState.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Level/Level.h"

#include <cmath>
#include <cstdio>

CountdownState::CountdownState()
    : GameState("Countdown"), m_Anchors(this, 0.3075f, 0.8f), m_Remaining(4.0f), m_bFinished(false),
      m_bGoShown(false)
{
    m_Shown[0] = 0;
}

CountdownState::~CountdownState()
{
}

const TypeId* CountdownState::StaticType()
{
    static const TypeName s_Name("Countdown");
    return &s_Name.id;
}

int CountdownState::Setup()
{
    LoadUI(0);
    BindNodes();
    Reset();
    return 1;
}

void CountdownState::LoadUI(int reload)
{
    cGameBase* game = GetGame();
    m_Anchors.Load("UI/CountdownState/CountdownState", reload, game ? game->GetCamera(1) : nullptr, 0);
}

void CountdownState::BindNodes()
{
    SlideTransitionNode* middle = m_Anchors.FindAnchor(2, 1);
    const TypeId sfx('s', 'f', 'x', ' ');
    // The 'sfx ' type asked for here is what the cast to KestSfxHandle in Update relies on.
    m_Tick = middle ? middle->FindChild(TypeId('t', 'i', 'c', 'k'), 0, sfx) : nullptr;
    m_Start = middle ? middle->FindChild(TypeId('s', 't', 'a', 'r'), 0, sfx) : nullptr;
    m_Page = FindPanel(middle, TypeId('p', 'a', 'g', 'e'));
    KestSceneNode* page = m_Page.Get();
    m_Text = page ? page->FindChild(TypeId('c', 'o', 'u', 'n'), 0, TypeId()) : nullptr;
}

void CountdownState::Reset()
{
    m_Remaining = 4.0f;
    m_bFinished = false;
    m_bGoShown = false;
    m_Shown[0] = 0;
    if (KestSceneNode* text = m_Text.Get())
        text->Play();
    SlidePanel(m_Page.Get(), true, true);
}

void CountdownState::NotifyLevel()
{
    cGameBase* game = GetGame();
    Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
    if (level)
    {
        static const TypeId s_Complete('c', 'o', 'm', 'p');
        level->HandleMessage(StaticType(), &s_Complete);
    }
}

int CountdownState::Update()
{
    if (!m_bActive)
        return 1;
    if (m_bFinished)
    {
        NotifyLevel();
        return 0;
    }
    const float c = GetStateFrameSeconds();
    const float d = m_Remaining;
    const int whole = int(std::floor(d));
    // True in the frame that crosses a whole second. With d = 3.01 and c = 0.02 the floor goes
    // from 3 to 2, so "3" is shown. The first crossing, from 4.0, has whole = 4 and is left out by
    // the last test, which gives the silent first second. A frame that crosses two seconds shows
    // only the higher count.
    if (!m_bFinished && !m_bGoShown && std::floor(d - c) < std::floor(d) && whole <= 3)
    {
        KestSfxHandle* sound = static_cast<KestSfxHandle*>(whole == 0 ? m_Start.Get() : m_Tick.Get());
        if (sound)
        {
            // A tick still playing from the previous count is stopped first so that it starts
            // over.
            if (sound->GetState() == kSceneNodePlaying)
                sound->Stop(0.0f);
            sound->Play(0.0f, true);
        }
        char text[16];
        if (whole >= 1)
            std::snprintf(text, sizeof(text), "%d", whole);
        else
        {
            std::snprintf(text, sizeof(text), "%s", "GO!");
            m_bGoShown = true;
            cGameBase* game = GetGame();
            if (World* world = game ? game->FindWorldState() : nullptr)
                world->GetTimeControl().Resume();
        }
        std::snprintf(m_Shown, sizeof(m_Shown), "%s", text);
        if (KestSceneNode* count = m_Text.Get())
            KestFontHandleBase::SetText(count, "%s", text);
        // A layout without the page shows nothing; the count goes on.
        if (KestSceneNode* page = m_Page.Get())
        {
            // The page is put out at once and then slid in, so each count makes its own entrance.
            SlidePanel(page, true, true);
            SlidePanel(page, false, false);
        }
    }
    // This tests the value from before the subtraction: the update after the one that reaches -1
    // sets the flag, and the one after that tells the level and finishes.
    if (d <= -1.0f)
        m_bFinished = true;
    m_Remaining = d - c;
    return 1;
}

int CountdownState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // These pause and resume only the scene node; the count itself stands still through the
    // m_bActive test in Update.
    if (message && *message == GameStateDeactivateId())
        Pause();
    else if (message && *message == GameStateReactivateId())
        Play();
    (void)sender;
    return 0;
}
