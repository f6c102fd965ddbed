// Sprite sheets: the sheet description beside a texture, the sprite animation file, frame
// sizes, and the sprite resource loaded by image name, by animation file and from memory,
// with the settings CreateSprite gives a freshly bound handle.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestImages.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

/// The rooted file system, counting every open.
class CountingFileSystem : public KestRootedFileSystem
{
public:
    // The tree is whatever root the base class is given; the only thing added here is the count.
    explicit CountingFileSystem(const std::string& root) : KestRootedFileSystem(root) {}
    // The count goes up before the call is forwarded, so an open that fails is counted too.
    // LoadFailures depends on this: a missing file still shows that the loader went to the file
    // system.
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        ++m_Opens;
        return KestRootedFileSystem::Open(name, mode, location, allowArchive);
    }
    // Runs on for as long as the object lives and is not reset, so a test must compare the value
    // before and after a step, not the value itself.
    int m_Opens = 0;
};

// Where the committed description files lie. Without KEST_TEST_DATA the path starts at the working
// directory, so the tests that copy fixtures then depend on where the program is started.
std::string FixtureDir()
{
    const char* root = std::getenv("KEST_TEST_DATA");
    return std::string(root ? root : ".") + "/KestEngine/Base/Graphics/data/SpriteSheets";
}

// Tests write their own small asset tree under m_Dir and load from it by relative name. The
// graphics are the recording test double, whose instances and textures note what they were told,
// and the file system is the counting one above, reached as m_Main.
class KestSpriteSheetTest : public KestEngineFixture<KestSpriteTestGraphics<>, ::testing::Test, CountingFileSystem>
{
protected:
    // Set in the constructor because GoogleTest builds the fixture before it calls SetUp, so the
    // flag is in place before the base fixture's set-up starts.
    KestSpriteSheetTest() { m_bInitEngine = false; }

    void SetUp() override
    {
        // The sprite types are registered first, so they are already known while the base fixture
        // sets itself up.
        RegisterSpriteTypes();
        KestEngineFixture::SetUp();
    }
    // s_Defer is static and LoadStateCombinesTheSheetAndItsTexture leaves it true. Without this
    // reset, the tests that run after it in the same process would get textures that stay in the
    // loading state.
    void AfterSetUp() override { KestRecordingTexture::s_Defer = false; }

    /// The committed fixtures, an RGBA texture of 64 x 32 and a mask beside them.
    void CopyFixtures(int channels = 4)
    {
        // copy_file does not create folders, so the target folder has to exist before the loop.
        std::filesystem::create_directories(m_Dir / "SpriteSheets");
        // copy_file without options fails when the target exists, so a test may call CopyFixtures
        // only once.
        for (const char* name : {"Hero.ini", "HeroWalk.ini"})
            std::filesystem::copy_file(FixtureDir() + "/" + name, m_Dir / (std::string("SpriteSheets/") + name));
        // Shares its base name with Hero.ini, which is how loading the image finds the
        // description. The size of 64 x 32 holds four frames of 32 x 16.
        Write("SpriteSheets/Hero.png", Png(64, 32, channels));
        // These three bytes are the ones DescriptionFillsEveryFieldOfTheTextureInfo expects back
        // as the collision mask.
        Write("SpriteSheets/HeroMask.bin", std::string("\x01\x02\x03", 3));
    }
    // Makes a left-to-right ramp in memory, with the same value in all channels, alpha included.
    // At width 64 the last column is 63 * 4 = 252, which still fits a byte; from width 65 on the
    // values would wrap to 0. The tests look at size and channel count, not at these values.
    static std::string Png(uint32_t width, uint32_t height, int channels)
    {
        return KestTestImages::MakePng(width, height, channels, [channels](uint32_t x, uint32_t, uint8_t* out) {
            for (int c = 0; c < channels; ++c)
                out[c] = uint8_t(x * 4);
        });
    }

    // The cast is unchecked: it holds because the sheets in these tests are KestTestSpriteSheet
    // objects. An unbound handle gives null, so a test that goes on to use the sheet should first
    // assert that the load worked.
    static KestTestSpriteSheet* SheetOf(KestSpriteHandle& handle)
    {
        return static_cast<KestTestSpriteSheet*>(handle.GetResource());
    }

    // Lets a test look for a message. Where several cases share one test, the log has to be
    // cleared between them, or an earlier message would satisfy a later check.
    KestTestLog m_Log;
};

}  // namespace

// ---------------------------------------------------------------------------
// Sheet descriptions
// ---------------------------------------------------------------------------

