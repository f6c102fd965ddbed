#pragma once
// The engine's graphics system interface.
//
// [SECTION] Render layers: the numbers of the special layers (the lists are RenderLayerSet's)
// [SECTION] KestViewport: a screen rectangle with its cameras
// [SECTION] Frame callbacks: what a loader thread waits on while GL uploads finish
// [SECTION] KestGraphics: creation of graphics resources, the draw pass, cameras,
//           lighting, settings and capabilities
// [SECTION] Helpers: bounded formatting, unit shapes
//
// KestGraphics is abstract. The renderer (OpenGLGraphics) derives from it and does the
// GL work and owns the resource managers; the platform class derives from the renderer
// and supplies the screen size, content scale and orientation. The engine core holds
// the one instance and calls Init once and UpdateFrame once per frame. Operations the
// renderer supplies have bodies here that do nothing or refuse, so a system without a
// renderer (tests, tools) still draws its layers through the cameras.
//
// Threads: everything runs on the main thread except the layer lists, which render
// nodes may enter or leave from a loader thread while the draw pass walks them, so
// each list has its own lock. A viewport's camera list is locked by its own lock.
// Locks are taken in the order camera list, then layer list.

#include "KestEngine/Base/Graphics/KestRenderNode.h"  // Required for: RenderLayerSet, RenderNode
#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

class KestGraphics;
class KestTextureResource;
struct KestSpriteVertex;

/// Triangles of one texture to be shown as a sprite (CreateSpriteFromImageData).
struct KestSpriteImageData
{
    KestTextureResource* texture;
    const KestSpriteVertex* vertices;
    int vertexCount;
};

// ---------------------------------------------------------------------------
// [SECTION] Render layers
// ---------------------------------------------------------------------------

enum
{
    /// Render layers 0..31 have a draw list; a node on a higher layer is never drawn.
    kRenderLayerCount = 32,
    /// Layers of the built-in cameras 0, 1 and 2; 31 also holds the debug overlay.
    kRenderLayerCamera0 = 29,
    kRenderLayerCamera1 = 30,
    kRenderLayerDebug = 31,
};

// ---------------------------------------------------------------------------
// [SECTION] KestViewport
// ---------------------------------------------------------------------------

/// A rectangle of the screen (normalised device coordinates) drawn through its cameras.
/// Play activates it (it joins the graphics system's active viewports, in front),
/// Pause deactivates it.
class KestViewport : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('v', 'i', 'e', 'w')

    /// A full-screen viewport of the engine's graphics system; clears depth only.
    KestViewport();
    /// A viewport of the given graphics system (the system's own default viewport).
    explicit KestViewport(KestGraphics* graphics);
    /// Deactivates, then releases the cameras.
    ~KestViewport() override;
    /// Registers 'view' (a scene-node type); called once by the engine's start-up registration.
    static bool RegisterType();

    /// The scene node's handling; 'refr' then rebuilds the viewport matrix and answers 1.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// SetActive(true).
    void Play() override;
    /// SetActive(false).
    void Pause() override;

    /// Joins (at the front) or leaves the graphics system's active viewports; answers the flag.
    bool SetActive(bool active);
    bool IsActive() const { return m_bActive; }

    /// Appends a camera (strong reference) under the camera list's lock.
    void AddCamera(KestCamera* camera);
    RefList<KestCamera>& GetCameras() { return m_Cameras; }

    /// The rectangle in normalised device coordinates (-1..1); 'refr' rebuilds the matrix.
    void SetRect(float top, float bottom, float left, float right);
    float GetTop() const { return m_Top; }
    float GetBottom() const { return m_Bottom; }
    float GetLeft() const { return m_Left; }
    float GetRight() const { return m_Right; }

    /// Each stores the flag and, only when the flag is set, the value.
    void SetClearColour(bool enabled, const float colour[4]);
    void SetClearDepth(bool enabled, float depth);
    void SetClearStencil(bool enabled, int value);
    /// Each writes the value and answers the flag.
    bool GetClearColour(float colour[4]) const;
    bool GetClearDepth(float* depth) const;
    bool GetClearStencil(int* value) const;
    /// A filled square of half size extent drawn over the viewport after clearing.
    void SetFill(bool enabled, int extent, const float colour[4]);
    bool IsFillEnabled() const { return m_bFillEnabled; }
    void GetFill(float colour[4], int* extent) const;

    /// Screen-pixel rectangle {top, bottom, left, right} after the global transform.
    const float* GetClipRect() const { return m_ClipRect; }
    const Matrix4& GetViewportMatrix() const { return m_ViewportMatrix; }
    /// ViewportMatrix x global transform.
    const Matrix4& GetDrawMatrix() const { return m_DrawMatrix; }

    /// Clip rectangle from the rectangle's corners under the transform (screen size of
    /// kind 4), then DrawMatrix := ViewportMatrix x transform.
    void ApplyGlobalTransform(const Matrix4& transform);

