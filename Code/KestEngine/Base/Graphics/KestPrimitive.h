#pragma once
// Primitives: flat-coloured shapes drawn without textures.
//
// [SECTION] Primitive: one shape (type, transform, fill and edge)
// [SECTION] KestPrimitiveArray: the growable list a primitive handle keeps
// [SECTION] KestPrimitiveHandle: the render node that shows a list of shapes
// [SECTION] PrimitiveEditor: an edit of one stored shape that marks the handle changed
// [SECTION] KestPrimitiveResource: drawing mode and free vertex list shared by handles
//
// A handle holds any number of shapes, each placed by its own 4x4 transform over a
// unit shape of the graphics system (a rectangle spans -1..1, a line runs from (0, 0)
// to (1, 0)). The renderer half of the resource turns the list into vertices; it
// rebuilds them only when the handle's GeometryDirty flag is raised, which every
// change to the list does.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Misc/KestColour.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstdint>
#include <vector>

namespace pugi
{
class xml_document;
}

// ---------------------------------------------------------------------------
// [SECTION] Primitive
// ---------------------------------------------------------------------------

/// Shape numbers of Primitive::m_PrimType.
enum KestPrimType
{
    kPrimLine = 0,
    kPrimTriangle = 1,
    kPrimRectangle = 2,
    kPrimPentagon = 3,
    kPrimHexagon = 4,
    kPrimOctagon = 5,
    kPrimCircle = 6,  ///< twelve sides
    kPrimCube = 7,
    kPrimVertexList = 10,  ///< the bound resource's free vertex list
};

/// One coloured shape. Transform rows: Side, Up, Direction, Position.
struct Primitive
{
    /// A filled white rectangle without edge, identity transform.
    Primitive();

    /// A rectangle centred on (x, y) of size (w, h).
    void SetRectangle(float x, float y, float w, float h);
    /// A line from (x0, y0) to (x1, y1).
    void SetLine(float x0, float y0, float x1, float y1);
    /// A cube of half size size at position, rotated by the three angles (degrees).
    void SetCube(const Vector3& position, float angleX, float angleY, float angleZ, float size, bool fill,
                 const KestColour& fillColour, bool edge, const KestColour& edgeColour);

    float* GetSide() { return &m_Transform.m[0]; }
    float* GetUp() { return &m_Transform.m[4]; }
    float* GetDirection() { return &m_Transform.m[8]; }
    float* GetPosition() { return &m_Transform.m[12]; }
    const float* GetSide() const { return &m_Transform.m[0]; }
    const float* GetUp() const { return &m_Transform.m[4]; }
    const float* GetPosition() const { return &m_Transform.m[12]; }

    int32_t m_PrimType;
    Matrix4 m_Transform;
    bool m_bFill;
    bool m_bEdge;
    KestColour m_FillColour;
    KestColour m_EdgeColour;
    /// Reaches the renderer with the shape; drawing does not use it.
    float m_Smoothness;
};

/// The length of (x, y) by the engine's fast square root (two folded Newton steps).
float PrimitiveFastLength(float x, float y);

// ---------------------------------------------------------------------------
// [SECTION] KestPrimitiveArray
// ---------------------------------------------------------------------------

/// The growable list of shapes behind a primitive handle; addresses stay valid while the count
/// does not change (the first shapes are held inline, the rest in a growable array).
class KestPrimitiveArray
{
public:
    virtual ~KestPrimitiveArray() {}
    /// Appends a copy; answers the stored copy's address (valid until the list changes size).
    virtual Primitive* Add(const Primitive& primitive);
    /// The entry's address; the caller keeps index below the count.
    virtual Primitive* Get(int index);
    virtual int Count() const;
    virtual void Clear();
    /// New entries are default primitives.
    virtual void Resize(int count);
    /// Answers -1; nothing depends on it yet.
    virtual int Reserved() const { return -1; }

    /// Shapes held in the list itself: a handle of a few shapes (a bar, an overlay) takes no
    /// memory for them, however often it is made.
    static constexpr int kInlinePrimitives = 4;

private:
    Primitive m_Inline[kInlinePrimitives];
    /// Shapes beyond the inline ones.
    std::vector<Primitive> m_Items;
    int m_Count = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] KestPrimitiveHandle
// ---------------------------------------------------------------------------

class KestPrimitiveHandle;

/// An edit of one stored shape: when it goes, the handle's geometry is marked changed,
/// so edits made through it reach the renderer.
class PrimitiveEditor
{
public:
    PrimitiveEditor(Primitive* primitive, KestPrimitiveHandle* handle) : m_Primitive(primitive), m_Handle(handle) {}
    PrimitiveEditor(const PrimitiveEditor& other) = default;
    ~PrimitiveEditor();

    Primitive* operator->() const { return m_Primitive; }
    Primitive& operator*() const { return *m_Primitive; }
    Primitive* Get() const { return m_Primitive; }

private:
    PrimitiveEditor& operator=(const PrimitiveEditor&) = delete;

    Primitive* m_Primitive;
    KestPrimitiveHandle* m_Handle;
};

