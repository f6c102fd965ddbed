/*
 * Compares requested GL state with a remembered copy and calls the driver only where the two
 * differ. Setters share one pattern: validate, return early on a match, send, then record, so a
 * refused request leaves both the record and GL alone. Reset writes to GL directly and sizes the
 * texture unit table, so it needs a current context and has to run before any per-unit call can
 * succeed. A value of -1 marks a colour or texture binding as unknown, which makes the next
 * request go through. Blend mode and colour are linked, because the colour sent depends on the
 * mode.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include "KestEngine/Base/Misc/KestLog.h"

OpenGLStateCache g_OpenGLStateCache;

namespace
{

// More units than any fixed-function driver offers; bounds a bad GL answer.
const int kMaxTextureUnits = 32;

}  // namespace

// Makes no GL calls, so the global instance can be built before a context exists. The unit table
// starts empty, and per-unit setters refuse their work until Reset fills it.
OpenGLStateCache::OpenGLStateCache()
    : m_MatrixMode(GL_MODELVIEW),
      m_ActiveTexture(0),
      m_ModelViewScale{1.0f, 1.0f, 1.0f},
      m_Colour{-1.0f, -1.0f, -1.0f, -1.0f},
      m_bBlendEnabled(false),
      m_BlendMode(kBlendAlpha),
      m_bVertexArray(false),
      m_bNormalArray(false),
      m_bColourArray(false),
      m_bScissorEnabled(false),
      m_ScissorBox{0, 0, 0, 0},
      m_ClearColour{0.0f, 0.0f, 0.0f, 0.0f},
      m_ClearDepth(1.0f),
      m_ClearStencil(0),
      m_bDepthMask(true),
      m_bDepthTest(true)
{
}

int OpenGLStateCache::Reset()
{
    // Sent directly because SetActiveTexture checks the unit against the table, which is still
    // empty on the first Reset.
    glActiveTexture(GL_TEXTURE0);
    m_ActiveTexture = 0;

    glMatrixMode(GL_MODELVIEW);
    m_MatrixMode = GL_MODELVIEW;
    glScalef(1.0f, 1.0f, 1.0f);
    m_ModelViewScale[0] = m_ModelViewScale[1] = m_ModelViewScale[2] = 1.0f;

    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // Stays 0 if the query fails, and the clamp then gives one unit; an answer of 40 would become
    // 32.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    if (units < 1)
        units = 1;
    if (units > kMaxTextureUnits)
        units = kMaxTextureUnits;
    // The zero scale matches no accepted scale, so a new unit gets its identity matrix loaded in
    // the loop below. Units already in the table keep their records through the resize.
    const TextureUnit zero = {{0.0f, 0.0f}, false, 0, false};
    m_TextureUnits.resize((size_t)units, zero);

    for (int unit = 0; unit < units; ++unit)
    {
        TextureUnit& record = m_TextureUnits[unit];
        // GL_TEXTURE_2D is enabled per active unit, so the unit is selected before the disable.
        SetActiveTexture(unit);
        glDisable(GL_TEXTURE_2D);
        record.bTexturing = false;
        record.boundTexture = -1;
        // The array is switched off in GL too: a unit left reading a pointer from an
        // earlier frame would make the next client-array draw read freed memory.
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        record.bTexCoordArray = false;
        SetTextureMatrixScale(unit, 1.0f, 1.0f);
    }
    // Texture-coordinate pointers given after the reset go to unit 0.
    glClientActiveTexture(GL_TEXTURE0);

    glDisable(GL_BLEND);
    m_bBlendEnabled = false;
    m_BlendMode = kBlendAlpha;

    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    m_bVertexArray = m_bNormalArray = m_bColourArray = false;
    // No colour in 0..1 equals -1, so the next SetColour is sent whatever GL holds.
    m_Colour[0] = m_Colour[1] = m_Colour[2] = m_Colour[3] = -1.0f;

    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    m_bScissorEnabled = false;
    m_ScissorBox[0] = m_ScissorBox[1] = m_ScissorBox[2] = m_ScissorBox[3] = 0;

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepthf(1.0f);
    glClearStencil(0);
    m_ClearColour[0] = m_ClearColour[1] = m_ClearColour[2] = m_ClearColour[3] = 0.0f;
    m_ClearDepth = 1.0f;
    m_ClearStencil = 0;

    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    m_bDepthMask = true;
    m_bDepthTest = true;

    // Rows are tightly packed: at GL's default alignment of 4, a 5-pixel RGB row of 15 bytes would
    // be read as 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return 1;
}

void OpenGLStateCache::SetTextureMatrixScale(int unit, float sx, float sy)
{
    if (!IsUnit(unit))
        return;
    TextureUnit& record = m_TextureUnits[unit];
    if (record.matrixScale[0] == sx && record.matrixScale[1] == sy)
        return;
    if (sx == 0.0f || sy == 0.0f)
    {
        KestLog(3, "OpenGLStateCache: texture matrix scale %g x %g has no inverse", (double)sx, (double)sy);
        return;
    }
    // Each unit has its own texture matrix, so the unit must be active before the load.
    SetActiveTexture(unit);
    record.matrixScale[0] = sx;
    record.matrixScale[1] = sy;
    SetMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // With a scale of 256 x 128, the texel coordinate (64, 64) becomes (0.25, 0.5).
    glScalef(1.0f / sx, 1.0f / sy, 1.0f);
}

void OpenGLStateCache::SendColour()
{
    // In premultiplied mode (1, 0.5, 0, 0.5) goes out as (0.5, 0.25, 0, 0.5), while m_Colour keeps
    // the plain values for later comparisons.
    if (m_BlendMode == kBlendPremultiplied)
        glColor4f(m_Colour[0] * m_Colour[3], m_Colour[1] * m_Colour[3], m_Colour[2] * m_Colour[3], m_Colour[3]);
    else
        glColor4f(m_Colour[0], m_Colour[1], m_Colour[2], m_Colour[3]);
}

void OpenGLStateCache::SetBlendMode(int mode)
{
    if (mode == m_BlendMode)
        return;
    switch (mode)
    {
    case kBlendAlpha:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case kBlendPremultiplied:
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case kBlendAdditive:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case kBlendMultiply:
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    default:
        KestLog(3, "OpenGLStateCache: unknown blend mode %d", mode);
        return;
    }
    // Stored before SendColour, which reads it to decide on premultiplication.
    m_BlendMode = mode;
    // Premultiplication depends on the mode, so the colour GL holds must follow it.
    SendColour();
}

void OpenGLStateCache::EnableClientArray(GLenum array, bool on)
{
    bool* flag = nullptr;
    switch (array)
    {
    case GL_VERTEX_ARRAY:
        flag = &m_bVertexArray;
        break;
    case GL_NORMAL_ARRAY:
        flag = &m_bNormalArray;
        break;
    case GL_COLOR_ARRAY:
        flag = &m_bColourArray;
        break;
    // Texture-coordinate arrays end up here too, since their state is kept per unit by
    // EnableTexCoordArray.
    default:
        KestLog(3, "OpenGLStateCache: client array 0x%x is not tracked", (unsigned)array);
        return;
    }
    if (*flag == on)
        return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
    *flag = on;
    if (array == GL_COLOR_ARRAY && !on)
        m_Colour[0] = m_Colour[1] = m_Colour[2] = m_Colour[3] = -1.0f;
}

bool OpenGLStateCache::IsClientArrayEnabled(GLenum array) const
{
    switch (array)
    {
    case GL_VERTEX_ARRAY:
        return m_bVertexArray;
    case GL_NORMAL_ARRAY:
        return m_bNormalArray;
    case GL_COLOR_ARRAY:
        return m_bColourArray;
    default:
        return false;
    }
}

void OpenGLStateCache::ForgetTexture(GLuint name)
{
    for (TextureUnit& record : m_TextureUnits)
    {
        // GL can hand a deleted name out again; with a stale record, BindTexture would then skip
        // binding the new texture. Several units may hold the same name, so the loop doesn't stop
        // at the first match.
        if (record.boundTexture == (int)name)
            record.boundTexture = -1;
    }
}

void OpenGLStateCache::ReportBadUnit(int unit) const
{
    // Before the first Reset the table is empty and the range reads 0..-1.
    KestLog(3, "OpenGLStateCache: texture unit %d is not in 0..%d", unit, (int)m_TextureUnits.size() - 1);
}
