/*
 * Runs the draw pass over viewports, cameras and render layers, and holds the settings, lights and
 * unit shapes around it; the resource creation functions here log a refusal and return 0. Init
 * takes a share of the unit shapes, makes this system's layer lists current, installs the camera
 * services and then sets up the cameras. UpdateFrame combines each playing camera's matrix with
 * its viewport's and hands the enabled layers to DrawLayer, which filters, culls and draws the
 * nodes. Viewports and systems point at each other while a viewport is active, so the destructors
 * of both undo that link.
 */
#include "KestEngine/Base/Graphics/KestGraphics.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraph.h"  // Required for: the layer draw and clip profile sections
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <cstdio>

namespace
{

const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};

void Copy4(float* to, const float* from)
{
    for (int i = 0; i < 4; ++i)
        to[i] = from[i];
}

// ---------------------------------------------------------------------------
// Camera services: the cameras read the frame delta and the screen sizes through
// the graphics system that initialised them.
// ---------------------------------------------------------------------------

class GraphicsCameraServices : public KestCameraServices
{
public:
    // Without an engine the cameras see a frame delta of 0.
    int64_t GetFrameDeltaTicks() override
    {
        EngineCore* engine = GetEngine();
        return engine ? engine->GetFrameDeltaTicks() : 0;
    }
    int GetScreenWidth(int kind) override { return m_Graphics ? m_Graphics->GetScreenWidth(kind) : 0; }
    int GetScreenHeight(int kind) override { return m_Graphics ? m_Graphics->GetScreenHeight(kind) : 0; }

    // Set by the latest Init and cleared by the destructor of the system it points at. While it is
    // null both screen sizes read as 0.
    KestGraphics* m_Graphics = nullptr;
};

GraphicsCameraServices s_CameraServices;

// ---------------------------------------------------------------------------
// Unit shapes: process-wide, built by the first Init, freed with the last system
// that built them.
// ---------------------------------------------------------------------------

struct UnitShapeTable
{
    // Flat x, y, z triples, one list per shape. An empty list means there is no such shape, and
    // GetUnitShape then returns null.
    std::vector<float> vertices[kUnitShapeCount];
};

UnitShapeTable* s_FilledShapes = nullptr;
UnitShapeTable* s_OutlineShapes = nullptr;
// Number of systems holding a share of the tables: the first share builds them, the last one given
// back frees them.
int s_UnitShapeUsers = 0;

void Push(std::vector<float>& out, float x, float y, float z)
{
    out.push_back(x);
    out.push_back(y);
    out.push_back(z);
}

// Points start at (0, 1) and run clockwise, since x takes the sine and y the cosine. The outline
// repeats its first point to close the loop. The filled list alternates rim and centre, so that
// read as a triangle strip it gives one real triangle per side with a flat one between neighbours.
// Six sides make 7 outline and 13 filled vertices.
void BuildPolygon(int sides, std::vector<float>& filled, std::vector<float>& outline)
{
    const float step = 6.2831855f / float(sides);
    for (int i = 0; i <= sides; ++i)
        Push(outline, FastSin(step * float(i)), FastCos(step * float(i)), 0.0f);
    for (int i = 0; i < sides; ++i)
    {
        Push(filled, FastSin(step * float(i)), FastCos(step * float(i)), 0.0f);
        Push(filled, 0.0f, 0.0f, 0.0f);
    }
    // The closing rim point is written as exactly (0, 1) instead of being computed from a full
    // turn.
    Push(filled, 0.0f, 1.0f, 0.0f);
}

