#pragma once
// The hunt's loading screen: it covers every change of destination (front end, a hunt, test
// mode) while a loader thread runs the game's start of play and waits for the GL uploads it
// caused. The main thread meanwhile draws a layout chosen by context, one loading tip after
// the other, a segmented progress bar and, on the way into a hunt, the coming contract.
//
// Threads: Setup, Update, the bar, the tips and UploadProgressCallback run on the main thread;
// LoaderThreadMain is the only code of the loader thread, let go by the update that starts the
// loading; once it has run the start of play it registers its own frame callback and waits
// for the frame without pending uploads. The two share a LoaderHandOff that
// holds their events, so the screen may be deleted while the loader is still signalling.
// The nodes and sound handles the start of play builds on the loader are bound in the
// hand-off's load batch: the main thread's timers and the sound managers leave them alone
// until the screen has joined the loader and published the batch.

#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/LoadingScreen.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <vector>

class KestGridNode;
class KestLoadBatch;
class KestPrimitiveHandle;
struct LoaderHandOff;

class DabbetHunterLoadingScreenThreaded : public LoadingScreen
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    enum Phase
    {
        kPhaseCover = 0,
        kPhaseStartLoading = 3,
        kPhaseLoading = 4,
        kPhaseFinished = 6,
    };
    /// Each tip stays at least this long; the last one at least kLastTipSeconds.
    static constexpr float kTipSeconds = 1.25f;
    static constexpr float kLastTipSeconds = 0.4f;
    /// The upload callback moves the bar only once the earlier loading has reached this.
    static constexpr float kUploadProgressStart = 0.66f;

    /// firstScreen: the process's first loading screen (the splash layout).
    explicit DabbetHunterLoadingScreenThreaded(bool firstScreen);
    /// Ends the loader (EndLoader): it uses this screen while it runs its start of play.
    ~DabbetHunterLoadingScreenThreaded() override;

    void OnLastStrongRelease() override {}
    int GetStatus() override { return m_Status; }
    /// 1 while the screen runs, 0 from the finishing frame on.
    int Update() override;
    bool BlocksLowerStates() override { return true; }
    bool DeleteWhenFinished() override { return true; }
    /// The events, the loader thread, the layout, the tips and the bar; 1.
    int Setup(int destination) override;
    /// Lets go of the hand-off (once): a loader still waiting for its start leaves without
    /// loading, one running its start of play is waited for, and no longer for the uploads.
    void EndLoader() override;
    /// Finished states may be deleted only once this screen covers the display.
    bool CanReleaseFinishedStates() override { return m_bCovering; }
    /// Adds segments to the bar up to progress x the segments that fit; never removes any.
    virtual void UpdateProgressBar();

    /// The graphics system's pending-upload report, moving the progress from 0.66 to 1.0.
    void OnUploadsPending(int pending);
    /// True while the loader thread works on without needing a frame: from the start signal
    /// until the start of play has returned, and from the frame that completed its uploads until
    /// it has signalled done. A caller that steps the frames on a hand-set clock waits while
    /// this holds, so that the clock stands still while the loader builds. The game itself never
    /// asks: the scripted runs of the whole game on its data (the program-path tests) step their
    /// frames by it.
    bool IsLoaderWorking() const;

    int GetPhase() const { return m_Phase; }
    bool IsFirstScreen() const { return m_bFirstScreen; }
    bool IsContextLayout() const { return m_bContextLayout; }
    int GetInitialUploadCount() const { return m_InitialUploadCount; }
    int GetTipCount() const { return int(m_Tips.size()); }
    int GetTipIndex() const { return m_TipIndex; }
    KestSceneNode* GetTip(int index) const;
    KestGridNode* GetSegmentGrid() const;
    ScreenAlignedNodes& GetLayout() { return m_Layout; }
    /// The node the coming contract is shown under ('kill' of the bottom-centre anchor).
    KestSceneNode* GetContractNode() const { return m_ContractNode.Get(); }
    /// The coming contract, bound under the contract node; filled only on the way into a hunt.
    DabbetHunterContractPane& GetContractPane() { return m_ContractPane; }
    /// True when no loader thread could be made and the start of play runs on the main thread.
    bool LoadsOnMainThread() const { return m_bLoadOnMainThread; }
    /// What the loader binds while it builds, held back until published; null without a loader.
    KestLoadBatch* GetLoadBatch() const;

protected:
    /// Pause (false) or play the game's first two cameras.
    void SetCamerasPlaying(bool playing);
    /// Switches engine timers 1, 2, 3, 5 and 6 on or off.
    void SetLoadingTimersEnabled(bool enabled);
    /// The tips, the bar and the contract node of the layout's middle and bottom centre anchors.
    void BindNodes();
    void BindAnchor(KestSceneNode* anchor, bool tips);
    /// Phase 4's tips; true while they keep the screen up.
    bool UpdateTips();
    /// Lets the loader go (once).
    void SignalStart();
    /// The done event seen (or the start of play run here); true once the loader is over.
    bool IsLoaderDone();
    /// Joins the loader thread, then publishes what it built (main thread).
    void JoinLoader();
    /// Plays the cameras and timers again; status 3.
    void Finish();

    int m_Phase;
    int m_Status;
    bool m_bCovering;
    bool m_bFirstScreen;
    bool m_bContextLayout;
    bool m_bStartSignalled;  // the loader has been let go (or told to leave)
    bool m_bLoaderDone;
    bool m_bLoadOnMainThread;
    int m_InitialUploadCount;  // main thread only (the upload callback runs there)
    bool m_bUploadsDone;       // main thread only: the upload callback has seen none pending
    LoaderHandOff* m_HandOff;
    RefHolder m_Thread;  // strong
    ScreenAlignedNodes m_Layout;
    std::vector<KestStrongRef<KestSceneNode> > m_Tips;
    int m_TipIndex;
    float m_TipTimer;
    KestStrongRef<KestSceneNode> m_BarExtent;
    KestStrongRef<KestSceneNode> m_SegmentGrid;
    KestStrongRef<KestSceneNode> m_SegmentTemplate;
    KestStrongRef<KestSceneNode> m_ContractNode;
    DabbetHunterContractPane m_ContractPane;
};

/// Body of the loader thread (argument: the screen's LoaderHandOff): waits for the start event,
/// runs the start of play, waits for the GL uploads to finish, signals the done event; 0.
int LoaderThreadMain(void* handOff);
/// The frame callback the loader registers: the pending GL uploads, reported to the
/// "LoadingScreen" state when it is the hunt's threaded one.
void UploadProgressCallback(int pending);
