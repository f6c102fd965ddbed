#pragma once
// "TutorialState": shows the pages of a tutorial in turn inside a sliding frame with 'next'
// and 'okay' buttons, holds back the messages a page's filter does not await (through the
// game's message filters) and tells the current level "TutorialComplete" once done.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/GameStates/Tutorials.h"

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

    /// Reads "<dir>/Tutorials.xml" (frame layout null: "Tutorials/DefaultFrame"); 0 when the
    /// file is missing or gives no page, else 1 with the filter registered.
    virtual int Setup(const char* dir, const char* frameLayout, int depthOffset);
    virtual int Finish();
    virtual bool LoadFrames();
    virtual void ShowFrame(bool immediate);
    virtual void HideFrame(bool immediate);
    virtual void SwapFrames() {}
    virtual bool AreFramesIdle();
    virtual void NextPage();

    Tutorials& GetTutorials() { return m_Tutorials; }
    TutorialPage* GetCurrentPage() const { return m_Tutorials.GetPage(m_Tutorials.GetCurrentIndex()); }
    bool IsDone() const { return m_bDone; }
    bool IsFilterRegistered() const { return m_bFilterRegistered; }
    /// The frame's 'okay' (true) or 'next' button, or null.
    KestSceneNode* GetFrameButton(bool okay) const { return okay ? m_Okay.Get() : m_Next.Get(); }

private:
    static int FilterCallback(void* context, GameState* state, const TypeId* sender, const TypeId* message);
    void RefreshButtons();

    int m_Phase;
    Tutorials m_Tutorials;
    ScreenAlignedNodes m_Frame;
    KestStrongRef<KestSceneNode> m_Next;
    KestStrongRef<KestSceneNode> m_Okay;
    KestStrongRef<KestSceneNode> m_FrameNodes[ScreenAlignedNodes::kAnchorCount];
    bool m_bBlocksLower;
    bool m_bStarted;
    bool m_bDone;
    std::string m_FrameLayout;
    bool m_bFilterRegistered;
    cGameBase* m_FilterGame;
};
