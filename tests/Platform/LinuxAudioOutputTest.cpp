// The sound output choice: OpenAL Soft settles its back end at a process's first OpenAL
// call, so every case runs in a fresh copy of this program (gtest's "threadsafe" death
// test style re-executes it) and reports what it saw on stderr.

#include "Platform/LinuxAudioOutput.h"

#include "KestEngine/IPhoneEngine/Audio/IPhoneAudioSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestShell.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
/// In the fresh process: sets the environment, chooses the output, opens the default
/// device as the engine would, and writes one summary line before leaving.
void ChooseAndOpen(const char* drivers, const char* config)
{
    setenv("ALSOFT_DRIVERS", drivers, 1);
    if (config)
        setenv("ALSOFT_CONF", config, 1);
    KestTestLog log;
    const KestAudioOutputChoice choice = PlatformSelectAudioOutput();
    const char* now = std::getenv("ALSOFT_DRIVERS");
    ALCdevice* device = alcOpenDevice(nullptr);
    int lines = 0;
    for (const std::string& message : log.Messages())
        lines += message.find("No sound device") != std::string::npos;
    // A second call answers the first call's choice without probing again.
    const KestAudioOutputChoice again = PlatformSelectAudioOutput();
    std::fprintf(stderr, "choice=%d drivers=%s device=%d lines=%d again=%d\n", int(choice), now ? now : "(unset)",
                 device ? 1 : 0, lines, int(again));
    _exit(0);
}

class LinuxAudioOutputTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LinuxAudioOutputTest, ABackEndWithoutADeviceFallsBackToTheNullOutputWithOneLine)
{
    // "oss" has no /dev/dsp here; the other name is no back end at all.
    if (access("/dev/dsp", F_OK) != 0)
    {
        EXPECT_EXIT(ChooseAndOpen("oss", nullptr), testing::ExitedWithCode(0),
                    "choice=1 drivers=null device=1 lines=1 again=1");
    }
    EXPECT_EXIT(ChooseAndOpen("no-such-back-end", nullptr), testing::ExitedWithCode(0),
                "choice=1 drivers=null device=1 lines=1 again=1");
}

TEST_F(LinuxAudioOutputTest, ABackEndThatOpensIsKeptAndTheNullOutputIsNotProbed)
{
    // OpenAL Soft's wave writer stands in for a sound device: it opens wherever it can
    // write its file.
    KestTempDir folder;
    ASSERT_TRUE(KestWriteFile(folder / "alsoft.conf", "[wave]\nfile = " + (folder / "out.wav") + "\n"));
    EXPECT_EXIT(ChooseAndOpen("wave", (folder / "alsoft.conf").c_str()), testing::ExitedWithCode(0),
                "choice=0 drivers=wave device=1 lines=0 again=0");
    EXPECT_EXIT(ChooseAndOpen("null", nullptr), testing::ExitedWithCode(0),
                "choice=0 drivers=null device=1 lines=0 again=0");
}

/// In the fresh process: the platform engine with its own OpenAL audio system starts
/// although the configured back end has no device.
void StartEngineWithoutASoundDevice()
{
    setenv("ALSOFT_DRIVERS", "no-such-back-end", 1);
    KestResetShellState();
    KestShellGL gl;
    if (!gl.Create())
    {
        std::fprintf(stderr, "no headless OpenGL ES 1.1 context\n");
        _exit(3);
    }
    KestTempDir folder;
    KestRecordingEngine* engine = new KestRecordingEngine;
    engine->GetIPhoneFileSystem().SetBundleRoot(folder.Path().c_str());
    engine->GetIPhoneFileSystem().SetDocumentsRoot(folder.Path().c_str());
    const int started = EngineStart(480, 320);
    std::fprintf(stderr, "started=%d audio=%d\n", started, engine->GetIPhoneAudio().IsInitialised() ? 1 : 0);
    _exit(0);
}

TEST_F(LinuxAudioOutputTest, TheEnginesInitSucceedsWithoutASoundDevice)
{
    {
        KestShellGL gl;
        if (!gl.Create())
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    }
    EXPECT_EXIT(StartEngineWithoutASoundDevice(), testing::ExitedWithCode(0),
                "No sound device through ALSOFT_DRIVERS=no-such-back-end: the game runs silent(.|\n)*started=1 "
                "audio=1");
}
} // namespace
