#pragma once
// The one record of the GL state last sent. Every draw path of the OpenGL back
// end changes tracked state only through it, so a state is sent to GL only when
// the wanted value differs from the remembered one. Reset sends everything and
// runs at the graphics system's Init and before each frame's drawing; between
// those points the draw paths can rely on the record. Main thread only.

#include <epoxy/gl.h>  // Required for: GL ES 1.1 entry points and enums

#include <vector>

class OpenGLStateCache
{
public:
    /// Blend modes and the blend function each sets.
    enum BlendMode
    {
        kBlendAlpha = 0,          ///< GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
        kBlendPremultiplied = 1,  ///< GL_ONE, GL_ONE_MINUS_SRC_ALPHA; colour RGB multiplied by A
        kBlendAdditive = 2,       ///< GL_SRC_ALPHA, GL_ONE
        kBlendMultiply = 3,       ///< GL_ZERO, GL_SRC_COLOR
    };

    /// What the cache remembers of one texture unit.
    struct TextureUnit
    {
        float matrixScale[2];  ///< texture-matrix scale x, y; (1, 1) is identity
        bool bTexturing;       ///< GL_TEXTURE_2D enabled
        int boundTexture;      ///< bound 2D texture name; -1 when unknown
        bool bTexCoordArray;   ///< GL_TEXTURE_COORD_ARRAY client state
    };

    OpenGLStateCache();

    /// Sends every tracked state to GL so that cache and GL agree; answers 1.
    int Reset();

    /// glMatrixMode when the mode differs.
    void SetMatrixMode(GLenum mode)
    {
        if (m_MatrixMode != (int)mode)
        {
            glMatrixMode(mode);
            m_MatrixMode = (int)mode;
        }
    }
    /// Loads a 4x4 column-major model-view matrix; the cached scale becomes unknown.
    void LoadModelView(const GLfloat* matrix)
    {
        SetMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(matrix);
        InvalidateModelViewScale();
    }
    /// Loads the identity as the model-view matrix.
    void LoadModelViewIdentity()
    {
        SetMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        InvalidateModelViewScale();
    }
    /// Multiplies (sx, sy, 1) onto the model-view matrix unless that scale is the one
    /// last applied; callers load a matrix first, the scale does not replace one.
    void ScaleModelView(float sx, float sy)
    {
        if (m_ModelViewScale[0] != sx || m_ModelViewScale[1] != sy || m_ModelViewScale[2] != 1.0f)
        {
            SetMatrixMode(GL_MODELVIEW);
            glScalef(sx, sy, 1.0f);
            m_ModelViewScale[0] = sx;
            m_ModelViewScale[1] = sy;
            m_ModelViewScale[2] = 1.0f;
        }
    }
    /// Marks the model-view scale unknown, for code that loaded the matrix itself.
    void InvalidateModelViewScale()
    {
        m_ModelViewScale[0] = m_ModelViewScale[1] = m_ModelViewScale[2] = -1.0f;
    }

