/*
 * Keeps the latest samples in a ring and redraws them as debug shapes, and owns the renderer's
 * table of profile sections. Init binds the shape handle; after that AddSample stores a value,
 * empties the handle and, while the graph is enabled, refills it with background, grid and samples
 * in that order. GetSample unrolls the ring with the same offset that the drawing uses, so both
 * see the oldest sample first. The profile sections live in one static table, whose addresses are
 * handed to the engine's list.
 */
#include "KestEngine/Base/Graphics/KestGraph.h"

#include "KestEngine/Base/EngineCore.h"            // Required for: the engine's profile-section list
#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: CreateDefaultPrimitive, screen size
#include "KestEngine/Base/Misc/KestEngineClock.h"    // Required for: GetEngineTicks [profile sections]

#include <algorithm>

namespace
{

const KestColour kBackgroundColour(0.2f, 0.1f, 0.6f, 0.25f);
const KestColour kGridColour(0.0f, 1.0f, 0.0f, 1.0f);
const KestColour kSampleColour(1.0f, 0.0f, 1.0f, 1.0f);
const int kGridLines = 5;
const float kSampleSquareSize = 2.0f;

}  // namespace

// A capacity of 0 or less becomes 1, because AddSample and GetSample take remainders by it.
KestGraph::KestGraph(float x, float y, float widthFraction, float heightFraction, int capacity)
    : m_X(x),
      m_Y(y),
      m_WidthFraction(widthFraction),
      m_HeightFraction(heightFraction),
      m_Capacity(capacity > 0 ? capacity : 1),
      m_MinValue(0.0f),
      m_MaxValue(120.0f),
      m_TotalSamples(0),
      m_bEnabled(false)
{
}

KestGraph::~KestGraph()
{
    m_Samples.clear();
}

int KestGraph::Init()
{
    // Room for the full ring is taken once, so the push_back calls in AddSample do not reallocate.
    m_Samples.reserve(size_t(m_Capacity));
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics || !graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, &m_Shapes))
        return 0;
    m_Shapes.SetRenderLayer(kRenderLayerDebug);
    m_Shapes.SetPosition(0.0f, 0.0f, 0.0f);
    m_Shapes.SetSortPriority(100000);
    m_Shapes.ClearPrimitives();
    m_Shapes.Play();
    return 1;
}

void KestGraph::AddSample(float value)
{
    const uint32_t capacity = uint32_t(m_Capacity);
    // The ring grows until it is full, then the oldest slot is overwritten. With capacity 4 the
    // fifth sample finds a total of 4 and goes to slot 0, the sixth to slot 1.
    if (m_TotalSamples < capacity)
        m_Samples.push_back(value);
    else
        m_Samples[m_TotalSamples % capacity] = value;
    ++m_TotalSamples;

    // SetEnabled only sets the flag, so the shapes appear or vanish here, at the next sample.
    m_Shapes.ClearPrimitives();
    if (!m_bEnabled)
        return;
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
        return;

    const float w = float(graphics->GetScreenWidth(5)) * m_WidthFraction;
    const float h = float(graphics->GetScreenHeight(5)) * m_HeightFraction;

    Primitive background;
    // m_X and m_Y are the lower left corner; half the size is added to pass the centre.
    background.SetRectangle(m_X + w * 0.5f, m_Y + h * 0.5f, w, h);
    background.m_bFill = true;
    background.m_bEdge = false;
    background.m_FillColour = kBackgroundColour;
    m_Shapes.AddPrimitive(background);

    for (int k = 0; k < kGridLines; ++k)
    {
        // The divisor is kGridLines - 1, so the lines include both edges: with h = 200 they lie at
        // 0, 50, 100, 150 and 200. The two numbers must change together.
        const float y = m_Y + h * float(k) / 4.0f;
        Primitive line;
        line.SetLine(m_X, y, m_X + w, y);
        line.m_bFill = false;
        line.m_bEdge = true;
        line.m_EdgeColour = kGridColour;
        m_Shapes.AddPrimitive(line);
    }

    // Oldest first: once the ring has wrapped the oldest entry is the one after the newest.
    const int count = int(m_Samples.size());
    // With capacity 4 and 6 samples in total, start is 2 and the slots are read as 2, 3, 0, 1.
    const uint32_t start = m_TotalSamples > capacity ? m_TotalSamples % capacity : 0;
    // A graph of one sample, or an empty value range, would divide by zero.
    const float xStep = m_Capacity > 1 ? w / float(m_Capacity - 1) : 0.0f;
    // A reversed range is allowed: it makes yScale negative and turns the graph upside down. The
    // clamp needs ordered bounds, hence the min and max below.
    const float range = m_MaxValue - m_MinValue;
    const float yScale = range != 0.0f ? h / range : 0.0f;
    // Samples outside the range are drawn on the box's edge: above it the graph would
    // run across the texts shown over it.
    const float lowest = std::min(m_MinValue, m_MaxValue);
    const float highest = std::max(m_MinValue, m_MaxValue);
    float previousX = 0.0f;
    float previousY = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // With range 0 to 120 and h = 240, yScale is 2; a sample of 150 is cut to 120 and drawn at
        // m_Y + 240.
        const float sample = std::min(std::max(m_Samples[(uint32_t(i) + start) % capacity], lowest), highest);
        const float px = m_X + xStep * float(i);
        const float py = m_Y + (sample - m_MinValue) * yScale;

        Primitive square;
        square.SetRectangle(px, py, kSampleSquareSize, kSampleSquareSize);
        square.m_bFill = true;
        square.m_bEdge = false;
        square.m_FillColour = kSampleColour;
        m_Shapes.AddPrimitive(square);

        if (i > 0)
        {
            Primitive line;
            line.SetLine(previousX, previousY, px, py);
            line.m_bFill = false;
            line.m_bEdge = true;
            line.m_EdgeColour = kSampleColour;
            m_Shapes.AddPrimitive(line);
        }
        previousX = px;
        previousY = py;
    }
}

