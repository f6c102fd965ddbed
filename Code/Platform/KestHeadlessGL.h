#pragma once
// The GL view without a screen: an OpenGL ES 1.1 context on Mesa's surfaceless
// EGL platform with an offscreen colour buffer that can be read back. Tests and
// headless runs draw into it exactly as the phone's GL view would.
//
// Needs: EGL with EGL_EXT_platform_base and EGL_MESA_platform_surfaceless, a
// Mesa driver that offers OpenGL ES 1 configurations. Entry points come from
// libepoxy, like the renderer's; PNG output goes through libpng. All instances
// share one EGL display, opened by the first Create and terminated when the last
// instance is destroyed (which ends the driver's threads).

#include <vector>

/// Keeps Mesa's loaded GL driver loaded to the end of the run, so that its own
/// allocations do not read as leaks once its exit handler has unloaded it.
void KeepDriverLoaded();

class KestHeadlessGL
{
public:
    /// Where the colour buffer lives.
    enum ColourBuffer
    {
        kColourBufferAny = 0,          ///< a pbuffer, else a framebuffer object
        kColourBufferPbuffer = 1,      ///< an EGL pbuffer surface only
        kColourBufferFramebuffer = 2,  ///< a GL_OES_framebuffer_object on a surfaceless context only
    };

    /// Largest width or height accepted by Create.
    static const int kMaxSize = 16384;

    KestHeadlessGL();
    ~KestHeadlessGL();

    /// Creates the context and a width x height RGBA colour buffer with depth, makes
    /// it current and sets the viewport to the whole buffer. False with a log line
    /// (and GetFailureReason) when EGL, the platform or GL ES 1 is unavailable.
    bool Create(int width, int height, ColourBuffer kind = kColourBufferAny);
    /// Releases the context and its buffers; safe to call more than once.
    void Destroy();

    /// Makes the context current on the calling thread (and binds the framebuffer object, if any).
    bool MakeCurrent();
    /// Copies the colour buffer into rgba as width*height RGBA8 pixels, bottom row
    /// first (GL window coordinates: pixel (x, y) is at 4 * (y * width + x)).
    bool ReadPixels(std::vector<unsigned char>& rgba);
    /// Writes the colour buffer to a PNG file, top row first as images are viewed.
    bool SavePNG(const char* path);

    bool IsCreated() const { return m_Context != nullptr; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    /// True when the colour buffer is a pbuffer, false for a framebuffer object.
    bool UsesPbuffer() const { return m_Surface != nullptr; }
    /// The framebuffer object to bind for drawing: 0 for a pbuffer.
    unsigned int GetFramebuffer() const { return m_Framebuffer; }
    /// True while an instance holds the process's EGL display (from a Create that opened
    /// it until that instance's Destroy).
    static bool IsDisplayOpen();
    /// Why the last Create failed ("" after success).
    const char* GetFailureReason() const { return m_FailureReason; }

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool OpenDisplay();
    bool CreatePbuffer();
    bool CreateFramebuffer();
    /// Gives this instance's hold on the display up; the last one terminates it.
    void CloseDisplay();
    /// Destroys the context, surface and framebuffer objects but keeps the display.
    void ReleaseContext();

    // EGL handles kept opaque so that EGL's platform headers stay out of the engine.
    void* m_Display;
    void* m_Config;
    void* m_Context;
    void* m_Surface;
    unsigned int m_Framebuffer;
    unsigned int m_ColourRenderbuffer;
    unsigned int m_DepthRenderbuffer;
    int m_Width;
    int m_Height;
    char m_FailureReason[256];
};
