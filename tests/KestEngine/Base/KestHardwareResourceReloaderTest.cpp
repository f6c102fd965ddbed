/*
 * Tests the frame-by-frame countdown that unloads or reloads hardware resources around a trip to
 * the background, the resume screen shown meanwhile, and two memory reports. Messages such as
 * 'lowm', 'entb' and 'entf' go to the engine, which starts a countdown of five; each
 * RunHardwareResourceReloader call then plays one frame, building the screen on the first and
 * releasing it on the last. One fixture installs a screen that writes into the engine's event
 * list, so the order of screen, tick and resource steps can be compared as text. The other uses
 * the built-in screen with graphics able to make its parts. The report tests collect property ids,
 * names and values through a visitor.
 */
#include "KestEngine/Base/KestHardwareResourceReloader.h"

#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Stands as the sender of the messages that SendToEngine passes on.
const TypeId kReloaderIos('i', 'o', 's', ' ');

// The text must have at least four characters, since the first four become the message id. Both
// ids are passed by address, and the message id lives only for the duration of the call.
void SendToEngine(EngineCore& engine, const char* m)
{
    TypeId id(m[0], m[1], m[2], m[3]);
    engine.HandleMessage(&kReloaderIos, &id);
}

/// Records the screen's building and release into the engine's event list, with the
/// loading switch and the loose-file fallback as they stand during the build.
class RecordingResumeScreen : public KestResumeScreen
{
public:
    explicit RecordingResumeScreen(std::vector<std::string>& events) : m_Events(events) {}
    // The form indexes "URS", so 0 is written as U (unload), 1 as R (reload) and 2 as S (resume
    // screen only); other values have no letter. With %g a width of 1024.0f prints as 1024, which
    // gives entries such as Build(U 1024x768 "Resuming.png") loading loose. The two suffixes
    // appear only if the switches are on at this moment, and a missing file system counts as no
    // fallback.
    void Build(int form, float width, float height, const char* imageName) override
    {
        char text[160];
        KestFileSystem* fs = GetMainFileSystem();
        std::snprintf(text, sizeof(text), "Build(%c %gx%g \"%s\")%s%s", "URS"[form], width, height, imageName,
                      GetResourceTracker()->IsLoadingEnabled() ? " loading" : "",
                      fs && fs->GetLooseFileFallback() ? " loose" : "");
        m_Events.push_back(text);
    }
    void Release() override { m_Events.push_back("Release"); }
    // Refers to the engine's own list, so that screen entries fall between the engine's ticks in
    // true order. The engine must outlive the screen.
    std::vector<std::string>& m_Events;
};

class KestHardwareResourceReloaderTest : public ::testing::Test
{
protected:
    KestHardwareResourceReloaderTest() : m_Files(m_Dir.Path()), m_Engine(Options()), m_Screen(m_Engine.Events())
    {
        // The installed screen is a global setting. The earlier one is kept and put back in the
        // destructor, whose body runs before m_Screen is destroyed, so the global does not point
        // at a dead object.
        m_Previous = SetResumeScreen(&m_Screen);
    }
    ~KestHardwareResourceReloaderTest() override { SetResumeScreen(m_Previous); }

    // Called while the fixture is still being constructed, so it may use only members declared
    // before m_Engine. It takes the address of m_Files, which is built by then.
    KestTestEngineOptions Options()
    {
        KestTestEngineOptions options;
        options.fileSystem = &m_Files;
        return options;
    }

    void SetUp() override
    {
        m_Files.Init();
        // The file has to exist before SetResumeImage is called, because a missing file empties
        // the name.
        KestWriteFile(m_Dir / "Resuming.png", "image");
        m_Engine.Graphics().m_Width = 1024;
        m_Engine.Graphics().m_Height = 768;
        m_Engine.Init(0, 0);
        m_Engine.SetResumeImage("Resuming.png");
        // Both switches are turned off here, so " loading" and " loose" in a Build entry prove
        // that the reloader turned them on, and the later checks prove that it turned them back
        // off.
        m_Engine.GetResourceTracker()->SetLoadingEnabled(false);
        m_Files.SetLooseFileFallback(0);
        // Start-up has written events of its own; they are dropped so that the tests can compare
        // the whole list.
        m_Engine.Events().clear();
    }

    /// Runs the reloader for n frames; answers the results.
    std::vector<bool> RunFrames(int n)
    {
        std::vector<bool> results;
        for (int i = 0; i < n; ++i)
            results.push_back(RunHardwareResourceReloader());
        return results;
    }

