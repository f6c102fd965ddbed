#pragma once
// The sample game run as a player runs it, for the tests that play it: the real program on
// data/ (the application delegate, its view and the engine), headless, with a hand-set clock
// of 1/30 s frames and nothing but touches between frames. Every frame is read back from GL,
// so a test can ask whether a node's art is really drawn where the node lies.

#include "Main/DabbetHunterEntry.h"
#include "Main/SampleGameSupport.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterLoadingScreenThreaded.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Platform/PlatformUserDefaults.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace SampleGame
{
const double kFrameSeconds = 1.0 / 30.0;
/// Loading frames a RunUntil does not count: a minute's.
const int kFreeLoadingFrames = 60 * 30;
const uint64_t kSeed = 0x5EED5EEDull;

/// The first node of that name in the subtree (of that type when one is given), or null.
inline KestSceneNode* FindNode(KestSceneNode* root, const TypeId& name, const TypeId* type = nullptr)
{
    if (!root)
        return nullptr;
    if (root->GetName() == name && (!type || *root->GetType() == *type))
        return root;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (KestSceneNode* found = FindNode(root->GetChild(i), name, type))
            return found;
    return nullptr;
}

/// The first button of that name in the subtree, or null.
inline KestSceneNode* FindButton(KestSceneNode* root, const TypeId& name)
{
    return FindNode(root, name, KestButton::StaticType());
}

/// A box on the screen in engine pixels: x to the right, y up from the bottom edge, as
/// touches are given.
struct ScreenBox
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;

    bool operator==(const ScreenBox& other) const
    {
        return x0 == other.x0 && y0 == other.y0 && x1 == other.x1 && y1 == other.y1;
    }
    float CentreX() const { return (x0 + x1) * 0.5f; }
    float CentreY() const { return (y0 + y1) * 0.5f; }
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
};

/// The node's world box seen through the camera (the HUD's when none is given), in engine
/// pixels; false without a camera, a screen or an extent.
inline bool ScreenBoxOf(KestSceneNode* node, ScreenBox* out, KestCamera* camera = nullptr)
{
    if (!camera)
        camera = ScreenSupport::HudCamera();
    KestGraphics* graphics = GetEngineGraphics();
    if (!node || !camera || !graphics)
        return false;
    const float width = float(graphics->GetScreenWidth(5));
    const float height = float(graphics->GetScreenHeight(5));
    const float* bounds = node->GetWorldBounds();
    if (!(bounds[3] >= bounds[0] && bounds[4] >= bounds[1]))
        return false;
    if (bounds[3] == bounds[0] || bounds[4] == bounds[1])
    {
        // A group without an extent of its own: the boxes of what it holds.
        bool any = false;
        ScreenBox all;
        for (int i = 0; i < node->GetChildCount(); ++i)
        {
            ScreenBox part;
            KestSceneNode* child = node->GetChild(i);
            if (!child || !child->IsVisible() || !ScreenBoxOf(child, &part, camera))
                continue;
            if (!any)
                all = part;
            all.x0 = std::min(all.x0, part.x0);
            all.y0 = std::min(all.y0, part.y0);
            all.x1 = std::max(all.x1, part.x1);
            all.y1 = std::max(all.y1, part.y1);
            any = true;
        }
        if (any)
        {
            *out = all;
            return true;
        }
    }
    ScreenBox box;
    box.x0 = box.y0 = 1e9f;
    box.x1 = box.y1 = -1e9f;
    for (int corner = 0; corner < 4; ++corner)
    {
        Vector4 clip;
        Transform(clip, camera->GetViewProjectionMatrix(),
                  Vector4(bounds[(corner & 1) ? 3 : 0], bounds[(corner & 2) ? 4 : 1], bounds[2], 1.0f));
        if (clip.w == 0.0f)
            return false;
        const float x = (clip.x / clip.w + 1.0f) * 0.5f * width;
        const float y = (clip.y / clip.w + 1.0f) * 0.5f * height;
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y);
        box.y1 = std::max(box.y1, y);
    }
    *out = box;
    return true;
}

