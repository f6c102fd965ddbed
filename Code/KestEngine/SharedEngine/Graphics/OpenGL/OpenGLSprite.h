#pragma once
// Sprites on OpenGL ES 1.1: the GL half of the sprite sheet and the per-handle frame quads.
//
// [SECTION] OpenGLSpriteQuads: one textured quad per sheet frame, placed around the pivot
// [SECTION] DrawSpriteQuad: one frame (or an image-data sprite's triangles) from client arrays
// [SECTION] OpenGLSpriteResource: render object, instances, colour, blending and depth per draw
// [SECTION] SpriteManager: the sheets of the back end, one per name
//
// Every handle bound to a sheet gets its own quads, computed once from the sheet's frame
// table, the handle's pivot and flip settings, and recomputed only when the pivot or the
// pixel mode changes. Drawing a frame is then a matrix load, a scale, the array pointers
// and one draw call of four vertices; texture, colour and blend state go through the
// state cache, so sprites that share them cost nothing more. Main thread only.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"

#include <epoxy/gl.h>  // Required for: GLenum, GLuint

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSpriteQuads
// ---------------------------------------------------------------------------

/// The quads of one sprite handle (type 'glsd'): 4 vertices per frame, frame i at vertex 4i.
class OpenGLSpriteQuads : public KestSpriteInstance
{
public:
    static const TypeId* StaticType();
    virtual const TypeId* GetType() const { return StaticType(); }

    /// Texture coordinates for every frame and positions around the handle's pivot.
    explicit OpenGLSpriteQuads(KestSpriteHandle* handle);
    ~OpenGLSpriteQuads() override;

    /// Vertices a handle's quads hold: 0 for an image-data sprite, 4 without a sheet, else 4 per
    /// frame the sheet draws (its start frame and frame count).
    static int VertexCount(KestSpriteHandle* handle);
    /// Frames the quads of a sheet cover: frames before the start frame are kept so that the
    /// frame drawn (current + start) indexes its own quad.
    static int QuadFrameCount(const SpriteInfo* sheet);

    /// Recomputes the positions (nothing for an image-data sprite).
    virtual void Refresh();
    /// Moves the origin to minus the pivot and refreshes, unless it is already there (2^-23).
    virtual void SetOrigin(float pivotX, float pivotY);
    /// A changed pixel mode is stored and the positions refreshed.
    virtual void SetPixelModeFlag(bool onePixel);

    // -- KestSpriteInstance ------------------------------------------------------------
    void Rebuild(int reload) override;
    void SetPivot(float x, float y) override { SetOrigin(x, y); }
    void SetPixelMode(bool onePixel) override { SetPixelModeFlag(onePixel); }

    /// Places the quads of the frames the sheet and its texture share; 0 without a sheet or
    /// texture description, else 1.
    int RebuildPositions();

    const std::vector<KestSpriteVertex>& GetVertices() const { return m_Vertices; }
    int GetFrameCount() const { return int(m_Vertices.size() / 4u); }
    float GetOriginX() const { return m_OriginX; }
    float GetOriginY() const { return m_OriginY; }
    bool IsPixelMode() const { return m_bPixelMode != 0; }
    /// Times the positions were computed (construction included).
    int GetRebuildCount() const { return m_RebuildCount; }

private:
    OpenGLSpriteQuads(const OpenGLSpriteQuads&) = delete;
    OpenGLSpriteQuads& operator=(const OpenGLSpriteQuads&) = delete;

    void BuildTextureCoordinates(const TextureInfo* texture);

    float m_OriginX;
    float m_OriginY;
    float m_FrameBorder;
    float m_InvScaleX;
    float m_InvScaleY;
    uint8_t m_bFlipX;
    uint8_t m_bFlipY;
    uint8_t m_bPixelMode;
    KestWeakRef<KestSpriteHandle> m_Handle;
    std::vector<KestSpriteVertex> m_Vertices;
    GLuint m_BufferNames[2];  // never created: quads draw from client arrays
    int m_RebuildCount;
};

// ---------------------------------------------------------------------------
// [SECTION] DrawSpriteQuad
// ---------------------------------------------------------------------------

/// Draws count vertices from vertex 4 x frame on (positions and texture coordinates at stride
/// 20) in the GL primitive mode, texturing on unit 0 with an identity texture matrix.
void DrawSpriteQuad(const KestSpriteVertex* vertices, int count, GLenum mode, int frame);

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSpriteResource
// ---------------------------------------------------------------------------

/// The sprite sheet of the OpenGL back end, and the render object of its handles.
class OpenGLSpriteResource : public KestSpriteResource, public RenderObject
{
public:
    /// Bytes the sprite manager counts for every sheet.
    static const uint64_t kMemoryUsage = 1024;

    /// The manager's defaults: 1024 bytes, one frame, animated, not flipped.
    OpenGLSpriteResource();
    ~OpenGLSpriteResource() override;

    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    /// New quads for the handle.
    KestSpriteInstance* CreateInstance(KestSpriteHandle* handle) override;
    /// The resource's own load state becomes ready; answers 0.
    int MarkReady(int reload) override;
    /// Draws the node's current frame (RenderObject).
    void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) override;
    /// The draw of one handle; answers 1.
    int DrawHandle(RenderNode* node);

private:
    uint64_t m_MemoryUsage;
};

// ---------------------------------------------------------------------------
// [SECTION] SpriteManager
// ---------------------------------------------------------------------------

/// The manager of the GL sprite sheets ("Sprite Manager"); keys are the names' full paths.
class SpriteManager : public GameObjectResourceManager<OpenGLSpriteResource>
{
public:
    SpriteManager();
    ~SpriteManager() override;

    /// The per-frame step the platform graphics system calls: nothing to do. Answers 1.
    int Update() { return 1; }
};

/// Builds a sprite manager on the heap (the platform's factory of the sprite slot).
KestResourceManager* CreateSpriteManager();
