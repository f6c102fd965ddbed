// The performance graph: the sample ring, the shapes rebuilt at every sample while the
// graph is enabled, and the renderer's profile sections.

#include "KestEngine/Base/Graphics/KestGraph.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/// A graph as the engine makes it (x 50, y 25, 0.8 and 0.85 of a 480 x 320 screen, 60 samples).
class GraphTest : public ::testing::Test
{
protected:
    KestTestEngine m_Engine;
    KestGraph m_Graph{50.0f, 25.0f, 0.8f, 0.85f, 60};

    const float W = 480.0f * 0.8f;
    const float H = 320.0f * 0.85f;

    const Primitive& Shape(int i) { return *m_Graph.GetShapes().GetPrimitiveAddress(i); }
};

TEST_F(GraphTest, TheRingKeepsTheLastCapacitySamplesOldestFirst)
{
    for (int i = 1; i <= 61; ++i)
        m_Graph.AddSample(float(i));
    EXPECT_EQ(61u, m_Graph.GetTotalSamples());
    ASSERT_EQ(60, m_Graph.GetSampleCount());
    EXPECT_EQ(61.0f, m_Graph.GetRing()[0]);
    EXPECT_EQ(2.0f, m_Graph.GetSample(0));
    EXPECT_EQ(61.0f, m_Graph.GetSample(59));
}

TEST_F(GraphTest, ADisabledGraphKeepsSamplesButHasNoShapes)
{
    m_Graph.AddSample(30.0f);
    m_Graph.AddSample(60.0f);
    EXPECT_EQ(0, m_Graph.GetShapes().GetNumPrimitives());
    EXPECT_EQ(2, m_Graph.GetSampleCount());

    // Switched on, the history shows at the next sample.
    m_Graph.SetEnabled(true);
    m_Graph.AddSample(90.0f);
    EXPECT_EQ(1 + 5 + 3 + 2, m_Graph.GetShapes().GetNumPrimitives());

    // Switched off again, the next sample clears it.
    m_Graph.SetEnabled(false);
    m_Graph.AddSample(90.0f);
    EXPECT_EQ(0, m_Graph.GetShapes().GetNumPrimitives());
}

TEST_F(GraphTest, TheShapesAreTheBackgroundFiveGridLinesAndTheSamples)
{
    m_Graph.SetEnabled(true);
    for (int i = 1; i <= 61; ++i)
        m_Graph.AddSample(float(i));
    ASSERT_EQ(1 + 5 + 2 * 60 - 1, m_Graph.GetShapes().GetNumPrimitives());

    const Primitive& background = Shape(0);
    EXPECT_EQ(kPrimRectangle, background.m_PrimType);
    EXPECT_TRUE(background.m_bFill);
    EXPECT_FALSE(background.m_bEdge);
    EXPECT_FLOAT_EQ(0.25f, background.m_FillColour.a);
    EXPECT_FLOAT_EQ(50.0f + W / 2, background.GetPosition()[0]);
    EXPECT_FLOAT_EQ(25.0f + H / 2, background.GetPosition()[1]);
    EXPECT_FLOAT_EQ(W / 2, background.GetSide()[0]);

    for (int k = 0; k < 5; ++k)
    {
        const Primitive& line = Shape(1 + k);
        EXPECT_EQ(kPrimLine, line.m_PrimType);
        EXPECT_FALSE(line.m_bFill);
        EXPECT_TRUE(line.m_bEdge);
        EXPECT_EQ(1.0f, line.m_EdgeColour.g);
        EXPECT_FLOAT_EQ(25.0f + H * k / 4, line.GetPosition()[1]);
        EXPECT_NEAR(W, line.GetSide()[0], W * 1e-3f);
    }

    // Oldest first: sample 2 on the left edge, sample 61 on the right; squares then lines.
    const Primitive& first = Shape(6);
    EXPECT_EQ(kPrimRectangle, first.m_PrimType);
    EXPECT_FLOAT_EQ(50.0f, first.GetPosition()[0]);
    EXPECT_FLOAT_EQ(25.0f + H * 2.0f / 120.0f, first.GetPosition()[1]);
    EXPECT_FLOAT_EQ(1.0f, first.GetSide()[0]);
    const Primitive& joint = Shape(8);
    EXPECT_EQ(kPrimLine, joint.m_PrimType);
    EXPECT_FLOAT_EQ(50.0f, joint.GetPosition()[0]);
    const Primitive& last = Shape(1 + 5 + 2 * 59 - 1);
    EXPECT_EQ(kPrimRectangle, last.m_PrimType);
    EXPECT_FLOAT_EQ(50.0f + W, last.GetPosition()[0]);
    EXPECT_FLOAT_EQ(25.0f + H * 61.0f / 120.0f, last.GetPosition()[1]);
}