    /// glActiveTexture(GL_TEXTURE0 + unit) when the unit differs.
    void SetActiveTexture(int unit)
    {
        if (m_ActiveTexture != unit && IsUnit(unit))
        {
            glActiveTexture(GL_TEXTURE0 + unit);
            m_ActiveTexture = unit;
        }
    }
    /// Enables or disables GL_TEXTURE_2D on a unit when its flag differs.
    void EnableTexturing(int unit, bool on)
    {
        if (!IsUnit(unit) || m_TextureUnits[unit].bTexturing == on)
            return;
        SetActiveTexture(unit);
        if (on)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        m_TextureUnits[unit].bTexturing = on;
    }
    /// Binds a 2D texture on a unit when the unit's bound name differs.
    void BindTexture(int unit, GLuint name)
    {
        if (!IsUnit(unit) || m_TextureUnits[unit].boundTexture == (int)name)
            return;
        SetActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, name);
        m_TextureUnits[unit].boundTexture = (int)name;
    }
    /// Enables or disables a unit's texture-coordinate array when its flag differs.
    void EnableTexCoordArray(int unit, bool on)
    {
        if (!IsUnit(unit) || m_TextureUnits[unit].bTexCoordArray == on)
            return;
        // The client-active unit is not tracked, so it is always sent with the change.
        glClientActiveTexture(GL_TEXTURE0 + unit);
        if (on)
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        else
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        m_TextureUnits[unit].bTexCoordArray = on;
    }
    /// Sets a unit's texture matrix to scale(1/sx, 1/sy, 1), turning texel or
    /// fixed-point coordinates into 0..1; leaves the matrix mode at GL_TEXTURE.
    void SetTextureMatrixScale(int unit, float sx, float sy);

    /// glColor4f when any component differs; RGB is multiplied by A in premultiplied mode.
    void SetColour(float r, float g, float b, float a)
    {
        if (m_Colour[0] != r || m_Colour[1] != g || m_Colour[2] != b || m_Colour[3] != a)
        {
            m_Colour[0] = r;
            m_Colour[1] = g;
            m_Colour[2] = b;
            m_Colour[3] = a;
            SendColour();
        }
    }
    /// Sends the mode's blend function and re-sends the colour when the mode differs.
    void SetBlendMode(int mode);
    /// glEnable or glDisable GL_BLEND when the flag differs.
    void EnableBlend(bool on)
    {
        if (m_bBlendEnabled != on)
        {
            if (on)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            m_bBlendEnabled = on;
        }
    }
    /// GL_VERTEX_ARRAY, GL_NORMAL_ARRAY or GL_COLOR_ARRAY client state when it differs.
    /// Disabling the colour array leaves GL's current colour undefined, so the cached one is forgotten.
    void EnableClientArray(GLenum array, bool on);

    /// glEnable or glDisable GL_SCISSOR_TEST when the flag differs.
    void EnableScissor(bool on)
    {
        if (m_bScissorEnabled != on)
        {
            if (on)
                glEnable(GL_SCISSOR_TEST);
            else
                glDisable(GL_SCISSOR_TEST);
            m_bScissorEnabled = on;
        }
    }
    /// glScissor when the box differs.
    void SetScissorBox(int x, int y, int width, int height)
    {
        if (m_ScissorBox[0] != x || m_ScissorBox[1] != y || m_ScissorBox[2] != width || m_ScissorBox[3] != height)
        {
            glScissor(x, y, width, height);
            m_ScissorBox[0] = x;
            m_ScissorBox[1] = y;
            m_ScissorBox[2] = width;
            m_ScissorBox[3] = height;
        }
    }
    /// glClearColor when the colour differs.
    void SetClearColour(const float* rgba)
    {
        if (m_ClearColour[0] != rgba[0] || m_ClearColour[1] != rgba[1] || m_ClearColour[2] != rgba[2] ||
            m_ClearColour[3] != rgba[3])
        {
            glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
            for (int i = 0; i < 4; ++i)
                m_ClearColour[i] = rgba[i];
        }
    }
    /// glClearDepthf when the depth differs.
    void SetClearDepth(float depth)
    {
        if (m_ClearDepth != depth)
        {
            glClearDepthf(depth);
            m_ClearDepth = depth;
        }
    }
    /// glClearStencil when the value differs.
    void SetClearStencil(int value)
    {
        if (m_ClearStencil != value)
        {
            glClearStencil(value);
            m_ClearStencil = value;
        }
    }
    /// glDepthMask when the flag differs.
    void SetDepthMask(bool on)
    {
        if (m_bDepthMask != on)
        {
            glDepthMask(on ? GL_TRUE : GL_FALSE);
            m_bDepthMask = on;
        }
    }
    /// glEnable or glDisable GL_DEPTH_TEST when the flag differs.
    void EnableZTest(bool on)
    {
        if (m_bDepthTest != on)
        {
            if (on)
                glEnable(GL_DEPTH_TEST);
            else
                glDisable(GL_DEPTH_TEST);
            m_bDepthTest = on;
        }
    }
    /// The depth mask for a render node's ZWrite setting: 0 never writes, 2 writes
    /// only without blending, 1 and any other value always write.
    void SetDepthWrite(int zWrite, bool blending)
    {
        if (zWrite == 0)
            SetDepthMask(false);
        else if (zWrite == 2)
            SetDepthMask(!blending);
        else
            SetDepthMask(true);
    }

    /// Forgets every unit's binding of a texture name that GL is deleting.
    void ForgetTexture(GLuint name);

    int GetTextureUnitCount() const { return (int)m_TextureUnits.size(); }
    const TextureUnit* GetTextureUnit(int unit) const { return IsUnit(unit) ? &m_TextureUnits[unit] : nullptr; }
    int GetMatrixMode() const { return m_MatrixMode; }
    int GetActiveTexture() const { return m_ActiveTexture; }
    const float* GetModelViewScale() const { return m_ModelViewScale; }
    const float* GetColour() const { return m_Colour; }
    bool IsBlendEnabled() const { return m_bBlendEnabled; }
    int GetBlendMode() const { return m_BlendMode; }
    bool IsClientArrayEnabled(GLenum array) const;
    bool IsScissorEnabled() const { return m_bScissorEnabled; }
    const int* GetScissorBox() const { return m_ScissorBox; }
    const float* GetClearColour() const { return m_ClearColour; }
    float GetClearDepth() const { return m_ClearDepth; }
    int GetClearStencil() const { return m_ClearStencil; }
    bool GetDepthMask() const { return m_bDepthMask; }
    bool IsZTestEnabled() const { return m_bDepthTest; }

private:
    bool IsUnit(int unit) const
    {
        if (unit >= 0 && unit < (int)m_TextureUnits.size())
            return true;
        ReportBadUnit(unit);
        return false;
    }
    void ReportBadUnit(int unit) const;
    void SendColour();

    std::vector<TextureUnit> m_TextureUnits;
    int m_MatrixMode;
    int m_ActiveTexture;
    float m_ModelViewScale[3];
    float m_Colour[4];  // before premultiplication; (-1, -1, -1, -1) when unknown
    bool m_bBlendEnabled;
    int m_BlendMode;
    bool m_bVertexArray;
    bool m_bNormalArray;
    bool m_bColourArray;
    bool m_bScissorEnabled;
    int m_ScissorBox[4];
    float m_ClearColour[4];
    float m_ClearDepth;
    int m_ClearStencil;
    bool m_bDepthMask;
    bool m_bDepthTest;
};

/// The renderer's one state cache.
extern OpenGLStateCache g_OpenGLStateCache;