// An index outside the held samples gives 0.0f, which a real sample may also be; GetSampleCount
// tells them apart.
float KestGraph::GetSample(int i) const
{
    int count = int(m_Samples.size());
    if (i < 0 || i >= count)
        return 0.0f;
    int start = m_TotalSamples > uint32_t(m_Capacity) ? int(m_TotalSamples % uint32_t(m_Capacity)) : 0;
    return m_Samples[size_t((i + start) % m_Capacity)];
}

void KestGraph::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId s_Enabled('e', 'n', 'a', 'b');
    visitor->VisitBool(&s_Enabled, "Enabled", "Enabled", &m_bEnabled, m_bEnabled, false);
}

// ---------------------------------------------------------------------------
// Profile sections of the renderer
// ---------------------------------------------------------------------------

void ProfileSection::Begin()
{
    // There is one start slot per section, so a second Begin before End replaces the first start.
    m_Counters[kStartTicks] = GetEngineTicks();
}

void ProfileSection::End()
{
    AddTicks(GetEngineTicks() - m_Counters[kStartTicks]);
}

ProfileSection* GetGraphicsProfileSections()
{
    // The order must match the GraphicsProfileSection enum, which is used as the index into this
    // table.
    static ProfileSection s_Sections[kGraphicsProfileSectionCount] = {
        ProfileSection("TexBind"),         ProfileSection("Draw"),
        ProfileSection("SwapBuffers"),     ProfileSection("OpenGLRender"),
        ProfileSection("OpenGLEventProcessing"), ProfileSection("RenderLayerDraw"),
        ProfileSection("RenderLayerClip"), ProfileSection("SpriteDraw"),
        ProfileSection("FontDraw"),        ProfileSection("PrimDraw"),
        ProfileSection("TileMapDraw"),     ProfileSection("MeshDraw"),
        ProfileSection("SkinVertices"),
    };
    return s_Sections;
}

void RegisterGraphicsProfileSections()
{
    EngineCore* engine = GetEngine();
    if (!engine)
        return;
    std::vector<ProfileSection*>& list = engine->GetProfileSections();
    ProfileSection* sections = GetGraphicsProfileSections();
    for (int i = 0; i < kGraphicsProfileSectionCount; ++i)
    {
        // Sections are compared by address, not by name.
        if (std::find(list.begin(), list.end(), &sections[i]) == list.end())
            list.push_back(&sections[i]);
    }
}
