#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: lights, IsGraphicsThread, CanUseVBO
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestKeptMemory.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

// ---------------------------------------------------------------------------
// Shape templates
// ---------------------------------------------------------------------------

namespace
{

struct ShapeTemplates
{
    std::vector<OpenGLPrimitiveVertex> fill[8];
    std::vector<OpenGLPrimitiveVertex> edge[8];
};

OpenGLPrimitiveVertex MakeVertex(float x, float y, float z, float nx = 0.0f, float ny = 0.0f, float nz = -1.0f)
{
    OpenGLPrimitiveVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.nx = nx;
    v.ny = ny;
    v.nz = nz;
    v.r = v.g = v.b = v.a = 255;
    return v;
}

void AddSegment(std::vector<OpenGLPrimitiveVertex>& out, const OpenGLPrimitiveVertex& a, const OpenGLPrimitiveVertex& b)
{
    out.push_back(a);
    out.push_back(b);
}

void BuildPolygon(int sides, std::vector<OpenGLPrimitiveVertex>& fill, std::vector<OpenGLPrimitiveVertex>& edge)
{
    const float step = 6.2831855f / float(sides);
    for (int k = 0; k < sides; ++k)
    {
        const float a0 = step * float(k);
        const float a1 = step * float(k + 1);
        const OpenGLPrimitiveVertex p0 = MakeVertex(FastSin(a0), FastCos(a0), 0.0f);
        const OpenGLPrimitiveVertex p1 = MakeVertex(FastSin(a1), FastCos(a1), 0.0f);
        fill.push_back(MakeVertex(0.0f, 0.0f, 0.0f));
        fill.push_back(p0);
        fill.push_back(p1);
        AddSegment(edge, p0, p1);
    }
}

void BuildCube(std::vector<OpenGLPrimitiveVertex>& fill, std::vector<OpenGLPrimitiveVertex>& edge)
{
    // Faces -z, +x, +z, -x, +y, -y: the axis, its sign, and the two axes spanning the face.
    static const int kFaces[6][4] = {{2, -1, 0, 1}, {0, 1, 1, 2}, {2, 1, 0, 1},
                                     {0, -1, 1, 2}, {1, 1, 2, 0}, {1, -1, 2, 0}};
    static const float kCorners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const int* face : kFaces)
    {
        for (const float* corner : kCorners)
        {
            float p[3];
            float n[3] = {0.0f, 0.0f, 0.0f};
            p[face[0]] = float(face[1]);
            n[face[0]] = float(face[1]);
            p[face[2]] = corner[0];
            p[face[3]] = corner[1];
            fill.push_back(MakeVertex(p[0], p[1], p[2], n[0], n[1], n[2]));
        }
    }
    // The twelve edges: along each axis, at the four corners of the other two.
    for (int axis = 0; axis < 3; ++axis)
    {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int corner = 0; corner < 4; ++corner)
        {
            float a[3];
            float b[3];
            a[u] = b[u] = (corner & 1) ? 1.0f : -1.0f;
            a[v] = b[v] = (corner & 2) ? 1.0f : -1.0f;
            a[axis] = -1.0f;
            b[axis] = 1.0f;
            AddSegment(edge, MakeVertex(a[0], a[1], a[2]), MakeVertex(b[0], b[1], b[2]));
        }
    }
}

ShapeTemplates* BuildTemplates()
{
    ShapeTemplates* t = new ShapeTemplates;
    AddSegment(t->edge[kPrimLine], MakeVertex(0, 0, 0), MakeVertex(1, 0, 0));

    const OpenGLPrimitiveVertex a = MakeVertex(0.0f, 0.0f, 0.0f);
    const OpenGLPrimitiveVertex b = MakeVertex(0.0f, 1.0f, 0.0f);
    const OpenGLPrimitiveVertex c = MakeVertex(0.707f, 0.5f, 0.0f);
    t->fill[kPrimTriangle] = {a, b, c};
    AddSegment(t->edge[kPrimTriangle], a, b);
    AddSegment(t->edge[kPrimTriangle], b, c);
    AddSegment(t->edge[kPrimTriangle], c, a);

    const OpenGLPrimitiveVertex r0 = MakeVertex(-1, -1, 0);
    const OpenGLPrimitiveVertex r1 = MakeVertex(1, -1, 0);
    const OpenGLPrimitiveVertex r2 = MakeVertex(-1, 1, 0);
    const OpenGLPrimitiveVertex r3 = MakeVertex(1, 1, 0);
    t->fill[kPrimRectangle] = {r0, r1, r2, r1, r2, r3};
    AddSegment(t->edge[kPrimRectangle], r0, r1);
    AddSegment(t->edge[kPrimRectangle], r1, r3);
    AddSegment(t->edge[kPrimRectangle], r3, r2);
    AddSegment(t->edge[kPrimRectangle], r2, r0);

    BuildPolygon(5, t->fill[kPrimPentagon], t->edge[kPrimPentagon]);
    BuildPolygon(6, t->fill[kPrimHexagon], t->edge[kPrimHexagon]);
    BuildPolygon(8, t->fill[kPrimOctagon], t->edge[kPrimOctagon]);
    BuildPolygon(12, t->fill[kPrimCircle], t->edge[kPrimCircle]);
    BuildCube(t->fill[kPrimCube], t->edge[kPrimCube]);
    return t;
}