// Writes 3 axis pairs times 2 sides times 6 vertices, 36 in all; the corner (1, 1) of each face is
// stored three times.
void BuildCube(std::vector<float>& out)
{
    static const float kPair[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {1, 1}, {1, 1}};
    // Axis pairs (x, y), (y, z), (z, x); the remaining axis is +1 then -1.
    static const int kAxes[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    for (int pair = 0; pair < 3; ++pair)
    {
        for (int side = 0; side < 2; ++side)
        {
            for (int v = 0; v < 6; ++v)
            {
                float p[3];
                // The table row says which coordinates vary and which is fixed. For pair 1, row
                // {1, 2, 0}, y and z come from kPair and x is fixed, so side 0 is the face at x =
                // 1.
                p[kAxes[pair][0]] = kPair[v][0];
                p[kAxes[pair][1]] = kPair[v][1];
                p[kAxes[pair][2]] = side == 0 ? 1.0f : -1.0f;
                Push(out, p[0], p[1], p[2]);
            }
        }
    }
}

void BuildUnitShapes()
{
    // The share is counted even when the tables exist already; FreeUnitShapes relies on one count
    // per user.
    if (s_UnitShapeUsers++ > 0)
        return;
    s_FilledShapes = new UnitShapeTable;
    s_OutlineShapes = new UnitShapeTable;
    std::vector<float>* f = s_FilledShapes->vertices;
    std::vector<float>* o = s_OutlineShapes->vertices;

    Push(f[kUnitShapeLine], 0, 0, 0);
    Push(f[kUnitShapeLine], 1, 0, 0);
    o[kUnitShapeLine] = f[kUnitShapeLine];

    Push(f[kUnitShapeTriangle], 0, 0, 0);
    Push(f[kUnitShapeTriangle], 0, 1, 0);
    Push(f[kUnitShapeTriangle], 0.707f, 0.5f, 0);

    // The filled corners zigzag, as a triangle strip needs them, while the outline below walks
    // round the edge and ends on its first corner, giving 5 points.
    Push(f[kUnitShapeRectangle], -1, -1, 0);
    Push(f[kUnitShapeRectangle], 1, -1, 0);
    Push(f[kUnitShapeRectangle], -1, 1, 0);
    Push(f[kUnitShapeRectangle], 1, 1, 0);
    Push(o[kUnitShapeRectangle], -1, -1, 0);
    Push(o[kUnitShapeRectangle], 1, -1, 0);
    Push(o[kUnitShapeRectangle], 1, 1, 0);
    Push(o[kUnitShapeRectangle], -1, 1, 0);
    Push(o[kUnitShapeRectangle], -1, -1, 0);

    BuildPolygon(5, f[kUnitShapePentagon], o[kUnitShapePentagon]);
    BuildPolygon(6, f[kUnitShapeHexagon], o[kUnitShapeHexagon]);
    BuildPolygon(8, f[kUnitShapeOctagon], o[kUnitShapeOctagon]);
    // The circle is a polygon of 12 sides: 13 outline points and 25 filled vertices.
    BuildPolygon(12, f[kUnitShapeCircle], o[kUnitShapeCircle]);

    BuildCube(f[kUnitShapeCube]);
    o[kUnitShapeCube] = f[kUnitShapeCube];
}

void FreeUnitShapes()
{
    // The first test keeps a surplus call from taking the count below 0.
    if (s_UnitShapeUsers <= 0 || --s_UnitShapeUsers > 0)
        return;
    delete s_FilledShapes;
    delete s_OutlineShapes;
    // The pointers go back to null because GetUnitShape tests them to tell whether the tables
    // exist.
    s_FilledShapes = nullptr;
    s_OutlineShapes = nullptr;
}

// Shared guard of the light functions. The message spells out the range 0 to 2, so its text has to
// follow a change of kLightCount.
bool IsLightIndex(int index, const char* operation)
{
    if (index >= 0 && index < KestGraphics::kLightCount)
        return true;
    KestLog(3, "KestGraphics::%s: light %d does not exist (0 to 2)", operation, index);
    return false;
}

// Returns 0 so that the creation functions can return its result directly. A null name is logged
// as an empty string.
int RefuseCreate(const char* kind, const char* name)
{
    KestLog(3, "KestGraphics: no renderer creates %s resources (\"%s\")", kind, name ? name : "");
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// KestViewport
// ---------------------------------------------------------------------------

KestViewport::KestViewport() : KestViewport(nullptr) {}

// The default rectangle covers the full view from -1 to 1. The viewport starts inactive and is in
// no system's list until SetActive puts it there.
KestViewport::KestViewport(KestGraphics* graphics)
    : m_bActive(false),
      m_Top(1.0f),
      m_Bottom(-1.0f),
      m_Left(-1.0f),
      m_Right(1.0f),
      m_bClearColourEnabled(false),
      m_bClearDepthEnabled(true),
      m_bClearStencilEnabled(false),
      m_ClearDepth(1.0f),
      m_ClearStencil(0),
      m_bFillEnabled(false),
      m_FillExtent(0),
      m_Graphics(graphics),
      m_ActiveIn(nullptr)
{
    for (int i = 0; i < 4; ++i)
    {
        m_ClipRect[i] = 0.0f;
        m_FillColour[i] = 0.0f;
    }
    m_ClearColour[0] = 1.0f;
    m_ClearColour[1] = m_ClearColour[2] = m_ClearColour[3] = 0.0f;
}

KestViewport::~KestViewport()
{
    // Takes the viewport out of the list of the system it is active in, which would otherwise keep
    // a pointer to a destroyed object.
    SetActive(false);
    m_Cameras.Clear();
}

bool KestViewport::RegisterType()
{
    return RegisterSceneNodeType<KestViewport>();
}

// The base class sees each message first and its result is dropped; 1 is returned just for 'refr'.
// That message is what brings m_ViewportMatrix up to date with the rectangle.
int KestViewport::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    static const TypeId kRefresh('r', 'e', 'f', 'r');
    if (!message || *message != kRefresh)
        return 0;
    // Maps the full view (-1..1) onto the rectangle: scale by half the size and move
    // to the rectangle's centre, so that the default rectangle gives the identity.
    m_ViewportMatrix = Matrix4();
    // For a rectangle from left 0 to right 1 the scale is 0.5 and the shift 0.5, so -1 lands on 0
    // and 1 stays on 1.
    m_ViewportMatrix.m[0] = (m_Right - m_Left) * 0.5f;
    m_ViewportMatrix.m[5] = (m_Top - m_Bottom) * 0.5f;
    m_ViewportMatrix.m[10] = 1.0f;
    m_ViewportMatrix.m[12] = (m_Left + m_Right) * 0.5f;
    m_ViewportMatrix.m[13] = (m_Top + m_Bottom) * 0.5f;
    m_ViewportMatrix.m[15] = 1.0f;
    return 1;
}

void KestViewport::Play()
{
    SetActive(true);
}

void KestViewport::Pause()
{
    SetActive(false);
}

// The system given at construction comes first; the engine's own is the fallback.
KestGraphics* KestViewport::GetGraphicsSystem() const
{
    return m_Graphics ? m_Graphics : GetEngineGraphics();
}

bool KestViewport::SetActive(bool active)
{
    if (active == m_bActive)
        return m_bActive;
    if (m_bActive)
    {
        // Removal goes through m_ActiveIn, the system that was actually entered, because
        // GetGraphicsSystem may give a different answer by now.
        if (m_ActiveIn)
        {
            std::vector<KestViewport*>& list = m_ActiveIn->m_ActiveViewports;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        m_ActiveIn = nullptr;
    }
    else
    {
        KestGraphics* graphics = GetGraphicsSystem();
        if (graphics)
        {
            // Inserted at the front, so the viewport activated last is drawn first.
            graphics->m_ActiveViewports.insert(graphics->m_ActiveViewports.begin(), this);
            m_ActiveIn = graphics;
            // SetGlobalTransform reaches active viewports only, so one that joins later has to
            // fetch the current transform here.
            ApplyGlobalTransform(graphics->m_GlobalTransform);
        }
    }
    m_bActive = active;
    return m_bActive;
}

void KestViewport::AddCamera(KestCamera* camera)
{
    if (camera)
        m_Cameras.PushBack(camera);
}

// Stores the edges and nothing more. The viewport matrix follows at the next 'refr' message, the
// clip rectangle and draw matrix at the next ApplyGlobalTransform.
void KestViewport::SetRect(float top, float bottom, float left, float right)
{
    m_Top = top;
    m_Bottom = bottom;
    m_Left = left;
    m_Right = right;
}

// The stored colour changes only when clearing is enabled and a colour is given; enabling with
// null brings back the colour stored before.
void KestViewport::SetClearColour(bool enabled, const float colour[4])
{
    m_bClearColourEnabled = enabled;
    if (enabled && colour)
        Copy4(m_ClearColour, colour);
}

// As with the stencil value below, the depth argument is ignored when clearing is switched off, so
// the old value survives.
void KestViewport::SetClearDepth(bool enabled, float depth)
{
    m_bClearDepthEnabled = enabled;
    if (enabled)
        m_ClearDepth = depth;
}

void KestViewport::SetClearStencil(bool enabled, int value)
{
    m_bClearStencilEnabled = enabled;
    if (enabled)
        m_ClearStencil = value;
}

// The three getters report the stored value even while that clear is disabled. The pointer may be
// null when just the flag is wanted.
bool KestViewport::GetClearColour(float colour[4]) const
{
    if (colour)
        Copy4(colour, m_ClearColour);
    return m_bClearColourEnabled;
}

bool KestViewport::GetClearDepth(float* depth) const
{
    if (depth)
        *depth = m_ClearDepth;
    return m_bClearDepthEnabled;
}

bool KestViewport::GetClearStencil(int* value) const
{
    if (value)
        *value = m_ClearStencil;
    return m_bClearStencilEnabled;
}

// Unlike the clear setters, this one takes the extent and colour even when it disables the fill.
void KestViewport::SetFill(bool enabled, int extent, const float colour[4])
{
    m_bFillEnabled = enabled;
    m_FillExtent = extent;
    if (colour)
        Copy4(m_FillColour, colour);
}

void KestViewport::GetFill(float colour[4], int* extent) const
{
    if (colour)
        Copy4(colour, m_FillColour);
    if (extent)
        *extent = m_FillExtent;
}

// Works out the clip rectangle in pixels and the draw matrix for a global transform. All four
// corners are transformed and boxed, because after a rotation a different pair of corners may hold
// the extremes.
void KestViewport::ApplyGlobalTransform(const Matrix4& transform)
{
    KestGraphics* graphics = m_ActiveIn ? m_ActiveIn : GetGraphicsSystem();
    const float width = graphics ? float(graphics->GetScreenWidth(4)) : 0.0f;
    const float height = graphics ? float(graphics->GetScreenHeight(4)) : 0.0f;
    const float xs[2] = {m_Left, m_Right};
    const float ys[2] = {m_Top, m_Bottom};
    const float* m = transform.m;
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        // Bit 0 of i picks left or right, bit 1 picks top or bottom, so i = 2 is the bottom left
        // corner.
        const float x = xs[i & 1];
        const float y = ys[i >> 1];
        const float tx = x * m[0] + y * m[4] + m[12];
        const float ty = x * m[1] + y * m[5] + m[13];
        // The first corner seeds all four limits; starting from the zeros alone would pull 0 into
        // a box that does not contain it.
        if (i == 0 || tx < minX)
            minX = tx;
        if (i == 0 || tx > maxX)
            maxX = tx;
        if (i == 0 || ty < minY)
            minY = ty;
        if (i == 0 || ty > maxY)
            maxY = ty;
    }
    // Stored as top, bottom, left, right, with y growing upwards. At a width of 800, x = -1
    // becomes 0, x = 0 becomes 400 and x = 1 becomes 800.
    m_ClipRect[0] = (maxY * 0.5f + 0.5f) * height;
    m_ClipRect[1] = (minY * 0.5f + 0.5f) * height;
    m_ClipRect[2] = (minX * 0.5f + 0.5f) * width;
    m_ClipRect[3] = (maxX * 0.5f + 0.5f) * width;
    Matrix4::Multiply(m_DrawMatrix, m_ViewportMatrix, transform);
}

// ---------------------------------------------------------------------------
// KestGraphics: construction, settings
// ---------------------------------------------------------------------------

KestGraphics::KestGraphics()
    : m_FrameHook(nullptr),
      m_ReloadHook(nullptr),
      m_DefaultViewport(this),
      m_TexPackWidth(-1),
      m_TexPackHeight(-1),
      m_bUseNPOT(true),
      m_bUseETC1(false),
      m_bUseATC(false),
      m_bUsePVR(false),
      m_bUseVBO(true),
      m_bSupportsNPOT(false),
      m_bSupportsETC1(false),
      m_bSupportsATC(false),
      m_bSupportsPVR(false),
      m_bSupportsVBO(false),
      m_bSupportsByteTexCoords(false),
      m_ForcedTextureFilter(-1),
      m_ForcedTextureFormat(-1),
      m_DirtyTransformCount(0),
      m_Orientation(1),
      m_CurrentCamera(nullptr),
      m_bPerformClipping(true),
      m_bDrawClippingStats(false),
      m_bDrawDirtyTransformStats(false),
      m_DrawnCount(0),
      m_ClippedCount(0),
      m_bDrawScene(true),
      m_bBuiltUnitShapes(false),
      m_bInstalledCameraServices(false)
{
    // Lighting starts with white colours, all lights off and their positions at zero.
    Copy4(m_AmbientColour, kWhite);
    for (int i = 0; i < kLightCount; ++i)
    {
        m_bLightEnabled[i] = false;
        Copy4(m_LightPosition[i], kZero);
        Copy4(m_LightAmbient[i], kWhite);
        Copy4(m_LightDiffuse[i], kWhite);
    }
    // Render nodes made before any system exists enter these lists once one does.
    if (!GetRenderLayerSet())
        SetRenderLayerSet(&m_LayerLists);
}

KestGraphics::~KestGraphics()
{
    // A system whose Init never ran holds no share of the unit shapes and must not give one back.
    if (m_bBuiltUnitShapes)
        FreeUnitShapes();
    // A later Init of another system may have taken the services over; they are then left as they
    // are.
    if (m_bInstalledCameraServices && s_CameraServices.m_Graphics == this)
    {
        // Services installed from elsewhere stay in place; just the pointer to this system is
        // cleared.
        if (GetCameraServices() == &s_CameraServices)
            SetCameraServices(nullptr);
        s_CameraServices.m_Graphics = nullptr;
    }
    // Viewports that outlive this system must not unlink themselves from it later.
    for (KestViewport* viewport : m_ActiveViewports)
    {
        // The fields are written directly because SetActive would erase from the list that this
        // loop is walking.
        viewport->m_bActive = false;
        viewport->m_ActiveIn = nullptr;
    }
    m_ActiveViewports.clear();
}

void KestGraphics::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    static const TypeId kTexd('T', 'E', 'X', 'D');
    static const TypeId kNpot('N', 'P', 'O', 'T');
    static const TypeId kEtc1('E', 'T', 'C', '1');
    static const TypeId kAtc('A', 'T', 'C', ' ');
    static const TypeId kPvr('P', 'V', 'R', ' ');
    static const TypeId kVbo('V', 'B', 'O', ' ');
    static const TypeId kClip('C', 'L', 'I', 'P');
    static const TypeId kDrwc('D', 'R', 'W', 'C');
    static const TypeId kDrwd('D', 'R', 'W', 'D');

    // Shown from the two fields at the time of the visit; never read back into them.
    char texPack[16];
    // Reads "-1x-1" until a size is set. Text longer than 15 characters is cut to fit the buffer.
    SafeSPrintf(texPack, sizeof(texPack), "%dx%d", m_TexPackWidth, m_TexPackHeight);
    visitor->VisitReadOnlyCString(&kTexd, "TexPack Size", "TexPack Size", texPack);
    visitor->VisitBool(&kNpot, "Use NPOT", "Use NPOT", &m_bUseNPOT, m_bUseNPOT, false);
    visitor->VisitBool(&kEtc1, "Use ETC1", "Use ETC1", &m_bUseETC1, m_bUseETC1, false);
    visitor->VisitBool(&kAtc, "Use ATC", "Use ATC", &m_bUseATC, m_bUseATC, false);
    visitor->VisitBool(&kPvr, "Use PVR", "Use PVR", &m_bUsePVR, m_bUsePVR, false);
    visitor->VisitBool(&kVbo, "Use VBO", "Use VBO", &m_bUseVBO, m_bUseVBO, false);
    visitor->VisitBool(&kClip, "Perform clipping", "Perform clipping", &m_bPerformClipping, m_bPerformClipping, false);
    visitor->VisitBool(&kDrwc, "Draw clipping stats", "Draw clipping stats", &m_bDrawClippingStats,
                       m_bDrawClippingStats, false);
    visitor->VisitBool(&kDrwd, "Draw dirty transform stats", "Draw dirty transform stats",
                       &m_bDrawDirtyTransformStats, m_bDrawDirtyTransformStats, false);
}

