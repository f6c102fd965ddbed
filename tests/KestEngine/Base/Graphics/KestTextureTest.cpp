// Textures, engine half: how a name becomes a file (platform folder, compressed variants
// and their fall-backs), engine-made memory names against names from data, what a decode
// leaves in the TextureInfo, the description, the default sheet and the memory counters.
// The renderer half is a recording double here; the GL half has its own tests.

#include "KestEngine/Base/Graphics/KestTexture.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGraphicsTestSupport.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestImages.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
/// The renderer half as a recorder: accepts (or defers, or refuses) every upload.
class RecordingTexture : public KestTextureResource
{
public:
    // Keeps the arguments of the latest call, so a second upload overwrites what the first one
    // recorded; m_Uploads is the one value that counts up over the object's life. The recording
    // happens before the answer is looked at, so a refused upload is still visible to a test.
    int UploadTexture(const uint8_t* data, int width, int height, int channels, int kind, uint32_t fourcc,
                      uint8_t compressed, uint64_t dataSize, int filter, int64_t* budget) override
    {
        (void)budget;
        ++m_Uploads;
        m_Width = width;
        m_Height = height;
        m_Channels = channels;
        m_Kind = kind;
        m_FourCC = fourcc;
        m_Compressed = compressed;
        m_DataSize = dataSize;
        m_Filter = filter;
        m_FirstByte = data ? data[0] : 0;
        // An answer other than 1 leaves here with the load state and the texture id as they were.
        // Tests that refuse an upload depend on this: nothing in the recorder marks the texture as
        // loaded.
        if (s_Answer != 1)
            return s_Answer;
        // A deferred upload answers 1 as well, but the state stays at kResourceLoading and no id
        // is stored. That lets a test tell accepted from finished.
        SetLoadState(s_Defer ? kResourceLoading : kResourceLoadReady);
        // The first upload stores 101, the second 102, so two uploads of one object never share an
        // id, and none of them equals the -1 that DeleteTexture stores.
        if (!s_Defer)
            m_Info.GLTextureId.store(100 + m_Uploads);
        return 1;
    }
    int DeleteTexture(int contextLost) override
    {
        // The flag is kept rather than just counted, because the order of values shows how each
        // release was asked for: {1, 0} means a release after a lost context and then an ordinary
        // one.
        m_Deletes.push_back(contextLost);
        // GfxBytes() must be back at 0 once the textures are deleted, and this call is the step
        // here that gives the bytes back. Without it the counter checks after a delete or a reload
        // would see the old texture as well as the new one.
        TakeGfxBytes();
        m_Info.GLTextureId.store(-1);
        return 1;
    }

    int m_Uploads = 0;
    int m_Width = 0, m_Height = 0, m_Channels = 0, m_Kind = 0, m_Filter = -1;
    uint32_t m_FourCC = 0;
    uint8_t m_Compressed = 0;
    uint64_t m_DataSize = 0;
    uint8_t m_FirstByte = 0;
    std::vector<int> m_Deletes;

    // Static because the resource manager makes its RecordingTexture objects itself and uploads
    // before a test gets the pointer. Both switches are therefore shared by all recorders, and
    // AfterSetUp puts them back for the next test.
    static inline int s_Answer = 1;
    static inline bool s_Defer = false;
};

typedef GameObjectResourceManager<RecordingTexture> RecordingTextureManager;

/// A graphics system whose texture switches the test sets.
class TextureSwitchGraphics : public KestTestGraphics
{
public:
    // Sets what the game wants, which is half of the decision. A variant is tried when the
    // matching capability is set too, so tests pair this with SetCapabilities: etc1 wanted on a
    // device without it still opens the png.
    void Use(bool npot, bool etc1, bool atc, bool pvr)
    {
        m_bUseNPOT = npot;
        m_bUseETC1 = etc1;
        m_bUseATC = atc;
        m_bUsePVR = pvr;
    }
};