const ShapeTemplates& Templates()
{
    static ShapeTemplates* s_Templates = BuildTemplates();
    return *s_Templates;
}

// Vertices each handle's record has room for from the start: a cube's fill and edges, or a
// few flat shapes.
const size_t kReservedPrimitiveVertices = 64;

// Draw calls of primitive draws, for statistics.
std::atomic<int> s_DrawCalls{0};

// Buffers whose handles went on a thread without GL: deleted by the next frame step.
std::mutex s_PendingDeletesMutex;
std::vector<GLuint> s_PendingDeletes;

}  // namespace

const OpenGLPrimitiveVertex* GetPrimitiveTemplate(int primType, bool fill, int* count)
{
    if (count)
        *count = 0;
    if (primType < 0 || primType > kPrimCube)
        return nullptr;
    const std::vector<OpenGLPrimitiveVertex>& list = fill ? Templates().fill[primType] : Templates().edge[primType];
    if (list.empty())
        return nullptr;
    if (count)
        *count = int(list.size());
    return list.data();
}

int GetPrimitiveFillCount(int primType, int freeVertexCount)
{
    if (primType == kPrimVertexList)
        return freeVertexCount;
    int count = 0;
    GetPrimitiveTemplate(primType, true, &count);
    return count;
}

int GetPrimitiveEdgeCount(int primType)
{
    int count = 0;
    GetPrimitiveTemplate(primType, false, &count);
    return count;
}

uint8_t PrimitiveColourByte(float value)
{
    const float scaled = value * 255.0f;
    // Lit or over-bright colours go above 1: they saturate rather than wrap to dark.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint8_t(scaled);
}

void QueuePrimitiveBufferDelete(GLuint name)
{
    if (name == 0)
        return;
    std::lock_guard<std::mutex> lock(s_PendingDeletesMutex);
    s_PendingDeletes.push_back(name);
}

int ProcessPendingPrimitiveBufferDeletes()
{
    std::vector<GLuint> names;
    {
        std::lock_guard<std::mutex> lock(s_PendingDeletesMutex);
        names.swap(s_PendingDeletes);
    }
    if (!names.empty())
        glDeleteBuffers(GLsizei(names.size()), names.data());
    return int(names.size());
}

int GetPendingPrimitiveBufferDeleteCount()
{
    std::lock_guard<std::mutex> lock(s_PendingDeletesMutex);
    return int(s_PendingDeletes.size());
}

// ---------------------------------------------------------------------------
// OpenGLPrimitiveData
// ---------------------------------------------------------------------------

namespace
{

static_assert(alignof(OpenGLPrimitiveData) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "record memory comes from the plain operator new");

typedef std::vector<OpenGLPrimitiveVertex> VertexArray;

/// The deleted vertex records, each kept as a pair: its memory and the room of its vertex array
/// (emptied), for the next record, which then builds its vertices without the heap. The pair
/// is kept or freed together, so no record's memory is ever kept without its room. Guarded
/// (records go on loader threads too), constant-initialised and never destroyed, as the
/// memory keepers are, so records deleted during the program's exit still find it.
class SpareRecords
{
public:
    constexpr SpareRecords() = default;