// Records what is supported. What is wanted stays in the separate m_bUse settings, which this call
// leaves alone.
void KestGraphics::SetCapabilities(bool npot, bool etc1, bool atc, bool pvr, bool vbo, bool byteTexCoords)
{
    m_bSupportsNPOT = npot;
    m_bSupportsETC1 = etc1;
    m_bSupportsATC = atc;
    m_bSupportsPVR = pvr;
    m_bSupportsVBO = vbo;
    m_bSupportsByteTexCoords = byteTexCoords;
}

// ---------------------------------------------------------------------------
// KestGraphics: start-up, reload, orientation, threads
// ---------------------------------------------------------------------------

int KestGraphics::Init()
{
    // A repeated Init must not take a second share, since the destructor gives back one.
    if (!m_bBuiltUnitShapes)
    {
        BuildUnitShapes();
        m_bBuiltUnitShapes = true;
    }
    // This is the system that draws: render nodes enter its lists from now on.
    SetRenderLayerSet(&m_LayerLists);
    // The cameras read the screen sizes and the frame time through this system.
    s_CameraServices.m_Graphics = this;
    SetCameraServices(&s_CameraServices);
    m_bInstalledCameraServices = true;

    // The debug primitive and debug text handles join here with the primitive and
    // font resources; until then the overlay prints nothing.
    InitCameras();
    // Recomputes the clip rectangles and draw matrices of the active viewports from the screen
    // sizes as they are now.
    SetGlobalTransform(m_GlobalTransform);
    return 1;
}

