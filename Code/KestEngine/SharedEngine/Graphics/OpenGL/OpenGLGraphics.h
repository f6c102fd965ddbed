#pragma once
// The fixed-function OpenGL ES 1.1 graphics system.
//
// [SECTION] OpenGLPendingUploads: what the frame update asks of the managers that defer GL work
// [SECTION] OpenGLGraphics: capabilities, resource creation, frame callbacks, GL state per frame,
//           matrices, scissor and clear, lighting
//
// The platform class derives from this one, owns the eight resource managers and
// passes them to the constructor, and supplies the screen size and orientation. The
// engine calls Init once after the GL context exists and UpdateFrame once per frame
// on the main thread; RegisterFrameCallback may be called from any thread.

#include "KestEngine/Base/Graphics/KestFont.h"       // Required for: the debug text handle
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"  // Required for: the debug primitive handle
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLCapabilities.h"

#include <vector>

class KestResourceManager;

// ---------------------------------------------------------------------------
// [SECTION] OpenGLPendingUploads
// ---------------------------------------------------------------------------

/// A manager that finishes deferred GL work once per frame (uploads, deletions).
class OpenGLPendingUploads
{
public:
    virtual ~OpenGLPendingUploads() {}
    /// Does what it can of the deferred work now and answers how many uploads still wait.
    virtual int GetPendingUploadCount() = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] OpenGLGraphics
// ---------------------------------------------------------------------------

/// The OpenGL ES 1.1 renderer of the graphics system.
class OpenGLGraphics : public KestGraphics
{
public:
    /// Stores the managers (not owned; any may be null): no lock yet, every capability off.
    OpenGLGraphics(KestResourceManager* textures, KestResourceManager* sprites, KestResourceManager* primitives,
                   KestResourceManager* fonts, KestResourceManager* tileMaps, KestResourceManager* meshes,
                   KestResourceManager* skeletons, KestResourceManager* skyBoxes);
    ~OpenGLGraphics() override;

    /// The managers whose per-frame step finishes deferred GL work, asked in this order.
    void SetPendingUploads(OpenGLPendingUploads* textures, OpenGLPendingUploads* tileMaps,
                           OpenGLPendingUploads* primitives);

    /// The managers, the capability flags (read-only), then the base's settings.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Lighting off, state cache reset, lock, capabilities, the graphics profile sections, the
    /// base's Init, then (given primitive and font managers) the debug handles on layer 31.
    /// Answers 0 when the lock or a debug handle cannot be made.
    int Init() override;
    /// Frame callbacks, the frame hook, the default GL state, the draw pass, then the debug
    /// handles are emptied for the next frame. Answers 1.
    int UpdateFrame() override;
    int Update(float time) override
    {
        (void)time;
        return 1;
    }
    /// The texture, sprite, tile-map, primitive and sky-box managers reload, then the base's step.
    int ReloadResources(int mode) override;
    /// The texture manager releases the GPU textures that allow it.
    int ReleaseTextures() override;
    /// The texture manager's usage report (joins with the texture manager).
    int DumpTextureUsage() override;
    int IsReady() override { return 1; }

