#pragma once
// The GL half of the texture resource: format mapping, filters, the three ways an
// upload goes and the deletion of GL texture names from any thread.
//
// [SECTION] Format mapping and filters
// [SECTION] PendingGLDeletes: names whose deletion waits for the main thread
// [SECTION] OpenGLTexture
//
// Which way an upload goes depends on the calling thread:
//   main thread (or no main thread recorded)  one glTexImage2D with the pixels;
//   another registered graphics thread        glTexImage2D without pixels, then strips
//                                             of 65536 pixels with a 60 Hz frame's
//                                             sleep before each, then glFlush;
//   any other thread                          a copy of the pixels waits in the texture
//                                             and the texture manager's frame step sends
//                                             it in strips of 16384 pixels within its
//                                             30 ms budget per frame.
// Until the last row is sent the texture's published name stays -1, so drawing never
// sees half a texture. Deleting from a thread other than the main thread queues the
// name; the manager's frame step unbinds it from every unit and deletes it.
//
// Compressed data (PVRTC, ATITC, ETC1, S3TC) goes up in one call per mip level: the
// levels the data holds when it holds the whole chain, else the top level only.

#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include <epoxy/gl.h>  // Required for: GL ES 1.1 types and enums

#include <cstdint>

// ---------------------------------------------------------------------------
// [SECTION] Format mapping and filters
// ---------------------------------------------------------------------------

/// The GL formats of a texture. Compressed: the internal format from the FourCC (format and
/// type 0, bytes per pixel 0). Uncompressed: internal format = format from the channel count
/// (1 is GL_ALPHA for an "AlphaTexture", else GL_LUMINANCE), type and bytes per pixel from
/// the pixel kind (1-4 bytes, 5 is 5-6-5, 6 is 4-4-4-4). 1, or 0 for a value outside the tables.
int TextureFormatFromFourCC(int compressed, uint32_t fourcc, int channels, int kind, int format,
                            GLenum* internalFormat, GLenum* glFormat, GLenum* type, int* bytesPerPixel);

/// Binds the name on unit 0 (through the state cache) with clamped wrapping and the filter's
/// magnification, minification and mipmap generation. 1, or 0 for a filter outside 0-2
/// (the filters are then left as they are).
int SetTextureFilter(GLuint name, int filter);

/// Bytes of one level of block-compressed data of that size; 0 for an unknown FourCC.
uint64_t CompressedLevelSize(uint32_t fourcc, int width, int height);

// ---------------------------------------------------------------------------
// [SECTION] PendingGLDeletes
// ---------------------------------------------------------------------------

/// Queues a GL texture name for deletion by the main thread (any thread; under the list's lock).
void QueuePendingGLDelete(GLuint name);
/// Main thread: unbinds every queued name from the units that hold it (binding 0 there and
/// in the cache), deletes them all with one call and empties the list. Answers how many.
int ProcessPendingGLDeletes();
/// Names waiting in the list.
int GetPendingGLDeleteCount();

// ---------------------------------------------------------------------------
// [SECTION] OpenGLTexture
// ---------------------------------------------------------------------------

/// The texture resource of the OpenGL back end.
class OpenGLTexture : public KestTextureResource
{
public:
    enum
    {
        /// Pixels per strip of an upload from another registered graphics thread.
        kThreadStripPixels = 65536,
        /// Pixels per strip of a deferred upload continued by the main thread.
        kDeferredStripPixels = 16384,
        /// Microseconds an upload on another graphics thread sleeps before each strip.
        kThreadStripSleep = 16666,
    };

    /// No GPU texture, nothing pending, stored filter -1.
    OpenGLTexture();
    /// Gives the GPU texture back (DeleteTexture(0)) and frees pending pixels.
    ~OpenGLTexture() override;

    /// See KestTextureResource. On a thread that may not use GL the pixels are copied and the
    /// upload waits (load state 1); a texture in state 1 on a graphics thread continues it.
    int UploadTexture(const uint8_t* data, int width, int height, int channels, int kind, uint32_t fourcc,
                      uint8_t compressed, uint64_t dataSize, int filter, int64_t* budget) override;
    /// Drops a pending upload (with the GL name it was filling) and the published name: deleted
    /// at once on the main thread, queued from any other, forgotten when the context is lost.
    /// The texture's bytes leave the "Gfx memory Usage" counter. Answers 1.
    int DeleteTexture(int contextLost) override;
    /// One step of a deferred upload (state 1): the GL name and its storage first, then strips
    /// of rows while the call has spent less than *budget ticks. Answers 1.
    virtual int ContinueUpload(int64_t* budget);

    /// The manager's frame step: UploadTexture with the stored parameters (graphics threads only).
    int ResumeUpload(int64_t* budget);
    /// Frees the copy of the pixels a deferred upload kept, once nothing needs it.
    void ReleasePendingPixels();

    /// Whether a copy of pixels waits; the next row a deferred upload sends (-1 before it started).
    bool HasPendingPixels();
    int GetPendingNextRow();
    /// The GL name a deferred upload is filling (0 when none).
    GLuint GetPendingName();
    /// The filter stored with a deferred upload (-1 when none was stored).
    int GetPendingFilter();

private:
    OpenGLTexture(const OpenGLTexture&) = delete;
    OpenGLTexture& operator=(const OpenGLTexture&) = delete;

    struct PendingUpload
    {
        uint8_t* pixels;    // new[], owned
        int32_t width;
        int32_t height;
        int32_t channels;
        int32_t kind;
        uint32_t fourcc;
        uint8_t compressed;
        uint64_t dataSize;
        int32_t filter;
        int32_t nextRow;    // -1 before the deferred upload started
        int32_t started;    // -1 together with nextRow
        GLuint name;        // being filled; published when complete
    };

    int ContinueUploadLocked(int64_t* budget);
    /// Makes the pixels a GL texture now; the name is published on success. 1 or 0.
    int UploadNowLocked(const uint8_t* data, int width, int height, int channels, int kind, uint32_t fourcc,
                        uint8_t compressed, uint64_t dataSize, int filter);
    /// Publishes the finished name of a deferred upload and frees the copy.
    void FinishDeferredLocked(GLuint name);
    /// Drops the pending record: pixels freed, the GL name being filled deleted unless the
    /// context is lost.
    void DropPendingLocked(int contextLost);
    void ClearPendingRecord();

    PendingUpload m_Pending;
    KestLazyCriticalSection m_UploadLock;  // the pending record, the load state changes and the name
};