int KestGraphics::ReloadResources(int mode)
{
    // The mode is passed on unread. With no hook nothing is reloaded and the result is still 1.
    if (m_ReloadHook)
        m_ReloadHook(mode);
    return 1;
}

void KestGraphics::SetOrientation(int orientation)
{
    m_Orientation = orientation;
    // The clip rectangles and the camera ranges are both derived from screen sizes, so both are
    // redone once the new orientation is stored.
    SetGlobalTransform(m_GlobalTransform);
    InitCameras();
}

// Answers 1 when the question cannot be decided: no engine, a main thread id of -1, or no thread
// services. Otherwise the main thread counts without being registered, and other threads count
// after AddGraphicsThread.
int KestGraphics::IsGraphicsThread()
{
    EngineCore* engine = GetEngine();
    if (!engine || engine->GetMainThreadId() == -1)
        return 1;
    ThreadPrimitiveFactories* factories = engine->GetThreadPrimitives();
    ThreadServices* services = factories ? factories->GetThreadServices() : nullptr;
    if (!services)
        return 1;
    int current = services->GetCurrentThreadId();
    if (current == engine->GetMainThreadId())
        return 1;
    // Taken after the main thread test, so the main thread does not wait on this lock here.
    KestScopedLock lock(m_GraphicsThreadsLock);
    return m_GraphicsThreads.count(uint32_t(current)) ? 1 : 0;
}

