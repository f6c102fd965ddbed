// The sample's front end as a seasoned player goes through it: the real program on data/,
// headless, its clock set by hand to 1/30 s frames, nothing but touches between frames. The
// theme select browses its themes both ways with the arrows and by swiping, refuses a start
// where there is nothing to hunt without taking energy, and starts the next hunt.

#include "Main/DabbetHunterEntry.h"
#include "Main/SampleGameSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Level/Level.h"
#include "Platform/PlatformUserDefaults.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const double kFrameSeconds = 1.0 / 30.0;
const uint64_t kSeed = 0x5EED5EEDull;
const TypeId kButtonType('b', 'u', 't', 't');

RecordingFileSystem* g_Recorder = nullptr;
KestTestLog* g_Log = nullptr;
size_t g_LogEntriesBeforeGame = 0;

/// The program's game, with the recorder in front of the engine's file system.
cGameBase* CreateRecordedGame()
{
    if (!g_Recorder && GetMainFileSystem())
    {
        g_Recorder = new RecordingFileSystem(GetMainFileSystem());
        SetMainFileSystem(g_Recorder);
        if (g_Log)
            g_LogEntriesBeforeGame = g_Log->m_Entries.size();
    }
    return CreateDabbetHunterGame();
}

/// The first button of that name in the subtree, or null.
KestSceneNode* FindButton(KestSceneNode* root, const TypeId& name)
{
    if (!root)
        return nullptr;
    if (root->GetName() == name && *root->GetType() == kButtonType)
        return root;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (KestSceneNode* found = FindButton(root->GetChild(i), name))
            return found;
    return nullptr;
}

/// The program run on data/ frame by frame: the shell's own start-up (the application
/// delegate, its view and the engine) with a hand-set clock in place of the real one.
class ScriptedHunt
{
public:
    ~ScriptedHunt() { Stop(); }

    /// False when the machine has no headless GL context (the test skips).
    bool Start(const std::function<void(const std::string& documents)>& prepareDocuments)
    {
        KestResetShellState();
        // As a new process: its user defaults read from the new documents folder, and the
        // disclaimer not yet shown since the launch.
        GetPlatformUserDefaults().Reset();
        DisclaimerPushed = false;
        if (!m_GL.Create())
            return false;
        if (prepareDocuments)
            prepareDocuments(m_Documents.Path());
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        g_Log = &m_Log;
        InstallDabbetHunterEntry();
        SetGameCreateFunction(&CreateRecordedGame);
        IPhoneEngineSetup setup;
        setup.clock = &m_Clock;
        m_Engine = new IPhoneEngine(setup);
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(fs::absolute(kDataFolder).string().c_str());
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Documents.Path().c_str());
        m_Delegate = new KestAppDelegate;
        // The view starts the engine and draws the first frame.
        if (!m_Delegate->DidFinishLaunching(&m_Surface, KestViewFrame{0, 0, 480, 320}))
            return false;
        m_Delegate->DidBecomeActive();
        KestRandom::Seed(kSeed);
        return true;
    }

    void Stop()
    {
        if (!m_Delegate)
            return;
        m_Delegate->WillTerminate();
        EngineShutdown();
        if (m_Delegate->GetGLView())
            m_Delegate->GetGLView()->GetSurface()->MakeCurrent();
        delete m_Engine;
        delete m_Delegate;
        m_Engine = nullptr;
        m_Delegate = nullptr;
        m_Surface.ReleaseContext();
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
        KestResetShellState();
        SetGameCreateFunction(nullptr);
        g_Log = nullptr;
        m_Recorder.reset(g_Recorder);
        g_Recorder = nullptr;
    }

    /// One frame 1/30 s after the last.
    void Frame()
    {
        m_Clock.Advance(kFrameSeconds);
        // The view's timer fires when it is due, whatever the real time.
        m_Delegate->FireTimerIfDue(m_Delegate->GetNextFireTime());
        NoteTopState();
    }

    /// Frames until the test holds (true) or the count is spent (false).
    bool RunUntil(const std::function<bool()>& test, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (test())
                return true;
            Frame();
        }
        return test();
    }

    cGameBase* Game() const { return GetGame(); }
    GameState* Top() const { return Game() ? Game()->GetTopState() : nullptr; }
    bool TopIs(const char* name) const { return Top() && std::string(Top()->GetName()) == name; }

    /// Where the node's world box centre shows on the screen through the HUD camera, in the
    /// touch's pixels (origin bottom left); false without a camera or a screen.
    bool ScreenPoint(KestSceneNode* node, float* x, float* y)
    {
        KestCamera* camera = ScreenSupport::HudCamera();
        KestGraphics* graphics = GetEngineGraphics();
        if (!node || !camera || !graphics)
            return false;
        const float* box = node->GetWorldBounds();
        Vector4 clip;
        Transform(clip, camera->GetViewProjectionMatrix(),
                  Vector4(0.5f * (box[0] + box[3]), 0.5f * (box[1] + box[4]), 0.0f, 1.0f));
        if (clip.w == 0.0f)
            return false;
        *x = (clip.x / clip.w + 1.0f) * 0.5f * float(graphics->GetScreenWidth(5));
        *y = (clip.y / clip.w + 1.0f) * 0.5f * float(graphics->GetScreenHeight(5));
        return true;
    }

    /// A touch down on the button's middle and up again a frame later; false when the
    /// button cannot be found on the screen.
    bool Tap(KestSceneNode* root, const TypeId& name)
    {
        float x = 0.0f;
        float y = 0.0f;
        if (!ScreenPoint(FindButton(root, name), &x, &y))
            return false;
        EngineTouchBegan("tap", x, y);
        Frame();
        EngineTouchEnded("tap");
        Frame();
        return true;
    }

    /// The top states in the order they came up, each once per stay on top.
    const std::vector<std::string>& TopStates() const { return m_TopStates; }
    RecordingFileSystem* Recorder() const { return m_Recorder.get(); }
    const KestTestLog& Log() const { return m_Log; }
    size_t LogEntriesBeforeGame() const { return g_LogEntriesBeforeGame; }
    const std::string& Documents() const { return m_Documents.Path(); }

