// JPEG decoding through libjpeg (6.2 interface).
//
// libjpeg's error exit must not return to the library, and the engine has no
// exceptions: the exit handler logs the message and jumps back to JpegDecodeGuarded,
// which holds no object with a destructor and keeps its state in a plain record owned
// by the caller, who then destroys the decompressor and frees the pixels.

#include "KestEngine/Base/Graphics/KestImage.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <jerror.h>
#include <jpeglib.h>

namespace
{
enum { kJpegReadBlock = 2048 };

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
};

struct JpegSource
{
    jpeg_source_mgr pub;
    KestFileSystem* fs;
    FileHandle handle;
    JOCTET buffer[kJpegReadBlock];
};

/// What one decode needs and makes; plain data so a longjmp skips no destructor.
struct JpegJob
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    JpegSource source;
    int mode;
    // Results.
    uint32_t width;
    uint32_t height;
    uint32_t textureWidth;
    uint32_t textureHeight;
    int channels;
    uint8_t* pixels;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    KestLog(3, "JPEG decode error : %s", text);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    KestLog(2, "JPEG warning : %s", text);
}

void JpegInitSource(j_decompress_ptr) {}

boolean JpegFillInput(j_decompress_ptr cinfo)
{
    JpegSource* source = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t count = source->fs->Read(source->buffer, 1, kJpegReadBlock, &source->handle);
    if (count == 0)
    {
        // Out of data: end the image here, so a cut file decodes what it holds.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count)
{
    JpegSource* source = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0)
        return;
    if (size_t(count) <= source->pub.bytes_in_buffer)
    {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    long beyond = count - long(source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = source->buffer;
    // Marker lengths are 16-bit, so a skip never comes near the seek range.
    source->fs->Seek(&source->handle, int32_t(beyond > INT32_MAX ? INT32_MAX : beyond), SeekFromCurrent);
}

void JpegTermSource(j_decompress_ptr) {}

/// Reads header and scanlines into job; 0 on any failure. No C++ object with a
/// destructor may live in this frame: libjpeg leaves it by longjmp.
int JpegDecodeGuarded(JpegJob* job)
{
    j_decompress_ptr cinfo = &job->cinfo;
    if (setjmp(job->error.jump))
        return 0;

    jpeg_create_decompress(cinfo);
    job->source.pub.init_source = JpegInitSource;
    job->source.pub.fill_input_buffer = JpegFillInput;
    job->source.pub.skip_input_data = JpegSkipInput;
    job->source.pub.resync_to_restart = jpeg_resync_to_restart;
    job->source.pub.term_source = JpegTermSource;
    job->source.pub.bytes_in_buffer = 0;
    job->source.pub.next_input_byte = nullptr;
    cinfo->src = &job->source.pub;

    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK)
        return 0;
    uint32_t width = cinfo->image_width;
    uint32_t height = cinfo->image_height;
    if (!KestImage::CheckPictureSize(width, height))
        return 0;
    int channels = 1;
    if (cinfo->num_components != 1)
    {
        cinfo->out_color_space = JCS_RGB;
        channels = 3;
    }
    uint32_t textureWidth, textureHeight;
    KestImage::TextureSizeForMode(width, height, job->mode, &textureWidth, &textureHeight);
    job->width = width;
    job->height = height;
    job->textureWidth = textureWidth;
    job->textureHeight = textureHeight;
    job->channels = channels;
    size_t pitch = size_t(textureWidth) * channels;
    bool widened = textureWidth != width || textureHeight != height;
    job->pixels = KestImage::AllocatePixels(uint64_t(pitch) * textureHeight, widened);
    if (!job->pixels)
        return 0;

    jpeg_start_decompress(cinfo);
    // Scanlines are written into slots of the size worked out above.
    if (cinfo->output_width != width || cinfo->output_height != height ||
        cinfo->output_components != channels)
    {
        KestLog(3, "JPEG output of %ux%u with %d components does not match its header", cinfo->output_width,
                cinfo->output_height, cinfo->output_components);
        return 0;
    }
    while (cinfo->output_scanline < cinfo->output_height)
    {
        JSAMPROW row = job->pixels + size_t(cinfo->output_scanline) * pitch;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return 1;
}
} // namespace

int KestImage::DecodeJpeg(FileHandle handle, const uint8_t first[8], int powerOfTwoMode, bool keepDepth)
{
    if (first[0] != 0xFF || first[1] != 0xD8)
        return 0;
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    fs->Seek(&handle, 0, SeekFromStart);

    // Zeroed, so destroying a decompressor whose creation failed finds nothing to free.
    static_assert(std::is_trivially_destructible<JpegJob>::value, "JpegJob crosses longjmp");
    JpegJob job;
    memset(&job, 0, sizeof(job));
    job.cinfo.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = JpegErrorExit;
    job.error.pub.output_message = JpegOutputMessage;
    job.source.fs = fs;
    job.source.handle = handle;
    job.mode = powerOfTwoMode;

    int ok = JpegDecodeGuarded(&job);
    jpeg_destroy_decompress(&job.cinfo);
    uint8_t* pixels = job.pixels;
    uint32_t width = job.width, height = job.height;
    uint32_t textureWidth = job.textureWidth, textureHeight = job.textureHeight;
    int channels = job.channels;
    if (!ok)
    {
        delete[] pixels;
        return 0;
    }

    int32_t layout = channels == 1 ? ImageLayoutSingle8 : ImageLayoutRgb888;
    if (!keepDepth && layout == ImageLayoutRgb888)
    {
        uint8_t* reduced = ConvertTo16Bit(pixels, 3, textureWidth, textureHeight, width, height);
        delete[] pixels;
        if (!reduced)
            return 0;
        pixels = reduced;
        layout = ImageLayoutRgb565;
    }
    uint64_t dataSize = uint64_t(textureWidth) * textureHeight * BytesPerPixel(layout);
    Commit(layout, width, height, textureWidth, textureHeight, 0, pixels, dataSize, 0);
    return 1;
}
