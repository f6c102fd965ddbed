#pragma once
// The GL view: the one view the engine draws into.
//
// [SECTION] KestGLSurface: the drawable under the view (a window or an offscreen buffer)
// [SECTION] EAGLView: context, framebuffer, the first engine start, one frame per DrawView, touches
// [SECTION] Orientation fix-ups of touch positions
//
// The view owns the OpenGL ES 1.1 context through its surface. Its initialisation
// starts the engine the first time a view is made and draws the first frame; the
// delegate's frame timer then calls DrawView. Touches arrive in view points, as the
// phone reports them, and are turned into engine pixels by the orientation fix-up.

#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] KestGLSurface
// ---------------------------------------------------------------------------

/// What the view draws into: a window's GL ES 1.1 context and its default
/// framebuffer, or a headless context with an offscreen buffer.
class KestGLSurface
{
public:
    virtual ~KestGLSurface() {}

    /// Creates the context for a drawable of width x height points; false when the
    /// platform cannot give one (logged).
    virtual bool CreateContext(int width, int height) = 0;
    /// Makes the context current on the calling thread.
    virtual bool MakeCurrent() = 0;
    /// Gives the context up (and clears it when current); safe when none was made.
    virtual void ReleaseContext() = 0;
    /// The framebuffer the view binds to draw (0: the drawable's own).
    virtual unsigned int GetFramebuffer() = 0;
    /// The drawable's size in pixels.
    virtual void GetDrawableSize(int* width, int* height) = 0;
    /// Pixels per point of the drawable.
    virtual float GetContentScale() = 0;
    /// Shows the frame just drawn.
    virtual void Present() = 0;
};

/// The headless GL view: Mesa's surfaceless EGL platform, nothing shown. The frame
/// stays in the offscreen buffer, where the shell reads it for a screenshot.
class KestHeadlessSurface : public KestGLSurface
{
public:
    /// scale: pixels per point of the imagined screen (1 or 2).
    explicit KestHeadlessSurface(float scale = 1.0f);
    ~KestHeadlessSurface() override;

    bool CreateContext(int width, int height) override;
    bool MakeCurrent() override;
    void ReleaseContext() override;
    unsigned int GetFramebuffer() override;
    void GetDrawableSize(int* width, int* height) override;
    float GetContentScale() override { return m_Scale; }
    void Present() override;

private:
    struct HeadlessContext;
    HeadlessContext* m_Context;
    float m_Scale;
};

// ---------------------------------------------------------------------------
// [SECTION] EAGLView
// ---------------------------------------------------------------------------

/// One touch of a touch event: the platform's text id and the position in view points.
struct KestViewTouch
{
    const char* id;
    float x;
    float y;
};

class EAGLView
{
public:
    EAGLView();
    /// Releases the context (clearing it when current).
    ~EAGLView();

    /// Creates the context on the surface (which the view then uses, not owns) for a
    /// frame of width x height points, binds the framebuffer, starts the engine when no
    /// view has started it yet, checks the framebuffer and draws one frame. False (the
    /// view is unusable) when the context cannot be made or the framebuffer is incomplete.
    bool InitWithFrame(KestGLSurface* surface, int width, int height);
    /// One frame: bind, clear, the delegate's orientation update, the engine frame, present.
    void DrawView();
    /// The engine orientation (1-4) the delegate chose; 0 until then.
    void SetOrientation(int orientation) { m_Orientation = orientation; }
    int GetOrientation() const { return m_Orientation; }
    /// Turns a point in view points into engine pixels in place.
    void FixPosForCurrentOrientation(float* x, float* y) const;

    void TouchesBegan(const KestViewTouch* touches, int count);
    void TouchesMoved(const KestViewTouch* touches, int count);
    void TouchesEnded(const KestViewTouch* touches, int count);
    void TouchesCancelled(const KestViewTouch* touches, int count);

    /// The framebuffer is never resized.
    void LayoutSubviews() {}
    /// Draws a frame; answers true.
    bool CreateFramebuffer();
    /// The engine's shutdown, then the framebuffer goes.
    void DestroyFramebuffer();

    /// True when the GL extension list, split at single blanks, holds the name exactly.
    static bool IsExtensionSupported(const char* name);
    /// The same over a given extension list.
    static bool ExtensionListHas(const char* list, const char* name);

