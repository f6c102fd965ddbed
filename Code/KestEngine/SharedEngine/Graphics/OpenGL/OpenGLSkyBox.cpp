#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSkyBox.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: GetEngineGraphics(), the current camera
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTileMap.h"  // Required for: QueuePendingTileMapBufferDelete()

#include <cstddef>
#include <cstdint>

namespace
{

/// Where a face lies and how its image is laid on it, seen from inside the box.
struct SkyBoxFace
{
    float normal[3];  // towards the face from the centre
    float right[3];   // the image's +u direction
    float up[3];      // the image's -v direction (v runs down the image)
    float cellU;      // the face's cell in the cross
    float cellV;
};

// Face order +y, -x, +z, +x, -z, -y. The four sides turn right in the order -x, +z, +x, -z
// so that their images join edge to edge as in the cross; the top and bottom join the
// +z face along its upper and lower edges.
const SkyBoxFace kFaces[kSkyBoxFaceCount] = {
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0.25f, 0.0f},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.0f, 1.0f / 3.0f},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0.25f, 1.0f / 3.0f},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0.5f, 1.0f / 3.0f},
    {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, 0.75f, 1.0f / 3.0f},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 0.25f, 2.0f / 3.0f},
};

/// Texture coordinates of a face's six vertices: triangles (0, 1), (1, 1), (0, 0) and
/// (1, 1), (0, 0), (1, 0) of the face's image.
const float kCornerUV[6][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 1}, {0, 0}, {1, 0}};

/// The two tables, built once: six-texture and single-texture.
struct SkyBoxTables
{
    float six[OpenGLSkyBoxResource::kVertexCount * 5];
    float single[OpenGLSkyBoxResource::kVertexCount * 5];

    SkyBoxTables()
    {
        const float h = OpenGLSkyBoxResource::kHalfSize;
        for (int face = 0; face < kSkyBoxFaceCount; ++face)
        {
            const SkyBoxFace& f = kFaces[face];
            for (int corner = 0; corner < 6; ++corner)
            {
                const float u = kCornerUV[corner][0];
                const float v = kCornerUV[corner][1];
                const float across = 2.0f * u - 1.0f;
                const float upward = 1.0f - 2.0f * v;
                const int at = (face * 6 + corner) * 5;
                for (int axis = 0; axis < 3; ++axis)
                {
                    const float p = h * (f.normal[axis] + across * f.right[axis] + upward * f.up[axis]);
                    six[at + axis] = p;
                    single[at + axis] = p;
                }
                six[at + 3] = u;
                six[at + 4] = v;
                single[at + 3] = f.cellU + u * 0.25f;
                single[at + 4] = f.cellV + v * (1.0f / 3.0f);
            }
        }
    }
};

const SkyBoxTables& Tables()
{
    static const SkyBoxTables s_Tables;
    return s_Tables;
}

/// The published GL name of a bound texture, or -1.
int TextureName(KestTextureHandle& texture)
{
    TextureInfo* info = texture.GetTextureInfo();
    return info ? info->GLTextureId.load() : -1;
}

OpenGLSkyBoxDrawStats g_DrawStats = {0, 0, 0};

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSkyBoxResource
// ---------------------------------------------------------------------------

OpenGLSkyBoxResource::OpenGLSkyBoxResource() : m_Buffer(-1)
{
    m_MemoryUsage = kMemoryUsage;
}

OpenGLSkyBoxResource::~OpenGLSkyBoxResource()
{
    if (m_Buffer == -1)
        return;
    const GLuint name = GLuint(m_Buffer);
    m_Buffer = -1;
    // A box let go on a loader thread (a level unloaded there) has no GL context to delete with.
    if (IsOnGraphicsThread())
        glDeleteBuffers(1, &name);
    else
        QueuePendingTileMapBufferDelete(name);
}

const float* OpenGLSkyBoxResource::GetSixTextureTable() { return Tables().six; }

const float* OpenGLSkyBoxResource::GetSingleTextureTable() { return Tables().single; }

const OpenGLSkyBoxDrawStats& OpenGLSkyBoxResource::GetDrawStats() { return g_DrawStats; }

RefCounted* OpenGLSkyBoxResource::CreateInstance(ResourceContainer* handle)
{
    (void)handle;
    return nullptr;
}