/// The sheet reader the tests install: records the names asked for, may ask for 16 bits.
std::vector<std::string> g_SheetNames;
// Zero makes the reader decline, which leads to the default one-frame sheet. Another value is
// written into the TextureInfo and counts as a sheet that was read.
int g_SheetCompression = 0;
bool RecordingSheetReader(TextureInfo& info, const char* fileName)
{
    // The name is noted before the reader decides, so g_SheetNames lists declined requests too.
    g_SheetNames.push_back(fileName);
    if (g_SheetCompression == 0)
        return false;
    info.Compression = g_SheetCompression;
    info.NumberOfFrames = 2;
    // The frame list is given the same length as NumberOfFrames, so the two agree for whoever
    // walks the frames; their content does not matter to the tests.
    info.Frames.assign(2, KestTextureFrame::Invalid());
    return true;
}

/// A 52-byte PVR header and 1x1 8888 pixel.
std::string MakeRawPvr()
{
    // The string starts as 52 zero bytes, so fields not patched below read as 0. The 52 at offset
    // 0 equals the header's length and the 4 at offset 20 equals the pixel bytes appended at the
    // end, giving a file of 56 bytes.
    std::string pvr(52, '\0');
    KestPatchLE32(pvr, 0, 52);
    KestPatchLE32(pvr, 4, 1);
    KestPatchLE32(pvr, 8, 1);
    KestPatchLE32(pvr, 16, 0x12);
    KestPatchLE32(pvr, 20, 4);
    std::memcpy(&pvr[44], "PVR!", 4);
    return pvr + std::string("\x11\x22\x33\x44", 4);
}

class KestTextureTest : public KestEngineFixture<TextureSwitchGraphics>
{
protected:
    // Set in the constructor because gtest builds the fixture object before it runs SetUp, so the
    // flag is in place when the base fixture starts its work.
    KestTextureTest() { m_bInitEngine = false; }

    // Globals and statics outlive a test, so everything a former test may have left is reset here.
    // The reader that was installed is kept for BeforeTearDown, and the memory counter is read
    // last as the zero point for GfxBytes().
    void AfterSetUp() override
    {
        RecordingTexture::s_Answer = 1;
        RecordingTexture::s_Defer = false;
        g_SheetNames.clear();
        g_SheetCompression = 0;
        m_PreviousReader = SetTextureSheetReader(RecordingSheetReader);
        m_GfxAtStart = GetMemoryUsage()->m_GfxBytes;
    }
    void BeforeTearDown() override { SetTextureSheetReader(m_PreviousReader); }

    // Channel c of pixel (x, y) holds x * 16 + y + c, cut to a byte: pixel (2, 3) gives 35, 36, 37
    // and 38. Neighbouring pixels differ, and from x = 16 on the values wrap round to 0.
    std::string Png(uint32_t width, uint32_t height, int channels = 4)
    {
        return KestTestImages::MakePng(width, height, channels, [channels](uint32_t x, uint32_t y, uint8_t* out) {
            for (int c = 0; c < channels; ++c)
                out[c] = uint8_t(x * 16 + y + c);
        });
    }

    // Measured against the value at the start of the test, so graphics memory already counted by
    // then does not disturb the exact comparisons. The result is signed and would show a double
    // release as a negative number.
    int64_t GfxBytes() const { return GetMemoryUsage()->m_GfxBytes - m_GfxAtStart; }

    KestTestLog m_Log;
    TextureSheetReader m_PreviousReader = nullptr;
    int64_t m_GfxAtStart = 0;
};
} // namespace

// ---------------------------------------------------------------------------
// Name resolution
// ---------------------------------------------------------------------------

namespace
{
struct ResolveCase
{
    const char* label;
    std::vector<std::string> files;  // present in the asset root
    bool etc1, atc, pvr;             // used and supported
    bool supported;                  // when false the device lacks all three
    // A size of -1 by -1 stands for no platform folder; 1024 by 768 makes the lookup try
    // PlatformSpecific//1024x768// before the plain name.
    int texPackWidth, texPackHeight;
    const char* request;
    const char* opened;              // "" when the load fails
};
} // namespace