private:
    friend class KestGraphics;

    /// The graphics system this viewport belongs to: the given one, else the engine's.
    KestGraphics* GetGraphicsSystem() const;

    RefList<KestCamera> m_Cameras;
    bool m_bActive;
    float m_Top;
    float m_Bottom;
    float m_Left;
    float m_Right;
    float m_ClipRect[4];  // top, bottom, left, right in pixels
    Matrix4 m_ViewportMatrix;
    Matrix4 m_DrawMatrix;
    bool m_bClearColourEnabled;
    bool m_bClearDepthEnabled;
    bool m_bClearStencilEnabled;
    float m_ClearColour[4];
    float m_ClearDepth;
    int32_t m_ClearStencil;
    bool m_bFillEnabled;
    int32_t m_FillExtent;
    float m_FillColour[4];
    KestGraphics* m_Graphics;  // null: the engine's
    KestGraphics* m_ActiveIn;  // the system whose active list holds this viewport
};

// ---------------------------------------------------------------------------
// [SECTION] Frame callbacks
// ---------------------------------------------------------------------------

/// Told the number of GL uploads still pending, once per frame.
typedef void (*FrameCallbackFunction)(int pendingUploads);

/// A frame callback: any thread registers one and may wait on its event; the frame
/// update calls the function every frame and, in the first frame with nothing pending,
/// signals the event and forgets the record.
struct FrameCallback
{
    /// Holder of a KestEventBase to signal, or null. The caller keeps it alive until signalled.
    RefHolder* event;
    /// Function of the pending count, or null.
    FrameCallbackFunction function;
};

// ---------------------------------------------------------------------------
// [SECTION] KestGraphics
// ---------------------------------------------------------------------------

/// The engine's graphics system.
class KestGraphics : public KestNode
{
public:
    KestGraphics();
    ~KestGraphics() override;

    /// The settings ("TexPack Size" and the switches); the renderer visits its own first.
    void VisitProperties(PropertyVisitor* visitor) override;

    // -- Start-up and frame ----------------------------------------------------

    /// One-time set-up after the renderer has stored its capabilities: unit shapes,
    /// cameras, global transform. Answers 1.
    virtual int Init();
    /// End of frame: the draw pass of every active viewport. Answers 1.
    virtual int UpdateFrame();
    /// Per-frame update with the engine's running time in seconds.
    virtual int Update(float time) = 0;
    /// Reloads what the renderer lost with the GL context (mode from the engine), then
    /// calls ReloadHook when set. Answers 1.
    virtual int ReloadResources(int mode);
    /// Releases the GPU textures that may be released; the resources stay.
    virtual int ReleaseTextures() = 0;
    /// Writes the texture-usage report.
    virtual int DumpTextureUsage() = 0;
    /// 1 when the renderer can draw now; its frame update does nothing otherwise.
    virtual int IsReady() { return 1; }

    // -- Creation of graphics resources ----------------------------------------
    // Each is given the caller's allocation tag, the name (or memory block) and the
    // handle to bind; answers 1 when the resource was had and bound, else 0 and the
    // handle stays without a resource. Here, without a renderer, each logs and answers 0.