void KestGraphics::AddGraphicsThread(uint32_t threadId)
{
    KestScopedLock lock(m_GraphicsThreadsLock);
    m_GraphicsThreads.insert(threadId);
}

void KestGraphics::RemoveGraphicsThread(uint32_t threadId)
{
    KestScopedLock lock(m_GraphicsThreadsLock);
    m_GraphicsThreads.erase(threadId);
}

void KestGraphics::PrintDebugText(float x, float y, const uint8_t colour[4], int hAlign, int vAlign, const char* text)
{
    (void)x;
    (void)y;
    (void)colour;
    (void)hAlign;
    (void)vAlign;
    (void)text;
}

int KestGraphics::RegisterFrameCallback(const FrameCallback& record)
{
    (void)record;
    // The record is not kept, so a caller that gets 0 will see no callbacks from it.
    KestLog(3, "KestGraphics: no renderer takes frame callbacks");
    return 0;
}

// ---------------------------------------------------------------------------
// KestGraphics: creation without a renderer
// ---------------------------------------------------------------------------

int KestGraphics::CreateTextureFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle)
{
    (void)tag, (void)address, (void)size, (void)handle;
    // The fixed word takes the place of a resource name in the log, as these bytes come without
    // one.
    return RefuseCreate("texture", "memory");
}

int KestGraphics::CreateTexture(const char* tag, const char* name, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    return RefuseCreate("texture", name);
}

int KestGraphics::CreateSpriteFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle)
{
    (void)tag, (void)address, (void)size, (void)handle;
    return RefuseCreate("sprite", "memory");
}

int KestGraphics::CreateSprite(const char* tag, const char* name, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    return RefuseCreate("sprite", name);
}

int KestGraphics::CreateSpriteFromImageData(const char* tag, uint32_t key, const KestSpriteImageData& data,
                                            ResourceContainer* handle)
{
    (void)tag, (void)key, (void)data, (void)handle;
    return RefuseCreate("sprite", "image data");
}

int KestGraphics::CreateFont(const char* tag, const char* name, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    KestLog(3, "Failed to load font %s!", name ? name : "");
    return 0;
}

// KestGraph::Init tests this result and returns 0 itself when it gets 0. The handle is not
// touched.
int KestGraphics::CreateDefaultPrimitive(const char* tag, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    return RefuseCreate("primitive", "DefaultPrim");
}

