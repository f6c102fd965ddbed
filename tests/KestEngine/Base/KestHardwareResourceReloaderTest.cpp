#include "KestEngine/Base/KestHardwareResourceReloader.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const TypeId kIos('i', 'o', 's', ' ');

void Send(EngineCore& engine, const char* m)
{
    TypeId id(m[0], m[1], m[2], m[3]);
    engine.HandleMessage(&kIos, &id);
}

/// Records the screen's building and release into the engine's event list, with the
/// loading switch and the loose-file fallback as they stand during the build.
class RecordingResumeScreen : public KestResumeScreen
{
public:
    explicit RecordingResumeScreen(std::vector<std::string>& events) : m_Events(events) {}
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
    std::vector<std::string>& m_Events;
};

class KestHardwareResourceReloaderTest : public ::testing::Test
{
protected:
    KestHardwareResourceReloaderTest() : m_Files(m_Dir.Path()), m_Engine(Options()), m_Screen(m_Engine.Events())
    {
        m_Previous = SetResumeScreen(&m_Screen);
    }
    ~KestHardwareResourceReloaderTest() override { SetResumeScreen(m_Previous); }

    KestTestEngineOptions Options()
    {
        KestTestEngineOptions options;
        options.fileSystem = &m_Files;
        return options;
    }

    void SetUp() override
    {
        m_Files.Init();
        KestWriteFile(m_Dir / "Resuming.png", "image");
        m_Engine.Graphics().m_Width = 1024;
        m_Engine.Graphics().m_Height = 768;
        m_Engine.Init(0, 0);
        m_Engine.SetResumeImage("Resuming.png");
        m_Engine.GetResourceTracker()->SetLoadingEnabled(false);
        m_Files.SetLooseFileFallback(0);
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

    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestTestEngine m_Engine;
    RecordingResumeScreen m_Screen;
    KestResumeScreen* m_Previous;
};

TEST_F(KestHardwareResourceReloaderTest, WithNoCountdownNothingHappens)
{
    EXPECT_FALSE(RunHardwareResourceReloader());
    EXPECT_TRUE(m_Engine.Events().empty());
    EXPECT_EQ(m_Engine.m_Ticks, 0);
    EXPECT_FALSE(m_Engine.IsHardwareReloadActive());
}

TEST_F(KestHardwareResourceReloaderTest, UnloadThenReloadRunFiveFramesEachInTheirOrder)
{
    Send(m_Engine, "lowm");
    Send(m_Engine, "entb");
    m_Engine.m_bTickResult = false;  // the unload frames answer true whatever the tick says
    EXPECT_EQ(RunFrames(5), std::vector<bool>(5, true));
    EXPECT_FALSE(m_Engine.IsUnloadPending());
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
    Send(m_Engine, "entf");
    EXPECT_TRUE(m_Engine.IsReloadPending());
    std::vector<bool> results = RunFrames(5);
    EXPECT_EQ(results, std::vector<bool>(5, false));  // the reload frames answer the tick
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
    Send(m_Engine, "entb");
    Send(m_Engine, "entf");
    EXPECT_TRUE(m_Engine.IsReloadPending());
}

TEST_F(KestHardwareResourceReloaderTest, APlainTripToTheBackgroundOnlyShowsTheResumeScreen)
{
    Send(m_Engine, "entb");
    Send(m_Engine, "entf");
    EXPECT_EQ(RunFrames(5), std::vector<bool>(5, true));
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
    Send(m_Engine, "entb");
    RunFrames(3);
    Send(m_Engine, "entf");
    EXPECT_EQ(KestHardwareResourceReloader::GetResumeCountdown(), 5);
    RunFrames(5);
    int builds = 0;
    for (const std::string& e : m_Engine.Events())
        builds += e.compare(0, 5, "Build") == 0;
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(m_Engine.Events().back(), "Tick");
    EXPECT_EQ(m_Engine.m_Ticks, 8);
}

TEST_F(KestHardwareResourceReloaderTest, WithoutAResumeScreenTheCountdownStillRuns)
{
    SetResumeScreen(nullptr);
    Send(m_Engine, "lowm");
    Send(m_Engine, "entb");
    RunFrames(5);
    const std::vector<std::string> expected = {"Tick active", "Tick active", "Tick active", "Tick active",
                                               "ReleaseTextures", "Tick"};
    EXPECT_EQ(m_Engine.Events(), expected);
}

/// Collects the ids and names of byte-count and count properties.
class ReportVisitor : public PropertyVisitor
{
public:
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
    EXPECT_TRUE(KestHandleSizeNode::SetHandleClassSize("KestSfxHandle", 312));
    EXPECT_FALSE(KestHandleSizeNode::SetHandleClassSize("NotAHandle", 1));
    ReportVisitor visitor;
    node.VisitProperties(&visitor);
    ASSERT_EQ(visitor.m_Entries.size(), 13u);
    EXPECT_EQ(visitor.m_Entries[0], "txtr KestTextureHandle");
    EXPECT_EQ(visitor.m_Entries[2], "font KestFontHandleSmall");
    EXPECT_EQ(visitor.m_Entries[3], "font KestFontHandle");
    EXPECT_EQ(visitor.m_Entries[4], "font KestFontHandleLarge");
    EXPECT_EQ(visitor.m_Entries[12], "sfx  KestSfxHandle");
    EXPECT_EQ(visitor.m_Values[12], 312);
}
} // namespace