TEST_F(KestSpriteSheetTest, DescriptionFillsEveryFieldOfTheTextureInfo)
{
    CopyFixtures();
    TextureInfo info;
    // An assert, because the checks below mean nothing on an unread info. The name is relative to
    // the asset root, as in the loads further down.
    ASSERT_TRUE(ReadSheetDescription(info, "SpriteSheets/Hero.ini"));

    EXPECT_TRUE(info.AlreadyAspectCorrect);
    EXPECT_EQ(1, info.FrameBorder);
    EXPECT_EQ(4, info.NumberOfFrames);
    EXPECT_EQ(kTextureFilterBilinear, info.Filter);
    EXPECT_EQ(kTextureFormatAlphaTexture, info.Format);
    EXPECT_EQ(1, info.BlendMode);
    EXPECT_EQ(kTextureCompressionFourBit, info.Compression);
    EXPECT_FLOAT_EQ(0.125f, info.AnimationSpeed);
    EXPECT_FLOAT_EQ(0.5f, info.TextureColour[0]);
    EXPECT_FLOAT_EQ(0.25f, info.TextureColour[1]);
    EXPECT_FLOAT_EQ(1.0f, info.TextureColour[2]);  // absent: 1.0
    EXPECT_FLOAT_EQ(1.0f, info.TextureColour[3]);
    // The info stores the reciprocals of the scales in the file: TexScaleX 2 gives 1 / 2 = 0.5 and
    // TexScaleY 4 gives 1 / 4 = 0.25. Frame sizes are multiplied by these, not divided.
    EXPECT_FLOAT_EQ(0.5f, info.InvTexScaleX);
    EXPECT_FLOAT_EQ(0.25f, info.InvTexScaleY);
    // The bytes CopyFixtures wrote to HeroMask.bin, found in the description's own folder.
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), info.CollisionMask);

    // FrameDimensions gives every frame 32 x 16 without a rectangle; the complete Frame
    // children then replace frames 1 and 3; index 7, index -1 and the one without
    // "Flipped" are skipped.
    ASSERT_EQ(4u, info.Frames.size());
    // U and V of -1 mark a frame that has a size but no rectangle in the texture. Width and Height
    // are still valid, so code must not take -1 here to mean that the whole frame is unusable.
    const KestTextureFrame& f0 = info.Frames[0];
    EXPECT_EQ(-1, f0.U);
    EXPECT_EQ(-1, f0.V);
    EXPECT_FLOAT_EQ(32.0f, f0.Width);
    EXPECT_FLOAT_EQ(16.0f, f0.Height);
    EXPECT_FLOAT_EQ(32.0f, f0.OriginalWidth);
    EXPECT_FLOAT_EQ(0.0f, f0.OffsetX);
    const KestTextureFrame& f1 = info.Frames[1];
    EXPECT_EQ(10, f1.U);
    EXPECT_EQ(20, f1.V);
    EXPECT_FLOAT_EQ(30.0f, f1.Width);
    EXPECT_FLOAT_EQ(12.0f, f1.Height);
    EXPECT_FLOAT_EQ(1.0f, f1.OffsetX);
    EXPECT_FLOAT_EQ(2.0f, f1.OffsetY);
    // Frame 3 below has the flag clear, so the two together show that the attribute is read and
    // not just set for explicit frames.
    EXPECT_TRUE(f1.bFlipped);
    EXPECT_EQ(-1, info.Frames[2].U);  // the incomplete Frame left it as FrameDimensions made it
    EXPECT_FLOAT_EQ(32.0f, info.Frames[2].Width);
    EXPECT_EQ(40, info.Frames[3].U);
    EXPECT_FALSE(info.Frames[3].bFlipped);

    // The later "Muzzle" wins (Index is not used, an empty Y reads 0); an empty locator and a
    // nameless one are not stored.
    ASSERT_EQ(2u, info.Locators.size());
    const std::vector<std::pair<float, float>> muzzle = {{7.0f, 8.0f}, {9.5f, 10.0f}};
    EXPECT_EQ(muzzle, info.Locators["Muzzle"]);
    EXPECT_EQ((std::vector<std::pair<float, float>>{{-2.0f, 6.0f}}), info.Locators["Hand"]);
}