private:
    void NoteTopState()
    {
        const char* name = Top() ? Top()->GetName() : "";
        if (m_TopStates.empty() || m_TopStates.back() != name)
            m_TopStates.push_back(name);
    }

    KestShellGL m_GL;
    KestHeadlessSurface m_Surface;
    KestManualClock m_Clock;
    KestTempDir m_Documents;
    KestTestLog m_Log;
    IPhoneEngine* m_Engine = nullptr;
    KestAppDelegate* m_Delegate = nullptr;
    int m_FreeThreads = 0;
    std::unique_ptr<RecordingFileSystem> m_Recorder;
    std::vector<std::string> m_TopStates;
};

DabbetHunterFrontEndState* FrontEnd(ScriptedHunt& hunt)
{
    return hunt.Game() ? static_cast<DabbetHunterFrontEndState*>(hunt.Game()->FindFrontEndState()) : nullptr;
}

/// The Guids of the first count missions of the sample's "Hunting Series".
std::vector<std::string> FirstSeriesMissions(size_t count)
{
    std::vector<std::string> guids;
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return guids;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* category = child->Attribute("MissionCategory");
            if (guids.size() < count && std::string(child->Value()) == "Achievement" && category &&
                std::string(category) == "Hunting Series")
                guids.push_back(child->Attribute("Guid"));
            walk(child);
        }
    };
    walk(document.RootElement());
    return guids;
}

/// A player's documents folder with the first three series missions complete.
void WriteThreeCompletedSeriesMissions(const std::string& documents)
{
    std::string items;
    for (const std::string& guid : FirstSeriesMissions(3))
        items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + guid + "\" Complete=\"true\"/>";
    ASSERT_TRUE(KestWriteFile((fs::path(documents) / "Missions.xml").string(),
                              "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\">"
                              "<AchievementGroupSaveData Name=\"AchievementGroupSaveData\">" + items +
                                  "</AchievementGroupSaveData></KestXMLDescriptiveNodeFile>\n"));
}

/// The state on top once it is there and the frames have let it settle, or null.
template <class State>
State* WaitFor(ScriptedHunt& hunt, const char* name, int frames)
{
    if (!hunt.RunUntil([&]() { return hunt.TopIs(name); }, frames))
        return nullptr;
    // Its panels slide in before its buttons take touches.
    for (int i = 0; i < 30; ++i)
        hunt.Frame();
    return hunt.TopIs(name) ? static_cast<State*>(hunt.Top()) : nullptr;
}

/// From the start to the title menu's 'play': the disclaimer's 'okay' first (a first run).
void PlayFromTheTitleMenu(ScriptedHunt& hunt, int32_t* energy)
{
    DisclaimerState* disclaimer = WaitFor<DisclaimerState>(hunt, "DisclaimerState", 1800);
    ASSERT_NE(nullptr, disclaimer) << Lines("no disclaimer on top; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageMainMenu && hunt.TopIs("FrontEndStateBase"); },
        300))
        << "the title menu never came up";
    for (int i = 0; i < 30; ++i)
        hunt.Frame();
    PlayerInventory* inventory = hunt.Game()->GetActiveInventory();
    ASSERT_NE(nullptr, inventory);
    *energy = inventory->GetEnergyRefills();
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(hunt)->GetTopPage());
    ASSERT_TRUE(hunt.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
}