    // The order of these members matters: the file system takes the directory's path, the engine
    // takes the file system's address, and the screen takes the engine's event list. They are
    // destroyed in the reverse order.
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestTestEngine m_Engine;
    RecordingResumeScreen m_Screen;
    KestResumeScreen* m_Previous;
};

TEST_F(KestHardwareResourceReloaderTest, WithNoCountdownNothingHappens)
{
    // Without a countdown the reloader answers false and does not tick the engine, so the tick is
    // left to the caller.
    EXPECT_FALSE(RunHardwareResourceReloader());
    EXPECT_TRUE(m_Engine.Events().empty());
    EXPECT_EQ(m_Engine.m_Ticks, 0);
    EXPECT_FALSE(m_Engine.IsHardwareReloadActive());
}

TEST_F(KestHardwareResourceReloaderTest, UnloadThenReloadRunFiveFramesEachInTheirOrder)
{
    // 'lowm' marks memory as low, and the following 'entb' then starts an unload. Without it the
    // same trip only shows the resume screen, as the plain-trip test checks.
    SendToEngine(m_Engine, "lowm");
    SendToEngine(m_Engine, "entb");
    m_Engine.m_bTickResult = false;  // the unload frames answer true whatever the tick says
    EXPECT_EQ(RunFrames(5), std::vector<bool>(5, true));
    EXPECT_FALSE(m_Engine.IsUnloadPending());
    // Five frames give eight entries: the first adds Build and a tick, the next three a tick each,
    // and the last adds Release, ReleaseTextures and a tick. The screen is released before the
    // textures are.
    const std::vector<std::string> unload = {
        "Build(U 1024x768 \"Resuming.png\") loading loose",
        "Tick active",
        "Tick active",
        "Tick active",
        "Tick active",
        "Release",
        "ReleaseTextures",
        "Tick",  // the flag is cleared before the last frame's tick
    };
    EXPECT_EQ(m_Engine.Events(), unload);
    // The switches are back as they were.
    EXPECT_FALSE(m_Engine.GetResourceTracker()->IsLoadingEnabled());
    EXPECT_EQ(m_Files.GetLooseFileFallback(), 0);

    m_Engine.Events().clear();
    SendToEngine(m_Engine, "entf");
    EXPECT_TRUE(m_Engine.IsReloadPending());
    std::vector<bool> results = RunFrames(5);
    // The tick result was set to false above and is still false, so here a false answer does not
    // mean that the countdown is over.
    EXPECT_EQ(results, std::vector<bool>(5, false));  // the reload frames answer the tick
    // Reloading happens with loading enabled but without the loose-file fallback, which is on only
    // while the screen is built. The online event follows once the resources are back.
    const std::vector<std::string> reload = {
        "Build(R 1024x768 \"Resuming.png\") loading loose",
        "Tick active",
        "Tick active",
        "Tick active",
        "Tick active",
        "Release",
        "ReloadResources(0) loading",
        "OnlineEvent(4)",
        "Tick",
    };
    EXPECT_EQ(m_Engine.Events(), reload);
    EXPECT_FALSE(m_Engine.GetResourceTracker()->IsLoadingEnabled());
    EXPECT_FALSE(RunHardwareResourceReloader());

    // Once unloaded, every return to the foreground reloads.
    SendToEngine(m_Engine, "entb");
    SendToEngine(m_Engine, "entf");
    EXPECT_TRUE(m_Engine.IsReloadPending());
}

TEST_F(KestHardwareResourceReloaderTest, APlainTripToTheBackgroundOnlyShowsTheResumeScreen)
{
    SendToEngine(m_Engine, "entb");
    SendToEngine(m_Engine, "entf");
    EXPECT_EQ(RunFrames(5), std::vector<bool>(5, true));
    // The ticks carry no "active" mark and no resource step follows Release, so nothing is
    // unloaded or reloaded on this path.
    const std::vector<std::string> expected = {
        "Build(S 1024x768 \"Resuming.png\") loading loose",
        "Tick",
        "Tick",
        "Tick",
        "Tick",
        "Release",
        "Tick",
    };
    EXPECT_EQ(m_Engine.Events(), expected);
    EXPECT_FALSE(m_Engine.IsResumePending());
}

