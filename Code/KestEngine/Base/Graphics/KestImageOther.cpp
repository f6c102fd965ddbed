// Every other image format, through stb_image.
//
// stb_image is compiled into this one unit (Debian's libstb-dev header) rather than
// linked from libstb, so the engine chooses its configuration:
//   STB_IMAGE_STATIC    its functions stay private to this file: no clash with any
//                       other copy linked into a program
//   STBI_NO_STDIO       every byte comes through the engine's file system
//   STBI_MAX_DIMENSIONS the engine's side limit, refused before any pixel memory is taken
//   STBI_NO_PNG, STBI_NO_JPEG
//                       PNG and JPEG belong to libpng and libjpeg, which have already
//                       seen (and refused) any PNG or JPEG that reaches this decoder;
//                       stb_image 2.27's JPEG reader writes out of bounds for a Huffman
//                       table of more than 256 codes, so it must not get a second try.
// Its failure reason is thread-local (C++11 build), so loader threads may decode at once.

#include "KestEngine/Base/Graphics/KestImage.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_PNG
#define STBI_NO_JPEG
#define STBI_MAX_DIMENSIONS KestImage::kMaxSide
// stb_image may copy zero bytes to a null buffer for an empty chunk, which is undefined
// for memcpy (and stops a sanitiser build): its copies skip empty ones.
static inline void* KestStbCopy(void* to, const void* from, size_t count)
{
    return count ? memcpy(to, from, count) : to;
}
#define memcpy KestStbCopy
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#undef memcpy

namespace
{
struct StbSource
{
    KestFileSystem* fs;
    FileHandle handle;
};

int StbRead(void* user, char* data, int size)
{
    StbSource* source = static_cast<StbSource*>(user);
    if (size <= 0)
        return 0;
    return int(source->fs->Read(data, 1, size_t(size), &source->handle));
}

void StbSkip(void* user, int count)
{
    StbSource* source = static_cast<StbSource*>(user);
    source->fs->Seek(&source->handle, count, SeekFromCurrent);
}

int StbEof(void* user)
{
    StbSource* source = static_cast<StbSource*>(user);
    int32_t position = source->fs->Tell(&source->handle);
    return position < 0 || uint32_t(position) >= source->fs->GetFileSize(&source->handle) ? 1 : 0;
}

/// stb_image's reason when it did not recognise the data at all: the next decoder's turn, not an error.
bool IsUnknownFormat(const char* reason)
{
    return reason && strcmp(reason, "unknown image type") == 0;
}

/// stb_image 2.27 reads the numbers of a PNM header ("P5", "P6") into an int with no bound,
/// which is undefined past 2^31: a file whose width, height or maximum value runs to more
/// than nine digits is refused before stb_image reads it. Answers true when the three numbers
/// fit (or the header ends before them, which stb_image refuses on its own).
bool PnmHeaderNumbersFit(KestFileSystem* fs, FileHandle handle)
{
    fs->Seek(&handle, 2, SeekFromStart);
    int numbers = 0;
    int digits = 0;
    bool comment = false;
    char buffer[512];
    while (numbers < 3)
    {
        const size_t got = fs->Read(buffer, 1, sizeof(buffer), &handle);
        if (got == 0)
            return true;
        for (size_t i = 0; i < got && numbers < 3; ++i)
        {
            const char c = buffer[i];
            if (comment)
            {
                comment = c != '\n' && c != '\r';
                continue;
            }
            if (c >= '0' && c <= '9')
            {
                if (++digits > 9)
                    return false;
                continue;
            }
            if (digits)
                ++numbers, digits = 0;
            comment = c == '#';
        }
    }
    return true;
}

uint32_t ReadLE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t ReadLE32(const uint8_t* p) { return ReadLE16(p) | ReadLE16(p + 2) << 16; }

/// The fewest bytes a whole file of the picture can have, for the formats whose pixel data
/// has a known densest form (uncompressed BMP, PNM and TGA, run-length TGA); 0 for the others.
/// stb_image reads zeros past the end of the data, so a header alone would otherwise make a
/// picture of up to kMaxSide squared.
uint64_t LeastFileBytes(const uint8_t header[64], uint32_t width, uint32_t height, int channels)
{
    const uint64_t pixels = uint64_t(width) * height;
    if (header[0] == 'B' && header[1] == 'M')
    {
        const uint32_t bits = ReadLE16(header + 28);
        const uint32_t compression = ReadLE32(header + 30);
        if (compression != 0 && compression != 3)
            return 0;
        return (uint64_t(width) * bits + 31) / 32 * 4 * height;
    }
    if (header[0] == 'P' && (header[1] == '5' || header[1] == '6'))
        return pixels * uint64_t(channels);
    // stb_image tries TGA last, and TGA has no signature: the image type and depth decide.
    const uint32_t bytesPerPixel = (uint32_t(header[16]) + 7) / 8;
    switch (header[2])
    {
    case 1: case 2: case 3:  // colour-mapped, true-colour, grey
        return pixels * bytesPerPixel;
    case 9: case 10: case 11:  // the same, run-length encoded: at best 128 pixels a packet
        return (pixels + 127) / 128 * (1 + bytesPerPixel);
    default:
        return 0;
    }
}
} // namespace

