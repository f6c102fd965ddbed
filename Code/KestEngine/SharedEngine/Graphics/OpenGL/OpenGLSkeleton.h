#pragma once
// 2D skeletons on OpenGL ES 1.1: the GL skeleton resource, its per-handle instance and the
// skeleton manager.
//
// [SECTION] OpenGLSkeletonInstance: the animation instance the GL resource makes ('glm2')
// [SECTION] OpenGLSkeletonResource: the draw of a handle's batches
// [SECTION] SkeletonManager: the skeletons of the back end, one per name
//
// The instance rebuilds its vertex list and batches on every step of the handle's timer;
// the draw sends them as they are: one matrix load, the three client arrays, and one
// glDrawArrays per batch, with texture, colour and blend state through the state cache.
// Main thread only.

#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSkeletonInstance
// ---------------------------------------------------------------------------

/// The animation instance of a handle bound to a GL skeleton (type 'glm2').
class OpenGLSkeletonInstance : public KestMesh2DInstance
{
public:
    explicit OpenGLSkeletonInstance(KestMesh2DHandle* owner) : KestMesh2DInstance(owner) {}

    static const TypeId* StaticType();
    virtual const TypeId* GetType() const { return StaticType(); }
};

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSkeletonResource
// ---------------------------------------------------------------------------

/// The 2D skeleton of the OpenGL back end; it is the render object of its handles.
class OpenGLSkeletonResource : public KestMesh2DResource
{
public:
    /// Bytes the skeleton manager counts for every skeleton.
    static const uint64_t kMemoryUsage = 1024;

    OpenGLSkeletonResource() : m_MemoryUsage(kMemoryUsage) {}

    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    /// A new OpenGLSkeletonInstance for the handle.
    KestMesh2DInstance* CreateInstance(KestMesh2DHandle* handle) override;
    /// Nothing to build on the GPU: ready; answers 0.
    int FinishLoad(int reload) override;
    /// Draws the node's batches (RenderObject).
    void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) override;
    /// The draw of one handle: nothing at all (no GL state touched) without batches; else the
    /// handle's world matrix, depth test on without depth writes, and per batch that has a
    /// loaded texture its texture, blending (additive or normal) and triangles, coloured by the
    /// vertices and by the texture's tint. Answers 1.
    virtual int DrawHandle(KestMesh2DHandle* handle);

private:
    uint64_t m_MemoryUsage;
    std::vector<KestMesh2DVertex> m_Tinted;  // a batch's vertices times its texture's tint
};

// ---------------------------------------------------------------------------
// [SECTION] SkeletonManager
// ---------------------------------------------------------------------------

/// The manager of the GL skeletons; keys are the names' full paths. Not listed in the
/// graphics properties.
class SkeletonManager : public GameObjectResourceManager<OpenGLSkeletonResource>
{
public:
    SkeletonManager();
    ~SkeletonManager() override;
};

/// A new skeleton manager, for the platform graphics system's table of manager factories.
KestResourceManager* CreateSkeletonManager();