int KestGraphics::CreatePrimitive(const char* tag, const char* name, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    return RefuseCreate("primitive", name);
}

int KestGraphics::CreateMesh(const char* tag, const char* name, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    return RefuseCreate("mesh", name);
}

int KestGraphics::CreateSkeleton(const char* tag, const char* name, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    return RefuseCreate("2D skeleton", name);
}

int KestGraphics::CreateTileMap(const char* tag, const char* name, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    return RefuseCreate("tile map", name);
}

int KestGraphics::CreateSkyBox(const char* tag, const char* name, ResourceContainer* handle)
{
    (void)tag, (void)handle;
    return RefuseCreate("sky box", name);
}

// ---------------------------------------------------------------------------
// KestGraphics: lighting
// ---------------------------------------------------------------------------

void KestGraphics::EnableLight(int index)
{
    // The index is checked before the array is touched; a bad one is logged and changes nothing.
    if (IsLightIndex(index, "EnableLight"))
        m_bLightEnabled[index] = true;
}

void KestGraphics::DisableLight(int index)
{
    if (IsLightIndex(index, "DisableLight"))
        m_bLightEnabled[index] = false;
}

void KestGraphics::SetAmbientColour(const float colour[4])
{
    if (colour)
        Copy4(m_AmbientColour, colour);
}

void KestGraphics::SetLightPosition(int index, const float position[4])
{
    // Null is tested first, so a null position is dropped silently while a bad index is logged.
    if (position && IsLightIndex(index, "SetLightPosition"))
        Copy4(m_LightPosition[index], position);
}

const float* KestGraphics::GetLightPosition(int index) const
{
    // A bad index yields four zeros instead of null, so callers can read the result without a
    // test.
    return IsLightIndex(index, "GetLightPosition") ? m_LightPosition[index] : kZero;
}

void KestGraphics::SetLightAmbient(int index, const float colour[4])
{
    if (colour && IsLightIndex(index, "SetLightAmbient"))
        Copy4(m_LightAmbient[index], colour);
}

const float* KestGraphics::GetLightAmbient(int index) const
{
    return IsLightIndex(index, "GetLightAmbient") ? m_LightAmbient[index] : kZero;
}

void KestGraphics::SetLightDiffuse(int index, const float colour[4])
{
    if (colour && IsLightIndex(index, "SetLightDiffuse"))
        Copy4(m_LightDiffuse[index], colour);
}

const float* KestGraphics::GetLightDiffuse(int index) const
{
    return IsLightIndex(index, "GetLightDiffuse") ? m_LightDiffuse[index] : kZero;
}

// ---------------------------------------------------------------------------
// KestGraphics: cameras and viewports
// ---------------------------------------------------------------------------

KestCamera* KestGraphics::GetCamera(int index)
{
    // Unlike the light functions, a bad index is answered with null and no log line.
    return index >= 0 && index < kBuiltInCameraCount ? &m_Cameras[index] : nullptr;
}

void KestGraphics::InitCameras()
{
    // An empty camera list marks the first call. Later calls, such as those from SetOrientation,
    // skip this block, so the cameras are not added twice and their layers and positions are kept.
    if (m_DefaultViewport.GetCameras().GetList().IsEmpty())
    {
        static const int kLayers[kBuiltInCameraCount] = {kRenderLayerCamera0, kRenderLayerCamera1, kRenderLayerDebug};
        for (int i = 0; i < kBuiltInCameraCount; ++i)
        {
            m_Cameras[i].Play();
            m_DefaultViewport.AddCamera(&m_Cameras[i]);
        }
        for (int i = 0; i < kBuiltInCameraCount; ++i)
        {
            // All layers go off before one goes on, which leaves each built-in camera with a
            // single layer: camera 2 draws the debug layer.
            for (int layer = 0; layer < kRenderLayerCount; ++layer)
                m_Cameras[i].SetLayerEnabled(layer, false);
            m_Cameras[i].SetLayerEnabled(kLayers[i], true);
            m_Cameras[i].SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        }
        m_DefaultViewport.SetClearColour(false, nullptr);
        m_DefaultViewport.SetClearStencil(false, 0);
        m_DefaultViewport.SetActive(true);
    }

    // Done on each call, outside the first-time block, because the sizes can differ from those of
    // the call before.
    const float w5 = float(GetScreenWidth(5));
    const float h5 = float(GetScreenHeight(5));
    m_Cameras[0].SetOrthographic(0.0f, w5, 0.0f, h5);
    m_Cameras[2].SetOrthographic(0.0f, w5, 0.0f, h5);

    // Camera 1 shows the kind-5 area fitted into the kind-1 screen, aspect kept, the
    // spare room shared equally on both sides.
    const float w1 = float(GetScreenWidth(1));
    const float h1 = float(GetScreenHeight(1));
    if (w5 <= 0.0f || h5 <= 0.0f || w1 <= 0.0f || h1 <= 0.0f)
    {
        // Sizes not known yet: a fit would divide by zero.
        m_Cameras[1].SetOrthographic(0.0f, w5, 0.0f, h5);
        return;
    }
    // The wider of the two shapes decides which side gets the spare room. A 1024 by 768 area on a
    // 1920 by 1080 screen has aspect 1.333 against 1.778, so the fitted part is u = 1440 wide and
    // t = 1080 high.
    const float aspect = w5 / h5;
    const float screenAspect = w1 / h1;
    float u = w1;
    float t = h1;
    if (screenAspect > aspect)
    {
        u = h1 * aspect;
        t = h1;
    }
    else if (screenAspect < aspect)
    {
        u = w1;
        t = w1 / aspect;
    }
    // The range grows by the share of the screen left unused. In that example 1024 / 0.75 - 1024
    // gives ex = 341.3 and ey = 0, so x runs from -170.7 to 1194.7. With equal aspects both are 0.
    const float ex = w5 / (u / w1) - w5;
    const float ey = h5 / (t / h1) - h5;
    m_Cameras[1].SetOrthographic(-ex * 0.5f, w5 + ex * 0.5f, -ey * 0.5f, h5 + ey * 0.5f);
}

