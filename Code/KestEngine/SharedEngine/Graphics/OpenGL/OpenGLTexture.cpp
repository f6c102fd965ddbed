/*
 * Creates GL textures from pixel data, fills them and deletes them, whichever thread asks.
 * UploadTexture branches on the calling thread: without GL access it only stores a copy in
 * m_Pending and sets the loading state, and later calls on a graphics thread carry that record
 * through ContinueUploadLocked to FinishDeferredLocked. Both upload routes publish the name in
 * m_Info.GLTextureId only after GL reports no error. Methods ending in Locked expect the caller to
 * hold m_UploadLock already. Names dropped off the main thread go to a separately locked list,
 * because the state cache that may still record them describes the main thread's context.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"

#include "KestEngine/Base/EngineCore.h"                  // Required for: the main thread
#include "KestEngine/Base/Graphics/KestGraphics.h"       // Required for: IsGraphicsThread
#include "KestEngine/Base/Misc/KestEngineClock.h"        // Required for: strip timing against the budget
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include <cstring>
#include <ctime>
#include <new>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] Threads
// ---------------------------------------------------------------------------

namespace
{
/// The thread that draws (or every thread while the engine knows no main thread).
bool OnMainThread()
{
    // Without an engine this answers true, so uploads and deletes then take the direct route
    // instead of waiting in a queue.
    EngineCore* engine = GetEngine();
    return !engine || engine->IsMainThread();
}

// Uses the engine's own sleep when the thread services exist; either pointer on the way to them
// may be null, and nanosleep then takes over.
void SleepBeforeStrip()
{
    ThreadPrimitiveFactories* factories = GetThreadPrimitiveFactories();
    ThreadServices* services = factories ? factories->GetThreadServices() : nullptr;
    if (services)
    {
        services->Sleep(OpenGLTexture::kThreadStripSleep);
        return;
    }
    // Microseconds become nanoseconds: 16666 gives 16,666,000. The seconds field can stay 0 only
    // while the constant is below one second, since nanosleep rejects a nanosecond part of
    // 1,000,000,000 or more.
    timespec pause = {0, long(OpenGLTexture::kThreadStripSleep) * 1000L};
    nanosleep(&pause, nullptr);
}

/// Empties GL's error flags so that the check after an upload sees only the upload's.
void DrainGLErrors()
{
    // The limit of 16 keeps the loop finite should glGetError go on reporting an error.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

/// Binds a name for an upload: through the cache on the main thread, directly on another
/// graphics thread (its own context, which the main thread's cache does not describe).
void BindForUpload(GLuint name)
{
    // A cache with no texture units cannot record a binding, so that case also binds directly, on
    // whichever unit is active.
    if (OnMainThread() && g_OpenGLStateCache.GetTextureUnitCount() > 0)
    {
        g_OpenGLStateCache.BindTexture(0, name);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, name);
}

/// The filter parameters on the bound texture.
int ApplyFilterToBound(int filter)
{
    GLint mag, min, generate;
    // GL's default minification filter expects mipmaps, so a texture with only its top level would
    // be incomplete until one of these cases sets another filter. An unknown filter returns before
    // any parameter is touched.
    switch (filter)
    {
        case kTextureFilterNearest: mag = GL_NEAREST, min = GL_NEAREST, generate = 0; break;
        case kTextureFilterBilinear: mag = GL_LINEAR, min = GL_LINEAR, generate = 0; break;
        case kTextureFilterTrilinear: mag = GL_LINEAR, min = GL_LINEAR_MIPMAP_LINEAR, generate = 1; break;
        default: return 0;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    // GL builds the lower levels when level 0 is written while this is on, so it has to be set
    // before the pixels are sent.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, generate);
    return 1;
}

// Leaves the texture bound, which the upload code relies on for the calls that follow. Wrapping is
// set even when the filter is unknown and the answer is 0.
int ApplyTextureFilter(GLuint name, int filter)
{
    BindForUpload(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return ApplyFilterToBound(filter);
}

/// Whether the data holds what GL will read for the size: every pixel (uncompressed) or
/// the top level (compressed). GL must never be handed a size the data does not have.
bool DataFits(uint8_t compressed, uint32_t fourcc, int width, int height, int bytesPerPixel, uint64_t dataSize)
{
    // Negative sizes must be refused before the casts below, which would turn them into huge
    // unsigned values.
    if (width <= 0 || height <= 0)
        return false;
    // The product is formed in 64 bits. At 65536 x 65536 with 4 bytes a pixel it is
    // 17,179,869,184, which 32 bits would cut to 0.
    uint64_t needed = compressed ? CompressedLevelSize(fourcc, width, height)
                                 : uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel);
    // A need of 0 means a FourCC that CompressedLevelSize does not know, and is refused as well.
    // Data longer than needed is accepted.
    return needed != 0 && needed <= dataSize;
}

/// Sends block-compressed data to the bound texture: every level down to 1x1 when the data
/// holds the whole chain, else the top level alone (and then no mipmapped minification, or
/// the texture would be incomplete and draw as nothing).
void UploadCompressedLevels(GLenum internalFormat, uint32_t fourcc, int width, int height, const uint8_t* data,
                            uint64_t dataSize, int filter)
{
    // The levels come from the data; GL cannot make compressed ones.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    // A first walk only adds up the sizes, to learn whether the data covers the whole chain before
    // anything is sent. DXT1 at 8x2 has levels 8x2, 4x1, 2x1 and 1x1 with 16 + 8 + 8 + 8 = 40
    // bytes.
    uint64_t chain = 0;
    int levels = 0;
    // Each side halves on its own and stays at 1 once there, so a long narrow texture goes on
    // until its longer side reaches 1 too.
    for (int w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    {
        chain += CompressedLevelSize(fourcc, w, h);
        ++levels;
        if (w == 1 && h == 1)
            break;
    }
    // A 1x1 texture has a single level and takes the top-level path, whatever the size of its
    // data.
    const bool wholeChain = levels > 1 && chain <= dataSize;
    const int send = wholeChain ? levels : 1;
    uint64_t offset = 0;
    int w = width, h = height;
    for (int level = 0; level < send; ++level)
    {
        // The levels lie back to back in the data, largest first, so the running sum of their
        // sizes is the start of the next one.
        uint64_t size = CompressedLevelSize(fourcc, w, h);
        glCompressedTexImage2D(GL_TEXTURE_2D, level, internalFormat, w, h, 0, GLsizei(size), data + offset);
        offset += size;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    if (!wholeChain && filter == kTextureFilterTrilinear)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

/// Rows per strip for a strip size in pixels; at least one row, however wide the texture.
int RowsPerStrip(int stripPixels, int width)
{
    // With 65536 pixels a strip, a width of 1000 gives 65 rows. With 16384 pixels and a width of
    // 20000 the division gives 0, and without the minimum of one row the strip loops would never
    // advance.
    int rows = width > 0 ? stripPixels / width : 1;
    return rows > 0 ? rows : 1;
}

/// Deletes a name now: unbinds it from every unit of the cache that holds it first.
void DeleteNameNow(GLuint name)
{
    if (name == 0)
        return;
    // The cache must forget the name before GL frees it: glGenTextures may hand the same number
    // out again, and a stale record would then seem to describe the new texture.
    for (int unit = 0; unit < g_OpenGLStateCache.GetTextureUnitCount(); ++unit)
    {
        const OpenGLStateCache::TextureUnit* record = g_OpenGLStateCache.GetTextureUnit(unit);
        if (record && record->boundTexture == int(name))
            g_OpenGLStateCache.BindTexture(unit, 0);
    }
    glDeleteTextures(1, &name);
}

/// A GL name that is no longer wanted: deleted now on the main thread, queued from any other.
void DiscardName(GLuint name)
{
    if (name == 0)
        return;
    // Only the main thread may go through the cache's units, so other threads leave both the
    // unbinding and the deletion to ProcessPendingGLDeletes.
    if (OnMainThread())
        DeleteNameNow(name);
    else
        QueuePendingGLDelete(name);
}
} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Format mapping and filters
// ---------------------------------------------------------------------------

int TextureFormatFromFourCC(int compressed, uint32_t fourcc, int channels, int kind, int format,
                            GLenum* internalFormat, GLenum* glFormat, GLenum* type, int* bytesPerPixel)
{
    // The outputs are written only on success; after a 0 the caller must not read them. For
    // compressed data the channel count, kind and format are ignored.
    if (compressed)
    {
        struct Entry
        {
            uint32_t fourcc;
            GLenum internal;
        };
        static const Entry kCompressed[] = {
            {KestFourCC("PV2 "), GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG},
            {KestFourCC("PV4 "), GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG},
            {KestFourCC("PV2A"), GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG},
            {KestFourCC("PV4A"), GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG},
            {KestFourCC("ATC "), GL_ATC_RGB_AMD},
            {KestFourCC("ATCA"), GL_ATC_RGBA_EXPLICIT_ALPHA_AMD},
            {KestFourCC("ATCI"), GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD},
            {KestFourCC("ETC "), GL_ETC1_RGB8_OES},
            {KestFourCC("DXT1"), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
            {KestFourCC("DXT3"), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
            {KestFourCC("DXT5"), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        };
        // The whole four-character code must match, trailing spaces included, so "PV4 " and "PV4A"
        // are separate entries.
        for (const Entry& entry : kCompressed)
        {
            if (entry.fourcc == fourcc)
            {
                *internalFormat = entry.internal;
                *glFormat = 0;
                *type = 0;
                *bytesPerPixel = 0;
                return 1;
            }
        }
        return 0;
    }

    // GL ES 1.1 wants the internal format and the pixel format to be equal, so one layout value
    // serves for both.
    GLenum layout;
    switch (channels)
    {
        case 1: layout = format == kTextureFormatAlphaTexture ? GL_ALPHA : GL_LUMINANCE; break;
        case 2: layout = GL_LUMINANCE_ALPHA; break;
        case 3: layout = GL_RGB; break;
        case 4: layout = GL_RGBA; break;
        default: return 0;
    }
    GLenum pixelType;
    int bytes;
    // Kinds 1 to 4 are themselves the byte count. Layout and kind are looked up independently, so
    // the caller must pass a pair that belongs together: 3 channels with kind 5 give GL_RGB at 2
    // bytes a pixel.
    switch (kind)
    {
        case 1:
        case 2:
        case 3:
        case 4: pixelType = GL_UNSIGNED_BYTE, bytes = kind; break;
        case 5: pixelType = GL_UNSIGNED_SHORT_5_6_5, bytes = 2; break;
        case 6: pixelType = GL_UNSIGNED_SHORT_4_4_4_4, bytes = 2; break;
        default: return 0;
    }
    *internalFormat = layout;
    *glFormat = layout;
    *type = pixelType;
    *bytesPerPixel = bytes;
    return 1;
}

int SetTextureFilter(GLuint name, int filter)
{
    return ApplyTextureFilter(name, filter);
}

// Sizes are rounded up to whole blocks, because a block is stored in full even where the image
// covers only part of it. DXT1 at 5x5 takes 2x2 blocks of 8 bytes, which makes 32; DXT5 at that
// size takes 64.
uint64_t CompressedLevelSize(uint32_t fourcc, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const uint64_t blocksWide = (uint64_t(width) + 3) / 4;
    const uint64_t blocksHigh = (uint64_t(height) + 3) / 4;
    if (fourcc == KestFourCC("DXT1") || fourcc == KestFourCC("ETC ") || fourcc == KestFourCC("ATC "))
        return blocksWide * blocksHigh * 8;
    if (fourcc == KestFourCC("DXT3") || fourcc == KestFourCC("DXT5") || fourcc == KestFourCC("ATCA") ||
        fourcc == KestFourCC("ATCI"))
        return blocksWide * blocksHigh * 16;
    // PVRTC works on whole blocks of 8x8 (4 bpp) or 16x8 (2 bpp) texels, at least 2x2 blocks.
    if (fourcc == KestFourCC("PV4 ") || fourcc == KestFourCC("PV4A"))
        return uint64_t(width > 8 ? width : 8) * uint64_t(height > 8 ? height : 8) * 4 / 8;
    // The minimum sizes matter for small levels: a 4x4 level counts as 16x8 here, 128 texels at 2
    // bits, which is 32 bytes. The 4-bit formats also come to 32, from 8x8.
    if (fourcc == KestFourCC("PV2 ") || fourcc == KestFourCC("PV2A"))
        return uint64_t(width > 16 ? width : 16) * uint64_t(height > 8 ? height : 8) * 2 / 8;
    return 0;
}

// ---------------------------------------------------------------------------
// [SECTION] PendingGLDeletes
// ---------------------------------------------------------------------------

namespace
{
// Names in this list are still allocated in GL; they are freed only when ProcessPendingGLDeletes
// runs.
std::vector<GLuint> g_PendingGLDeletes;
KestLazyCriticalSection g_PendingGLDeletesLock;
} // namespace

void QueuePendingGLDelete(GLuint name)
{
    if (name == 0)
        return;
    KestScopedLock lock(g_PendingGLDeletesLock);
    g_PendingGLDeletes.push_back(name);
}

int ProcessPendingGLDeletes()
{
    // The lock is held through the GL calls too, so a thread that queues a name meanwhile waits
    // until the batch is deleted.
    KestScopedLock lock(g_PendingGLDeletesLock);
    if (g_PendingGLDeletes.empty())
        return 0;
    for (GLuint name : g_PendingGLDeletes)
    {
        if (name == 0)
            continue;
        // Same rule as in DeleteNameNow: no unit of the cache may still record a name once it is
        // deleted.
        for (int unit = 0; unit < g_OpenGLStateCache.GetTextureUnitCount(); ++unit)
        {
            const OpenGLStateCache::TextureUnit* record = g_OpenGLStateCache.GetTextureUnit(unit);
            if (record && record->boundTexture == int(name))
                g_OpenGLStateCache.BindTexture(unit, 0);
        }
    }
    // Taken before the list is cleared, as it is both the argument for GL and the answer.
    int count = int(g_PendingGLDeletes.size());
    glDeleteTextures(GLsizei(count), g_PendingGLDeletes.data());
    g_PendingGLDeletes.clear();
    return count;
}

int GetPendingGLDeleteCount()
{
    KestScopedLock lock(g_PendingGLDeletesLock);
    return int(g_PendingGLDeletes.size());
}

// ---------------------------------------------------------------------------
// [SECTION] OpenGLTexture
// ---------------------------------------------------------------------------

OpenGLTexture::OpenGLTexture()
{
    // The pending record is a plain struct without initialisers, so it must be filled before
    // DeleteTexture or any other method looks at its pointer and name.
    ClearPendingRecord();
}

// Treats the GL context as alive, so a published or half-filled name is deleted or queued, not
// just forgotten.
OpenGLTexture::~OpenGLTexture()
{
    DeleteTexture(0);
}

// Overwrites the pointer and the name without freeing them, so it may only run while the record
// owns nothing. DropPendingLocked is the one that releases them.
void OpenGLTexture::ClearPendingRecord()
{
    m_Pending.pixels = nullptr;
    m_Pending.width = 0;
    m_Pending.height = 0;
    m_Pending.channels = 0;
    m_Pending.kind = 0;
    m_Pending.fourcc = 0;
    m_Pending.compressed = 0;
    m_Pending.dataSize = 0;
    m_Pending.filter = -1;
    m_Pending.nextRow = -1;
    m_Pending.started = -1;
    m_Pending.name = 0;
}

int OpenGLTexture::UploadTexture(const uint8_t* data, int width, int height, int channels, int kind, uint32_t fourcc,
                                 uint8_t compressed, uint64_t dataSize, int filter, int64_t* budget)
{
    // Held for the whole upload, including the sleeps between strips on another graphics thread. A
    // DeleteTexture from elsewhere waits until the upload is over.
    KestScopedLock lock(m_UploadLock);
    if (!IsOnGraphicsThread())
    {
        GLenum internalFormat, glFormat, type;
        int bytesPerPixel = 0;
        // The GL values found here are not kept; the lookup only refuses bad input early, while
        // the caller can still be told. An upload already pending is left as it was.
        if (!TextureFormatFromFourCC(compressed, fourcc, channels, kind, m_Info.Format, &internalFormat, &glFormat,
                                     &type, &bytesPerPixel) ||
            !data || !DataFits(compressed, fourcc, width, height, bytesPerPixel, dataSize))
        {
            KestLog(3, "ERROR: Texture %s has a format or size the renderer cannot take (%dx%d, %d channels, kind %d)!",
                    GetName(), width, height, channels, kind);
            return 0;
        }
        // The caller's pixels are gone once it returns: the frames that finish this upload
        // work on a copy the texture owns.
        uint8_t* copy = new (std::nothrow) uint8_t[size_t(dataSize)];
        if (!copy)
        {
            KestLog(3, "ERROR: No memory to keep %llu bytes of texture %s for a later upload!",
                    (unsigned long long)dataSize, GetName());
            return 0;
        }
        std::memcpy(copy, data, size_t(dataSize));
        // Runs only once the new copy exists, so a failed allocation does not cost the earlier
        // pending upload. It frees the older pixels and discards a name that was already being
        // filled.
        DropPendingLocked(0);
        m_Pending.pixels = copy;
        m_Pending.width = width;
        m_Pending.height = height;
        m_Pending.channels = channels;
        m_Pending.kind = kind;
        m_Pending.fourcc = fourcc;
        m_Pending.compressed = compressed;
        m_Pending.dataSize = dataSize;
        m_Pending.filter = filter;
        m_Pending.nextRow = -1;
        m_Pending.started = -1;
        // Set after the record is complete, because this state is what makes ResumeUpload and
        // ContinueUploadLocked work on it.
        SetLoadState(kResourceLoading);
        return 1;
    }
    // While an upload is pending, the pixels and sizes passed in are ignored and only the budget
    // counts; the stored copy is what goes up.
    if (GetLoadState() == kResourceLoading)
        return ContinueUploadLocked(budget);
    return UploadNowLocked(data, width, height, channels, kind, fourcc, compressed, dataSize, filter);
}

int OpenGLTexture::UploadNowLocked(const uint8_t* data, int width, int height, int channels, int kind,
                                   uint32_t fourcc, uint8_t compressed, uint64_t dataSize, int filter)
{
    // The name also stays -1 when the data or GL's answer turns out bad below.
    m_Info.GLTextureId.store(-1);
    GLenum internalFormat, glFormat, type;
    int bytesPerPixel = 0;
    if (!TextureFormatFromFourCC(compressed, fourcc, channels, kind, m_Info.Format, &internalFormat, &glFormat, &type,
                                 &bytesPerPixel) ||
        !data || !DataFits(compressed, fourcc, width, height, bytesPerPixel, dataSize))
    {
        KestLog(3, "ERROR: Texture %s has a format or size the renderer cannot take (%dx%d, %d channels, kind %d)!",
                GetName(), width, height, channels, kind);
        return 0;
    }

    const bool offMain = !OnMainThread();
    // Comes before the name is made, so the single check at the end covers the whole sequence from
    // glGenTextures on.
    DrainGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    // Must precede the pixels, because mipmap generation is triggered by writing level 0.
    ApplyTextureFilter(name, filter);
    // GL assumes rows padded to 4 bytes, but these are packed tightly. A row of 3 RGB pixels has 9
    // bytes and would otherwise be read as 12, shearing the image and running past the data.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (compressed)
    {
        UploadCompressedLevels(internalFormat, fourcc, width, height, data, dataSize, filter);
    }
    else if (offMain)
    {
        // Another graphics thread: the main thread keeps drawing while the strips go up.
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, glFormat, type, nullptr);
        // With a width of 1000 and a height of 200 the strips start at rows 0, 65, 130 and 195,
        // and the last one has only 5 rows.
        const int stripRows = RowsPerStrip(kThreadStripPixels, width);
        for (int row = 0; row < height; row += stripRows)
        {
            SleepBeforeStrip();
            int rows = height - row < stripRows ? height - row : stripRows;
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, rows, glFormat, type,
                            data + size_t(row) * size_t(width) * size_t(bytesPerPixel));
        }
    }
    else
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, glFormat, type, data);
    }
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        KestLog(3, "ERROR: GL refused texture %s (%dx%d): error 0x%04x!", GetName(), width, height, unsigned(error));
        if (offMain)
            glDeleteTextures(1, &name);  // never published: only this thread's context knew it
        else
            DeleteNameNow(name);
        return 0;
    }
    if (offMain)
        glFlush();  // the main thread's context sees the finished texture
    // The name is stored before the state changes, so whoever sees the ready state also finds a
    // name to draw with.
    m_Info.GLTextureId.store(int32_t(name));
    SetLoadState(kResourceLoadReady);
    return 1;
}

// Takes the lock for outside callers. Unlike ResumeUpload it does not test the thread, so it must
// be called where GL may be used.
int OpenGLTexture::ContinueUpload(int64_t* budget)
{
    KestScopedLock lock(m_UploadLock);
    return ContinueUploadLocked(budget);
}

int OpenGLTexture::ContinueUploadLocked(int64_t* budget)
{
    // Nothing to continue also answers 1, so the result does not tell whether the upload is
    // complete; the load state does.
    if (GetLoadState() != kResourceLoading || !m_Pending.pixels)
        return 1;
    PendingUpload& p = m_Pending;
    GLenum internalFormat, glFormat, type;
    int bytesPerPixel = 0;
    // The GL values are looked up anew on each step, as the record holds only the caller's own
    // parameters.
    if (!TextureFormatFromFourCC(p.compressed, p.fourcc, p.channels, p.kind, m_Info.Format, &internalFormat,
                                 &glFormat, &type, &bytesPerPixel))
    {
        KestLog(3, "ERROR: Texture %s cannot be uploaded: its format is not one the renderer knows!", GetName());
        DropPendingLocked(0);
        SetLoadState(kResourceLoadNone);
        return 1;
    }

    // Both fields are -1 only before the first step; the name is created once, and later steps go
    // on filling it.
    const bool first = p.nextRow == -1 && p.started == -1;
    if (first)
    {
        p.nextRow = 0;
        p.started = 0;
        m_Info.GLTextureId.store(-1);
        // Done on the first step alone. Draining on later ones would throw away errors from
        // earlier strips before FinishDeferredLocked looks for them.
        DrainGLErrors();
        glGenTextures(1, &p.name);
    }
    // Repeated on each step, because drawing between two frames may have bound other textures and
    // changed the unpack alignment.
    ApplyTextureFilter(p.name, p.filter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // Compressed data is sent completely in this one step, whatever the budget.
    if (first && p.compressed)
    {
        UploadCompressedLevels(internalFormat, p.fourcc, p.width, p.height, p.pixels, p.dataSize, p.filter);
        FinishDeferredLocked(p.name);
        return 1;
    }
    // This step only reserves the storage, without any rows; they start with the next call, even
    // if budget is left.
    if (first)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), p.width, p.height, 0, glFormat, type, nullptr);
        return 1;
    }

    const int stripRows = RowsPerStrip(kDeferredStripPixels, p.width);
    const int64_t start = GetEngineTicks();
    // A null budget counts as 0, and then no rows are sent. The value behind the pointer is only
    // read, so charging the time spent is up to the caller.
    const int64_t allowed = budget ? *budget : 0;
    // The time is compared after each strip, so a call with budget left always moves on.
    while (allowed > 0 && p.nextRow < p.height)
    {
        // With a width of 1000 a strip has 16 rows, so a height of 100 takes six full strips and a
        // last one of 4 rows.
        int rows = p.height - p.nextRow < stripRows ? p.height - p.nextRow : stripRows;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, p.nextRow, p.width, rows, glFormat, type,
                        p.pixels + size_t(p.nextRow) * size_t(p.width) * size_t(bytesPerPixel));
        p.nextRow += rows;
        // Checked after the strip was sent, so a call can exceed its budget by as much as one
        // strip takes.
        if (GetEngineTicks() - start >= allowed)
            break;
    }
    if (p.nextRow >= p.height)
        FinishDeferredLocked(p.name);
    return 1;
}

// The size, filter and row counter stay in the record afterwards, so GetPendingNextRow goes on
// answering the height until a new deferred upload or a drop resets it.
void OpenGLTexture::FinishDeferredLocked(GLuint name)
{
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        KestLog(3, "ERROR: GL refused texture %s (%dx%d): error 0x%04x!", GetName(), m_Pending.width,
                m_Pending.height, unsigned(error));
        // Frees the copy and discards the refused name, so a failed upload is not tried again on
        // the next frame.
        DropPendingLocked(0);
        SetLoadState(kResourceLoadNone);
        return;
    }
    if (!OnMainThread())
        glFlush();
    m_Pending.name = 0;  // published now: no longer the upload's to delete
    delete[] m_Pending.pixels;
    m_Pending.pixels = nullptr;
    m_Info.GLTextureId.store(int32_t(name));
    SetLoadState(kResourceLoadReady);
}

// Leaves the load state alone; callers change it themselves where needed.
void OpenGLTexture::DropPendingLocked(int contextLost)
{
    delete[] m_Pending.pixels;
    m_Pending.pixels = nullptr;
    // Names die with a lost context, and the same number may already belong to a texture of the
    // new one, so it is only forgotten.
    if (m_Pending.name != 0 && !contextLost)
        DiscardName(m_Pending.name);
    m_Pending.name = 0;
    m_Pending.nextRow = -1;
    m_Pending.started = -1;
}

int OpenGLTexture::DeleteTexture(int contextLost)
{
    KestScopedLock lock(m_UploadLock);
    // A pending upload is cancelled along with its state; otherwise the next frame step would
    // still take the texture for one to be filled.
    if (GetLoadState() == kResourceLoading)
    {
        DropPendingLocked(contextLost);
        SetLoadState(kResourceLoadNone);
    }
    else if (m_Pending.pixels)
    {
        DropPendingLocked(contextLost);
    }
    // The loader counted the bytes when the upload was accepted, also when it was deferred.
    TakeGfxBytes();
    // Taking the name and leaving -1 is one atomic step, so the same name cannot be handed to
    // deletion twice.
    int32_t name = m_Info.GLTextureId.exchange(-1);
    if (name == -1)
        return 1;
    if (!contextLost)
        DiscardName(GLuint(name));
    return 1;
}

int OpenGLTexture::ResumeUpload(int64_t* budget)
{
    // Without this check the step would issue GL calls on a thread that may not use GL.
    if (!IsOnGraphicsThread())
        return 1;
    KestScopedLock lock(m_UploadLock);
    if (GetLoadState() != kResourceLoading)
        return 1;
    return ContinueUploadLocked(budget);
}

void OpenGLTexture::ReleasePendingPixels()
{
    KestScopedLock lock(m_UploadLock);
    // The strips still to be sent come from this copy. Freeing it now would leave the texture
    // loading for good, since ContinueUploadLocked does nothing without pixels.
    if (GetLoadState() == kResourceLoading)
        return;
    delete[] m_Pending.pixels;
    m_Pending.pixels = nullptr;
}

bool OpenGLTexture::HasPendingPixels()
{
    KestScopedLock lock(m_UploadLock);
    return m_Pending.pixels != nullptr;
}

// Waits for the lock, so the row it answers lies between two steps, not in the middle of one.
int OpenGLTexture::GetPendingNextRow()
{
    KestScopedLock lock(m_UploadLock);
    return m_Pending.nextRow;
}

GLuint OpenGLTexture::GetPendingName()
{
    KestScopedLock lock(m_UploadLock);
    return m_Pending.name;
}

int OpenGLTexture::GetPendingFilter()
{
    KestScopedLock lock(m_UploadLock);
    return m_Pending.filter;
}