TEST_F(KestTextureTest, NamesResolveThroughPlatformFolderAndVariants)
{
    // Each row differs from a neighbour in one condition, so a failing label points at one rule.
    // Platform names are expected with doubled slashes, since the lookup builds them that way,
    // although the files are written with single ones; the file system treats both as the same
    // path.
    const std::vector<ResolveCase> cases = {
        {"plain", {"tex/a.png"}, false, false, false, true, -1, -1, "tex/a.png", "tex/a.png"},
        {"etc1 variant", {"tex/a.png", "tex/a_etc.dds"}, true, false, false, true, -1, -1, "tex/a.png",
         "tex/a_etc.dds"},
        {"etc1 used but not supported", {"tex/a.png", "tex/a_etc.dds"}, true, false, false, false, -1, -1,
         "tex/a.png", "tex/a.png"},
        {"etc1 supported but not used", {"tex/a.png", "tex/a_etc.dds"}, false, true, true, true, -1, -1, "tex/a.png",
         "tex/a.png"},
        {"atc falls back to png", {"tex/a.png"}, false, true, false, true, -1, -1, "tex/a.png", "tex/a.png"},
        {"etc before atc before pvr", {"tex/a.png", "tex/a_etc.dds", "tex/a_atc.dds", "tex/a.pvr"}, true, true, true,
         true, -1, -1, "tex/a.png", "tex/a_etc.dds"},
        {"atc before pvr", {"tex/a.png", "tex/a_atc.dds", "tex/a.pvr"}, true, true, true, true, -1, -1, "tex/a.png",
         "tex/a_atc.dds"},
        {"pvr", {"tex/a.png", "tex/a.pvr"}, false, false, true, true, -1, -1, "tex/a.png", "tex/a.pvr"},
        {"extension case ignored", {"tex/a.PNG", "tex/a_etc.dds"}, true, false, false, true, -1, -1, "tex/a.PNG",
         "tex/a_etc.dds"},
        {"jpg never tries variants", {"tex/a.jpg", "tex/a_etc.dds"}, true, true, true, true, -1, -1, "tex/a.jpg",
         "tex/a.jpg"},
        {"variant without the png", {"tex/a_etc.dds"}, true, false, false, true, -1, -1, "tex/a.png",
         "tex/a_etc.dds"},
        {"platform folder", {"tex/a.png", "PlatformSpecific/1024x768/tex/a.png"}, false, false, false, true, 1024, 768,
         "tex/a.png", "PlatformSpecific//1024x768//tex/a.png"},
        {"platform jpeg for a png", {"tex/a.png", "PlatformSpecific/1024x768/tex/a.jpg"}, false, false, false, true,
         1024, 768, "tex/a.png", "PlatformSpecific//1024x768//tex/a.jpg"},
        {"platform jpeg skips variants", {"PlatformSpecific/1024x768/tex/a.jpg", "PlatformSpecific/1024x768/tex/a_etc.dds"},
         true, false, false, true, 1024, 768, "tex/a.png", "PlatformSpecific//1024x768//tex/a.jpg"},
        {"platform png then its variant", {"PlatformSpecific/1024x768/tex/a.png", "PlatformSpecific/1024x768/tex/a_etc.dds"},
         true, false, false, true, 1024, 768, "tex/a.png", "PlatformSpecific//1024x768//tex/a_etc.dds"},
        {"other platform size ignored", {"tex/a.png", "PlatformSpecific/2048x1536/tex/a.png"}, false, false, false,
         true, 1024, 768, "tex/a.png", "tex/a.png"},
        {"no extension", {"tex/a"}, true, true, true, true, -1, -1, "tex/a", "tex/a"},
        {"missing", {"tex/b.png"}, false, false, false, true, -1, -1, "tex/a.png", ""},
    };
    // One ETC image serves each ".dds" file, the "_atc" ones included. The rows check which name
    // was opened, not the pixels, so the content just has to load.
    const std::string etc = KestTestImages::MakeDds(4, 4, "ETC ", 8, 1, KestTestImages::Etc1SolidBlock(15, 0, 0));
    for (const ResolveCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        KestTempDir dir;
        KestRootedFileSystem main(dir.Path());
        main.Init();
        // The previous file system has to be put back before the local one leaves scope at the end
        // of the pass, or the global pointer would refer to a dead object. A fresh folder for each
        // row keeps files of one row from answering another.
        KestFileSystem* previous = SetMainFileSystem(&main);
        for (const std::string& file : c.files)
        {
            std::string path = dir / file;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            // The length test comes first because size() - 4 is unsigned and would wrap to a huge
            // position for a shorter name.
            bool dds = file.size() > 4 && file.compare(file.size() - 4, 4, ".dds") == 0;
            bool pvr = file.size() > 4 && file.compare(file.size() - 4, 4, ".pvr") == 0;
            ASSERT_TRUE(KestWriteFile(path, dds ? etc : pvr ? MakeRawPvr() : Png(2, 2)));
        }
        m_Graphics->Use(false, c.etc1, c.atc, c.pvr);
        // Support is given for all three formats at once or for none. The first argument is the
        // NPOT capability, which stays off here.
        m_Graphics->SetCapabilities(false, c.supported, c.supported, c.supported, false, true);
        m_Graphics->SetTexPackSize(c.texPackWidth, c.texPackHeight);

        RecordingTexture texture;
        int result = texture.Load("test", c.request, 0);
        // An empty expected name means the load must fail: its first character is the terminator,
        // so 0 is expected. The next check then also demands that a failed load leaves no file
        // name behind.
        EXPECT_EQ(result, c.opened[0] ? 1 : 0);
        EXPECT_STREQ(texture.GetLoadedFileName(), c.opened);
        SetMainFileSystem(previous);
    }
}