    virtual int CreateTextureFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle);
    virtual int CreateTexture(const char* tag, const char* name, ResourceContainer* handle);
    virtual int CreateSpriteFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle);
    /// Also applies the sheet's defaults to the sprite handle.
    virtual int CreateSprite(const char* tag, const char* name, ResourceContainer* handle);
    /// A sprite resource drawing the given triangles of a texture, named "Sprite:0x%x" after a
    /// hash of the vertices' bytes and of the key; the sheet settings are not applied.
    virtual int CreateSpriteFromImageData(const char* tag, uint32_t key, const KestSpriteImageData& data,
                                          ResourceContainer* handle);
    /// Gives the handle sort priority 100000; logs "Failed to load font %s!" on failure.
    virtual int CreateFont(const char* tag, const char* name, ResourceContainer* handle);
    /// The primitive resource "DefaultPrim"; sort priority 100000.
    virtual int CreateDefaultPrimitive(const char* tag, ResourceContainer* handle);
    /// Sort priority 100000.
    virtual int CreatePrimitive(const char* tag, const char* name, ResourceContainer* handle);
    virtual int CreateMesh(const char* tag, const char* name, ResourceContainer* handle);
    /// The 2D skeleton resource.
    virtual int CreateSkeleton(const char* tag, const char* name, ResourceContainer* handle);
    virtual int CreateTileMap(const char* tag, const char* name, ResourceContainer* handle);
    virtual int CreateSkyBox(const char* tag, const char* name, ResourceContainer* handle);

    // -- Lighting ----------------------------------------------------------------
    // Light indexes are 0, 1 or 2; others are refused with a log line.

    /// Loads the lighting state into the renderer; nothing here.
    virtual void ApplyLighting() {}
    virtual void EnableLight(int index);
    virtual void DisableLight(int index);
    virtual void SetAmbientColour(const float colour[4]);
    virtual const float* GetAmbientColour() const { return m_AmbientColour; }
    virtual void SetLightPosition(int index, const float position[4]);
    virtual const float* GetLightPosition(int index) const;
    virtual void SetLightAmbient(int index, const float colour[4]);
    virtual const float* GetLightAmbient(int index) const;
    virtual void SetLightDiffuse(int index, const float colour[4]);
    virtual const float* GetLightDiffuse(int index) const;
    bool IsLightEnabled(int index) const { return index >= 0 && index < kLightCount && m_bLightEnabled[index]; }

    // -- Screen, orientation, threads ---------------------------------------------

    /// Screen size in pixels; callers pass kind 0, 1, 4 or 5.
    virtual int GetScreenWidth(int kind) = 0;
    virtual int GetScreenHeight(int kind) = 0;
    /// Pixels per screen unit: 1.0, or 2.0 on a high-density screen.
    virtual float GetContentScale() { return 1.0f; }
    /// Stores the device orientation (0 landscape left, 1 landscape right, 2 portrait,
    /// 3 portrait upside down), re-applies the global transform and refits the cameras.
    virtual void SetOrientation(int orientation);
    virtual int GetOrientation() const { return m_Orientation; }
    /// 1 when the calling thread may touch graphics objects: before the engine knows its
    /// main thread, on the main thread, or on a thread listed in GraphicsThreads.
    virtual int IsGraphicsThread();

    // -- Renderer operations the draw pass calls -----------------------------------
    // The renderer does the work; without one they do nothing.

    /// Adds a frame callback; any thread may call it. Answers 1 when it was added (0 here).
    virtual int RegisterFrameCallback(const FrameCallback& record);
    /// Forgets the callbacks registered with that event holder, for a waiter that stops waiting
    /// before its event is signalled; any thread. The number forgotten (0 here).
    virtual int RemoveFrameCallback(const RefHolder* event)
    {
        (void)event;
        return 0;
    }
    virtual void SetModelViewMatrix(const Matrix4& matrix) { (void)matrix; }
    virtual void SetProjectionMatrix(const Matrix4& matrix) { (void)matrix; }
    /// Scissors to the pixel rectangle {top, bottom, left, right}, clears and fills as the viewport says.
    virtual void SetClipRect(const float rect[4], KestViewport* viewport)
    {
        (void)rect;
        (void)viewport;
    }
    /// SetProjectionMatrix(global transform).
    virtual void ResetProjection() { SetProjectionMatrix(m_GlobalTransform); }
    /// Resets the load timers of the renderer's managers.
    virtual void ResetLoadTimers() {}

    /// Prints one line of the engine's debug overlay with the debug font, at (x, y) in the
    /// debug layer's pixels (origin bottom left), colour as bytes, horizontal and vertical
    /// alignment codes. Until the debug text handle exists this prints nothing.
    virtual void PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign, const char* text);

    // -- Debug drawing ----------------------------------------------------------------
    // Shapes for one frame on the debug layer (pixels of its camera, colour bytes RGBA);
    // the renderer adds them to its debug primitives. Without one they draw nothing.

    virtual void DebugDrawLine(float x0, float y0, float z0, float x1, float y1, float z1, const uint8_t colour[4])
    {
        (void)x0, (void)y0, (void)z0, (void)x1, (void)y1, (void)z1, (void)colour;
    }
    virtual void DebugDrawCross(float x, float y, float z, float size, const uint8_t colour[4])
    {
        (void)x, (void)y, (void)z, (void)size, (void)colour;
    }
    virtual void DebugDrawNotImplemented() {}
    virtual void DebugDrawRect(float x0, float y0, float z, float x1, float y1, float unused, const uint8_t colour[4],
                               bool outline)
    {
        (void)x0, (void)y0, (void)z, (void)x1, (void)y1, (void)unused, (void)colour, (void)outline;
    }
    virtual void DebugDrawCircle(float x, float y, float z, float radius, float unused, const uint8_t colour[4],
                                 bool outline)
    {
        (void)x, (void)y, (void)z, (void)radius, (void)unused, (void)colour, (void)outline;
    }
    virtual void DebugDrawEllipse(float x, float y, float z, float rx, float ry, float unused0, float unused1,
                                  const uint8_t colour[4], bool outline)
    {
        (void)x, (void)y, (void)z, (void)rx, (void)ry, (void)unused0, (void)unused1, (void)colour, (void)outline;
    }
    virtual void DebugDrawPentagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline)
    {
        (void)x, (void)y, (void)z, (void)radius, (void)colour, (void)outline;
    }
    virtual void DebugDrawHexagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline)
    {
        (void)x, (void)y, (void)z, (void)radius, (void)colour, (void)outline;
    }
    virtual void DebugDrawOctagon(float x, float y, float z, float radius, const uint8_t colour[4], bool outline)
    {
        (void)x, (void)y, (void)z, (void)radius, (void)colour, (void)outline;
    }

    // -- Cameras, viewports, global transform --------------------------------------

    /// The built-in cameras' set-up (first call) and their fit to the screen (every call).
    void InitCameras();
    /// The camera being drawn; null outside the draw pass.
    KestCamera* GetCurrentCamera() const { return m_CurrentCamera; }
    /// Built-in camera 0, 1 or 2 (null for another index).
    KestCamera* GetCamera(int index);
    KestViewport* GetDefaultViewport() { return &m_DefaultViewport; }
    /// The active viewports in drawing order.
    const std::vector<KestViewport*>& GetActiveViewports() const { return m_ActiveViewports; }
    /// Stores the transform and applies it to every active viewport.
    void SetGlobalTransform(const Matrix4& transform);
    const Matrix4& GetGlobalTransform() const { return m_GlobalTransform; }

    // -- Render layers ---------------------------------------------------------------
    // The system owns the process's draw lists and installs them (RenderLayerSet) at
    // construction when none is installed, and at Init in any case.

    /// The draw list of a layer, or null above 31.
    RenderLayerList* GetLayerList(uint32_t layer) { return m_LayerLists.GetList(layer); }
    RenderLayerSet& GetLayerSet() { return m_LayerLists; }
    /// Added by render nodes to every layer and priority they are given; 0 here.
    int GetLayerOffset() const { return m_LayerLists.GetLayerOffset(); }
    int GetPriorityOffset() const { return m_LayerLists.GetPriorityOffset(); }
    /// Draws one layer's list: visible, playing, ready nodes with a render object, tested
    /// against the view when clip is set (counted drawn or clipped), each stamped with the time.
    void DrawLayer(RenderLayerList& list, const Matrix4& drawMatrix, const Matrix4& clipMatrix, bool clip);

    // -- Settings and capabilities ----------------------------------------------------

    /// Stores the capabilities the renderer found, in this order.
    void SetCapabilities(bool npot, bool etc1, bool atc, bool pvr, bool vbo, bool byteTexCoords);
    bool SupportsNPOT() const { return m_bSupportsNPOT; }
    bool SupportsETC1() const { return m_bSupportsETC1; }
    bool SupportsATC() const { return m_bSupportsATC; }
    bool SupportsPVR() const { return m_bSupportsPVR; }
    bool SupportsVBO() const { return m_bSupportsVBO; }
    bool SupportsByteTexCoords() const { return m_bSupportsByteTexCoords; }
    /// A capability is used only when its setting and its support are both on.
    bool CanUseNPOT() const { return m_bUseNPOT && m_bSupportsNPOT; }
    bool CanUseETC1() const { return m_bUseETC1 && m_bSupportsETC1; }
    bool CanUseATC() const { return m_bUseATC && m_bSupportsATC; }
    bool CanUsePVR() const { return m_bUsePVR && m_bSupportsPVR; }
    bool CanUseVBO() const { return m_bUseVBO && m_bSupportsVBO; }
    void SetUseVBO(bool use) { m_bUseVBO = use; }
    void SetPerformClipping(bool on) { m_bPerformClipping = on; }
    bool IsPerformingClipping() const { return m_bPerformClipping; }
    bool IsDrawingClippingStats() const { return m_bDrawClippingStats; }
    /// The statistics overlay's switches ('DRWC', 'DRWD').
    void SetDrawClippingStats(bool on) { m_bDrawClippingStats = on; }
    void SetDrawDirtyTransformStats(bool on) { m_bDrawDirtyTransformStats = on; }
    bool IsDrawingDirtyTransformStats() const { return m_bDrawDirtyTransformStats; }

    /// The forced platform resolution that texture, tile-map and layout loading try first; -1 none.
    void SetTexPackSize(int width, int height)
    {
        m_TexPackWidth = width;
        m_TexPackHeight = height;
    }
    int GetTexPackWidth() const { return m_TexPackWidth; }
    int GetTexPackHeight() const { return m_TexPackHeight; }
    /// Filter and format that textures created now take; -1 none.
    void SetForcedTextureFilter(int filter) { m_ForcedTextureFilter = filter; }
    int GetForcedTextureFilter() const { return m_ForcedTextureFilter; }
    void SetForcedTextureFormat(int format) { m_ForcedTextureFormat = format; }
    int GetForcedTextureFormat() const { return m_ForcedTextureFormat; }

    // -- Statistics ---------------------------------------------------------------------

    /// Off: the draw pass walks the layers as ever (world transforms, clip tests, draw
    /// times and counts) but sends nothing to the renderer, for frames nobody looks at.
    void SetDrawScene(bool draw) { m_bDrawScene = draw; }
    bool IsDrawingScene() const { return m_bDrawScene; }

    /// Render nodes that passed / failed the clip test in the last draw pass.
    int GetDrawnCount() const { return m_DrawnCount; }
    int GetClippedCount() const { return m_ClippedCount; }
    /// World transforms recomputed in the frame before the last draw pass.
    int GetDirtyTransformCount() const { return m_DirtyTransformCount; }

    // -- Hooks and graphics threads ------------------------------------------------------

    /// Lets another thread touch graphics objects (IsGraphicsThread answers 1 for it).
    void AddGraphicsThread(uint32_t threadId);
    void RemoveGraphicsThread(uint32_t threadId);

    /// Called by ReloadResources after the renderer's own reload.
    typedef void (*ReloadHookFunction)(int mode);
    void SetReloadHook(ReloadHookFunction hook) { m_ReloadHook = hook; }
    /// Called by the renderer's frame update while the engine runs normally.
    typedef void (*FrameHookFunction)();
    void SetFrameHook(FrameHookFunction hook) { m_FrameHook = hook; }
    FrameHookFunction GetFrameHook() const { return m_FrameHook; }

    enum
    {
        kLightCount = 3,
        kBuiltInCameraCount = 3,
    };

