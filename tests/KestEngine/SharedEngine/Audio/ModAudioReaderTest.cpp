// The tracker-module reader: properties from the mixer, exactly the bytes asked for,
// the end of the song with and without loop, jumps past the song, archives and damaged modules.

#include "KestEngine/SharedEngine/Audio/ModAudioReader.h"

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "Support/KestTestAudio.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

namespace
{
class ModAudioReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(ModAudioReader::InitLibrary(ModAudioReader::kMixFrequency, true)); }
    void TearDown() override { ModAudioReader::ShutdownLibrary(); }

    /// Reads chunks of 2,048 bytes and records each chunk's peak.
    static std::vector<int> ChunkPeaks(ModAudioReader& reader, int chunks, bool loop)
    {
        std::vector<int> peaks;
        std::vector<uint8_t> buffer(2048, 0x55);
        for (int i = 0; i < chunks; ++i)
        {
            EXPECT_EQ(reader.Read(&buffer[0], 2048, loop), 2048);
            peaks.push_back(PeakOf(buffer));
        }
        return peaks;
    }
};

// The song lasts 64 rows at one tick each: about 1.28 s, 112,896 bytes of 16-bit stereo
// at 22,050 Hz, so 2,048-byte chunk 55 is the last that has music in it.
const int kChunksInSong = 55;
}  // namespace

TEST_F(ModAudioReaderTest, RendersSixteenBitStereoAt22050)
{
    ScopedAudioFiles files;
    ModAudioReader reader;
    KestSoundResource properties;
    ASSERT_TRUE(reader.Open("song.mod", &properties));
    EXPECT_STREQ(properties.GetNameText(), "song.mod");
    EXPECT_TRUE(properties.m_bStereo);
    EXPECT_EQ(properties.m_SampleRate, 16);
    EXPECT_EQ(properties.m_Frequency, 22050);
    EXPECT_EQ(properties.m_Length, 0.0f);
    std::vector<int> peaks = ChunkPeaks(reader, 10, false);
    for (int peak : peaks)
        EXPECT_GT(peak, 1000);
    EXPECT_TRUE(reader.Close());
}

TEST_F(ModAudioReaderTest, TheSongEndsWithoutLoopAndStartsAgainWithLoop)
{
    ScopedAudioFiles files;
    {
        ModAudioReader reader;
        ASSERT_TRUE(reader.Open("song.mod", nullptr));
        std::vector<int> peaks = ChunkPeaks(reader, kChunksInSong + 20, false);
        EXPECT_GT(peaks[kChunksInSong - 5], 1000);
        for (int i = kChunksInSong + 2; i < int(peaks.size()); ++i)
            EXPECT_EQ(peaks[i], 0) << "chunk " << i << " after the end of the song";
    }
    {
        ModAudioReader reader;
        ASSERT_TRUE(reader.Open("song.mod", nullptr));
        std::vector<int> peaks = ChunkPeaks(reader, 3 * kChunksInSong, true);
        int silent = 0;
        for (int i = kChunksInSong; i < int(peaks.size()); ++i)
            silent += peaks[i] == 0;
        // At most the chunk in which the song wraps may fall silent.
        EXPECT_LE(silent, 2);
        EXPECT_GT(peaks.back(), 1000);
    }
}

TEST_F(ModAudioReaderTest, AnotherModuleTakesOverTheMixer)
{
    ScopedAudioFiles files;
    ModAudioReader first;
    ModAudioReader second;
    ASSERT_TRUE(first.Open("song.mod", nullptr));
    ASSERT_TRUE(second.Open("song.mod", nullptr));
    std::vector<int> firstPeaks = ChunkPeaks(first, 3, true);
    std::vector<int> secondPeaks = ChunkPeaks(second, 3, true);
    EXPECT_EQ(firstPeaks, std::vector<int>(3, 0));
    EXPECT_GT(secondPeaks[0], 1000);
    // Closing the replaced module leaves the playing one alone.
    first.Close();
    EXPECT_GT(ChunkPeaks(second, 1, true)[0], 1000);
}

TEST_F(ModAudioReaderTest, ReadsFromAnArchive)
{
    KestTempDir dir;
    KestWadWriter wad;
    wad.Add("music//song.mod", KestReadFile(AudioDataDir() + "/song.mod"));
    ASSERT_TRUE(wad.WriteTo(dir / "Assets.wad"));
    ScopedAudioFiles files(dir.Path());
    ASSERT_EQ(files.Files().OpenWadFile("Assets.wad", FileLocationBundle), 1);
    ModAudioReader reader;
    ASSERT_TRUE(reader.Open("music//song.mod", nullptr));
    EXPECT_GT(ChunkPeaks(reader, 1, false)[0], 1000);
    reader.Close();
}

TEST_F(ModAudioReaderTest, DamagedModulesFailCleanly)
{
    KestTempDir dir;
    std::string mod = KestReadFile(AudioDataDir() + "/song.mod");
    ASSERT_EQ(mod.size(), 2140u);
    KestWriteFile(dir / "garbage.mod", std::string(2140, 'z'));
    KestWriteFile(dir / "header_cut.mod", mod.substr(0, 600));
    KestWriteFile(dir / "pattern_cut.mod", mod.substr(0, 1500));
    KestWriteFile(dir / "empty.mod", "");
    ScopedAudioFiles files(dir.Path());
    KestTestLog log;
    for (const char* name : {"garbage.mod", "header_cut.mod", "pattern_cut.mod", "empty.mod", "missing.mod"})
    {
        ModAudioReader reader;
        KestSoundResource properties;
        EXPECT_FALSE(reader.Open(name, &properties)) << name;
        std::vector<uint8_t> buffer(64, 0x77);
        EXPECT_EQ(reader.Read(&buffer[0], 64, true), 64) << name;
        EXPECT_EQ(PeakOf(buffer), 0) << name;
    }
}

