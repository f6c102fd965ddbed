/*
 * Asks for a store review on a sliding panel and passes the answer to the game. Setup binds the
 * layout and parks the panel hidden, Show slides it in, and OnButton maps three buttons to three
 * game calls before the shared sound and close. Unlike the plain notice it can also play a
 * background, chosen at Setup.
 */
#include "KestGame/GameStates/RateMyAppState.h"

#include "KestEngine/Base/Online/KestOnline.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <cstdio>
#include <vector>

namespace
{
const char kReviewAddress[] =
    "https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
    "?id=%s&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
const size_t kScratchBytes = 16 * 1024;
} // namespace

RateMyAppState::RateMyAppState() : NoticeState("RateMyAppState", "UI/RateMyAppState/", 1), m_bShowBackground(false)
{
}

const TypeId* RateMyAppState::StaticType()
{
    static const TypeName s_Name("RateMyAppState");
    return &s_Name.id;
}

int RateMyAppState::Setup(int showBackground)
{
    m_bShowBackground = showBackground != 0;
    LoadAndBind();
    KestSceneNode* main = m_Main.Get();
    m_Background = main ? main->FindChild(TypeId('b', 'g', 'r', ' '), 0, TypeId('p', 'r', 'i', 'm')) : nullptr;
    SlidePanel(m_Panel.Get(), true, true);
    m_bShowPending = true;
    return 1;
}

void RateMyAppState::Show()
{
    KestSceneNode* panel = m_Panel.Get();
    if (panel)
    {
        // The sound belongs to the panel, so a layout without one stays silent.
        if (cGameBase* game = GetGame())
            game->GetUISound(cGameBase::kSoundSlideInCounter).Play(0.0f, true);
        // Jumps to the hidden end first, so the animated slide-in on the next line starts from
        // there wherever the panel rested.
        SlidePanel(panel, true, true);
        SlidePanel(panel, false, false);
    }
    if (KestSceneNode* background = m_Background.Get())
    {
        if (m_bShowBackground)
            background->Play();
        else
            background->Pause();
    }
    m_bClosing = false;
    m_bBlocks = true;
    m_bBlocked = false;
}

void RateMyAppState::Close()
{
    m_bBlocks = false;
    SlidePanel(m_Panel.Get(), true, false);
    m_bClosing = true;
}

int RateMyAppState::OpenReviewPage()
{
    cGameBase* game = GetGame();
    KestOnline* online = GetStateOnline();
    if (!game || !online)
        return 0;
    std::vector<char> address(kScratchBytes);
    const int length = std::snprintf(address.data(), address.size(), kReviewAddress, game->GetAppStoreId().c_str());
    // snprintf returns the length the whole address needs: 16384 or more means it was cut to fit
    // the buffer, and a cut address is not opened.
    if (length < 0 || size_t(length) >= address.size())
        return 0;
    return online->OpenURL(address.data()) == 1 ? 1 : 0;
}

int RateMyAppState::OnButton(const TypeId& button)
{
    cGameBase* game = GetGame();
    if (button == TypeId('y', 'e', 's', ' '))
    {
        // The answer counts only when the review page opened; the pop-up closes either way.
        if (OpenReviewPage() && game)
            game->OnRateAppAccepted();
    }
    else if (button == TypeId('n', 'o', ' ', ' '))
    {
        if (game)
            game->OnRateAppDeclined();
    }
    else if (button == TypeId('l', 'a', 't', 'e'))
    {
        if (game)
            game->OnRateAppLater();
    }
    else
        return 0;
    // Reached only by the three known answers; another button has already returned 0 and leaves
    // the panel open.
    if (game)
        game->PlayButtonSound(button);
    Close();
    return 1;
}