void KestGraphics::SetGlobalTransform(const Matrix4& transform)
{
    // Kept as well as applied: SetActive, Init and SetOrientation use the stored copy later.
    m_GlobalTransform = transform;
    for (KestViewport* viewport : m_ActiveViewports)
        viewport->ApplyGlobalTransform(m_GlobalTransform);
}

// ---------------------------------------------------------------------------
// KestGraphics: render layers and the draw pass
// ---------------------------------------------------------------------------

int KestGraphics::UpdateFrame()
{
    EngineCore* engine = GetEngine();
    // Without an engine the pass runs as not paused.
    const bool paused = engine && engine->IsPaused();

    // The statistics of the frame before; the overlay that shows them joins with the
    // debug text handle.
    m_DirtyTransformCount = int32_t(KestSceneNode::GetWorldUpdateCount());
    // Cleared after the read above, so that the next value covers the updates since this pass
    // began.
    KestSceneNode::ResetWorldUpdateCount();
    m_DrawnCount = 0;
    m_ClippedCount = 0;
    // The layer times are per pass as well; the overlay has read the last pass's before this.
    ProfileSection& layerDrawSection = GetGraphicsProfileSection(kProfileRenderLayerDraw);
    layerDrawSection.ResetFrame();
    GetGraphicsProfileSection(kProfileRenderLayerClip).ResetFrame();

    // A viewport may be activated or deactivated by a node drawn in this pass.
    m_DrawViewports = m_ActiveViewports;
    // Because a copy is walked, a viewport activated during the pass waits for the next one, and
    // one deactivated during it still has its turn.
    for (KestViewport* viewport : m_DrawViewports)
    {
        if (m_bDrawScene)
        {
            // The viewport's own matrix is in place when its clip rectangle is set; each playing
            // camera then replaces it with its combined matrix.
            SetProjectionMatrix(viewport->GetDrawMatrix());
            SetClipRect(viewport->GetClipRect(), viewport);
        }

        RefList<KestCamera>& cameras = viewport->GetCameras();
        // Held while all cameras of this viewport draw, so the camera list is locked during the
        // nodes' Draw calls too.
        KestScopedLock cameraLock(cameras.GetLock());
        for (RefList<KestCamera>::Iterator it = cameras.Begin(); !it.AtEnd(); it.Next())
        {
            KestCamera* camera = it.Get();
            if (camera->GetState() != kSceneNodePlaying)
                continue;
            // Names the camera being drawn for as long as its layers run; it goes back to null
            // after the pass.
            m_CurrentCamera = camera;
            const Matrix4& viewProjection = camera->GetViewProjectionMatrix();
            // Culling leaves the global transform out and drawing includes it, so turning the
            // whole picture does not change which nodes pass the view test.
            const Matrix4 clipMatrix(viewProjection, viewport->GetViewportMatrix());
            const Matrix4 drawMatrix(viewProjection, viewport->GetDrawMatrix());
            if (m_bDrawScene)
                SetProjectionMatrix(drawMatrix);
            bool lit = false;
            for (int layer = 0; layer < kRenderLayerCount; ++layer)
            {
                // While paused just the two camera layers are drawn; the debug layer is skipped.
                if (paused && layer != kRenderLayerCamera0 && layer != kRenderLayerCamera1)
                    continue;
                if (!camera->IsLayerEnabled(layer))
                    continue;
                // Lighting is applied once per camera, ahead of its first drawn layer. A camera
                // with no layer to draw causes no lighting call.
                if (!lit && m_bDrawScene)
                {
                    ApplyLighting();
                    lit = true;
                }
                // Built anew for each layer, so each counts as one interval. Its time includes the
                // clip tests, which the clip section also reports.
                ScopedProfileSection timing(layerDrawSection);
                DrawLayer(*m_LayerLists.GetList(uint32_t(layer)), drawMatrix, clipMatrix, m_bPerformClipping);
            }
        }
    }
    if (m_bDrawScene)
        ResetProjection();
    // Cleared so that code running between passes does not see the last camera as current.
    m_CurrentCamera = nullptr;
    return 1;
}