TEST_F(KestHardwareResourceReloaderTest, AMessageDuringTheCountdownRestartsIt)
{
    SendToEngine(m_Engine, "entb");
    // Three of the five frames are played before 'entf' sets the countdown back to five. That
    // makes 3 + 5 = 8 ticks instead of 5, and two builds, as the screen is built again at five.
    RunFrames(3);
    SendToEngine(m_Engine, "entf");
    EXPECT_EQ(KestHardwareResourceReloader::GetResumeCountdown(), 5);
    RunFrames(5);
    int builds = 0;
    // Adds 1 for each entry that begins with "Build", whatever form and size follow.
    for (const std::string& e : m_Engine.Events())
        builds += e.compare(0, 5, "Build") == 0;
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(m_Engine.Events().back(), "Tick");
    EXPECT_EQ(m_Engine.m_Ticks, 8);
}

TEST_F(KestHardwareResourceReloaderTest, TheBuiltInScreenWithoutARendererLeavesTheCountdownAsItIs)
{
    // Uninstalled, the reloader falls back to its own screen, whose parts this graphics
    // system cannot make.
    EXPECT_EQ(&m_Screen, SetResumeScreen(nullptr));
    ASSERT_NE(nullptr, GetResumeScreen());
    KestTestLog log;
    SendToEngine(m_Engine, "lowm");
    SendToEngine(m_Engine, "entb");
    RunFrames(5);
    // This is the unload sequence without Build and Release, which only the recording screen
    // writes. The ticks and the texture release go on even though nothing can be shown.
    const std::vector<std::string> expected = {"Tick active", "Tick active", "Tick active", "Tick active",
                                               "ReleaseTextures", "Tick"};
    EXPECT_EQ(m_Engine.Events(), expected);
}

/// A default primitive that is ready as soon as it is loaded (no renderer behind it).
class ReadyPrimitive : public KestPrimitiveResource
{
public:
    // Reports the resource as ready at once and answers success, so the screen's rectangle can be
    // used in the frame that creates it.
    int BuildData(int) override
    {
        SetLoadState(kResourceLoadReady);
        return 1;
    }
};

/// A graphics system that makes the default primitive and shows one sprite sheet for any
/// non-empty image name; either can be refused.
class ResumeScreenGraphics : public KestTestGraphics
{
public:
    int CreateDefaultPrimitive(const char* tag, ResourceContainer* handle) override
    {
        // The base class cannot make the primitive, so passing the call on gives the real refusal
        // path.
        if (m_bRefusePrimitive)
            return KestTestGraphics::CreateDefaultPrimitive(tag, handle);
        return m_Primitives.CreateObject(tag, kDefaultPrimitiveName, handle);
    }
    int CreateSprite(const char* tag, const char* name, ResourceContainer* handle) override
    {
        // The name is recorded before it is tested, so refused requests are listed too. Null needs
        // a text of its own because a std::string cannot be built from a null pointer.
        m_SpriteNames.push_back(name ? name : "(null)");
        if (!name || !*name)
            return KestTestGraphics::CreateSprite(tag, name, handle);
        // The handle must be bound to the sheet before the sheet's settings are applied to it. One
        // sheet serves whatever image is asked for.
        m_Sheet->Bind(handle, tag);
        ApplySpriteSheetSettings(handle);
        return 1;
    }

    bool m_bRefusePrimitive = false;
    std::vector<std::string> m_SpriteNames;
    GameObjectResourceManager<ReadyPrimitive> m_Primitives{"PrimitiveManager", KestResourceManager::kKeyName};
    KestStrongRef<KestTestSpriteSheet> m_Sheet = KestMakeSheet<>(KestSheetLayout());
};

/// The built-in resume screen over a graphics system that can make its parts.
class KestResumeScreenTest : public ::testing::Test
{
protected:
    KestResumeScreenTest() : m_Files(m_Dir.Path()), m_Engine(Options()) {}

    KestTestEngineOptions Options()
    {
        KestTestEngineOptions options;
        options.fileSystem = &m_Files;
        options.graphics = &m_Graphics;
        return options;
    }

    void SetUp() override
    {
        m_Files.Init();
        KestWriteFile(m_Dir / "Resuming.png", "image");
        m_Graphics.m_Width = 1024;
        m_Graphics.m_Height = 768;
        // These graphics are made by the fixture and not by the engine, so they are pointed at the
        // engine's event list by hand to keep a single order of events.
        m_Graphics.m_Events = &m_Engine.Events();
        m_Engine.Init(0, 0);
        m_Engine.SetResumeImage("Resuming.png");
        ASSERT_STREQ("Resuming.png", KestHardwareResourceReloader::GetResumeImageName());
        m_Engine.Events().clear();
    }

