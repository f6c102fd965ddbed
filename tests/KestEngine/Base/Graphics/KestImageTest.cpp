// Image decoders: PNG colour types and transformations, JPEG, the formats stb_image
// reads, PVR and DDS containers, power-of-two padding, the 16-bit reductions, format
// detection, and a table of broken files plus byte mutations that must fail cleanly.
// Fixtures are made here: PNG written with libpng, JPEG with libjpeg, the rest by hand.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestImage.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <random>
#include <string>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------------
// Fixture writers
// ---------------------------------------------------------------------------------

struct PngFixture
{
    // The defaults describe an 8-bit RGB image, so a test sets only what differs. Nothing checks
    // the rows against the other fields: they must hold height times the packed row size, or the
    // encoder reads past the vector.
    uint32_t width = 1;
    uint32_t height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    // Changes only how the file is written. The rows are given in plain top-to-bottom order either
    // way.
    bool interlaced = false;
    std::vector<uint8_t> rows;  ///< packed rows as PNG stores them (16-bit samples big-endian)
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;  ///< tRNS for palette images
    bool greyTransparent = false;       ///< tRNS for grey images
    uint16_t transparentGrey = 0;
};

// libpng write callback. The io pointer is the std::string that EncodePng hands to
// png_set_write_fn, so the file grows in memory as libpng emits it.
void PngAppend(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A string has nothing to flush, but passing a null flush function would let libpng fall back to
// its stdio default, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

/// Encodes with libpng; only plain pointers live in this frame (libpng may longjmp).
bool EncodePng(const PngFixture* fixture, std::string* out)
{
    // With null error handlers libpng prints the message and longjmps to the setjmp below. If the
    // first create fails, info stays null too, so one test covers both.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
        return false;
    // Allocated before setjmp and not reassigned afterwards, so the error branch can still read
    // the pointer and free it. A local changed after setjmp would have an indeterminate value
    // there.
    png_bytep* rows = new png_bytep[fixture->height];
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        delete[] rows;
        return false;
    }
    png_set_write_fn(png, out, PngAppend, PngFlush);
    png_set_IHDR(png, info, fixture->width, fixture->height, fixture->bitDepth, fixture->colourType,
                 fixture->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and tRNS setters only store into the info struct. They have to come before
    // png_write_info, which writes those chunks ahead of the image data.
    if (!fixture->palette.empty())
        png_set_PLTE(png, info, fixture->palette.data(), int(fixture->palette.size()));
    // The alpha list may be shorter than the palette; PNG treats the remaining entries as opaque.
    // With two colours and {128}, the second one decodes with alpha 255.
    if (!fixture->paletteAlpha.empty())
        png_set_tRNS(png, info, fixture->paletteAlpha.data(), int(fixture->paletteAlpha.size()), nullptr);
    if (fixture->greyTransparent)
    {
        // Grey images give tRNS as one sample value instead of a list. It is in the image's own
        // bit depth, so for 2-bit data it lies between 0 and 3.
        png_color_16 grey = {};
        grey.gray = fixture->transparentGrey;
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    // The packed size, rounded up to whole bytes: two 2-bit grey pixels take 1 byte, two 16-bit
    // RGB pixels take 12.
    size_t rowBytes = png_get_rowbytes(png, info);
    for (uint32_t y = 0; y < fixture->height; ++y)
        rows[y] = const_cast<png_bytep>(fixture->rows.data()) + y * rowBytes;
    // Takes the whole set of row pointers at once because an Adam7 image is written in several
    // passes over the same rows; png_write_image runs those passes itself.
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    delete[] rows;
    return true;
}

// An encoding failure is recorded without stopping the test, and whatever was written so far is
// returned, so look for this failure first when a decode fails as well.
std::string MakePng(const PngFixture& fixture)
{
    std::string out;
    EXPECT_TRUE(EncodePng(&fixture, &out));
    return out;
}

/// An 8-bit RGB PNG whose pixel (x, y) is (x, y, x + y).
std::string MakeGradientPng(uint32_t width, uint32_t height)
{
    // The default colour type and depth are what is wanted here. Each channel is cut to 8 bits, so
    // values wrap from 256 on; the tests read back pixels below that, such as (99, 49, 148).
    PngFixture fixture;
    fixture.width = width;
    fixture.height = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            fixture.rows.insert(fixture.rows.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y)});
    return MakePng(fixture);
}

// Describes a picture for MakeJpeg, with one component for grey or three for RGB. The pixel vector
// must hold width x height x components bytes, which the encoder does not check.
struct JpegFixture
{
    int width = 8;
    int height = 8;
    int components = 3;
    std::vector<uint8_t> pixels;  ///< rows of width x components bytes
    bool progressive = false;
    size_t markerBytes = 0;  ///< an APP9 marker this long, which the decoder skips
};

// Compresses into memory with libjpeg. The standard error manager ends the process on a fatal
// error, so there is no failure result: a bad fixture stops the whole test program.
std::string MakeJpeg(const JpegFixture& fixture)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // Has to be set before jpeg_create_compress, which may already report an error through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer makes jpeg_mem_dest allocate with malloc and grow as needed. The
    // result then belongs to this function and is released with free, not delete.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(fixture.width);
    cinfo.image_height = JDIMENSION(fixture.height);
    cinfo.input_components = fixture.components;
    cinfo.in_color_space = fixture.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Picks the stored colour space and sampling from in_color_space, so it must follow that
    // assignment. It also resets quality and scan settings, so those come after it.
    jpeg_set_defaults(&cinfo);
    // High quality keeps the loss small enough for the narrow tolerances that the solid-colour
    // tests allow.
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (fixture.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (fixture.markerBytes)
    {
        // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
        // The filler contains no 0xFF, so the payload cannot look like a marker to a byte search.
        std::vector<JOCTET> marker(fixture.markerBytes, 0x5A);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 9, marker.data(), unsigned(marker.size()));
    }
    // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(fixture.pixels.data()) +
                       size_t(cinfo.next_scanline) * fixture.width * fixture.components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the entropy coder and stores the final pointer and length. Neither buffer nor size
    // may be used before this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return out;
}

// Repeats one colour over the picture. The length of the colour vector sets the component count,
// so {200} gives a grey file and {255, 0, 0} an RGB one.
JpegFixture SolidJpeg(int width, int height, std::vector<uint8_t> colour)
{
    JpegFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.components = int(colour.size());
    for (int i = 0; i < width * height; ++i)
        fixture.pixels.insert(fixture.pixels.end(), colour.begin(), colour.end());
    return fixture;
}

/// A legacy PVR file: 52-byte header and data.
std::string MakePvr(uint32_t width, uint32_t height, uint32_t flags, uint32_t alphaMask, const std::string& data,
                    uint32_t dataSizeField)
{
    // Thirteen 32-bit fields follow, the "PVR!" tag being one of them: 13 x 4 = 52, the header
    // length stored first. Adding or dropping a field would shift the data that follows.
    std::string out;
    KestPutLE32(out, 52);
    // Height comes before width in this header, the reverse of the parameter order.
    KestPutLE32(out, height);
    KestPutLE32(out, width);
    KestPutLE32(out, 0);  // mipmaps
    KestPutLE32(out, flags);
    // Passed separately from the data so that a test can claim a size that differs from what the
    // file holds.
    KestPutLE32(out, dataSizeField);
    // Stays 32 for each format, even 16-bit ones, so the layouts that the PVR test expects have to
    // come from the flags.
    KestPutLE32(out, 32);  // bits per pixel
    KestPutLE32(out, 0xFF);
    KestPutLE32(out, 0xFF00);
    KestPutLE32(out, 0xFF0000);
    KestPutLE32(out, alphaMask);
    out += "PVR!";
    KestPutLE32(out, 1);
    return out + data;
}