// Nodes are filtered from cheap state tests to the view test, then drawn with both matrices. The
// list stays locked throughout, draws included.
void KestGraphics::DrawLayer(RenderLayerList& list, const Matrix4& drawMatrix, const Matrix4& clipMatrix, bool clip)
{
    // Ticks become seconds in double and are narrowed to float last. At 1 nanosecond per tick,
    // 2000000000 ticks give 2.0.
    const float now = float(double(GetEngineTicks()) * GetEngineNanosecondsPerTick() / 1e9);
    const float* m = clipMatrix.m;
    // One w serves the whole layer in place of a divide per corner. The built-in cameras are
    // orthographic, where w does not depend on the point.
    const float w = m[15];

    // Summed over the layer's nodes and added once: two clock reads per tested node, no more.
    int64_t clipTicks = 0;
    // Keeps a layer without tested nodes from adding an empty interval to the clip section.
    bool clipTested = false;

    KestScopedLock lock(list.GetLock());
    RenderLayerList::NodeSet& nodes = list.GetNodes();
    RenderLayerList::Entry it = nodes.begin();
    while (it != nodes.end())
    {
        RenderNode* node = *it;
        // Moved on first: a node may leave its own list while it draws.
        ++it;

        if (node->GetState() != kSceneNodePlaying)
            continue;
        // The result is dropped: the call is made for its effect on a dirty node, and comes before
        // visibility, opacity and bounds are read.
        if (node->IsWorldDirty())
            node->GetWorldMatrix();
        if (!node->IsWorldVisible())
            continue;
        if (node->GetWorldOpacity() <= 0.0f)
            continue;
        if (node->GetLoadState() != 2)
            continue;
        // Nodes turned away up to here keep their old draw time and enter neither count.
        RenderObject* renderObject = node->GetRenderObject();
        if (!renderObject)
            continue;

        // Nodes with culling off are drawn without a test and are not counted, so drawn plus
        // clipped is the number of nodes tested.
        if (clip && node->IsCullEnabled())
        {
            const int64_t clipStart = GetEngineTicks();
            const float* bounds = node->GetWorldBounds();  // min x, y, z, max x, y, z
            // Two opposite corners are enough as long as the matrix scales and moves without
            // turning or mirroring.
            const float minX = bounds[0] * m[0] + bounds[1] * m[4] + bounds[2] * m[8] + m[12];
            const float minY = bounds[0] * m[1] + bounds[1] * m[5] + bounds[2] * m[9] + m[13];
            const float maxX = bounds[3] * m[0] + bounds[4] * m[4] + bounds[5] * m[8] + m[12];
            const float maxY = bounds[3] * m[1] + bounds[4] * m[5] + bounds[5] * m[9] + m[13];
            // An overlap test in x and y; z is not looked at. With w = 1 a box from 0.9 to 1.4 is
            // in view and one from 1.1 to 1.4 is not, while one that just touches the edge counts
            // as in view.
            const bool inView = minX <= w && minY <= w && maxX >= -w && maxY >= -w;
            clipTicks += GetEngineTicks() - clipStart;
            clipTested = true;
            // Stamped before the view test decides, so a clipped node also gets the new time.
            node->SetLastDrawTime(now);
            if (!inView)
            {
                ++m_ClippedCount;
                continue;
            }
            ++m_DrawnCount;
        }
        else
        {
            node->SetLastDrawTime(now);
        }
        // With scene drawing off the filters, counts and times above still run; just the Draw call
        // is left out.
        if (m_bDrawScene)
            renderObject->Draw(node, clipMatrix, drawMatrix);
    }
    if (clipTested)
        GetGraphicsProfileSection(kProfileRenderLayerClip).AddTicks(clipTicks);
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

KestGraphics* GetEngineGraphics()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetGraphics() : nullptr;
}

bool IsOnGraphicsThread()
{
    // The graphics system decides when there is one. Before that the main thread stands in for it,
    // and without an engine the answer is true.
    KestGraphics* graphics = GetEngineGraphics();
    if (graphics)
        return graphics->IsGraphicsThread() == 1;
    EngineCore* engine = GetEngine();
    return !engine || engine->IsMainThread();
}

bool AreBufferObjectsInUse()
{
    KestGraphics* graphics = GetEngineGraphics();
    // False while there is no graphics system.
    return graphics && graphics->CanUseVBO();
}

// Returns the length the full text needs, which can reach or exceed size when the text was cut:
// "hello" into 4 bytes leaves "hel" and returns 5. Bad arguments give -1 and leave the buffer
// untouched.
int SafeSPrintf(char* buffer, size_t size, const char* format, ...)
{
    if (!buffer || size == 0 || !format)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    const int result = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    // After a formatting error the buffer is made an empty string, so callers that ignore the
    // result still read a terminated one.
    if (result < 0)
        buffer[0] = '\0';
    return result;
}

// The pointer leads into the shared tables and ends with them, when the last system that built
// them is destroyed.
const float* GetUnitShape(int primType, bool filled, int* count)
{
    // Set before the checks, so each null return also leaves a count of 0.
    if (count)
        *count = 0;
    const UnitShapeTable* table = filled ? s_FilledShapes : s_OutlineShapes;
    if (!table || primType < 0 || primType >= kUnitShapeCount)
        return nullptr;
    const std::vector<float>& vertices = table->vertices[primType];
    if (vertices.empty())
        return nullptr;
    // Three floats make a vertex: the filled hexagon's 39 floats count as 13.
    if (count)
        *count = int(vertices.size() / 3);
    return vertices.data();
}
