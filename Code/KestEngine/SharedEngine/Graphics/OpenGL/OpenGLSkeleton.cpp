/*
 * Draws 2D skeletons from the vertex list and batches that a handle's instance keeps, through the
 * shared GL state cache and client arrays. The draw loads the handle's world matrix once, then
 * goes through the batches in list order, passing over those with nothing to show and reloading
 * the matrix only when the texture scale changes. A tinted texture has its batch's vertices copied
 * and recoloured first. Depth writes and the colour array are put back at the end for the draws
 * that follow.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSkeleton.h"

#include "KestEngine/Base/Graphics/KestTexture.h"  // Required for: KestTextureHandle, TextureInfo
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include <cmath>
#include <cstddef>

namespace
{

// Multiplies a colour byte by a factor, rounds to the nearest whole number and clamps to 0 to 255.
// For example 255 at 0.5 is 127.5, which rounds to 128, and 200 at 2.0 stops at 255.
uint8_t ScaleByte(uint8_t value, float factor)
{
    const float scaled = std::round(float(value) * factor);
    // Written as a negated test so that NaN also ends up as 0; converting NaN to an integer is
    // undefined.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSkeletonInstance
// ---------------------------------------------------------------------------

const TypeId* OpenGLSkeletonInstance::StaticType()
{
    static const TypeId s_Type('g', 'l', 'm', '2');
    return &s_Type;
}

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSkeletonResource
// ---------------------------------------------------------------------------

KestMesh2DInstance* OpenGLSkeletonResource::CreateInstance(KestMesh2DHandle* handle)
{
    return new OpenGLSkeletonInstance(handle);
}

int OpenGLSkeletonResource::FinishLoad(int reload)
{
    (void)reload;
    SetLoadState(kResourceLoadReady);
    return 0;
}

void OpenGLSkeletonResource::Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix)
{
    (void)clipMatrix;
    (void)drawMatrix;
    if (KestMesh2DHandle* handle = AsMesh2DHandle(node))
        DrawHandle(handle);
}

int OpenGLSkeletonResource::DrawHandle(KestMesh2DHandle* handle)
{
    KestMesh2DInstance* instance = handle ? handle->GetMesh2DInstance() : nullptr;
    if (!instance || instance->GetBatches().empty())
        return 1;
    const std::vector<KestMesh2DVertex>& vertices = instance->GetVertices();
    const std::vector<KestMesh2DBatch>& batches = instance->GetBatches();

    const Matrix4& world = handle->GetWorldMatrix();
    const float* tint = handle->GetTintColour();
    const float handleColour[4] = {tint[0], tint[1], tint[2], tint[3] * handle->GetWorldOpacity()};

    OpenGLStateCache& cache = g_OpenGLStateCache;
    cache.LoadModelView(world.m);
    // With depth writes off, overlapping triangles of the skeleton are not tested against each
    // other's depth, and later batches blend over earlier ones.
    cache.SetDepthMask(false);
    cache.EnableZTest(true);
    cache.EnableClientArray(GL_VERTEX_ARRAY, true);
    cache.EnableTexCoordArray(0, true);
    cache.EnableClientArray(GL_COLOR_ARRAY, true);
    cache.SetTextureMatrixScale(0, 1.0f, 1.0f);

    // These two remember which texture scale is on the model-view matrix, so that neighbouring
    // batches with the same scale share it.
    bool scaled = false;
    float appliedScale[2] = {1.0f, 1.0f};
    for (const KestMesh2DBatch& batch : batches)
    {
        TextureInfo* texture = batch.texture ? batch.texture->GetTextureInfo() : nullptr;
        if (!texture || batch.texture->GetLoadState() != kResourceLoadReady)
            continue;
        const int32_t name = texture->GLTextureId.load(std::memory_order_acquire);
        if (name < 0)
            continue;
        // A batch outside the vertex list (never made by the instance) draws nothing.
        if (batch.vertexCount <= 0 || batch.firstVertex < 0 ||
            size_t(batch.firstVertex) + size_t(batch.vertexCount) > vertices.size())
            continue;

        const float* textureTint = texture->TextureColour;
        const float colour[4] = {handleColour[0] * textureTint[0], handleColour[1] * textureTint[1],
                                 handleColour[2] * textureTint[2], handleColour[3] * textureTint[3]};
        // A zero in the handle's tint alpha, its opacity or the texture's tint alpha makes the
        // product zero, and the batch is left out before its texture is bound.
        if (colour[3] == 0.0f)
            continue;
        cache.EnableTexturing(0, true);
        cache.SetColour(colour[0], colour[1], colour[2], colour[3]);

        // Each texture's scale is applied to the world matrix itself, not on top of the scale
        // of a texture drawn before it.
        const float sx = texture->InvTexScaleX;
        const float sy = texture->InvTexScaleY;
        if (!scaled || appliedScale[0] != sx || appliedScale[1] != sy)
        {
            // Scaling multiplies what is already there: a scale of 0.5 followed by 0.25 would give
            // 0.125, so the plain world matrix is loaded again first. The first batch needs no
            // reload.
            if (scaled)
                cache.LoadModelView(world.m);
            cache.ScaleModelView(sx, sy);
            appliedScale[0] = sx;
            appliedScale[1] = sy;
            scaled = true;
        }
        cache.BindTexture(0, GLuint(name));
        cache.SetBlendMode(batch.bAdditive ? OpenGLStateCache::kBlendAdditive : OpenGLStateCache::kBlendAlpha);
        cache.EnableBlend(true);

        // With the colour array on, GL takes each vertex's colour and ignores the current
        // one, so the texture's tint goes into a copy of the batch's vertex colours.
        const KestMesh2DVertex* first = &vertices[size_t(batch.firstVertex)];
        if (textureTint[0] != 1.0f || textureTint[1] != 1.0f || textureTint[2] != 1.0f || textureTint[3] != 1.0f)
        {
            // The instance's own vertices must stay as they are, or the tint would be multiplied
            // in again on the next draw. The one copy can serve batch after batch because
            // glDrawArrays has read the client arrays by the time it returns.
            m_Tinted.assign(first, first + batch.vertexCount);
            for (KestMesh2DVertex& v : m_Tinted)
            {
                v.r = ScaleByte(v.r, textureTint[0]);
                v.g = ScaleByte(v.g, textureTint[1]);
                v.b = ScaleByte(v.b, textureTint[2]);
                v.a = ScaleByte(v.a, textureTint[3]);
            }
            first = m_Tinted.data();
        }
        // The pointers start at the batch's first vertex, so the draw below begins at index 0 for
        // both the original vertices and the tinted copy.
        const uint8_t* base = reinterpret_cast<const uint8_t*>(first);
        const GLsizei stride = GLsizei(sizeof(KestMesh2DVertex));
        glVertexPointer(2, GL_FLOAT, stride, base + offsetof(KestMesh2DVertex, x));
        // glTexCoordPointer acts on the client-active texture unit, so unit 0 is selected first.
        glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, stride, base + offsetof(KestMesh2DVertex, u));
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(KestMesh2DVertex, r));
        glDrawArrays(GL_TRIANGLES, 0, batch.vertexCount);
    }

    cache.SetDepthMask(true);
    // While this array is on, GL ignores the current colour. The sprite draw sets its colour that
    // way and does not turn the array off itself.
    cache.EnableClientArray(GL_COLOR_ARRAY, false);
    return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] SkeletonManager
// ---------------------------------------------------------------------------

SkeletonManager::SkeletonManager() : GameObjectResourceManager<OpenGLSkeletonResource>("SkeletonManager") {}

SkeletonManager::~SkeletonManager() {}

KestResourceManager* CreateSkeletonManager()
{
    return new SkeletonManager();
}
