/*
 * Holds one picture, either raw pixels or still-compressed texture data, and fills it from a file
 * whose format is judged by its content. Load empties the record, peeks at the first 8 bytes and
 * offers the file to one decoder after another until one succeeds. The PVR and DDS decoders check
 * the header, size and format, read the data into a buffer of their own and pass it to Commit,
 * which replaces whatever the record held. When one of them fails, it frees its buffer and leaves
 * the record untouched, so it stays as empty as Load made it.
 */
#include "KestEngine/Base/Graphics/KestImage.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdio>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------
// [SECTION] Record and shared helpers
// ---------------------------------------------------------------------------------

KestImage::KestImage()
    : m_Layout(ImageLayoutNone), m_Width(0), m_Height(0), m_TextureWidth(0), m_TextureHeight(0),
      m_CompressedFormat(0), m_Pixels(nullptr), m_DataSize(0), m_bCompressed(0), m_bOwnsPixels(1), m_Tag(nullptr)
{
}

KestImage::~KestImage()
{
    if (m_bOwnsPixels)
        Clear();
}

// Returns the record to its empty state but leaves m_Tag and m_Error alone. The pixels must be
// dealt with before m_bOwnsPixels goes back to 1, because the old flag decides whether this buffer
// is ours to delete.
void KestImage::Clear()
{
    if (m_bOwnsPixels)
        delete[] m_Pixels;
    m_Pixels = nullptr;
    m_Layout = ImageLayoutNone;
    m_Width = m_Height = 0;
    m_TextureWidth = m_TextureHeight = 0;
    m_CompressedFormat = 0;
    m_DataSize = 0;
    m_bCompressed = 0;
    m_bOwnsPixels = 1;
}

// Takes ownership of pixels, which must come from new[] because Clear releases it with delete[].
// Clear runs first and also sets m_bOwnsPixels to 1, so pixels must not be the buffer the record
// already owns: it would be freed before being stored.
void KestImage::Commit(int32_t layout, uint32_t width, uint32_t height, uint32_t textureWidth,
                       uint32_t textureHeight, uint32_t compressedFormat, uint8_t* pixels, uint64_t dataSize,
                       uint8_t compressed)
{
    Clear();
    m_Layout = layout;
    m_Width = width;
    m_Height = height;
    m_TextureWidth = textureWidth;
    m_TextureHeight = textureHeight;
    m_CompressedFormat = compressedFormat;
    m_Pixels = pixels;
    m_DataSize = dataSize;
    m_bCompressed = compressed;
}

// Gives the smallest power of two not below n: 300 becomes 512, 256 stays 256, and 0 or 1 gives 1.
// n must not exceed 0x80000000, as no larger power fits in 32 bits; DecodePvr checks the picture
// size before it gets here.
uint32_t KestImage::NextPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// For a 300x200 picture, ImagePowerOfTwoPerSide gives 512x256 and ImagePowerOfTwoSquare gives
// 512x512, the larger side used twice. With any other mode the size passes through unchanged.
void KestImage::TextureSizeForMode(uint32_t width, uint32_t height, int mode, uint32_t* textureWidth,
                                   uint32_t* textureHeight)
{
    uint32_t w = width, h = height;
    if (mode == ImagePowerOfTwoPerSide || mode == ImagePowerOfTwoSquare)
    {
        w = NextPowerOfTwo(width);
        h = NextPowerOfTwo(height);
        if (mode == ImagePowerOfTwoSquare)
            w = h = (w > h ? w : h);
    }
    *textureWidth = w;
    *textureHeight = h;
}

// An unknown layout or ImageLayoutNone gives 0. Compressed pictures carry an ordinary layout too,
// so for them the result describes the layout and not the size of the stored data.
uint32_t KestImage::BytesPerPixel(int layout)
{
    switch (layout)
    {
        case ImageLayoutSingle8: return 1;
        case ImageLayoutDual8: return 2;
        case ImageLayoutRgb888: return 3;
        case ImageLayoutRgba8888: return 4;
        case ImageLayoutRgb565: return 2;
        case ImageLayoutRgba4444: return 2;
        default: return 0;
    }
}

bool KestImage::CheckPictureSize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    {
        KestLog(3, "Image size %ux%u is out of range (1 to %d per side)", width, height, int(kMaxSide));
        return false;
    }
    return true;
}