/// The box the node and all it shows under it take on the screen through the camera (its own
/// extent and its shown children's), the node left out and all under it; false when nothing
/// of it has an extent.
inline bool DrawnBoxOf(KestSceneNode* node, ScreenBox* box, KestCamera* camera,
                       const KestSceneNode* leftOut = nullptr)
{
    if (!node || !node->IsVisible() || node == leftOut)
        return false;
    bool any = false;
    const float* bounds = node->GetWorldBounds();
    ScreenBox own;
    if (bounds[3] > bounds[0] && bounds[4] > bounds[1] && ScreenBoxOf(node, &own, camera))
    {
        *box = own;
        any = true;
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        ScreenBox part;
        if (!DrawnBoxOf(node->GetChild(i), &part, camera, leftOut))
            continue;
        if (!any)
            *box = part;
        box->x0 = std::min(box->x0, part.x0);
        box->y0 = std::min(box->y0, part.y0);
        box->x1 = std::max(box->x1, part.x1);
        box->y1 = std::max(box->y1, part.y1);
        any = true;
    }
    return any;
}

/// A frame read back from GL: RGBA8, the bottom row first (as engine pixels count).
struct Frame
{
    std::vector<unsigned char> rgba;
    int width = 0;
    int height = 0;

    bool Empty() const { return rgba.empty(); }
    const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4u]; }
};

/// The share of the frame's pixels in the box (shrunk by inset on every side) within a few
/// levels of the colour in each channel; -1 for an empty frame.
inline double ColourShare(const Frame& frame, const ScreenBox& box, float inset, const unsigned char* colour)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (frame.Empty() || !graphics || graphics->GetScreenWidth(5) <= 0)
        return -1.0;
    const float scale = float(frame.width) / float(graphics->GetScreenWidth(5));
    int total = 0;
    int matching = 0;
    for (int y = std::max(0, int(std::ceil((box.y0 + inset) * scale)));
         y < std::min(frame.height, int(std::floor((box.y1 - inset) * scale))); ++y)
        for (int x = std::max(0, int(std::ceil((box.x0 + inset) * scale)));
             x < std::min(frame.width, int(std::floor((box.x1 - inset) * scale))); ++x)
        {
            const unsigned char* pixel = frame.At(x, y);
            ++total;
            if (std::abs(pixel[0] - colour[0]) <= 14 && std::abs(pixel[1] - colour[1]) <= 14 &&
                std::abs(pixel[2] - colour[2]) <= 14)
                ++matching;
        }
    return total ? double(matching) / total : 0.0;
}

/// An RGBA8 picture from a PNG file, top row first.
struct Picture
{
    std::vector<unsigned char> rgba;
    int width = 0;
    int height = 0;

    const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4u]; }
};

inline bool ReadPNG(const std::string& path, Picture* picture)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    picture->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr))
        return false;
    picture->width = int(image.width);
    picture->height = int(image.height);
    return true;
}

/// Writes the frame as a PNG, the top row first as pictures go.
inline bool WritePNG(const std::string& path, const Frame& frame)
{
    if (frame.Empty())
        return false;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width);
    image.height = png_uint_32(frame.height);
    image.format = PNG_FORMAT_RGBA;
    // A negative stride writes the rows from the last one read back, which is the top.
    const png_int_32 stride = -png_int_32(frame.width * 4);
    return png_image_write_to_file(&image, path.c_str(), 0, frame.rgba.data(), stride, nullptr) != 0;
}

/// The folder beside the running test program where the frames of the running test go
/// (name/Suite.Test), emptied of an earlier run's pictures the first time it is asked for.
/// Each test has a folder of its own: CTest runs the tests of one file side by side, each in
/// a process of its own, and one must not empty a folder another is writing in.
inline std::string FramesFolder(const std::string& name)
{
    char exe[4096] = {0};
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const fs::path base = length > 0 ? fs::path(std::string(exe, size_t(length))).parent_path() : fs::current_path();
    fs::path folder = base / name;
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
    {
        std::string leaf = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(leaf.begin(), leaf.end(), '/', '_');
        folder /= leaf;
    }
    static std::set<std::string> s_Emptied;
    std::error_code error;
    if (s_Emptied.insert(folder.string()).second)
        fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    return folder.string();
}

