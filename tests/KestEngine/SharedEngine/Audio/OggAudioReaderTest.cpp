// The Ogg Vorbis reader: properties, exact decoded lengths, reading across the end
// with and without loop, files from archives, and damaged files.

#include "KestEngine/SharedEngine/Audio/OggAudioReader.h"

#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "Support/KestTestAudio.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/// Decodes the whole file without loop in chunks; answers the bytes before the first short read.
std::vector<uint8_t> DecodeAll(OggAudioReader& reader, int chunk = 4096)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;)
    {
        int got = reader.Read(&buffer[0], chunk, false);
        // The bytes of the short read are kept too: 44,100 bytes in chunks of 4,096 come as ten
        // full reads and one of 3,140.
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        if (got < chunk)
            return out;
    }
}
}  // namespace

TEST(OggAudioReaderTest, OpensAndFillsTheSoundProperties)
{
    ScopedAudioFiles files;
    struct Case
    {
        const char* file;
        bool stereo;
        int frequency;
        float length;
        // Frames times bytes per frame: one second at 22,050 Hz is 22,050 mono frames of 2 bytes,
        // and half a second at 44,100 Hz is again 22,050 frames, of 4 bytes in stereo.
        size_t bytes;
    } cases[] = {
        {"tone_mono_22050.ogg", false, 22050, 1.0f, 22050 * 2},
        {"tone_stereo_44100.ogg", true, 44100, 0.5f, 22050 * 4},
    };
    for (const Case& c : cases)
    {
        OggAudioReader reader;
        KestSoundResource properties;
        ASSERT_TRUE(reader.Open(c.file, &properties)) << c.file;
        EXPECT_STREQ(properties.GetNameText(), c.file);
        EXPECT_EQ(properties.m_bStereo, c.stereo) << c.file;
        // Despite its name, m_SampleRate carries the bits per sample; the rate in hertz is in
        // m_Frequency.
        EXPECT_EQ(properties.m_SampleRate, 16);
        EXPECT_EQ(properties.m_Frequency, c.frequency);
        EXPECT_NEAR(properties.m_Length, c.length, 0.001f) << c.file;
        std::vector<uint8_t> pcm = DecodeAll(reader);
        EXPECT_EQ(pcm.size(), c.bytes) << c.file;
        EXPECT_GT(PeakOf(pcm), 8000) << c.file;
        EXPECT_TRUE(reader.Close());
    }
}

TEST(OggAudioReaderTest, ReadingAcrossTheEnd)
{
    ScopedAudioFiles files;
    OggAudioReader reader;
    KestSoundResource properties;
    ASSERT_TRUE(reader.Open("tone_mono_22050.ogg", &properties));
    std::vector<uint8_t> whole = DecodeAll(reader);
    ASSERT_EQ(whole.size(), 44100u);
    // The lead below is counted from the first byte of the file, so the reader has to stand there
    // again.
    ASSERT_TRUE(reader.Rewind());

    // Up to 1,092 bytes before the end, then one 2,048-byte read with loop: the tail and the start.
    const int lead = 44100 - 1092;
    std::vector<uint8_t> skip(static_cast<size_t>(lead));
    ASSERT_EQ(reader.Read(&skip[0], lead, true), lead);
    std::vector<uint8_t> looped(2048);
    ASSERT_EQ(reader.Read(&looped[0], 2048, true), 2048);
    // The 2,048 bytes split into 1,092 from the tail and 956 from the start, with no padding at
    // the seam.
    EXPECT_EQ(0, std::memcmp(&looped[0], &whole[size_t(lead)], 1092));
    EXPECT_EQ(0, std::memcmp(&looped[1092], &whole[0], 2048 - 1092));

    // Without loop: the decoded count, the rest zeroed, and the reader back at the start.
    ASSERT_TRUE(reader.Rewind());
    ASSERT_EQ(reader.Read(&skip[0], lead, false), lead);
    // Filled with a non-zero pattern, so that the zeros found behind byte 1,092 must have been
    // written by Read.
    std::vector<uint8_t> tail(2048, 0xEE);
    ASSERT_EQ(reader.Read(&tail[0], 2048, false), 1092);
    EXPECT_EQ(0, std::memcmp(&tail[0], &whole[size_t(lead)], 1092));
    EXPECT_EQ(PeakOf(&tail[1092], 2048 - 1092), 0);
    EXPECT_EQ(std::vector<uint8_t>(tail.begin() + 1092, tail.end()), std::vector<uint8_t>(2048 - 1092, 0));
    std::vector<uint8_t> again(16);
    ASSERT_EQ(reader.Read(&again[0], 16, false), 16);
    EXPECT_EQ(0, std::memcmp(&again[0], &whole[0], 16));
}

