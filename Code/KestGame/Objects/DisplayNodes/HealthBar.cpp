/*
 * Keeps a gauge drawn as three rectangles inside one embedded primitive node. Setup stores the
 * geometry, creates the primitive if needed, plays the node and refills its list; SetLevel then
 * rewrites just the bar's rectangle from that stored geometry. Reading properties ends by running
 * the same steps in a fixed order: Setup, level, render layer, sort priority. Setup draws with the
 * byte colours it is given and does not store them, while the float colour fields are what the
 * properties hold.
 */
#include "KestGame/Objects/DisplayNodes/HealthBar.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"

#include <cfloat>
#include <climits>

namespace
{
void SetColour(float out[4], float r, float g, float b, float a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

/// A filled rectangle without edge in the byte colour.
Primitive Rectangle(float x, float y, float w, float h, const uint8_t colour[4])
{
    Primitive primitive;
    primitive.m_PrimType = kPrimRectangle;
    primitive.SetRectangle(x, y, w, h);
    primitive.m_bFill = true;
    primitive.m_bEdge = false;
    // Maps a byte channel to 0..1: 255 becomes 1.0 and 51 becomes 0.2.
    const float scale = 1.0f / 255.0f;
    primitive.m_FillColour = KestColour(colour[0] * scale, colour[1] * scale, colour[2] * scale, colour[3] * scale);
    return primitive;
}
}  // namespace

void PackColour(uint8_t out[4], const float colour[4])
{
    KestColour copy(colour[0], colour[1], colour[2], colour[3]);
    ColourToRGBA8(out, copy);
}

HealthBar::HealthBar()
    : m_X(0.0f), m_Y(0.0f), m_Z(0.0f), m_DimensionX(100.0f), m_DimensionY(20.0f), m_FrameBorder(2), m_RenderLayer(0),
      m_SortPriority(-1), m_Level(0.0f)
{
    SetColour(m_FrameColour, 1.0f, 1.0f, 1.0f, 1.0f);
    SetColour(m_FullColour, 1.0f, 202.0f / 255.0f, 0.0f, 1.0f);
    SetColour(m_EmptyColour, 1.0f, 24.0f / 255.0f, 0.0f, 1.0f);
    m_Primitives.SetParent(this);
}

HealthBar::~HealthBar()
{
    // The embedded handle dies first: it must not stay in the child list.
    m_Primitives.SetParent(nullptr);
}

void HealthBar::ApplySortPriority()
{
    // -1 is reserved as the marker for depth order, so it cannot be given to the primitives as a
    // priority of its own.
    if (m_SortPriority == -1)
        m_Primitives.SetSortPriorityFromDepth();
    else
        m_Primitives.SetSortPriority(m_SortPriority);
}

bool HealthBar::Setup(float x, float y, float z, float dimensionX, float dimensionY, int32_t frameBorder,
                      const uint8_t frameColour[4], const uint8_t fullColour[4], const uint8_t emptyColour[4])
{
    m_X = x;
    m_Y = y;
    m_Z = z;
    m_DimensionX = dimensionX;
    m_DimensionY = dimensionY;
    m_FrameBorder = frameBorder;
    // The default primitive is created only while the node is stopped; a repeated Setup reuses it.
    // The geometry fields above are already overwritten when this fails and returns false.
    if (m_Primitives.GetState() == kSceneNodeStopped)
    {
        EngineCore* engine = GetEngine();
        KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
        if (!graphics ||
            graphics->CreateDefaultPrimitive("Code/DabbetHunter/KestGame/Objects/HealthBar", &m_Primitives) != 1)
            return false;
    }
    // The layer goes to 0 whatever m_RenderLayer holds, so a caller that wants another layer sets
    // it after Setup.
    m_Primitives.SetRenderLayer(0);
    m_Primitives.SetPosition(0.0f, 0.0f, z);
    // Comes after SetPosition, because a priority of -1 is taken from the depth just set.
    ApplySortPriority();
    m_Primitives.Play();
    // Without this a second Setup would append three more rectangles, and SetLevel would keep
    // resizing the old one at index 2.
    m_Primitives.ClearPrimitives();
    // The border is taken off both sides: 100 x 20 with a border of 2 leaves an inner area of 96 x
    // 16.
    const float border2 = 2.0f * float(frameBorder);
    // The order is fixed, since SetLevel finds the bar by index 2. The bar starts at the full
    // inner width until SetLevel is called.
    const Primitive parts[3] = {
        Rectangle(x, y, dimensionX, dimensionY, frameColour),
        Rectangle(x, y, dimensionX - border2, dimensionY - border2, emptyColour),
        Rectangle(x, y, dimensionX - border2, dimensionY - border2, fullColour),
    };
    for (const Primitive& part : parts)
    {
        m_Primitives.AddPrimitive(part);
        m_Primitives.SetGeometryDirty();
    }
    return true;
}

void HealthBar::SetRenderLayer(uint32_t layer)
{
    m_RenderLayer = layer;
    m_Primitives.SetRenderLayer(int(layer));
}

void HealthBar::SetLevel(float level)
{
    // Stored before the check, so a level given too early is still kept, though Setup does not
    // apply it by itself.
    m_Level = level;
    if (m_Primitives.GetState() == kSceneNodeStopped || m_Primitives.GetNumPrimitives() < 3)
        return;
    const float innerLeft = m_X - m_DimensionX * 0.5f + float(m_FrameBorder);
    const float innerRight = m_X + m_DimensionX * 0.5f - float(m_FrameBorder);
    // Rectangles are placed by their centre, so the centre moves along with the width to hold the
    // left edge still. With m_X 0, width 100 and border 2 the inner edges are -48 and 48; level
    // 0.25 gives centre -36 and width 24, a quarter of 96.
    const float centreX = innerLeft + (innerRight - innerLeft) * level * 0.5f;
    m_Primitives.GetPrimitive(2)->SetRectangle(centreX, m_Y, (centreX - innerLeft) * 2.0f,
                                               m_DimensionY - 2.0f * float(m_FrameBorder));
    m_Primitives.SetGeometryDirty();
}

void HealthBar::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId layr('l', 'a', 'y', 'r'), sort('s', 'o', 'r', 't'), dimx('d', 'i', 'm', 'x'),
        dimy('d', 'i', 'm', 'y'), fbor('f', 'b', 'o', 'r'), leve('l', 'e', 'v', 'e');
    static const TypeId colourIds[3][4] = {
        {TypeId('f', 'r', 'c', 'r'), TypeId('f', 'r', 'c', 'g'), TypeId('f', 'r', 'c', 'b'), TypeId('f', 'r', 'c', 'a')},
        {TypeId('f', 'u', 'c', 'r'), TypeId('f', 'u', 'c', 'g'), TypeId('f', 'u', 'c', 'b'), TypeId('f', 'u', 'c', 'a')},
        {TypeId('e', 'm', 'c', 'r'), TypeId('e', 'm', 'c', 'g'), TypeId('e', 'm', 'c', 'b'), TypeId('e', 'm', 'c', 'a')},
    };
    static const char* const colourNames[3][4] = {
        {"FrameColourR", "FrameColourG", "FrameColourB", "FrameColourA"},
        {"FullColourR", "FullColourG", "FullColourB", "FullColourA"},
        {"EmptyColourR", "EmptyColourG", "EmptyColourB", "EmptyColourA"},
    };
    float* colours[3] = {m_FrameColour, m_FullColour, m_EmptyColour};

