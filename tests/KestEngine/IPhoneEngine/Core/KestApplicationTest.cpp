#include "KestEngine/IPhoneEngine/Core/KestApplication.h"

#include "KestEngine/IPhoneEngine/Core/GameCenter.h"
#include "KestEngine/IPhoneEngine/Core/ServiceGlue.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestServiceLogLines.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"
#include "Support/KestXvfb.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
/// Runs the program's main function with the arguments.
int RunProgram(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "DabbetHunter");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    int freeThreads = ThreadServices::GetFreeThreadCount();
    int result = KestApplicationMain(int(arguments.size()), argv.data());
    // The audio threads hand their records back just after they have stopped.
    EXPECT_TRUE(KestWaitForFreeThreads(freeThreads));
    KestResetShellState();
    return result;
}

/// A PNG file as RGBA8, top row first.
bool ReadPNG(const std::string& path, std::vector<unsigned char>& rgba, int* width, int* height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return false;
    *width = int(image.width);
    *height = int(image.height);
    return true;
}

/// Counts the pixels that are not opaque.
size_t CountTranslucent(const std::vector<unsigned char>& rgba)
{
    size_t count = 0;
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255)
            ++count;
    return count;
}

/// The frame was drawn over the view's clear: opaque everywhere, and black in the
/// bottom-left corner, where neither a game (there is none yet) nor the overlay draws.
void ExpectClearedFrame(const std::vector<unsigned char>& rgba, int width, int height)
{
    ASSERT_EQ(rgba.size(), size_t(width) * size_t(height) * 4u);
    EXPECT_EQ(CountTranslucent(rgba), 0u);
    size_t bottomLeft = size_t(height - 1) * size_t(width) * 4u;
    EXPECT_EQ(rgba[bottomLeft], 0);
    EXPECT_EQ(rgba[bottomLeft + 1], 0);
    EXPECT_EQ(rgba[bottomLeft + 2], 0);
}