// Builds a 128-byte header, the 4-byte magic and 124 bytes of fields, followed by the data as
// given. linearSize is written unchecked, so it can disagree with the length of the data.
std::string MakeDds(uint32_t width, uint32_t height, const char* fourCC, uint32_t linearSize, uint32_t mipCount,
                    const std::string& data)
{
    std::string out = "DDS ";
    // Zero-fills the header, so fields that are not patched below read as 0. The offsets count
    // from the start of the file, magic included.
    out.resize(128, '\0');
    KestPatchLE32(out, 4, 124);
    KestPatchLE32(out, 12, height);
    KestPatchLE32(out, 16, width);
    KestPatchLE32(out, 20, linearSize);
    KestPatchLE32(out, 28, mipCount);
    KestPatchLE32(out, 76, 32);
    KestPatchLE32(out, 80, 4);  // FourCC pixel format
    // Copies four characters without a terminator, so shorter codes must be padded with spaces, as
    // in "ATC ".
    memcpy(&out[84], fourCC, 4);
    return out + data;
}

// Byte i is seed + 7i modulo 256, so seed 1 gives 1, 8, 15. As 7 is odd, 256 bytes pass before a
// value repeats, which makes a shifted or misplaced row visible in a memcmp.
std::string Pattern(size_t size, uint8_t seed)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = char(uint8_t(seed + i * 7));
    return out;
}

/// A 2x1 GIF: a red and a blue pixel, LZW by hand (clear, 0, 1, end; 3-bit codes).
std::string MakeGif()
{
    const uint8_t bytes[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2-entry table
                             255, 0, 0, 0, 0, 255,                                   // red, blue
                             0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                        // image descriptor
                             2, 2, 0x44, 0x0A, 0,                                    // LZW data
                             0x3B};
    // The length is given because the data contains zero bytes; a conversion from a C string would
    // stop at the first.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

/// A 2x2 24-bit BMP, stored bottom-up in BGR order: top row red, green; bottom row blue, white.
std::string MakeBmp()
{
    std::string out = "BM";
    // File header, info header and pixels. A row is 2 x 3 = 6 bytes padded to 8, so two rows take
    // 16 and the file is 70 bytes long.
    KestPutLE32(out, 14 + 40 + 16);
    KestPutLE32(out, 0);
    // Offset of the pixel rows, directly after both headers.
    KestPutLE32(out, 14 + 40);
    KestPutLE32(out, 40);
    KestPutLE32(out, 2);
    KestPutLE32(out, 2);
    out += std::string("\x01\x00\x18\x00", 4);  // planes, bits
    // The remaining six fields of the 40-byte info header. Zero in the first of them means
    // uncompressed, and the others may be left at zero for such an image.
    for (int i = 0; i < 6; ++i)
        KestPutLE32(out, 0);
    // BMP rows are padded to a multiple of four bytes, hence the two extra zeros after each pair
    // of pixels.
    const uint8_t rows[] = {255, 0, 0, 255, 255, 255, 0, 0,  // bottom row: blue, white, padding
                            0, 0, 255, 0, 255, 0, 0, 0};     // top row: red, green, padding
    return out + std::string(reinterpret_cast<const char*>(rows), sizeof(rows));
}

/// A 3x2 8-bit binary PGM.
/// A TGA header (no id, no colour map) for the image type, size and pixel depth.
std::string MakeTga(uint8_t type, uint16_t width, uint16_t height, uint8_t bits)
{
    // Fields that are not set below stay zero. Only the 18-byte header is returned; the caller
    // appends the pixel data, or too little of it on purpose.
    std::string out(18, '\0');
    out[2] = char(type);
    // Sizes are stored low byte first: 3329 is 0x0D01 and becomes 01 0D.
    out[12] = char(width & 0xFF), out[13] = char(width >> 8);
    out[14] = char(height & 0xFF), out[15] = char(height >> 8);
    out[16] = char(bits);
    return out;
}

// Two rows of three samples, 10 20 30 over 40 50 60 in hex, so the top right pixel is 0x30. The
// width of 3 is no power of two, which lets the padding modes differ.
std::string MakePgm()
{
    return std::string("P5\n3 2\n255\n") + std::string("\x10\x20\x30\x40\x50\x60", 6);
}

/// Recomputes the CRC of the PNG chunk starting at offset (its length field).
void FixPngCrc(std::string& png, size_t offset)
{
    // A chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC. The length
    // is read from the file, so it must be intact and the chunk complete.
    uint32_t length = (uint32_t(uint8_t(png[offset])) << 24) | (uint32_t(uint8_t(png[offset + 1])) << 16) |
                      (uint32_t(uint8_t(png[offset + 2])) << 8) | uint32_t(uint8_t(png[offset + 3]));
    // The checksum covers the type and the data but not the length field, hence the start at
    // offset + 4 and the count of length + 4.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + offset + 4), uInt(length + 4));
    // For the header chunk at offset 8 with its 13 data bytes this gives 29, the byte that the
    // bad-checksum case damages.
    size_t at = offset + 8 + length;
    for (int i = 0; i < 4; ++i)
        png[at + i] = char(uint8_t(crc >> (24 - 8 * i)));
}

// Overwrites four bytes in place, high byte first. The string must already reach offset + 4, since
// it is not grown here.
void PutBE32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(uint8_t(value >> (24 - 8 * i)));
}

// The two-byte counterpart, used for the size fields of a JPEG frame header, where no checksum
// needs repair afterwards.
void PutBE16(std::string& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = char(uint8_t(value >> 8));
    bytes[offset + 1] = char(uint8_t(value));
}

/// Offset of the first JPEG marker of the given type (0xFF, code), or npos.
size_t FindJpegMarker(const std::string& jpeg, uint8_t code)
{
    // A plain byte search that does not walk the segments, so the same pair inside an earlier
    // payload would match first. Writing the bound as i + 1 < size also copes with an empty
    // string, where size - 1 would wrap.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) == code)
            return i;
    return std::string::npos;
}

// ---------------------------------------------------------------------------------
// Reading back
// ---------------------------------------------------------------------------------

const uint8_t* PixelAt(const KestImage& image, uint32_t x, uint32_t y)
{
    // Rows are spaced by the texture width, not the picture width. In a 3x2 RGB image held in a
    // 4-wide texture, pixel (0, 1) starts at byte 12. Coordinates in the padding are valid; the
    // caller checks that a load succeeded.
    return image.m_Pixels + (size_t(y) * image.m_TextureWidth + x) * KestImage::BytesPerPixel(image.m_Layout);
}

// Returns ints so that the result compares directly with the expected tables and a failure prints
// numbers instead of characters.
std::vector<int> Bytes(const KestImage& image, uint32_t x, uint32_t y)
{
    const uint8_t* p = PixelAt(image, x, y);
    return std::vector<int>(p, p + KestImage::BytesPerPixel(image.m_Layout));
}

// For the two-byte layouts only. The packed value is read in the machine's own byte order, and
// memcpy avoids assuming that the address is aligned.
uint16_t WordAt(const KestImage& image, uint32_t x, uint32_t y)
{
    uint16_t word;
    memcpy(&word, PixelAt(image, x, y), 2);
    return word;
}

