/*
 * Runs an OpenGL ES 1.1 view on top of a surface that supplies the context, the framebuffer and
 * the present step; one such surface, drawing offscreen, is implemented here. InitWithFrame has to
 * succeed first: it makes the context current, starts the engine if that has not happened yet, and
 * draws a frame. DrawView then runs one engine frame per call and, depending on the view's flags,
 * copies the result into a texture, shows that texture under a sign while the engine is paused, or
 * reads the pixels back. Touches go the other way: their points are scaled and flipped for the
 * orientation, then handed to the engine.
 */
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "Platform/KestHeadlessGL.h"

#include <epoxy/gl.h>  // Required for: GL ES 1.1 and the framebuffer-object and discard entry points

#include <cstring>

// ---------------------------------------------------------------------------
// [SECTION] KestGLSurface
// ---------------------------------------------------------------------------

struct KestHeadlessSurface::HeadlessContext
{
    KestHeadlessGL gl;
};

// A scale below 1 becomes 1, and so does a NaN, since the comparison is false for it. The pixel
// size is therefore not smaller than the requested size.
KestHeadlessSurface::KestHeadlessSurface(float scale) : m_Context(nullptr), m_Scale(scale >= 1.0f ? scale : 1.0f) {}

KestHeadlessSurface::~KestHeadlessSurface()
{
    ReleaseContext();
}

// Takes the size in points and creates the context in pixels, with fractions cut off: 333 points
// at scale 1.5 give 499 pixels. An earlier context is released first, so a second call replaces
// it.
bool KestHeadlessSurface::CreateContext(int width, int height)
{
    ReleaseContext();
    m_Context = new HeadlessContext;
    int pixelsWide = int(float(width) * m_Scale);
    int pixelsHigh = int(float(height) * m_Scale);
    if (!m_Context->gl.Create(pixelsWide, pixelsHigh))
    {
        // The reason belongs to the context object, so it has to be logged before ReleaseContext
        // deletes that object.
        KestLog(3, "Headless GL view: no OpenGL ES 1.1 context (%s)", m_Context->gl.GetFailureReason());
        ReleaseContext();
        return false;
    }
    return true;
}

bool KestHeadlessSurface::MakeCurrent()
{
    return m_Context && m_Context->gl.MakeCurrent();
}

// Does nothing when there is no context, so the failure path, DestroyFramebuffer and both
// destructors can call it without checking whether another has done so already.
void KestHeadlessSurface::ReleaseContext()
{
    if (!m_Context)
        return;
    m_Context->gl.Destroy();
    delete m_Context;
    m_Context = nullptr;
}

// Without a context the answer is 0, the same value that stands for a drawable of its own.
unsigned int KestHeadlessSurface::GetFramebuffer()
{
    return m_Context ? m_Context->gl.GetFramebuffer() : 0;
}

void KestHeadlessSurface::GetDrawableSize(int* width, int* height)
{
    *width = m_Context ? m_Context->gl.GetWidth() : 0;
    *height = m_Context ? m_Context->gl.GetHeight() : 0;
}

void KestHeadlessSurface::Present()
{
    // Nothing is shown; the frame stays in the offscreen buffer for a read-back.
    glFlush();
}

// ---------------------------------------------------------------------------
// [SECTION] EAGLView
// ---------------------------------------------------------------------------

EAGLView::EAGLView()
    : m_BackingWidth(0),
      m_BackingHeight(0),
      m_Surface(nullptr),
      m_ViewFramebuffer(0),
      m_Orientation(0),
      m_bHasDiscardExtension(false),
      m_bHasFramebufferObject(false),
      m_ContentScale(1.0f),
      m_FramesDrawn(0),
      m_bDrawFrames(true),
      m_bCaptureFrames(false),
      m_bKeepPicture(false),
      m_HeldTexture(0),
      m_HeldTextureSide(0),
      m_PausedSignTexture(0),
      m_CapturedWidth(0),
      m_CapturedHeight(0)
{
}

EAGLView::~EAGLView()
{
    // The held textures go with the context.
    m_HeldTexture = 0;
    m_PausedSignTexture = 0;
    // Only the surface's context is released here; the surface object itself is not deleted by the
    // view.
    if (m_Surface)
        m_Surface->ReleaseContext();
    m_Surface = nullptr;
}

