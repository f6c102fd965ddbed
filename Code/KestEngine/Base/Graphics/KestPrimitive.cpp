/*
 * Describes simple shapes (rectangles, lines, cubes) by a type, a matrix and colours, keeps them
 * in a list on a scene node, and loads the resource such a node binds to. Shapes enter through
 * AddPrimitive, which stores a copy, widens the node's bounds and marks the geometry dirty, or
 * through VisitProperties, which resizes and fills the same list when the visitor reads. Changes
 * made through a PrimitiveEditor are marked dirty when the editor is destroyed. The resource side
 * parses XML into a draw mode, a Z mode and vertices, and reaches the ready state even when its
 * file cannot be used.
 */
#include "KestEngine/Base/Graphics/KestPrimitive.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"     // Required for: CreatePrimitive, CreateDefaultPrimitive
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"  // Required for: KestScopedPugiDocument
#include "KestEngine/Base/Misc/KestLog.h"

#include <pugixml.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>

// The one name that KestPrimitiveResource::Load accepts without opening a file.
const char* const kDefaultPrimitiveName = "DefaultPrim";

// ---------------------------------------------------------------------------
// Primitive
// ---------------------------------------------------------------------------

float PrimitiveFastLength(float x, float y)
{
    // Approximates sqrt(x * x + y * y) without a library call: a first guess from the float's
    // bits, then two Newton steps. A zero vector gives a tiny positive number rather than 0,
    // because the guess is never zero and so the divisions stay defined.
    const float a = x * x + y * y;
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof(bits));
    // Halving the bits halves the exponent, and the constant restores the half of the exponent
    // bias lost by the shift. For (3, 4), a is 25 and the guess is 5.125.
    bits = (bits >> 1) + 0x1FC00000u;
    float e;
    std::memcpy(&e, &bits, sizeof(e));
    // Both Newton steps are folded together: this sum is twice the first improved root, so the
    // return line scales by 0.25 instead of 0.5 and divides by the doubled value. For 25 the sum
    // is about 10.003, and 2.5008 + 2.4992 gives 5.
    e = e + a / e;
    return e * 0.25f + a / e;
}

Primitive::Primitive()
    : m_PrimType(kPrimRectangle),
      m_Transform(),
      m_bFill(true),
      m_bEdge(false),
      m_FillColour(1.0f, 1.0f, 1.0f, 1.0f),
      m_EdgeColour(0.49803925f, 0.49803925f, 0.49803925f, 1.0f),
      m_Smoothness(0.0f)
{
}

// Here (x, y) is the centre, not a corner. The matrix holds half extents because the unit shape
// runs from -1 to 1, so a width of 4 becomes a scale of 2. Fill, edge and colours keep their
// former values.
void Primitive::SetRectangle(float x, float y, float w, float h)
{
    m_PrimType = kPrimRectangle;
    m_Transform = Matrix4::MakeScale(w * 0.5f, h * 0.5f, 1.0f);
    float* position = GetPosition();
    position[0] = x;
    position[1] = y;
    position[2] = 0.0f;
}

// The unit line is scaled by the length, turned and moved to its first point, so (x0, y0) is the
// pivot and the second point is reached only through scale and rotation.
void Primitive::SetLine(float x0, float y0, float x1, float y1)
{
    m_PrimType = kPrimLine;
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = PrimitiveFastLength(dx, dy);
    // The angle travels through degrees (negated) as the shape tables expect, and
    // back to radians for the library's cosine and sine.
    const float degrees = -std::atan2(dy, dx) * 180.0f / kPi;
    Matrix4 rotation;
    // A horizontal line to the right, or one whose two points coincide, has angle 0 and needs no
    // rotation terms.
    if (degrees != 0.0f)
    {
        const float radians = degrees * kDegreesToRadians;
        const float c = std::cos(radians);
        const float s = std::sin(radians);
        // The negated angle and the sign of s cancel out, so these two entries hold the line's
        // direction. From (0, 0) to (3, 4), c is 0.6 and s is -0.8, which puts 0.6 and 0.8 here.
        rotation.At(0, 0) = c;
        rotation.At(0, 1) = -s;
        rotation.At(1, 0) = s;
        rotation.At(1, 1) = c;
    }
    Matrix4 scaled(Matrix4::MakeScale(length, length, length), rotation);
    m_Transform = scaled;
    float* position = GetPosition();
    position[0] = x0;
    position[1] = y0;
    position[2] = 0.0f;
}

