#include "Platform/KestHeadlessGL.h"

#include "KestEngine/Base/Misc/KestLog.h"

// Keeps Xlib's macros (None, Status, Bool) out: this platform has no X display.
#define EGL_NO_X11 1
#include <epoxy/egl.h>  // Required for: EGL entry points and the surfaceless platform enum
#include <epoxy/gl.h>   // Required for: GL ES 1.1 and GL_OES_framebuffer_object entry points
#include <dlfcn.h>      // Required for: dlopen() [Used in KeepDriverLoaded()]
#include <link.h>       // Required for: dl_iterate_phdr() [Used in KeepDriverLoaded()]
#include <png.h>        // Required for: png_image_write_to_file() [Used in SavePNG()]
#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Every KestHeadlessGL of the process shares Mesa's one surfaceless display, open
// while any of them holds it. The last one out terminates it: the driver's screen
// goes, and with it the threads it rasterises and compiles on (llvmpipe starts one
// set a screen), so that a program that has let its contexts go is back to the
// threads it had. The driver itself stays loaded (KeepDriverLoaded), and the next
// Create initialises the display again.
pthread_mutex_t g_DisplayMutex = PTHREAD_MUTEX_INITIALIZER;
EGLDisplay g_Display = EGL_NO_DISPLAY;
int g_DisplayUsers = 0;

int CollectDriver(struct dl_phdr_info* info, size_t, void* user)
{
    const char* name = info->dlpi_name;
    const size_t length = name != nullptr ? strlen(name) : 0;
    if (length > 7 && strstr(name, "/dri/") != nullptr && strcmp(name + length - 7, "_dri.so") == 0)
        static_cast<std::vector<std::string>*>(user)->push_back(name);
    return 0;
}

}  // namespace

// Mesa's EGL unloads its driver from an exit handler, before the leak checker of
// sanitizer builds looks at the heap: the driver's own allocations, reachable only
// from its globals, then read as leaks in a module nobody can name. Holding one
// more reference keeps the driver loaded, with the display, to the end of the run.
void KeepDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(CollectDriver, &drivers);  // no dlopen while the loader's list is being walked
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

namespace
{

bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const size_t length = strlen(name);
    for (const char* p = list; (p = strstr(p, name)) != nullptr; p += length)
    {
        const bool startsWord = (p == list || p[-1] == ' ');
        const bool endsWord = (p[length] == ' ' || p[length] == '\0');
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// The first config with exactly 8 bits per channel: EGL sorts deeper colour first,
// and a 10-bit buffer would change what the tests read back.
EGLConfig ChooseRGBA8Config(EGLDisplay display, EGLint surfaceType, bool wantStencil)
{
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, surfaceType,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
        EGL_RED_SIZE, 8,
        EGL_GREEN_SIZE, 8,
        EGL_BLUE_SIZE, 8,
        EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 16,
        EGL_STENCIL_SIZE, wantStencil ? 8 : 0,
        EGL_NONE,
    };
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, nullptr, 0, &count) || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(count);
    if (!eglChooseConfig(display, attributes, configs.data(), count, &count))
        return nullptr;
    for (EGLint i = 0; i < count; ++i)
    {
        EGLint r = 0, g = 0, b = 0, a = 0;
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &a);
        if (r == 8 && g == 8 && b == 8 && a == 8)
            return configs[i];
    }
    return nullptr;
}

EGLConfig ChooseConfig(EGLDisplay display, EGLint surfaceType)
{
    EGLConfig config = ChooseRGBA8Config(display, surfaceType, true);
    return config != nullptr ? config : ChooseRGBA8Config(display, surfaceType, false);
}

EGLContext CreateES1Context(EGLDisplay display, EGLConfig config)
{
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    return eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
}

}  // namespace

KestHeadlessGL::KestHeadlessGL()
    : m_Display(nullptr),
      m_Config(nullptr),
      m_Context(nullptr),
      m_Surface(nullptr),
      m_Framebuffer(0),
      m_ColourRenderbuffer(0),
      m_DepthRenderbuffer(0),
      m_Width(0),
      m_Height(0)
{
    m_FailureReason[0] = '\0';
}

KestHeadlessGL::~KestHeadlessGL()
{
    Destroy();
}

bool KestHeadlessGL::Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(m_FailureReason, sizeof(m_FailureReason), format, args);
    va_end(args);
    KestLog(3, "KestHeadlessGL: %s", m_FailureReason);
    return false;
}