// Compares whole space-separated words, because a plain substring search would also accept a
// longer name that starts with the wanted one. Looking for "GL_EXT_a" in "GL_EXT_ab GL_EXT_a"
// rejects the first word by its length (9 against 8) and matches the second. A null list, a null
// name or an empty name gives false.
bool EAGLView::ExtensionListHas(const char* list, const char* name)
{
    if (!list || !name || !name[0])
        return false;
    size_t length = std::strlen(name);
    const char* word = list;
    while (*word)
    {
        const char* end = std::strchr(word, ' ');
        // The last word has no space after it and runs to the end of the string. Two spaces in a
        // row give a word of length 0, which cannot match because the name is not empty.
        size_t wordLength = end ? size_t(end - word) : std::strlen(word);
        if (wordLength == length && std::strncmp(word, name, length) == 0)
            return true;
        if (!end)
            break;
        word = end + 1;
    }
    return false;
}

// Needs a current context: glGetString answers null without one, and the search then reports the
// extension as absent.
bool EAGLView::IsExtensionSupported(const char* name)
{
    return ExtensionListHas(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

void EAGLView::BindFramebuffer()
{
    // A drawable of its own (the window, a pbuffer) is framebuffer 0, which GL ES 1.1
    // without framebuffer objects has bound all along.
    if (m_ViewFramebuffer != 0 || m_bHasFramebufferObject)
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_ViewFramebuffer);
}

// Takes the view from a bare surface to its first drawn frame. The order matters: the extension
// queries need the current context, the engine start needs the drawable size, and DrawView needs
// m_Surface.
bool EAGLView::InitWithFrame(KestGLSurface* surface, int width, int height)
{
    if (!surface || width <= 0 || height <= 0)
    {
        KestLog(3, "EAGLView: no surface or an empty frame (%d x %d)", width, height);
        return false;
    }
    if (!surface->CreateContext(width, height) || !surface->MakeCurrent())
    {
        // CreateContext may have succeeded with MakeCurrent failing, so the context is released
        // here; m_Surface has not been changed yet.
        surface->ReleaseContext();
        return false;
    }
    m_Surface = surface;

    m_bHasDiscardExtension = IsExtensionSupported("GL_EXT_discard_framebuffer");
    m_bHasFramebufferObject = IsExtensionSupported("GL_OES_framebuffer_object");
    m_ContentScale = surface->GetContentScale();
    if (IPhoneEngine* engine = GetIPhoneEngine())
        engine->GetIPhoneGraphics().SetScreenScale(m_ContentScale);

    // BindFramebuffer reads both this value and m_bHasFramebufferObject, so both are set before it
    // is called.
    m_ViewFramebuffer = surface->GetFramebuffer();
    BindFramebuffer();
    surface->GetDrawableSize(&m_BackingWidth, &m_BackingHeight);

    // The engine starts with the colour buffer's pixel size, once per process.
    IPhoneEngine* engine = GetIPhoneEngine();
    if (engine && engine->TakeFirstStart())
        EngineStart(m_BackingWidth, m_BackingHeight);

    // Only a framebuffer object is checked. Framebuffer 0 may come without the extension that
    // provides the status call.
    if (m_ViewFramebuffer != 0)
    {
        GLenum status = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
        if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        {
            KestLog(3, "failed to make complete framebuffer object %x", unsigned(status));
            return false;
        }
    }

    // Rows of uploaded pixels are read without padding. With GL's default of 4, an RGB image 3
    // texels wide (9 bytes a row) would be read as 12 bytes a row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    DrawView();
    return true;
}

// Draws one frame in one of three ways: not drawn at all, the held picture, or the live scene. The
// engine's frame runs in each of them, so the engine's own work goes on when nothing is shown.
void EAGLView::DrawView()
{
    if (!m_Surface)
        return;
    // Current even for a frame not drawn: the frame may upload textures.
    m_Surface->MakeCurrent();
    // A paused engine draws only its camera layers: a window seen meanwhile keeps the picture
    // it showed last instead of going black.
    IPhoneEngine* engine = GetIPhoneEngine();
    // Decided once, before the engine's frame. If the engine pauses during that frame, this call
    // still finishes as a live one, and the held picture appears from the next call on.
    const bool showHeld = m_bDrawFrames && m_bKeepPicture && m_HeldTexture != 0 && engine && engine->IsPaused();
    if (KestGraphics* graphics = GetEngineGraphics())
        graphics->SetDrawScene(m_bDrawFrames && !showHeld);
    if (m_bDrawFrames && !showHeld)
    {
        BindFramebuffer();
        glViewport(0, 0, m_BackingWidth, m_BackingHeight);

        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        // glClear leaves the depth buffer alone while depth writes are masked off, so the mask
        // must be on before the clear.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    if (KestAppDelegate* delegate = GetAppDelegate())
        delegate->UpdateOrientation();

    EngineFrame();

    // A frame that is not drawn still counts, but it is neither held, captured nor presented.
    if (!m_bDrawFrames)
    {
        ++m_FramesDrawn;
        return;
    }

    if (showHeld)
    {
        // The engine's frame may have left another framebuffer or viewport set. DrawPausedSign
        // also reads the viewport back to place the sign, so it has to cover the whole drawable
        // here.
        BindFramebuffer();
        glViewport(0, 0, m_BackingWidth, m_BackingHeight);
        DrawPausedPicture();
    }
    else if (m_bKeepPicture)
        HoldPicture();

    if (m_bHasDiscardExtension)
    {
        // The depth contents are never needed again: spare writing them back.
        const GLenum attachment = m_ViewFramebuffer != 0 ? GL_DEPTH_ATTACHMENT_OES : GL_DEPTH_EXT;
        // Only depth is named, so the colour that CaptureFrame reads next is kept. The depth
        // buffer of framebuffer 0 goes by a different enum than the attachment of a framebuffer
        // object.
        glDiscardFramebufferEXT(GL_FRAMEBUFFER_OES, 1, &attachment);
    }

    CaptureFrame();
    m_Surface->Present();
    ++m_FramesDrawn;
}

// Shows the held picture again without running an engine frame, so m_FramesDrawn stays as it is.
// It does not ask whether the engine is paused; false means that nothing was drawn.
bool EAGLView::RedrawPicture()
{
    if (!m_Surface || !m_bDrawFrames || m_HeldTexture == 0)
        return false;
    m_Surface->MakeCurrent();
    BindFramebuffer();
    glViewport(0, 0, m_BackingWidth, m_BackingHeight);
    DrawPausedPicture();
    CaptureFrame();
    m_Surface->Present();
    return true;
}

void EAGLView::CaptureFrame()
{
    if (!m_bCaptureFrames || m_BackingWidth <= 0 || m_BackingHeight <= 0)
        return;
    // Read before the present: a window's back buffer is undefined after the swap.
    BindFramebuffer();
    // Four bytes a pixel: 960 x 640 needs 2,457,600 bytes. The products are taken in size_t so
    // that they do not overflow an int. glReadPixels delivers the bottom row first.
    m_Captured.resize(size_t(m_BackingWidth) * size_t(m_BackingHeight) * 4u);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_BackingWidth, m_BackingHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_Captured.data());
    if (glGetError() == GL_NO_ERROR)
    {
        m_CapturedWidth = m_BackingWidth;
        m_CapturedHeight = m_BackingHeight;
    }
    else
    {
        KestLog(3, "EAGLView: reading the frame back failed");
        // An empty buffer is what GetCapturedFrame takes as "no frame", so a failed read does not
        // hand out an older picture.
        m_Captured.clear();
        m_CapturedWidth = m_CapturedHeight = 0;
    }
}

// Copies the frame just drawn into m_HeldTexture, which is created by the first call and reused
// afterwards. It has to run before the present, while the frame is still in the framebuffer.
void EAGLView::HoldPicture()
{
    if (m_BackingWidth <= 0 || m_BackingHeight <= 0)
        return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    if (m_HeldTexture == 0)
    {
        // OpenGL ES 1.1 textures have power-of-two sides: the frame fills a corner of one.
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        // The smallest power of two that covers both sides: a 960 x 640 frame gives 1024. The loop
        // starts at 1, so small frames get small textures.
        int side = 1;
        while (side < m_BackingWidth || side < m_BackingHeight)
            side *= 2;
        if (side > largest)
        {
            KestLog(2, "EAGLView: a %d x %d frame does not fit a texture; the picture is not kept", m_BackingWidth,
                    m_BackingHeight);
            // Switching the flag off keeps DrawView from trying, and logging, again on each frame.
            m_bKeepPicture = false;
            glActiveTexture(GLenum(active));
            return;
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The null pointer reserves storage without filling it. RGB without alpha lets the copy
        // work from a colour buffer that has no alpha bits.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        if (glGetError() != GL_NO_ERROR)
        {
            glDeleteTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, GLuint(previous));
            glActiveTexture(GLenum(active));
            KestLog(2, "EAGLView: no texture for the picture; it is not kept");
            m_bKeepPicture = false;
            return;
        }
        m_HeldTexture = texture;
        m_HeldTextureSide = side;
    }
    BindFramebuffer();
    glBindTexture(GL_TEXTURE_2D, m_HeldTexture);
    // The frame's lower left corner lands on texel (0, 0), so the picture needs no flip when it is
    // drawn; the texture's remaining area is left undefined.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, m_BackingWidth, m_BackingHeight);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    glActiveTexture(GLenum(active));
}

// Needs a held texture, since m_HeldTextureSide is 0 before the first one and is divided by here.
// For 960 x 640 in a texture of side 1024 the used part ends at u = 0.9375 and v = 0.625. The sign
// is drawn second so that it lies on top.
void EAGLView::DrawPausedPicture()
{
    DrawTextureOverViewport(m_HeldTexture, GLfloat(m_BackingWidth) / GLfloat(m_HeldTextureSide),
                            GLfloat(m_BackingHeight) / GLfloat(m_HeldTextureSide), kPausedPictureBrightness);
    DrawPausedSign();
}

namespace
{
/// The "Paused" sign in cells: a pause mark and the word, light on a dark box with a light edge.
/// One texel a cell; drawn whole cells large.
const int kSignColumns = 49;
// Seven letter rows with three cells above and below make 13; likewise the 43 letter columns with
// three cells on each side make 49. PausedSignTexels uses that same 3 as its offset.
const int kSignRows = 13;
// The smallest powers of two that hold 49 x 13 cells; DrawPausedSign crops the unused rest by its
// texture coordinates.
const int kSignTextureWidth = 64;
const int kSignTextureHeight = 16;
const char* const kSignLetters[7] = {
    // "|| PAUSED", 5 x 7 each, a cell apart (the mark three).
    "##.##...####...###..#...#..####.#####.####.",
    "##.##...#...#.#...#.#...#.#.....#.....#...#",
    "##.##...#...#.#...#.#...#.#.....#.....#...#",
    "##.##...####..#####.#...#..###..####..#...#",
    "##.##...#.....#...#.#...#.....#.#.....#...#",
    "##.##...#.....#...#.#...#.....#.#.....#...#",
    "##.##...#.....#...#..###..####..#####.####.",
};

/// The sign's texels, RGB, the sign's top row first as GL reads rows (its first row is drawn at
/// the bottom).
std::vector<unsigned char> PausedSignTexels()
{
    std::vector<unsigned char> texels(size_t(kSignTextureWidth) * kSignTextureHeight * 3, 0);
    for (int row = 0; row < kSignRows; ++row)
        for (int column = 0; column < kSignColumns; ++column)
        {
            unsigned char level = 40;  // the box
            if (row == 0 || column == 0 || row == kSignRows - 1 || column == kSignColumns - 1)
                level = 200;  // its edge
            const int letterRow = row - 3;
            const int letterColumn = column - 3;
            // The row is checked before it indexes kSignLetters, and the column against the
            // string's length. Column 46 gives letter column 43, just past the last character, and
            // so stays box.
            if (letterRow >= 0 && letterRow < 7 && letterColumn >= 0 &&
                letterColumn < int(std::strlen(kSignLetters[letterRow])) && kSignLetters[letterRow][letterColumn] == '#')
                level = 255;
            // Turns the rows upside down: sign row 0 goes to texture row 12 and row 12 to texture
            // row 0. The top left cell therefore starts at byte 12 x 64 x 3 = 2304.
            unsigned char* texel = &texels[(size_t(kSignRows - 1 - row) * kSignTextureWidth + size_t(column)) * 3];
            texel[0] = texel[1] = texel[2] = level;
        }
    return texels;
}
} // namespace

// Draws the sign centred in the current viewport and puts that viewport back. The texture is built
// on the first call and kept for later ones.
void EAGLView::DrawPausedSign()
{
    if (m_PausedSignTexture == 0)
    {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const std::vector<unsigned char> texels = PausedSignTexels();
        // A row is 64 x 3 = 192 bytes, a multiple of 8, so the upload reads the same texels under
        // each alignment GL allows.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSignTextureWidth, kSignTextureHeight, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     texels.data());
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        m_PausedSignTexture = texture;
    }
    // Whole cells, as large as two fifths of the width and a quarter of the height let them be.
    GLint viewport[4] = {0, 0, m_BackingWidth, m_BackingHeight};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Integer division rounds the cell size down. A 960 x 640 viewport gives min(1920 / 245, 640 /
    // 52) = min(7, 12) = 7, hence a sign of 343 x 91 pixels at (308, 274). A 100 x 100 viewport
    // would give 0, which the max raises to 1.
    const int cell = std::max(1, std::min(viewport[2] * 2 / (5 * kSignColumns), viewport[3] / (4 * kSignRows)));
    const int width = cell * kSignColumns;
    const int height = cell * kSignRows;
    // The viewport itself is shrunk to the sign, because the draw helper fills whatever viewport
    // is set.
    glViewport(viewport[0] + (viewport[2] - width) / 2, viewport[1] + (viewport[3] - height) / 2, width, height);
    DrawTextureOverViewport(m_PausedSignTexture, GLfloat(kSignColumns) / GLfloat(kSignTextureWidth),
                            GLfloat(kSignRows) / GLfloat(kSignTextureHeight));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Hands out a copy of the last captured pixels with their size. When it answers false, none of the
// outputs has been written.
bool EAGLView::GetCapturedFrame(std::vector<unsigned char>& rgba, int* width, int* height) const
{
    if (m_Captured.empty())
        return false;
    rgba = m_Captured;
    *width = m_CapturedWidth;
    *height = m_CapturedHeight;
    return true;
}

// Draws a frame and answers true; the framebuffer itself was taken from the surface in
// InitWithFrame.
bool EAGLView::CreateFramebuffer()
{
    DrawView();
    return true;
}

void EAGLView::DestroyFramebuffer()
{
    // The engine shuts down before the context is released, so GL objects it deletes on the way
    // still have their context.
    EngineShutdown();
    // The surface's framebuffer goes with its context.
    if (m_Surface)
        m_Surface->ReleaseContext();
    m_ViewFramebuffer = 0;
}

void EAGLView::FixPosForCurrentOrientation(float* x, float* y) const
{
    FixPosForOrientation(m_Orientation, m_ContentScale, m_BackingWidth, m_BackingHeight, x, y);
}

// The points are copied to locals because the conversion works in place and the caller's touches
// are const. The id is passed on unchanged and ties the later moves and the end to this touch.
void EAGLView::TouchesBegan(const KestViewTouch* touches, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float x = touches[i].x;
        float y = touches[i].y;
        FixPosForCurrentOrientation(&x, &y);
        EngineTouchBegan(touches[i].id, x, y);
    }
}

void EAGLView::TouchesMoved(const KestViewTouch* touches, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float x = touches[i].x;
        float y = touches[i].y;
        FixPosForCurrentOrientation(&x, &y);
        EngineTouchMoved(touches[i].id, x, y);
    }
}

// The end of a touch carries just its id, so no position is converted.
void EAGLView::TouchesEnded(const KestViewTouch* touches, int count)
{
    for (int i = 0; i < count; ++i)
        EngineTouchEnded(touches[i].id);
}

void EAGLView::TouchesCancelled(const KestViewTouch* touches, int count)
{
    TouchesEnded(touches, count);
}

// Fills the current viewport with the part of the texture from (0, 0) to (u, v). Below 1,
// brightness scales the colours, so 0.5 turns a level of 200 into about 100; at 1 or above the
// texture is shown as it is. It uses fixed-function calls and needs a current context.
void DrawTextureOverViewport(unsigned int texture, float u, float v, float brightness)
{
    // Everything changed here is put back: the engine's state cache goes on from what it set.
    GLint previousTexture = 0, active = 0, clientActive = 0, arrayBuffer = 0, matrixMode = 0, envMode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientActive);
    // Texture binding, environment mode and coordinate array belong to a texture unit, so unit 0
    // is selected before they are read and stays selected until they are restored.
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    static const GLenum kCaps[] = {GL_TEXTURE_2D, GL_BLEND,   GL_DEPTH_TEST, GL_CULL_FACE,
                                   GL_ALPHA_TEST, GL_LIGHTING, GL_FOG,       GL_SCISSOR_TEST};
    static const GLenum kArrays[] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY};
    GLboolean caps[sizeof(kCaps) / sizeof(kCaps[0])];
    GLboolean arrays[sizeof(kArrays) / sizeof(kArrays[0])];
    // Switching all of these off keeps leftover lighting, fog, scissor or blending from altering
    // the quad.
    for (size_t i = 0; i < sizeof(kCaps) / sizeof(kCaps[0]); ++i)
    {
        caps[i] = glIsEnabled(kCaps[i]);
        glDisable(kCaps[i]);
    }
    for (size_t i = 0; i < sizeof(kArrays) / sizeof(kArrays[0]); ++i)
    {
        arrays[i] = glIsEnabled(kArrays[i]);
        glDisableClientState(kArrays[i]);
    }
    // The pointers too: an array left on must not read this function's stack afterwards.
    GLint vertexSize = 4, vertexType = GL_FLOAT, vertexStride = 0, coordSize = 4, coordType = GL_FLOAT, coordStride = 0;
    GLvoid* vertexPointer = nullptr;
    GLvoid* coordPointer = nullptr;
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &vertexSize);
    glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &vertexType);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &vertexStride);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertexPointer);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &coordSize);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_TYPE, &coordType);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_STRIDE, &coordStride);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &coordPointer);

    glMatrixMode(GL_PROJECTION);
    // With all three matrices at identity, the corners below are clip coordinates, and -1 to 1
    // spans the viewport.
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // Triangle strip order: bottom left, bottom right, top left, top right. The texture
    // coordinates follow the same order.
    const GLfloat corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat coords[8] = {0.0f, 0.0f, u, 0.0f, 0.0f, v, u, v};
    // With a buffer bound, the two array pointers would be taken as offsets into it instead of as
    // addresses.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    // Replaced, or modulated by the colour's grey.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, brightness < 1.0f ? GL_MODULATE : GL_REPLACE);
    glColor4f(brightness, brightness, brightness, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Everything in kCaps and kArrays is off again from here, so the restoring loops need only
    // switch on what was on before.
    glDisable(GL_TEXTURE_2D);

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GLenum(matrixMode));

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    // The pointer calls that follow record the buffer bound at that moment, so this binding has to
    // be back before them.
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    glVertexPointer(vertexSize, GLenum(vertexType), vertexStride, vertexPointer);
    glTexCoordPointer(coordSize, GLenum(coordType), coordStride, coordPointer);
    for (size_t i = 0; i < sizeof(kCaps) / sizeof(kCaps[0]); ++i)
        if (caps[i])
            glEnable(kCaps[i]);
    for (size_t i = 0; i < sizeof(kArrays) / sizeof(kArrays[0]); ++i)
        if (arrays[i])
            glEnableClientState(kArrays[i]);
    // The units come last, because the calls above still restore state of unit 0.
    glClientActiveTexture(GLenum(clientActive));
    glActiveTexture(GLenum(active));
}