/// No name asked for that data/ lacks, no error line from the game's creation on.
void ExpectACleanRun(ScriptedHunt& hunt)
{
    hunt.Stop();
    ASSERT_NE(nullptr, hunt.Recorder());
    std::set<std::string> asked;
    const std::set<std::string> absent = AbsentNames(hunt.Recorder()->Names(), ReadAllowList(), &asked);
    EXPECT_TRUE(absent.empty()) << Lines("asked for, but not in data/:", {absent.begin(), absent.end()});
    const std::vector<std::string> errors = ErrorLines(hunt.Log(), hunt.LogEntriesBeforeGame());
    EXPECT_TRUE(errors.empty()) << Lines("error lines:", errors);
}


KestSceneNode* ThemeButton(ScriptedHunt& hunt, const TypeId& name)
{
    return FindButton(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), name);
}

/// A tap on the theme select's button, then a few frames for the page to take it in.
bool TapTheme(ScriptedHunt& hunt, const TypeId& name)
{
    if (!hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), name))
        return false;
    for (int i = 0; i < 15; ++i)
        hunt.Frame();
    return true;
}

bool Shows(KestSceneNode* node)
{
    return node && node->GetState() == kSceneNodePlaying;
}

/// A drag across the middle of the screen by dx pixels, a few pixels a frame.
void Swipe(ScriptedHunt& hunt, float dx)
{
    const float x0 = 240.0f;
    EngineTouchBegan("swipe", x0, 160.0f);
    hunt.Frame();
    for (int i = 1; i <= 10; ++i)
    {
        EngineTouchMoved("swipe", x0 + dx * float(i) / 10.0f, 160.0f);
        hunt.Frame();
    }
    EngineTouchEnded("swipe");
    for (int i = 0; i < 10; ++i)
        hunt.Frame();
}

TEST(FrontEndFlowTest, TheThemeSelectBrowsesEveryThemeBothWaysAndStartsTheNextHuntFromTheMeadow)
{
    ScriptedHunt hunt;
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    for (int i = 0; i < 60; ++i)
        hunt.Frame();
    ASSERT_EQ(0, SelectedThemeIndex);
    const TypeId left('l', 'e', 'f', 't');
    const TypeId right('r', 'i', 'g', 'h');
    const TypeId play('p', 'l', 'a', 'y');
    EXPECT_FALSE(Shows(ThemeButton(hunt, left)));

    // The right arrow walks through the four themes; it goes at the last one.
    for (int theme = 1; theme <= 3; ++theme)
    {
        ASSERT_TRUE(Shows(ThemeButton(hunt, right))) << "theme " << theme - 1;
        ASSERT_TRUE(TapTheme(hunt, right));
        EXPECT_EQ(theme, SelectedThemeIndex);
        EXPECT_TRUE(Shows(ThemeButton(hunt, left)));
    }
    EXPECT_FALSE(Shows(ThemeButton(hunt, right)));

    // A theme still to come has nothing to hunt: its start takes no energy and the page stays.
    ASSERT_TRUE(TapTheme(hunt, play));
    EXPECT_EQ(energy, hunt.Game()->GetActiveInventory()->GetEnergyRefills());
    EXPECT_EQ(kPageThemeSelect, FrontEnd(hunt) ? FrontEnd(hunt)->GetTopPageId() : 0);

    // Back with the left arrow and with swipes: a leftward swipe shows the next theme, a
    // rightward one the one before.
    ASSERT_TRUE(TapTheme(hunt, left));
    EXPECT_EQ(2, SelectedThemeIndex);
    Swipe(hunt, 120.0f);
    EXPECT_EQ(1, SelectedThemeIndex);
    Swipe(hunt, -120.0f);
    EXPECT_EQ(2, SelectedThemeIndex);
    Swipe(hunt, 120.0f);
    Swipe(hunt, 120.0f);
    EXPECT_EQ(0, SelectedThemeIndex);

    // The meadow's next mission starts from there: one energy, the briefing of the hunt.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), play));
    ASSERT_NE(nullptr, WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900))
        << Lines("no briefing; the top states:", hunt.TopStates());
    EXPECT_EQ(energy - 1, hunt.Game()->GetActiveInventory()->GetEnergyRefills());
    ExpectACleanRun(hunt);
}

TEST(FrontEndFlowTest, AFreshStartWritesTheServiceLogWithoutAnErrorLine)
{
    ScriptedHunt hunt;
    if (!hunt.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    // Up to the disclaimer, the start's loading done.
    ASSERT_NE(nullptr, WaitFor<DisclaimerState>(hunt, "DisclaimerState", 1800));
    // Every line of the services since the launch reached the documents folder.
    const std::string log = ReadAll(fs::path(hunt.Documents()) / "ServiceLog.txt");
    EXPECT_NE(std::string::npos, log.find("Analytics session started")) << log;
    bool falseError = false;
    for (const KestTestLog::Entry& entry : hunt.Log().m_Entries)
        falseError = falseError || entry.message.find("No documents folder") != std::string::npos;
    EXPECT_FALSE(falseError);
    ExpectACleanRun(hunt);
}
}  // namespace
