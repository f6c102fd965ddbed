#pragma once
// "TutorialState": shows the pages of a tutorial in turn inside a sliding frame with 'next'
// and 'okay' buttons, holds back the messages a page's filter does not await (through the
// game's message filters) and tells the current level "TutorialComplete" once done.
//
// The frame layout is loaded once (a child of the state) and copied: the two frames take
// turns, so that the outgoing frame slides out while the incoming one slides in.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/GameStates/Tutorials.h"

#include <atomic>
#include <string>

class TutorialState : public GameState
{
public:
    TutorialState();
    /// Removes the message filter when it was registered.
    ~TutorialState() override;
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// Filtered messages are swallowed; while active and the frame is idle the page sees the
    /// message, and the frame's 'next'/'okay' release goes to the next page.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// 0 once done (or without pages).
    int Update() override;
    /// The current page's blocking flag, else the state's.
    bool BlocksLowerStates() override;
    bool DeleteWhenFinished() override { return true; }

    /// Reads "<dir>/Tutorials.xml" (frame layout null: the tutorial's own "<dir>/Frame" when
    /// its folder has one, else "Tutorials/DefaultFrame"); 0 when the file is missing or gives
    /// no page, else 1 with the filter registered.
    virtual int Setup(const char* dir, const char* frameLayout, int depthOffset);
    virtual int Finish();
    virtual bool LoadFrames();
    virtual void ShowFrame(bool immediate);
    virtual void HideFrame(bool immediate);
    /// The other frame becomes current, with its buttons.
    virtual void SwapFrames();
    virtual bool AreFramesIdle();
    virtual void NextPage();

    Tutorials& GetTutorials() { return m_Tutorials; }
    TutorialPage* GetCurrentPage() const { return m_Tutorials.GetPage(m_Tutorials.GetCurrentIndex()); }
    bool IsDone() const { return m_bDone; }
    /// The folder the tutorial was read from ("Tutorials/BountyBoard").
    const std::string& GetFolder() const { return m_Folder; }

    /// The hunt or screen the tutorial teaches has gone: the state finishes on its next update,
    /// without telling any level it was completed. Safe to call from the loader thread.
    void Abandon() { m_bAbandoned.store(true, std::memory_order_release); }
    bool IsAbandoned() const { return m_bAbandoned.load(std::memory_order_acquire); }
    bool IsFilterRegistered() const { return m_bFilterRegistered; }
    /// The current frame's 'okay' (true) or 'next' button, or null.
    KestSceneNode* GetFrameButton(bool okay) const { return GetFrameButton(m_CurrentFrame, okay); }
    /// Frame 0's or 1's button.
    KestSceneNode* GetFrameButton(int frame, bool okay) const
    {
        return (okay ? m_OkayButtons : m_NextButtons)[frame & 1].Get();
    }
    /// The current frame: 0 (the layout as loaded) or 1 (its copy).
    int GetCurrentFrame() const { return m_CurrentFrame; }
    /// The 'main' node of a frame's anchor (row x 5 + column), or null.
    KestSceneNode* GetFrameNode(int frame, int index) const
    {
        return index >= 0 && index < ScreenAlignedNodes::kAnchorCount ? m_FrameNodes[frame & 1][index].Get() : nullptr;
    }
    ScreenAlignedNodes* GetFrameCopy() const { return m_FrameCopy.Get(); }
    KestSfxHandle& GetSlideSound() { return m_SlideSound; }

private:
    /// The frame a tutorial without a named frame shows its pages in.
    static std::string DefaultFrameLayout(const char* dir);
    static int FilterCallback(void* context, GameState* state, const TypeId* sender, const TypeId* message);
    void RefreshButtons();
    /// Slides the current frame's nine left and centre 'main' nodes; the slide sound when not immediate.
    void SlideFrame(bool out, bool immediate);
    /// No 'main' node of the frame's nine left and centre anchors is sliding.
    bool IsFrameIdle(int frame) const;
    /// The frame slides out while the current page is put away and back when it shows again.
    void FollowPage(TutorialPage* page);

    int m_Phase;
    Tutorials m_Tutorials;
    ScreenAlignedNodes m_Frame;
    KestStrongRef<ScreenAlignedNodes> m_FrameCopy;
    KestStrongRef<KestSceneNode> m_NextButtons[2];
    KestStrongRef<KestSceneNode> m_OkayButtons[2];
    KestStrongRef<KestSceneNode> m_FrameNodes[2][ScreenAlignedNodes::kAnchorCount];
    int m_CurrentFrame;
    KestSfxHandle m_SlideSound;
    bool m_bBlocksLower;
    bool m_bStarted;
    bool m_bDone;
    bool m_bFrameAway;
    std::atomic<bool> m_bAbandoned{false};
    std::string m_FrameLayout;
    std::string m_Folder;
    int m_FrameDepthOffset;
    bool m_bFilterRegistered;
    cGameBase* m_FilterGame;
};