TEST_F(KestSpriteSheetTest, DescriptionEdgeCases)
{
    // One description and what must be left in a fresh TextureInfo. For a refused description the
    // list must stay empty, so width0 and u0 are not looked at and are filled with 0.
    struct Case
    {
        const char* label;
        const char* xml;
        bool read;
        int frames;     // size of the frame list afterwards
        float width0;   // frame 0's Width afterwards
        int u0;
    };
    // A size of -1 means that nothing gave the frame dimensions. That happens when FrameDimensions
    // is absent, lacks one of its two sizes, or holds only frames whose index lies outside the
    // sheet. An empty Index reads as 0, and Flipped='n' is enough for the frame to count as
    // complete.
    const std::vector<Case> cases = {
        {"four frames from FrameDimensions",
         "<TextureInfo NumberOfFrames='4'><FrameDimensions Width='32' Height='32'/></TextureInfo>", true, 4, 32.0f,
         -1},
        {"frame count absent is one", "<TextureInfo/>", true, 1, -1.0f, -1},
        {"only Width: frames stay invalid",
         "<TextureInfo NumberOfFrames='2'><FrameDimensions Width='32'/></TextureInfo>", true, 2, -1.0f, -1},
        {"explicit frame at index 0 with an empty Index",
         "<TextureInfo><FrameDimensions><Frame Index='' U='3' V='4' Width='5' Height='6' OffsetX='0' OffsetY='0' "
         "OriginalWidth='5' OriginalHeight='6' Flipped='n'/></FrameDimensions></TextureInfo>",
         true, 1, 5.0f, 3},
        {"index 7 in a sheet of 4 ignored",
         "<TextureInfo NumberOfFrames='4'><FrameDimensions><Frame Index='7' U='3' V='4' Width='5' Height='6' "
         "OffsetX='0' OffsetY='0' OriginalWidth='5' OriginalHeight='6' Flipped='0'/></FrameDimensions></TextureInfo>",
         true, 4, -1.0f, -1},
        {"another root", "<Texture NumberOfFrames='4'/>", false, 0, 0.0f, 0},
        {"malformed", "<TextureInfo NumberOfFrames='4'", false, 0, 0.0f, 0},
        {"negative frame count refused", "<TextureInfo NumberOfFrames='-3'/>", false, 0, 0.0f, 0},
        {"huge frame count refused", "<TextureInfo NumberOfFrames='2000000000'/>", false, 0, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Write("sheet.ini", c.xml);
        // A new info in each round, because the frame list outlives a read, as
        // AFrameListKeepsEarlierEntriesWhenItGrows shows. A shared one would carry frames from
        // case to case.
        TextureInfo info;
        EXPECT_EQ(c.read, ReadSheetDescription(info, "sheet.ini"));
        // An assert, since frame 0 is read just below and must exist.
        ASSERT_EQ(size_t(c.frames), info.Frames.size());
        if (c.frames > 0)
        {
            EXPECT_FLOAT_EQ(c.width0, info.Frames[0].Width);
            EXPECT_EQ(c.u0, info.Frames[0].U);
        }
    }
    TextureInfo info;
    // A missing file is reported like an unreadable one, by false.
    EXPECT_FALSE(ReadSheetDescription(info, "missing.ini"));
}

TEST_F(KestSpriteSheetTest, AFrameListKeepsEarlierEntriesWhenItGrows)
{
    TextureInfo info;
    // The list starts with one known frame, and the description asks for three. Reading must
    // extend it from 1 to 3 entries and give only the two new ones the -1 defaults.
    info.Frames.assign(1, KestFrame(1, 2, 3, 4));
    Write("sheet.ini", "<TextureInfo NumberOfFrames='3'/>");
    ASSERT_TRUE(ReadSheetDescription(info, "sheet.ini"));
    ASSERT_EQ(3u, info.Frames.size());
    EXPECT_EQ(1, info.Frames[0].U);
    // The last of the added frames is checked in two fields, U and OriginalHeight, as an invalid
    // frame holds -1 in sizes as well as in coordinates.
    EXPECT_EQ(-1, info.Frames[2].U);
    EXPECT_FLOAT_EQ(-1.0f, info.Frames[2].OriginalHeight);
}

TEST_F(KestSpriteSheetTest, BoolAttributeWithOtherTextIsLoggedAndKeepsTheFlag)
{
    for (const char* text : {"yes", "2"})
    {
        SCOPED_TRACE(text);
        // The message of the previous text must not be mistaken for this one's.
        m_Log.Clear();
        Write("sheet.ini", std::string("<TextureInfo AlreadyAspectCorrect='") + text + "'/>");
        TextureInfo info;
        // Preset to true, so that a reader which took unknown text for false would be caught. With
        // a cleared flag the test could not tell "kept" from "set to false".
        info.AlreadyAspectCorrect = true;
        ASSERT_TRUE(ReadSheetDescription(info, "sheet.ini"));
        EXPECT_TRUE(info.AlreadyAspectCorrect);
        // The rejected text is part of the expected message, so the log tells which value was
        // wrong.
        EXPECT_TRUE(m_Log.Contains(std::string("Attribute 'AlreadyAspectCorrect' not true of false, was '") + text +
                                   "'!"));
    }
    // The capital F is accepted: this text does change the flag, unlike the two above.
    Write("sheet.ini", "<TextureInfo AlreadyAspectCorrect='False'/>");
    TextureInfo info;
    info.AlreadyAspectCorrect = true;
    ASSERT_TRUE(ReadSheetDescription(info, "sheet.ini"));
    EXPECT_FALSE(info.AlreadyAspectCorrect);
}

TEST_F(KestSpriteSheetTest, CollisionMaskLiesBesideTheDescription)
{
    // Two masks have the same name but different contents, one byte 5 in a/b and two bytes 9 at
    // the top. The bytes that come back tell which folder was searched.
    Write("a/b/sheet.ini", "<TextureInfo CollisionMask='mask.bin'/>");
    Write("a/b/mask.bin", "\x05");
    Write("mask.bin", "\x09\x09");
    // At the top of the asset tree the mask is the name alone: a leading '/' would name a
    // file at the root of the machine's file system.
    Write("top.ini", "<TextureInfo CollisionMask='mask.bin'/>");
    // Names a mask that does not exist. The description must still read as a success, only without
    // a mask.
    Write("nomask.ini", "<TextureInfo CollisionMask='absent.bin'/>");

    // One info serves all three reads on purpose: each must replace what the one before left
    // behind.
    TextureInfo info;
    ASSERT_TRUE(ReadSheetDescription(info, "a/b/sheet.ini"));
    EXPECT_EQ(std::vector<uint8_t>({5}), info.CollisionMask);
    ASSERT_TRUE(ReadSheetDescription(info, "top.ini"));
    EXPECT_EQ(std::vector<uint8_t>({9, 9}), info.CollisionMask);
    // Every read starts by freeing the earlier mask, also when the new one does not open.
    ASSERT_TRUE(ReadSheetDescription(info, "nomask.ini"));
    EXPECT_TRUE(info.CollisionMask.empty());
}

TEST_F(KestSpriteSheetTest, UnusableTextureScaleIsIgnored)
{
    // A scale of 0 has no reciprocal. The two scales stand or fall together: TexScaleY='2' would
    // give 0.5 by itself, but it is dropped along with the bad X and both factors stay 1.
    Write("sheet.ini", "<TextureInfo><FrameDimensions TexScaleX='0' TexScaleY='2'/></TextureInfo>");
    TextureInfo info;
    ASSERT_TRUE(ReadSheetDescription(info, "sheet.ini"));
    EXPECT_FLOAT_EQ(1.0f, info.InvTexScaleX);
    EXPECT_FLOAT_EQ(1.0f, info.InvTexScaleY);
    // The bad scale does not make the read fail, so the log is the only place where it shows.
    EXPECT_TRUE(m_Log.Contains("texture scale"));
}

TEST_F(KestSpriteSheetTest, FrameSizesByMode)
{
    // Border, scale factors, inner size and original size are all different, so a mode that used
    // the wrong one would give a different number.
    TextureInfo info;
    info.FrameBorder = 2;
    info.InvTexScaleX = 0.5f;
    info.InvTexScaleY = 0.25f;
    info.Frames.assign(4, KestFrame(0, 0, 20, 12, 0, 0, 24, 16));
    // Expected size for one frame index and mode; width and height go through separate functions
    // and are checked side by side.
    struct Case
    {
        int index;
        int mode;
        float width;
        float height;
    };
    // Original mode scales the untrimmed size: 24 * 0.5 = 12 and 16 * 0.25 = 4. Inner mode takes
    // the border off both sides first: (20 - 2 * 2) * 0.5 = 8 and (12 - 2 * 2) * 0.25 = 2. Raw
    // mode gives 20 x 12 unscaled. An index outside the list acts as a frame of size -1, which is
    // scaled too: -1 * 0.5 = -0.5.
    for (const Case& c : {Case{1, kFrameSizeOriginal, 12.0f, 4.0f}, Case{1, kFrameSizeInner, 8.0f, 2.0f},
                          Case{1, kFrameSizeRaw, 20.0f, 12.0f}, Case{10, kFrameSizeOriginal, -0.5f, -0.25f},
                          Case{-1, kFrameSizeRaw, -1.0f, -1.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.index << " mode " << c.mode);
        EXPECT_FLOAT_EQ(c.width, GetSheetFrameWidth(&info, c.index, c.mode));
        EXPECT_FLOAT_EQ(c.height, GetSheetFrameHeight(&info, c.index, c.mode));
    }
    // Without a sheet the answer is 0, not the negative size of a bad index, so callers can tell
    // the two apart. The free function and the static member are both covered.
    EXPECT_EQ(0.0f, GetSheetFrameWidth(nullptr, 0, 0));
    EXPECT_EQ(0.0f, KestSpriteResource::GetFrameHeight(nullptr, 0, 0));
}

// ---------------------------------------------------------------------------
// Sprite animation files
// ---------------------------------------------------------------------------

TEST_F(KestSpriteSheetTest, AnimationFileFillsTheRecord)
{
    CopyFixtures();
    SpriteAnimationInfo record;
    ASSERT_TRUE(ReadSpriteAnimation("SpriteSheets/HeroWalk.ini", record));
    // The file names its texture relative to itself; the record holds the name with the animation
    // file's folder put in front.
    EXPECT_STREQ("SpriteSheets/Hero.png", record.TextureName);
    EXPECT_EQ(10, record.X);
    EXPECT_EQ(-20, record.Y);
    EXPECT_EQ(30, record.Z);
    EXPECT_FLOAT_EQ(0.25f, record.Speed);
    EXPECT_EQ(3, record.FrameCount);
    // Counted from 0, while the file counts from 1: in the edge cases below, start='1' is stored
    // as 0.
    EXPECT_EQ(1, record.StartFrame);
    EXPECT_EQ(32, record.Width);
    EXPECT_EQ(16, record.Height);
    EXPECT_EQ(1, record.Looping);  // "looping" 5
    EXPECT_EQ(4, record.PivotX);
    EXPECT_EQ(-1, record.PivotY);  // absent: the frame's centre
    EXPECT_EQ(1, record.PingPong);
    EXPECT_FLOAT_EQ(45.5f, record.Rotation);
    EXPECT_EQ(3, record.GetDirection());  // "direction" 7
    // Loaded and animated are separate bits. The second is set here because the file has three
    // frames; a file with a single frame gets only the first.
    EXPECT_TRUE(record.Flags & kSpriteAnimLoaded);
    EXPECT_TRUE(record.Flags & kSpriteAnimAnimated);
    EXPECT_TRUE(record.Flags & kSpriteAnimHFlip);   // "hflip" 3: bit 0
    EXPECT_FALSE(record.Flags & kSpriteAnimVFlip);  // "vflip" 2: bit 0 clear
}

TEST_F(KestSpriteSheetTest, AnimationFileEdgeCases)
{
    // What one file must leave in the record. Rows with read false fill the rest with zeros, which
    // are not compared.
    struct Case
    {
        const char* label;
        const char* xml;
        bool read;
        int z;
        int frameCount;
        int startFrame;
        int looping;
        int direction;
        bool animated;
        float speed;
    };
    // A frame count or speed of -1 means the file gave none, which leaves the choice to the
    // texture's sheet. Depth is 50 without a testing element, but 0 when that element is there
    // without a position. Number text is read up to the first character that does not fit: '
    // 12abc' is 12, '0.5s' is 0.5, '+2' is 2, and 'x3' has no leading digits and so is 0.
    const std::vector<Case> cases = {
        {"no testing, no frames", "<animation filename='t.png'/>", true, 50, -1, 0, 1, 1, false, -1.0f},
        {"start 1, looping 0", "<animation filename='t.png'><frames number='2' start='1' looping='0'/></animation>",
         true, 50, 2, 0, 0, 1, true, -1.0f},
        {"one frame is not animated", "<animation filename='t.png'><frames number='1'/></animation>", true, 50, 1, 0,
         1, 1, false, -1.0f},
        {"testing without position keeps zero", "<testing/><animation filename='t.png'/>", true, 0, -1, 0, 1, 1,
         false, -1.0f},
        {"numbers stop at the first other character",
         "<testing><position z=' 12abc'/></testing><animation filename='t.png' speed='0.5s'>"
         "<frames number='x3'/><attributes direction='+2'/></animation>",
         true, 12, 0, 0, 1, 2, false, 0.5f},
        {"no filename", "<animation speed='1'/>", false, 0, 0, 0, 0, 0, false, 0.0f},
        {"no animation", "<testing/>", false, 0, 0, 0, 0, 0, false, 0.0f},
        {"malformed", "<animation filename='t.png'>", false, 0, 0, 0, 0, 0, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Written into a subfolder, so that the texture name must come back with "Sprites/" in
        // front.
        Write("Sprites/anim.ini", c.xml);
        SpriteAnimationInfo record;
        ASSERT_EQ(c.read, ReadSpriteAnimation("Sprites/anim.ini", record));
        // After a refusal only the cleared loaded bit is promised; the other fields are not to be
        // relied on.
        if (!c.read)
        {
            EXPECT_FALSE(record.Flags & kSpriteAnimLoaded);
            continue;
        }
        EXPECT_STREQ("Sprites/t.png", record.TextureName);
        EXPECT_EQ(c.z, record.Z);
        EXPECT_EQ(c.frameCount, record.FrameCount);
        EXPECT_EQ(c.startFrame, record.StartFrame);
        EXPECT_EQ(c.looping, record.Looping);
        EXPECT_EQ(c.direction, record.GetDirection());
        // The mask result is an integer, so it is turned into a bool before it is compared with
        // the expected one.
        EXPECT_EQ(c.animated, (record.Flags & kSpriteAnimAnimated) != 0);
        EXPECT_FLOAT_EQ(c.speed, record.Speed);
    }
    SpriteAnimationInfo record;
    EXPECT_FALSE(ReadSpriteAnimation("Sprites/missing.ini", record));
}

TEST_F(KestSpriteSheetTest, AnimationFileRefusesATextureNameThatWouldBeCut)
{
    // The joined name would be 200 + 1 + 64 = 265 characters, while the path of the animation file
    // itself is only 209. The file can therefore be opened, and the refusal comes from the length
    // of the texture name. A shortened name could point at another file, so the read fails
    // instead.
    const std::string folder(200, 'd');
    Write(folder + "/anim.ini", "<animation filename='" + std::string(60, 'f') + ".png'/>");
    SpriteAnimationInfo record;
    EXPECT_FALSE(ReadSpriteAnimation((folder + "/anim.ini").c_str(), record));
    EXPECT_TRUE(m_Log.Contains("too long"));
}

// ---------------------------------------------------------------------------
// Sprite resources
// ---------------------------------------------------------------------------

TEST_F(KestSpriteSheetTest, ImageNameTakesTheTexturesSheetAndPlacesTheHandle)
{
    CopyFixtures();
    KestSpriteHandle handle;
    // An image name reads the image and, if there is one, the description of the same base name
    // beside it. The four frames and the speed below come from Hero.ini.
    ASSERT_EQ(1, handle.Load("SpriteSheets/Hero.png"));
    KestTestSpriteSheet* sheet = SheetOf(handle);
    ASSERT_NE(nullptr, sheet);
    SpriteInfo& info = sheet->GetSheet();
    // The handle gives out the resource's own sheet, not a copy, so a change made through one is
    // seen by all handles on that resource.
    EXPECT_EQ(&info, handle.GetSheet());
    EXPECT_EQ(4, info.NumberOfFrames);
    EXPECT_FLOAT_EQ(0.125f, info.AnimationSpeed);
    EXPECT_TRUE(info.IsAnimated());
    EXPECT_TRUE(sheet->HasAlpha());
    EXPECT_EQ(kResourceLoadReady, sheet->GetLoadState());
    EXPECT_EQ(kResourceLoadReady, handle.GetLoadState());
    // One handle is bound so far, and one instance has been made for it.
    EXPECT_EQ(1, sheet->m_InstancesMade);
    EXPECT_NE(nullptr, handle.GetSpriteInstance());

    // The sheet's defaults: position (0, 0, 50) and priority 99950, layer 0, forward looping.
    float x, y, z;
    handle.GetPosition(x, y, z);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(50.0f, z);
    // The priority follows from the depth: 100000 - 50 = 99950. A smaller z thus gives a higher
    // priority, as the animation file with depth 30 and priority 99970 shows.
    EXPECT_EQ(99950, handle.GetSortPriority());
    EXPECT_EQ(0u, handle.GetRenderLayer());
    EXPECT_EQ(kSpriteForwardLoop, handle.GetPlaybackMode());
    EXPECT_FLOAT_EQ(0.125f, handle.GetAnimationSpeed());
    // Loading does not start playback; a bound handle waits, paused, for Play.
    EXPECT_EQ(kSceneNodePaused, handle.GetState());

    // A second handle shares the resource.
    KestSpriteHandle other;
    ASSERT_EQ(1, other.Load("SpriteSheets/Hero.png"));
    EXPECT_EQ(handle.GetResource(), other.GetResource());
    // Counts sheets, not handles: two loads of one name leave one entry.
    EXPECT_EQ(1, m_Graphics->m_Sprites.GetNumber());
}

TEST_F(KestSpriteSheetTest, ImageChannelsDecideWhetherTheSheetBlends)
{
    // An image's channel count and whether its sheet must be drawn with blending.
    struct Case
    {
        int channels;
        bool alpha;
    };
    // Only three channels leave no room for alpha. A single channel counts as blending when the
    // image is loaded by name, unlike the same kind of image reached through an animation file,
    // see AnimationFileWithAnAlphaTextureBlends.
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{3, false}, Case{4, true}})
    {
        SCOPED_TRACE(c.channels);
        // The name differs in each round, so that no sheet already loaded for another channel
        // count can be handed back.
        const std::string name = "tex" + std::to_string(c.channels) + ".png";
        Write(name, Png(8, 8, c.channels));
        KestSpriteHandle handle;
        ASSERT_EQ(1, handle.Load(name.c_str()));
        EXPECT_EQ(c.alpha, SheetOf(handle)->HasAlpha());
        // No description beside it: the one-frame default sheet, not animated.
        EXPECT_EQ(1, SheetOf(handle)->GetSheet().NumberOfFrames);
        EXPECT_FALSE(SheetOf(handle)->GetSheet().IsAnimated());
    }
}

TEST_F(KestSpriteSheetTest, AnimationFileSetsTheSheetAndTheHandle)
{
    CopyFixtures();
    KestSpriteHandle handle;
    ASSERT_EQ(1, handle.Load("SpriteSheets/HeroWalk.ini"));
    KestTestSpriteSheet* sheet = SheetOf(handle);
    ASSERT_NE(nullptr, sheet);
    const SpriteInfo& info = sheet->GetSheet();
    // The animation file overrules the texture's own description, which says four frames and a
    // speed of 0.125.
    EXPECT_EQ(3, info.NumberOfFrames);
    EXPECT_EQ(1, info.StartFrame);
    EXPECT_FLOAT_EQ(0.25f, info.AnimationSpeed);
    EXPECT_FLOAT_EQ(4.0f, info.PivotX);
    // Absent pivot y: half of frame 0's height (mode 0: 16 x 1/TexScaleY 4 = 4).
    EXPECT_FLOAT_EQ(2.0f, info.PivotY);
    EXPECT_TRUE(info.IsFlipX());
    EXPECT_FALSE(info.IsFlipY());
    EXPECT_TRUE(info.IsPingPong());
    EXPECT_EQ(3, info.GetDirection());
    EXPECT_TRUE(info.IsAnimated());
    EXPECT_TRUE(info.Looping);
    // The file's depth is 30, so 100000 - 30 = 99970.
    EXPECT_EQ(99970, sheet->GetDefaultSortPriority());
    EXPECT_TRUE(sheet->HasAlpha());  // four channels

    float x, y, z;
    handle.GetPosition(x, y, z);
    EXPECT_EQ(10.0f, x);
    EXPECT_EQ(-20.0f, y);
    EXPECT_EQ(30.0f, z);
    EXPECT_EQ(99970, handle.GetSortPriority());
    // Direction 3 wins over ping-pong: backward and looping.
    EXPECT_EQ(kSpriteBackwardLoop, handle.GetPlaybackMode());
    EXPECT_EQ(-1, handle.GetFrameStep());
    EXPECT_EQ(0, handle.GetCurrentFrame());  // chosen with the frame step it had before
    float px, py;
    handle.GetPivot(&px, &py);
    EXPECT_FLOAT_EQ(4.0f, px);
    EXPECT_FLOAT_EQ(2.0f, py);
    // The z rotation is minus the sheet's: -45.5 degrees.
    const Matrix4& local = *handle.GetLocalMatrix();
    // atan2 takes the angle from the first two elements of the matrix, so a common scale on them
    // drops out. The divisor is the number of radians in one degree, and the tolerance of 0.2 is
    // in degrees.
    EXPECT_NEAR(std::atan2(local.m[1], local.m[0]) / 0.017453292f, -45.5f, 0.2f);

    // The instance was told the pivot, and in one-to-one mode the bounds follow frame 0.
    KestRecordingSpriteInstance* instance = static_cast<KestRecordingSpriteInstance*>(handle.GetSpriteInstance());
    // back() on an empty vector is undefined, so the list is checked first with an assert.
    ASSERT_FALSE(instance->m_Pivots.empty());
    EXPECT_FLOAT_EQ(4.0f, instance->m_Pivots.back().first);
    // The pivot is the origin of the bounds: the left edge lies 4 units before it, and the right
    // edge at 32 * 0.5 - 4 = 12.
    EXPECT_FLOAT_EQ(-4.0f, handle.GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(16.0f - 4.0f, handle.GetBoundsMax()[0]);  // frame 0: 32 x 1/TexScaleX 2
}

TEST_F(KestSpriteSheetTest, AnimationFileWithAnAlphaTextureBlends)
{
    Write("a.png", Png(8, 8, 1));
    // Named after a.png, so it is that texture's description. The animation files must have other
    // names, hence the prefix: one called a.ini would take this file's place.
    Write("a.ini", "<TextureInfo Format='AlphaTexture'/>");
    Write("b.png", Png(8, 8, 1));
    Write("anim_a.ini", "<animation filename='a.png'/>");
    Write("anim_b.ini", "<animation filename='b.png'/>");
    KestSpriteHandle a;
    KestSpriteHandle b;
    ASSERT_EQ(1, a.Load("anim_a.ini"));
    ASSERT_EQ(1, b.Load("anim_b.ini"));
    // Both images have one channel; only the declared format makes the first one blend.
    EXPECT_TRUE(SheetOf(a)->HasAlpha());
    EXPECT_FALSE(SheetOf(b)->HasAlpha());  // one channel of luminance
    // No "testing": depth 50, so the default priority is 99950; the speed is the texture's.
    EXPECT_EQ(99950, SheetOf(a)->GetDefaultSortPriority());
    // The animation file gives no frame count, so the texture's count of one stands.
    EXPECT_EQ(1, SheetOf(a)->GetSheet().NumberOfFrames);
}

TEST_F(KestSpriteSheetTest, DepthsAndStartFramesAtTheEndsOfTheRange)
{
    CopyFixtures();
    // Both numbers lie far below the 32-bit range and are held at INT32_MIN when read. The texture
    // is a valid one, so the load has no other reason to fail.
    Write("far.ini", "<testing><position z='-99999999999'/></testing>"
                     "<animation filename='SpriteSheets/Hero.png'><frames start='-99999999999'/></animation>");
    KestSpriteHandle handle;
    ASSERT_EQ(1, handle.Load("far.ini"));
    // 100000 - INT32_MIN does not fit in 32 bits, so the priority stops at the maximum instead of
    // wrapping round to a negative value.
    EXPECT_EQ(INT32_MAX, SheetOf(handle)->GetDefaultSortPriority());
    EXPECT_EQ(INT32_MAX, handle.GetSortPriority());
    // Going from the file's count from 1 to the sheet's count from 0 would take one more off
    // INT32_MIN; the result stays at the minimum.
    EXPECT_EQ(INT32_MIN, handle.GetSheet()->StartFrame);
}

TEST_F(KestSpriteSheetTest, LoadFailures)
{
    CopyFixtures();
    // A count of -1 stands for "not given" in the record, but other negative counts are not: this
    // one must make the load fail.
    Write("bad_frames.ini", "<animation filename='SpriteSheets/Hero.png'><frames number='-5'/></animation>");
    Write("no_texture.ini", "<animation filename='absent.png'/>");
    // A name and whether the loader may get as far as the file system with it.
    struct Case
    {
        const char* name;
        bool touchesFiles;
    };
    // The first three names have no extension that a sprite can be loaded from and must be turned
    // down before a file is opened. The other four have a known one and fail later: on the file
    // itself, on its contents, or on the texture it names.
    for (const Case& c : {Case{"sprite.bmp", false}, Case{"noextension", false}, Case{"", false},
                          Case{"absent.png", true}, Case{"absent.ini", true}, Case{"bad_frames.ini", true},
                          Case{"no_texture.ini", true}})
    {
        SCOPED_TRACE(c.name);
        // Earlier rounds have already opened files, so only the difference counts.
        const int opensBefore = m_Main.m_Opens;
        KestSpriteHandle handle;
        EXPECT_EQ(0, handle.Load(c.name));
        // A failed load must leave the handle unbound, not bound to a half-built sheet.
        EXPECT_EQ(nullptr, handle.GetResource());
        EXPECT_EQ(c.touchesFiles, m_Main.m_Opens != opensBefore);
    }
    // Failed sheets must not stay behind in the manager, where a later load of the same name could
    // find them.
    EXPECT_EQ(0, m_Graphics->m_Sprites.GetNumber());
}

TEST_F(KestSpriteSheetTest, LoadStateCombinesTheSheetAndItsTexture)
{
    Write("t.png", Png(8, 8, 4));
    // Has to be set before the load, since the texture is made during it.
    KestRecordingTexture::s_Defer = true;
    KestSpriteHandle handle;
    ASSERT_EQ(1, handle.Load("t.png"));
    KestTestSpriteSheet* sheet = SheetOf(handle);
    EXPECT_EQ(kResourceLoading, sheet->GetLoadState());  // texture waits for its upload
    KestTextureResource* texture = static_cast<KestTextureResource*>(sheet->GetSheet().Texture.GetResource());
    // Plays the part of the finished upload. The sheet's own part was done already, so the
    // combined state becomes ready without a further call on the sheet.
    texture->SetLoadState(kResourceLoadReady);
    EXPECT_EQ(kResourceLoadReady, sheet->GetLoadState());
    // None on either side decides the result: first the sheet has it while the texture is ready,
    // then the texture has it while the sheet is still loading.
    sheet->SetLoadState(kResourceLoadNone);
    EXPECT_EQ(kResourceLoadNone, sheet->GetLoadState());
    sheet->SetLoadState(kResourceLoading);
    texture->SetLoadState(kResourceLoadNone);
    EXPECT_EQ(kResourceLoadNone, sheet->GetLoadState());
}

TEST_F(KestSpriteSheetTest, SheetFromMemoryIsAOneFrameImage)
{
    const std::string png = Png(16, 8, 3);
    KestSpriteHandle handle;
    // Memory images have no file beside them, so there is no description to find: the sheet gets
    // one frame, and with three channels no blending.
    ASSERT_EQ(1, m_Graphics->CreateSpriteFromMemory("test", png.data(), png.size(), &handle));
    KestTestSpriteSheet* sheet = SheetOf(handle);
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ(1, sheet->GetSheet().NumberOfFrames);
    EXPECT_FALSE(sheet->HasAlpha());
    EXPECT_EQ(kResourceLoadReady, handle.GetLoadState());
    // No texture scale is set, so the original size is the image's width in pixels.
    EXPECT_FLOAT_EQ(16.0f, KestSpriteResource::GetFrameWidth(handle.GetSheet(), 0, kFrameSizeOriginal));
    // A memory sheet is named by the manager and cannot be loaded again by that name.
    EXPECT_EQ(0, std::string(sheet->GetName()).find("Addr:"));
    EXPECT_EQ(0, sheet->Load("test", sheet->GetName(), 0));
}

TEST_F(KestSpriteSheetTest, ReloadRebuildsTheInstancesOfHandlesThatAreNotStopped)
{
    CopyFixtures();
    KestSpriteHandle playing;
    KestSpriteHandle stopped;
    ASSERT_EQ(1, playing.Load("SpriteSheets/Hero.png"));
    // The same name again, so both handles are bound to one sheet and a single reload concerns
    // them both.
    ASSERT_EQ(1, stopped.Load("SpriteSheets/Hero.png"));
    playing.Play();
    // The instances are fetched before the reload and examined after it: a reload must rebuild
    // them in place and not replace them.
    KestRecordingSpriteInstance* stoppedInstance =
        static_cast<KestRecordingSpriteInstance*>(stopped.GetSpriteInstance());
    KestRecordingSpriteInstance* playingInstance =
        static_cast<KestRecordingSpriteInstance*>(playing.GetSpriteInstance());
    // Stopped as a scene node: still bound and listed, but State 0.
    stopped.KestSceneNode::Stop();
    ASSERT_EQ(kSceneNodeStopped, stopped.GetState());
    ASSERT_NE(nullptr, stopped.GetResource());
    KestTestSpriteSheet* sheet = SheetOf(playing);
    // Loads straight into the existing sheet while handles are bound to it, instead of asking the
    // manager, which would have the sheet already.
    ASSERT_EQ(1, sheet->Load("test", sheet->GetName(), 1));
    EXPECT_EQ(std::vector<int>({1}), playingInstance->m_Rebuilds);
    EXPECT_TRUE(stoppedInstance->m_Rebuilds.empty());
    EXPECT_EQ(std::vector<int>({1}), sheet->m_MarkReady);
}

TEST_F(KestSpriteSheetTest, ImageDataSheetDrawsTrianglesOfAGivenTexture)
{
    // Two channels, so the sheet built on this texture is expected to blend.
    Write("t.png", Png(8, 8, 2));
    KestTextureHandle textureHandle;
    ASSERT_EQ(1, textureHandle.Load("t.png"));
    KestTextureResource* texture = static_cast<KestTextureResource*>(textureHandle.GetResource());
    // Three vertices make one triangle; the last member has all its bits set.
    const KestSpriteVertex triangle[3] = {{0, 0, 0, 0, ~0u}, {1, 0, 1, 0, ~0u}, {0, 1, 0, 1, ~0u}};

    KestTestSpriteSheet* sheet = new KestTestSpriteSheet();
    KestSpriteHandle handle;
    // The sheet is filled before the handle is bound, so that binding finds a finished sheet to
    // take its settings from.
    ASSERT_EQ(1, sheet->SetFromImageData("test", texture, triangle, 3, 0));
    sheet->Bind(&handle, "test");
    EXPECT_TRUE(handle.GetSheet()->HasImageFrames());
    // The vertices are stored one by one, so one triangle gives three entries, and this does not
    // count as an animation of three frames.
    EXPECT_EQ(3u, handle.GetSheet()->ImageFrames.size());
    EXPECT_FALSE(handle.GetSheet()->IsAnimated());
    EXPECT_TRUE(sheet->HasAlpha());
    // The address is compared: the handle must lead to the given texture's own info and not to a
    // copy of it.
    EXPECT_EQ(&texture->GetTextureInfo(), handle.GetTextureInfo());
    EXPECT_EQ(kResourceLoadReady, handle.GetLoadState());
    // Without a texture there is nothing to draw from, and the call is refused.
    EXPECT_EQ(0, sheet->SetFromImageData("test", nullptr, triangle, 3, 0));
}

// ---------------------------------------------------------------------------
// Another sheet for a sprite
// ---------------------------------------------------------------------------

TEST_F(KestSpriteSheetTest, SetSpriteSheetKeepsPlaceSizeLayerPivotAndPlay)
{
    CopyFixtures();
    // The replacement differs from the first sheet in frame count, speed and playback mode, so it
    // shows which settings come from the new sheet.
    Write("other.png", Png(32, 32, 4));
    Write("other.ini", "<TextureInfo NumberOfFrames='2' AnimationSpeed='0.5'>"
                       "<FrameDimensions Width='16' Height='32'/></TextureInfo>");
    KestSpriteHandle handle;
    // This sheet puts the handle at (10, -20, 30) with priority 99970, layer 0 and backward
    // looping. The position, layer and priority set below differ from those and from the usual
    // defaults, so a setting that was reset during the change would be noticed.
    ASSERT_EQ(1, handle.Load("SpriteSheets/HeroWalk.ini"));
    handle.SetPosition(7.0f, 8.0f, 9.0f);
    handle.SetScale(2.0f, 3.0f, 1.0f);
    handle.SetRenderLayer(5);
    handle.SetSortPriority(42);
    handle.SetPivot(1.0f, 2.0f);
    handle.SetOneToOnePixel(false);
    handle.Play();

    ASSERT_EQ(1, SetSpriteSheet(&handle, "other.png"));
    EXPECT_STREQ("other.png", handle.GetResource()->GetName());
    float x, y, z;
    handle.GetPosition(x, y, z);
    EXPECT_EQ(7.0f, x);
    EXPECT_EQ(8.0f, y);
    EXPECT_EQ(9.0f, z);
    EXPECT_EQ(2.0f, handle.GetScale()[0]);
    EXPECT_EQ(3.0f, handle.GetScale()[1]);
    EXPECT_EQ(5u, handle.GetRenderLayer());
    // The caller's own priority stays; a freshly loaded handle would have taken the sheet's
    // default.
    EXPECT_EQ(42, handle.GetSortPriority());
    float px, py;
    handle.GetPivot(&px, &py);
    EXPECT_EQ(1.0f, px);
    EXPECT_EQ(2.0f, py);
    EXPECT_FALSE(handle.IsOneToOnePixel());
    // A plain load leaves a handle paused, so the play state has to be carried over.
    EXPECT_EQ(kSceneNodePlaying, handle.GetState());
    // The new sheet's speed and mode apply.
    EXPECT_FLOAT_EQ(0.5f, handle.GetAnimationSpeed());
    EXPECT_EQ(kSpriteForwardLoop, handle.GetPlaybackMode());

    // A failed load leaves the node as it was; other nodes are refused without a request.
    EXPECT_EQ(0, SetSpriteSheet(&handle, "absent.png"));
    // The old sheet is still bound, so the new one has to be loaded successfully before the old
    // one is let go.
    EXPECT_STREQ("other.png", handle.GetResource()->GetName());
    // Counted after the failed load above, so that its request is not charged to the two refusals
    // below.
    const int requests = m_Graphics->m_SpriteRequests;
    KestSceneNode plain;
    EXPECT_EQ(0, SetSpriteSheet(&plain, "other.png"));
    EXPECT_EQ(0, SetSpriteSheet(nullptr, "other.png"));
    EXPECT_EQ(requests, m_Graphics->m_SpriteRequests);
}
