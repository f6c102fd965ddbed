/*
 * Tests a cache of OpenGL ES 1.1 state through two sources: what glGet* and glIsEnabled report,
 * and what the cache's own getters say it recorded. The helpers read or change one piece of GL
 * state and restore the unit and matrix-mode selectors they switch, so that a test disturbs just
 * the state it names. A table of function pointers drives the test that covers each state in turn;
 * the later tests handle states that depend on each other, bad arguments and blended pixels. The
 * fixture resets the cache before each test body, because its records mean nothing until Reset has
 * made GL and cache agree.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>

// The cache is checked against the real context: a state that the cache sends
// shows in glGet*; changing GL behind the cache's back and asking again shows
// whether the cache sent it a second time.

namespace
{

// Global rather than a fixture member because the table's captureless lambdas, stored as plain
// function pointers, cannot reach the fixture. It is 0 outside a running test.
GLuint g_Texture = 0;

// The tolerance of 0.0001 absorbs the rounding of colours and matrix entries that GL may convert
// on the way in and out.
bool Near(float a, float b)
{
    return std::fabs(a - b) < 1e-4f;
}

bool ColourIs(GLenum pname, float r, float g, float b, float a)
{
    // -9 lies outside the 0 to 1 range of the colours compared here, so a query that writes
    // nothing fails the comparison instead of matching by chance.
    GLfloat c[4] = {-9, -9, -9, -9};
    glGetFloatv(pname, c);
    return Near(c[0], r) && Near(c[1], g) && Near(c[2], b) && Near(c[3], a);
}

GLint Int(GLenum pname)
{
    // The odd start value keeps a failed query from looking like a real answer such as 0, GL_FALSE
    // or texture name 0.
    GLint value = -12345;
    glGetIntegerv(pname, &value);
    return value;
}

bool Enabled(GLenum cap)
{
    return glIsEnabled(cap) == GL_TRUE;
}

bool BlendFuncIs(GLenum src, GLenum dst)
{
    return Int(GL_BLEND_SRC) == (GLint)src && Int(GL_BLEND_DST) == (GLint)dst;
}

// Per-unit queries switch units for the query only, so they change nothing the cache knows.
bool UnitTexturing(int unit)
{
    // GL answers with the full enum, GL_TEXTURE0 plus the unit, so the value can go straight back
    // to glActiveTexture without adding the base again.
    const GLint previous = Int(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
    const bool on = Enabled(GL_TEXTURE_2D);
    glActiveTexture(previous);
    return on;
}

GLint UnitBinding(int unit)
{
    const GLint previous = Int(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
    const GLint name = Int(GL_TEXTURE_BINDING_2D);
    glActiveTexture(previous);
    return name;
}

// Binds with raw GL, so the cache's record of this unit goes stale on purpose while its record of
// the active unit stays right.
void UnitBind(int unit, GLuint name)
{
    const GLint previous = Int(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, name);
    glActiveTexture(previous);
}

bool UnitTexCoordArray(int unit)
{
    // Texture coordinate arrays follow the client active unit, a selector separate from
    // glActiveTexture; saving the other one here would query the wrong unit's array.
    const GLint previous = Int(GL_CLIENT_ACTIVE_TEXTURE);
    glClientActiveTexture(GL_TEXTURE0 + unit);
    const bool on = Enabled(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(previous);
    return on;
}

void UnitSetTexCoordArray(int unit, bool on)
{
    const GLint previous = Int(GL_CLIENT_ACTIVE_TEXTURE);
    glClientActiveTexture(GL_TEXTURE0 + unit);
    if (on)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClientActiveTexture(previous);
}

bool MatrixIsScale(GLenum pname, float sx, float sy, float sz)
{
    GLfloat m[16];
    glGetFloatv(pname, m);
    // The scales sit at indices 0, 5 and 10 with 1 at index 15. A diagonal matrix reads the same
    // by rows or columns, so GL's column order does not matter here; any translation or rotation
    // left over makes the check fail.
    const float want[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
    {
        if (!Near(m[i], want[i]))
            return false;
    }
    return true;
}

bool UnitTextureMatrixIsScale(int unit, float sx, float sy)
{
    const GLint previous = Int(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
    const bool is = MatrixIsScale(GL_TEXTURE_MATRIX, sx, sy, 1.0f);
    glActiveTexture(previous);
    return is;
}

// Replaces the unit's texture matrix instead of multiplying it, because glLoadIdentity comes
// before glScalef. Both the unit and the matrix mode are restored, since the cache tracks both and
// a later call through it would otherwise act on the wrong one.
void UnitTextureMatrixScale(int unit, float sx, float sy)
{
    const GLint previousUnit = Int(GL_ACTIVE_TEXTURE);
    const GLint previousMode = Int(GL_MATRIX_MODE);
    glActiveTexture(GL_TEXTURE0 + unit);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(sx, sy, 1.0f);
    glMatrixMode(previousMode);
    glActiveTexture(previousUnit);
}

class OpenGLStateCacheTest : public KestGLTest
{
protected:
    void SetUp() override
    {
        KestGLTest::SetUp();
        // Without a context the base class skips the test, and the GL calls below must not run;
        // g_Texture then stays 0, which TearDown checks.
        if (IsSkipped())
            return;
        glGenTextures(1, &g_Texture);
        m_Cache.Reset();
    }
    void TearDown() override
    {
        if (g_Texture != 0)
            glDeleteTextures(1, &g_Texture);
        g_Texture = 0;
    }

    // A separate instance from g_OpenGLStateCache, though both drive the same context: what one
    // sends, the other does not know about.
    OpenGLStateCache m_Cache;
};

// One tracked state: how the cache sets it, how GL is changed behind the cache's
// back, and whether GL holds the value the cache set.
struct SendCase
{
    const char* name;
    // May be null. When given, it runs after each Reset and before the set step, for a state that
    // needs a known starting point.
    void (*setup)(OpenGLStateCache&);
    void (*set)(OpenGLStateCache&);
    // Must use raw GL and leave a value for which isSet is false; otherwise a second send could
    // not be told from a skipped one.
    void (*tamper)();
    // Must be false for the value Reset leaves as well as for the tampered one, so true can come
    // only from the cache's send.
    bool (*isSet)();
};

// The clear colour's isSet check repeats these numbers as literals, so change both together.
const float kClearColour[4] = {0.5f, 0.25f, 0.125f, 1.0f};

// Each value differs from what Reset sends, for example depth writes off against Reset's on.
// SetTextureMatrixScale takes sizes and loads their reciprocals: 4 and 2 give a matrix scale of
// 0.25 and 0.5. ScaleModelView needs a setup step because it multiplies the loaded matrix, so the
// expected result holds only from a known identity.
const SendCase kSendCases[] = {
    {"EnableBlend", nullptr, [](OpenGLStateCache& c) { c.EnableBlend(true); }, [] { glDisable(GL_BLEND); },
     [] { return Enabled(GL_BLEND); }},
    {"SetBlendMode", nullptr, [](OpenGLStateCache& c) { c.SetBlendMode(OpenGLStateCache::kBlendAdditive); },
     [] { glBlendFunc(GL_ONE, GL_ZERO); }, [] { return BlendFuncIs(GL_SRC_ALPHA, GL_ONE); }},
    {"SetColour", nullptr, [](OpenGLStateCache& c) { c.SetColour(0.25f, 0.5f, 0.75f, 1.0f); },
     [] { glColor4f(0, 0, 0, 0); }, [] { return ColourIs(GL_CURRENT_COLOR, 0.25f, 0.5f, 0.75f, 1.0f); }},
    {"VertexArray", nullptr, [](OpenGLStateCache& c) { c.EnableClientArray(GL_VERTEX_ARRAY, true); },
     [] { glDisableClientState(GL_VERTEX_ARRAY); }, [] { return Enabled(GL_VERTEX_ARRAY); }},
    {"NormalArray", nullptr, [](OpenGLStateCache& c) { c.EnableClientArray(GL_NORMAL_ARRAY, true); },
     [] { glDisableClientState(GL_NORMAL_ARRAY); }, [] { return Enabled(GL_NORMAL_ARRAY); }},
    {"ColourArray", nullptr, [](OpenGLStateCache& c) { c.EnableClientArray(GL_COLOR_ARRAY, true); },
     [] { glDisableClientState(GL_COLOR_ARRAY); }, [] { return Enabled(GL_COLOR_ARRAY); }},
    {"EnableScissor", nullptr, [](OpenGLStateCache& c) { c.EnableScissor(true); },
     [] { glDisable(GL_SCISSOR_TEST); }, [] { return Enabled(GL_SCISSOR_TEST); }},
    {"SetScissorBox", nullptr, [](OpenGLStateCache& c) { c.SetScissorBox(1, 2, 3, 4); },
     [] { glScissor(0, 0, 0, 0); },
     [] {
         GLint box[4] = {0, 0, 0, 0};
         glGetIntegerv(GL_SCISSOR_BOX, box);
         return box[0] == 1 && box[1] == 2 && box[2] == 3 && box[3] == 4;
     }},
    {"SetClearColour", nullptr, [](OpenGLStateCache& c) { c.SetClearColour(kClearColour); },
     [] { glClearColor(0, 0, 0, 0); }, [] { return ColourIs(GL_COLOR_CLEAR_VALUE, 0.5f, 0.25f, 0.125f, 1.0f); }},
    {"SetClearDepth", nullptr, [](OpenGLStateCache& c) { c.SetClearDepth(0.5f); }, [] { glClearDepthf(1.0f); },
     [] {
         // GL clamps the clear depth to the range 0 to 1, so -1 can only mean that the query wrote
         // nothing.
         GLfloat depth = -1;
         glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
         return Near(depth, 0.5f);
     }},
    {"SetClearStencil", nullptr, [](OpenGLStateCache& c) { c.SetClearStencil(3); }, [] { glClearStencil(0); },
     [] { return Int(GL_STENCIL_CLEAR_VALUE) == 3; }},
    {"SetDepthMask", nullptr, [](OpenGLStateCache& c) { c.SetDepthMask(false); }, [] { glDepthMask(GL_TRUE); },
     [] { return Int(GL_DEPTH_WRITEMASK) == GL_FALSE; }},
    {"EnableZTest", nullptr, [](OpenGLStateCache& c) { c.EnableZTest(false); }, [] { glEnable(GL_DEPTH_TEST); },
     [] { return !Enabled(GL_DEPTH_TEST); }},
    {"SetMatrixMode", nullptr, [](OpenGLStateCache& c) { c.SetMatrixMode(GL_PROJECTION); },
     [] { glMatrixMode(GL_MODELVIEW); }, [] { return Int(GL_MATRIX_MODE) == GL_PROJECTION; }},
    {"SetActiveTexture", nullptr, [](OpenGLStateCache& c) { c.SetActiveTexture(2); },
     [] { glActiveTexture(GL_TEXTURE0); }, [] { return Int(GL_ACTIVE_TEXTURE) == GL_TEXTURE2; }},
    {"EnableTexturing", nullptr, [](OpenGLStateCache& c) { c.EnableTexturing(1, true); },
     [] {
         // Only the texturing switch of unit 1 may change. If unit 1 stayed active, the cache's
         // record of the active unit would be wrong too and the case would test two states at
         // once.
         const GLint previous = Int(GL_ACTIVE_TEXTURE);
         glActiveTexture(GL_TEXTURE1);
         glDisable(GL_TEXTURE_2D);
         glActiveTexture(previous);
     },
     [] { return UnitTexturing(1); }},
    {"BindTexture", nullptr, [](OpenGLStateCache& c) { c.BindTexture(1, g_Texture); }, [] { UnitBind(1, 0); },
     [] { return UnitBinding(1) == (GLint)g_Texture; }},
    {"EnableTexCoordArray", nullptr, [](OpenGLStateCache& c) { c.EnableTexCoordArray(1, true); },
     [] { UnitSetTexCoordArray(1, false); }, [] { return UnitTexCoordArray(1); }},
    {"SetTextureMatrixScale", nullptr, [](OpenGLStateCache& c) { c.SetTextureMatrixScale(1, 4.0f, 2.0f); },
     [] { UnitTextureMatrixScale(1, 1.0f, 1.0f); }, [] { return UnitTextureMatrixIsScale(1, 0.25f, 0.5f); }},
    {"ScaleModelView", [](OpenGLStateCache& c) { c.LoadModelViewIdentity(); },
     [](OpenGLStateCache& c) { c.ScaleModelView(2.0f, 3.0f); },
     [] {
         // Identity removes the scale of 2 and 3 without telling the cache, which still records it
         // as applied; the mode is put back so that record stays true.
         const GLint previous = Int(GL_MATRIX_MODE);
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
         glMatrixMode(previous);
     },
     [] { return MatrixIsScale(GL_MODELVIEW_MATRIX, 2.0f, 3.0f, 1.0f); }},
};

}  // namespace

TEST_F(OpenGLStateCacheTest, SendsEachStateOnceAndAgainAfterReset)
{
    for (const SendCase& c : kSendCases)
    {
        SCOPED_TRACE(c.name);
        m_Cache.Reset();
        if (c.setup != nullptr)
            c.setup(m_Cache);
        // Also guards against state left by the preceding case, since the whole table shares one
        // context. A failed ASSERT ends the test, so the later cases do not run.
        ASSERT_FALSE(c.isSet()) << "the case must start from a different value";

        c.set(m_Cache);
        EXPECT_TRUE(c.isSet()) << "first change reaches GL";
        c.tamper();
        // Proves that the tampering worked; without it the next check could pass or fail for the
        // wrong reason.
        ASSERT_FALSE(c.isSet());
        c.set(m_Cache);
        EXPECT_FALSE(c.isSet()) << "an unchanged value is not sent again";

        // GL now holds the tampered value while the cache still records the set one. Reset must
        // drop that record, or the set below would be skipped as unchanged.
        m_Cache.Reset();
        if (c.setup != nullptr)
            c.setup(m_Cache);
        c.set(m_Cache);
        EXPECT_TRUE(c.isSet()) << "after Reset the value is sent again";
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

TEST_F(OpenGLStateCacheTest, ResetMakesGLAgreeWhateverItHeld)
{
    const int units = Int(GL_MAX_TEXTURE_UNITS);
    ASSERT_GE(units, 2);
    ASSERT_EQ(m_Cache.GetTextureUnitCount(), units);

    // A texture matrix set through the cache, then GL left in a mess behind its back.
    m_Cache.SetTextureMatrixScale(units - 1, 8.0f, 8.0f);
    // Dirties each unit, not just the first two, so a Reset that skips some units is caught in the
    // matching loop below.
    for (int unit = 0; unit < units; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, g_Texture);
        UnitSetTexCoordArray(unit, true);
    }
    // The server and client selectors are left on different units, so a Reset that treats them as
    // one would leave one of them wrong.
    glActiveTexture(GL_TEXTURE3);
    glClientActiveTexture(GL_TEXTURE2);
    glMatrixMode(GL_PROJECTION);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    glEnable(GL_BLEND);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 2, 3, 4);
    glClearColor(1, 1, 1, 1);
    glClearDepthf(0.25f);
    glClearStencil(5);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    // Neither 8 nor 2 is the 1 that Reset must set, nor GL's own default of 4, so both alignments
    // have to be sent explicitly.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);

    EXPECT_EQ(m_Cache.Reset(), 1);

    for (int unit = 0; unit < units; ++unit)
    {
        SCOPED_TRACE(unit);
        EXPECT_FALSE(UnitTexturing(unit));
        EXPECT_FALSE(UnitTexCoordArray(unit));
        EXPECT_TRUE(UnitTextureMatrixIsScale(unit, 1.0f, 1.0f));
        const OpenGLStateCache::TextureUnit* record = m_Cache.GetTextureUnit(unit);
        ASSERT_NE(record, nullptr);
        // -1 marks the binding as unknown. It cannot equal a name such as 0, so the next bind is
        // sent whatever it asks for.
        EXPECT_EQ(record->boundTexture, -1);
        EXPECT_FALSE(record->bTexturing);
        EXPECT_FALSE(record->bTexCoordArray);
        EXPECT_EQ(record->matrixScale[0], 1.0f);
        EXPECT_EQ(record->matrixScale[1], 1.0f);
    }
    EXPECT_EQ(Int(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + m_Cache.GetActiveTexture());
    EXPECT_EQ(Int(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(Int(GL_MATRIX_MODE), m_Cache.GetMatrixMode());
    EXPECT_TRUE(ColourIs(GL_CURRENT_COLOR, 1, 1, 1, 1));
    // GL holds white but the record holds -1, a value no ordinary colour has, so the first
    // SetColour after Reset always differs from it.
    EXPECT_EQ(m_Cache.GetColour()[0], -1.0f);
    EXPECT_FALSE(Enabled(GL_BLEND));
    EXPECT_EQ(m_Cache.GetBlendMode(), OpenGLStateCache::kBlendAlpha);
    EXPECT_FALSE(Enabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(Enabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(Enabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(Enabled(GL_SCISSOR_TEST));
    GLint box[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // The OR is 0 only when all four numbers are 0; a number left at -1 by a failed query would
    // keep it nonzero.
    EXPECT_EQ(box[0] | box[1] | box[2] | box[3], 0);
    EXPECT_TRUE(ColourIs(GL_COLOR_CLEAR_VALUE, 0, 0, 0, 0));
    GLfloat depth = -1;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0f);
    EXPECT_EQ(Int(GL_STENCIL_CLEAR_VALUE), 0);
    EXPECT_EQ(Int(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
    EXPECT_EQ(Int(GL_PACK_ALIGNMENT), 1);
    EXPECT_EQ(Int(GL_UNPACK_ALIGNMENT), 1);

    // Bindings are unknown after Reset, so even name 0 is sent.
    m_Cache.BindTexture(0, 0);
    EXPECT_EQ(UnitBinding(0), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(OpenGLStateCacheTest, ColourFollowsBlendModeAndIsForgottenWithTheColourArray)
{
    // Reset sent white, but the cached colour is unknown, so white is sent again.
    glColor4f(0, 0, 0, 0);
    m_Cache.SetColour(1, 1, 1, 1);
    EXPECT_TRUE(ColourIs(GL_CURRENT_COLOR, 1, 1, 1, 1));

    // Reset left the alpha blend mode, in which the colour goes to GL unchanged.
    m_Cache.SetColour(0.8f, 0.6f, 0.4f, 0.5f);
    EXPECT_TRUE(ColourIs(GL_CURRENT_COLOR, 0.8f, 0.6f, 0.4f, 0.5f));
    // No SetColour follows: changing the mode must itself send the colour again, as 0.8, 0.6 and
    // 0.4 times 0.5.
    m_Cache.SetBlendMode(OpenGLStateCache::kBlendPremultiplied);
    EXPECT_TRUE(BlendFuncIs(GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(ColourIs(GL_CURRENT_COLOR, 0.4f, 0.3f, 0.2f, 0.5f)) << "RGB halved by alpha 0.5";
    m_Cache.SetColour(1, 1, 1, 0.25f);
    EXPECT_TRUE(ColourIs(GL_CURRENT_COLOR, 0.25f, 0.25f, 0.25f, 0.25f));
    EXPECT_EQ(m_Cache.GetColour()[0], 1.0f) << "the cache keeps the colour before premultiplication";

    // Leaving the premultiplied mode sends the kept colour unscaled. Had the cache stored the
    // product 0.25 instead of 1, the original RGB would be lost here.
    m_Cache.SetBlendMode(OpenGLStateCache::kBlendMultiply);
    EXPECT_TRUE(BlendFuncIs(GL_ZERO, GL_SRC_COLOR));
    EXPECT_TRUE(ColourIs(GL_CURRENT_COLOR, 1, 1, 1, 0.25f));
    m_Cache.SetBlendMode(OpenGLStateCache::kBlendAlpha);
    EXPECT_TRUE(BlendFuncIs(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));

    // Drawing with a colour array leaves GL's colour undefined.
    m_Cache.EnableClientArray(GL_COLOR_ARRAY, true);
    m_Cache.EnableClientArray(GL_COLOR_ARRAY, false);
    // The colour set next equals the last one given to the cache, so it reaches GL only if
    // switching the array on and off made the cache forget it.
    glColor4f(0, 0, 0, 0);
    m_Cache.SetColour(1, 1, 1, 0.25f);
    EXPECT_TRUE(ColourIs(GL_CURRENT_COLOR, 1, 1, 1, 0.25f));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(OpenGLStateCacheTest, ModelViewScaleIsAppliedOncePerLoadedMatrix)
{
    // GL stores matrices by columns, so 5 and 6 at indices 12 and 13 are the x and y translation.
    const GLfloat translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    m_Cache.LoadModelView(translate);
    // A load makes the recorded scale unknown, because the new matrix has not had any scale
    // applied to it yet.
    EXPECT_EQ(m_Cache.GetModelViewScale()[0], -1.0f);
    m_Cache.ScaleModelView(1, 1);
    EXPECT_EQ(m_Cache.GetModelViewScale()[0], 1.0f) << "a scale of 1 after a load is still sent";

    m_Cache.LoadModelView(translate);
    m_Cache.ScaleModelView(2, 3);
    m_Cache.ScaleModelView(2, 3);  // sent twice the matrix would hold (4, 9)
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    EXPECT_FLOAT_EQ(m[5], 3.0f);
    // The scale multiplies on the right, so it stretches the axes and leaves the translation at 5
    // and 6; applied from the left it would give 10 and 18.
    EXPECT_FLOAT_EQ(m[12], 5.0f);
    EXPECT_FLOAT_EQ(m[13], 6.0f);

    // Starts from the wrong mode on purpose: a load that did not switch would overwrite the
    // projection matrix.
    m_Cache.SetMatrixMode(GL_PROJECTION);
    m_Cache.LoadModelView(translate);
    EXPECT_EQ(Int(GL_MATRIX_MODE), GL_MODELVIEW) << "loading goes through the model-view mode";
    m_Cache.ScaleModelView(2, 3);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[0], 2.0f);

    // The texture-matrix scale leaves GL in texture mode, and the cache knows it.
    m_Cache.SetTextureMatrixScale(0, 16, 32);
    EXPECT_EQ(Int(GL_MATRIX_MODE), GL_TEXTURE);
    EXPECT_EQ(m_Cache.GetMatrixMode(), GL_TEXTURE);
    // If the cache believed it was still in model-view mode, this scale would multiply unit 0's
    // texture matrix. The last check shows that matrix still at 1/16 and 1/32.
    m_Cache.ScaleModelView(4, 4);
    EXPECT_EQ(Int(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_TRUE(UnitTextureMatrixIsScale(0, 1.0f / 16, 1.0f / 32));
}

TEST_F(OpenGLStateCacheTest, DepthWriteFollowsZWriteAndBlending)
{
    struct Case { int zWrite; bool blending; bool mask; };
    // 0 turns depth writes off and 1 turns them on whatever the blending; 2 writes only when
    // blending is off. Values outside that range, here 7 and -1, act like 1.
    const Case cases[] = {
        {0, false, false}, {0, true, false}, {1, false, true}, {1, true, true},
        {2, false, true},  {2, true, false}, {7, true, true},  {-1, true, true},
    };
    for (const Case& c : cases)
    {
        // Starts from the opposite mask, so the expected value cannot be left over from the
        // preceding case and SetDepthWrite has to send a change.
        m_Cache.SetDepthMask(!c.mask);
        m_Cache.SetDepthWrite(c.zWrite, c.blending);
        EXPECT_EQ(Int(GL_DEPTH_WRITEMASK), c.mask ? GL_TRUE : GL_FALSE) << c.zWrite << " " << c.blending;
        EXPECT_EQ(m_Cache.GetDepthMask(), c.mask);
    }
}

TEST_F(OpenGLStateCacheTest, ForgottenTextureNameIsBoundAgainWhenReused)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    m_Cache.BindTexture(0, name);
    ASSERT_EQ(UnitBinding(0), (GLint)name);
    glDeleteTextures(1, &name);  // GL falls back to 0
    // Without this the cache would still record the name on unit 0 and skip the bind below as
    // unchanged, leaving the unit on texture 0.
    m_Cache.ForgetTexture(name);
    ASSERT_EQ(UnitBinding(0), 0);
    m_Cache.BindTexture(0, name);  // a new texture may get the same name
    EXPECT_EQ(UnitBinding(0), (GLint)name);
    glDeleteTextures(1, &name);
}

TEST_F(OpenGLStateCacheTest, RefusesBadArgumentsWithoutTouchingGL)
{
    KestTestLog log;
    // Units run from 0 to the count minus 1, so the count itself is the first index past the end.
    const int units = m_Cache.GetTextureUnitCount();
    m_Cache.EnableTexturing(units, true);
    m_Cache.BindTexture(-1, g_Texture);
    m_Cache.EnableTexCoordArray(units + 5, true);
    m_Cache.SetTextureMatrixScale(-3, 2, 2);
    m_Cache.SetActiveTexture(units);
    // Each of the five refused calls logs exactly one entry.
    EXPECT_EQ(log.m_Entries.size(), 5u);
    EXPECT_EQ(m_Cache.GetTextureUnit(units), nullptr);
    EXPECT_EQ(Int(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + m_Cache.GetActiveTexture());

    log.Clear();
    // The matrix holds reciprocals, so a size of 0 would need 1/0. The call is refused as a whole:
    // the valid 2 is not applied either, and the record stays at 1.
    m_Cache.SetTextureMatrixScale(0, 0.0f, 2.0f);
    EXPECT_TRUE(log.Contains("has no inverse"));
    EXPECT_TRUE(UnitTextureMatrixIsScale(0, 1, 1));
    EXPECT_EQ(m_Cache.GetTextureUnit(0)->matrixScale[0], 1.0f);

    // Additive is not the mode Reset leaves, so the checks after the bad mode can tell keeping the
    // current mode from falling back to the default.
    m_Cache.SetBlendMode(OpenGLStateCache::kBlendAdditive);
    log.Clear();
    m_Cache.SetBlendMode(9);
    EXPECT_TRUE(log.Contains("unknown blend mode 9"));
    EXPECT_EQ(m_Cache.GetBlendMode(), OpenGLStateCache::kBlendAdditive);
    EXPECT_TRUE(BlendFuncIs(GL_SRC_ALPHA, GL_ONE));

    log.Clear();
    // Texture coordinate arrays exist once per unit and go through EnableTexCoordArray; this call
    // takes no unit, so it refuses them.
    m_Cache.EnableClientArray(GL_TEXTURE_COORD_ARRAY, true);
    EXPECT_TRUE(log.Contains("is not tracked"));
    EXPECT_FALSE(UnitTexCoordArray(0));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(OpenGLStateCacheTest, BlendModesGiveTheirPixels)
{
    OpenGLStateCache& cache = g_OpenGLStateCache;
    // The fixture has already sent state through its own instance, so this one must be brought
    // back in step with GL before its records can be relied on.
    cache.Reset();
    cache.SetMatrixMode(GL_PROJECTION);
    // The cache is used to select projection mode, and the raw calls then fill that matrix.
    // LoadModelViewIdentity must come after them, because it switches the mode away.
    glLoadIdentity();
    glOrthof(0, (float)m_Width, 0, (float)m_Height, -1, 1);
    cache.LoadModelViewIdentity();

    const float blue[4] = {0, 0, 1, 1};
    cache.SetClearColour(blue);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Both quads lie at the same depth, so with the depth test on, the second could be rejected
    // instead of blended over the first.
    cache.EnableZTest(false);
    cache.EnableBlend(true);
    cache.EnableClientArray(GL_VERTEX_ARRAY, true);

    // Half-transparent red, premultiplied, over the whole buffer.
    const GLfloat all[] = {0, 0, 32, 0, 0, 32, 32, 32};
    glVertexPointer(2, GL_FLOAT, 0, all);
    cache.SetBlendMode(OpenGLStateCache::kBlendPremultiplied);
    // GL receives (0.5, 0, 0, 0.5). The blue below is scaled by 1 - 0.5, which gives (0.5, 0, 0.5,
    // 1), or about 128, 0, 128, 255.
    cache.SetColour(1, 0, 0, 0.5f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Additive half-green over the left half.
    const GLfloat left[] = {0, 0, 16, 0, 0, 32, 16, 32};
    glVertexPointer(2, GL_FLOAT, 0, left);
    cache.SetBlendMode(OpenGLStateCache::kBlendAdditive);
    // Additive mode scales the source by its alpha, so (0, 1, 0) adds 0.5 green to (0.5, 0, 0.5)
    // and gives about 128 in all three channels. Alpha would reach 1.25 and is clamped to 1.
    cache.SetColour(0, 1, 0, 0.5f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    cache.EnableClientArray(GL_VERTEX_ARRAY, false);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    const std::vector<unsigned char> pixels = ReadBack();
    // x = 24 lies in the right half, which only the first quad covers, and x = 8 lies where both
    // overlap. The tolerance of 2 allows for 0.5 becoming either 127 or 128 and for rounding in
    // each blend.
    EXPECT_TRUE(KestPixelNear(KestPixelAt(pixels, m_Width, 24, 16), KestRGBA{128, 0, 128, 255}, 2))
        << KestPixelAt(pixels, m_Width, 24, 16);
    EXPECT_TRUE(KestPixelNear(KestPixelAt(pixels, m_Width, 8, 16), KestRGBA{128, 128, 128, 255}, 2))
        << KestPixelAt(pixels, m_Width, 8, 16);
}