int OpenGLSkyBoxResource::FinishLoad(int reload)
{
    if (reload == 1)
        m_Buffer = -1;
    // Off the graphics threads (a level loaded on a loader thread) there is no GL context:
    // the box then draws from the static table until a reload builds the buffer.
    if (!AreBufferObjectsInUse() || !IsOnGraphicsThread())
        return 1;
    if (m_Buffer == -1)
    {
        GLuint name = 0;
        glGenBuffers(1, &name);
        if (name == 0)
            return 1;
        m_Buffer = int32_t(name);
    }
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_Buffer));
    glBufferData(GL_ARRAY_BUFFER, kTableBytes, IsSingleTexture() ? GetSingleTextureTable() : GetSixTextureTable(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return 1;
}

void OpenGLSkyBoxResource::Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix)
{
    (void)clipMatrix;
    (void)drawMatrix;
    DrawSkyBox(node);
}

int OpenGLSkyBoxResource::DrawSkyBox(RenderNode* node)
{
    KestGraphics* graphics = GetEngineGraphics();
    KestCamera* camera = graphics ? graphics->GetCurrentCamera() : nullptr;
    if (!camera || !node)
        return 0;

    // The textures are looked at before any state changes: one whose upload has not
    // happened yet has no GL name to bind, and its faces are left out.
    const bool single = IsSingleTexture();
    int names[kSkyBoxFaceCount];
    int faces = 0;
    if (single)
    {
        names[0] = TextureName(m_Info.GetAllFaces());
        faces = names[0] != -1 ? 1 : 0;
    }
    else
    {
        for (int face = 0; face < kSkyBoxFaceCount; ++face)
        {
            names[face] = TextureName(m_Info.GetFace(face));
            if (names[face] != -1)
                ++faces;
        }
    }
    g_DrawStats.drawCalls = 0;
    g_DrawStats.vertices = 0;
    if (faces == 0)
        return 1;

    // The box stays centred on the camera: only the camera's turning shows.
    Matrix4 modelView(node->GetWorldMatrix());
    const float* eye = camera->GetWorldPosition();
    modelView.m[12] += eye[0];
    modelView.m[13] += eye[1];
    modelView.m[14] += eye[2];

    OpenGLStateCache& cache = g_OpenGLStateCache;
    cache.LoadModelView(modelView.m);
    const float* tint = node->GetTintColour();
    cache.SetColour(tint[0], tint[1], tint[2], tint[3]);
    cache.EnableTexturing(0, true);
    cache.EnableClientArray(GL_VERTEX_ARRAY, true);
    cache.EnableClientArray(GL_COLOR_ARRAY, false);
    cache.EnableTexCoordArray(0, true);
    cache.EnableBlend(false);
    cache.SetTextureMatrixScale(0, 1.0f, 1.0f);
    cache.EnableZTest(false);
    cache.SetDepthMask(false);

    const bool buffered = m_Buffer != -1;
    const uint8_t* table = reinterpret_cast<const uint8_t*>(single ? GetSingleTextureTable() : GetSixTextureTable());
    if (buffered)
    {
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_Buffer));
        glVertexPointer(3, GL_FLOAT, kVertexBytes, reinterpret_cast<const void*>(uintptr_t(0)));
        glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, kVertexBytes, reinterpret_cast<const void*>(uintptr_t(3 * sizeof(float))));
    }
    else
    {
        glVertexPointer(3, GL_FLOAT, kVertexBytes, table);
        glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, kVertexBytes, table + 3 * sizeof(float));
    }

    if (single)
    {
        cache.BindTexture(0, GLuint(names[0]));
        glDrawArrays(GL_TRIANGLES, 0, kVertexCount);
        g_DrawStats.drawCalls = 1;
        g_DrawStats.vertices = kVertexCount;
    }
    else
    {
        for (int face = 0; face < kSkyBoxFaceCount; ++face)
        {
            if (names[face] == -1)
                continue;
            cache.BindTexture(0, GLuint(names[face]));
            glDrawArrays(GL_TRIANGLES, face * 6, 6);
            ++g_DrawStats.drawCalls;
            g_DrawStats.vertices += 6;
        }
    }
    ++g_DrawStats.boxesDrawn;

    if (buffered)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    cache.SetDepthMask(true);
    cache.EnableZTest(true);
    cache.EnableTexturing(0, false);
    cache.EnableClientArray(GL_VERTEX_ARRAY, false);
    cache.EnableTexCoordArray(0, false);
    return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] SkyBoxManager
// ---------------------------------------------------------------------------

SkyBoxManager::SkyBoxManager() : GameObjectResourceManager<OpenGLSkyBoxResource>("SkyBoxManager") {}

SkyBoxManager::~SkyBoxManager() {}

KestResourceManager* CreateSkyBoxManager()
{
    return new SkyBoxManager();
}