    /// Keeps the block of bytes with the room (the array left empty); false, with both left
    /// to the caller, when the most are kept already.
    bool Give(void* block, size_t bytes, VertexArray& room)
    {
        room.clear();
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Count >= kMost)
            return false;
        Spare& spare = m_Spares[m_Count];
        spare.block = block;
        spare.bytes = bytes;
        new (spare.Room()) VertexArray(std::move(room));
        ++m_Count;
        KestMarkKeptMemory(block, bytes);
        return true;
    }
    /// The newest kept block of exactly bytes, its room moved into the empty array; null when
    /// none is kept.
    void* Take(size_t bytes, VertexArray& room)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (int i = m_Count - 1; i >= 0; --i)
        {
            Spare& spare = m_Spares[i];
            if (spare.bytes != bytes)
                continue;
            void* block = spare.block;
            KestTakeKeptMemory(block, bytes);
            room.swap(*spare.Room());
            spare.Room()->~VertexArray();
            --m_Count;
            if (i != m_Count)
            {
                Spare& last = m_Spares[m_Count];
                spare.block = last.block;
                spare.bytes = last.bytes;
                new (spare.Room()) VertexArray(std::move(*last.Room()));
                last.Room()->~VertexArray();
            }
            return block;
        }
        return nullptr;
    }
    /// Frees every kept pair (outside the lock).
    void Free()
    {
        for (;;)
        {
            void* block = nullptr;
            VertexArray room;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Count == 0)
                    return;
                Spare& spare = m_Spares[--m_Count];
                block = spare.block;
                KestTakeKeptMemory(block, spare.bytes);
                room.swap(*spare.Room());
                spare.Room()->~VertexArray();
            }
            ::operator delete(block);
        }
    }
    int GetCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Count;
    }

private:
    static constexpr int kMost = OpenGLPrimitiveData::kMaxSpareRecords;

    struct Spare
    {
        void* block;
        size_t bytes;
        alignas(VertexArray) unsigned char room[sizeof(VertexArray)];
        VertexArray* Room() { return reinterpret_cast<VertexArray*>(room); }
    };

    SpareRecords(const SpareRecords&) = delete;
    SpareRecords& operator=(const SpareRecords&) = delete;

    std::mutex m_Mutex;
    Spare m_Spares[kMost] = {};
    int m_Count = 0;
};

SpareRecords s_SpareRecords;

/// A vertex room on its way between a record and the spares, on the thread that deletes or
/// makes the record: the destructor hands the record's room to its operator delete, and
/// operator new a kept room to the record's constructor. Plain bytes (thread-local storage that
/// needs no destruction), so records deleted during the program's exit still find it.
struct RoomInHand
{
    alignas(VertexArray) unsigned char bytes[sizeof(VertexArray)];
    bool held;
};
thread_local RoomInHand t_RoomInHand = {};

/// The array's room into the hand (the array left empty); a room the hand held already goes.
void PutInHand(VertexArray& vertices)
{
    VertexArray* hand = reinterpret_cast<VertexArray*>(t_RoomInHand.bytes);
    if (t_RoomInHand.held)
        hand->~VertexArray();
    new (hand) VertexArray(std::move(vertices));
    vertices.clear();
    t_RoomInHand.held = true;
}

/// The room in hand moved into the empty array; nothing when the hand is empty.
void TakeFromHand(VertexArray& vertices)
{
    if (!t_RoomInHand.held)
        return;
    VertexArray* hand = reinterpret_cast<VertexArray*>(t_RoomInHand.bytes);
    vertices.swap(*hand);
    hand->~VertexArray();
    t_RoomInHand.held = false;
}

}  // namespace

OpenGLPrimitiveData::OpenGLPrimitiveData()
    : m_BufferName(0), m_BuiltLightingModel(0), m_bFillBlend(0), m_bEdgeBlend(0), m_FillCount(0), m_EdgeCount(0)
{
    for (int i = 0; i < 4; ++i)
        m_BuiltColour[i] = 1.0f;
    // Made in a deleted record's memory: that record's room (see operator new).
    TakeFromHand(m_Vertices);
}

OpenGLPrimitiveData::~OpenGLPrimitiveData()
{
    ReleaseBuffer();
    // For operator delete, which keeps the room with the memory.
    PutInHand(m_Vertices);
}

void OpenGLPrimitiveData::ReleaseBuffer()
{
    if (m_BufferName != 0)
    {
        KestGraphics* graphics = GetEngineGraphics();
        if (!graphics || graphics->IsGraphicsThread() == 1)
            glDeleteBuffers(1, &m_BufferName);
        else
            QueuePrimitiveBufferDelete(m_BufferName);
        m_BufferName = 0;
    }
}

