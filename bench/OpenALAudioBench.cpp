// Audio back end: Tremor decode speed, and the worst-case worker tick with two Ogg
// streams, one module and 20 effects playing (target: well under 2 ms of the 16.7 ms period).
// Reads the test fixtures from the source tree this program was built from (KEST_TEST_DATA
// names another tests/ folder); a fixture that does not load skips the benchmark with an error.

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALLoopbackAudio.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
std::string DataDir()
{
    const char* root = std::getenv("KEST_TEST_DATA");
    return std::string(root && *root ? root : KEST_TEST_DATA_DIR) + "/KestEngine/SharedEngine/Audio/data";
}

/// Skips the benchmark with an error naming the fixture; answers false when it did.
bool FixtureLoaded(benchmark::State& state, bool loaded, const char* name)
{
    if (loaded)
        return true;
    std::string message = std::string("fixture ") + name + " did not load from " + DataDir();
    struct stat status;
    if (::stat(DataDir().c_str(), &status) != 0)
        message += " (no such folder: set KEST_TEST_DATA to the tests/ folder)";
    state.SkipWithError(message.c_str());
    return false;
}

/// The engine services the audio needs: files rooted at the fixtures, threads, clock.
struct AudioBenchEnvironment
{
    AudioBenchEnvironment()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_Files.SetBundleRoot(DataDir().c_str());
        m_Files.Init();
        SetMainFileSystem(&m_Files);
        m_Clock.Init();
        SetEngineClock(&m_Clock);
        m_Threads.Init();
        SetThreadPrimitiveFactories(&m_Threads);
        SetThreadingEnabled(true);
    }
    ~AudioBenchEnvironment()
    {
        SetThreadingEnabled(false);
        SetThreadPrimitiveFactories(nullptr);
        SetEngineClock(nullptr);
        SetMainFileSystem(nullptr);
        m_Files.Shutdown();
    }
    IPhoneFileSystem m_Files;
    LinuxClock m_Clock;
    LinuxThreadFactories m_Threads;
};

/// A handle outside any scene.
class BenchHandle : public KestNode, public KestAudioHandle
{
public:
    explicit BenchHandle(bool music) : KestAudioHandle(music, 1.0f) {}
    ~BenchHandle() override
    {
        SetInstance(nullptr);
        m_Resource.Reset();
    }
    RefCounted* GetHandleObject() override { return this; }
    KestNode* GetBoundResource() override { return m_Resource.Get(); }
    void AttachResource(KestNode* resource) override { m_Resource.Set(resource); }

private:
    KestStrongRef<KestNode> m_Resource;
};
}  // namespace

static void BM_TremorDecode(benchmark::State& state)
{
    AudioBenchEnvironment environment;
    OggAudioReader reader;
    KestSoundResource properties;
    if (!FixtureLoaded(state, reader.Open("tone_stereo_44100.ogg", &properties), "tone_stereo_44100.ogg"))
        return;
    std::vector<uint8_t> buffer(2048);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        bytes += reader.Read(&buffer[0], 2048, true);
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.SetBytesProcessed(bytes);
    // Seconds of sound decoded per second of work.
    state.counters["realtime_x"] =
        benchmark::Counter(double(bytes) / double(properties.GetBytesPerSecond()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TremorDecode);

static void BM_WorkerTickWorstCase(benchmark::State& state)
{
    AudioBenchEnvironment environment;
    OpenALLoopbackAudio audio(kAudioThreadingSynchronous);
    if (audio.Init() != 1)
    {
        state.SkipWithError("no loopback device");
        return;
    }
    std::vector<BenchHandle*> handles;
    // Without every fixture the tick would measure a quieter (or empty) audio system.
    bool loaded = true;
    const char* music[] = {"tone_mono_22050.ogg", "tone_stereo_44100.ogg", "song.mod"};
    for (const char* name : music)
    {
        handles.push_back(new BenchHandle(true));
        loaded = loaded && FixtureLoaded(state, audio.LoadMusic(KEST_ALLOC_TAG, name, handles.back()), name);
        if (loaded)
            static_cast<OpenALMusicResource*>(handles.back()->GetBoundResource())->RequestPlay(handles.back());
    }
    for (int i = 0; i < 20 && loaded; ++i)
    {
        handles.push_back(new BenchHandle(false));
        loaded = FixtureLoaded(state, audio.LoadSfx(KEST_ALLOC_TAG, "effect.xml", handles.back()), "effect.xml");
        if (loaded)
            NodeCast<OpenALSfxResource>(handles.back()->GetBoundResource())->Play(handles.back(), 0.0f);
    }
    if (!loaded)
    {
        for (BenchHandle* handle : handles)
            delete handle;
        return;
    }
    for (int i = 0; i < 4; ++i)
    {
        audio.GetThreadContext()->PostTick();
        audio.Update(0.016f);
    }
    std::vector<int16_t> mix(2 * 735);
    AudioThreadContext* context = audio.GetThreadContext();
    for (auto _ : state)
    {
        state.PauseTiming();
        audio.RenderSamples(&mix[0], 735);  // one 60th of a second of play between ticks
        context->PostTick();
        state.ResumeTiming();
        context->RunPendingCommands();
    }
    for (BenchHandle* handle : handles)
        delete handle;
}
BENCHMARK(BM_WorkerTickWorstCase)->Unit(benchmark::kMicrosecond);
