/*
 * Builds the textured quads of sprite sheets and draws them. A handle's quad object keeps four
 * vertices per sheet frame: texture coordinates are laid out once at construction, while positions
 * are computed again when the pivot or pixel mode changes or a rebuild is asked for. The draw
 * picks the current frame's quad, or the sheet's own triangle list when it has image frames, after
 * all checks and before touching GL state. Matrix, colour, texture, blending and depth go through
 * the shared state cache, and depth test and writes are switched back on afterwards.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSprite.h"

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include <cmath>
#include <cstddef>

static_assert(sizeof(KestSpriteVertex) == 20, "sprite vertices are drawn at a stride of 20 bytes");

namespace
{

/// Bytes of one frame's four vertices.
const size_t kFrameBytes = 4u * sizeof(KestSpriteVertex);
/// How close a new pivot may come to the stored origin before the quads are left as they are.
const float kOriginTolerance = 1.0f / 8388608.0f;  // 2^-23

/// a / b, or 0 where the sheet gives a zero size (a damaged or empty frame).
float SafeDivide(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSpriteQuads
// ---------------------------------------------------------------------------

const TypeId* OpenGLSpriteQuads::StaticType()
{
    static const TypeId s_Type('g', 'l', 's', 'd');
    return &s_Type;
}

// Counts quads from sheet frame 0, not from the start frame, because the draw adds the start frame
// to the current one. A start of 4 with 8 frames needs 12 quads; a negative start counts as 0.
int OpenGLSpriteQuads::QuadFrameCount(const SpriteInfo* sheet)
{
    if (!sheet || sheet->NumberOfFrames < 1)
        return 0;
    const int start = sheet->StartFrame > 0 ? sheet->StartFrame : 0;
    // Added in 64 bits so that two large values cannot overflow before the cap is applied.
    const int64_t frames = int64_t(start) + int64_t(sheet->NumberOfFrames);
    return frames > kMaxSheetFrames ? kMaxSheetFrames : int(frames);
}

// Without a handle or sheet there is room for one blank quad. A sheet with image frames needs
// none, since its vertices come from the sheet itself.
int OpenGLSpriteQuads::VertexCount(KestSpriteHandle* handle)
{
    SpriteInfo* sheet = handle ? handle->GetSheet() : nullptr;
    if (!sheet)
        return 4;
    if (sheet->HasImageFrames())
        return 0;
    return 4 * QuadFrameCount(sheet);
}

// The vertex list is sized first, and origin, flags, border and scales are set before the two
// build calls, which read them. Each early return leaves the vertices blank: white, with no area.
OpenGLSpriteQuads::OpenGLSpriteQuads(KestSpriteHandle* handle)
    : m_OriginX(0.0f),
      m_OriginY(0.0f),
      m_FrameBorder(0.0f),
      m_InvScaleX(1.0f),
      m_InvScaleY(1.0f),
      m_bFlipX(0),
      m_bFlipY(0),
      m_bPixelMode(0),
      m_Handle(handle),
      m_RebuildCount(0)
{
    m_BufferNames[0] = m_BufferNames[1] = GLuint(-1);
    KestSpriteVertex blank = {0.0f, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu};
    m_Vertices.assign(size_t(VertexCount(handle)), blank);
    if (!handle)
        return;

    float pivotX = 0.0f;
    float pivotY = 0.0f;
    handle->GetPivot(&pivotX, &pivotY);
    // The origin is the pivot negated, so it can simply be added to each position: a pivot of 0.5
    // puts the left edge of a full unit-wide quad at -0.5 and its right edge at 0.5.
    m_OriginX = -pivotX;
    m_OriginY = -pivotY;

    SpriteInfo* sheet = handle->GetSheet();
    if (!sheet)
        return;
    m_bPixelMode = handle->IsOneToOnePixel() ? 1 : 0;
    m_bFlipX = sheet->IsFlipX() ? 1 : 0;
    m_bFlipY = sheet->IsFlipY() ? 1 : 0;
    TextureInfo* texture = sheet->GetTextureInfo();
    if (sheet->HasImageFrames() || !texture)
        return;

    // Border and scales are copied once here. Later position rebuilds use these copies, though
    // they read the frame rectangles from the texture again.
    m_FrameBorder = float(texture->FrameBorder);
    m_InvScaleX = texture->InvTexScaleX;
    m_InvScaleY = texture->InvTexScaleY;
    RebuildPositions();
    BuildTextureCoordinates(texture);
}

OpenGLSpriteQuads::~OpenGLSpriteQuads()
{
}

// Writes only u and v, as fractions of the padded image, because GL's 0 to 1 range spans the whole
// texture including its padding. The border is taken off every side of a frame. An image without a
// padded size leaves the coordinates at zero.
void OpenGLSpriteQuads::BuildTextureCoordinates(const TextureInfo* texture)
{
    const int frames = int(m_Vertices.size() / 4u);
    const float w = float(texture->PaddedWidth);
    const float h = float(texture->PaddedHeight);
    if (frames < 1 || w <= 0.0f || h <= 0.0f)
        return;
    const float b = m_FrameBorder;
    const float fw = GetSheetFrameWidth(texture, 0, kFrameSizeRaw);
    const float fh = GetSheetFrameHeight(texture, 0, kFrameSizeRaw);
    // A grid of frames without rectangles: as many to a row as fit the image. A frame 0
    // narrower than one pixel would make that a division by zero, so it is one to a row.
    const int cell = int(fw);
    // An image 256 wide with frames 60 wide holds 4 to a row, so frame 5 falls in row 1, column 1.
    const int perRow = (cell > 0 && texture->Width / cell > 0) ? texture->Width / cell : 1;

    for (int i = 0; i < frames; ++i)
    {
        const KestTextureFrame frame = GetSheetFrame(texture, i);
        float uL, uR, vT, vB;
        bool flipped = false;
        // A position of -1, -1 marks a frame without a rectangle, which is placed by the grid
        // instead.
        if (frame.U == -1 && frame.V == -1)
        {
            const int row = i / perRow;
            const int column = i % perRow;
            // With frames 60 wide, a border of 1 and a padded width of 256, column 1 runs from
            // 61/256 to 119/256.
            uL = (float(column) * fw + b) / w;
            uR = (float(column + 1) * fw - b) / w;
            vT = (float(row) * fh + b) / h;
            vB = (float(row + 1) * fh - b) / h;
        }
        else
        {
            uL = (float(frame.U) + b) / w;
            uR = (float(frame.U) + frame.Width - b) / w;
            vT = (float(frame.V) + b) / h;
            vB = (float(frame.V) + frame.Height - b) / h;
            flipped = frame.bFlipped;
        }
        KestSpriteVertex* v = &m_Vertices[size_t(i) * 4u];
        if (!flipped)
        {
            // The corners go bottom left, bottom right, top left, top right, the same order in
            // which RebuildPositions writes x and y. The two must change together.
            v[0].u = uL, v[0].v = vB;
            v[1].u = uR, v[1].v = vB;
            v[2].u = uL, v[2].v = vT;
            v[3].u = uR, v[3].v = vT;
        }
        else
        {
            // A flipped frame lies a quarter turn round in the sheet: the quad's bottom edge reads
            // up the right side of the rectangle. RebuildPositions swaps width and height to
            // match.
            v[0].u = uR, v[0].v = vB;
            v[1].u = uR, v[1].v = vT;
            v[2].u = uL, v[2].v = vB;
            v[3].u = uL, v[3].v = vT;
        }
    }
}

// Rewrites x and y of the quads and leaves texture coordinates and colours alone. Answers 0 when
// handle, sheet or texture is missing, otherwise 1, even if there was no frame to place.
int OpenGLSpriteQuads::RebuildPositions()
{
    KestSpriteHandle* handle = m_Handle.Get();
    SpriteInfo* sheet = handle ? handle->GetSheet() : nullptr;
    TextureInfo* texture = sheet ? sheet->GetTextureInfo() : nullptr;
    if (!texture)
        return 0;
    ++m_RebuildCount;

    float x0 = m_OriginX;
    float y0 = m_OriginY;
    if (!(m_InvScaleX == 1.0f && m_InvScaleY == 1.0f))
    {
        // The draw scales the model-view matrix by these same factors, so dividing here cancels
        // them: at a scale of 0.5 an origin of -0.5 is stored as -1.0 and comes out as -0.5 again.
        x0 = SafeDivide(x0, m_InvScaleX);
        y0 = SafeDivide(y0, m_InvScaleY);
    }
    // The smaller count wins; quads beyond the texture's own frames keep the positions they had.
    int n = texture->NumberOfFrames < QuadFrameCount(sheet) ? texture->NumberOfFrames : QuadFrameCount(sheet);
    // The quads were sized for the sheet when they were made; a sheet read again since must
    // not place more than there are.
    if (n > int(m_Vertices.size() / 4u))
        n = int(m_Vertices.size() / 4u);
    if (n < 1)
        return 1;

    const float b = m_FrameBorder;
    for (int i = 0; i < n; ++i)
    {
        const KestTextureFrame frame = GetSheetFrame(texture, i);
        float ox = frame.OffsetX;
        float oy = frame.OffsetY;
        const float ow = frame.OriginalWidth;
        const float oh = frame.OriginalHeight;
        float width;
        float height;
        if (m_bPixelMode)
        {
            // In pixel mode sizes stay in texture pixels: a frame 64 wide with a border of 1 gives
            // a quad 62 wide.
            width = frame.Width - 2.0f * b;
            height = frame.Height - 2.0f * b;
            if (frame.bFlipped)
            {
                const float swap = width;
                width = height;
                height = swap;
            }
        }
        else
        {
            const float w = frame.bFlipped ? frame.Height : frame.Width;
            const float h = frame.bFlipped ? frame.Width : frame.Height;
            // Otherwise the size is a fraction of the untrimmed frame: 48 pixels left of an
            // original 64 give 0.75, with no border and a scale of 1. A zero original size gives a
            // quad without area.
            width = SafeDivide(SafeDivide(w - 2.0f * b, m_InvScaleX), ow);
            height = SafeDivide(SafeDivide(h - 2.0f * b, m_InvScaleY), oh);
        }
        if (m_bFlipX)
        {
            // Mirrors within the original frame by starting from the far edge and running
            // backwards. In pixel mode, an offset of 4 and width of 48 in an original 64 covered 4
            // to 52; now it starts at 60 and ends at 12.
            ox = ow - ox;
            width = -width;
        }
        if (m_bFlipY)
        {
            oy = oh - oy;
            height = -height;
        }
        if (!m_bPixelMode)
        {
            // Done after the flips, which work on offsets in pixels.
            ox = SafeDivide(ox, GetSheetFrameWidth(texture, i, kFrameSizeOriginal));
            oy = SafeDivide(oy, GetSheetFrameHeight(texture, i, kFrameSizeOriginal));
        }
        const float left = x0 + ox;
        const float bottom = y0 + oy;
        const float right = left + width;
        const float top = bottom + height;
        KestSpriteVertex* v = &m_Vertices[size_t(i) * 4u];
        // In this order a triangle strip covers the quad with the triangles 0, 1, 2 and 1, 2, 3.
        v[0].x = left, v[0].y = bottom;
        v[1].x = right, v[1].y = bottom;
        v[2].x = left, v[2].y = top;
        v[3].x = right, v[3].y = top;
    }
    return 1;
}

void OpenGLSpriteQuads::Refresh()
{
    KestSpriteHandle* handle = m_Handle.Get();
    SpriteInfo* sheet = handle ? handle->GetSheet() : nullptr;
    // Image frames are drawn from the sheet's own list, so there are no quads to place.
    if (sheet && sheet->HasImageFrames())
        return;
    RebuildPositions();
}

void OpenGLSpriteQuads::Rebuild(int reload)
{
    (void)reload;
    Refresh();
}

void OpenGLSpriteQuads::SetOrigin(float pivotX, float pivotY)
{
    // The stored origin is the negated pivot, so this sum is the difference between new and old.
    // Both axes must be within the tolerance for the rebuild to be skipped.
    if (std::fabs(pivotX + m_OriginX) <= kOriginTolerance && std::fabs(pivotY + m_OriginY) <= kOriginTolerance)
        return;
    m_OriginX = -pivotX;
    m_OriginY = -pivotY;
    Refresh();
}

void OpenGLSpriteQuads::SetPixelModeFlag(bool onePixel)
{
    const uint8_t flag = onePixel ? 1 : 0;
    // Pixel mode changes the unit of every position, so a real change needs a rebuild and a
    // repeated setting costs nothing.
    if (flag == m_bPixelMode)
        return;
    m_bPixelMode = flag;
    Refresh();
}

// ---------------------------------------------------------------------------
// [SECTION] DrawSpriteQuad
// ---------------------------------------------------------------------------

void DrawSpriteQuad(const KestSpriteVertex* vertices, int count, GLenum mode, int frame)
{
    OpenGLStateCache& cache = g_OpenGLStateCache;
    cache.EnableClientArray(GL_VERTEX_ARRAY, true);
    cache.EnableTexCoordArray(0, true);
    cache.EnableTexturing(0, true);
    cache.SetTextureMatrixScale(0, 1.0f, 1.0f);
    // The frame is chosen by moving the pointer, 80 bytes per frame, so frame 3 starts at byte 240
    // and the draw begins at index 0. These are client-memory addresses, so no buffer may be bound
    // to GL_ARRAY_BUFFER here; the sky box unbinds its own after drawing.
    const uint8_t* first = reinterpret_cast<const uint8_t*>(vertices) + kFrameBytes * size_t(frame);
    glVertexPointer(2, GL_FLOAT, GLsizei(sizeof(KestSpriteVertex)), first);
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, GLsizei(sizeof(KestSpriteVertex)), first + offsetof(KestSpriteVertex, u));
    glDrawArrays(mode, 0, count);
}

// ---------------------------------------------------------------------------
// [SECTION] OpenGLSpriteResource
// ---------------------------------------------------------------------------

OpenGLSpriteResource::OpenGLSpriteResource() : m_MemoryUsage(kMemoryUsage)
{
    // The resource is its own render object, so the draw reaches it through Draw below.
    m_RenderObject = this;
    // A count of one gives a handle made before the sheet is filled in at least one quad.
    m_Info.NumberOfFrames = 1;
    m_Info.SetFlag(kSpriteAnimated, true);
    m_Info.SetFlag(kSpriteFlipX, false);
    m_Info.SetFlag(kSpriteFlipY, false);
}

OpenGLSpriteResource::~OpenGLSpriteResource()
{
}

KestSpriteInstance* OpenGLSpriteResource::CreateInstance(KestSpriteHandle* handle)
{
    return new OpenGLSpriteQuads(handle);
}

int OpenGLSpriteResource::MarkReady(int reload)
{
    (void)reload;
    SetLoadState(kResourceLoadReady);
    return 0;
}

void OpenGLSpriteResource::Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix)
{
    (void)clipMatrix;
    (void)drawMatrix;
    DrawHandle(node);
}

// Answers 1 on every path, whether or not something was drawn, so the result does not tell a
// caller that the sprite was visible.
int OpenGLSpriteResource::DrawHandle(RenderNode* node)
{
    KestSpriteHandle* handle = AsSpriteHandle(node);
    if (!handle)
        return 1;
    SpriteInfo* sheet = handle->GetSheet();
    TextureInfo* texture = sheet ? sheet->GetTextureInfo() : nullptr;
    if (!texture)
        return 1;

    const Matrix4& world = handle->GetWorldMatrix();
    const float* tint = handle->GetTintColour();
    const float* textureTint = texture->TextureColour;
    const float r = tint[0] * textureTint[0];
    const float g = tint[1] * textureTint[1];
    const float b = tint[2] * textureTint[2];
    // Alpha is the product of tint, opacity and texture tint: 0.5 * 0.5 * 1 gives 0.25, which
    // blends. One zero factor ends the draw.
    const float a = tint[3] * handle->GetWorldOpacity() * textureTint[3];
    if (a == 0.0f)
        return 1;

    // Which vertices to draw, checked before any state changes: a frame outside the quads
    // (a current frame set from data, a start frame past the sheet) draws nothing.
    const KestSpriteVertex* vertices = nullptr;
    int count = 0;
    GLenum mode = GL_TRIANGLE_STRIP;
    int frame = 0;
    if (sheet->HasImageFrames())
    {
        // The whole list is drawn as separate triangles; the current frame plays no part.
        vertices = sheet->ImageFrames.data();
        count = int(sheet->ImageFrames.size());
        mode = GL_TRIANGLES;
    }
    else
    {
        // The cast relies on CreateInstance, which makes this type for the handles of this
        // resource.
        const OpenGLSpriteQuads* quads = static_cast<const OpenGLSpriteQuads*>(handle->GetSpriteInstance());
        if (!quads)
            return 1;
        // Summed in 64 bits to avoid overflow. Current frame 2 with a start frame of 4 draws quad
        // 6, which needs at least 7 quads.
        const int64_t drawn = int64_t(handle->GetCurrentFrame()) + int64_t(sheet->StartFrame);
        if (drawn < 0 || drawn >= int64_t(quads->GetFrameCount()))
            return 1;
        vertices = quads->GetVertices().data();
        count = 4;
        frame = int(drawn);
    }
    if (!vertices || count <= 0)
        return 1;

    OpenGLStateCache& cache = g_OpenGLStateCache;
    cache.LoadModelView(world.m);
    cache.ScaleModelView(texture->InvTexScaleX, texture->InvTexScaleY);
    cache.SetColour(r, g, b, a);
    cache.EnableTexturing(0, true);
    const int32_t name = texture->GLTextureId.load(std::memory_order_acquire);
    // Without a GL name yet the quad is still drawn, with texture 0 bound.
    cache.BindTexture(0, name >= 0 ? GLuint(name) : 0u);

    const bool multiply = texture->BlendMode == 1;
    // Blending is left off only if the resource has no alpha, the final alpha is at least 1 and
    // the texture does not multiply.
    const bool blend = HasAlpha() || a < 1.0f || multiply;
    if (blend)
    {
        int blendMode;
        // Multiply comes before the channel count. After it, textures of one or two channels use
        // plain alpha blending and the rest are blended as premultiplied.
        if (multiply)
            blendMode = OpenGLStateCache::kBlendMultiply;
        else if (texture->NumChannels == 1 || texture->NumChannels == 2)
            blendMode = OpenGLStateCache::kBlendAlpha;
        else
            blendMode = OpenGLStateCache::kBlendPremultiplied;
        cache.SetBlendMode(blendMode);
        cache.EnableBlend(true);
    }
    else
    {
        cache.EnableBlend(false);
    }
    // Takes the blend decision as well as the handle's setting, so it has to follow the choice
    // above.
    cache.SetDepthWrite(handle->GetZWrite(), blend);
    cache.EnableZTest(handle->GetZTest() != 0);

    DrawSpriteQuad(vertices, count, mode, frame);

    // The handle may have turned off depth test or writes; both go back on so that its settings do
    // not carry over into the next draw.
    cache.EnableZTest(true);
    cache.SetDepthMask(true);
    return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] SpriteManager
// ---------------------------------------------------------------------------

SpriteManager::SpriteManager() : GameObjectResourceManager<OpenGLSpriteResource>("SpriteManager") {}

SpriteManager::~SpriteManager() {}

KestResourceManager* CreateSpriteManager()
{
    return new SpriteManager();
}