TEST_F(KestTextureTest, SheetDescriptionFollowsTheOpenedFile)
{
    Write("tex/a.png", Png(2, 2));
    Write("tex/a_etc.dds", KestTestImages::MakeDds(4, 4, "ETC ", 8, 1, KestTestImages::Etc1SolidBlock(15, 0, 0)));
    // Both files hold PNG bytes whatever they are called. The format is worked out from the first
    // bytes of the file, so a missing or misleading extension does not stop the load.
    Write("tex/b", Png(2, 2));
    Write("tex/c.ini", Png(2, 2));
    m_Graphics->Use(false, true, false, false);
    m_Graphics->SetCapabilities(false, true, false, false, false, true);

    RecordingTexture a, b, c;
    ASSERT_EQ(a.Load("test", "tex/a.png", 0), 1);
    ASSERT_EQ(b.Load("test", "tex/b", 0), 1);
    ASSERT_EQ(c.Load("test", "tex/c.ini", 0), 1);
    // The description of the compressed variant; none for a name without an extension or an ".ini".
    EXPECT_EQ(g_SheetNames, std::vector<std::string>({"tex/a_etc.ini"}));
    // The code and the compressed flag show that the block went to the renderer undecoded, so it
    // really was the variant that loaded and not the png beside it.
    EXPECT_EQ(a.m_FourCC, KestFourCC("ETC "));
    EXPECT_EQ(a.m_Compressed, 1);
}

TEST_F(KestTextureTest, OverlongNamesAreRefusedNotCut)
{
    std::string longName(300, 'x');
    longName += ".png";
    RecordingTexture texture;
    EXPECT_EQ(texture.Load("test", longName.c_str(), 0), 0);
    EXPECT_EQ(texture.m_Uploads, 0);

    // A platform candidate that would not fit is passed over: the name as given loads.
    std::string name = "tex/" + std::string(225, 'y') + ".png";
    // The name has 4 + 225 + 4 = 233 characters. The platform form adds 28 for
    // "PlatformSpecific//1024x768//" and one for the doubled slash after "tex", 262 in all, which
    // is too long while 233 still fits.
    Write(name, Png(2, 2));
    m_Graphics->SetTexPackSize(1024, 768);
    EXPECT_EQ(texture.Load("test", name.c_str(), 0), 1);
    EXPECT_EQ(texture.GetLoadedFileName(), name);
}

// ---------------------------------------------------------------------------
// Memory names
// ---------------------------------------------------------------------------

