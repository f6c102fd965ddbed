#include "KestGame/GameStates/TutorialState.h"

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Level/Level.h"

namespace
{
const TypeId kMain('m', 'a', 'i', 'n');
const TypeId kButton('b', 'u', 't', 't');
const char kSlideSound[] = "audio//effects//HUD//SlidePlayer.ogg";
} // namespace

TutorialState::TutorialState()
    : GameState("TutorialState"), m_Phase(0), m_Frame(this, 0.3075f, 0.8f), m_CurrentFrame(0), m_bBlocksLower(true),
      m_bStarted(false), m_bDone(false), m_bFrameAway(false), m_FrameLayout("Tutorials/DefaultFrame"), m_FrameDepthOffset(0),
      m_bFilterRegistered(false),
      m_FilterGame(nullptr)
{
    m_Frame.SetParent(this);
}

TutorialState::~TutorialState()
{
    if (m_bFilterRegistered && m_FilterGame && GetGame() == m_FilterGame)
        m_FilterGame->RemoveMessageFilter(&TutorialState::FilterCallback, this);
    m_SlideSound.Stop();
    m_FrameCopy = nullptr;
    m_Frame.SetParent(nullptr);
}

const TypeId* TutorialState::StaticType()
{
    static const TypeName s_Name("TutorialState");
    return &s_Name.id;
}

int TutorialState::Setup(const char* dir, const char* frameLayout, int depthOffset)
{
    m_bBlocksLower = true;
    m_bStarted = false;
    m_bDone = false;
    m_bFrameAway = false;
    m_Tutorials.SetCurrentIndex(0);
    m_FrameLayout = frameLayout ? frameLayout : DefaultFrameLayout(dir);
    m_FrameDepthOffset = depthOffset;
    m_Folder = dir ? dir : "";
    // Every page's anchor grid tests sixteen names in the library's folder: one listing answers them all.
    FileExistenceScope existence;
    // A tutorial may come up over a running level, which loads nothing new: the pages and the
    // frame bring their pictures with them.
    ScopedLoadingEnabled loading(true);
    if (!dir || !m_Tutorials.Read(dir, depthOffset) || m_Tutorials.GetCount() == 0)
        return 0;
    if (!LoadFrames())
        return 0;
    KestFileSystem* files = GetMainFileSystem();
    KestAudio* audio = GetSoundHandleAudio();
    if (audio && files && files->FileExists(kSlideSound, FileLocationBundle))
        audio->LoadSfx(KEST_ALLOC_TAG, kSlideSound, &m_SlideSound);
    for (const Tutorials::Entry& entry : m_Tutorials.GetEntries())
        entry.page->SetOwnerState(this);
    if (!m_bFilterRegistered)
        m_FilterGame = GetGame();
    if (m_FilterGame && !m_bFilterRegistered)
    {
        m_FilterGame->AddMessageFilter(&TutorialState::FilterCallback, this);
        m_bFilterRegistered = true;
    }
    return 1;
}

std::string TutorialState::DefaultFrameLayout(const char* dir)
{
    // A tutorial whose folder holds a "Frame" layout shows its pages in it, placed clear of
    // what the screen it teaches shows; the others share the default frame.
    KestFileSystem* files = GetMainFileSystem();
    if (dir && *dir && files)
    {
        const std::string own = std::string(dir) + "/Frame";
        if (files->FileExists((own + ".xml").c_str(), FileLocationBundle))
            return own;
    }
    return "Tutorials/DefaultFrame";
}