    int GetBackingWidth() const { return m_BackingWidth; }
    int GetBackingHeight() const { return m_BackingHeight; }
    float GetContentScaleFactor() const { return m_ContentScale; }
    bool HasDiscardExtension() const { return m_bHasDiscardExtension; }
    KestGLSurface* GetSurface() const { return m_Surface; }
    /// Frames run since the view was made, drawn or not.
    int GetFramesDrawn() const { return m_FramesDrawn; }

    /// Off: DrawView runs the engine's frame (the game, timers, input, audio, uploads and
    /// the scene's transforms) but neither draws the scene nor presents, reads back or
    /// clears anything; the screen keeps the last frame drawn. On by default.
    void SetDrawFrames(bool draw) { m_bDrawFrames = draw; }
    bool IsDrawingFrames() const { return m_bDrawFrames; }

    /// On: every frame drawn is also copied, on the GPU, into a texture held by the view; while the
    /// engine is paused the view shows that picture instead of the paused engine's (which draws
    /// almost nothing), dimmed and with a "Paused" sign in its middle, and RedrawPicture shows it
    /// so again when the window system asks. For a window, which is seen while the game is
    /// paused; off by default.
    void SetKeepPicture(bool keep) { m_bKeepPicture = keep; }
    bool IsKeepingPicture() const { return m_bKeepPicture; }
    /// Whether a picture is held to show again.
    bool HasHeldPicture() const { return m_HeldTexture != 0; }
    /// The window system lost part of the window's contents (an expose), or the game was just
    /// paused: shows the held picture as paused without running the engine. False when there is
    /// no picture to show.
    bool RedrawPicture();

    /// Keeps a copy of every frame from now on, read just before it is presented.
    void SetCaptureFrames(bool capture) { m_bCaptureFrames = capture; }
    /// The last captured frame, RGBA8 bottom row first; false when none was captured.
    bool GetCapturedFrame(std::vector<unsigned char>& rgba, int* width, int* height) const;

private:
    EAGLView(const EAGLView&) = delete;
    EAGLView& operator=(const EAGLView&) = delete;

    void BindFramebuffer();
    /// Copies the frame just drawn into the held texture.
    void HoldPicture();
    /// Draws the held texture dimmed over the whole viewport and the "Paused" sign in its middle,
    /// leaving the GL state as it found it.
    void DrawPausedPicture();
    /// Draws the "Paused" sign in the middle of the viewport (its texture made once).
    void DrawPausedSign();
    /// Reads the frame back for a capture when captures are on.
    void CaptureFrame();

    int m_BackingWidth;
    int m_BackingHeight;
    KestGLSurface* m_Surface;
    unsigned int m_ViewFramebuffer;
    int m_Orientation;
    bool m_bHasDiscardExtension;
    bool m_bHasFramebufferObject;
    float m_ContentScale;
    int m_FramesDrawn;
    bool m_bDrawFrames;
    bool m_bCaptureFrames;
    bool m_bKeepPicture;
    unsigned int m_HeldTexture;
    int m_HeldTextureSide;
    unsigned int m_PausedSignTexture;
    std::vector<unsigned char> m_Captured;
    int m_CapturedWidth;
    int m_CapturedHeight;
};

/// Draws the corner (0, 0)..(u, v) of a 2D texture over the whole current viewport, unlit and
/// opaque, its colours times brightness (1: as they are), and leaves every piece of GL state it
/// changed as it found it (the engine's state cache goes on from what it set).
void DrawTextureOverViewport(unsigned int texture, float u, float v, float brightness = 1.0f);

/// How bright the picture of a paused window is drawn, against the playing game's.
const float kPausedPictureBrightness = 0.45f;

// ---------------------------------------------------------------------------
// [SECTION] Orientation fix-ups
// ---------------------------------------------------------------------------

/// The view's fix-up: scale by the content scale, then for engine orientation 1 or 4
/// y := backingHeight - y, for 2 x := backingWidth - x, for 3 exchange x and y.
void FixPosForOrientation(int orientation, float contentScale, int backingWidth, int backingHeight, float* x,
                          float* y);

/// The view point the phone would report for a point of the desktop window, which
/// shows the picture as the player sees it (origin top left, in points): chosen so
/// that the fix-up gives (x, viewHeight - y) in pixels for every orientation, the
/// engine's touch space with its origin at the bottom left.
void WindowPointToViewPoint(int orientation, float windowX, float windowY, float viewWidth, float viewHeight,
                            float* viewX, float* viewY);