/// The decoded record is consistent with itself; every byte of the pixels is read so a
/// sanitiser sees a buffer shorter than its claimed size.
void ExpectConsistent(const KestImage& image)
{
    // A failed ASSERT leaves only this helper, not the calling test. It is still needed here,
    // because the loop at the end reads through the pointer.
    ASSERT_NE(image.m_Pixels, nullptr);
    ASSERT_GT(image.m_DataSize, 0u);
    EXPECT_GE(image.m_TextureWidth, image.m_Width);
    EXPECT_GE(image.m_TextureHeight, image.m_Height);
    EXPECT_LE(image.m_TextureWidth, uint32_t(KestImage::kMaxSide));
    EXPECT_LE(image.m_TextureHeight, uint32_t(KestImage::kMaxSide));
    // Computed in 64 bits so that the product cannot wrap before it is compared.
    uint64_t area = uint64_t(image.m_TextureWidth) * image.m_TextureHeight * KestImage::BytesPerPixel(image.m_Layout);
    // The format code is 0 for the ordinary decoders, whose buffer must be exactly the texture
    // area. Raw PVR data carries a code without being compressed, so it may only be larger.
    // Compressed data has no per-pixel size and skips both checks.
    if (image.m_CompressedFormat == 0)
    {
        EXPECT_EQ(image.m_DataSize, area);
    }
    else if (!image.m_bCompressed)
    {
        EXPECT_GE(image.m_DataSize, area);  // raw PVR data may carry mipmaps after the top level
    }
    // Volatile keeps the compiler from removing a loop whose result is not used, which would
    // remove the reads as well.
    volatile unsigned sum = 0;
    for (uint64_t i = 0; i < image.m_DataSize; ++i)
        sum = sum + image.m_Pixels[i];
}

// What a failed load has to leave behind, so that a caller cannot take a partly decoded picture
// for a finished one. Clear is held to the same state.
void ExpectEmpty(const KestImage& image)
{
    EXPECT_EQ(image.m_Pixels, nullptr);
    EXPECT_EQ(image.m_Layout, ImageLayoutNone);
    EXPECT_EQ(image.m_DataSize, 0u);
}

// Runs each test against its own pair of file systems, installed as the global ones for the length
// of the test. Images come from memory files through LoadBytes or from real files in a temporary
// directory, and the log is captured for checking.
class KestImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both are initialised before they are installed, so the global pointers do not refer to
        // an object that is not ready.
        m_Main.Init();
        m_Mem.Init();
        m_PreviousMain = SetMainFileSystem(&m_Main);
        m_PreviousMem = SetMemFileSystem(&m_Mem);
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed. Without the restore the globals would
        // point at dead objects once the test ends.
        SetMainFileSystem(m_PreviousMain);
        SetMemFileSystem(m_PreviousMem);
    }

    /// Loads bytes presented as a memory file through the main file system.
    int LoadBytes(KestImage& image, const std::string& bytes, int mode = ImagePowerOfTwoKeep, bool keepDepth = true)
    {
        // The string is the caller's and outlives the handle, which is closed before this returns.
        // The cast is there because OpenMemory takes a non-const pointer.
        FileHandle handle = m_Mem.OpenMemory(const_cast<char*>(bytes.data()), uint32_t(bytes.size()));
        EXPECT_NE(handle, 0);
        int result = image.Load(__FILE__, handle, mode, keepDepth);
        // The test closes the handle whether or not the load succeeded; Load receives it by value
        // and cannot reset it.
        m_Main.Close(&handle);
        return result;
    }

    // Both the level and the whole message have to match, so this suits fixed texts. The
    // broken-file table looks for fragments instead.
    bool Logged(int level, const std::string& message) const
    {
        for (const KestTestLog::Entry& entry : m_Log.m_Entries)
            if (entry.level == level && entry.message == message)
                return true;
        return false;
    }

    KestTestThreading m_Threading;
    KestTestLog m_Log;
    // Must stay declared before m_Main, which is constructed from its path. Members are
    // initialised in declaration order and destroyed in reverse, so the directory also outlives
    // the file system rooted in it.
    KestTempDir m_Dir;
    KestRootedFileSystem m_Main{m_Dir.Path()};
    MemFileSystem m_Mem;
    KestFileSystem* m_PreviousMain = nullptr;
    KestFileSystem* m_PreviousMem = nullptr;
};
} // namespace

// ---------------------------------------------------------------------------------
// Sizes and packings
// ---------------------------------------------------------------------------------