TEST_F(KestTextureTest, MemoryTextureIsNamedByTheEngineAndReloadsFromItsBlock)
{
    // The texture's name carries the address of this buffer, so the buffer must stay alive and
    // unmoved for as long as a reload can happen. It is declared before the manager and is
    // therefore destroyed after it.
    const std::string bytes = Png(4, 4);
    RecordingTextureManager manager("RecordingTextureManager");
    RecordingTexture* texture = manager.GetResourceFromMemory("test", bytes.data(), int(bytes.size()));
    ASSERT_NE(texture, nullptr);
    char expected[64];
    // The pointer is printed with the same %p of the same C library, because its text differs
    // between platforms and cannot be written as a literal.
    std::snprintf(expected, sizeof(expected), "Addr:%p Size:%d", static_cast<const void*>(bytes.data()),
                  int(bytes.size()));
    EXPECT_STREQ(texture->GetName(), expected);
    EXPECT_EQ(*texture->GetMemoryUsage(), 4u * 4u * 4u);
    EXPECT_EQ(texture->GetTextureInfo().Frames.size(), 1u);

    // A reload after a lost context reads the address and the byte count back from the name.
    manager.ReloadAll(0);
    EXPECT_EQ(texture->m_Uploads, 2);
    EXPECT_EQ(texture->m_Width, 4);
    // The usage is a running total of loads, not the size held now: 64 bytes for the first load
    // and 64 for the reload make 128.
    EXPECT_EQ(*texture->GetMemoryUsage(), 2u * 4u * 4u * 4u);
}

TEST_F(KestTextureTest, MemoryNameFromDataIsAFileName)
{
    RecordingTextureManager manager("RecordingTextureManager");
    // Were this read as an address, the load would read 400 bytes at 0x1000.
    EXPECT_EQ(manager.GetResource("test", "Addr:0x1000 Size:400"), nullptr);
    EXPECT_TRUE(m_Log.Contains("Could not open the texture Addr:0x1000 Size:400"));

    // The same text now names an existing file and must load it. This also shows that the failed
    // request before it left nothing in the manager that would answer this one.
    Write("Addr:0x1000 Size:400", Png(2, 2));
    RecordingTexture* texture = manager.GetResource("test", "Addr:0x1000 Size:400");
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetLoadedFileName(), "Addr:0x1000 Size:400");
    EXPECT_EQ(texture->m_Width, 2);

    // Without a manager no name is an address.
    RecordingTexture loose;
    EXPECT_EQ(loose.Load("test", "Addr:0x2000 Size:16", 0), 0);
}

// ---------------------------------------------------------------------------
// What a load leaves
// ---------------------------------------------------------------------------

TEST_F(KestTextureTest, LayoutsGiveChannelsAndCompression)
{
    struct LayoutCase
    {
        int channels;      // of the PNG
        int compression;   // asked by the sheet
        int kind;          // the decoder's layout
        int storedChannels;
        int storedCompression;
    };
    // The sheet's request of 1 is not stored as such in each case: with 3 channels it gives layout
    // 5 and a stored compression of 2, with 4 channels layout 6 and a stored 1. Without a request
    // the layout number equals the channel count.
    const LayoutCase cases[] = {
        {1, 0, 1, 1, 0}, {2, 0, 2, 2, 0}, {3, 0, 3, 3, 0}, {4, 0, 4, 4, 0},
        {3, 1, 5, 3, 2}, {4, 1, 6, 4, 1},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, compression " << c.compression);
        Write("tex/a.png", Png(4, 4, c.channels));
        // Must be set before Load, because the reader runs during the load and its answer decides
        // the layout. The file is rewritten for each row, and a new texture is used so no earlier
        // result remains.
        g_SheetCompression = c.compression;
        RecordingTexture texture;
        ASSERT_EQ(texture.Load("test", "tex/a.png", 0), 1);
        EXPECT_EQ(texture.m_Kind, c.kind);
        EXPECT_EQ(texture.m_Channels, c.storedChannels);
        EXPECT_EQ(texture.GetTextureInfo().NumChannels, c.storedChannels);
        EXPECT_EQ(texture.GetTextureInfo().Compression, c.storedCompression);
    }
}