    // Counts what is on layer 29, where the built-in screen puts its parts: 2 means rectangle and
    // image, 0 means that the screen is down.
    int ShownOnResumeLayer() { return m_Graphics.GetLayerList(29)->GetCount(); }
    KestResumeScreen* Screen() { return GetResumeScreen(); }

    ResumeScreenGraphics m_Graphics;  // outlives the engine and the handles it bound
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestTestEngine m_Engine;
};

TEST_F(KestResumeScreenTest, EachFormPutsTheScreenUpAtFiveAndTakesItDownAtOne)
{
    struct Case
    {
        const char* label;
        std::vector<const char*> before;  ///< messages run to their end first
        std::vector<const char*> start;
    };
    // The reload row needs an unload played to its end first, which its "before" messages bring
    // about; the other two rows start directly.
    const Case cases[] = {
        // The plain trip first: once unloaded, every return to the foreground reloads.
        {"resume", {}, {"entb", "entf"}},
        {"unload", {}, {"lowm", "entb"}},
        {"reload", {"lowm", "entb"}, {"entf"}},
    };
    const float W = 1024.0f;
    const float H = 768.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        for (const char* m : c.before)
            SendToEngine(m_Engine, m);
        // Plays out the countdown that "before" may have started, so that the frame after the
        // start messages is a first frame. The loop ends when the reloader answers false.
        while (RunHardwareResourceReloader())
        {
        }
        for (const char* m : c.start)
            SendToEngine(m_Engine, m);
        ASSERT_EQ(0, ShownOnResumeLayer());

        RunHardwareResourceReloader();
        // One frame is enough: both parts are on the layer before the first tick is over.
        ASSERT_EQ(2, ShownOnResumeLayer());
        KestPrimitiveHandle* rectangle = Screen()->GetPrimitive();
        KestSpriteHandle* image = Screen()->GetSprite();
        ASSERT_NE(nullptr, rectangle);
        ASSERT_NE(nullptr, image);

        // The black opaque rectangle under the image, both over the whole screen.
        EXPECT_EQ(kSceneNodePlaying, rectangle->GetState());
        EXPECT_EQ(29u, rectangle->GetRenderLayer());
        // The image's priority of 100000 is one higher than this, which puts it over the rectangle
        // on the same layer.
        EXPECT_EQ(99999, rectangle->GetSortPriority());
        ASSERT_EQ(1, rectangle->GetNumPrimitives());
        const Primitive& shape = *rectangle->GetPrimitiveAddress(0);
        EXPECT_EQ(kPrimRectangle, shape.m_PrimType);
        EXPECT_TRUE(shape.m_bFill);
        EXPECT_EQ(0.0f, shape.m_FillColour.r + shape.m_FillColour.g + shape.m_FillColour.b);
        EXPECT_EQ(1.0f, shape.m_FillColour.a);
        EXPECT_TRUE(rectangle->IsGeometryDirty());
        EXPECT_EQ((std::vector<float>{W, H}), (std::vector<float>{rectangle->GetScale()[0], rectangle->GetScale()[1]}));
        // The rectangle is placed by its centre, (512, 384) for a 1024 x 768 screen, whereas the
        // image below sits at (0, 0) with its pivot at 0. Both cover the same area, so a change to
        // one placement must not be copied blindly to the other.
        EXPECT_EQ((std::vector<float>{W / 2, H / 2, 1.0f}),
                  (std::vector<float>{rectangle->GetPosition()[0], rectangle->GetPosition()[1],
                                      rectangle->GetPosition()[2]}));
        EXPECT_EQ((std::vector<float>{W / 2, H / 2, 0.0f}),
                  (std::vector<float>{rectangle->GetOffset()[0], rectangle->GetOffset()[1], rectangle->GetOffset()[2]}));
        const float* tint = rectangle->GetTintColour();
        EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), (std::vector<float>{tint[0], tint[1], tint[2], tint[3]}));

        EXPECT_EQ(kSceneNodePlaying, image->GetState());
        EXPECT_EQ(29u, image->GetRenderLayer());
        EXPECT_EQ(100000, image->GetSortPriority());
        EXPECT_EQ((std::vector<float>{W, H}), (std::vector<float>{image->GetScale()[0], image->GetScale()[1]}));
        EXPECT_EQ((std::vector<float>{0, 0, 0}),
                  (std::vector<float>{image->GetPosition()[0], image->GetPosition()[1], image->GetPosition()[2]}));
        // Starting at -1 makes sure that the zeros checked below were written by GetPivot.
        float pivotX = -1.0f;
        float pivotY = -1.0f;
        image->GetPivot(&pivotX, &pivotY);
        EXPECT_EQ(0.0f, pivotX);
        EXPECT_EQ(0.0f, pivotY);
        EXPECT_FALSE(image->IsOneToOnePixel());
        // The list of names grows over all cases, so only its last entry belongs to this one.
        EXPECT_EQ("Resuming.png", m_Graphics.m_SpriteNames.back());

        // These are the frames at four, three and two, which leave the screen alone; the next one,
        // at one, takes it down.
        RunHardwareResourceReloader();
        RunHardwareResourceReloader();
        RunHardwareResourceReloader();
        EXPECT_EQ(2, ShownOnResumeLayer());
        RunHardwareResourceReloader();
        EXPECT_EQ(0, ShownOnResumeLayer());
        // After the release the screen answers null for its parts, so a pointer fetched earlier
        // must not be used any more.
        EXPECT_EQ(nullptr, Screen()->GetPrimitive());
        EXPECT_EQ(nullptr, Screen()->GetSprite());
        EXPECT_FALSE(KestHardwareResourceReloader::IsReloading());
    }
}

