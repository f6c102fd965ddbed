#pragma once
// Sky boxes on OpenGL ES 1.1: the GL sky-box resource and its manager.
//
// [SECTION] OpenGLSkyBoxResource: the two vertex tables, the buffer object and the draw
// [SECTION] SkyBoxManager: the sky boxes of the back end, one per folder
//
// The box is a cube from -500 to 500 on every axis, two triangles per face, faces in the
// order +y, -x, +z, +x, -z, -y (the face files' order). Six face textures draw each face
// with the whole of its texture; one all-faces texture is read as a 4 x 3 cross:
//
//        +y
//    -x  +z  +x  -z
//        -y
//
// The cube is drawn around the current camera's position with depth test and depth
// writes off, so it must be drawn before the scenery it sits behind. With buffer objects
// in use the table of the box's form lives in one buffer; otherwise the draw points GL at
// the static table. Main thread only.

#include "KestEngine/Base/Graphics/KestSkyBox.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <epoxy/gl.h>  // Required for: GLuint

#include <cstdint>

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSkyBoxResource
// ---------------------------------------------------------------------------

/// What the sky-box draws of the process did, for the statistics and for tests.
struct OpenGLSkyBoxDrawStats
{
    int boxesDrawn;   ///< draws that reached GL
    int drawCalls;    ///< glDrawArrays calls of the last draw
    int vertices;     ///< vertices of the last draw
};

/// The sky box of the OpenGL back end.
class OpenGLSkyBoxResource : public KestSkyBoxResource
{
public:
    /// Bytes the sky-box manager counts for every box.
    static const uint64_t kMemoryUsage = 1024;
    /// Half the cube's edge.
    static constexpr float kHalfSize = 500.0f;
    enum
    {
        kVertexCount = 36,
        kVertexBytes = 20,  ///< x, y, z, u, v as floats
        kFaceBytes = 6 * kVertexBytes,
        kTableBytes = kVertexCount * kVertexBytes,
    };

    /// The manager's defaults: 1024 bytes, no buffer object.
    OpenGLSkyBoxResource();
    /// Deletes the buffer object (queued for the main thread when destroyed off it).
    ~OpenGLSkyBoxResource() override;

    /// None: a sky box keeps nothing per handle.
    RefCounted* CreateInstance(ResourceContainer* handle) override;
    /// The GL rebuild: reload 1 forgets the buffer name (the context that had it is gone).
    /// With buffer objects in use, on a graphics thread, names a buffer when there is none
    /// and uploads the table of the box's form into it. Answers 1.
    int FinishLoad(int reload) override;
    /// The render object's draw: DrawSkyBox.
    void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) override;
    /// Draws the box around the current camera with the node's world matrix and tint: one
    /// draw of 36 vertices for the all-faces texture, else six of six vertices. Answers 0
    /// (nothing drawn) without a current camera, else 1.
    virtual int DrawSkyBox(RenderNode* node);

    /// The buffer object's name, or -1.
    int GetBuffer() const { return m_Buffer; }

    /// The six-texture table: every face uses its whole texture.
    static const float* GetSixTextureTable();
    /// The single-texture table: every face uses its cell of the cross.
    static const float* GetSingleTextureTable();
    /// The figures of the draws so far (process-wide, main thread).
    static const OpenGLSkyBoxDrawStats& GetDrawStats();

private:
    int32_t m_Buffer;  // -1 none
};

// ---------------------------------------------------------------------------
// [SECTION] SkyBoxManager
// ---------------------------------------------------------------------------

/// The manager of the GL sky boxes ("Sky Box Manager"); keys are the folders' full paths.
class SkyBoxManager : public GameObjectResourceManager<OpenGLSkyBoxResource>
{
public:
    SkyBoxManager();
    ~SkyBoxManager() override;
};

/// A new sky-box manager, for the platform graphics system's table of manager factories.
KestResourceManager* CreateSkyBoxManager();
