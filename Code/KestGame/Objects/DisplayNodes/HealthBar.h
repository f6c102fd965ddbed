#pragma once
// A horizontal gauge (type 'hbar'): a frame, an inner background in the empty colour and
// a bar in the full colour whose width is the Level's fraction of the inner width, growing
// from the left. It draws with one embedded primitive handle, its child, holding three
// rectangles: [0] frame, [1] background, [2] bar.

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>

class HealthBar : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('h', 'b', 'a', 'r')

    /// The primitive handle becomes the bar's child; nothing is drawn until Setup.
    HealthBar();
    /// Takes the primitive handle down before the scene node.
    ~HealthBar() override;

    /// The scene node's properties, then the layer, priority, size, border, colours and
    /// Level; a read sets the bar up at the origin with them.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Builds the three rectangles centred at (x, y), the primitive node at depth z. Colours
    /// are 8-bit R, G, B, A. False when the graphics system cannot give the default primitive.
    virtual bool Setup(float x, float y, float z, float dimensionX, float dimensionY, int32_t frameBorder,
                       const uint8_t frameColour[4], const uint8_t fullColour[4], const uint8_t emptyColour[4]);
    virtual void SetRenderLayer(uint32_t layer);
    /// Stores the level (not clamped) and, once set up, resizes the bar.
    virtual void SetLevel(float level);
    virtual float GetLevel() const { return m_Level; }

    KestPrimitiveHandle& GetPrimitives() { return m_Primitives; }

    float m_X, m_Y, m_Z;
    float m_DimensionX, m_DimensionY;
    int32_t m_FrameBorder;
    float m_FrameColour[4];
    float m_FullColour[4];
    float m_EmptyColour[4];
    uint32_t m_RenderLayer;
    int32_t m_SortPriority;  // -1: from the primitive node's depth

private:
    void ApplySortPriority();

    KestPrimitiveHandle m_Primitives;
    float m_Level;
};

/// Packs a float colour (each channel clamped to 0..1) into 8-bit R, G, B, A.
void PackColour(uint8_t out[4], const float colour[4]);