protected:
    float m_AmbientColour[4];
    bool m_bLightEnabled[kLightCount];
    float m_LightPosition[kLightCount][4];
    float m_LightAmbient[kLightCount][4];
    float m_LightDiffuse[kLightCount][4];
    FrameHookFunction m_FrameHook;
    ReloadHookFunction m_ReloadHook;
    std::set<uint32_t> m_GraphicsThreads;
    KestLazyCriticalSection m_GraphicsThreadsLock;
    Matrix4 m_GlobalTransform;
    std::vector<KestViewport*> m_ActiveViewports;
    KestViewport m_DefaultViewport;
    KestCamera m_Cameras[kBuiltInCameraCount];
    RenderLayerSet m_LayerLists;
    int32_t m_TexPackWidth;
    int32_t m_TexPackHeight;
    bool m_bUseNPOT;
    bool m_bUseETC1;
    bool m_bUseATC;
    bool m_bUsePVR;
    bool m_bUseVBO;
    bool m_bSupportsNPOT;
    bool m_bSupportsETC1;
    bool m_bSupportsATC;
    bool m_bSupportsPVR;
    bool m_bSupportsVBO;
    bool m_bSupportsByteTexCoords;
    int32_t m_ForcedTextureFilter;
    int32_t m_ForcedTextureFormat;
    int32_t m_DirtyTransformCount;
    int32_t m_Orientation;
    KestCamera* m_CurrentCamera;
    bool m_bPerformClipping;
    bool m_bDrawClippingStats;
    bool m_bDrawDirtyTransformStats;
    int32_t m_DrawnCount;
    int32_t m_ClippedCount;
    bool m_bDrawScene;

