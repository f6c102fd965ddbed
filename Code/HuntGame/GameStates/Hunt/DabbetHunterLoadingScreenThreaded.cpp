#include "HuntGame/GameStates/Hunt/DabbetHunterLoadingScreenThreaded.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Misc/Threading/KestLoadBatch.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <atomic>
#include <cmath>
#include <mutex>

using ScreenSupport::Child;

namespace
{
/// How far the loader thread has come, in order.
enum LoaderStage
{
    kLoaderWaitingForStart = 0,
    kLoaderRunningPlay,
    kLoaderWaitingForUploads,
    kLoaderFinished,
};
} // namespace

/// What the screen and its loader thread share. Each holds it and the last to let go deletes
/// it, so the loader's signals never reach an event the screen has already freed.
struct LoaderHandOff
{
    RefHolder m_Start;    // strong: the main thread signals it in phase 3
    RefHolder m_Done;     // strong: the loader signals it when the uploads are done
    RefHolder m_PlayRun;  // strong: the loader signals it when the start of play has returned
    /// Strong: signalled by the graphics system once no upload is pending, or by a screen that
    /// goes before then, so the loader never waits on frames that will not come.
    RefHolder m_Uploads;
    /// What the start of play builds on the loader; the screen publishes it on the main thread
    /// once the loader is done with it.
    KestStrongRef<KestLoadBatch> m_Batch;
    /// Null once the screen has gone: the loader then leaves without touching it.
    std::atomic<DabbetHunterLoadingScreenThreaded*> m_Screen{nullptr};
    std::atomic<int> m_Holders{2};
    /// A LoaderStage: the loader moves it on, the screen reads it.
    std::atomic<int> m_Stage{kLoaderWaitingForStart};
};

namespace
{
const int kLoadingTimers[] = {1, 2, 3, 5, 6};
const TypeId kGrid('g', 'r', 'i', 'd');
const TypeId kInner('i', 'n', 'n', 'e');
const TypeId kItem('i', 't', 'e', 'm');
const TypeId kKill('k', 'i', 'l', 'l');

void ReleaseHandOff(LoaderHandOff* handOff)
{
    if (handOff->m_Holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    handOff->m_Start.Unlink(kRefStrong);
    handOff->m_Done.Unlink(kRefStrong);
    handOff->m_PlayRun.Unlink(kRefStrong);
    handOff->m_Uploads.Unlink(kRefStrong);
    delete handOff;
}

KestEventBase* Event(RefHolder& holder)
{
    return static_cast<KestEventBase*>(holder.object);
}

cGameBase* Game()
{
    return GetGame();
}

/// Held while a loading screen runs the start of play, on its loader or on the main thread:
/// two screens on the stack never run it at once.
std::mutex& StartOfPlayLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}
} // namespace

const TypeName& DabbetHunterLoadingScreenThreaded::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterLoadingScreenThreaded");
    return s_Name;
}

DabbetHunterLoadingScreenThreaded::DabbetHunterLoadingScreenThreaded(bool firstScreen)
    : m_Phase(kPhaseCover),
      m_Status(kStatusKeep),
      m_bCovering(false),
      m_bFirstScreen(firstScreen),
      m_bContextLayout(false),
      m_bStartSignalled(false),
      m_bLoaderDone(false),
      m_bLoadOnMainThread(false),
      m_InitialUploadCount(0),
      m_bUploadsDone(false),
      m_HandOff(nullptr),
      m_Layout(this, 0.3075f, 0.8f),
      m_TipIndex(-1),
      m_TipTimer(0.0f)
{
}

DabbetHunterLoadingScreenThreaded::~DabbetHunterLoadingScreenThreaded()
{
    EndLoader();
    m_Thread.Unlink(kRefStrong);
}

void DabbetHunterLoadingScreenThreaded::EndLoader()
{
    if (!m_HandOff)
        return;
    if (!m_bStartSignalled)
    {
        // The loader still waits for its start: it leaves without loading.
        m_HandOff->m_Screen.store(nullptr, std::memory_order_release);
        Event(m_HandOff->m_Start)->Signal();
        m_bStartSignalled = true;
    }
    else if (!m_bLoaderDone)
    {
        // Ended mid-load (shutdown): the start of play uses this screen until it returns,
        // then the loader stops waiting for uploads no frame may complete any more.
        KestLog(1, "EndLoader: the start of play still runs on the loader; waiting for it to end");
        Event(m_HandOff->m_Uploads)->Signal();
    }
    JoinLoader();
    ReleaseHandOff(m_HandOff);
    m_HandOff = nullptr;
    // Nothing loads for this screen any more, here or on another thread.
    m_bLoaderDone = true;
}