// Unlike the rectangle and line setters, this one also replaces fill, edge and both colours. The
// size scales all three axes alike, and the angles are in degrees.
void Primitive::SetCube(const Vector3& position, float angleX, float angleY, float angleZ, float size, bool fill,
                        const KestColour& fillColour, bool edge, const KestColour& edgeColour)
{
    m_PrimType = kPrimCube;
    Matrix4 scaled(Matrix4::MakeScale(size, size, size), MakeRotationDegrees(angleX, angleY, angleZ));
    // Assigning the transform replaces the whole matrix, so the position has to be written
    // afterwards.
    m_Transform = scaled;
    float* p = GetPosition();
    p[0] = position.x;
    p[1] = position.y;
    p[2] = position.z;
    m_bFill = fill;
    m_FillColour = fillColour;
    m_bEdge = edge;
    m_EdgeColour = edgeColour;
}

// ---------------------------------------------------------------------------
// KestPrimitiveArray
// ---------------------------------------------------------------------------

Primitive* KestPrimitiveArray::Add(const Primitive& primitive)
{
    // The first kInlinePrimitives entries live in the fixed array and later ones in m_Items, so
    // m_Items holds exactly the entries beyond the inline ones. Treat the returned pointer as good
    // only until the list next changes.
    if (m_Count < kInlinePrimitives)
    {
        m_Inline[m_Count] = primitive;
        return &m_Inline[m_Count++];
    }
    m_Items.push_back(primitive);
    ++m_Count;
    return &m_Items.back();
}

Primitive* KestPrimitiveArray::Get(int index)
{
    // The index is not checked here; callers pass 0 to Count() - 1. The first overflow entry, at
    // index kInlinePrimitives, is m_Items[0].
    return index < kInlinePrimitives ? &m_Inline[index] : &m_Items[size_t(index - kInlinePrimitives)];
}

int KestPrimitiveArray::Count() const
{
    return m_Count;
}

void KestPrimitiveArray::Clear()
{
    // Inline entries keep their old values, but they lie beyond the count and are overwritten by
    // Add or Resize before they come back into use.
    m_Items.clear();
    m_Count = 0;
}

void KestPrimitiveArray::Resize(int count)
{
    if (count < 0)
        count = 0;
    // Inline entries coming into the list are default primitives, as appended ones are.
    for (int i = m_Count; i < count && i < kInlinePrimitives; ++i)
        m_Inline[i] = Primitive();
    // Entries that stay in range keep their values. A count of kInlinePrimitives + 3 leaves three
    // entries here, and any count up to kInlinePrimitives leaves none.
    m_Items.resize(count > kInlinePrimitives ? size_t(count - kInlinePrimitives) : 0u);
    m_Count = count;
}

// ---------------------------------------------------------------------------
// PrimitiveEditor
// ---------------------------------------------------------------------------

PrimitiveEditor::~PrimitiveEditor()
{
    // The editor hands out access to a stored shape, so the dirty mark is set when editing ends,
    // after the last change. An editor without a handle marks nothing.
    if (m_Handle)
        m_Handle->SetGeometryDirty();
}

// ---------------------------------------------------------------------------
// KestPrimitiveHandle
// ---------------------------------------------------------------------------

namespace
{

// Bounds of a node without shapes: the flat square from -1 to 1. Growth starts from it, so the
// bounds of added shapes still include this square after ClearPrimitives.
const Vector3 kUnitMin(-1.0f, -1.0f, 0.0f);
const Vector3 kUnitMax(1.0f, 1.0f, 0.0f);

const TypeId kNumPrimsId('n', 'p', 'r', 'i');
const TypeId kLightingModelId('l', 'm', 'o', 'd');

/// The id of a per-primitive property: three characters and the byte 48 + index.
TypeId PrimitivePropertyId(const char* prefix, int index)
{
    // Prefix "psx" with index 3 gives the characters p, s, x, 3; index 10 gives a colon as the
    // last one. The last byte distinguishes 256 consecutive indices. Saved data is keyed by these
    // ids, so changing the scheme changes which data is found.
    return TypeId(prefix[0], prefix[1], prefix[2], char(uint8_t(48 + index)));
}

void VisitPrimitiveFloat(PropertyVisitor* visitor, const char* prefix, int index, const char* name, float* value,
                         float defaultValue, float step)
{
    const TypeId id = PrimitivePropertyId(prefix, index);
    visitor->VisitFloat(&id, name, name, value, defaultValue, -FLT_MAX, FLT_MAX, step);
}

}  // namespace