TEST_F(ModAudioReaderTest, AJumpPastThePositionListEndsTheSong)
{
    // As shipped game music does: 31 positions of one row (one tick) each, and position 23
    // jumps to position 48. The song ends there; with loop it plays on from its first position.
    ScopedAudioFiles files;
    KestTestLog log;
    {
        ModAudioReader reader;
        ASSERT_TRUE(reader.Open("jump_past_end.mod", nullptr));
        // 24 ticks of 441 frames of 4 bytes: about 42,000 bytes, 21 chunks.
        std::vector<int> peaks = ChunkPeaks(reader, 40, false);
        EXPECT_GT(peaks[0], 1000);
        EXPECT_GT(peaks[18], 1000);
        for (int i = 24; i < int(peaks.size()); ++i)
            EXPECT_EQ(peaks[i], 0) << "chunk " << i << " after the jump";
    }
    {
        ModAudioReader reader;
        ASSERT_TRUE(reader.Open("jump_past_end.mod", nullptr));
        std::vector<int> peaks = ChunkPeaks(reader, 80, true);
        int silent = 0;
        for (int peak : peaks)
            silent += peak == 0;
        EXPECT_LE(silent, 3);
        EXPECT_GT(peaks.back(), 1000);
    }
    EXPECT_FALSE(log.Contains("ModAudioReader"));

    // The same jump in the one-pattern song, past its list and onto its one position (taken on
    // the first tick: the song ends before a sound).
    KestTempDir dir;
    const std::string song = KestReadFile(AudioDataDir() + "/song.mod");
    ASSERT_EQ(song.size(), 2140u);
    // Pattern 0 (after the header, the order table and "M.K.") row 0, channel 2: effect B.
    const size_t effect = 1084 + 2 * 4 + 2;
    for (uint8_t position : {uint8_t(101), uint8_t(1), uint8_t(0)})
    {
        std::string mod = song;
        mod[effect] = char(0x0B);
        mod[effect + 1] = char(position);
        KestWriteFile(dir / "jump.mod", mod);
        ScopedAudioFiles jumps(dir.Path());
        ModAudioReader reader;
        ASSERT_TRUE(reader.Open("jump.mod", nullptr)) << int(position);
        ChunkPeaks(reader, 8, true);  // every read delivers its 2,048 bytes
        reader.Close();
    }
}

TEST_F(ModAudioReaderTest, OnlyAPositionOnAPatternTheModuleLacksIsRefused)
{
    ScopedAudioFiles files;
    struct Case
    {
        const char* name;
        bool opens;
    } cases[] = {
        {"two_positions.uni", true},
        {"spare_pattern.uni", true},       // the library's empty pattern past the module's own
        {"restart_past_end.uni", true},    // the song never wraps to its restart position
        {"pattern_past_end.uni", false},   // the player would read past the pattern lists
        {"end_mark.uni", false},           // as would the end-of-song mark inside the list
    };
    for (const Case& c : cases)
    {
        KestTestLog log;
        ModAudioReader reader;
        EXPECT_EQ(c.opens, reader.Open(c.name, nullptr)) << c.name;
        EXPECT_EQ(!c.opens, log.Contains("is refused: a position names a pattern it does not have")) << c.name;
        std::vector<uint8_t> buffer(4096, 0x77);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(reader.Read(&buffer[0], 4096, true), 4096) << c.name;
        if (c.opens)
            EXPECT_GT(PeakOf(buffer), 1000) << c.name;
        else
            EXPECT_EQ(PeakOf(buffer), 0) << c.name;
        reader.Close();
    }
}

TEST(ModAudioReaderFactoryTest, AcceptsTheTrackerExtensionsOnly)
{
    ModAudioReaderFactory factory;
    const char* accepted[] = {".669", ".amf", ".asy", ".dsm", ".far", ".gdm", ".imf", ".it",  ".m15", ".med",
                              ".mod", ".mtm", ".okt", ".s3m", ".stm", ".stx", ".ult", ".uni", ".xm",  ".MOD",
                              ".Xm",  ".S3M"};
    for (const char* extension : accepted)
        EXPECT_TRUE(factory.Accepts(extension)) << extension;
    for (const char* extension : {".ogg", ".wav", "mod", ".mo", ".mod ", ""})
        EXPECT_FALSE(factory.Accepts(extension)) << extension;
    KestStrongRef<KestAudioReader> reader;
    ASSERT_TRUE(factory.Create(reader));
    EXPECT_EQ(*reader->GetType(), TypeId('m', 'd', 'r', 'd'));
}

TEST(ModAudioReaderFactoryTest, OpenFailsBeforeTheLibraryIsSetUp)
{
    ScopedAudioFiles files;
    KestTestLog log;
    ModAudioReader reader;
    EXPECT_FALSE(reader.Open("song.mod", nullptr));
    EXPECT_TRUE(log.Contains("before the module library is set up"));
}