private:
    friend class KestViewport;

    KestGraphics(const KestGraphics&) = delete;
    KestGraphics& operator=(const KestGraphics&) = delete;

    bool m_bBuiltUnitShapes;
    bool m_bInstalledCameraServices;
    // The draw pass walks a copy: a node drawn in it may (de)activate a viewport.
    std::vector<KestViewport*> m_DrawViewports;
};

/// The engine's graphics system, or null while there is no engine or it has none.
KestGraphics* GetEngineGraphics();

/// True on a thread that may make GL calls: the main thread or a registered graphics thread
/// (every thread while there is no engine).
bool IsOnGraphicsThread();

/// True when buffer objects are to be used: the driver has them and the "VBO" setting is on.
bool AreBufferObjectsInUse();

// ---------------------------------------------------------------------------
// [SECTION] Helpers
// ---------------------------------------------------------------------------

/// vsnprintf into a buffer of the given size (always terminated when size > 0); answers vsnprintf's result.
int SafeSPrintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

/// Primitive shapes of the unit tables (the primitive type numbers).
enum KestUnitShape
{
    kUnitShapeLine = 0,
    kUnitShapeTriangle = 1,
    kUnitShapeRectangle = 2,
    kUnitShapePentagon = 3,
    kUnitShapeHexagon = 4,
    kUnitShapeOctagon = 5,
    kUnitShapeCircle = 6,
    kUnitShapeCube = 7,
    kUnitShapeNone = 8,
    kUnitShapeCount = 9,
};

/// The vertices (x, y, z triples) of a unit shape, filled or outline; null with count 0
/// for a shape without vertices, before the tables are built, or for a type outside 0..8.
const float* GetUnitShape(int primType, bool filled, int* count);