int KestImage::DecodeOther(FileHandle handle, int powerOfTwoMode)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    StbSource source = {fs, handle};
    const stbi_io_callbacks callbacks = {StbRead, StbSkip, StbEof};

    // A header that claims more pixels than the file holds is a damaged file, refused before
    // the picture is made.
    uint8_t header[64] = {};
    fs->Seek(&source.handle, 0, SeekFromStart);
    fs->Read(header, 1, sizeof(header), &source.handle);
    if (header[0] == 'P' && (header[1] == '5' || header[1] == '6') && !PnmHeaderNumbersFit(fs, source.handle))
    {
        KestLog(3, "Image decode failed : PNM header number of more than nine digits");
        return 0;
    }
    fs->Seek(&source.handle, 0, SeekFromStart);
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_callbacks(&callbacks, &source, &width, &height, &channels) && width > 0 && height > 0)
    {
        const uint64_t least = LeastFileBytes(header, uint32_t(width), uint32_t(height), channels);
        const uint32_t fileBytes = fs->GetFileSize(&source.handle);
        if (least > fileBytes)
        {
            KestLog(3, "Image of %dx%d needs at least %llu bytes; the file has %u", width, height,
                    (unsigned long long)least, fileBytes);
            return 0;
        }
    }
    fs->Seek(&source.handle, 0, SeekFromStart);
    stbi_uc* decoded = stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 0);
    if (!decoded)
    {
        const char* reason = stbi_failure_reason();
        if (!IsUnknownFormat(reason))
            KestLog(3, "Image decode failed : %s", reason ? reason : "unknown reason");
        return 0;
    }
    if (channels < 1 || channels > 4 || width <= 0 || height <= 0 ||
        !CheckPictureSize(uint32_t(width), uint32_t(height)))
    {
        stbi_image_free(decoded);
        return 0;
    }

    // Only per-side widening applies here; the square mode keeps the picture size.
    uint32_t textureWidth, textureHeight;
    TextureSizeForMode(uint32_t(width), uint32_t(height),
                       powerOfTwoMode == ImagePowerOfTwoPerSide ? ImagePowerOfTwoPerSide : ImagePowerOfTwoKeep,
                       &textureWidth, &textureHeight);
    size_t rowBytes = size_t(width) * channels;
    size_t pitch = size_t(textureWidth) * channels;
    uint64_t dataSize = uint64_t(pitch) * textureHeight;
    bool widened = textureWidth != uint32_t(width) || textureHeight != uint32_t(height);
    uint8_t* pixels = AllocatePixels(dataSize, widened);
    if (!pixels)
    {
        stbi_image_free(decoded);
        return 0;
    }
    for (int y = 0; y < height; ++y)
        memcpy(pixels + size_t(y) * pitch, decoded + size_t(y) * rowBytes, rowBytes);
    stbi_image_free(decoded);
    Commit(channels, uint32_t(width), uint32_t(height), textureWidth, textureHeight, 0, pixels, dataSize, 0);
    return 1;
}