// ---------------------------------------------------------------------------
// [SECTION] Orientation fix-ups
// ---------------------------------------------------------------------------

void FixPosForOrientation(int orientation, float contentScale, int backingWidth, int backingHeight, float* x,
                          float* y)
{
    // Scaled to pixels first, since the flips subtract from pixel sizes. With scale 2 and a 640 x
    // 960 backing, (100, 50) becomes (200, 100); orientations 1 and 4 then give (200, 860), 2
    // gives (440, 100), 3 gives (100, 200), and other values leave it at that.
    float px = *x * contentScale;
    float py = *y * contentScale;
    switch (orientation)
    {
    case 1:
    case 4:
        py = float(backingHeight) - py;
        break;
    case 2:
        px = float(backingWidth) - px;
        break;
    case 3:
    {
        float swap = px;
        px = py;
        py = swap;
        break;
    }
    default:
        break;
    }
    *x = px;
    *y = py;
}

// Pairs with FixPosForOrientation so that a window point ends up as (x, height - y) in each
// orientation, given scale 1 and equal view and backing sizes. In a 320 x 480 view, (100, 50)
// becomes (220, 430) for orientation 2 and (430, 100) for 3, and the other function turns both
// into (100, 430). A change to one switch needs the matching change in the other.
void WindowPointToViewPoint(int orientation, float windowX, float windowY, float viewWidth, float viewHeight,
                            float* viewX, float* viewY)
{
    switch (orientation)
    {
    case 1:
    case 4:
        *viewX = windowX;
        *viewY = windowY;
        break;
    case 2:
        *viewX = viewWidth - windowX;
        *viewY = viewHeight - windowY;
        break;
    case 3:
        *viewX = viewHeight - windowY;
        *viewY = windowX;
        break;
    // The flip is done here because FixPosForOrientation leaves the point unflipped for these
    // values.
    default:
        *viewX = windowX;
        *viewY = viewHeight - windowY;
        break;
    }
}