TEST(KestShellOptionsTest, OptionsAreReadAndBadOnesRefused)
{
    KestShellOptions options;
    std::string error;
    char program[] = "DabbetHunter";
    {
        char a1[] = "--data", a2[] = "/d", a3[] = "--documents", a4[] = "/s", a5[] = "--headless", a6[] = "--frames",
             a7[] = "5", a8[] = "--screenshot", a9[] = "out.png", a10[] = "--width", a11[] = "1136",
             a12[] = "--height", a13[] = "640";
        char* argv[] = {program, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13};
        ASSERT_TRUE(ParseShellOptions(14, argv, &options, &error)) << error;
        EXPECT_EQ(options.dataFolder, "/d");
        EXPECT_EQ(options.documentsFolder, "/s");
        EXPECT_TRUE(options.headless);
        EXPECT_EQ(options.frames, 5);
        EXPECT_EQ(options.screenshotPath, "out.png");
        EXPECT_EQ(options.width, 1136);
        EXPECT_EQ(options.height, 640);
        EXPECT_FALSE(options.help);
    }
    {
        char* argv[] = {program};
        ASSERT_TRUE(ParseShellOptions(1, argv, &options, &error));
        EXPECT_EQ(options.width, 480);
        EXPECT_EQ(options.height, 320);
        EXPECT_EQ(options.frames, 0);
        EXPECT_FALSE(options.headless);
    }
    struct Bad
    {
        std::vector<std::string> arguments;
        const char* reason;
    };
    const Bad bad[] = {
        {{"--frames"}, "needs a value"},          {{"--frames", "0"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},         {{"--width", "-3"}, "--width"},
        {{"--height", "20000"}, "--height"},       {{"--fast"}, "unknown option --fast"},
        {{"--data"}, "--data needs a value"},     {{"stray", "word"}, "unknown option stray"},
    };
    for (const Bad& b : bad)
    {
        std::vector<std::string> copy = b.arguments;
        std::vector<char*> argv = {program};
        for (std::string& argument : copy)
            argv.push_back(&argument[0]);
        error.clear();
        EXPECT_FALSE(ParseShellOptions(int(argv.size()), argv.data(), &options, &error)) << b.reason;
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    }
}

TEST(KestShellOptionsTest, ALoneDoubleDashIsPassedOver)
{
    KestShellOptions options;
    std::string error;
    char program[] = "DabbetHunter", dash[] = "--", frames[] = "--frames", five[] = "5", dash2[] = "--",
         headless[] = "--headless";
    char* argv[] = {program, dash, frames, five, dash2, headless};
    ASSERT_TRUE(ParseShellOptions(6, argv, &options, &error)) << error;
    EXPECT_EQ(options.frames, 5);
    EXPECT_TRUE(options.headless);
    char help[] = "--help";
    char* helpArgv[] = {program, dash, help};
    ASSERT_TRUE(ParseShellOptions(3, helpArgv, &options, &error)) << error;
    EXPECT_TRUE(options.help);
}

/// Sets an environment variable (null: unsets it) for one scope.
class KestScopedEnv
{
public:
    KestScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        if (old)
            m_Old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~KestScopedEnv()
    {
        if (m_bHad)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_Old;
    bool m_bHad = false;
};

TEST(KestApplicationTest, FoldersThatCannotServeEndTheProgramBeforeAnythingRuns)
{
    KestTempDir root;
    ASSERT_TRUE(KestWriteFile(root / "file", "not a folder"));
    ASSERT_EQ(mkdir((root / "locked").c_str(), 0500), 0);
    // A folder whose own look fails for another reason than nothing being there (a disk error, here
    // a link that points at itself) is said to be what it is, never "does not exist".
    ASSERT_EQ(symlink((root / "loop").c_str(), (root / "loop").c_str()), 0);
    // Permission bits do not stop root: that case only counts for other users.
    const bool permissionsHold = geteuid() != 0;
    struct Case
    {
        std::vector<std::string> arguments;
        std::string error;
        bool needsPermissions;
    };
    const Case cases[] = {
        {{"--data", root / "missing"}, "the data folder \"" + (root / "missing") + "\" does not exist", false},
        {{"--data", root / "file"}, "the data folder \"" + (root / "file") + "\" is not a folder", false},
        {{"--documents", root / "missing"}, "the documents folder \"" + (root / "missing") + "\" does not exist",
         false},
        {{"--documents", root / "file"}, "the documents folder \"" + (root / "file") + "\" is not a folder", false},
        {{"--documents", root / "locked"}, "the documents folder \"" + (root / "locked") + "\" cannot be written",
         true},
        {{"--documents", root / "loop"},
         "the documents folder \"" + (root / "loop") + "\" cannot be looked at (" + std::strerror(ELOOP) + ")", false},
        // A good data folder does not excuse a bad documents folder.
        {{"--data", root.Path(), "--documents", root / "missing/saves"},
         "the documents folder \"" + (root / "missing/saves") + "\" does not exist", false},
    };
    for (const Case& c : cases)
    {
        if (c.needsPermissions && !permissionsHold)
            continue;
        SCOPED_TRACE(c.error);
        std::vector<std::string> arguments = c.arguments;
        std::vector<char*> argv = {const_cast<char*>("DabbetHunter")};
        for (std::string& argument : arguments)
            argv.push_back(&argument[0]);
        KestShellOptions options;
        std::string error;
        ASSERT_TRUE(ParseShellOptions(int(argv.size()), argv.data(), &options, &error)) << error;
        EXPECT_FALSE(CheckShellFolders(options, &error));
        EXPECT_EQ(error, c.error);

        // The program ends with status 2 before the engine or a window is made.
        std::vector<std::string> run = c.arguments;
        run.insert(run.end(), {"--headless", "--frames", "1"});
        KestTestLog log;
        EXPECT_EQ(RunProgram(run), 2);
        EXPECT_TRUE(log.m_Entries.empty()) << log.m_Entries.front().message;
    }
    // A documents folder is never made when it was named: a typing error must not hide the saves.
    EXPECT_FALSE(KestFileExists(root / "missing"));
}

// A documents folder the program cannot use ends it with status 2 and one line naming the folder
// and why, as every bad folder does; status 3 stays for another program on the folder. An empty
// name is refused rather than taken for the default folder.
TEST(KestApplicationTest, AnUnusableOrEmptyDocumentsFolderIsABadFolder)
{
    KestTempDir data;
    {
        std::vector<std::string> arguments = {"DabbetHunter", "--documents", ""};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(&argument[0]);
        KestShellOptions options;
        std::string error;
        EXPECT_FALSE(ParseShellOptions(int(argv.size()), argv.data(), &options, &error));
        EXPECT_EQ(error, "--documents wants a folder, not an empty name");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(2, RunProgram({"--headless", "--frames", "1", "--data", data.Path(), "--documents", ""}));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, said.find("--documents wants a folder")) << said;
    }
    // /proc lets nobody make a file in it, root included.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(2, RunProgram({"--headless", "--frames", "1", "--data", data.Path(), "--documents", "/proc"}));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, said.find("DabbetHunter: the documents folder \"/proc\" ")) << said;
    EXPECT_NE(std::string::npos, said.find("DabbetHunter.lock cannot be made")) << said;
    EXPECT_EQ(std::string::npos, said.find("another DabbetHunter")) << said;
}

// The settings a user writes in the documents folder reach the services through the program's
// own start, and none of their values is printed or written anywhere.
TEST(KestApplicationTest, TheSettingsFileOfTheDocumentsFolderReachesTheServicesUnsaid)
{
    KestTempDir data, documents;
    std::string file = "SystemVersion=3.0\nNOTAKEYVALUELINEMARKER\n";
    std::vector<std::string> markers = {"NOTAKEYVALUELINEMARKER"};
    for (const auto& secret : ServiceSettings().GetSecrets())
    {
        markers.push_back("MARKER" + secret.first + "9q7");
        file += secret.first + "=" + markers.back() + "\n";
    }
    ASSERT_TRUE(KestWriteFile(documents / "ServiceSettings.txt", file));
    KestTestLog log;
    std::vector<std::string> arguments = {"DabbetHunter", "--headless", "--frames", "3", "--data", data.Path(),
                                          "--documents", documents.Path()};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    const int freeThreads = ThreadServices::GetFreeThreadCount();
    ::testing::internal::CaptureStderr();
    const int result = KestApplicationMain(int(argv.size()), argv.data());
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(KestWaitForFreeThreads(freeThreads));
    KestResetShellState();
    // What the services were handed at the start.
    const std::string sessionKey = GetAnalyticsSessionKey();
    const int gameCenter = IsGameCenterAvailable();
    GetServiceSettings().SetDefaults();
    if (result == 1)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_EQ(result, 0) << console;

    EXPECT_EQ(sessionKey, "MARKERAnalyticsKeyFirst9q7");  // the analytics session's key
    EXPECT_EQ(gameCenter, 0);                            // Game Center wants a system of 4.1 or later
    EXPECT_TRUE(KestServiceLogLines(documents / ServiceLog::GetFileName())
                    .Contains("Service settings read from " + (documents / "ServiceSettings.txt")));
    EXPECT_TRUE(log.Contains("line 2: not a \"Key=Value\" line"));
    std::string written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(documents.Path()))
        if (entry.is_regular_file() && entry.path().filename() != "ServiceSettings.txt")
            written += KestReadFile(entry.path().string());
    for (const std::string& marker : markers)
    {
        EXPECT_EQ(std::string::npos, console.find(marker)) << marker;
        EXPECT_FALSE(log.Contains(marker)) << marker;
        EXPECT_EQ(std::string::npos, written.find(marker)) << marker;
    }
    EXPECT_NE(std::string::npos, written.find("Service settings read from")) << "no service log was written";
}