KestPrimitiveHandle::KestPrimitiveHandle() : m_ResourceInfo(nullptr), m_bGeometryDirty(false), m_LightingModel(0) {}

KestPrimitiveHandle::~KestPrimitiveHandle()
{
    m_Primitives.Clear();
}

bool KestPrimitiveHandle::RegisterType()
{
    return RegisterSceneNodeType<KestPrimitiveHandle>();
}

int KestPrimitiveHandle::Load(const char* name)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        LogError("KestPrimitiveHandle::Load: there is no graphics system");
        return 0;
    }
    // A null or empty name selects the default primitive; any other name goes to the graphics
    // system as a resource name. The result is whatever that call returns, while a missing
    // graphics system gives 0.
    if (!name || name[0] == '\0')
        return graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, this);
    return graphics->CreatePrimitive(KEST_ALLOC_TAG, name, this);
}

int KestPrimitiveHandle::ClearPrimitives()
{
    SetBounds(kUnitMin, kUnitMax);
    m_Primitives.Clear();
    m_bGeometryDirty = true;
    return 1;
}

int KestPrimitiveHandle::GetNumPrimitives()
{
    return m_Primitives.Count();
}

PrimitiveEditor KestPrimitiveHandle::AddPrimitive(const Primitive& primitive)
{
    Primitive* stored = m_Primitives.Add(primitive);
    // Bounds grow from the stored copy. The returned editor marks the geometry dirty once more
    // when it is destroyed, which covers changes made after this call.
    GrowBounds(*stored);
    m_bGeometryDirty = true;
    return PrimitiveEditor(stored, this);
}

PrimitiveEditor KestPrimitiveHandle::GetPrimitive(int index)
{
    return PrimitiveEditor(m_Primitives.Get(index), this);
}

Primitive* KestPrimitiveHandle::GetPrimitiveAddress(int index)
{
    // Unlike GetPrimitive, this gives a bare pointer with no editor behind it, so a caller that
    // changes the shape must mark the geometry dirty itself.
    return m_Primitives.Get(index);
}

void KestPrimitiveHandle::GrowBounds(const Primitive& primitive)
{
    const float* side = primitive.GetSide();
    const float* up = primitive.GetUp();
    const float* position = primitive.GetPosition();
    float lo[3] = {m_BoundsMin[0], m_BoundsMin[1], m_BoundsMin[2]};
    float hi[3] = {m_BoundsMax[0], m_BoundsMax[1], m_BoundsMax[2]};
    for (int axis = 0; axis < 2; ++axis)
    {
        // Takes the opposite corners position + side + up and position - side - up. A 4 by 2
        // rectangle at (10, 0) has side (2, 0) and up (0, 1), so x covers 8 to 12 and bounds of -1
        // to 1 become -1 to 12. Z stays as it was.
        const float c1 = side[axis] + up[axis] + position[axis];
        const float c2 = -side[axis] - up[axis] + position[axis];
        // When one operand is NaN, fmin and fmax return the other, so a NaN corner leaves the
        // bounds unchanged.
        lo[axis] = std::fmin(lo[axis], std::fmin(c1, c2));
        hi[axis] = std::fmax(hi[axis], std::fmax(c1, c2));
    }
    SetBounds(Vector3(lo[0], lo[1], lo[2]), Vector3(hi[0], hi[1], hi[2]));
}