    // The primitive node is the bar's own part, not content of the node file: it stays out of
    // the children the file reads or writes (a copy would otherwise hold two).
    m_Primitives.SetParent(nullptr);
    KestSceneNode::VisitProperties(visitor);
    m_Primitives.SetParent(this);
    visitor->VisitUInt32(&layr, "RenderLayer", "RenderLayer", &m_RenderLayer, m_RenderLayer, 0, 0xFFFFFFFFu, 1);
    // The visitor takes an unsigned value, so -1 travels as 0xFFFFFFFF and turns back into -1
    // below.
    uint32_t sortPriority = uint32_t(m_SortPriority);
    visitor->VisitUInt32(&sort, "SortPriority", "SortPriority", &sortPriority, sortPriority, 0, 0xFFFFFFFFu, 1);
    m_SortPriority = int32_t(sortPriority);
    visitor->VisitFloat(&dimx, "DimensionX", "DimensionX", &m_DimensionX, m_DimensionX, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&dimy, "DimensionY", "DimensionY", &m_DimensionY, m_DimensionY, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitInt32(&fbor, "FrameBorder", "FrameBorder", &m_FrameBorder, m_FrameBorder, 0, INT_MAX, 1);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i)
            visitor->VisitFloat(&colourIds[c][i], colourNames[c][i], colourNames[c][i], &colours[c][i],
                                colours[c][i], -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&leve, "Level", "Level", &m_Level, m_Level, 0.0f, 1.0f, 0.1f);
    if (!visitor->IsReading())
        return;
    uint8_t frame[4], full[4], empty[4];
    PackColour(frame, m_FrameColour);
    PackColour(full, m_FullColour);
    PackColour(empty, m_EmptyColour);
    Setup(0.0f, 0.0f, 0.0f, m_DimensionX, m_DimensionY, m_FrameBorder, frame, full, empty);
    // Must follow Setup, which has just put the bar at full width and the layer at 0.
    SetLevel(m_Level);
    m_Primitives.SetRenderLayer(int(m_RenderLayer));
    ApplySortPriority();
}