TEST_F(KestResumeScreenTest, APartThatCannotBeMadeIsLeftOutAndTheCountdownGoesOn)
{
    struct Case
    {
        const char* label;
        bool refusePrimitive;
        const char* image;  ///< as given to SetResumeImage (a missing file empties the name)
        int shown;
        bool rectangle;
        bool sprite;
    };
    // Each part is made independently of the other. With "Missing.png" the name becomes empty and
    // the sprite is refused, while the rectangle is still shown.
    const Case cases[] = {
        {"no resume image", false, "Missing.png", 1, true, false},
        {"no primitive", true, "Resuming.png", 1, false, true},
        {"neither", true, "Missing.png", 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        KestTestLog log;
        m_Graphics.m_bRefusePrimitive = c.refusePrimitive;
        m_Engine.SetResumeImage(c.image);
        m_Engine.Events().clear();
        SendToEngine(m_Engine, "lowm");
        SendToEngine(m_Engine, "entb");

        EXPECT_TRUE(RunHardwareResourceReloader());
        EXPECT_EQ(c.shown, ShownOnResumeLayer());
        EXPECT_EQ(c.rectangle, Screen()->GetPrimitive() != nullptr);
        EXPECT_EQ(c.sprite, Screen()->GetSprite() != nullptr);
        // One frame has been played above, so these four complete the five; the sixth call finds
        // no countdown and answers false.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(RunHardwareResourceReloader());
        EXPECT_FALSE(RunHardwareResourceReloader());
        EXPECT_EQ(0, ShownOnResumeLayer());
        const std::vector<std::string> expected = {"Tick active", "Tick active", "Tick active", "Tick active",
                                                   "ReleaseTextures", "Tick"};
        // The events are the same in all three cases: a missing part changes what is shown, not
        // the unloading.
        EXPECT_EQ(expected, m_Engine.Events());
        EXPECT_FALSE(m_Engine.IsHardwareReloadActive());
    }
}

TEST_F(KestResumeScreenTest, ARestartedCountdownReplacesTheScreenAndResetTakesItDown)
{
    SendToEngine(m_Engine, "entb");
    RunHardwareResourceReloader();
    RunHardwareResourceReloader();
    SendToEngine(m_Engine, "entf");
    RunHardwareResourceReloader();
    // The screen built first is gone, not left on the layer under the new one.
    EXPECT_EQ(2, ShownOnResumeLayer());

    // The engine going away in mid-countdown takes the screen down with it.
    KestHardwareResourceReloader::Reset();
    // Reset also ends the countdown, as the false answer below shows, without playing the frames
    // that remained.
    EXPECT_EQ(0, ShownOnResumeLayer());
    EXPECT_EQ(nullptr, Screen()->GetPrimitive());
    EXPECT_FALSE(RunHardwareResourceReloader());
}

/// Collects the ids and names of byte-count and count properties.
class ReportVisitor : public PropertyVisitor
{
public:
    // Answering false makes the visited object hand out its values instead of taking new ones, so
    // the report is only read.
    bool IsReading() override { return false; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId*, const char*, const char*, char*) override {}
    void VisitString(const TypeId*, const char*, const char*, KestString*) override {}
    void VisitBool(const TypeId*, const char*, const char*, bool*, bool, bool) override {}
    void VisitInt8(const TypeId*, const char*, const char*, int8_t*, int8_t, int8_t, int8_t, int8_t) override {}
    void VisitUInt8(const TypeId*, const char*, const char*, uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t) override {}
    void VisitInt32(const TypeId*, const char*, const char*, int32_t*, int32_t, int32_t, int32_t, int32_t) override {}
    void VisitUInt32(const TypeId* id, const char* name, const char*, uint32_t*, uint32_t, uint32_t, uint32_t maximum,
                     uint32_t) override
    {
        Add(id, name);
        // A count is expected to span the full 32-bit range; a smaller maximum fails here, during
        // the visit.
        EXPECT_EQ(maximum, 4294967295u);
    }
    void VisitInt64(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t, int64_t) override {}
    void VisitUInt64(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t,
                     uint64_t) override
    {
    }
    void VisitFloat(const TypeId*, const char*, const char*, float*, float, float, float, float) override {}
    void VisitByteCount(const TypeId* id, const char* name, const char*, uint64_t* value, uint64_t, uint64_t,
                        uint64_t, uint64_t) override
    {
        Add(id, name);
        // Only byte counts store a value, so m_Values and m_Entries share their indices just as
        // long as no 32-bit count has come before.
        m_Values.push_back(int64_t(*value));
    }
    void VisitTime(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t) override {}
    void VisitChildNode(const char*, KestNode*) override {}
    void VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) override {}
    void VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*) override {}
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char*, const uint64_t* value) override
    {
        Add(id, name);
        m_Values.push_back(int64_t(*value));
    }

    void Add(const TypeId* id, const char* name)
    {
        // Four characters and the terminator. Ids padded with a space keep it, so 'num ' gives
        // "num  Allocations" with two spaces.
        char code[5];
        FourCCToString(id->code, code);
        m_Entries.push_back(std::string(code) + " " + name);
    }
    std::vector<std::string> m_Entries;
    std::vector<int64_t> m_Values;
};

