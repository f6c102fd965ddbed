#pragma once
// Debug drawing and the statistics overlay.
//
// Any code may draw coloured shapes for one frame: each call adds one primitive to the
// graphics system's debug primitive handle on render layer 31; the frame's draw pass
// draws it through the built-in camera of that layer and then empties the handle, so a
// shape must be drawn every frame to stay. The same end-of-frame step prints the
// statistics overlay (clipping and transform figures of the previous pass) into the
// debug text handle. The graphics system owns both handles; the operations here write
// into the handles they are given.
//
// Positions are pixels of the layer-31 camera (origin bottom left of the screen of kind
// 5); colours are bytes R, G, B, A, each / 255, used for both fill and edge. Closed
// shapes take an outline flag: true draws the edge only, false the filled shape only.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"

#include <cstdint>

/// A line: the unit line scaled to the 3D length, turned towards the second point in the
/// plane z = z0, moved to the first point.
void DebugDrawLine(KestPrimitiveHandle& target, float x0, float y0, float z0, float x1, float y1, float z1,
                   const uint8_t colour[4]);
/// Two lines of the size through the point, one across and one up.
void DebugDrawCross(KestPrimitiveHandle& target, float x, float y, float z, float size, const uint8_t colour[4]);
/// Logs "Not implemented!" at level 4; draws nothing.
void DebugDrawNotImplemented();
/// The rectangle (x0, y0)-(x1, y1) at depth z; the sixth value is not used.
void DebugDrawRect(KestPrimitiveHandle& target, float x0, float y0, float z, float x1, float y1, float unused,
                   const uint8_t colour[4], bool outline);
/// A twelve-sided circle; the fifth value is not used.
void DebugDrawCircle(KestPrimitiveHandle& target, float x, float y, float z, float radius, float unused,
                     const uint8_t colour[4], bool outline);
/// A twelve-sided ellipse of radii rx, ry; the two values after them are not used.
void DebugDrawEllipse(KestPrimitiveHandle& target, float x, float y, float z, float rx, float ry, float unused0,
                      float unused1, const uint8_t colour[4], bool outline);
void DebugDrawPentagon(KestPrimitiveHandle& target, float x, float y, float z, float radius, const uint8_t colour[4],
                       bool outline);
void DebugDrawHexagon(KestPrimitiveHandle& target, float x, float y, float z, float radius, const uint8_t colour[4],
                      bool outline);
void DebugDrawOctagon(KestPrimitiveHandle& target, float x, float y, float z, float radius, const uint8_t colour[4],
                      bool outline);

/// The figures the statistics overlay shows, as the previous draw pass left them.
struct KestOverlayStatistics
{
    bool performClipping;
    bool drawClippingStats;
    bool drawDirtyTransformStats;
    int drawnCount;
    int clippedCount;
    int dirtyTransformCount;
    /// Accumulated time of the "RenderLayerClip" profile section.
    double clipMilliseconds;
};

/// Prints the statistics lines into the debug text at the places of the screen of kind 5
/// (screenWidth x screenHeight): "Draw/clip" and "Clip time" while clipping and its
/// statistics are on and something was tested, "Dirty transforms" when asked for.
void PrintStatisticsOverlay(KestFontHandleBase& text, const KestOverlayStatistics& statistics, float screenWidth,
                            float screenHeight);