TEST_F(GraphTest, ValuesOutsideTheRangeAreDrawnOnTheEdgeOfTheBox)
{
    m_Graph.SetEnabled(true);
    for (float value : {60.0f, 240.0f, 1.0e9f, -30.0f})
        m_Graph.AddSample(value);
    ASSERT_EQ(1 + 5 + 2 * 4 - 1, m_Graph.GetShapes().GetNumPrimitives());
    // Squares: the first sample, then square and line for each further one.
    EXPECT_FLOAT_EQ(25.0f + H / 2.0f, Shape(6).GetPosition()[1]);
    EXPECT_FLOAT_EQ(25.0f + H, Shape(7).GetPosition()[1]);
    EXPECT_FLOAT_EQ(25.0f + H, Shape(9).GetPosition()[1]);
    EXPECT_FLOAT_EQ(25.0f, Shape(11).GetPosition()[1]);
    // The lines join the points as drawn: from the top edge along it, then down to the bottom.
    EXPECT_FLOAT_EQ(25.0f + H / 2.0f, Shape(8).GetPosition()[1]);
    EXPECT_FLOAT_EQ(25.0f + H, Shape(10).GetPosition()[1]);
    EXPECT_NEAR(W / 59.0f, Shape(10).GetSide()[0], W * 1e-3f);
    EXPECT_FLOAT_EQ(25.0f + H, Shape(12).GetPosition()[1]);
}

TEST_F(GraphTest, InitWithoutARendererAnswers0)
{
    KestTestLog log;
    EXPECT_EQ(0, m_Graph.Init());
    EXPECT_EQ(nullptr, m_Graph.GetShapes().GetResource());
    m_Graph.SetEnabled(true);
    m_Graph.AddSample(1.0f);
    EXPECT_EQ(7, m_Graph.GetShapes().GetNumPrimitives());
}

TEST_F(GraphTest, TheRendererSectionsAreAppendedOnceInOrder)
{
    std::vector<ProfileSection*>& list = m_Engine.GetProfileSections();
    const size_t before = list.size();
    RegisterGraphicsProfileSections();
    RegisterGraphicsProfileSections();
    ASSERT_EQ(before + 13, list.size());
    const char* names[] = {"TexBind",         "Draw",       "SwapBuffers", "OpenGLRender", "OpenGLEventProcessing",
                           "RenderLayerDraw", "RenderLayerClip", "SpriteDraw", "FontDraw",    "PrimDraw",
                           "TileMapDraw",     "MeshDraw",   "SkinVertices"};
    for (size_t i = 0; i < 13; ++i)
    {
        EXPECT_EQ(names[i], list[before + i]->m_Name);
        EXPECT_EQ(0, list[before + i]->m_Counters[0]);
    }
    list.resize(before);
}

TEST_F(GraphTest, ASectionAddsTheClockTicksOfEachIntervalToItsFrameAndTotal)
{
    KestManualClock& clock = m_Engine.Clock();
    ASSERT_EQ(&clock, GetEngineClock());
    ProfileSection section("Test");
    {
        ScopedProfileSection timing(section);
        clock.m_Now += 250;
    }
    section.Begin();
    clock.m_Now += 50;
    section.End();
    EXPECT_EQ(300, section.GetFrameTicks());
    EXPECT_EQ(300, section.GetTotalTicks());
    EXPECT_EQ(2, section.m_Counters[ProfileSection::kIntervals]);

    // A new frame starts its total from 0; the running total stays. A clock that went
    // back adds nothing.
    section.ResetFrame();
    section.Begin();
    clock.m_Now -= 1000;
    section.End();
    EXPECT_EQ(0, section.GetFrameTicks());
    EXPECT_EQ(300, section.GetTotalTicks());
}

}  // namespace