void* OpenGLPrimitiveData::operator new(size_t size)
{
    VertexArray room;
    void* block = s_SpareRecords.Take(size, room);
    if (!block)
        return ::operator new(size);
    // For the constructor, which runs next on this thread.
    PutInHand(room);
    return block;
}

void OpenGLPrimitiveData::operator delete(void* memory, size_t size)
{
    // The record is destroyed by now (its buffer given back, its room in hand): only its
    // memory and room are kept, so the thread that let it go touches nothing of it once another
    // may take it.
    VertexArray room;
    TakeFromHand(room);
    if (!s_SpareRecords.Give(memory, size, room))
        ::operator delete(memory);
}

OpenGLPrimitiveData* OpenGLPrimitiveData::Make()
{
    return new OpenGLPrimitiveData();
}

int OpenGLPrimitiveData::GetSpareRecordCount()
{
    return s_SpareRecords.GetCount();
}

void OpenGLPrimitiveData::ReleaseSpareRecords()
{
    s_SpareRecords.Free();
}

// ---------------------------------------------------------------------------
// OpenGLPrimitiveResource
// ---------------------------------------------------------------------------

namespace
{

/// (Re)fills the record's buffer object with its vertices; false when no name could be had.
bool UploadVertices(OpenGLPrimitiveData* data)
{
    if (data->m_BufferName == 0)
    {
        glGenBuffers(1, &data->m_BufferName);
        if (data->m_BufferName == 0)
            return false;
    }
    glBindBuffer(GL_ARRAY_BUFFER, data->m_BufferName);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data->m_Vertices.size() * sizeof(OpenGLPrimitiveVertex)),
                 data->m_Vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

bool IsDrawnFill(const Primitive& p)
{
    return p.m_bFill && p.m_FillColour.a != 0.0f;
}

bool IsDrawnEdge(const Primitive& p)
{
    return p.m_bEdge && p.m_EdgeColour.a != 0.0f && p.m_PrimType >= kPrimLine && p.m_PrimType <= kPrimCube;
}

}  // namespace

OpenGLPrimitiveResource::OpenGLPrimitiveResource()
{
    m_MemoryUsage = kMemoryUsage;
}

OpenGLPrimitiveResource::~OpenGLPrimitiveResource() {}

RefCounted* OpenGLPrimitiveResource::CreateInstance(ResourceContainer* handle)
{
    (void)handle;
    OpenGLPrimitiveData* data = OpenGLPrimitiveData::Make();
    // Room for the vertices of a few shapes, made with the handle: a handle first drawn in a
    // later frame (a bar or an overlay shown when something happens) builds its vertices then
    // without taking memory.
    data->m_Vertices.reserve(kReservedPrimitiveVertices);
    data->m_bManaged = true;
    data->m_bHeapOwned = true;
    return data;
}

int OpenGLPrimitiveResource::BuildData(int flag)
{
    if (flag == 1)
    {
        const bool buffers = AreBufferObjectsInUse();
        AccessToken* token = Lock();
        for (Iterator it = Begin(token); it.Get(); it = Next(token, it))
        {
            ResourceContainer* handle = it.Get();
            if (handle->GetState() == kSceneNodeStopped)
                continue;
            OpenGLPrimitiveData* data = static_cast<OpenGLPrimitiveData*>(handle->GetInstance());
            if (!data)
                continue;
            // The old name died with the old GL context.
            data->m_BufferName = 0;
            if (buffers && !data->m_Vertices.empty())
                UploadVertices(data);
        }
        Unlock(token);
    }
    SetLoadState(kResourceLoadReady);
    return 1;
}