TEST_F(KestTextureTest, PaddingMemoryAndDescription)
{
    Write("tex/a.png", Png(100, 50));

    // Without NPOT the image is padded to powers of two.
    m_Graphics->Use(false, false, false, false);
    RecordingTexture padded;
    ASSERT_EQ(padded.Load("test", "tex/a.png", 0), 1);
    // A texture loaded without a manager is not given a name, and the description begins with it.
    padded.SetNameText("tex/a.png");
    const TextureInfo& info = padded.GetTextureInfo();
    EXPECT_EQ(info.Width, 100);
    EXPECT_EQ(info.PaddedWidth, 128);
    EXPECT_EQ(info.PaddedHeight, 64);
    EXPECT_EQ(padded.m_Width, 128);
    // The padded size is what is charged: 128 * 64 * 4 = 32768 bytes, against 20000 for the
    // picture alone.
    EXPECT_EQ(info.MemorySize, 128u * 64u * 4u);
    EXPECT_EQ(*padded.GetMemoryUsage(), info.MemorySize);
    EXPECT_STREQ(padded.GetDescription().CStr(), "tex/a.png (128x64, 32bpp, NearestNeighbour)");
    // The default sheet: one frame covering the picture, no rectangle.
    ASSERT_EQ(info.Frames.size(), 1u);
    EXPECT_EQ(info.NumberOfFrames, 1);
    EXPECT_EQ(info.Frames[0].U, -1);
    EXPECT_EQ(info.Frames[0].V, -1);
    EXPECT_EQ(info.Frames[0].Width, 100.0f);
    EXPECT_EQ(info.Frames[0].OriginalHeight, 50.0f);
    EXPECT_EQ(info.Frames[0].OffsetX, 0.0f);

    // Used and supported NPOT keeps the size; trilinear costs a third more and still
    // describes the base level's depth.
    m_Graphics->Use(true, false, false, false);
    m_Graphics->SetCapabilities(true, false, false, false, false, true);
    m_Graphics->SetForcedTextureFilter(kTextureFilterTrilinear);
    RecordingTexture trilinear;
    ASSERT_EQ(trilinear.Load("test", "tex/a.png", 0), 1);
    trilinear.SetNameText("tex/a.png");
    EXPECT_EQ(trilinear.GetTextureInfo().PaddedWidth, 100);
    EXPECT_EQ(trilinear.m_Filter, kTextureFilterTrilinear);
    // The expected value repeats the calculation with its cast, so a fraction is dropped in the
    // same way: 20000 * 1.33 is about 26600.
    EXPECT_EQ(trilinear.GetTextureInfo().MemorySize, uint64_t(100 * 50 * 4 * 1.33));
    // Dividing the charged memory by the pixels would give about 42 bits here, because it includes
    // the smaller levels; the text has to say 32.
    EXPECT_STREQ(trilinear.GetDescription().CStr(), "tex/a.png (100x50, 32bpp, Trilinear)");

    // Each load adds to the total; the engine counter holds what the live textures hold.
    EXPECT_EQ(GfxBytes(), int64_t(padded.GetTextureInfo().MemorySize + trilinear.GetTextureInfo().MemorySize));
    padded.DeleteTexture(0);
    trilinear.DeleteTexture(0);
    EXPECT_EQ(GfxBytes(), 0);
}

TEST_F(KestTextureTest, FailedLoadsChargeNothing)
{
    // The length 17 is 8 control bytes and 9 characters of text, without the terminator. The bytes
    // match no known image signature, so the load stops at format detection and logs them.
    Write("tex/noise.png", std::string("\x01\x02\x03\x04\x05\x06\x07\x08 and more", 17));
    Write("tex/a.png", Png(8, 8));
    RecordingTexture texture;
    ASSERT_EQ(texture.Load("test", "tex/a.png", 0), 1);
    const uint64_t before = *texture.GetMemoryUsage();

    EXPECT_EQ(texture.Load("test", "tex/noise.png", 0), 0);
    EXPECT_TRUE(m_Log.Contains("Could not work out file format from first 8 bytes : 1 2 3 4 5 6 7 8"));
    EXPECT_EQ(texture.Load("test", "", 0), 0);
    EXPECT_EQ(texture.Load("test", nullptr, 0), 0);
    // The file is good and decodes this time; the refusal comes from the renderer at the last
    // step. The total must still stay at the 256 bytes of the first load.
    RecordingTexture::s_Answer = 0;
    EXPECT_EQ(texture.Load("test", "tex/a.png", 0), 0);
    EXPECT_EQ(*texture.GetMemoryUsage(), before);
    // The earlier GPU texture went with the reload that replaced it; nothing is counted now.
    EXPECT_EQ(GfxBytes(), 0);
}