/// The Guids of the "Hunting Series" missions before the first one that answers true (none
/// when no mission answers true).
inline std::vector<std::string> SeriesGuidsBefore(const std::function<bool(const TiXmlElement*)>& isIt)
{
    std::vector<std::string> guids;
    bool found = false;
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return guids;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const TiXmlElement* child = element->FirstChildElement(); child && !found;
             child = child->NextSiblingElement())
        {
            const char* category = child->Attribute("MissionCategory");
            if (std::string(child->Value()) == "Achievement" && category && std::string(category) == "Hunting Series")
            {
                if (isIt(child))
                    found = true;
                else
                    guids.push_back(child->Attribute("Guid"));
            }
            walk(child);
        }
    };
    walk(document.RootElement());
    return found ? guids : std::vector<std::string>();
}

/// The Guids of the first count missions of the sample's "Hunting Series".
inline std::vector<std::string> FirstSeriesMissions(size_t count)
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

/// Calls visit with each "Hunting Series" mission element of the theme ("Theme n"), in order.
inline void ForEachSeriesMission(int theme, const std::function<void(const TiXmlElement*)>& visit)
{
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return;
    const std::string themeName = "Theme " + std::to_string(theme);
    std::function<void(const TiXmlElement*, const std::string&)> walk = [&](const TiXmlElement* element,
                                                                             const std::string& themeOf) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* group = child->Attribute("GroupName");
            const char* category = child->Attribute("MissionCategory");
            if (group && std::string(group).compare(0, 6, "Theme ") == 0)
                walk(child, group);
            else if (std::string(child->Value()) == "Achievement" && category &&
                     std::string(category) == "Hunting Series" && themeOf == themeName)
                visit(child);
            else
                walk(child, themeOf);
        }
    };
    walk(document.RootElement(), "");
}

/// The Guids of the theme's "Hunting Series" missions, in order.
inline std::vector<std::string> SeriesGuidsOf(int theme)
{
    std::vector<std::string> guids;
    ForEachSeriesMission(theme, [&](const TiXmlElement* mission) {
        guids.push_back(mission->Attribute("Guid") ? mission->Attribute("Guid") : "");
    });
    return guids;
}

/// One save file of the documents folder written whole: those elements inside the saved node
/// file's root.
inline void WriteSaveFile(const std::string& documents, const char* name, const std::string& elements)
{
    ASSERT_TRUE(KestWriteFile((fs::path(documents) / name).string(),
                              "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\">" + elements +
                                  "</KestXMLDescriptiveNodeFile>\n"))
        << name;
}

/// The documents folder's inventory: the sample's start, with the Field Gun bought as the machine
/// guns' first choice, carried beside the rifle.
inline void WriteInventoryWithTheFieldGun(const std::string& documents)
{
    TiXmlDocument inventory;
    ASSERT_TRUE(inventory.LoadFile((fs::path(kDataFolder) / "Inventory/Inventory.xml").string().c_str()));
    TiXmlElement* weapons = inventory.RootElement()->FirstChildElement("Inventory")->FirstChildElement("weap");
    ASSERT_NE(nullptr, weapons);
    TiXmlElement gun("x1");
    gun.SetAttribute("ItemName", "MachineGun");
    gun.SetAttribute("ItemCount", 1);
    gun.SetAttribute("FirstChoiceForCategoryType", "true");
    weapons->InsertEndChild(gun);
    ASSERT_TRUE(inventory.SaveFile((fs::path(documents) / "Inventory.xml").string().c_str()));
}

/// The documents folder's mission save: the missions of those Guids complete.
inline void WriteCompletedMissions(const std::string& documents, const std::vector<std::string>& guids)
{
    std::string items;
    for (const std::string& guid : guids)
        items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + guid + "\" Complete=\"true\"/>";
    WriteSaveFile(documents, "Missions.xml",
                  "<AchievementGroupSaveData Name=\"AchievementGroupSaveData\">" + items + "</AchievementGroupSaveData>");
}