TEST(KestMemoryReportTest, TheMemoryUsageNodeListsItsFiguresInOrder)
{
    KestMemoryUsage* usage = GetMemoryUsage();
    EXPECT_EQ(usage, GetMemoryUsage());
    // The usage object is shared, as the check above shows, so the figure is set back to 0 after
    // the visit. The visitor has copied the 4096 by then and can still be checked.
    usage->m_SfxBytes = 4096;
    ReportVisitor visitor;
    usage->VisitProperties(&visitor);
    usage->m_SfxBytes = 0;
    const std::vector<std::string> expected = {"usam Main memory Usage", "usag Gfx memory Usage",
                                               "usas Sfx memory Usage",  "num  Allocations",
                                               "numn Named Allocations", "usan Main named usage",
                                               "usau Main unnamed usage"};
    EXPECT_EQ(visitor.m_Entries, expected);
    EXPECT_EQ(visitor.m_Values[2], 4096);
}

TEST(KestMemoryReportTest, TheHandleSizeReportListsThirteenClassesWithTheFontsUnderOneId)
{
    KestHandleSizeNode node;
    // Sizes are kept by class name and not in the node: the static call made after the node was
    // created still shows up in its report. A name that is not in the table is refused.
    EXPECT_TRUE(KestHandleSizeNode::SetHandleClassSize("KestSfxHandle", 312));
    EXPECT_FALSE(KestHandleSizeNode::SetHandleClassSize("NotAHandle", 1));
    ReportVisitor visitor;
    node.VisitProperties(&visitor);
    ASSERT_EQ(visitor.m_Entries.size(), 13u);
    // The three font classes share the id 'font', so entries 2 to 4 can be told apart only by
    // name.
    EXPECT_EQ(visitor.m_Entries[0], "txtr KestTextureHandle");
    EXPECT_EQ(visitor.m_Entries[2], "font KestFontHandleSmall");
    EXPECT_EQ(visitor.m_Entries[3], "font KestFontHandle");
    EXPECT_EQ(visitor.m_Entries[4], "font KestFontHandleLarge");
    EXPECT_EQ(visitor.m_Entries[12], "sfx  KestSfxHandle");
    EXPECT_EQ(visitor.m_Values[12], 312);
}
} // namespace