TEST_F(KestTextureTest, ReloadReleasesTheOldTextureFirst)
{
    Write("tex/a.png", Png(8, 8));
    RecordingTexture texture;
    ASSERT_EQ(texture.Load("test", "tex/a.png", 0), 1);
    ASSERT_EQ(texture.Load("test", "tex/a.png", 1), 1);  // after a lost context: no GL call
    ASSERT_EQ(texture.Load("test", "tex/a.png", 0), 1);
    // Three loads give two entries: the first found nothing to release, and the other two passed
    // their own flag on.
    EXPECT_EQ(texture.m_Deletes, std::vector<int>({1, 0}));
    EXPECT_EQ(GfxBytes(), int64_t(texture.GetTextureInfo().MemorySize));

    // A deferred upload is counted as well, and a reload drops it.
    RecordingTexture::s_Defer = true;
    ASSERT_EQ(texture.Load("test", "tex/a.png", 0), 1);
    EXPECT_EQ(texture.GetLoadState(), int(kResourceLoading));
    ASSERT_EQ(texture.Load("test", "tex/a.png", 0), 1);
    // The fourth entry belongs to the deferred texture, which had no id yet. A release that looked
    // at the id alone would miss it and leave its bytes counted.
    EXPECT_EQ(texture.m_Deletes.size(), 4u);
    EXPECT_EQ(GfxBytes(), int64_t(texture.GetTextureInfo().MemorySize));
}

TEST_F(KestTextureTest, PropertiesAndReleasable)
{
    Write("tex/a.png", Png(4, 4));
    RecordingTexture texture;
    ASSERT_EQ(texture.Load("test", "tex/a.png", 0), 1);
    KestPropertyNameVisitor visitor;
    texture.VisitProperties(&visitor);
    EXPECT_EQ(visitor.m_Names,
              std::vector<std::string>({"Memory Usage", "Width", "Height", "Padded Width", "Padded Height",
                                        "Num Channels", "Filter = NearestNeighbour", "Format = Default",
                                        "Compression = None", "Tint Red", "Tint Green", "Tint Blue", "Tint Alpha",
                                        "GL Texture ID"}));
    // The visitor keeps names and ids in visiting order, so index 1 is "Width" and 13 is "GL
    // Texture ID". Short ids are filled up with blanks to four characters.
    EXPECT_EQ(visitor.m_Ids[1], TypeId('w', 'i', ' ', ' '));
    EXPECT_EQ(visitor.m_Ids[13], TypeId('t', 'i', 'd', ' '));

    // Values outside the name tables must give a text and not read past them.
    EXPECT_STREQ(GetTextureFilterName(7), "Invalid");
    EXPECT_STREQ(GetTextureCompressionName(3), "Invalid");

    texture.GetTextureInfo().Releasable = false;
    // The answer is 1 in both cases, so it cannot tell whether anything was released; the list of
    // deletes does.
    EXPECT_EQ(texture.ReleaseIfAllowed(), 1);
    EXPECT_TRUE(texture.m_Deletes.empty());
    texture.GetTextureInfo().Releasable = true;
    EXPECT_EQ(texture.ReleaseIfAllowed(), 1);
    EXPECT_EQ(texture.m_Deletes, std::vector<int>({0}));
}

TEST_F(KestTextureTest, HandleRegistersAndLoadsThroughTheGraphicsSystem)
{
    // Create looks the type up by its id, so registration has to come first or no node would be
    // made.
    KestTextureHandle::RegisterType();
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create("test", TypeId('t', 'x', 't', 'r'));
    ASSERT_NE(node, nullptr);
    KestTextureHandle* handle = NodeCast<KestTextureHandle>(node);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetTextureInfo(), nullptr);
    // The recording graphics system has no renderer: the create operation refuses.
    EXPECT_EQ(handle->Load("tex/a.png"), 0);
    EXPECT_EQ(handle->GetResource(), nullptr);
    // Create handed back a plain pointer. It goes to a strong reference as the last step, after
    // the final use of node and handle.
    KestStrongRef<KestNode> holder;
    holder.Set(node);
}