/// Documents whose player has done every series before the theme and the theme's first done
/// missions.
inline void WriteSeriesProgress(const std::string& documents, int theme, int done)
{
    std::vector<std::string> guids;
    for (int t = 0; t <= theme; ++t)
    {
        const std::vector<std::string> series = SeriesGuidsOf(t);
        const size_t count = t < theme ? series.size() : std::min(series.size(), size_t(std::max(done, 0)));
        guids.insert(guids.end(), series.begin(), series.begin() + long(count));
    }
    WriteCompletedMissions(documents, guids);
}

/// A documents folder whose player has completed the first missions of the first series.
inline void WriteCompletedSeriesMissions(const std::string& documents, int count)
{
    WriteCompletedMissions(documents, FirstSeriesMissions(count));
}

/// A seasoned player's documents folder: the first three series missions complete.
inline void WriteThreeCompletedSeriesMissions(const std::string& documents)
{
    WriteCompletedSeriesMissions(documents, 3);
}

/// What a look at one element on the frame found.
struct DrawnElement
{
    bool onScreen = false;     // the node's box lies (partly) on the screen
    ScreenBox box;             // where, in engine pixels
    double changed = 0.0;      // share of the box's pixels that change when the node is hidden
    double matchesArt = 0.0;   // share of those changed pixels whose colour is one of the art's
    int pixels = 0;            // pixels in the box on the screen
};

/// The program on data/ frame by frame: the shell's own start-up (the application delegate,
/// its view and the engine) with a hand-set clock in place of the real one.
class ScriptedHunt
{
public:
    /// The game's random numbers start from the seed once the program is up.
    explicit ScriptedHunt(uint64_t seed = kSeed) : m_Seed(seed) {}
    ~ScriptedHunt() { Stop(); }

    /// Every frame is read back from GL (for the pixel checks); off by default.
    void CaptureFrames(bool capture) { m_bCapture = capture; }

    /// Switches the read-back of the frames on or off while the program runs.
    void SetCapturing(bool capture)
    {
        m_bCapture = capture;
        if (m_Delegate && m_Delegate->GetGLView())
            m_Delegate->GetGLView()->SetCaptureFrames(capture);
    }

    /// Off: the frames run the game and the engine as ever but are not drawn (software GL
    /// drawing is most of a frame's cost). Whatever reads pixels (Redraw, LookFor, LastFrame,
    /// Share) draws the screen as it stands first. On by default; may be switched any time.
    void SetDrawing(bool draw)
    {
        m_bDraw = draw;
        if (m_Delegate)
            m_Delegate->SetDrawFrames(draw);
    }
    bool Drawing() const { return m_bDraw; }

    /// The calendar day and time the program starts on (set before Start), and where the
    /// calendar stands now: a program started again goes on from where the last one closed,
    /// as a player's calendar does.
    void SetCalendarStart(time_t seconds) { m_Clock.m_CalendarStart = seconds; }
    time_t CalendarNow() const { return m_Clock.GetCalendarSeconds(); }

    /// Called with the game object as soon as it is made, before its start-up (the load of the
    /// saves) and its first frame: the engine is up (see Engine), so a test may make its disk
    /// fail from the start or tell the game what its start-up would (set before Start).
    void SetOnGameMade(const std::function<void(cGameBase*)>& made) { m_OnGameMade = made; }

    /// The engine offers every screen's nodes to this debug menu (set before Start).
    void UseDebugMenu(KestDebugMenu* menu) { m_DebugMenu = menu; }