TEST(KestApplicationTest, TheDefaultDocumentsFolderIsMadeWhenMissing)
{
    KestTempDir root;
    KestShellOptions options;
    std::string error;
    {
        KestScopedEnv xdg("XDG_DATA_HOME", (root / "share").c_str());
        ASSERT_TRUE(CheckShellFolders(options, &error)) << error;
        struct stat status;
        ASSERT_EQ(stat((root / "share/DabbetHunter").c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_TRUE(CheckShellFolders(options, &error)) << error;  // and used as it is the next time
    }
    {
        // Under a file nothing can be made.
        ASSERT_TRUE(KestWriteFile(root / "file", "x"));
        KestScopedEnv xdg("XDG_DATA_HOME", (root / "file").c_str());
        EXPECT_FALSE(CheckShellFolders(options, &error));
        EXPECT_EQ(error, "the documents folder \"" + (root / "file/DabbetHunter") + "\" could not be made");
    }
    {
        KestScopedEnv xdg("XDG_DATA_HOME", nullptr);
        KestScopedEnv home("HOME", nullptr);
        EXPECT_FALSE(CheckShellFolders(options, &error));
        EXPECT_NE(error.find("--documents DIR"), std::string::npos) << error;
    }
}

// A second program on documents another holds is refused with status 3 and a console line;
// started with a display (as from a desktop, where nobody reads the console) it also says so
// in a window. The window is tried on a display that is named but not there: its failure is
// logged, which a run that shows none never logs.
TEST(KestApplicationTest, ARefusedDocumentsFolderIsAlsoSaidInAWindowWhenADisplayIsThere)
{
    const struct
    {
        bool headless;
        const char* x11;
        const char* wayland;
        bool window;
    } decisions[] = {
        {false, ":0", nullptr, true},  {false, nullptr, "wayland-0", true}, {false, "", "", false},
        {false, nullptr, nullptr, false}, {true, ":0", "wayland-0", false},
    };
    for (const auto& d : decisions)
    {
        KestScopedEnv x11("DISPLAY", d.x11);
        KestScopedEnv wayland("WAYLAND_DISPLAY", d.wayland);
        KestShellOptions options;
        options.headless = d.headless;
        EXPECT_EQ(d.window, ShowsRefusalInAWindow(options))
            << "headless " << d.headless << ", DISPLAY " << (d.x11 ? d.x11 : "unset") << ", WAYLAND_DISPLAY "
            << (d.wayland ? d.wayland : "unset");
    }

    const KestDocumentsRefusal held = DescribeDocumentsRefusal("/home/p/saves", true, "");
    EXPECT_EQ("DabbetHunter: another DabbetHunter is already running with the documents folder \"/home/p/saves\"; "
              "close it first (two programs saving there would overwrite each other's progress)",
              held.line);
    // The window says the same in short lines.
    for (const char* part : {"Another DabbetHunter is already running", "\"/home/p/saves\"", "Close it first"})
        EXPECT_NE(std::string::npos, held.window.find(part)) << held.window;
    EXPECT_EQ(std::string::npos, held.window.find("DabbetHunter: ")) << held.window;
    const KestDocumentsRefusal broken = DescribeDocumentsRefusal("/media/x", false, "/media/x/DabbetHunter.lock "
                                                                                    "cannot be made (Read-only file system)");
    EXPECT_EQ("DabbetHunter: the documents folder \"/media/x\" cannot be used: /media/x/DabbetHunter.lock cannot be "
              "made (Read-only file system)",
              broken.line);
    EXPECT_NE(std::string::npos, broken.window.find("/media/x/DabbetHunter.lock cannot be made (Read-only file system)"))
        << broken.window;

    KestTempDir data, documents;
    bool heldElsewhere = false;
    std::string reason;
    const int claim = PlatformClaimDocumentsFolder(documents.Path().c_str(), &heldElsewhere, &reason, nullptr);
    ASSERT_GE(claim, 0) << reason;
    for (bool headless : {false, true})
    {
        SCOPED_TRACE(headless ? "headless" : "with a display");
        KestScopedEnv x11("DISPLAY", ":65000");
        KestScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        std::vector<std::string> arguments = {"--frames", "1", "--data", data.Path(), "--documents", documents.Path()};
        if (headless)
            arguments.push_back("--headless");
        KestTestLog log;
        EXPECT_EQ(3, RunProgram(arguments));
        EXPECT_EQ(!headless, log.Contains("could not be shown in a window"));
    }
    PlatformReleaseDocumentsFolder(claim);
}

TEST(KestApplicationTest, HelpAndBadCommandLinesEndAtOnce)
{
    EXPECT_EQ(RunProgram({"--help"}), 0);
    EXPECT_EQ(RunProgram({"--frames", "none"}), 2);
}

TEST(KestApplicationTest, HeadlessAudioKeepsTheUsersChoice)
{
    const char* saved = std::getenv("ALSOFT_DRIVERS");
    std::string previous = saved ? saved : "";
    unsetenv("ALSOFT_DRIVERS");
    SelectHeadlessAudioOutput();
    EXPECT_STREQ(std::getenv("ALSOFT_DRIVERS"), "null");
    setenv("ALSOFT_DRIVERS", "pulse", 1);
    SelectHeadlessAudioOutput();
    EXPECT_STREQ(std::getenv("ALSOFT_DRIVERS"), "pulse");
    if (saved)
        setenv("ALSOFT_DRIVERS", previous.c_str(), 1);
    else
        unsetenv("ALSOFT_DRIVERS");
}

TEST(KestApplicationTest, FramePngIsWrittenTopRowFirst)
{
    KestTempDir folder;
    // 2 x 2, bottom row first: bottom red, top green; blending left partial alphas behind.
    std::vector<unsigned char> pixels = {255, 0, 0, 253, 255, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 254};
    std::string path = folder / "frame.png";
    ASSERT_TRUE(WriteFramePNG(path.c_str(), pixels, 2, 2));
    std::vector<unsigned char> read;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNG(path, read, &width, &height));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(read[1], 255);  // top-left green
    EXPECT_EQ(read[8], 255);  // bottom-left red
    for (size_t i = 3; i < read.size(); i += 4)
        EXPECT_EQ(read[i], 255) << "alpha of pixel " << i / 4;  // the file is opaque
    EXPECT_FALSE(WriteFramePNG(path.c_str(), pixels, 3, 2));
    EXPECT_FALSE(WriteFramePNG((folder / "missing/frame.png").c_str(), pixels, 2, 2));
}

TEST(KestApplicationTest, HeadlessRunDrawsTheFramesAndWritesTheLast)
{
    KestTempDir data, documents, out;
    std::string shot = out / "last.png";
    int result = RunProgram({"--headless", "--frames", "4", "--screenshot", shot, "--data", data.Path(),
                             "--documents", documents.Path()});
    if (result == 1 && !KestFileExists(shot))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_EQ(result, 0);
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNG(shot, pixels, &width, &height));
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
    ExpectClearedFrame(pixels, width, height);

    // A portrait screen size gives a landscape view.
    std::string portrait = out / "portrait.png";
    ASSERT_EQ(RunProgram({"--headless", "--frames", "1", "--screenshot", portrait, "--width", "320", "--height",
                          "480", "--data", data.Path(), "--documents", documents.Path()}),
              0);
    ASSERT_TRUE(ReadPNG(portrait, pixels, &width, &height));
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
}

