// PNG decoding through libpng.
//
// libpng reports errors by longjmp back to a setjmp point. The engine has no
// exceptions, so the jump is the way out: everything that can fail inside libpng runs
// in PngDecodeGuarded, which holds no object with a destructor, keeps its state in a
// plain record owned by the caller, and lets the caller free what was allocated.

#include "KestEngine/Base/Graphics/KestImage.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
const uint8_t kPngSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};

/// What one decode needs and makes; plain data so a longjmp skips no destructor.
struct PngJob
{
    KestFileSystem* fs;
    FileHandle handle;
    png_structp png;
    png_infop info;
    int mode;
    bool keepDepth;
    // Results.
    uint32_t width;
    uint32_t height;
    uint32_t textureWidth;
    uint32_t textureHeight;
    int channels;
    int32_t layout;
    uint8_t* pixels;
    png_bytep* rows;
    char error[128];  ///< libpng's reason for giving up
};

void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // A short read would leave libpng working on whatever its buffer held.
    if (job->fs->Read(data, 1, length, &job->handle) != length)
        png_error(png, "unexpected end of file");
}

void PngError(png_structp png, png_const_charp message)
{
    // The reason goes to the image (m_Error), for the caller to log once with the file's name.
    if (PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png)))
        std::snprintf(job->error, sizeof(job->error), "%s", message ? message : "");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp message)
{
    KestLog(1, "PNG warning : %s", message);
}

/// Reads header and rows into job; 0 on any failure. No C++ object with a destructor
/// may live in this frame: libpng leaves it by longjmp.
int PngDecodeGuarded(PngJob* job)
{
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png)))
        return 0;

    png_set_read_fn(png, job, PngRead);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    png_byte colourType = png_get_color_type(png, info);
    png_byte bitDepth = png_get_bit_depth(png, info);
    bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
    {
        if (hasTransparency)
            png_set_gray_to_rgb(png);
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
#if defined(PNG_ARM_NEON_API_SUPPORTED)
    png_set_option(png, PNG_ARM_NEON, PNG_OPTION_ON);
#endif
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int channels = png_get_channels(png, info);
    if (!KestImage::CheckPictureSize(width, height))
        return 0;
    int32_t layout;
    switch (channels)
    {
        case 1: layout = ImageLayoutSingle8; break;
        case 2: layout = ImageLayoutDual8; break;
        case 3: layout = job->keepDepth ? ImageLayoutRgb888 : ImageLayoutRgb565; break;
        case 4: layout = job->keepDepth ? ImageLayoutRgba8888 : ImageLayoutRgba4444; break;
        default:
            KestLog(0, "Expected number of Channels to be 1, 3 or 4 after conversion, not : %d", channels);
            return 0;
    }
    // Every row goes into a slot of channels x textureWidth bytes: anything wider would overrun it.
    if (png_get_bit_depth(png, info) != 8 || png_get_rowbytes(png, info) != size_t(channels) * width)
    {
        KestLog(3, "PNG rows of %u bytes for %u pixels are not supported", unsigned(png_get_rowbytes(png, info)),
                unsigned(width));
        return 0;
    }

    uint32_t textureWidth, textureHeight;
    KestImage::TextureSizeForMode(width, height, job->mode, &textureWidth, &textureHeight);
    job->width = width;
    job->height = height;
    job->textureWidth = textureWidth;
    job->textureHeight = textureHeight;
    job->channels = channels;
    job->layout = layout;

    size_t pitch = size_t(channels) * textureWidth;
    bool widened = textureWidth != width || textureHeight != height;
    job->pixels = KestImage::AllocatePixels(uint64_t(pitch) * textureHeight, widened);
    job->rows = new (std::nothrow) png_bytep[height];
    if (!job->pixels || !job->rows)
        return 0;
    for (png_uint_32 row = 0; row < height; ++row)
        job->rows[row] = job->pixels + row * pitch;
    png_read_image(png, job->rows);
    return 1;
}
} // namespace

int KestImage::DecodePng(FileHandle handle, const uint8_t first[8], int powerOfTwoMode, bool keepDepth)
{
    if (memcmp(first, kPngSignature, sizeof(kPngSignature)) != 0)
        return 0;
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    fs->Seek(&handle, 0, SeekFromStart);
    uint8_t signature[8];
    if (fs->Read(signature, 1, sizeof(signature), &handle) != sizeof(signature))
    {
        KestLog(1, "Failed to read in the signature bytes");
        return 0;
    }
    if (png_sig_cmp(signature, 0, sizeof(signature)) != 0)
    {
        KestLog(1, "The file signature didn't match a valid PNG signature");
        return 0;
    }

    static_assert(std::is_trivially_destructible<PngJob>::value, "PngJob crosses longjmp");
    PngJob job;
    memset(&job, 0, sizeof(job));
    job.fs = fs;
    job.handle = handle;
    job.mode = powerOfTwoMode;
    job.keepDepth = keepDepth;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
    if (!job.png)
    {
        KestLog(1, "Couldn't initialize PNG read struct");
        return 0;
    }
    job.info = png_create_info_struct(job.png);
    if (!job.info)
    {
        KestLog(1, "Couldn't initialize PNG info struct");
        png_destroy_read_struct(&job.png, nullptr, nullptr);
        return 0;
    }

    int ok = PngDecodeGuarded(&job);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    delete[] job.rows;
    if (!ok)
    {
        delete[] job.pixels;
        std::snprintf(m_Error, sizeof(m_Error), "damaged PNG data (%s)", job.error[0] ? job.error : "unreadable");
        return 0;
    }

    uint8_t* pixels = job.pixels;
    if (job.layout == ImageLayoutRgb565 || job.layout == ImageLayoutRgba4444)
    {
        // The whole texture area, padding included (it is zero and stays zero).
        pixels = ConvertTo16Bit(job.pixels, job.channels, job.textureWidth, job.textureHeight, job.textureWidth,
                                job.textureHeight);
        delete[] job.pixels;
        if (!pixels)
            return 0;
    }
    uint64_t dataSize = uint64_t(job.textureWidth) * job.textureHeight * BytesPerPixel(job.layout);
    Commit(job.layout, job.width, job.height, job.textureWidth, job.textureHeight, 0, pixels, dataSize, 0);
    return 1;
}