bool KestHeadlessGL::Create(int width, int height, ColourBuffer kind)
{
    Destroy();
    m_FailureReason[0] = '\0';
    if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize)
        return Fail("colour buffer size %d x %d is not in 1..%d", width, height, kMaxSize);
    if (kind != kColourBufferAny && kind != kColourBufferPbuffer && kind != kColourBufferFramebuffer)
        return Fail("unknown colour buffer kind %d", (int)kind);
    m_Width = width;
    m_Height = height;

    if (!OpenDisplay())
    {
        Destroy();
        return false;
    }
    bool created = false;
    if (kind != kColourBufferFramebuffer)
    {
        created = CreatePbuffer();
        if (!created && kind == kColourBufferAny)
        {
            KestLog(1, "KestHeadlessGL: no pbuffer (%s), using a framebuffer object", m_FailureReason);
            ReleaseContext();
        }
    }
    if (!created && kind != kColourBufferPbuffer)
        created = CreateFramebuffer();
    if (!created)
    {
        Destroy();
        return false;
    }
    glViewport(0, 0, width, height);
    m_FailureReason[0] = '\0';
    return true;
}

bool KestHeadlessGL::OpenDisplay()
{
    // Without these the entry point below cannot be resolved (libepoxy would abort).
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_EXT_platform_base"))
        return Fail("EGL has no EGL_EXT_platform_base");
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
        return Fail("EGL has no EGL_MESA_platform_surfaceless");

    pthread_mutex_lock(&g_DisplayMutex);
    if (g_Display == EGL_NO_DISPLAY)
    {
        EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY)
            Fail("no surfaceless EGL display (error 0x%x)", eglGetError());
        else if (!eglInitialize(display, &major, &minor))
            Fail("eglInitialize failed on the surfaceless display (error 0x%x)", eglGetError());
        else
        {
            g_Display = display;
            KeepDriverLoaded();
        }
    }
    m_Display = g_Display;
    if (m_Display != EGL_NO_DISPLAY)
        ++g_DisplayUsers;
    pthread_mutex_unlock(&g_DisplayMutex);
    if (m_Display == EGL_NO_DISPLAY)
    {
        m_Display = nullptr;
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return Fail("EGL cannot bind the OpenGL ES API (error 0x%x)", eglGetError());
    return true;
}

bool KestHeadlessGL::CreatePbuffer()
{
    EGLDisplay display = m_Display;
    EGLConfig config = ChooseConfig(display, EGL_PBUFFER_BIT);
    if (config == nullptr)
        return Fail("no RGBA8 OpenGL ES 1 pbuffer configuration");
    m_Config = config;
    m_Context = CreateES1Context(display, config);
    if (m_Context == EGL_NO_CONTEXT)
    {
        m_Context = nullptr;
        return Fail("cannot create an OpenGL ES 1 context (error 0x%x)", eglGetError());
    }
    const EGLint attributes[] = {EGL_WIDTH, m_Width, EGL_HEIGHT, m_Height, EGL_NONE};
    m_Surface = eglCreatePbufferSurface(display, config, attributes);
    if (m_Surface == EGL_NO_SURFACE)
    {
        m_Surface = nullptr;
        return Fail("cannot create a %d x %d pbuffer (error 0x%x)", m_Width, m_Height, eglGetError());
    }
    if (!eglMakeCurrent(display, m_Surface, m_Surface, m_Context))
        return Fail("cannot make the pbuffer context current (error 0x%x)", eglGetError());
    return true;
}

bool KestHeadlessGL::CreateFramebuffer()
{
    EGLDisplay display = m_Display;
    if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        return Fail("EGL has no EGL_KHR_surfaceless_context");
    EGLConfig config = ChooseConfig(display, 0);
    if (config == nullptr)
        return Fail("no RGBA8 OpenGL ES 1 configuration");
    m_Config = config;
    m_Context = CreateES1Context(display, config);
    if (m_Context == EGL_NO_CONTEXT)
    {
        m_Context = nullptr;
        return Fail("cannot create an OpenGL ES 1 context (error 0x%x)", eglGetError());
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
        return Fail("cannot make the surfaceless context current (error 0x%x)", eglGetError());
    if (!epoxy_has_gl_extension("GL_OES_framebuffer_object"))
        return Fail("GL has no GL_OES_framebuffer_object");

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &maxSize);
    if (m_Width > maxSize || m_Height > maxSize)
        return Fail("colour buffer size %d x %d exceeds the renderbuffer limit %d", m_Width, m_Height, (int)maxSize);

    const GLenum colourFormat = epoxy_has_gl_extension("GL_OES_rgb8_rgba8") ? GL_RGBA8_OES : GL_RGBA4_OES;
    const bool packedDepthStencil = epoxy_has_gl_extension("GL_OES_packed_depth_stencil");

    glGenFramebuffersOES(1, &m_Framebuffer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
    glGenRenderbuffersOES(1, &m_ColourRenderbuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_ColourRenderbuffer);
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, colourFormat, m_Width, m_Height);
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_ColourRenderbuffer);
    glGenRenderbuffersOES(1, &m_DepthRenderbuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_DepthRenderbuffer);
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, packedDepthStencil ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT16_OES,
                             m_Width, m_Height);
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, m_DepthRenderbuffer);
    if (packedDepthStencil)
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_STENCIL_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                     m_DepthRenderbuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);

    const GLenum status = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        return Fail("framebuffer object is incomplete (status 0x%x)", (unsigned)status);
    return true;
}

