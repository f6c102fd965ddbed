// The health bar: its three rectangles, the bar's width for a level, its colours, its
// properties and a graphics system that cannot give it a primitive.

#include "DisplayNodeTestSupport.h"
#include "KestGame/Objects/DisplayNodes/HealthBar.h"

#include <gtest/gtest.h>

namespace
{
class HealthBarTest : public KestDisplayNodeFixture
{
protected:
    /// The width and height of primitive i and its centre.
    static void Rect(HealthBar& bar, int i, float* cx, float* cy, float* w, float* h)
    {
        Primitive* p = bar.GetPrimitives().GetPrimitiveAddress(i);
        *cx = p->GetPosition()[0];
        *cy = p->GetPosition()[1];
        *w = p->GetSide()[0] * 2.0f;
        *h = p->GetUp()[1] * 2.0f;
    }
    bool SetUpDefaults(HealthBar& bar, float x = 0.0f, float y = 0.0f)
    {
        uint8_t frame[4], full[4], empty[4];
        PackColour(frame, bar.m_FrameColour);
        PackColour(full, bar.m_FullColour);
        PackColour(empty, bar.m_EmptyColour);
        return bar.Setup(x, y, 0.0f, bar.m_DimensionX, bar.m_DimensionY, bar.m_FrameBorder, frame, full, empty);
    }
};

TEST_F(HealthBarTest, TheBarTakesItsLevelsFractionOfTheInnerWidthFromTheLeft)
{
    KestStrongRef<HealthBar> bar = Make<HealthBar>();
    ASSERT_TRUE(bar);
    ASSERT_EQ(1, bar->GetChildCount());
    EXPECT_EQ(&bar->GetPrimitives(), bar->GetChild(0));
    // Before Setup the level is only stored.
    bar->SetLevel(0.5f);
    EXPECT_EQ(0.5f, bar->GetLevel());
    EXPECT_EQ(0, bar->GetPrimitives().GetNumPrimitives());

    ASSERT_TRUE(SetUpDefaults(*bar, 10.0f, 5.0f));
    ASSERT_EQ(3, bar->GetPrimitives().GetNumPrimitives());
    EXPECT_EQ(kSceneNodePlaying, bar->GetPrimitives().GetState());
    float cx, cy, w, h;
    Rect(*bar, 0, &cx, &cy, &w, &h);
    EXPECT_FLOAT_EQ(100.0f, w);
    EXPECT_FLOAT_EQ(20.0f, h);
    // The bar starts at the full inner width, whatever the level.
    Rect(*bar, 2, &cx, &cy, &w, &h);
    EXPECT_FLOAT_EQ(96.0f, w);

    struct Case
    {
        float level, width, centre;
    } cases[] = {{0.5f, 48.0f, 10.0f - 24.0f}, {0.0f, 0.0f, 10.0f - 48.0f}, {1.0f, 96.0f, 10.0f}};
    for (const Case& c : cases)
    {
        bar->SetLevel(c.level);
        Rect(*bar, 2, &cx, &cy, &w, &h);
        EXPECT_FLOAT_EQ(c.width, w) << c.level;
        EXPECT_FLOAT_EQ(16.0f, h);
        EXPECT_FLOAT_EQ(c.centre, cx) << c.level;
        EXPECT_FLOAT_EQ(5.0f, cy);
        Rect(*bar, 1, &cx, &cy, &w, &h);  // the background is untouched
        EXPECT_FLOAT_EQ(96.0f, w);
        EXPECT_FLOAT_EQ(10.0f, cx);
    }

    // The full and empty colours arrive as 8-bit values.
    const KestColour& full = bar->GetPrimitives().GetPrimitiveAddress(2)->m_FillColour;
    const KestColour& empty = bar->GetPrimitives().GetPrimitiveAddress(1)->m_FillColour;
    EXPECT_FLOAT_EQ(202.0f / 255.0f, full.g);
    EXPECT_FLOAT_EQ(24.0f / 255.0f, empty.g);
    EXPECT_FLOAT_EQ(1.0f, full.r);
    EXPECT_FLOAT_EQ(0.0f, empty.b);
    EXPECT_TRUE(bar->GetPrimitives().GetPrimitiveAddress(0)->m_bFill);
    EXPECT_FALSE(bar->GetPrimitives().GetPrimitiveAddress(0)->m_bEdge);

    // Setup again rebuilds the three from scratch.
    ASSERT_TRUE(SetUpDefaults(*bar));
    EXPECT_EQ(3, bar->GetPrimitives().GetNumPrimitives());
}

TEST_F(HealthBarTest, ANodeFileSetsItUpAndAMissingPrimitiveFailsSetup)
{
    KestSceneNode root;
    HealthBar* bar = Load<HealthBar>(root, "bar.xml",
                                     "<hbar Name=\"hlth\" layr=\"4\" sort=\"77\" dimx=\"60\" dimy=\"10\" fbor=\"1\" "
                                     "leve=\"0.25\"/>");
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(3, bar->GetPrimitives().GetNumPrimitives());
    EXPECT_EQ(4u, bar->GetPrimitives().GetRenderLayer());
    EXPECT_EQ(77, bar->m_SortPriority);
    ASSERT_EQ(1, bar->GetChildCount());
    Primitive* p = bar->GetPrimitives().GetPrimitiveAddress(2);
    EXPECT_FLOAT_EQ(14.5f, p->GetSide()[0] * 2.0f);  // a quarter of the 58-wide inner area
    EXPECT_FLOAT_EQ(-29.0f + 7.25f, p->GetPosition()[0]);

    // A copy carries the settings and has its own single primitive node.
    KestStrongRef<KestSceneNode> copy = bar->Copy();
    HealthBar* copied = NodeCast<HealthBar>(copy.Get());
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(1, copied->GetChildCount());
    EXPECT_EQ(3, copied->GetPrimitives().GetNumPrimitives());
    EXPECT_EQ(60.0f, copied->m_DimensionX);
    bar->SetRenderLayer(6);
    EXPECT_EQ(6u, bar->GetPrimitives().GetRenderLayer());

    m_Graphics->m_bRefusePrimitive = true;
    KestStrongRef<HealthBar> refused = Make<HealthBar>();
    EXPECT_FALSE(SetUpDefaults(*refused));
    EXPECT_EQ(0, refused->GetPrimitives().GetNumPrimitives());
    refused->SetLevel(0.75f);
    EXPECT_EQ(0.75f, refused->GetLevel());
}
}  // namespace