TEST(OggAudioReaderTest, ReadsFromAnArchiveLikeALooseFile)
{
    KestTempDir dir;
    std::string ogg = KestReadFile(AudioDataDir() + "/tone_mono_22050.ogg");
    KestWadWriter wad;
    // The entry name has to match the string given to Open below, double slashes included.
    wad.Add("audio//sfx//tone.ogg", ogg);
    ASSERT_TRUE(wad.WriteTo(dir / "Assets.wad"));
    ScopedAudioFiles files(dir.Path());
    ASSERT_EQ(files.Files().OpenWadFile("Assets.wad", FileLocationBundle), 1);

    OggAudioReader reader;
    KestSoundResource properties;
    ASSERT_TRUE(reader.Open("audio//sfx//tone.ogg", &properties));
    EXPECT_EQ(properties.m_Frequency, 22050);
    EXPECT_EQ(DecodeAll(reader).size(), 44100u);
    reader.Close();
}

TEST(OggAudioReaderTest, DamagedAndMissingFilesFailCleanly)
{
    KestTempDir dir;
    std::string ogg = KestReadFile(AudioDataDir() + "/tone_mono_22050.ogg");
    // The cuts and the byte flipping below rely on this length: the flipping starts at byte 200
    // and would change nothing in a shorter file.
    ASSERT_GT(ogg.size(), 200u);
    KestWriteFile(dir / "garbage.ogg", std::string(3000, 'x'));
    KestWriteFile(dir / "headers_only.ogg", ogg.substr(0, 60));
    KestWriteFile(dir / "truncated.ogg", ogg.substr(0, ogg.size() / 2));
    std::string flipped = ogg;
    // XOR with a non-zero value changes every byte it touches, here each seventh one from byte 200
    // on; the bytes before that stay as they were.
    for (size_t i = 200; i < flipped.size(); i += 7)
        flipped[i] = char(flipped[i] ^ 0x5A);
    KestWriteFile(dir / "flipped.ogg", flipped);
    KestWriteFile(dir / "empty.ogg", "");
    ScopedAudioFiles files(dir.Path());
    KestTestLog log;

    for (const char* name : {"garbage.ogg", "headers_only.ogg", "empty.ogg", "missing.ogg"})
    {
        OggAudioReader reader;
        KestSoundResource properties;
        EXPECT_FALSE(reader.Open(name, &properties)) << name;
        char buffer[64];
        // A reader that failed to open delivers nothing even with loop set. The loop must not keep
        // looking for data that will never come.
        EXPECT_EQ(reader.Read(buffer, 64, true), 0) << name;
    }
    // Damage after the headers: the reader opens and reads without running away.
    for (const char* name : {"truncated.ogg", "flipped.ogg"})
    {
        OggAudioReader reader;
        KestSoundResource properties;
        // Either outcome of Open is accepted for these two files; what matters is how the reads
        // behave if it succeeds.
        if (!reader.Open(name, &properties))
            continue;
        std::vector<uint8_t> buffer(2048);
        // Forty reads ask for 81,920 bytes, more than the 44,100 the undamaged tone holds, so the
        // requests run past the end of the file and into the loop.
        for (int i = 0; i < 40; ++i)
        {
            int got = reader.Read(&buffer[0], 2048, true);
            // A short count is allowed here. A negative one, or one above the request, would break
            // callers that use it as a length, as DecodeAll does.
            EXPECT_GE(got, 0) << name;
            EXPECT_LE(got, 2048) << name;
        }
        reader.Close();
    }
}

TEST(OggAudioReaderTest, FactoryAcceptsOggInAnyCase)
{
    OggAudioReaderFactory factory;
    for (const char* yes : {".ogg", ".OGG", ".Ogg"})
        EXPECT_TRUE(factory.Accepts(yes)) << yes;
    // The extension is compared as a whole and with its dot, so neither "ogg" nor the longer
    // ".ogg2" passes.
    for (const char* no : {"ogg", ".oga", ".mod", "", ".ogg2"})
        EXPECT_FALSE(factory.Accepts(no)) << no;
    KestStrongRef<KestAudioReader> reader;
    ASSERT_TRUE(factory.Create(reader));
    ASSERT_TRUE(reader);
    EXPECT_EQ(*reader->GetType(), TypeId('o', 'g', 'r', 'd'));
    EXPECT_TRUE(reader->m_bManaged);
    EXPECT_TRUE(reader->m_bHeapOwned);
}