    /// False when the program did not start: on a machine with no headless GL context (the
    /// test skips, see HeadlessGLMissing), or when its view could not be made (StartFailure
    /// says which).
    bool Start(const std::function<void(const std::string& documents)>& prepareDocuments, int width = 480,
               int height = 320)
    {
        KestResetShellState();
        SampleGame::ResetProcessWideGameState();
        m_bNoHeadlessGL = false;
        m_StartFailure.clear();
        if (!m_GL.Create())
        {
            m_bNoHeadlessGL = true;
            const char* reason = m_GL.m_GL.GetFailureReason();
            m_StartFailure = std::string("no headless OpenGL ES 1.1 context") + (reason && reason[0] ? std::string(": ") + reason : "");
            return false;
        }
        if (prepareDocuments)
            prepareDocuments(m_Documents.Path());
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        GameRecording::log = &m_Log;
        GameRecording::onGameMade = m_OnGameMade;
        InstallDabbetHunterEntry();
        SetGameCreateFunction(&CreateRecordedGame);
        IPhoneEngineSetup setup;
        setup.clock = &m_Clock;
        setup.debugMenu = m_DebugMenu;
        m_Engine = new IPhoneEngine(setup);
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(fs::absolute(kDataFolder).string().c_str());
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Documents.Path().c_str());
        m_Delegate = new KestAppDelegate;
        m_Delegate->SetCaptureFrames(m_bCapture);
        m_Delegate->SetDrawFrames(m_bDraw);
        m_bUndrawn = !m_bDraw;
        // The view starts the engine and draws the first frame.
        if (!m_Delegate->DidFinishLaunching(&m_Surface, KestViewFrame{0, 0, width, height}))
        {
            m_StartFailure = "the program's view could not be made (" + std::to_string(width) + " x " +
                             std::to_string(height) + ")";
            return false;
        }
        m_Delegate->DidBecomeActive();
        KestRandom::Seed(m_Seed);
        return true;
    }

    /// The last Start failed because the machine has no headless GL context: the one failure
    /// to start a test skips on.
    bool HeadlessGLMissing() const { return m_bNoHeadlessGL; }
    /// What made the last Start fail ("" when it started).
    const std::string& StartFailure() const { return m_StartFailure; }

    void Stop()
    {
        if (!m_Delegate)
            return;
        EngineEndAllTouches();
        m_Delegate->WillTerminate();
        EngineShutdown();
        if (m_Delegate->GetGLView())
            m_Delegate->GetGLView()->GetSurface()->MakeCurrent();
        delete m_Engine;
        delete m_Delegate;
        m_Engine = nullptr;
        m_Delegate = nullptr;
        m_Surface.ReleaseContext();
        // The shutdown joined every thread the engine, the audio system and the loader started.
        EXPECT_GE(ThreadServices::GetFreeThreadCount(), m_FreeThreads);
        KestResetShellState();
        SetGameCreateFunction(nullptr);
        GameRecording::log = nullptr;
        GameRecording::onGameMade = nullptr;
        m_Recorder = GameRecording::Take();
    }

    /// One frame 1/30 s after the last.
    void Frame()
    {
        WaitForTheLoader();
        ++m_FramesRun;
        m_Clock.Advance(kFrameSeconds);
        // The view's timer fires when it is due, whatever the real time.
        m_Delegate->FireTimerIfDue(m_Delegate->GetNextFireTime());
        if (!m_bDraw)
            m_bUndrawn = true;
        // A loader the frame started has done its part before the test looks.
        WaitForTheLoader();
        NoteTopState();
        NoteLoadEnd();
        if (m_OnFrame)
            m_OnFrame();
    }

    /// The frames run since the start.
    int64_t FramesRun() const { return m_FramesRun; }

    /// Called after every frame (null: nothing), for a test that must see what lasts a frame.
    void SetFrameObserver(const std::function<void()>& observe) { m_OnFrame = observe; }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    /// Frames until the test holds (true) or the count is spent (false). Frames drawn while
    /// the loading screen waits for its loader do not count, up to a minute of them.
    bool RunUntil(const std::function<bool()>& test, int frames)
    {
        int free = kFreeLoadingFrames;
        for (int i = 0; i < frames; ++i)
        {
            if (test())
                return true;
            const bool loading = LoaderIsBuilding();
            Frame();
            if (loading && free > 0)
            {
                --i;
                --free;
            }
        }
        return test();
    }

    /// The loader thread builds in real time while the clock here stands still between frames:
    /// the next frame waits while the loader works without needing one, so that loading takes
    /// the same frames however busy the machine is (and whatever the loader reads of the clock
    /// stands still too). A loader that never finishes is given up on after 600000 looks (two
    /// minutes at least) at a time.
    void WaitForTheLoader()
    {
        for (int look = 0; look < 600000 && LoaderIsWorking(); ++look)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    /// True while a threaded loading screen's loader works on without needing a frame.
    bool LoaderIsWorking() const
    {
        cGameBase* game = Game();
        GameState* screen = game ? game->FindLoadingScreenState() : nullptr;
        return screen && screen->GetType() == DabbetHunterLoadingScreenThreaded::StaticType() &&
               static_cast<DabbetHunterLoadingScreenThreaded*>(screen)->IsLoaderWorking();
    }

    /// True while the threaded loading screen is on top waiting for its loader.
    bool LoaderIsBuilding() const
    {
        GameState* top = Top();
        return top && top->GetType() == DabbetHunterLoadingScreenThreaded::StaticType() &&
               static_cast<DabbetHunterLoadingScreenThreaded*>(top)->GetPhase() ==
                   DabbetHunterLoadingScreenThreaded::kPhaseLoading;
    }

    cGameBase* Game() const { return GetGame(); }
    GameState* Top() const { return Game() ? Game()->GetTopState() : nullptr; }
    bool TopIs(const char* name) const { return Top() && std::string(Top()->GetName()) == name; }

    /// The node's world box seen through the camera (the HUD's when none is given), in engine
    /// pixels; false without a camera, a screen or an extent.
    bool ScreenBoxOf(KestSceneNode* node, ScreenBox* out, KestCamera* camera = nullptr)
    {
        return SampleGame::ScreenBoxOf(node, out, camera);
    }

    /// Where the node's world box centre shows on the screen, in the touch's pixels.
    bool ScreenPoint(KestSceneNode* node, float* x, float* y)
    {
        ScreenBox box;
        if (!ScreenBoxOf(node, &box))
            return false;
        *x = box.CentreX();
        *y = box.CentreY();
        return true;
    }

    /// A finger lands at the point (touch pixels); where and at which frame the last one
    /// landed is kept (see LastTouch).
    void TouchBegan(const char* id, float x, float y)
    {
        m_LastTouchX = x;
        m_LastTouchY = y;
        m_LastTouchFrame = m_FramesRun;
        EngineTouchBegan(id, x, y);
    }

    /// Where the last finger landed (touch pixels) and how many frames ago, counted from the
    /// first frame after the last load at the earliest; false before any. A load takes as many
    /// frames as the loader thread needs, so what a script does after one never counts them:
    /// counted from the screen that follows, a touch before the load is never older than it
    /// really is.
    bool LastTouch(float* x, float* y, int64_t* framesAgo) const
    {
        if (m_LastTouchFrame < 0)
            return false;
        *x = m_LastTouchX;
        *y = m_LastTouchY;
        *framesAgo = m_FramesRun - std::max(m_LastTouchFrame, m_LoadEndFrame);
        return true;
    }

    /// A touch down at the point and up again a frame later.
    void TapAt(float x, float y)
    {
        TouchBegan("tap", x, y);
        Frame();
        EngineTouchEnded("tap");
        Frame();
    }

    /// A touch down on the node's middle and up again a frame later; false when the node
    /// cannot be found on the screen.
    bool TapNode(KestSceneNode* node)
    {
        float x = 0.0f;
        float y = 0.0f;
        if (!ScreenPoint(node, &x, &y))
            return false;
        TapAt(x, y);
        return true;
    }

    /// A tap on the button of that name in the subtree.
    bool Tap(KestSceneNode* root, const TypeId& name) { return TapNode(FindButton(root, name)); }

    /// A finger from one point to another over the frames, then lifted.
    void Drag(float x0, float y0, float x1, float y1, int frames)
    {
        TouchBegan("drag", x0, y0);
        Frame();
        for (int i = 1; i <= frames; ++i)
        {
            const float t = float(i) / float(frames);
            EngineTouchMoved("drag", x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
            Frame();
        }
        EngineTouchEnded("drag");
        Frame();
    }

    /// The last frame drawn, read back from GL (empty unless frames are captured). After
    /// frames that were not drawn, the screen is drawn as it stands first (see Redraw).
    SampleGame::Frame LastFrame() const
    {
        SampleGame::Frame frame;
        if (!m_Delegate || !m_Delegate->GetGLView())
            return frame;
        if (m_bUndrawn && m_bCapture)
            DrawNow();
        m_Delegate->GetGLView()->GetCapturedFrame(frame.rgba, &frame.width, &frame.height);
        return frame;
    }

    /// The frame drawn again with no time passing: what the screen shows as it stands. It is
    /// drawn whether or not frames are being drawn.
    SampleGame::Frame Redraw()
    {
        DrawNow();
        return LastFrame();
    }

    /// The screen drawn as it stands and again with the node hidden, no time passing; the node
    /// is shown as before afterwards.
    std::pair<SampleGame::Frame, SampleGame::Frame> DrawWithAndWithout(KestSceneNode* node)
    {
        SampleGame::Frame shown = Redraw();
        const bool visible = node->IsVisible();
        KestSceneNode::SetVisible(node, false);
        SampleGame::Frame hidden = Redraw();
        KestSceneNode::SetVisible(node, visible);
        Redraw();
        return {std::move(shown), std::move(hidden)};
    }

    /// Looks for the node's art on the frame: the screen is drawn twice with no time passing,
    /// once as it stands and once with the node hidden, and the node's box compared. A node
    /// that is hidden, covered, off the screen or without art changes nothing there. With art
    /// (a picture in data/), the changed pixels are also compared with the picture's colours.
    DrawnElement LookFor(KestSceneNode* node, const char* art = nullptr, KestCamera* camera = nullptr)
    {
        DrawnElement found;
        if (!node || !ScreenBoxOf(node, &found.box, camera))
            return found;
        const auto [shown, hidden] = DrawWithAndWithout(node);
        if (shown.Empty() || hidden.Empty())
            return found;
        KestGraphics* graphics = GetEngineGraphics();
        const float scale = float(shown.width) / float(graphics->GetScreenWidth(5));
        const int x0 = std::max(0, int(std::floor(found.box.x0 * scale)));
        const int x1 = std::min(shown.width, int(std::ceil(found.box.x1 * scale)));
        const int y0 = std::max(0, int(std::floor(found.box.y0 * scale)));
        const int y1 = std::min(shown.height, int(std::ceil(found.box.y1 * scale)));
        found.onScreen = x1 > x0 && y1 > y0;
        if (!found.onScreen)
            return found;
        std::vector<uint32_t> palette;
        if (art)
            palette = ArtPalette(art);
        int changed = 0;
        int matching = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                ++found.pixels;
                const unsigned char* a = shown.At(x, y);
                const unsigned char* b = hidden.At(x, y);
                const int difference = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                if (difference < 24)
                    continue;
                ++changed;
                if (!palette.empty() && InPalette(palette, a))
                    ++matching;
            }
        found.changed = found.pixels ? double(changed) / found.pixels : 0.0;
        found.matchesArt = changed ? double(matching) / changed : 0.0;
        return found;
    }

    /// The share of the last frame's pixels in the box (shrunk by inset) near the colour; -1
    /// without a frame.
    double Share(const ScreenBox& box, float inset, const unsigned char* colour) const
    {
        return ColourShare(LastFrame(), box, inset, colour);
    }

    /// The same in the node's box on the screen; -1 when it has none.
    double Share(KestSceneNode* node, float inset, const unsigned char* colour)
    {
        ScreenBox box;
        return ScreenBoxOf(node, &box) ? Share(box, inset, colour) : -1.0;
    }

    /// The top states in the order they came up, each once per stay on top.
    const std::vector<std::string>& TopStates() const { return m_TopStates; }
    RecordingFileSystem* Recorder() const { return m_Recorder.get(); }
    const KestTestLog& Log() const { return m_Log; }
    /// The program's engine while it runs (its own file system: a full disk is simulated there).
    IPhoneEngine* Engine() const { return m_Engine; }
    size_t LogEntriesBeforeGame() const { return GameRecording::logEntriesBeforeGame; }
    const std::string& Documents() const { return m_Documents.Path(); }

private:
    /// The program's game, with the recorder in front of the engine's file system.
    static cGameBase* CreateRecordedGame()
    {
        GameRecording::PutInFront();
        cGameBase* game = CreateDabbetHunterGame();
        if (game && GameRecording::onGameMade)
            GameRecording::onGameMade(game);
        return game;
    }

    /// The colours of a picture's opaque pixels, each channel cut to its top four bits.
    static std::vector<uint32_t> ArtPalette(const char* art)
    {
        std::vector<uint32_t> palette;
        Picture picture;
        if (!ReadPNG((fs::path(kDataFolder) / art).string(), &picture))
            return palette;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const unsigned char* p = picture.At(x, y);
                if (p[3] > 200)
                    palette.push_back(uint32_t(p[0] >> 4) << 8 | uint32_t(p[1] >> 4) << 4 | uint32_t(p[2] >> 4));
            }
        std::sort(palette.begin(), palette.end());
        palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
        return palette;
    }

    /// True when the colour, or one a step away in some channel (filtering), is the art's.
    static bool InPalette(const std::vector<uint32_t>& palette, const unsigned char* colour)
    {
        const int r = colour[0] >> 4, g = colour[1] >> 4, b = colour[2] >> 4;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dg = -1; dg <= 1; ++dg)
                for (int db = -1; db <= 1; ++db)
                {
                    const int nr = r + dr, ng = g + dg, nb = b + db;
                    if (nr < 0 || ng < 0 || nb < 0 || nr > 15 || ng > 15 || nb > 15)
                        continue;
                    if (std::binary_search(palette.begin(), palette.end(), uint32_t(nr << 8 | ng << 4 | nb)))
                        return true;
                }
        return false;
    }

    /// One engine frame with no time passing, drawn (and read back when frames are captured).
    void DrawNow() const
    {
        EAGLView* view = m_Delegate->GetGLView();
        view->SetDrawFrames(true);
        view->DrawView();
        view->SetDrawFrames(m_bDraw);
        m_bUndrawn = false;
    }

    /// The frame the last loading screen went in.
    void NoteLoadEnd()
    {
        const bool loading = Game() && Game()->FindLoadingScreenState();
        if (m_bLoading && !loading)
            m_LoadEndFrame = m_FramesRun;
        m_bLoading = loading;
    }

    void NoteTopState()
    {
        const char* name = Top() ? Top()->GetName() : "";
        if (m_TopStates.empty() || m_TopStates.back() != name)
            m_TopStates.push_back(name);
    }

    uint64_t m_Seed;
    int64_t m_FramesRun = 0;
    float m_LastTouchX = 0.0f;
    float m_LastTouchY = 0.0f;
    int64_t m_LastTouchFrame = -1;
    int64_t m_LoadEndFrame = -1;
    bool m_bLoading = false;
    bool m_bCapture = false;
    bool m_bDraw = true;
    std::function<void()> m_OnFrame;
    // Frames ran undrawn since the last one drawn: the screen is out of date.
    mutable bool m_bUndrawn = false;
    KestDebugMenu* m_DebugMenu = nullptr;
    std::function<void(cGameBase*)> m_OnGameMade;
    KestShellGL m_GL;
    bool m_bNoHeadlessGL = false;
    std::string m_StartFailure;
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