// Takes a 64-bit count so that callers can multiply sizes without wrapping; the SIZE_MAX test
// stops the cast from cutting the count short where size_t is 32 bits. Zero bytes counts as a
// failure. The caller must check for null and owns the result, to be released with delete[].
uint8_t* KestImage::AllocatePixels(uint64_t bytes, bool zero)
{
    uint8_t* pixels = (bytes == 0 || bytes > SIZE_MAX) ? nullptr
                      : zero                           ? new (std::nothrow) uint8_t[size_t(bytes)]()
                                                       : new (std::nothrow) uint8_t[size_t(bytes)];
    if (!pixels)
        KestLog(3, "Could not allocate %llu bytes for image pixels", (unsigned long long)bytes);
    return pixels;
}

// The source must already have the texture's row pitch, not the picture's; it is only read, and
// the caller keeps it. With a 512 wide texture and 3 channels, row 1 starts at source byte 1536
// and at output texel 512. Any channel count other than 3 is read as 4 bytes per pixel.
uint8_t* KestImage::ConvertTo16Bit(const uint8_t* source, int channels, uint32_t textureWidth,
                                   uint32_t textureHeight, uint32_t areaWidth, uint32_t areaHeight)
{
    // Texels outside the area are not written below, so they need zeroed memory; when the area
    // fills the texture, every texel is overwritten and zeroing would be wasted.
    bool widened = areaWidth < textureWidth || areaHeight < textureHeight;
    uint8_t* result = AllocatePixels(uint64_t(textureWidth) * textureHeight * 2, widened);
    if (!result)
        return nullptr;
    uint16_t* out = reinterpret_cast<uint16_t*>(result);
    for (uint32_t y = 0; y < areaHeight; ++y)
    {
        const uint8_t* in = source + size_t(y) * textureWidth * channels;
        uint16_t* row = out + size_t(y) * textureWidth;
        if (channels == 3)
        {
            for (uint32_t x = 0; x < areaWidth; ++x, in += 3)
                row[x] = PackRgb565(in[0], in[1], in[2]);
        }
        else
        {
            for (uint32_t x = 0; x < areaWidth; ++x, in += 4)
                row[x] = PackRgba4444(in[0], in[1], in[2], in[3]);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------
// [SECTION] Format dispatch
// ---------------------------------------------------------------------------------

int KestImage::Load(const char* tag, FileHandle handle, int powerOfTwoMode, bool keepDepth)
{
    // Done before anything can fail, so a failed load does not leave the previous picture in
    // place.
    Clear();
    m_Tag = tag;
    // Emptied so that the PNG branch can tell whether DecodePng left a reason of its own.
    m_Error[0] = '\0';
    // Zeroed so that a file shorter than 8 bytes, or a missing file system, still gives defined
    // values to compare and to log.
    uint8_t first[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    KestFileSystem* fs = GetMainFileSystem();
    if (fs)
    {
        fs->Seek(&handle, 0, SeekFromStart);
        fs->Read(first, 1, sizeof(first), &handle);
    }
    // A file that says it is a PNG is one: when libpng cannot read it, it is a damaged PNG,
    // not a file of some other format (and not one whose format is unknown).
    static const uint8_t kPngSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    if (fs && std::memcmp(first, kPngSignature, sizeof(first)) == 0)
    {
        if (DecodePng(handle, first, powerOfTwoMode, keepDepth))
            return 1;
        if (!m_Error[0])
            std::snprintf(m_Error, sizeof(m_Error), "its PNG data cannot be decoded");
        return 0;
    }
    // The first decoder that succeeds ends the chain. DecodePvr comes before DecodeDds, so a DDS
    // file first logs "Invalid PVR file." and then loads normally.
    if (fs && (DecodePng(handle, first, powerOfTwoMode, keepDepth) ||
               DecodeJpeg(handle, first, powerOfTwoMode, keepDepth) || DecodeOther(handle, powerOfTwoMode) ||
               DecodePvr(handle) || DecodeDds(handle, first)))
        return 1;
    KestLog(2, "Could not work out file format from first 8 bytes : %d %d %d %d %d %d %d %d", first[0], first[1],
            first[2], first[3], first[4], first[5], first[6], first[7]);
    return 0;
}

// ---------------------------------------------------------------------------------
// [SECTION] PVR and DDS containers
// ---------------------------------------------------------------------------------

namespace
{
uint32_t ReadLE32(const uint8_t* bytes)
{
    // Assembled byte by byte, so neither the host's byte order nor the alignment matters: 2C 01 00
    // 00 gives 300.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

/// Bytes of the file after a header, or 0 when the file is not that long.
uint32_t BytesAfterHeader(KestFileSystem* fs, FileHandle* handle, uint32_t headerSize)
{
    uint32_t size = fs->GetFileSize(handle);
    // Compared before subtracting because the values are unsigned: a 40-byte file less a 52-byte
    // header would wrap to a huge count.
    return size > headerSize ? size - headerSize : 0;
}

// One row for each pixel format accepted, matched on the low byte of the header's flags. A
// bytesPerPixel of 0 is also what marks the data as compressed in DecodePvr.
struct PvrFormat
{
    uint8_t flags;
    uint32_t fourCC;       // 0 for PVRTC: chosen by the alpha mask
    uint32_t fourCCAlpha;
    int32_t layout;        // ImageLayoutNone for PVRTC: chosen by the alpha mask
    uint32_t bytesPerPixel;  // 0 for PVRTC
};

const PvrFormat kPvrFormats[] = {
    {0x10, KestFourCC("4444"), 0, ImageLayoutRgba4444, 2},
    {0x12, KestFourCC("8888"), 0, ImageLayoutRgba8888, 4},
    {0x13, KestFourCC("565 "), 0, ImageLayoutRgb565, 2},
    {0x15, KestFourCC("888 "), 0, ImageLayoutRgb888, 3},
    {0x17, KestFourCC("AI8 "), 0, ImageLayoutDual8, 2},
    {0x18, KestFourCC("PV2 "), KestFourCC("PV2A"), ImageLayoutNone, 0},
    {0x19, KestFourCC("PV4 "), KestFourCC("PV4A"), ImageLayoutNone, 0},
    {0x1B, KestFourCC("A8  "), 0, ImageLayoutSingle8, 1},
};

struct DdsFormat
{
    uint32_t fourCC;
    int32_t layout;
    // Multiplies the top level's size to estimate the whole mip chain; used only when the header
    // lists two or more levels.
    uint32_t mipFactor;
};

const DdsFormat kDdsFormats[] = {
    {KestFourCC("DXT1"), ImageLayoutRgb888, 2},   {KestFourCC("ATC "), ImageLayoutRgb888, 4},
    {KestFourCC("ETC "), ImageLayoutRgb888, 4},   {KestFourCC("DXT3"), ImageLayoutRgba8888, 4},
    {KestFourCC("DXT5"), ImageLayoutRgba8888, 4}, {KestFourCC("ATCA"), ImageLayoutRgba8888, 4},
    {KestFourCC("ATCI"), ImageLayoutRgba8888, 4},
};
} // namespace

int KestImage::DecodePvr(FileHandle handle)
{
    enum { kHeaderSize = 52 };
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    uint8_t header[kHeaderSize] = {};
    fs->Seek(&handle, 0, SeekFromStart);
    // A header cut short is as invalid as one without the tag.
    if (fs->Read(header, 1, kHeaderSize, &handle) != kHeaderSize || memcmp(header + 44, "PVR!", 4) != 0)
    {
        KestLog(3, "Invalid PVR file.");
        return 0;
    }
    // The height is stored before the width.
    uint32_t height = ReadLE32(header + 4);
    uint32_t width = ReadLE32(header + 8);
    uint32_t flags = ReadLE32(header + 16);
    uint32_t dataSize = ReadLE32(header + 20);
    uint32_t alphaMask = ReadLE32(header + 40);

    const PvrFormat* format = nullptr;
    // Only the low byte selects the format; the higher flag bits are ignored, so 0x8018 matches
    // the 0x18 row.
    for (const PvrFormat& candidate : kPvrFormats)
        if (candidate.flags == (flags & 0xFF))
            format = &candidate;
    if (!format)
    {
        KestLog(3, "Invalid PVR PixelFormatFlags : %x", flags);
        return 0;
    }
    if (!CheckPictureSize(width, height))
        return 0;

    uint8_t compressed = format->bytesPerPixel == 0 ? 1 : 0;
    uint32_t fourCC = format->fourCC;
    int32_t layout = format->layout;
    if (compressed)
    {
        fourCC = alphaMask ? format->fourCCAlpha : format->fourCC;
        layout = alphaMask ? ImageLayoutRgba8888 : ImageLayoutRgb888;
    }
    // PVRTC wants square power-of-two textures; raw layouts only powers of two.
    uint32_t textureWidth, textureHeight;
    // A 256x128 PVRTC picture gets a 256x256 texture, while a raw 300x200 one gets 512x256.
    TextureSizeForMode(width, height, compressed ? ImagePowerOfTwoSquare : ImagePowerOfTwoPerSide, &textureWidth,
                       &textureHeight);

    uint32_t available = BytesAfterHeader(fs, &handle, kHeaderSize);
    // Checked before allocating, so a damaged size field cannot ask for more memory than the file
    // could fill.
    if (dataSize == 0 || dataSize > available)
    {
        KestLog(3, "PVR data size %u does not fit the file (%u bytes after the header)", dataSize, available);
        return 0;
    }
    // Raw pixels are uploaded as width x height texels: fewer bytes would be read past.
    uint64_t pictureBytes = uint64_t(width) * height * format->bytesPerPixel;
    // A 300x200 picture at 2 bytes per pixel needs 120000 bytes. Compressed data has no per-pixel
    // size to test against, so it is left out.
    if (!compressed && dataSize < pictureBytes)
    {
        KestLog(3, "PVR data size %u is too small for %ux%u pixels", dataSize, width, height);
        return 0;
    }
    uint8_t* pixels = AllocatePixels(dataSize, false);
    if (!pixels)
        return 0;
    if (fs->Read(pixels, 1, dataSize, &handle) != dataSize)
    {
        KestLog(3, "PVR data size %u does not fit the file (%u bytes after the header)", dataSize, available);
        delete[] pixels;
        return 0;
    }
    uint64_t size = dataSize;
    if (!compressed && (textureWidth != width || textureHeight != height))
    {
        // The texture area is wider than the stored picture: give the rows the texture's
        // pitch, as every decoded image has, so the upload reads the picture and not past it.
        uint32_t bpp = format->bytesPerPixel;
        // For 300x200 in a 512x256 texture at 2 bytes per pixel this is 262144 bytes. Each
        // 600-byte row is copied to a 1024-byte pitch, and the zeroed buffer leaves the right and
        // bottom margins at 0.
        size = uint64_t(textureWidth) * textureHeight * bpp;
        uint8_t* padded = AllocatePixels(size, true);
        if (!padded)
        {
            delete[] pixels;
            return 0;
        }
        for (uint32_t y = 0; y < height; ++y)
            memcpy(padded + size_t(y) * textureWidth * bpp, pixels + size_t(y) * width * bpp, size_t(width) * bpp);
        delete[] pixels;
        pixels = padded;
    }
    Commit(layout, width, height, textureWidth, textureHeight, fourCC, pixels, size, compressed);
    return 1;
}

int KestImage::DecodeDds(FileHandle handle, const uint8_t first[8])
{
    enum { kHeaderSize = 128 };
    // Turns away other files without logging, using the bytes Load has already read.
    if (memcmp(first, "DDS ", 4) != 0)
        return 0;
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    uint8_t header[kHeaderSize] = {};
    fs->Seek(&handle, 0, SeekFromStart);
    if (fs->Read(header, 1, kHeaderSize, &handle) != kHeaderSize || memcmp(header, "DDS ", 4) != 0)
    {
        KestLog(3, "Invalid DDS file.");
        return 0;
    }
    uint32_t height = ReadLE32(header + 12);
    uint32_t width = ReadLE32(header + 16);
    uint32_t linearSize = ReadLE32(header + 20);
    uint32_t mipCount = ReadLE32(header + 28);
    uint32_t fourCC = ReadLE32(header + 84);

    const DdsFormat* format = nullptr;
    for (const DdsFormat& candidate : kDdsFormats)
        if (candidate.fourCC == fourCC)
            format = &candidate;
    // No message here: Load reports the first 8 bytes when every decoder has refused.
    if (!format)
        return 0;
    if (!CheckPictureSize(width, height))
        return 0;

    uint32_t available = BytesAfterHeader(fs, &handle, kHeaderSize);
    if (linearSize == 0 || linearSize > available)
    {
        KestLog(3, "DDS data size %u does not fit the file (%u bytes after the header)", linearSize, available);
        return 0;
    }
    // With mipmaps the size is an estimate of the whole chain from the top level's size
    // and may run past a file that holds less: what the file does not hold stays zero.
    uint64_t dataSize = uint64_t(linearSize) * (mipCount >= 2 ? format->mipFactor : 1);
    uint64_t toRead = dataSize < available ? dataSize : available;
    uint8_t* pixels = AllocatePixels(dataSize, toRead < dataSize);
    if (!pixels)
        return 0;
    if (fs->Read(pixels, 1, size_t(toRead), &handle) != toRead)
    {
        KestLog(3, "DDS data size %u does not fit the file (%u bytes after the header)", linearSize, available);
        delete[] pixels;
        return 0;
    }
    // The texture size is the picture size, with no rounding to powers of two, and each format in
    // the table is committed as compressed. The stored size includes any zero tail.
    Commit(format->layout, width, height, width, height, fourCC, pixels, dataSize, 1);
    return 1;
}