bool TutorialState::LoadFrames()
{
    cGameBase* game = GetGame();
    KestCamera* hud = game ? game->GetCamera(1) : nullptr;
    m_Frame.Load(m_FrameLayout.c_str(), 1, hud, m_FrameDepthOffset);
    // The frame's pictures and texts are drawn once played; the frame that is not in use
    // waits off the screen and the button a page does not offer is paused.
    m_Frame.PlayAnchors();
    // The second frame is a deep copy of the first, listened to by the state like the first.
    KestStrongRef<KestSceneNode> copy = m_Frame.Copy();
    m_FrameCopy = NodeCast<ScreenAlignedNodes>(copy.Get());
    if (ScreenAlignedNodes* frameCopy = m_FrameCopy.Get())
    {
        frameCopy->SetListenerRecursive(this);
        frameCopy->PlayAnchors();
        if (hud)
            KestButton::AssignCamera(frameCopy, hud);
    }
    for (int frame = 0; frame < 2; ++frame)
    {
        m_CurrentFrame = frame;
        ScreenAlignedNodes* grid = frame == 0 ? &m_Frame : m_FrameCopy.Get();
        m_NextButtons[frame] = nullptr;
        m_OkayButtons[frame] = nullptr;
        for (int i = 0; i < ScreenAlignedNodes::kAnchorCount; ++i)
        {
            KestSceneNode* main =
                grid ? FindPanel(grid->FindAnchor(i % ScreenAlignedNodes::kColumnCount, i / ScreenAlignedNodes::kColumnCount), kMain)
                     : nullptr;
            m_FrameNodes[frame][i] = main;
            if (!main)
                continue;
            if (!m_NextButtons[frame])
                m_NextButtons[frame] = main->FindChild(TypeId('n', 'e', 'x', 't'), 0, kButton);
            if (!m_OkayButtons[frame])
                m_OkayButtons[frame] = main->FindChild(TypeId('o', 'k', 'a', 'y'), 0, kButton);
        }
        HideFrame(true);
    }
    m_CurrentFrame = 0;
    RefreshButtons();
    return true;
}

void TutorialState::RefreshButtons()
{
    const bool last = m_Tutorials.GetCount() == size_t(m_Tutorials.GetCurrentIndex() + 1);
    if (KestSceneNode* okay = GetFrameButton(true))
    {
        if (last)
            okay->Play();
        else
            okay->Pause();
    }
    if (KestSceneNode* next = GetFrameButton(false))
    {
        if (last)
            next->Pause();
        else
            next->Play();
    }
}

void TutorialState::SlideFrame(bool out, bool immediate)
{
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            KestSceneNode* node = m_FrameNodes[m_CurrentFrame][row * ScreenAlignedNodes::kColumnCount + column].Get();
            // A frame that is already out stays where it is (sliding it out again would bring it home first).
            if (out && !immediate && HasPanelArrivedOut(node))
                continue;
            SlidePanel(node, out, immediate);
        }
    }
    if (!immediate && (m_SlideSound.GetStatus() & kAudioPlaying) == 0)
        m_SlideSound.Play(0.0f, true);
}

void TutorialState::ShowFrame(bool immediate)
{
    SlideFrame(false, immediate);
}

void TutorialState::HideFrame(bool immediate)
{
    SlideFrame(true, immediate);
}

void TutorialState::SwapFrames()
{
    // Without a copy the one frame serves every page.
    m_CurrentFrame = m_CurrentFrame == 0 && m_FrameCopy ? 1 : 0;
}

bool TutorialState::AreFramesIdle()
{
    return IsFrameIdle(m_CurrentFrame);
}

bool TutorialState::IsFrameIdle(int frame) const
{
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
        for (int column = 0; column < 3; ++column)
            if (IsPanelSliding(m_FrameNodes[frame & 1][row * ScreenAlignedNodes::kColumnCount + column].Get()))
                return false;
    return true;
}

void TutorialState::FollowPage(TutorialPage* page)
{
    // A page put away while it waits ('hide', or a step standing aside) takes the frame with
    // it, buttons and all, and brings it back when it shows again.
    const bool shown = page->GetState() == kSceneNodePlaying;
    if (!shown && !m_bFrameAway)
    {
        HideFrame(false);
        m_bFrameAway = true;
    }
    else if (shown && m_bFrameAway)
    {
        ShowFrame(false);
        m_bFrameAway = false;
    }
}

int TutorialState::Finish()
{
    HideFrame(false);
    if (TutorialPage* page = GetCurrentPage())
        page->SlideOut(false);
    m_bBlocksLower = false;
    m_Phase = 1;
    return 1;
}