    int CreateTextureFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle) override;
    int CreateTexture(const char* tag, const char* name, ResourceContainer* handle) override;
    int CreateSpriteFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle) override;
    int CreateSprite(const char* tag, const char* name, ResourceContainer* handle) override;
    /// A sprite resource of the renderer filled with SetFromImageData and added to the sprite
    /// manager; a sprite already held under the name is bound when it shows the same triangles
    /// of the same texture, and refused (0, logged) when another image hashed to its name.
    int CreateSpriteFromImageData(const char* tag, uint32_t key, const KestSpriteImageData& data,
                                  ResourceContainer* handle) override;
    int CreateFont(const char* tag, const char* name, ResourceContainer* handle) override;
    int CreateDefaultPrimitive(const char* tag, ResourceContainer* handle) override;
    int CreatePrimitive(const char* tag, const char* name, ResourceContainer* handle) override;
    int CreateMesh(const char* tag, const char* name, ResourceContainer* handle) override;
    int CreateSkeleton(const char* tag, const char* name, ResourceContainer* handle) override;
    int CreateTileMap(const char* tag, const char* name, ResourceContainer* handle) override;
    int CreateSkyBox(const char* tag, const char* name, ResourceContainer* handle) override;

    /// Loads the base's ambient colour and lights 0..2 into GL.
    void ApplyLighting() override;
    /// Appends a copy of the record under the lock (any thread); 0 for a record with neither part.
    int RegisterFrameCallback(const FrameCallback& record) override;
    /// Erases the records with that event under the lock (any thread).
    int RemoveFrameCallback(const RefHolder* event) override;
    void SetModelViewMatrix(const Matrix4& matrix) override;
    void SetProjectionMatrix(const Matrix4& matrix) override;
    /// Scissor to the rectangle, clear as the viewport says, then its fill square.
    void SetClipRect(const float rect[4], KestViewport* viewport) override;
    void ResetProjection() override;
    /// The main-thread load timers of the font, primitive, sprite, texture and tile-map managers.
    void ResetLoadTimers() override;
    /// One line into the debug text of this frame; nothing while the debug text has no font.
    void PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign, const char* text) override;
    void DebugDrawLine(float x0, float y0, float z0, float x1, float y1, float z1, const uint8_t colour[4]) override;
    void DebugDrawCross(float x, float y, float z, float size, const uint8_t colour[4]) override;
    void DebugDrawNotImplemented() override;
    void DebugDrawRect(float x0, float y0, float z, float x1, float y1, float unused, const uint8_t colour[4],
                       bool outline) override;
    void DebugDrawCircle(float x, float y, float z, float radius, float unused, const uint8_t colour[4],
                         bool outline) override;
    void DebugDrawEllipse(float x, float y, float z, float rx, float ry, float unused0, float unused1,
                          const uint8_t colour[4], bool outline) override;
    void DebugDrawPentagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline) override;
    void DebugDrawHexagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline) override;
    void DebugDrawOctagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline) override;
    /// Prints the statistics overlay into the debug text from the last draw pass's figures.
    void PrintStatistics();

    /// The debug shapes and texts of the current frame, drawn on layer 31 and emptied after each draw pass.
    KestPrimitiveHandle& GetDebugPrimitives() { return m_DebugPrimitives; }
    KestFontHandleT<128, 4096>& GetDebugText() { return m_DebugText; }

    /// The capability flags found by Init.
    const OpenGLCapabilities& GetCapabilities() const { return m_Capabilities; }
    /// Frame callbacks still registered.
    int GetFrameCallbackCount();

private:
    OpenGLGraphics(const OpenGLGraphics&) = delete;
    OpenGLGraphics& operator=(const OpenGLGraphics&) = delete;

    /// The resource of the manager bound to the handle; 0 when none could be had.
    int CreateAndBind(KestResourceManager* manager, const char* tag, const char* name, ResourceContainer* handle);
    int CreateAndBindFromMemory(KestResourceManager* manager, const char* tag, const void* address, size_t size,
                                ResourceContainer* handle);
    bool LockCallbacks();
    void UnlockCallbacks();
    /// Binds and places the debug primitive and debug text handles; false (logged) on failure.
    bool InitDebugHandles();

    KestResourceManager* m_TextureManager;
    KestResourceManager* m_SpriteManager;
    KestResourceManager* m_PrimitiveManager;
    KestResourceManager* m_FontManager;
    KestResourceManager* m_TileMapManager;
    KestResourceManager* m_MeshManager;
    KestResourceManager* m_SkeletonManager;
    KestResourceManager* m_SkyBoxManager;
    OpenGLPendingUploads* m_TextureUploads;
    OpenGLPendingUploads* m_TileMapUploads;
    OpenGLPendingUploads* m_PrimitiveUploads;
    OpenGLCapabilities m_Capabilities;
    std::vector<FrameCallback> m_FrameCallbacks;
    RefHolder m_Lock;  // strong: the platform critical section made at Init
    KestPrimitiveHandle m_DebugPrimitives;
    KestFontHandleT<128, 4096> m_DebugText;
};