TEST(KestApplicationTest, AHeadlessRunEndsWithTheThreadsItStartedWith)
{
    // The engine, its audio (OpenAL's null output mixes on a thread of its own), the loader
    // and GL (the driver's rasteriser threads) all start threads; the program's end stops
    // and joins every one, so that the process is left as it began.
    KestTempDir data, documents;
    const std::vector<std::string> before = KestProcessThreadNamesBeforeARun();
    std::vector<std::string> during;
    KestTestGame::Get().Install();
    KestTestGame::Get().m_OnTick = [&during]() {
        if (during.empty())
            during = KestProcessThreadNames();
    };
    int result = RunProgram({"--headless", "--frames", "3", "--data", data.Path(), "--documents", documents.Path()});
    if (result == 1 && during.empty())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_EQ(result, 0);
    EXPECT_GT(during.size(), before.size()) << "while running: " << KestJoinThreadNames(during);
    EXPECT_TRUE(KestWaitForProcessThreads(before.size()))
        << "before: " << KestJoinThreadNames(before) << "; after: " << KestJoinThreadNames(KestProcessThreadNames());
}

TEST(KestApplicationTest, OverlayOptionShowsTheEngineOverlayLines)
{
    KestTempDir data, documents, out;
    std::string shot = out / "overlay.png";
    int result = RunProgram({"--headless", "--overlay", "--frames", "3", "--screenshot", shot, "--data", data.Path(),
                             "--documents", documents.Path()});
    if (result == 1 && !KestFileExists(shot))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_EQ(result, 0);
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNG(shot, pixels, &width, &height));
    // The time since launch is printed in magenta near the top-left corner, the frame
    // rate near the top-right one (the file's first row is the top of the screen).
    auto countIn = [&](int x0, int x1, int y0, int y1, bool (*match)(const unsigned char*)) {
        int found = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                found += match(&pixels[(size_t(y) * width + x) * 4]) ? 1 : 0;
        return found;
    };
    auto magenta = [](const unsigned char* p) { return p[0] > 128 && p[2] > 128 && p[1] < 96; };
    EXPECT_GT(countIn(0, 120, 0, 30, magenta), 10);
    EXPECT_GT(countIn(width - 60, width, 0, 30, magenta), 10);
    // The performance graph: its grid lines in green across the middle of the screen, over
    // a dark blue background that is not the black the frame was cleared to.
    auto green = [](const unsigned char* p) { return p[1] > 200 && p[0] < 80 && p[2] < 80; };
    EXPECT_GT(countIn(60, width - 60, 30, height - 30, green), 300);
    auto graphBackground = [](const unsigned char* p) { return p[2] > 20 && p[2] > p[0] + 10 && p[1] < 60; };
    EXPECT_GT(countIn(width / 2 - 20, width / 2 + 20, height / 2 - 20, height / 2 + 20, graphBackground), 800);
    // The clipping statistics: "Draw/clip" in magenta 80 pixels below the top right.
    EXPECT_GT(countIn(width - 170, width - 10, 70, 88, magenta), 20);
}