void TutorialState::NextPage()
{
    TutorialPage* page = GetCurrentPage();
    bool ends = false;
    const char* nextName = nullptr;
    if (page)
    {
        ends = page->EndsTutorial();
        nextName = page->GetNextPageName();
        page->OnLeave();
        page->Pause();
        HideFrame(false);
    }
    SwapFrames();
    if (ends)
    {
        Finish();
        return;
    }
    TutorialPage* next = nullptr;
    if (nextName)
    {
        int index = m_Tutorials.GetCurrentIndex();
        next = m_Tutorials.FindPageByName(nextName, &index);
        if (!next)
        {
            // A next page that does not exist would leave the finished page current for ever.
            KestLog(3, "TutorialState: page '%s' not found; the tutorial ends", nextName);
            Finish();
            return;
        }
        m_Tutorials.SetCurrentIndex(index);
    }
    else
    {
        const int index = m_Tutorials.GetCurrentIndex() + 1;
        if (size_t(index) >= m_Tutorials.GetCount())
        {
            Finish();
            return;
        }
        m_Tutorials.SetCurrentIndex(index);
        next = m_Tutorials.GetPage(index);
    }
    m_bFrameAway = false;
    if (next)
    {
        next->Show();
        ShowFrame(false);
    }
    RefreshButtons();
}

int TutorialState::Update()
{
    if (m_Tutorials.GetCount() == 0)
        return 0;
    if (IsAbandoned())
    {
        m_bDone = true;
        return 0;
    }
    if (m_bActive && !m_bStarted)
    {
        m_bStarted = true;
        if (TutorialPage* page = GetCurrentPage())
        {
            page->Show();
            ShowFrame(false);
        }
    }
    if (m_Phase == 1)
    {
        // Both frames: the one that was current when the tutorial ended slides out as well.
        if (!m_bDone && AreFramesIdle() && IsFrameIdle(m_CurrentFrame ^ 1))
        {
            m_bDone = true;
            cGameBase* game = GetGame();
            // Read to its end: a screen that shows it once leaves it away from now on.
            if (game)
                game->MarkTutorialDismissed(m_Folder.c_str());
            Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
            if (level)
            {
                static const TypeName s_Complete("TutorialComplete");
                level->HandleMessage(StaticType(), &s_Complete.id);
            }
        }
    }
    else if (m_bActive)
    {
        TutorialPage* page = GetCurrentPage();
        if (page && page->Update() == 0)
            NextPage();
        else if (page)
            FollowPage(page);
    }
    return m_bDone ? 0 : 1;
}

bool TutorialState::BlocksLowerStates()
{
    TutorialPage* page = m_Phase == 0 ? GetCurrentPage() : nullptr;
    return page ? page->BlocksLowerLayers() : m_bBlocksLower;
}

int TutorialState::FilterCallback(void* context, GameState* state, const TypeId* sender, const TypeId* message)
{
    TutorialState* self = static_cast<TutorialState*>(context);
    TutorialPage* page = self && self->m_Phase == 0 ? self->GetCurrentPage() : nullptr;
    return page ? page->MatchesFilter(state, sender, message) : 0;
}

int TutorialState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    cGameBase* game = GetGame();
    if (game && game->FilterStateMessage(this, sender, message) == 1)
        return 1;
    if (m_bActive && AreFramesIdle() && sender && message)
    {
        if (TutorialPage* page = GetCurrentPage())
            page->HandleMessage(sender, message);
        KestSceneNode* okay = GetFrameButton(true);
        KestSceneNode* next = GetFrameButton(false);
        const bool frameButton = (okay && *sender == okay->GetName()) || (next && *sender == next->GetName());
        if (*message == ButtonReleaseMessageId() && frameButton && m_Phase == 0)
        {
            if (game)
                game->PlayButtonSound(*sender);
            NextPage();
            return 1;
        }
    }
    return GameState::HandleMessage(sender, message);
}