/// No name asked for that data/ lacks, no error line from the game's creation on.
inline void ExpectACleanRun(ScriptedHunt& hunt)
{
    hunt.Stop();
    ASSERT_NE(nullptr, hunt.Recorder());
    std::set<std::string> asked;
    const std::set<std::string> absent = AbsentNames(hunt.Recorder()->Names(), ReadAllowList(), &asked);
    EXPECT_TRUE(absent.empty()) << Lines("asked for, but not in data/:", {absent.begin(), absent.end()});
    const std::vector<std::string> errors = ErrorLines(hunt.Log(), hunt.LogEntriesBeforeGame());
    EXPECT_TRUE(errors.empty()) << Lines("error lines:", errors);
}

/// The program from documents the function prepares, once at each window size the screens are
/// checked at (480x320, then 960x640), the body given the run and the width's name ("480");
/// stops after a fatal failure. False when the machine has no headless GL context.
inline bool RunAtEachWindowSize(const std::function<void(const std::string& documents)>& prepare,
                                const std::function<void(ScriptedHunt&, const std::string& size)>& body)
{
    for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
    {
        ScriptedHunt hunt;
        hunt.CaptureFrames(true);
        if (!hunt.Start(prepare, size.first, size.second))
            return false;
        body(hunt, std::to_string(size.first));
        if (::testing::Test::HasFatalFailure())
            break;
    }
    return true;
}
}  // namespace SampleGame