TEST(KestApplicationTest, WindowedRunUnderXvfbDrawsIntoTheWindow)
{
    KestXvfb server;
    if (!server.IsRunning())
        GTEST_SKIP() << "Xvfb is not installed";
    const char* savedDisplay = std::getenv("DISPLAY");
    std::string previous = savedDisplay ? savedDisplay : "";
    setenv("DISPLAY", server.Display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    SelectHeadlessAudioOutput();  // a display, but no sound server

    KestTempDir data, documents, out;
    std::string shot = out / "window.png";
    KestTestLog log;
    const std::vector<std::string> threadsBefore = KestProcessThreadNamesBeforeARun();
    int result = RunProgram({"--frames", "5", "--screenshot", shot, "--data", data.Path(), "--documents",
                             documents.Path()});
    if (savedDisplay)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");

    ASSERT_EQ(result, 0);
    EXPECT_FALSE(log.Contains("No window")) << "SDL video did not start";
    EXPECT_FALSE(log.Contains("running headless")) << "the window had no GL ES 1.1 context";
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNG(shot, pixels, &width, &height));
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
    ExpectClearedFrame(pixels, width, height);
    // SDL, the window's GL driver and the audio let their threads go at the end as well.
    EXPECT_TRUE(KestWaitForProcessThreads(threadsBefore.size()))
        << "before: " << KestJoinThreadNames(threadsBefore) << "; after: " << KestJoinThreadNames(KestProcessThreadNames());
}
} // namespace