KestLoadBatch* DabbetHunterLoadingScreenThreaded::GetLoadBatch() const
{
    return m_HandOff ? m_HandOff->m_Batch.Get() : nullptr;
}

void DabbetHunterLoadingScreenThreaded::JoinLoader()
{
    if (!m_HandOff || !m_Thread.object)
        return;
    JoinThreadFor(&m_Thread);
    // The loader is over: what it built is the main thread's now.
    if (m_HandOff->m_Batch)
        m_HandOff->m_Batch->Publish();
}

int DabbetHunterLoadingScreenThreaded::Setup(int destination)
{
    LoaderHandOff* handOff = new LoaderHandOff();
    handOff->m_Screen.store(this, std::memory_order_release);
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    ThreadServices* threads = factories ? factories->GetThreadServices() : nullptr;
    const bool events = CreateEventFor("LoadingScreenStart", &handOff->m_Start) && handOff->m_Start.object &&
                        CreateEventFor("LoadingScreenDone", &handOff->m_Done) && handOff->m_Done.object &&
                        CreateEventFor("LoadingScreenPlayRun", &handOff->m_PlayRun) && handOff->m_PlayRun.object &&
                        CreateEventFor("LoadingScreenUploads", &handOff->m_Uploads) && handOff->m_Uploads.object;
    handOff->m_Batch = new KestLoadBatch();
    // A hunt loaded into the World that lives already (the hunt again, the next one) resets
    // that World's level and HUD, whose nodes the main thread steps meanwhile: it loads there.
    cGameBase* current = Game();
    const bool worldLives = destination != kLoadToFrontEnd && current && current->FindWorldState();
    if (!worldLives && events && threads &&
        threads->CreateThread("LoadingScreen", &LoaderThreadMain, handOff, 1, &m_Thread))
        m_HandOff = handOff;
    else
    {
        // Without a thread the start of play runs on the main thread in phase 3.
        if (!worldLives)
            KestLog(3, "DabbetHunterLoadingScreenThreaded: no loader thread; the game loads on the main thread");
        m_bLoadOnMainThread = true;
        handOff->m_Holders.store(1, std::memory_order_relaxed);
        ReleaseHandOff(handOff);
    }

    m_Destination = destination;
    cGameBase* game = Game();
    if (game)
    {
        game->GetMusicMgr().StopTrack();
        game->GetMusicMgr().StopAndRelease();
    }
    m_bContextLayout = !m_bFirstScreen;

    const char* base = "UI/LoadingScreens/LoadingScreenSplash";
    if (!m_bFirstScreen)
        base = destination != kLoadToFrontEnd ? "UI/LoadingScreens/LoadingScreenDefault"
                                              : "UI/LoadingScreens/LoadingScreenFrontend";
    ResourceTracker* tracker = GetEngine() ? GetEngine()->GetResourceTracker() : nullptr;
    const bool loading = tracker ? tracker->IsLoadingEnabled() : true;
    if (tracker)
        tracker->SetLoadingEnabled(true);
    // Setup runs once, on a layout that holds nothing yet.
    m_Layout.Load(base, 0, game ? game->GetCamera(1) : nullptr, 0);
    if (tracker)
        tracker->SetLoadingEnabled(loading);
    m_Layout.PlayAnchors();
    BindNodes();

    m_bCovering = false;
    // On the way into a hunt the coming contract counts up while the game loads.
    if (m_ContractNode && destination != kLoadToFrontEnd)
    {
        m_ContractPane.Fill(DabbetHunterContractPane::kModeLoadingScreen);
        m_ContractPane.StartAnimation();
    }
    m_TipIndex = -1;
    m_TipTimer = 0.0f;
    if (!m_Tips.empty())
    {
        m_TipIndex = 0;
        m_Tips[0]->Play();
    }
    UpdateProgressBar();
    return 1;
}

void DabbetHunterLoadingScreenThreaded::BindNodes()
{
    m_Tips.clear();
    BindAnchor(m_Layout.FindAnchor(2, 1), true);
    BindAnchor(m_Layout.FindAnchor(2, 2), false);
    m_ContractNode = Child(m_Layout.FindAnchor(2, 2), kKill);
    if (m_ContractNode)
        m_ContractPane.Bind(m_ContractNode.Get());
}