void OpenGLPrimitiveResource::RebuildVertices(KestPrimitiveHandle* handle, OpenGLPrimitiveData* data,
                                              const float colour[4])
{
    for (int i = 0; i < 4; ++i)
        data->m_BuiltColour[i] = colour[i];
    data->m_BuiltLightingModel = handle->GetLightingModel();

    const int count = handle->GetNumPrimitives();
    const int freeVertices = int(m_Info.Vertices.size());
    int fillCount = 0;
    int edgeCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const Primitive& p = *handle->GetPrimitiveAddress(i);
        if (IsDrawnFill(p))
            fillCount += GetPrimitiveFillCount(p.m_PrimType, freeVertices);
        if (IsDrawnEdge(p))
            edgeCount += GetPrimitiveEdgeCount(p.m_PrimType);
    }
    // A changed vertex count has no positions to keep.
    bool geometry = handle->IsGeometryDirty();
    const size_t total = size_t(fillCount + edgeCount);
    if (total != data->m_Vertices.size())
        geometry = true;
    data->m_Vertices.resize(total);
    data->m_FillCount = fillCount;
    data->m_EdgeCount = edgeCount;
    if (total == 0)
        return;

    const bool cpuLit = handle->GetLightingModel() == 1;
    KestGraphics* graphics = GetEngineGraphics();
    static const float kNoLight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* ambient = graphics ? graphics->GetAmbientColour() : kWhite;
    const float* diffuse = graphics ? graphics->GetLightDiffuse(0) : kNoLight;
    const float* lightPosition = graphics ? graphics->GetLightPosition(0) : kNoLight;

    size_t out = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool fill = pass == 0;
        for (int i = 0; i < count; ++i)
        {
            const Primitive& p = *handle->GetPrimitiveAddress(i);
            if (fill ? !IsDrawnFill(p) : !IsDrawnEdge(p))
                continue;
            const KestColour& shapeColour = fill ? p.m_FillColour : p.m_EdgeColour;
            const float alpha = shapeColour.a * colour[3];
            const float rgb[3] = {shapeColour.r * colour[0] * alpha, shapeColour.g * colour[1] * alpha,
                                  shapeColour.b * colour[2] * alpha};
            if (alpha > 0.0f && alpha < 1.0f)
            {
                if (fill)
                    data->m_bFillBlend = 1;
                else
                    data->m_bEdgeBlend = 1;
            }

            // A vertex list's fill takes the resource's own vertices, read in place (a rebuild
            // makes no copy of them); a shape's fill and edge take its template.
            int templateCount = 0;
            const OpenGLPrimitiveVertex* templ = nullptr;
            const bool freeVertexFill = fill && p.m_PrimType == kPrimVertexList;
            if (freeVertexFill)
                templateCount = int(m_Info.Vertices.size());
            else
                templ = GetPrimitiveTemplate(p.m_PrimType, fill, &templateCount);

            for (int k = 0; k < templateCount && out < total; ++k, ++out)
            {
                const OpenGLPrimitiveVertex t =
                    freeVertexFill ? MakeVertex(m_Info.Vertices[size_t(k)].x, m_Info.Vertices[size_t(k)].y,
                                                m_Info.Vertices[size_t(k)].z)
                                   : templ[k];
                OpenGLPrimitiveVertex& v = data->m_Vertices[out];
                if (geometry)
                {
                    Vector4 position;
                    TransformPoint(position, p.m_Transform, Vector3(t.x, t.y, t.z));
                    Vector4 normal;
                    TransformDirection(normal, p.m_Transform, Vector3(t.nx, t.ny, t.nz));
                    v.x = position.x;
                    v.y = position.y;
                    v.z = position.z;
                    v.nx = normal.x;
                    v.ny = normal.y;
                    v.nz = normal.z;
                }
                float lit[3] = {rgb[0], rgb[1], rgb[2]};
                if (cpuLit)
                {
                    float d = lightPosition[0] * t.nx + lightPosition[1] * t.ny + lightPosition[2] * t.nz;
                    if (!(d > 0.0f))
                        d = 0.0f;
                    for (int c = 0; c < 3; ++c)
                        lit[c] = rgb[c] * (ambient[c] + d * diffuse[c]);
                }
                v.r = PrimitiveColourByte(lit[0]);
                v.g = PrimitiveColourByte(lit[1]);
                v.b = PrimitiveColourByte(lit[2]);
                v.a = PrimitiveColourByte(alpha);
            }
        }
    }

    if (AreBufferObjectsInUse())
        UploadVertices(data);
}

void OpenGLPrimitiveResource::Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix)
{
    (void)clipMatrix;
    (void)drawMatrix;
    DrawHandle(static_cast<KestPrimitiveHandle*>(node));
}