void KestPrimitiveHandle::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    RenderNode::VisitProperties(visitor);

    const bool reading = visitor->IsReading();
    // The count and the lighting model pass through local copies, so a value read from data can be
    // checked or handed to a setter before it takes effect.
    uint32_t count = uint32_t(m_Primitives.Count());
    visitor->VisitUInt32(&kNumPrimsId, "NumPrims", "NumPrims", &count, count, 0, 0xFFFFFFFFu, 1);
    uint32_t model = uint32_t(m_LightingModel);
    visitor->VisitUInt32(&kLightingModelId, "LightingModel", "LightingModel", &model, 0, 0, 2, 1);
    SetLightingModel(int32_t(model));

    if (reading)
    {
        // The limit is tested before the resize, so a damaged count cannot cause a huge allocation
        // or a negative int. Such a count becomes 0, which also drops the shapes already in the
        // list.
        if (count > kMaxPrimitivesFromData)
        {
            KestLog(3, "KestPrimitiveHandle: NumPrims %u is more than %u; the shapes are not read", count,
                    kMaxPrimitivesFromData);
            count = 0;
        }
        m_Primitives.Resize(int(count));
    }

    // The list was resized above, so each address taken below points at a live entry and the
    // visitor works directly on the stored values. The second bound matters when a visitor that is
    // not reading alters the count.
    for (int i = 0; i < int(count) && i < m_Primitives.Count(); ++i)
    {
        Primitive& p = *m_Primitives.Get(i);
        float* side = p.GetSide();
        float* up = p.GetUp();
        float* direction = p.GetDirection();
        float* position = p.GetPosition();

        const TypeId typeId = PrimitivePropertyId("typ", i);
        visitor->VisitInt32(&typeId, "PrimType", "PrimType", &p.m_PrimType, 0, 0, 10, 1);
        VisitPrimitiveFloat(visitor, "psx", i, "PrimPositionX", &position[0], 0.0f, 1.0f);
        VisitPrimitiveFloat(visitor, "psy", i, "PrimPositionY", &position[1], 0.0f, 1.0f);
        VisitPrimitiveFloat(visitor, "psz", i, "PrimPositionZ", &position[2], 0.0f, 1.0f);
        VisitPrimitiveFloat(visitor, "six", i, "PrimSideX", &side[0], 1.0f, 0.1f);
        VisitPrimitiveFloat(visitor, "siy", i, "PrimSideY", &side[1], 0.0f, 0.1f);
        VisitPrimitiveFloat(visitor, "siz", i, "PrimSideZ", &side[2], 0.0f, 0.1f);
        VisitPrimitiveFloat(visitor, "upx", i, "PrimUpX", &up[0], 0.0f, 0.1f);
        VisitPrimitiveFloat(visitor, "upy", i, "PrimUpY", &up[1], 1.0f, 0.1f);
        VisitPrimitiveFloat(visitor, "upz", i, "PrimUpZ", &up[2], 0.0f, 0.1f);
        VisitPrimitiveFloat(visitor, "dix", i, "PrimDirX", &direction[0], 0.0f, 0.1f);
        VisitPrimitiveFloat(visitor, "diy", i, "PrimDirY", &direction[1], 0.0f, 0.1f);
        VisitPrimitiveFloat(visitor, "diz", i, "PrimDirZ", &direction[2], 1.0f, 0.1f);
        const TypeId fillId = PrimitivePropertyId("fil", i);
        // The defaults passed to the visitor differ from those of the Primitive constructor: fill
        // is false and the fill colour zero here, against true and opaque white there.
        visitor->VisitBool(&fillId, "Fill", "Fill", &p.m_bFill, false, false);
        VisitPrimitiveFloat(visitor, "fir", i, "FillR", &p.m_FillColour.r, 0.0f, 0.05f);
        VisitPrimitiveFloat(visitor, "fig", i, "FillG", &p.m_FillColour.g, 0.0f, 0.05f);
        VisitPrimitiveFloat(visitor, "fib", i, "FillB", &p.m_FillColour.b, 0.0f, 0.05f);
        VisitPrimitiveFloat(visitor, "fia", i, "FillA", &p.m_FillColour.a, 0.0f, 0.05f);
        const TypeId edgeId = PrimitivePropertyId("ede", i);
        visitor->VisitBool(&edgeId, "Edge", "Edge", &p.m_bEdge, false, false);
        VisitPrimitiveFloat(visitor, "edr", i, "EdgeR", &p.m_EdgeColour.r, 0.0f, 0.05f);
        VisitPrimitiveFloat(visitor, "edg", i, "EdgeG", &p.m_EdgeColour.g, 0.0f, 0.05f);
        VisitPrimitiveFloat(visitor, "edb", i, "EdgeB", &p.m_EdgeColour.b, 0.0f, 0.05f);
        VisitPrimitiveFloat(visitor, "smo", i, "Smoothness", &p.m_Smoothness, 0.0f, 0.05f);
    }

    // Set after the loop and even for a count of 0, since emptying the list changes the geometry
    // too.
    if (reading)
        m_bGeometryDirty = true;
}

// ---------------------------------------------------------------------------
// KestPrimitiveResource
// ---------------------------------------------------------------------------