void DabbetHunterLoadingScreenThreaded::BindAnchor(KestSceneNode* anchor, bool tips)
{
    if (!anchor)
        return;
    if (tips)
    {
        if (KestSceneNode* holder = Child(anchor, kGrid))
        {
            KestScopedLock lock(holder->GetChildren().GetLock());
            for (RefList<KestSceneNode>::Iterator it = holder->GetChildren().Begin(); !it.AtEnd(); it.Next())
            {
                it.Get()->Pause();
                m_Tips.push_back(KestStrongRef<KestSceneNode>(it.Get()));
            }
        }
    }
    if (!m_BarExtent)
        m_BarExtent = Child(anchor, kInner, *KestPrimitiveHandle::StaticType());
    if (!m_SegmentGrid)
    {
        m_SegmentGrid = Child(anchor, kGrid, *KestGridNode::StaticType());
        if (KestSceneNode* item = Child(m_SegmentGrid.Get(), kItem))
        {
            m_SegmentTemplate = item;
            item->SetParent(nullptr);
            KestSceneNode::SetVisible(item, false);
        }
    }
}

KestSceneNode* DabbetHunterLoadingScreenThreaded::GetTip(int index) const
{
    return index >= 0 && index < int(m_Tips.size()) ? m_Tips[size_t(index)].Get() : nullptr;
}

KestGridNode* DabbetHunterLoadingScreenThreaded::GetSegmentGrid() const
{
    return static_cast<KestGridNode*>(m_SegmentGrid.Get());
}

void DabbetHunterLoadingScreenThreaded::UpdateProgressBar()
{
    KestPrimitiveHandle* bar = static_cast<KestPrimitiveHandle*>(m_BarExtent.Get());
    KestGridNode* grid = GetSegmentGrid();
    KestSceneNode* segment = m_SegmentTemplate.Get();
    if (!bar || bar->GetNumPrimitives() < 1 || !grid || !segment)
        return;
    const float spacing = grid->GetSpacing().x;
    // A grid without a positive spacing has room for no segment (and would divide by zero).
    if (!(spacing > 0.0f))
        return;
    const float width = bar->GetPrimitiveAddress(0)->m_Transform.GetScale().x * bar->GetScale()[0] * 2.0f;
    const int capacity = int(std::floor(width / spacing));
    const int wanted = int(std::lround(GetProgress() * float(capacity)));
    while (grid->GetChildCount() < wanted)
    {
        KestStrongRef<KestSceneNode> copy = segment->Copy();
        if (!copy)
        {
            LogError("DabbetHunterLoadingScreenThreaded: a bar segment could not be copied");
            return;
        }
        KestSceneNode::SetVisible(copy.Get(), true);
        copy->SetParent(grid);
    }
}

void DabbetHunterLoadingScreenThreaded::SetCamerasPlaying(bool playing)
{
    cGameBase* game = Game();
    for (int i = 0; game && i < 2; ++i)
        ScreenSupport::SetPlaying(game->GetCamera(i), playing);
}

void DabbetHunterLoadingScreenThreaded::SetLoadingTimersEnabled(bool enabled)
{
    EngineCore* engine = GetEngine();
    for (int index : kLoadingTimers)
    {
        KestTimer* timer = engine ? engine->GetTimer(index) : nullptr;
        if (!timer)
            continue;
        if (enabled)
            timer->Enable();
        else
            timer->Disable();
    }
}

int DabbetHunterLoadingScreenThreaded::Update()
{
    m_ContractPane.Update(GetStateFrameSeconds());
    switch (m_Phase)
    {
    case kPhaseCover:
        SetCamerasPlaying(false);
        m_bCovering = true;
        m_Phase = 1;
        return 1;
    case 1:
    case 2:
        // The screen is drawn for three frames before any loading starts.
        ++m_Phase;
        return 1;
    case kPhaseStartLoading:
        SetLoadingTimersEnabled(false);
        if (m_bStartSignalled)
        {
            // The loader was ended before its start (EndLoader): there is nothing to load.
            m_Phase = kPhaseLoading;
            return 1;
        }
        if (m_HandOff)
            SignalStart();
        else if (cGameBase* game = Game())
        {
            m_bStartSignalled = true;
            std::lock_guard<std::mutex> lock(StartOfPlayLock());
            game->StartPlay(this);
            m_bLoaderDone = true;
        }
        else
        {
            m_bStartSignalled = true;
            m_bLoaderDone = true;
        }
        m_Phase = kPhaseLoading;
        return 1;
    case kPhaseLoading:
        UpdateProgressBar();
        if (UpdateTips())
            return 1;
        if (!IsLoaderDone())
            return 1;
        Finish();
        return 0;
    default:
        return 0;
    }
}

