/*
 * Turns the print commands and glyph vertices in a text handle's storage into indexed GL draws.
 * The render-object entry forwards to the handle draw, which walks the commands once per texture
 * and keeps a running vertex offset in step with them. Shared state is set through the state cache
 * when the first visible command turns up and is not put back afterwards; only the model-view
 * matrix is restored. An atomic counter for the whole process records the draws.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLFont.h"

#include "KestEngine/Base/EngineCore.h"  // Required for: GetQuadIndexList
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include <atomic>
#include <cstddef>

namespace
{

std::atomic<int> s_DrawCalls{0};

/// One draw of a command covers at most the quads of the shared index list.
const int kMaxQuadsPerDraw = kQuadIndexListQuads;

}  // namespace

OpenGLFontResource::OpenGLFontResource()
{
    m_MemoryUsage = kMemoryUsage;
}

OpenGLFontResource::~OpenGLFontResource() {}

// Nothing is uploaded here, whichever index changed: DrawHandle gives GL pointers straight into
// the handle's storage on every draw.
int OpenGLFontResource::OnVerticesChanged(KestFontHandleBase* handle, int index)
{
    (void)index;
    if (handle)
        (void)handle->GetStorage();
    return 1;
}

// The node must be a font handle, since the cast is unchecked. Both matrices are ignored;
// DrawHandle takes the world matrix from the handle.
void OpenGLFontResource::Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix)
{
    (void)clipMatrix;
    (void)drawMatrix;
    DrawHandle(static_cast<KestFontHandleBase*>(node));
}

int OpenGLFontResource::DrawHandle(KestFontHandleBase* handle)
{
    if (!handle)
        return 1;
    const int count = handle->GetNumPrintCommands();
    if (count <= 0)
        return 1;
    const TextStorage* storage = handle->GetStorage();
    const TextPrintCommand* records = storage->GetRecords();
    const uint8_t* vertices = reinterpret_cast<const uint8_t*>(storage->GetVertices());
    const float* tint = handle->GetTintColour();
    const float opacity = handle->GetWorldOpacity();
    const Matrix4& world = handle->GetWorldMatrix();
    const uint16_t* indices = GetQuadIndexList();

    // Spans both passes, so a handle with nothing visible leaves the GL state alone.
    bool stateSet = false;
    KestTextureHandle* textures[2] = {&m_OutlineTexture, &m_PageTexture};
    for (int pass = 0; pass < 2; ++pass)
    {
        const TextureInfo* texture = textures[pass]->GetTextureInfo();
        // Loaded once so that the test and the later bind use the same id. A missing or negative
        // id skips this pass only.
        const int textureName = texture ? texture->GLTextureId.load() : -1;
        if (!texture || textureName < 0)
            continue;
        bool bound = false;
        int offset = 0;
        for (int i = 0; i < count; ++i)
        {
            const TextPrintCommand& command = records[i];
            const int length = command.length;
            // A skipped command must still move the offset, or every later command would draw the
            // wrong glyphs. With lengths 5 and 3 the second starts at vertex 20, drawn or not. A
            // negative length counts as zero.
            if (length <= 0 || (i == 0 && command.drawn == 0))
            {
                offset += 4 * (length > 0 ? length : 0);
                continue;
            }
            const float* passColour = pass == 0 ? command.outlineColour : command.colour;
            const float colour[4] = {passColour[0] * tint[0], passColour[1] * tint[1], passColour[2] * tint[2],
                                     passColour[3] * tint[3] * opacity};
            // Written as a negated comparison so that a NaN alpha is skipped too.
            if (!(colour[3] > 0.0f))
            {
                offset += 4 * length;
                continue;
            }

            if (!stateSet)
            {
                // GL does not normalise GL_SHORT texture coordinates, so the texture matrix has to
                // account for their range.
                g_OpenGLStateCache.SetTextureMatrixScale(0, 32767.0f, 32767.0f);
                g_OpenGLStateCache.SetBlendMode(OpenGLStateCache::kBlendAlpha);
                g_OpenGLStateCache.EnableBlend(true);
                g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, true);
                g_OpenGLStateCache.EnableClientArray(GL_COLOR_ARRAY, false);
                g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, false);
                g_OpenGLStateCache.EnableTexCoordArray(0, true);
                g_OpenGLStateCache.EnableTexturing(0, true);
                g_OpenGLStateCache.EnableZTest(handle->GetZTest() != 0);
                g_OpenGLStateCache.SetDepthWrite(handle->GetZWrite(), true);
                stateSet = true;
            }
            if (!bound)
            {
                g_OpenGLStateCache.BindTexture(0, GLuint(textureName));
                bound = true;
            }
            g_OpenGLStateCache.SetColour(colour[0], colour[1], colour[2], colour[3]);

            // Glyph units are eighths; the command's position is neither turned nor scaled.
            Matrix4 matrix(world);
            // Elements 0 to 11 hold the axes and 12 to 14 the translation. Only the axes shrink,
            // so a glyph corner at 16 lands 2 units from the command's position in an unscaled
            // world.
            for (int k = 0; k < 12; ++k)
                matrix.m[k] *= 0.125f;
            matrix.m[12] += command.x;
            matrix.m[13] += command.y;
            matrix.m[14] += command.z;
            g_OpenGLStateCache.SetMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadMatrixf(matrix.m);

            // The arrays are pointed at the command's own first vertex, so the same index list,
            // counted from 0, serves each command.
            const uint8_t* first = vertices + size_t(offset) * sizeof(KestFontVertex);
            glClientActiveTexture(GL_TEXTURE0);
            glTexCoordPointer(2, GL_SHORT, sizeof(KestFontVertex), first + offsetof(KestFontVertex, u));
            glVertexPointer(3, GL_SHORT, sizeof(KestFontVertex), first);
            // Characters beyond the shared index list are not drawn, but the offset below still
            // advances by the full length, which keeps the following commands aligned.
            const int quads = length < kMaxQuadsPerDraw ? length : kMaxQuadsPerDraw;
            glDrawElements(GL_TRIANGLES, GLsizei(6 * quads), GL_UNSIGNED_SHORT, indices);
            ++s_DrawCalls;

            offset += 4 * length;
            glPopMatrix();
            // The matrix was loaded and popped by direct GL calls, behind the cache's back, so the
            // scale it remembers can no longer be relied on.
            g_OpenGLStateCache.InvalidateModelViewScale();
        }
    }
    return 1;
}

int OpenGLFontResource::GetDrawCallCount()
{
    return s_DrawCalls.load();
}

void OpenGLFontResource::ResetDrawCallCount()
{
    s_DrawCalls = 0;
}

FontManager::FontManager() : GameObjectResourceManager<OpenGLFontResource>("FontManager") {}

FontManager::~FontManager() {}
