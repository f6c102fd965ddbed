// Camera-shake nodes: read from node files, they hand their oscillation to the world camera on
// their first tick while playing; the camera decays and drops it; the manager clears them.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestGame/Systems/GameSystemRegistration.h"
#include "KestGame/Systems/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Gives the camera a frame length the test sets, so a shake's progress does not hang on real time.
// It starts at 0 ticks; tests that need movement set m_Ticks first.
class FixedFrameCamera : public KestCameraServices
{
public:
    int64_t GetFrameDeltaTicks() override { return m_Ticks; }
    int GetScreenWidth(int) override { return 320; }
    int GetScreenHeight(int) override { return 480; }
    int64_t m_Ticks = 0;
};

class CameraShakeNodeTest : public ParticleSystemFixture
{
protected:
    void AfterSetUp() override
    {
        ParticleSystemFixture::AfterSetUp();
        RegisterGameSystemTypes();
        m_Shakes.SetWorldCamera(m_Camera);
        // The former services are kept for BeforeTearDown to put back. m_Frames is a member of the
        // fixture, so a pointer to it left installed would dangle once the fixture is gone.
        m_PreviousCamera = SetCameraServices(&m_Frames);
        Write("CameraShakes/Big.xml", "<Definition><CameraShakeInfo><Amplitude X=\"9\" Y=\"7\" CutOffY=\"3\"/>"
                                      "<Frequency Y=\"0.5\"/><Time Time=\"0.25\"/></CameraShakeInfo></Definition>");
        Write("Graphs/Shake.xml", "<KestXMLNodeFile Version=\"1\"><csha Name=\"shk1\" resr=\"CameraShakes/Big.xml\"/>"
                                  "<csha Name=\"shk2\" resr=\"CameraShakes/Big.xml\"/></KestXMLNodeFile>");
    }
    void BeforeTearDown() override
    {
        SetCameraServices(m_PreviousCamera);
        ParticleSystemFixture::BeforeTearDown();
    }

    KestStrongRef<KestSceneNode> LoadGraph(const char* path)
    {
        KestStrongRef<KestSceneNode> graph(new KestSceneNode());
        graph->m_bManaged = true;
        graph->m_bHeapOwned = true;
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, so they do not
        // compile in a function that returns one.
        EXPECT_EQ(graph->LoadXml(path), 1);
        return graph;
    }

    FixedFrameCamera m_Frames;
    KestCameraServices* m_PreviousCamera = nullptr;
};

TEST_F(CameraShakeNodeTest, APlayedNodeHandsItsRecordToTheCameraOnItsFirstTick)
{
    KestStrongRef<KestSceneNode> graph = LoadGraph("Graphs/Shake.xml");
    ASSERT_EQ(graph->GetChildCount(), 2);
    CameraShakeNode* node = NodeCast<CameraShakeNode>(graph->GetChild(0));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetDefinition(), nullptr);
    EXPECT_NE(node->GetState(), kSceneNodePlaying);

    // Never played: nothing reaches the camera.
    Step(0.1f);
    EXPECT_EQ(m_Camera->GetShakeCount(), 0);
    EXPECT_FALSE(node->IsFinished());

    graph->Play();
    Step(0.1f);
    ASSERT_EQ(m_Camera->GetShakeCount(), 2);  // both nodes, in one frame
    const CameraShake* shake = m_Camera->GetShake(0);
    // The loop reads eleven floats on from amplitude[0], so the record's fields must stay adjacent
    // and in this order. The file gives 9 and 7 (Amplitude), 0.5 at index 3 (Frequency Y), 3 at
    // index 9 (CutOffY) and 0.25 at index 10 (Time); the other six are defaults for what it leaves
    // out.
    const float expected[11] = {9.0f, 7.0f, 0.08f, 0.5f, -0.05f, -0.045f, 0.002f, 0.003f, 1.0f, 3.0f, 0.25f};
    const float* got = &shake->amplitude[0];
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
    EXPECT_TRUE(node->IsFinished());
    EXPECT_NE(node->GetState(), kSceneNodePlaying);

    Step(0.1f);
    EXPECT_EQ(m_Camera->GetShakeCount(), 2);  // once only

    // Two shakes handed over together add their offsets.
    KestStrongRef<KestCamera> single(new KestCamera());
    single->m_bManaged = true;
    single->m_bHeapOwned = true;
    single->AddShake(*shake);
    // The frame length was 0 until here; now each SetPosition applies the shakes over a 0.01 s
    // frame.
    m_Frames.m_Ticks = m_Engine->SecondsToTicks(0.01);
    m_Camera->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    single->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(m_Camera->GetPosition()[0], 2.0f * single->GetPosition()[0], 1e-4f);
    EXPECT_NEAR(m_Camera->GetPosition()[1], 2.0f * single->GetPosition()[1], 1e-4f);
    // Rules out a hollow pass: if no shake moved the cameras, 0 would equal twice 0 above.
    EXPECT_NE(single->GetPosition()[1], 0.0f);

    // The manager's clearing empties the camera's list.
    m_Shakes.ClearInstances();
    EXPECT_EQ(m_Camera->GetShakeCount(), 0);
}

TEST_F(CameraShakeNodeTest, TheDefaultShakeEndsOnTheYAxisAfterItsCutOff)
{
    const double dt = 1.0 / 60.0;
    m_Frames.m_Ticks = m_Engine->SecondsToTicks(dt);
    const CameraShake record = CameraShakeInfo().m_Shake;
    m_Camera->AddShake(record);
    int rebuilds = 0;
    // The bound turns a shake that never ends into a failed ASSERT below in place of a hang.
    while (m_Camera->GetShakeCount() > 0 && rebuilds < 5000)
    {
        ++rebuilds;
        m_Camera->UpdateView();
    }
    ASSERT_LT(rebuilds, 5000);
    // 34 steps of -0.045 take y from 4.0 to its cut-off 2.5; x is still far above 1.0.
    EXPECT_GE(rebuilds, 34);
    // Goes back through ticks, since the camera is given the frame length in whole ticks and not
    // dt itself.
    const float elapsed = float(m_Engine->TicksToSeconds(m_Frames.m_Ticks)) * float(rebuilds);
    // The period steps after each rebuild: the first rebuild uses the starting value, and the
    // ending one has had rebuilds - 1 steps.
    const float period = record.period[1] + record.periodStep[1] * float(rebuilds - 1);
    const float twoPi = 6.2831853f;
    const float phase = std::fmod(elapsed * twoPi / period, twoPi);
    EXPECT_LT(phase, 0.55f);  // the y phase lay in [0, 0.5) at the ending rebuild
}

TEST_F(CameraShakeNodeTest, AMissingDefinitionLeavesTheNodeUnbound)
{
    Write("Graphs/Missing.xml",
          "<KestXMLNodeFile Version=\"1\"><csha Name=\"shk1\" resr=\"CameraShakes/None.xml\"/></KestXMLNodeFile>");
    KestStrongRef<KestSceneNode> graph = LoadGraph("Graphs/Missing.xml");
    ASSERT_EQ(graph->GetChildCount(), 1);
    CameraShakeNode* node = NodeCast<CameraShakeNode>(graph->GetChild(0));
    ASSERT_NE(node, nullptr);
    // The graph still loads and keeps its child; just the definition is null, and playing the
    // graph then adds no shake.
    EXPECT_EQ(node->GetDefinition(), nullptr);
    EXPECT_EQ(m_Shakes.GetNumber(), 0);
    graph->Play();
    Step(0.1f);
    EXPECT_EQ(m_Camera->GetShakeCount(), 0);
}
} // namespace