/// A render node that draws a list of shapes (type 'prim').
class KestPrimitiveHandle : public RenderNode, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'r', 'i', 'm')

    /// Largest "NumPrims" a node file may ask for; more is refused (logged) as corrupt.
    static const uint32_t kMaxPrimitivesFromData = 65536;

    KestPrimitiveHandle();
    ~KestPrimitiveHandle() override;

    /// The render-node properties, "NumPrims", "LightingModel", then every shape's values.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// An empty name binds the shared "DefaultPrim", any other the primitive file of that name.
    int Load(const char* name) override;

    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return &m_ResourceInfo; }
    void SetInfo(void* info) override { m_ResourceInfo = info; }

    /// Bounds back to (-1, -1, 0)..(1, 1, 0), the list emptied, geometry changed; answers 1.
    virtual int ClearPrimitives();
    virtual int GetNumPrimitives();
    /// Appends a copy, grows the bounds by it and answers an editor on the copy.
    virtual PrimitiveEditor AddPrimitive(const Primitive& primitive);
    /// An editor on entry index (the caller keeps index below the count).
    virtual PrimitiveEditor GetPrimitive(int index);
    virtual Primitive* GetPrimitiveAddress(int index);

    /// 0 to 2, read by the renderer (2 draws with GL lighting).
    void SetLightingModel(int32_t model) { m_LightingModel = model; }
    int32_t GetLightingModel() const { return m_LightingModel; }
    /// Extends the bounds by the shape's corners Side + Up + Position and -Side - Up + Position.
    void GrowBounds(const Primitive& primitive);

    bool IsGeometryDirty() const { return m_bGeometryDirty; }
    void SetGeometryDirty() { m_bGeometryDirty = true; }
    /// Called by the renderer once it has rebuilt the geometry.
    void ClearGeometryDirty() { m_bGeometryDirty = false; }
    /// The bound resource's info record, or null before binding.
    void* GetResourceInfo() const { return m_ResourceInfo; }
    KestPrimitiveArray& GetPrimitiveList() { return m_Primitives; }

    /// Registers 'prim' as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

private:
    void* m_ResourceInfo;
    bool m_bGeometryDirty;
    int32_t m_LightingModel;
    KestPrimitiveArray m_Primitives;
};

// ---------------------------------------------------------------------------
// [SECTION] KestPrimitiveResource
// ---------------------------------------------------------------------------

/// How the fill vertices of a primitive resource are drawn.
enum KestPrimitiveDrawMode
{
    kPrimDrawTriangles = 0,      ///< "Triangles"
    kPrimDrawTriangleStrip = 1,  ///< "TriangleStrip"
};

/// The depth test of a primitive resource's fill.
enum KestPrimitiveZMode
{
    kPrimZLessEqual = 0,  ///< "LessEqual"
    kPrimZAlways = 1,     ///< "Always"
};

/// What a primitive resource shares with its handles.
struct KestPrimitiveInfo
{
    KestPrimitiveInfo() : DrawMode(kPrimDrawTriangles), ZMode(kPrimZLessEqual), IsDefault(true) {}

    int32_t DrawMode;
    int32_t ZMode;
    /// x, y, z per vertex, in document order (shapes of type 10).
    std::vector<Vector3> Vertices;
    /// The built-in "DefaultPrim" (no file).
    bool IsDefault;
};

/// The shared primitive resource: "DefaultPrim" or a "KestPrimitiveResource" XML file.
class KestPrimitiveResource : public KestResource<KestPrimitiveInfo>
{
public:
    KestPrimitiveResource();
    ~KestPrimitiveResource() override;

    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    /// Reload flag 1 only rebuilds the renderer's data; otherwise "DefaultPrim" or the file,
    /// then BuildData(false). Answers BuildData's answer.
    int Load(const char* tag, const char* name, int mode) override;
    /// The resource's binding, then the default layer and priority, the render object, the
    /// renderer's per-handle instance and the unit bounds. Answers 1.
    int Bind(ResourceContainer* handle, const char* tag) override;

    /// The renderer's per-handle data for the handle; none here.
    virtual RefCounted* CreateInstance(ResourceContainer* handle);
    /// Re-creates the renderer's data (flag 1 after the GL context came back); 1 here.
    virtual int BuildData(int flag);
    /// The draw interface handed to bound handles; none here (such handles are not drawn).
    virtual RenderObject* GetRenderObject() { return nullptr; }

    int32_t GetDefaultRenderLayer() const { return m_DefaultRenderLayer; }
    int32_t GetDefaultSortPriority() const { return m_DefaultSortPriority; }
    void SetDefaults(int32_t layer, int32_t priority)
    {
        m_DefaultRenderLayer = layer;
        m_DefaultSortPriority = priority;
    }

    /// Reads a "KestPrimitiveResource" document into the info; false when the text does not
    /// parse or lacks the element (the info is then left empty).
    static bool ParsePrimitiveXml(const char* text, size_t size, KestPrimitiveInfo& info);
    static bool ParsePrimitiveDocument(const pugi::xml_document& document, KestPrimitiveInfo& info);

protected:
    uint64_t m_MemoryUsage;
    int32_t m_DefaultRenderLayer;
    int32_t m_DefaultSortPriority;
};

/// The name of the built-in primitive resource.
extern const char* const kDefaultPrimitiveName;
