// The audio base: which factory makes the reader for an extension, and the suspended flag.

#include "KestEngine/Base/Audio/KestAudio.h"

#include "KestEngine/SharedEngine/Audio/ModAudioReader.h"
#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"

#include <gtest/gtest.h>

namespace
{
/// The audio base alone, with the back end's operations answering nothing.
class BaseOnlyAudio : public KestAudio
{
public:
    int Init() override { return 1; }
    int Update(float) override { return 1; }
    void SetMasterVolume(float) override {}
    float GetMasterVolume() const override { return 1.0f; }
    void SetMusicVolume(float) override {}
    float GetMusicVolume() const override { return 1.0f; }
    void SetSfxVolume(float) override {}
    float GetSfxVolume() const override { return 1.0f; }
    bool LoadMusic(const char*, const char*, KestAudioHandle*) override { return false; }
    bool LoadSfx(const char*, const char*, KestAudioHandle*) override { return false; }
    bool LoadSample(const char*, const char*, KestAudioHandle*) override { return false; }
    void SetListener(const float*, const float*, const float*) override {}
    void GetListener(float*, float*, float*) const override {}
    void ResetLoadTimers() override {}
};

/// Accepts everything and counts what it made.
class GreedyFactory : public KestAudioReaderFactory
{
public:
    bool Accepts(const char*) override { return true; }
    bool Create(KestStrongRef<KestAudioReader>&) override
    {
        // Counts attempts, not readers: the count rises although the call reports failure.
        ++m_Created;
        return false;
    }
    int m_Created = 0;
};
}  // namespace

// Fills the sample and stream lists separately, asks both for a reader per extension, and then
// adds a factory that accepts everything to show that the search stops at the first one accepting.
TEST(KestAudioTest, ReadersAreFoundByExtensionInRegistrationOrder)
{
    BaseOnlyAudio audio;
    OggAudioReaderFactory ogg;
    ModAudioReaderFactory mod;
    audio.RegisterSampleReader(&ogg);
    audio.RegisterStreamReader(&ogg);
    // The mod factory joins the stream list only, which is why ".mod" and ".Xm" expect a stream
    // reader but no sample reader.
    audio.RegisterStreamReader(&mod);

    // The mixed-case rows show that matching ignores case. Where stream is false the type is a
    // filler that is not compared.
    struct Case
    {
        const char* extension;
        bool sample;
        bool stream;
        TypeId type;
    } cases[] = {
        {".ogg", true, true, TypeId('o', 'g', 'r', 'd')},  {".OGG", true, true, TypeId('o', 'g', 'r', 'd')},
        {".mod", false, true, TypeId('m', 'd', 'r', 'd')}, {".Xm", false, true, TypeId('m', 'd', 'r', 'd')},
        {".wav", false, false, TypeId()},                  {"", false, false, TypeId()},
    };
    for (const Case& c : cases)
    {
        // Both references are declared inside the loop, so a reader made for one row cannot
        // satisfy the checks of the next.
        KestStrongRef<KestAudioReader> sample;
        KestStrongRef<KestAudioReader> stream;
        EXPECT_EQ(audio.CreateSampleReader(c.extension, sample), c.sample) << c.extension;
        EXPECT_EQ(audio.CreateStreamReader(c.extension, stream), c.stream) << c.extension;
        // Without a stream reader there is nothing to dereference, so the type is compared only
        // when one is expected.
        if (c.stream)
        {
            EXPECT_EQ(*stream->GetType(), c.type) << c.extension;
        }
        // Each call makes a reader of its own.
        if (c.sample)
        {
            EXPECT_NE(sample.Get(), stream.Get());
        }
    }
    // A null extension must be refused like an unknown one.
    KestStrongRef<KestAudioReader> none;
    EXPECT_FALSE(audio.CreateStreamReader(nullptr, none));

    // The first factory that accepts answers, even when it cannot make a reader.
    GreedyFactory greedy;
    // Registered last, so it is reached only by extensions that the ogg and mod factories turn
    // down.
    audio.RegisterStreamReader(&greedy);
    KestStrongRef<KestAudioReader> reader;
    EXPECT_TRUE(audio.CreateStreamReader(".ogg", reader));
    EXPECT_FALSE(audio.CreateStreamReader(".wav", reader));
    // ".ogg" was answered by the earlier ogg factory and ".wav" fell through to this one, so two
    // requests give a count of 1.
    EXPECT_EQ(greedy.m_Created, 1);
}

TEST(KestAudioTest, SuspendedFlagAndDefaultDeviceList)
{
    BaseOnlyAudio audio;
    EXPECT_FALSE(audio.IsSuspended());
    audio.SetSuspended(true);
    EXPECT_TRUE(audio.IsSuspended());
    audio.SetSuspended(false);
    EXPECT_FALSE(audio.IsSuspended());
    const char* const* names = audio.GetPreferredDeviceNames();
    ASSERT_NE(names, nullptr);
    // The default list is empty but not null: its first entry is already the null that ends it, so
    // a caller can walk it without a separate check.
    EXPECT_EQ(names[0], nullptr);
    // The extension starts at the last dot and keeps it: "Title.Theme.ogg" gives ".ogg", not
    // ".Theme.ogg". A name without a dot gives null.
    EXPECT_STREQ(GetAudioFileExtension("Music//Title.Theme.ogg"), ".ogg");
    EXPECT_EQ(GetAudioFileExtension("NoExtension"), nullptr);
}