int OpenGLPrimitiveResource::DrawHandle(KestPrimitiveHandle* handle)
{
    OpenGLPrimitiveData* data = handle ? static_cast<OpenGLPrimitiveData*>(handle->GetInstance()) : nullptr;
    if (!data)
        return 0;

    const float* tint = handle->GetTintColour();
    const float colour[4] = {tint[0], tint[1], tint[2], tint[3] * handle->GetWorldOpacity()};
    if (colour[3] == 0.0f)
        return 1;

    if (handle->IsGeometryDirty() || data->m_BuiltColour[0] != colour[0] || data->m_BuiltColour[1] != colour[1] ||
        data->m_BuiltColour[2] != colour[2] || data->m_BuiltColour[3] != colour[3] ||
        data->m_BuiltLightingModel != handle->GetLightingModel())
    {
        RebuildVertices(handle, data, colour);
        handle->ClearGeometryDirty();
    }
    if (data->m_Vertices.empty())
        return 1;

    const bool lit = handle->GetLightingModel() == 2;
    if (lit)
    {
        glEnable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
        g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, true);
    }
    g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, true);
    g_OpenGLStateCache.EnableClientArray(GL_COLOR_ARRAY, true);
    g_OpenGLStateCache.EnableTexCoordArray(0, false);
    g_OpenGLStateCache.EnableTexturing(0, false);
    g_OpenGLStateCache.EnableZTest(handle->GetZTest() != 0);
    g_OpenGLStateCache.LoadModelView(handle->GetWorldMatrix().m);

    const bool useBuffer = AreBufferObjectsInUse() && data->m_BufferName != 0;
    const uint8_t* base = nullptr;
    if (useBuffer)
        glBindBuffer(GL_ARRAY_BUFFER, data->m_BufferName);
    else
        base = reinterpret_cast<const uint8_t*>(data->m_Vertices.data());
    const GLsizei stride = GLsizei(sizeof(OpenGLPrimitiveVertex));
    glVertexPointer(3, GL_FLOAT, stride, base + offsetof(OpenGLPrimitiveVertex, x));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(OpenGLPrimitiveVertex, r));
    if (lit)
        glNormalPointer(GL_FLOAT, stride, base + offsetof(OpenGLPrimitiveVertex, nx));

    if (data->m_FillCount > 0)
    {
        const bool blend = data->m_bFillBlend != 0;
        if (blend)
            g_OpenGLStateCache.SetBlendMode(OpenGLStateCache::kBlendPremultiplied);
        g_OpenGLStateCache.EnableBlend(blend);
        g_OpenGLStateCache.SetDepthWrite(handle->GetZWrite(), blend);
        glPolygonOffset(2.0f, 2.0f);
        glEnable(GL_POLYGON_OFFSET_FILL);
        if (m_Info.ZMode == kPrimZAlways)
            glDepthFunc(GL_ALWAYS);
        glDrawArrays(m_Info.DrawMode == kPrimDrawTriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0,
                     data->m_FillCount);
        ++s_DrawCalls;
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (data->m_EdgeCount > 0)
    {
        const bool blend = data->m_bEdgeBlend != 0;
        if (blend)
            g_OpenGLStateCache.SetBlendMode(OpenGLStateCache::kBlendPremultiplied);
        g_OpenGLStateCache.EnableBlend(blend);
        g_OpenGLStateCache.SetDepthWrite(handle->GetZWrite(), blend);
        glDrawArrays(GL_LINES, data->m_FillCount, data->m_EdgeCount);
        ++s_DrawCalls;
    }

    if (useBuffer)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (lit)
    {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, false);
    }
    g_OpenGLStateCache.EnableClientArray(GL_COLOR_ARRAY, false);
    g_OpenGLStateCache.SetDepthMask(true);
    glDepthFunc(GL_LEQUAL);
    return 1;
}

int OpenGLPrimitiveResource::GetDrawCallCount()
{
    return s_DrawCalls.load();
}

void OpenGLPrimitiveResource::ResetDrawCallCount()
{
    s_DrawCalls = 0;
}

// ---------------------------------------------------------------------------
// PrimitiveManager
// ---------------------------------------------------------------------------

PrimitiveManager::PrimitiveManager() : GameObjectResourceManager<OpenGLPrimitiveResource>("PrimitiveManager") {}

PrimitiveManager::~PrimitiveManager()
{
    OpenGLPrimitiveData::ReleaseSpareRecords();
}

int PrimitiveManager::ProcessDeferred()
{
    ProcessPendingPrimitiveBufferDeletes();
    return 0;
}