KestPrimitiveResource::KestPrimitiveResource() : m_MemoryUsage(0), m_DefaultRenderLayer(0), m_DefaultSortPriority(0)
{
}

KestPrimitiveResource::~KestPrimitiveResource() {}

bool KestPrimitiveResource::ParsePrimitiveXml(const char* text, size_t size, KestPrimitiveInfo& info)
{
    pugi::xml_document document;
    // Null text or malformed XML returns false with info untouched. load_buffer parses a copy, so
    // the caller's text is not modified.
    if (!text || !document.load_buffer(text, size, pugi::parse_default, pugi::encoding_auto))
        return false;
    return ParsePrimitiveDocument(document, info);
}

bool KestPrimitiveResource::ParsePrimitiveDocument(const pugi::xml_document& document, KestPrimitiveInfo& info)
{
    // The root element is checked before info is written, so a document of another kind leaves it
    // unchanged.
    pugi::xml_node root = document.child("KestPrimitiveResource");
    if (!root)
        return false;
    // Both modes are set to their defaults first, so a missing attribute or an unknown word keeps
    // triangles and less-equal. The comparisons are case-sensitive.
    info.DrawMode = kPrimDrawTriangles;
    const char* drawMode = root.attribute("DrawMode").as_string();
    if (std::strcmp(drawMode, "TriangleStrip") == 0)
        info.DrawMode = kPrimDrawTriangleStrip;
    info.ZMode = kPrimZLessEqual;
    const char* zMode = root.attribute("ZMode").as_string();
    if (std::strcmp(zMode, "Always") == 0)
        info.ZMode = kPrimZAlways;
    for (pugi::xml_node vertex = root.child("Vertex"); vertex; vertex = vertex.next_sibling("Vertex"))
    {
        // Vertices are appended in document order to whatever info already holds. A missing
        // coordinate becomes 0: X 1 and Z 2 without Y gives (1, 0, 2).
        info.Vertices.push_back(Vector3(vertex.attribute("X").as_float(0.0f), vertex.attribute("Y").as_float(0.0f),
                                        vertex.attribute("Z").as_float(0.0f)));
    }
    return true;
}

int KestPrimitiveResource::Load(const char* tag, const char* name, int mode)
{
    (void)tag;
    // Mode 1 goes straight to the build step and leaves m_Info alone; any other mode fills m_Info
    // first.
    if (mode == 1)
        return BuildData(1);
    m_Info.IsDefault = true;
    if (!name || std::strcmp(name, kDefaultPrimitiveName) != 0)
    {
        m_Info.IsDefault = false;
        // A file that does not read or is not a primitive file leaves an empty resource.
        KestScopedPugiDocument document(name ? name : "", OpenModeRead);
        if (document.Load() != 1)
            KestLog(3, "KestPrimitiveResource: \"%s\" could not be read", name ? name : "");
        else if (!ParsePrimitiveDocument(document.GetDocument(), m_Info))
            KestLog(3, "KestPrimitiveResource: \"%s\" is not a primitive resource file", name);
    }
    // Reached after a failed read as well, so the caller gets 1 and a ready resource, and only the
    // log tells of the failure.
    return BuildData(0);
}

int KestPrimitiveResource::Bind(ResourceContainer* handle, const char* tag)
{
    // The base class binds first; if it refuses, nothing below touches the handle.
    if (!KestResourceBase::Bind(handle, tag))
        return 0;
    // This check is what makes the static_cast valid. Other containers skip the layer, priority
    // and render object but still get an instance and bounds.
    if (handle->IsRenderNode())
    {
        RenderNode* node = static_cast<RenderNode*>(handle);
        node->SetLayerAndPriority(uint32_t(m_DefaultRenderLayer), m_DefaultSortPriority);
        node->SetRenderObject(GetRenderObject());
    }
    handle->SetInstance(CreateInstance(handle));
    // The bounds are the unit square whatever vertices the resource holds.
    handle->SetBounds(kUnitMin, kUnitMax);
    return 1;
}

RefCounted* KestPrimitiveResource::CreateInstance(ResourceContainer* handle)
{
    (void)handle;
    // Primitives keep no per-handle instance, so Bind sets a null one.
    return nullptr;
}

int KestPrimitiveResource::BuildData(int flag)
{
    (void)flag;
    // No data is built: both load modes end here with the same ready state, and the flag has no
    // effect.
    SetLoadState(kResourceLoadReady);
    return 1;
}