void KestHeadlessGL::ReleaseContext()
{
    EGLDisplay display = m_Display;
    if (m_Context != nullptr)
    {
        // Leave another instance's context current on this thread as it was.
        EGLContext previousContext = eglGetCurrentContext();
        EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
        EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
        const bool ownWasCurrent = (previousContext == m_Context);

        if (m_Framebuffer != 0 || m_ColourRenderbuffer != 0 || m_DepthRenderbuffer != 0)
        {
            if (ownWasCurrent || eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
            {
                glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
                if (m_Framebuffer != 0)
                    glDeleteFramebuffersOES(1, &m_Framebuffer);
                if (m_ColourRenderbuffer != 0)
                    glDeleteRenderbuffersOES(1, &m_ColourRenderbuffer);
                if (m_DepthRenderbuffer != 0)
                    glDeleteRenderbuffersOES(1, &m_DepthRenderbuffer);
            }
        }
        if (ownWasCurrent || previousContext == EGL_NO_CONTEXT)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        else
            eglMakeCurrent(display, previousDraw, previousRead, previousContext);
        eglDestroyContext(display, m_Context);
    }
    if (m_Surface != nullptr)
        eglDestroySurface(display, m_Surface);
    m_Context = nullptr;
    m_Surface = nullptr;
    m_Config = nullptr;
    m_Framebuffer = 0;
    m_ColourRenderbuffer = 0;
    m_DepthRenderbuffer = 0;
}

void KestHeadlessGL::CloseDisplay()
{
    if (m_Display == nullptr)
        return;
    pthread_mutex_lock(&g_DisplayMutex);
    if (--g_DisplayUsers == 0)
    {
        // No context of this display is left; none stays current on this thread.
        if (eglGetCurrentDisplay() == g_Display)
            eglMakeCurrent(g_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (!eglTerminate(g_Display))
            KestLog(2, "KestHeadlessGL: eglTerminate failed (error 0x%x)", eglGetError());
        // The thread's own EGL state (bound API, last error) goes with the display,
        // unless it still has another display's context current (a window's).
        if (eglGetCurrentContext() == EGL_NO_CONTEXT)
            eglReleaseThread();
        g_Display = EGL_NO_DISPLAY;
    }
    pthread_mutex_unlock(&g_DisplayMutex);
    m_Display = nullptr;
}

void KestHeadlessGL::Destroy()
{
    ReleaseContext();
    CloseDisplay();
    m_Width = 0;
    m_Height = 0;
}

bool KestHeadlessGL::IsDisplayOpen()
{
    pthread_mutex_lock(&g_DisplayMutex);
    const bool open = g_Display != EGL_NO_DISPLAY;
    pthread_mutex_unlock(&g_DisplayMutex);
    return open;
}

bool KestHeadlessGL::MakeCurrent()
{
    if (m_Context == nullptr)
    {
        LogError("KestHeadlessGL: MakeCurrent without a context");
        return false;
    }
    EGLSurface surface = m_Surface != nullptr ? (EGLSurface)m_Surface : EGL_NO_SURFACE;
    if (eglGetCurrentContext() != m_Context || eglGetCurrentSurface(EGL_DRAW) != surface)
    {
        // The API binding is per thread; another thread may be making the context current.
        eglBindAPI(EGL_OPENGL_ES_API);
        if (!eglMakeCurrent(m_Display, surface, surface, m_Context))
        {
            KestLog(3, "KestHeadlessGL: eglMakeCurrent failed (error 0x%x)", eglGetError());
            return false;
        }
    }
    if (m_Framebuffer != 0)
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
    return true;
}

bool KestHeadlessGL::ReadPixels(std::vector<unsigned char>& rgba)
{
    if (!MakeCurrent())
        return false;
    rgba.assign((size_t)m_Width * (size_t)m_Height * 4u, 0);

    // Whatever the renderer left as pack alignment, rows here are tightly packed.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const GLenum error = glGetError();
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (error != GL_NO_ERROR)
    {
        KestLog(3, "KestHeadlessGL: glReadPixels failed (GL error 0x%x)", (unsigned)error);
        rgba.clear();
        return false;
    }
    return true;
}

bool KestHeadlessGL::SavePNG(const char* path)
{
    if (path == nullptr || path[0] == '\0')
    {
        LogError("KestHeadlessGL: SavePNG without a file name");
        return false;
    }
    std::vector<unsigned char> pixels;
    if (!ReadPixels(pixels))
        return false;

    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)m_Width;
    image.height = (png_uint_32)m_Height;
    image.format = PNG_FORMAT_RGBA;
    // A negative stride tells libpng the buffer holds the bottom row first, as GL reads it.
    const png_int_32 stride = -(png_int_32)(m_Width * 4);
    if (!png_image_write_to_file(&image, path, 0, pixels.data(), stride, nullptr))
    {
        KestLog(3, "KestHeadlessGL: cannot write PNG \"%s\": %s", path, image.message);
        return false;
    }
    return true;
}
