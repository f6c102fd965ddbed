#include "KestEngine/Base/Graphics/KestDebugDraw.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"

#include <cmath>

namespace
{
const uint8_t kStatisticsColour[4] = {255, 0, 255, 255};

KestColour ToColour(const uint8_t colour[4])
{
    return KestColour(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
}

void ScaleRow(float* row, float factor)
{
    row[0] *= factor;
    row[1] *= factor;
    row[2] *= factor;
}

void PlaceAt(Primitive& shape, float x, float y, float z)
{
    float* position = shape.GetPosition();
    position[0] = x;
    position[1] = y;
    position[2] = z;
    position[3] = 1.0f;
}

/// A default primitive of the type in the colour, filled or outlined.
Primitive MakeShape(int primType, const uint8_t colour[4], bool outline)
{
    Primitive shape;
    shape.m_PrimType = primType;
    shape.m_FillColour = ToColour(colour);
    shape.m_EdgeColour = ToColour(colour);
    shape.m_bEdge = outline;
    shape.m_bFill = !outline;
    return shape;
}

void AddRegular(KestPrimitiveHandle& target, int primType, float x, float y, float z, float radius,
                const uint8_t colour[4], bool outline)
{
    Primitive shape = MakeShape(primType, colour, outline);
    ScaleRow(shape.GetSide(), radius);
    ScaleRow(shape.GetUp(), radius);
    ScaleRow(shape.GetDirection(), radius);
    PlaceAt(shape, x, y, z);
    target.AddPrimitive(shape);
}
} // namespace

void DebugDrawLine(KestPrimitiveHandle& target, float x0, float y0, float z0, float x1, float y1, float z1,
                   const uint8_t colour[4])
{
    const float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    const float length = FastSqrt(dx * dx + dy * dy + dz * dz);
    const float theta = float(std::atan2(double(dy), double(dx)));
    Primitive line;
    line.m_PrimType = kPrimLine;
    line.m_FillColour = ToColour(colour);
    line.m_EdgeColour = ToColour(colour);
    float c = 1.0f, s = 0.0f;
    if (theta != 0.0f)
    {
        c = std::cos(theta);
        s = std::sin(theta);
    }
    // Uniform scale, then the turn about z, then the move to the first point (row vectors).
    float* side = line.GetSide();
    float* up = line.GetUp();
    float* direction = line.GetDirection();
    side[0] = length * c;
    side[1] = length * s;
    side[2] = 0.0f;
    up[0] = -length * s;
    up[1] = length * c;
    up[2] = 0.0f;
    direction[0] = 0.0f;
    direction[1] = 0.0f;
    direction[2] = length;
    PlaceAt(line, x0, y0, z0);
    target.AddPrimitive(line);
}

void DebugDrawCross(KestPrimitiveHandle& target, float x, float y, float z, float size, const uint8_t colour[4])
{
    const float half = size / 2.0f;
    DebugDrawLine(target, x - half, y, z, x + half, y, z, colour);
    DebugDrawLine(target, x, y - half, z, x, y + half, z, colour);
}

void DebugDrawNotImplemented()
{
    KestLog(4, "Not implemented!");
}

void DebugDrawRect(KestPrimitiveHandle& target, float x0, float y0, float z, float x1, float y1, float unused,
                   const uint8_t colour[4], bool outline)
{
    (void)unused;
    const float hx = (x1 - x0) / 2.0f;
    const float hy = (y1 - y0) / 2.0f;
    Primitive rect = MakeShape(kPrimRectangle, colour, outline);
    ScaleRow(rect.GetSide(), hx);
    ScaleRow(rect.GetUp(), hy);
    PlaceAt(rect, x0 + hx, y0 + hy, z);
    target.AddPrimitive(rect);
}

void DebugDrawCircle(KestPrimitiveHandle& target, float x, float y, float z, float radius, float unused,
                     const uint8_t colour[4], bool outline)
{
    (void)unused;
    AddRegular(target, kPrimCircle, x, y, z, radius, colour, outline);
}

void DebugDrawEllipse(KestPrimitiveHandle& target, float x, float y, float z, float rx, float ry, float unused0,
                      float unused1, const uint8_t colour[4], bool outline)
{
    (void)unused0;
    (void)unused1;
    Primitive ellipse = MakeShape(kPrimCircle, colour, outline);
    ScaleRow(ellipse.GetSide(), rx);
    ScaleRow(ellipse.GetUp(), ry);
    PlaceAt(ellipse, x, y, z);
    target.AddPrimitive(ellipse);
}

void DebugDrawPentagon(KestPrimitiveHandle& target, float x, float y, float z, float radius, const uint8_t colour[4],
                       bool outline)
{
    AddRegular(target, kPrimPentagon, x, y, z, radius, colour, outline);
}

void DebugDrawHexagon(KestPrimitiveHandle& target, float x, float y, float z, float radius, const uint8_t colour[4],
                      bool outline)
{
    AddRegular(target, kPrimHexagon, x, y, z, radius, colour, outline);
}

void DebugDrawOctagon(KestPrimitiveHandle& target, float x, float y, float z, float radius, const uint8_t colour[4],
                      bool outline)
{
    AddRegular(target, kPrimOctagon, x, y, z, radius, colour, outline);
}

void PrintStatisticsOverlay(KestFontHandleBase& text, const KestOverlayStatistics& s, float w5, float h5)
{
    // Until the debug font is bound (no renderer, or before Init) the overlay prints nothing.
    if (text.GetState() == kSceneNodeStopped)
        return;
    if (s.performClipping && s.drawClippingStats && s.drawnCount + s.clippedCount > 0)
    {
        const double share = double(s.drawnCount) * 100.0 / double(s.drawnCount + s.clippedCount);
        text.Printf(Vector3(w5 - 170.0f, h5 - 80.0f, 0.0f), kStatisticsColour, 0, 2, "Draw/clip : %d/%d (%3.2f%%)",
                    s.drawnCount, s.clippedCount, share);
        text.Printf(Vector3(w5 - 110.0f, h5 - 95.0f, 0.0f), kStatisticsColour, 0, 2, "Clip time : %3.2fms",
                    s.clipMilliseconds);
    }
    if (s.drawDirtyTransformStats)
        text.Printf(Vector3(w5 - 10.0f, h5 - 95.0f, 0.0f), kStatisticsColour, 2, 2, "Dirty transforms : %d",
                    s.dirtyTransformCount);
}
