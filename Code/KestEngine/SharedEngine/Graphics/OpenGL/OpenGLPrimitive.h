#pragma once
// The GL half of the primitive resource: per-handle vertex data, its rebuild, buffer
// objects and the draw.
//
// [SECTION] Shape templates: the renderer's own unit shapes with normals
// [SECTION] OpenGLPrimitiveData: the vertices of one handle
// [SECTION] OpenGLPrimitiveResource: rebuild and draw
// [SECTION] PrimitiveManager: the primitive resources and the deferred buffer deletions
//
// A handle's shapes become one array of 28-byte vertices: first the fill triangles of
// every shape in list order, then the outline segments. The array is rebuilt only when
// the handle's geometry changed, its colour (tint times opacity) changed or its lighting
// model changed; a colour-only change rewrites the colours and keeps positions and normals.
// Colours are stored premultiplied by alpha and clamped to 0..255.

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"

#include <epoxy/gl.h>  // Required for: GL ES 1.1 types

#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] Shape templates
// ---------------------------------------------------------------------------

/// One vertex as the renderer draws it: position, normal, colour bytes premultiplied by alpha.
struct OpenGLPrimitiveVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint8_t r, g, b, a;
};
static_assert(sizeof(OpenGLPrimitiveVertex) == 28, "primitive vertices are drawn at a stride of 28 bytes");

/// The fill (triangle list) or edge (line list) template of a PrimType 0..7; null with count 0
/// for shapes without one. Built once, on first use.
const OpenGLPrimitiveVertex* GetPrimitiveTemplate(int primType, bool fill, int* count);
/// Vertices a shape contributes for its fill and its edge (0 for types without them).
int GetPrimitiveFillCount(int primType, int freeVertexCount);
int GetPrimitiveEdgeCount(int primType);

/// A colour channel as a vertex byte: value x 255, truncated, held to 0..255.
uint8_t PrimitiveColourByte(float value);

// ---------------------------------------------------------------------------
// [SECTION] OpenGLPrimitiveData
// ---------------------------------------------------------------------------

/// The vertices of one primitive handle (its instance), with the state they were built from.
class OpenGLPrimitiveData : public RefCounted
{
public:
    OpenGLPrimitiveData();
    /// The buffer goes at once on a graphics thread, else waits for the primitive manager's
    /// frame step; the vertex array's room is kept for the next record.
    ~OpenGLPrimitiveData() override;

    /// Records come and go with their handles, on any thread: the memory of a deleted record,
    /// with the room of its vertex array, waits for the next record.
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);
    /// Deleted records kept at most, each its memory with its vertex room (beyond them a
    /// deleted record's are freed).
    static constexpr int kMaxSpareRecords = 64;
    /// A record for a new handle, in a deleted record's memory and with that record's vertex
    /// room when one is kept.
    static OpenGLPrimitiveData* Make();
    static int GetSpareRecordCount();
    /// Frees the kept records' memory and vertex rooms (the primitive manager's end; process exit).
    static void ReleaseSpareRecords();

    std::vector<OpenGLPrimitiveVertex> m_Vertices;
    GLuint m_BufferName;  ///< 0 when none
    float m_BuiltColour[4];
    int32_t m_BuiltLightingModel;
    uint8_t m_bFillBlend;
    uint8_t m_bEdgeBlend;
    int32_t m_FillCount;
    int32_t m_EdgeCount;

private:
    /// Deletes the buffer now on a graphics thread, else queues it for the manager's frame step.
    void ReleaseBuffer();
};

// ---------------------------------------------------------------------------
// [SECTION] OpenGLPrimitiveResource
// ---------------------------------------------------------------------------

/// The primitive resource of the OpenGL back end; also the draw interface of its handles.
class OpenGLPrimitiveResource : public KestPrimitiveResource, public RenderObject
{
public:
    enum
    {
        kMemoryUsage = 1024,
    };

    OpenGLPrimitiveResource();
    ~OpenGLPrimitiveResource() override;

    /// A new vertex record for the handle.
    RefCounted* CreateInstance(ResourceContainer* handle) override;
    /// Flag 1 (the GL context came back): every bound handle that is not stopped forgets its
    /// buffer name and, with buffer objects in use, gets a new one. Load state 2; answers 1.
    int BuildData(int flag) override;
    RenderObject* GetRenderObject() override { return this; }

    /// RenderObject: DrawHandle.
    void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) override;
    /// Draws the handle's shapes; 0 when it has no vertex record, else 1.
    int DrawHandle(KestPrimitiveHandle* handle);
    /// Rebuilds the handle's vertices for the colour (and its buffer when buffer objects are used).
    void RebuildVertices(KestPrimitiveHandle* handle, OpenGLPrimitiveData* data, const float colour[4]);

    /// Draw calls made by this process's primitive draws (a statistic for tests and benchmarks).
    static int GetDrawCallCount();
    static void ResetDrawCallCount();
};

/// Queues a buffer name for deletion by the primitive manager's next frame step (any thread).
void QueuePrimitiveBufferDelete(GLuint name);
/// Main thread: deletes every queued buffer name with one call; answers how many.
int ProcessPendingPrimitiveBufferDeletes();
int GetPendingPrimitiveBufferDeleteCount();

// ---------------------------------------------------------------------------
// [SECTION] PrimitiveManager
// ---------------------------------------------------------------------------

/// The manager of the GL primitives ("Primitive Manager"); keys are the names' full paths.
class PrimitiveManager : public GameObjectResourceManager<OpenGLPrimitiveResource>, public OpenGLPendingUploads
{
public:
    PrimitiveManager();
    ~PrimitiveManager() override;

    /// Deletes the buffers queued for deletion; answers 0 (primitives never hold up a frame).
    int ProcessDeferred();
    int GetPendingUploadCount() override { return ProcessDeferred(); }
};