bool DabbetHunterLoadingScreenThreaded::UpdateTips()
{
    const int count = int(m_Tips.size());
    if (count == 0)
        return false;
    if (m_TipIndex < count && m_TipTimer > kTipSeconds)
    {
        ++m_TipIndex;
        if (m_TipIndex < count)
        {
            m_TipTimer = 0.0f;
            m_Tips[size_t(m_TipIndex - 1)]->Pause();
            m_Tips[size_t(m_TipIndex)]->Play();
        }
    }
    m_TipTimer += GetStateFrameSeconds();
    return m_TipIndex < count - 1 || m_TipTimer < kLastTipSeconds;
}

void DabbetHunterLoadingScreenThreaded::SignalStart()
{
    if (!m_HandOff || m_bStartSignalled)
        return;
    m_bStartSignalled = true;
    Event(m_HandOff->m_Start)->Signal();
}

bool DabbetHunterLoadingScreenThreaded::IsLoaderDone()
{
    if (!m_bLoaderDone && m_HandOff && Event(m_HandOff->m_Done)->TryWait())
    {
        m_bLoaderDone = true;
        // Its last act is the signal: the join is short, and publishes what the loader built.
        JoinLoader();
    }
    return m_bLoaderDone;
}

void DabbetHunterLoadingScreenThreaded::Finish()
{
    SetCamerasPlaying(true);
    SetLoadingTimersEnabled(true);
    m_Phase = kPhaseFinished;
    m_Status = kStatusDone;
}

void DabbetHunterLoadingScreenThreaded::OnUploadsPending(int pending)
{
    // With none pending the graphics system signals the loader's event in this frame.
    if (pending == 0)
        m_bUploadsDone = true;
    if (m_InitialUploadCount == 0)
        m_InitialUploadCount = pending;
    if (GetProgress() < kUploadProgressStart)
        return;
    if (m_InitialUploadCount == 0)
        SetProgress(1.0f);
    else
        SetProgress((1.0f - float(pending) / float(m_InitialUploadCount)) * 0.34f + kUploadProgressStart);
}

bool DabbetHunterLoadingScreenThreaded::IsLoaderWorking() const
{
    if (!m_HandOff || !m_bStartSignalled || m_bLoaderDone)
        return false;
    switch (m_HandOff->m_Stage.load(std::memory_order_acquire))
    {
    case kLoaderWaitingForStart:  // signalled: it is on its way
    case kLoaderRunningPlay:
        return true;
    case kLoaderWaitingForUploads:
        return m_bUploadsDone;
    default:
        // Done is signalled: the next Update sees it.
        return false;
    }
}

void UploadProgressCallback(int pending)
{
    cGameBase* game = Game();
    DabbetHunterLoadingScreenThreaded* screen =
        game ? NodeCast<DabbetHunterLoadingScreenThreaded>(game->FindLoadingScreenState()) : nullptr;
    if (screen)
        screen->OnUploadsPending(pending);
}

int LoaderThreadMain(void* argument)
{
    LoaderHandOff* handOff = static_cast<LoaderHandOff*>(argument);
    Event(handOff->m_Start)->Wait();
    DabbetHunterLoadingScreenThreaded* screen = handOff->m_Screen.load(std::memory_order_acquire);
    handOff->m_Stage.store(kLoaderRunningPlay, std::memory_order_release);
    if (screen)
    {
        // What the start of play binds to timers and sound managers waits for the screen to publish it.
        KestLoaderScope scope(handOff->m_Batch.Get());
        // A second loading screen's start of play (the game went somewhere again while the
        // first loaded) waits for the first one's.
        std::lock_guard<std::mutex> lock(StartOfPlayLock());
        if (cGameBase* game = Game())
            game->StartPlay(screen);
    }
    // From here on the screen may go at any time: only the hand-off is touched.
    Event(handOff->m_PlayRun)->Signal();

    bool waited = false;
    KestGraphics* graphics = GetEngineGraphics();
    if (screen && graphics)
    {
        FrameCallback callback;
        callback.event = &handOff->m_Uploads;
        callback.function = &UploadProgressCallback;
        if (graphics->RegisterFrameCallback(callback))
        {
            handOff->m_Stage.store(kLoaderWaitingForUploads, std::memory_order_release);
            Event(handOff->m_Uploads)->Wait();
            // Woken by a screen that went first, the record is still there: the graphics
            // system must not signal the event after the hand-off has gone.
            graphics->RemoveFrameCallback(&handOff->m_Uploads);
            waited = true;
        }
    }
    if (screen && !waited)
        KestLog(2, "LoaderThreadMain: the graphics system takes no frame callback; the uploads are not waited for");
    Event(handOff->m_Done)->Signal();
    handOff->m_Stage.store(kLoaderFinished, std::memory_order_release);
    ReleaseHandOff(handOff);
    return 0;
}
