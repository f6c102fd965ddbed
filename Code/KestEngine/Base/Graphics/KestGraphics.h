#pragma once
// The graphics system as the engine core sees it.
//
// This is the first slice of the engine's graphics-system interface: the operations
// that the engine core, the input system and the hardware-resource reloader call.
// The renderer derives from it and supplies the GL work; the platform class supplies
// the screen size, content scale and orientation. The draw pass with its layers,
// viewports and cameras, the creation operations of every resource kind, lighting,
// debug drawing and the settings properties join this class as the resources and
// the renderer that they need arrive; the operations below keep their meaning then.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <set>

/// The engine's graphics system.
class KestGraphics : public KestNode
{
public:
    KestGraphics();
    ~KestGraphics() override;

    /// One-time set-up after the renderer has found its capabilities; answers 1.
    virtual int Init();
    /// End of frame: the draw pass. Answers 1.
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

    /// Screen size in pixels; callers pass kind 0, 1, 4 or 5.
    virtual int GetScreenWidth(int kind) = 0;
    virtual int GetScreenHeight(int kind) = 0;
    /// Pixels per screen unit: 1.0, or 2.0 on a high-density screen.
    virtual float GetContentScale() { return 1.0f; }

    /// Stores the device orientation (0 landscape left, 1 landscape right, 2 portrait,
    /// 3 portrait upside down) and re-applies the global transform.
    virtual void SetOrientation(int orientation);
    int GetOrientation() const { return m_Orientation; }

    /// 1 when the calling thread may touch graphics objects: before the engine knows its
    /// main thread, on the main thread, or on a thread listed in GraphicsThreads.
    virtual int IsGraphicsThread();

    /// Prints one line of the engine's debug overlay with the debug font, at (x, y) in the
    /// debug layer's pixels (origin bottom left), colour as bytes, horizontal and vertical
    /// alignment codes. Until the debug text handle exists this prints nothing.
    virtual void PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign, const char* text);

    /// The transform applied to every viewport (device orientation).
    void SetGlobalTransform(const Matrix4& transform) { m_GlobalTransform = transform; }
    const Matrix4& GetGlobalTransform() const { return m_GlobalTransform; }

    /// The forced platform resolution that texture, tile-map and layout loading try first; -1 none.
    void SetTexPackSize(int width, int height)
    {
        m_TexPackWidth = width;
        m_TexPackHeight = height;
    }
    int GetTexPackWidth() const { return m_TexPackWidth; }
    int GetTexPackHeight() const { return m_TexPackHeight; }

    /// Lets another thread touch graphics objects (IsGraphicsThread answers 1 for it).
    void AddGraphicsThread(uint32_t threadId) { m_GraphicsThreads.insert(threadId); }
    void RemoveGraphicsThread(uint32_t threadId) { m_GraphicsThreads.erase(threadId); }

    /// Called by ReloadResources after the renderer's own reload.
    typedef void (*ReloadHookFunction)(int mode);
    void SetReloadHook(ReloadHookFunction hook) { m_ReloadHook = hook; }

protected:
    ReloadHookFunction m_ReloadHook;
    std::set<uint32_t> m_GraphicsThreads;
    Matrix4 m_GlobalTransform;
    int32_t m_TexPackWidth;
    int32_t m_TexPackHeight;
    int32_t m_Orientation;
};