TEST(KestImageSizes, PowerOfTwoAndModes)
{
    // Pairs of input and expected result. A value that is already a power of two stays as it is,
    // while 1025 has to go up to 2048.
    const uint32_t cases[][2] = {{1, 1}, {3, 4}, {100, 128}, {1024, 1024}, {1025, 2048}, {8192, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(KestImage::NextPowerOfTwo(c[0]), c[1]) << c[0];

    const struct
    {
        // For 100x50, the per-side mode rounds each side alone to 128x64, and the square mode uses
        // the larger result for both sides.
        int mode;
        uint32_t width, height;
    } modes[] = {{ImagePowerOfTwoKeep, 100, 50}, {ImagePowerOfTwoPerSide, 128, 64}, {ImagePowerOfTwoSquare, 128, 128}};
    for (const auto& m : modes)
    {
        // Starting at 0 means an output that is not written shows up as a mismatch.
        uint32_t w = 0, h = 0;
        KestImage::TextureSizeForMode(100, 50, m.mode, &w, &h);
        EXPECT_EQ(w, m.width) << m.mode;
        EXPECT_EQ(h, m.height) << m.mode;
    }
}

// ---------------------------------------------------------------------------------
// PNG
// ---------------------------------------------------------------------------------

TEST_F(KestImageTest, PngColourTypesDecodeToTheirLayouts)
{
    // Makes a fixture two pixels wide and one high from packed row bytes. It starts as 8-bit RGB;
    // the other kinds override colour type and depth afterwards, so the byte count has to suit the
    // final format.
    auto rgb = [](std::vector<uint8_t> rows) {
        PngFixture s;
        s.width = 2;
        s.rows = rows;
        return s;
    };
    PngFixture rgb8 = rgb({255, 0, 0, 255, 255, 255});
    PngFixture rgba8 = rgb({255, 0, 0, 255, 255, 255, 255, 255});
    rgba8.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // The row holds palette indices, one byte per pixel, so the pixels are entries 0 and 1.
    PngFixture palette = rgb({0, 1});
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{10, 20, 30}, {40, 50, 60}};
    PngFixture paletteAlpha = palette;
    paletteAlpha.paletteAlpha = {128};
    PngFixture grey8 = rgb({0x12, 0xEF});
    grey8.colourType = PNG_COLOR_TYPE_GRAY;
    PngFixture grey8Alpha = grey8;
    grey8Alpha.greyTransparent = true;
    grey8Alpha.transparentGrey = 0x12;
    // Samples are packed from the high bits down. Scaled to 8 bits, 1 becomes 85 and 3 becomes
    // 255, and the transparent value 1 turns the first pixel's alpha to 0.
    PngFixture grey2Alpha = rgb({0x70});  // 2-bit samples 1 and 3
    grey2Alpha.colourType = PNG_COLOR_TYPE_GRAY;
    grey2Alpha.bitDepth = 2;
    grey2Alpha.greyTransparent = true;
    grey2Alpha.transparentGrey = 1;
    // Expanding to 8 bits multiplies by 17, so 15 becomes 255 and 8 becomes 136, or 0x88.
    PngFixture grey4 = rgb({0xF8});  // 4-bit samples 15 and 8
    grey4.colourType = PNG_COLOR_TYPE_GRAY;
    grey4.bitDepth = 4;
    PngFixture greyAlpha = rgb({0x40, 0x80, 0xC0, 0xFF});
    greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Each sample is two bytes, high byte first, and stripping keeps the high one: 0x1234 becomes
    // 0x12 and 0xABCD becomes 0xAB.
    PngFixture rgb16 = rgb({0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF});
    rgb16.bitDepth = 16;
    PngFixture rgba16 = rgb({0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0x80, 0x00});
    rgba16.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba16.bitDepth = 16;

    // Turning keepDepth off affects only the colour layouts: RGB goes to 565 and RGBA to 4444,
    // while single-channel grey stays at 8 bits. Opaque red gives 0xF800 in 565 and 0xF00F in
    // 4444.
    const struct
    {
        const char* name;
        const PngFixture* fixture;
        bool keepDepth;
        int layout;
        std::vector<int> first, second;  // bytes, or one 16-bit word
    } cases[] = {
        {"rgb8", &rgb8, true, ImageLayoutRgb888, {255, 0, 0}, {255, 255, 255}},
        {"rgb8 to 565", &rgb8, false, ImageLayoutRgb565, {0xF800}, {0xFFFF}},
        {"rgba8", &rgba8, true, ImageLayoutRgba8888, {255, 0, 0, 255}, {255, 255, 255, 255}},
        {"rgba8 to 4444", &rgba8, false, ImageLayoutRgba4444, {0xF00F}, {0xFFFF}},
        {"palette", &palette, true, ImageLayoutRgb888, {10, 20, 30}, {40, 50, 60}},
        {"palette with tRNS", &paletteAlpha, true, ImageLayoutRgba8888, {10, 20, 30, 128}, {40, 50, 60, 255}},
        {"palette with tRNS to 4444", &paletteAlpha, false, ImageLayoutRgba4444,
         {KestImage::PackRgba4444(10, 20, 30, 128)}, {KestImage::PackRgba4444(40, 50, 60, 255)}},
        {"grey8", &grey8, false, ImageLayoutSingle8, {0x12}, {0xEF}},
        {"grey8 with tRNS", &grey8Alpha, true, ImageLayoutDual8, {0x12, 0}, {0xEF, 255}},
        {"grey2 with tRNS becomes rgba", &grey2Alpha, true, ImageLayoutRgba8888, {85, 85, 85, 0}, {255, 255, 255, 255}},
        {"grey4 expands", &grey4, true, ImageLayoutSingle8, {255}, {0x88}},
        {"grey alpha", &greyAlpha, true, ImageLayoutDual8, {0x40, 0x80}, {0xC0, 0xFF}},
        {"rgb16 strips", &rgb16, true, ImageLayoutRgb888, {0xFF, 0x00, 0x80}, {0x12, 0xAB, 0xFF}},
        {"rgba16 strips to 4444", &rgba16, false, ImageLayoutRgba4444, {0xF00F}, {0x0F08}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KestImage image;
        ASSERT_EQ(LoadBytes(image, MakePng(*c.fixture), ImagePowerOfTwoKeep, c.keepDepth), 1);
        EXPECT_EQ(image.m_Layout, c.layout);
        EXPECT_EQ(image.m_Width, 2u);
        EXPECT_EQ(image.m_Height, 1u);
        EXPECT_EQ(image.m_bCompressed, 0);
        EXPECT_EQ(image.m_CompressedFormat, 0u);
        ExpectConsistent(image);
        // The 16-bit layouts are compared as one packed word, so their expected vectors hold a
        // single element; the others list one element per byte.
        if (c.layout == ImageLayoutRgb565 || c.layout == ImageLayoutRgba4444)
        {
            EXPECT_EQ(WordAt(image, 0, 0), c.first[0]);
            EXPECT_EQ(WordAt(image, 1, 0), c.second[0]);
        }
        else
        {
            EXPECT_EQ(Bytes(image, 0, 0), c.first);
            EXPECT_EQ(Bytes(image, 1, 0), c.second);
        }
    }
}

TEST_F(KestImageTest, PngPaddingByModeKeepsRowsAtTheTexturePitch)
{
    // Neither side is a power of two, so each mode yields a different texture size.
    const std::string png = MakeGradientPng(100, 50);
    const struct
    {
        int mode;
        bool keepDepth;
        uint32_t textureWidth, textureHeight;
    } cases[] = {
        {ImagePowerOfTwoKeep, true, 100, 50},
        {ImagePowerOfTwoPerSide, true, 128, 64},
        {ImagePowerOfTwoSquare, true, 128, 128},
        {ImagePowerOfTwoPerSide, false, 128, 64},
    };
    for (const auto& c : cases)
    {
        // The trace number joins both settings: the mode in the tens and keepDepth in the last
        // digit.
        SCOPED_TRACE(c.mode * 10 + c.keepDepth);
        KestImage image;
        ASSERT_EQ(LoadBytes(image, png, c.mode, c.keepDepth), 1);
        EXPECT_EQ(image.m_Width, 100u);
        EXPECT_EQ(image.m_Height, 50u);
        EXPECT_EQ(image.m_TextureWidth, c.textureWidth);
        EXPECT_EQ(image.m_TextureHeight, c.textureHeight);
        ExpectConsistent(image);
        if (c.keepDepth)
        {
            // The last pixel of the picture, 99 + 49 = 148. An error in the row spacing adds up
            // over 49 rows and would show here.
            EXPECT_EQ(Bytes(image, 99, 49), (std::vector<int>{99, 49, 148}));
            EXPECT_EQ(Bytes(image, 37, 21), (std::vector<int>{37, 21, 58}));
        }
        else
        {
            EXPECT_EQ(WordAt(image, 99, 49), KestImage::PackRgb565(99, 49, 148));
        }
        // The widened area is zero, not whatever the allocator handed out.
        if (c.textureWidth > 100)
        {
            // Looks at the first pixel right of the picture and at the far corner of the texture,
            // so padding beside the rows and below them are both covered.
            EXPECT_EQ(PixelAt(image, 100, 0)[0], 0);
            EXPECT_EQ(PixelAt(image, c.textureWidth - 1, c.textureHeight - 1)[0], 0);
        }
    }
}

TEST_F(KestImageTest, InterlacedPngMatchesTheSameImageStraight)
{
    PngFixture fixture;
    // Sides that are no multiple of 8 leave the Adam7 passes with partial blocks at the right and
    // bottom edges.
    fixture.width = 9;
    fixture.height = 7;
    fixture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // 9 x 7 x 4 = 252 bytes. The step of 13 is odd, so no value repeats within them and two
    // swapped pixels cannot go unnoticed.
    for (uint32_t i = 0; i < fixture.width * fixture.height * 4; ++i)
        fixture.rows.push_back(uint8_t(i * 13 + 1));
    KestImage straight, interlaced;
    ASSERT_EQ(LoadBytes(straight, MakePng(fixture)), 1);
    // Only the storage order changes; both files are made from the same rows.
    fixture.interlaced = true;
    ASSERT_EQ(LoadBytes(interlaced, MakePng(fixture)), 1);
    ASSERT_EQ(interlaced.m_DataSize, straight.m_DataSize);
    EXPECT_EQ(memcmp(interlaced.m_Pixels, straight.m_Pixels, size_t(straight.m_DataSize)), 0);
    // The default mode adds no padding, so the decoded buffer must equal the fixture rows byte for
    // byte. This also rules out both decodes being wrong in the same way.
    EXPECT_EQ(memcmp(straight.m_Pixels, fixture.rows.data(), fixture.rows.size()), 0);
}

TEST_F(KestImageTest, PngSignatureRereadFailures)
{
    // A correct signature for the argument, while the files below hold a short one and one whose
    // last byte is 0x0B instead of 0x0A.
    const uint8_t signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    const struct
    {
        std::string file;
        const char* message;
    } cases[] = {
        {std::string("\x89PNG", 4), "Failed to read in the signature bytes"},
        {std::string("\x89PNG\r\n\x1a\x0b", 8), "The file signature didn't match a valid PNG signature"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        m_Log.Clear();
        KestImage image;
        FileHandle handle = m_Mem.OpenMemory(const_cast<char*>(c.file.data()), uint32_t(c.file.size()));
        // Calls the decoder directly with the good signature, so the failure has to come from its
        // own reading of the file.
        EXPECT_EQ(image.DecodePng(handle, signature, ImagePowerOfTwoKeep, true), 0);
        m_Main.Close(&handle);
        EXPECT_TRUE(Logged(1, c.message));
        ExpectEmpty(image);
    }
}

// ---------------------------------------------------------------------------------
// JPEG
// ---------------------------------------------------------------------------------

TEST_F(KestImageTest, JpegGreyAndColourWithDepthReductionAndPadding)
{
    // Sizes of 16x8 need no padding and 100x50 does, so each layout is seen with and without it.
    // Grey stays at one byte per pixel even with keepDepth off.
    const struct
    {
        const char* name;
        JpegFixture fixture;
        int mode;
        bool keepDepth;
        int layout;
        uint32_t textureWidth, textureHeight;
    } cases[] = {
        {"grey", SolidJpeg(16, 8, {200}), ImagePowerOfTwoKeep, false, ImageLayoutSingle8, 16, 8},
        {"colour", SolidJpeg(16, 8, {255, 0, 0}), ImagePowerOfTwoKeep, true, ImageLayoutRgb888, 16, 8},
        {"colour to 565", SolidJpeg(16, 8, {255, 0, 0}), ImagePowerOfTwoKeep, false, ImageLayoutRgb565, 16, 8},
        {"grey padded", SolidJpeg(100, 50, {200}), ImagePowerOfTwoPerSide, true, ImageLayoutSingle8, 128, 64},
        {"colour padded", SolidJpeg(100, 50, {255, 0, 0}), ImagePowerOfTwoSquare, true, ImageLayoutRgb888, 128, 128},
        {"565 padded", SolidJpeg(100, 50, {255, 0, 0}), ImagePowerOfTwoPerSide, false, ImageLayoutRgb565, 128, 64},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KestImage image;
        ASSERT_EQ(LoadBytes(image, MakeJpeg(c.fixture), c.mode, c.keepDepth), 1);
        EXPECT_EQ(image.m_Layout, c.layout);
        EXPECT_EQ(image.m_Width, uint32_t(c.fixture.width));
        EXPECT_EQ(image.m_Height, uint32_t(c.fixture.height));
        EXPECT_EQ(image.m_TextureWidth, c.textureWidth);
        EXPECT_EQ(image.m_TextureHeight, c.textureHeight);
        ExpectConsistent(image);
        // The four corners of the picture, not of the texture. The bottom ones depend on the row
        // spacing, the right ones on the pixel size.
        uint32_t lastX = image.m_Width - 1, lastY = image.m_Height - 1;
        for (uint32_t y : {0u, lastY})
            for (uint32_t x : {0u, lastX})
            {
                const uint8_t* p = PixelAt(image, x, y);
                if (c.layout == ImageLayoutSingle8)
                    EXPECT_NEAR(p[0], 200, 3);
                else if (c.layout == ImageLayoutRgb888)
                {
                    // JPEG is lossy, so a solid colour is only near its input. The 565 case can
                    // still ask for an exact word: keeping the top bits turns 248 or more into 31
                    // and 3 or less into 0.
                    EXPECT_GE(p[0], 248);
                    EXPECT_LE(p[1], 3);
                    EXPECT_LE(p[2], 3);
                }
                else
                    EXPECT_EQ(WordAt(image, x, y), 0xF800);
            }
        // In this table a texture wider than its picture is also taller, so row m_Height exists. A
        // new case padded only in width would make the second check read past the buffer.
        if (c.textureWidth > image.m_Width)
            for (uint32_t i = 0; i < KestImage::BytesPerPixel(c.layout); ++i)
            {
                EXPECT_EQ(PixelAt(image, image.m_Width, 0)[i], 0);
                EXPECT_EQ(PixelAt(image, 0, image.m_Height)[i], 0);
            }
    }
}

TEST_F(KestImageTest, JpegReadsAcrossBlocksAndSkipsLongMarkers)
{
    // Noise keeps the file large; the 6000-byte marker is skipped past the 2048-byte block.
    JpegFixture fixture;
    fixture.width = 64;
    fixture.height = 48;
    // A fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    for (int i = 0; i < fixture.width * fixture.height * 3; ++i)
        fixture.pixels.push_back(uint8_t(random()));
    // Set before the copy below, so the progressive file carries the marker as well. Only the
    // plain copy has it removed.
    fixture.markerBytes = 6000;
    JpegFixture progressive = fixture;
    progressive.progressive = true;
    JpegFixture plain = fixture;
    plain.markerBytes = 0;

    KestImage reference;
    ASSERT_EQ(LoadBytes(reference, MakeJpeg(plain)), 1);
    for (const JpegFixture* s : {&fixture, &progressive})
    {
        std::string jpeg = MakeJpeg(*s);
        // Confirms that the file really covers several read blocks: more than 8000 bytes reach
        // into a fourth block of 2048. Otherwise the test would pass without crossing the
        // boundaries it is about.
        ASSERT_GT(jpeg.size(), 8000u);
        // Through a stdio file as well as a memory file.
        ASSERT_TRUE(KestWriteFile(m_Dir / "noise.jpg", jpeg));
        // m_Main is rooted in the temporary directory, so the bare name finds the file written
        // above.
        FileHandle file = m_Main.Open("noise.jpg", OpenModeRead, FileLocationBundle, 0);
        ASSERT_NE(file, 0);
        KestImage fromFile, fromMemory;
        // EXPECT, not ASSERT, so that a failed load still reaches the Close. The size comparison
        // further down stops the test in that case.
        EXPECT_EQ(fromFile.Load(__FILE__, file, ImagePowerOfTwoKeep, true), 1);
        m_Main.Close(&file);
        ASSERT_EQ(LoadBytes(fromMemory, jpeg), 1);
        ASSERT_EQ(fromFile.m_DataSize, reference.m_DataSize);
        ASSERT_EQ(fromMemory.m_DataSize, reference.m_DataSize);
        EXPECT_EQ(memcmp(fromFile.m_Pixels, fromMemory.m_Pixels, size_t(reference.m_DataSize)), 0);
        if (!s->progressive)  // same coefficients, so the same pixels
        {
            EXPECT_EQ(memcmp(fromFile.m_Pixels, reference.m_Pixels, size_t(reference.m_DataSize)), 0);
        }
    }
    // Covers decoder warnings as well as errors. Data lost at a block boundary could still give a
    // picture of the right size, but with a warning in the log.
    EXPECT_FALSE(m_Log.Contains("JPEG"));
}

// ---------------------------------------------------------------------------------
// stb_image formats
// ---------------------------------------------------------------------------------

TEST_F(KestImageTest, OtherFormatsKeepTheirChannelsAndWidenOnlyPerSide)
{
    // The layouts are plain numbers here and match the bytes per pixel of each row's expected
    // colours. In per-side mode the 3-wide PGM grows to 4 while its height of 2 already fits;
    // square mode leaves it at 3x2.
    const struct
    {
        const char* name;
        std::string file;
        int mode;
        int layout;
        uint32_t width, height, textureWidth, textureHeight;
        std::vector<int> topLeft, topRight;
    } cases[] = {
        {"gif", MakeGif(), ImagePowerOfTwoKeep, 4, 2, 1, 2, 1, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"bmp", MakeBmp(), ImagePowerOfTwoKeep, 3, 2, 2, 2, 2, {255, 0, 0}, {0, 255, 0}},
        {"pgm", MakePgm(), ImagePowerOfTwoKeep, 1, 3, 2, 3, 2, {0x10}, {0x30}},
        {"pgm per side", MakePgm(), ImagePowerOfTwoPerSide, 1, 3, 2, 4, 2, {0x10}, {0x30}},
        {"pgm square keeps", MakePgm(), ImagePowerOfTwoSquare, 1, 3, 2, 3, 2, {0x10}, {0x30}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        KestImage image;
        // keepDepth is off, yet 8 bits per channel are expected: the 16-bit reduction does not
        // apply to these formats.
        ASSERT_EQ(LoadBytes(image, c.file, c.mode, false), 1);
        EXPECT_EQ(image.m_Layout, c.layout);
        EXPECT_EQ(image.m_Width, c.width);
        EXPECT_EQ(image.m_Height, c.height);
        EXPECT_EQ(image.m_TextureWidth, c.textureWidth);
        EXPECT_EQ(image.m_TextureHeight, c.textureHeight);
        ExpectConsistent(image);
        EXPECT_EQ(Bytes(image, 0, 0), c.topLeft);
        EXPECT_EQ(Bytes(image, c.width - 1, 0), c.topRight);
        // Recognised by stb_image before the PVR reader is asked.
        EXPECT_TRUE(m_Log.m_Entries.empty());
    }
    // The table only looks at the top row. The bottom row is stored first in the file, so this
    // shows that the rows are flipped and that blue and red are swapped back.
    KestImage bmp;
    ASSERT_EQ(LoadBytes(bmp, MakeBmp()), 1);
    EXPECT_EQ(Bytes(bmp, 0, 1), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(Bytes(bmp, 1, 1), (std::vector<int>{255, 255, 255}));
}

// ---------------------------------------------------------------------------------
// PVR and DDS
// ---------------------------------------------------------------------------------

TEST_F(KestImageTest, PvrFormatsByTheirFlags)
{
    // For PVRTC a non-zero alpha mask selects the variant with alpha. The 0x8119 row has extra
    // high bits set and must still be taken as the same format as 0x19.
    const struct
    {
        uint32_t flags;
        uint32_t alphaMask;
        const char* fourCC;
        int layout;
        uint8_t compressed;
        uint32_t bytesPerPixel;  // 0: PVRTC, data of any size
    } cases[] = {
        {0x10, 0, "4444", ImageLayoutRgba4444, 0, 2}, {0x12, 0, "8888", ImageLayoutRgba8888, 0, 4},
        {0x13, 0, "565 ", ImageLayoutRgb565, 0, 2},   {0x15, 0, "888 ", ImageLayoutRgb888, 0, 3},
        {0x17, 0, "AI8 ", ImageLayoutDual8, 0, 2},    {0x1B, 0, "A8  ", ImageLayoutSingle8, 0, 1},
        {0x18, 0, "PV2 ", ImageLayoutRgb888, 1, 0},   {0x18, 0xFF, "PV2A", ImageLayoutRgba8888, 1, 0},
        {0x19, 0, "PV4 ", ImageLayoutRgb888, 1, 0},   {0x8119, 0xFF000000, "PV4A", ImageLayoutRgba8888, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fourCC);
        const uint32_t width = 64, height = 16;
        // Uncompressed formats get exactly one full level, 64 x 16 x 2 = 2048 bytes for 565. The
        // seed varies with the flags, so most rows carry different data.
        std::string data = Pattern(c.bytesPerPixel ? width * height * c.bytesPerPixel : 512, uint8_t(c.flags));
        KestImage image;
        // The mode argument does not apply to PVR.
        ASSERT_EQ(LoadBytes(image, MakePvr(width, height, c.flags, c.alphaMask, data, uint32_t(data.size())),
                            ImagePowerOfTwoKeep, false),
                  1);
        EXPECT_EQ(image.m_CompressedFormat, KestFourCC(c.fourCC[0], c.fourCC[1], c.fourCC[2], c.fourCC[3]));
        EXPECT_EQ(image.m_Layout, c.layout);
        EXPECT_EQ(image.m_bCompressed, c.compressed);
        EXPECT_EQ(image.m_Width, width);
        EXPECT_EQ(image.m_Height, height);
        // PVRTC textures are square.
        EXPECT_EQ(image.m_TextureWidth, 64u);
        // For the compressed formats the shorter side is raised to the longer, 64x16 to 64x64,
        // while the picture size stays as stored.
        EXPECT_EQ(image.m_TextureHeight, c.compressed ? 64u : 16u);
        ASSERT_EQ(image.m_DataSize, data.size());
        // The data must arrive unchanged. 8888 keeps its four bytes although keepDepth is off.
        EXPECT_EQ(memcmp(image.m_Pixels, data.data(), data.size()), 0);
        ExpectConsistent(image);
    }
}

TEST_F(KestImageTest, RawPvrOfUnevenSizeGetsTheTexturePitch)
{
    // 3x2 RGB: stored rows of 3 pixels become rows of 4 with a zero pixel after them.
    std::string data = Pattern(3 * 2 * 3, 1);
    KestImage image;
    // Loaded in the keep mode, yet the width still goes from 3 to 4.
    ASSERT_EQ(LoadBytes(image, MakePvr(3, 2, 0x15, 0, data, uint32_t(data.size()))), 1);
    EXPECT_EQ(image.m_TextureWidth, 4u);
    EXPECT_EQ(image.m_TextureHeight, 2u);
    ExpectConsistent(image);
    for (uint32_t y = 0; y < 2; ++y)
    {
        // Stored row y starts at byte 9y of the data but at byte 12y of the texture, so the rows
        // have to be copied one by one.
        EXPECT_EQ(memcmp(PixelAt(image, 0, y), data.data() + y * 9, 9), 0) << y;
        EXPECT_EQ(Bytes(image, 3, y), (std::vector<int>{0, 0, 0})) << y;
    }
}

TEST_F(KestImageTest, DdsFormatsAndMipmapSizes)
{
    // The header gives 128 bytes for one level. With more levels the expected size is two or four
    // times that and depends on the format too: two levels make 256 for DXT1 but 512 for ATCI.
    const struct
    {
        const char* fourCC;
        int layout;
        uint32_t mipCount;
        uint32_t fileDataSize;  // bytes after the header
        uint64_t dataSize;
    } cases[] = {
        {"DXT1", ImageLayoutRgb888, 1, 128, 128},  {"DXT1", ImageLayoutRgb888, 2, 256, 256},
        {"ATC ", ImageLayoutRgb888, 1, 128, 128},  {"ETC ", ImageLayoutRgb888, 3, 512, 512},
        {"DXT3", ImageLayoutRgba8888, 1, 128, 128}, {"DXT5", ImageLayoutRgba8888, 5, 512, 512},
        {"ATCA", ImageLayoutRgba8888, 1, 128, 128}, {"ATCI", ImageLayoutRgba8888, 2, 512, 512},
        // A real mip chain is shorter than the estimate: the rest reads as zero.
        {"DXT5", ImageLayoutRgba8888, 5, 170, 512},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.fourCC) + " mips " + std::to_string(c.mipCount));
        std::string data = Pattern(c.fileDataSize, 3);
        KestImage image;
        // Square mode is requested, yet 32x16 must come back unwidened: compressed blocks keep
        // their own size.
        ASSERT_EQ(LoadBytes(image, MakeDds(32, 16, c.fourCC, 128, c.mipCount, data), ImagePowerOfTwoSquare), 1);
        EXPECT_EQ(image.m_CompressedFormat, KestFourCC(c.fourCC[0], c.fourCC[1], c.fourCC[2], c.fourCC[3]));
        EXPECT_EQ(image.m_Layout, c.layout);
        EXPECT_EQ(image.m_bCompressed, 1);
        EXPECT_EQ(image.m_Width, 32u);
        EXPECT_EQ(image.m_Height, 16u);
        EXPECT_EQ(image.m_TextureWidth, 32u);
        EXPECT_EQ(image.m_TextureHeight, 16u);
        ASSERT_EQ(image.m_DataSize, c.dataSize);
        // The part that comes from the file. In the last row 170 of 512 bytes are present, so the
        // remaining 342 must be zero.
        uint64_t held = c.fileDataSize < c.dataSize ? c.fileDataSize : c.dataSize;
        EXPECT_EQ(memcmp(image.m_Pixels, data.data(), size_t(held)), 0);
        for (uint64_t i = held; i < c.dataSize; ++i)
            ASSERT_EQ(image.m_Pixels[i], 0) << i;
        ExpectConsistent(image);
    }
}

// ---------------------------------------------------------------------------------
// Detection, broken files, ownership
// ---------------------------------------------------------------------------------

TEST_F(KestImageTest, UnknownDataLogsItsFirstEightBytes)
{
    // The message prints the bytes in decimal, so "hello, w" becomes 104 101 and so on. Files
    // shorter than eight bytes are shown padded with zeros, down to an empty one.
    const struct
    {
        std::string file;
        const char* message;
    } cases[] = {
        {std::string(8, '\0'), "Could not work out file format from first 8 bytes : 0 0 0 0 0 0 0 0"},
        {"hello, world", "Could not work out file format from first 8 bytes : 104 101 108 108 111 44 32 119"},
        {std::string("\xFF\x01", 2), "Could not work out file format from first 8 bytes : 255 1 0 0 0 0 0 0"},
        {"", "Could not work out file format from first 8 bytes : 0 0 0 0 0 0 0 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        m_Log.Clear();
        KestImage image;
        EXPECT_EQ(LoadBytes(image, c.file), 0);
        // Two entries are expected: the general one with the bytes, and one from the PVR reader,
        // which also gets to refuse the data.
        EXPECT_TRUE(Logged(2, c.message));
        EXPECT_TRUE(Logged(3, "Invalid PVR file."));
        ExpectEmpty(image);
    }
}

TEST_F(KestImageTest, BrokenFilesFailWithAReason)
{
    const std::string png = MakeGradientPng(16, 16);
    // The solid colour only sets up the sizes and is overwritten with noise below. A solid picture
    // would compress to so little scan data that cutting it in half would test nothing.
    JpegFixture noise = SolidJpeg(32, 32, {10, 200, 30});
    std::mt19937 random(3);
    for (uint8_t& byte : noise.pixels)
        byte = uint8_t(random());
    const std::string jpeg = MakeJpeg(noise);
    const size_t sof = FindJpegMarker(jpeg, 0xC0);
    const size_t sos = FindJpegMarker(jpeg, 0xDA);
    ASSERT_NE(sof, std::string::npos);
    ASSERT_NE(sos, std::string::npos);
    // In a PNG the header chunk starts at offset 8 and its data at 16, width first. The CRC is
    // redone so that the decoder judges the size instead of stopping at the checksum.
    auto pngWithSize = [&](uint32_t width, uint32_t height) {
        std::string out = png;
        PutBE32(out, 16, width);
        PutBE32(out, 20, height);
        FixPngCrc(out, 8);
        return out;
    };
    // After the two marker bytes come a 2-byte length and a 1-byte precision, which puts the
    // height at +5 and the width at +7.
    auto jpegWithSize = [&](uint16_t width, uint16_t height) {
        std::string out = jpeg;
        PutBE16(out, sof + 5, height);
        PutBE16(out, sof + 7, width);
        return out;
    };
    std::string pngBadColour = png;
    pngBadColour[25] = 5;  // no such colour type
    // With a stale CRC the file would fail for its checksum, and the colour type would not be
    // tested.
    FixPngCrc(pngBadColour, 8);
    std::string pngBadCrc = png;
    // The first byte of the header chunk's CRC. XOR with a non-zero value is certain to change it.
    pngBadCrc[29] = char(pngBadCrc[29] ^ 0x55);

    // 2048 bytes, exactly one 64x16 level at two bytes per pixel and half of what 8888 needs.
    const std::string raw(64 * 16 * 2, 'x');
    // The run-length TGA minimum assumes full packets: 3329 x 3616 = 12037664 pixels need 94045
    // packets of up to 128, and at 1 + 4 bytes each that is 470225. The PVR size of 2^32-1 catches
    // a check in 32 bits, where adding the header length would wrap.
    const struct
    {
        const char* name;
        std::string file;
        int expected;
        const char* reason;  // text of some log entry
    } cases[] = {
        // stb_image reads zeros past the end: a header alone would make a whole picture.
        {"tga cut in its pixels", MakeTga(2, 100, 100, 32) + Pattern(400, 1), 0,
         "Image of 100x100 needs at least 40000 bytes; the file has 418"},
        // stb_image 2.27 would overflow an int reading the number.
        {"pnm of a ten-digit maximum value", "P6\n4 3\n3333333333\n" + Pattern(36, 2), 0,
         "PNM header number of more than nine digits"},
        {"run-length tga of a header alone", MakeTga(10, 3329, 3616, 32) + std::string(48, '\0'), 0,
         "Image of 3329x3616 needs at least 470225 bytes; the file has 66"},
        {"png cut after the signature", png.substr(0, 8), 0, "damaged PNG data (unexpected end of file)"},
        {"png cut in the header", png.substr(0, 20), 0, "damaged PNG data"},
        {"png cut in the data", png.substr(0, png.size() - 40), 0, "damaged PNG data"},
        {"png of zero width", pngWithSize(0, 16), 0, "damaged PNG data"},
        {"png wider than the limit", pngWithSize(20000, 16), 0, "Image size 20000x16 is out of range"},
        {"png of 2^31-1 sides", pngWithSize(0x7FFFFFFF, 0x7FFFFFFF), 0, "damaged PNG data"},
        {"png of an unknown colour type", pngBadColour, 0, "damaged PNG data"},
        // libpng's refusal is final: no lenient second decoder takes the file.
        {"png with a bad header checksum", pngBadCrc, 0, "damaged PNG data (IHDR: CRC error)"},
        {"jpeg of the start marker only", jpeg.substr(0, 2), 0, "JPEG decode error"},
        {"jpeg cut in the tables", jpeg.substr(0, sof + 4), 0, "JPEG decode error"},
        // A cut scan ends at a supplied end-of-image marker: what was there decodes, with a warning.
        {"jpeg cut in the scan", jpeg.substr(0, sos + (jpeg.size() - sos) / 2), 1,
         "JPEG warning : Premature end of JPEG file"},
        {"jpeg of zero width", jpegWithSize(0, 32), 0, "JPEG decode error"},
        {"jpeg wider than the limit", jpegWithSize(60000, 60000), 0, "Image size 60000x60000 is out of range"},
        {"jpeg of noise", std::string("\xFF\xD8", 2) + Pattern(300, 9), 0, "JPEG decode error"},
        {"pvr data past the file", MakePvr(64, 16, 0x13, 0, raw, uint32_t(raw.size() + 1)), 0,
         "PVR data size 2049 does not fit the file (2048 bytes after the header)"},
        {"pvr data size 2^32-1", MakePvr(64, 16, 0x13, 0, raw, 0xFFFFFFFF), 0, "PVR data size 4294967295"},
        {"pvr data size 0", MakePvr(64, 16, 0x19, 0, "", 0), 0, "PVR data size 0"},
        {"pvr data short of the picture", MakePvr(64, 16, 0x12, 0, raw, uint32_t(raw.size())), 0,
         "PVR data size 2048 is too small for 64x16 pixels"},
        {"pvr header cut", MakePvr(64, 16, 0x13, 0, "", 0).substr(0, 50), 0, "Invalid PVR file."},
        {"pvr of unknown flags", MakePvr(64, 16, 0x1234, 0, raw, uint32_t(raw.size())), 0,
         "Invalid PVR PixelFormatFlags : 1234"},
        {"pvr of 2^31 width", MakePvr(0x80000000u, 16, 0x13, 0, raw, uint32_t(raw.size())), 0,
         "Image size 2147483648x16 is out of range"},
        {"pvr of zero height", MakePvr(64, 0, 0x13, 0, raw, uint32_t(raw.size())), 0, "Image size 64x0"},
        {"dds header cut", MakeDds(32, 16, "DXT1", 128, 1, "").substr(0, 100), 0, "Invalid DDS file."},
        {"dds data past the file", MakeDds(32, 16, "DXT1", 129, 1, Pattern(128, 0)), 0,
         "DDS data size 129 does not fit the file (128 bytes after the header)"},
        {"dds mip estimate over a missing top level", MakeDds(32, 16, "DXT5", 128, 4, ""), 0, "DDS data size 128"},
        {"dds of unknown format", MakeDds(32, 16, "XYZW", 128, 1, Pattern(128, 0)), 0,
         "Could not work out file format from first 8 bytes : 68 68 83 32 124 0 0 0"},
        {"dds of 2^32-1 width", MakeDds(0xFFFFFFFF, 16, "DXT1", 128, 1, Pattern(128, 0)), 0,
         "Image size 4294967295x16 is out of range"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        KestImage image;
        EXPECT_EQ(LoadBytes(image, c.file), c.expected);
        // A damaged PNG's reason is the image's, for its loader to log with the file's name.
        EXPECT_TRUE(m_Log.Contains(c.reason) || std::string(image.m_Error).find(c.reason) != std::string::npos)
            << image.m_Error;
        // Only the JPEG cut in its scan is expected to load; the pixels it reports must still be
        // fully readable.
        if (c.expected)
            ExpectConsistent(image);
        else
            ExpectEmpty(image);
    }
    // A run-length TGA as dense as the format allows (128 pixels in one packet) still loads.
    KestImage dense;
    // 16 x 8 = 128 pixels come from one packet: 0xFF marks a run of 127 + 1 and "a" is the
    // repeated pixel. The byte and the letter are separate strings because "\xFFa" would be read
    // as one longer hex escape.
    ASSERT_EQ(LoadBytes(dense, MakeTga(11, 16, 8, 8) + std::string(1, '\xFF') + "a"), 1);
    EXPECT_EQ(dense.m_Width, 16u);
    ExpectConsistent(dense);
}

TEST_F(KestImageTest, MutatedFilesNeverCrash)
{
    // 256 bytes, exactly what a 16x8 picture takes at two bytes per pixel.
    std::string pvrData = Pattern(16 * 8 * 2, 5);
    // One small valid file for each container and decoder family. Small seeds matter because the
    // number of variants grows with the file size.
    const std::string seeds[] = {
        MakeGradientPng(12, 7),
        MakeJpeg(SolidJpeg(24, 16, {90, 60, 30})),
        MakeGif(),
        MakeBmp(),
        MakePgm(),
        MakePvr(16, 8, 0x10, 0, pvrData, uint32_t(pvrData.size())),
        MakeDds(8, 8, "DXT5", 64, 2, Pattern(128, 1)),
    };
    // One fixed seed drives both the random mutations and the modes, so a failure repeats. Adding
    // or changing a seed file shifts the draws for the files after it.
    std::mt19937 random(1234);
    int loaded = 0, failed = 0;
    for (const std::string& seed : seeds)
    {
        std::vector<std::string> variants;
        // Cuts at about 64 evenly spaced lengths, starting with an empty file. Seeds under 64
        // bytes are cut at each length.
        for (size_t length = 0; length < seed.size(); length += 1 + seed.size() / 64)
            variants.push_back(seed.substr(0, length));
        // Tries each position with the lowest value, the highest value and the flipped top bit,
        // which pushes size and count fields to their extremes.
        for (size_t i = 0; i < seed.size(); ++i)
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(seed[i] ^ 0x80)})
            {
                std::string v = seed;
                v[i] = char(value);
                variants.push_back(v);
            }
        // Adds variants with one to four random bytes replaced, for faults that need more than one
        // field to be wrong.
        for (int n = 0; n < 200; ++n)
        {
            std::string v = seed;
            for (int k = 1 + int(random() % 4); k > 0; --k)
                v[random() % v.size()] = char(random());
            variants.push_back(v);
        }
        for (const std::string& v : variants)
        {
            for (bool keepDepth : {true, false})
            {
                KestImage image;
                int mode = int(random() % 3);
                // A mutated file may load or fail; neither is an error in itself. What is checked
                // is that the image ends up either complete or empty.
                if (LoadBytes(image, v, mode, keepDepth))
                {
                    ++loaded;
                    ExpectConsistent(image);
                }
                else
                {
                    ++failed;
                    ExpectEmpty(image);
                }
            }
            // Cleared after each variant, since thousands of failing loads would otherwise pile up
            // entries.
            m_Log.Clear();
        }
    }
    // Both outcomes are exercised: the mutations are not all fatal, nor all harmless.
    EXPECT_GT(loaded, 100);
    // Without these lower bounds the test could pass with one branch hardly reached, for example
    // if a change made nearly all files fail early.
    EXPECT_GT(failed, 100);
}

TEST_F(KestImageTest, PixelsTakenOverOutliveTheImageAndReloadsFreeTheOld)
{
    const std::string png = MakeGradientPng(4, 4);
    uint8_t* taken = nullptr;
    {
        KestImage image;
        ASSERT_EQ(LoadBytes(image, png), 1);
        // A second load into the same image releases the first pixels (a leak check sees it).
        ASSERT_EQ(LoadBytes(image, png), 1);
        // Takes over the buffer by copying the pointer and clearing the ownership flag. Both have
        // to happen before the scope ends, or the destructor would free memory that is still in
        // use.
        taken = image.m_Pixels;
        image.m_bOwnsPixels = 0;
    }
    ASSERT_NE(taken, nullptr);
    // The picture is 4 pixels wide with 3 bytes each, so pixel (1, 1) has index 1 x 4 + 1 = 5 and
    // starts at byte 15. Reading it after the image is gone shows that the buffer survived.
    EXPECT_EQ(taken[3 * 5], 1);  // pixel (1, 1) = (1, 1, 2)
    // Whoever clears the flag must release the buffer, and with delete[], as it is an array.
    delete[] taken;

    KestImage heap;
    ASSERT_EQ(LoadBytes(heap, png), 1);
    heap.Clear();
    ExpectEmpty(heap);
    // Clearing restores ownership along with the empty state, so pixels from a later load into the
    // same image are freed again.
    EXPECT_EQ(heap.m_bOwnsPixels, 1);
}
