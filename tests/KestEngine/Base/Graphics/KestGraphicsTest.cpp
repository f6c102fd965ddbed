/*
 * Drives the KestGraphics draw pass, with its cameras, viewports, switches, lights and unit
 * shapes, without a renderer. The draw tests put nodes on layers, call UpdateFrame(), and read
 * back the labels in drawing order, the counts and the time stamped on each node.
 * RecordingGraphics supplies the screen sizes and notes the clip and lighting calls. Time comes
 * from the engine clock, a global pointer that the fixture replaces before Init() and restores
 * afterwards. Tests outside the fixture build their own graphics object and call Init() first when
 * they need cameras, viewports or shape tables. The last test changes a layer list from a second
 * thread while frames are drawn.
 */
#include "KestEngine/Base/Graphics/KestGraphics.h"

#include "KestEngine/Base/Graphics/KestGraph.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "Support/KestGraphicsTestSupport.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

/// A graphics system without a renderer that records what the draw pass asks of it.
class RecordingGraphics : public KestGraphics
{
public:
    // The objects live on the stack or in the fixture, so losing the last reference must not
    // delete them.
    void OnLastStrongRelease() override {}
    int Update(float) override { return 1; }
    int ReleaseTextures() override { return 1; }
    int DumpTextureUsage() override { return 1; }
    // Kind 1 has a size of its own, so a test can give camera 1 another screen than cameras 0 and
    // 2.
    int GetScreenWidth(int kind) override { return kind == 1 ? m_Width1 : m_Width; }
    int GetScreenHeight(int kind) override { return kind == 1 ? m_Height1 : m_Height; }
    // Shares one list with the clip calls, so a test sees the order between the two.
    void ApplyLighting() override { m_Events.push_back("lighting"); }
    void SetClipRect(const float rect[4], KestViewport* viewport) override
    {
        m_ClipViewports.push_back(viewport);
        for (int i = 0; i < 4; ++i)
            m_LastClipRect[i] = rect[i];
        m_Events.push_back("clip");
    }

    int m_Width = 480;
    int m_Height = 320;
    int m_Width1 = 480;
    int m_Height1 = 320;
    std::vector<KestViewport*> m_ClipViewports;
    std::vector<std::string> m_Events;
    float m_LastClipRect[4] = {0, 0, 0, 0};
};

class KestGraphicsDrawTest : public ::testing::Test
{
protected:
    // Keeps the old clock for TearDown() and sets the time before the first frame, so a node
    // reached by the draw pass is stamped with 5 s.
    void SetUp() override
    {
        m_PreviousClock = SetEngineClock(&m_Clock);
        m_Clock.m_Now = 5000000000;  // 5 s
        ASSERT_EQ(1, m_Graphics.Init());
        m_Resource = new KestTestDrawResource;
    }
    // Without this the global pointer would still lead to m_Clock after the fixture is gone.
    void TearDown() override { SetEngineClock(m_PreviousClock); }

    /// Camera 0 also shows the layer.
    void ShowLayer(int layer) { m_Graphics.GetCamera(0)->SetLayerEnabled(layer, true); }

    KestManualClock m_Clock;
    KestClock* m_PreviousClock = nullptr;
    RecordingGraphics m_Graphics;
    KestStrongRef<KestTestDrawResource> m_Resource;
    KestRecordingRenderObject m_Drawer;
    // Declared last, so the nodes are destroyed before the drawer, the resource and the graphics
    // system they were set up with.
    KestTestRenderNode m_Nodes[8];
};

TEST_F(KestGraphicsDrawTest, LayerListsDrawBySortPriorityWithEqualPrioritiesInEntryOrder)
{
    const int priorities[5] = {5, 1, 5, 3, 1};
    const char* labels[5] = {"a5", "b1", "c5", "d3", "e1"};
    for (int i = 0; i < 5; ++i)
        KestSetUpDrawNode(m_Nodes[i], m_Resource.Get(), &m_Drawer, labels[i], 29, priorities[i], 100, 100);
    // The nodes are listed as soon as they are set up, before a frame has run.
    EXPECT_EQ(5, m_Graphics.GetLayerList(29)->GetCount());

    m_Graphics.UpdateFrame();
    EXPECT_EQ((std::vector<std::string>{"b1", "e1", "d3", "a5", "c5"}), m_Drawer.m_Drawn);

    // A lowered priority re-inserts the node before the higher ones; -1 takes it out of
    // the list, a priority of 0 or more lists it again without Play.
    m_Nodes[2].SetSortPriority(2);
    // With c5 now at 2 and a5 gone, the order is 1, 1, 2, 3. The labels keep the old numbers,
    // which is why "c5" comes before "d3" below.
    m_Nodes[0].SetSortPriority(-1);
    EXPECT_EQ(4, m_Graphics.GetLayerList(29)->GetCount());
    m_Drawer.m_Drawn.clear();
    m_Graphics.UpdateFrame();
    EXPECT_EQ((std::vector<std::string>{"b1", "e1", "c5", "d3"}), m_Drawer.m_Drawn);

    // 0 sorts before the two nodes at 1, so "a5" is drawn first.
    m_Nodes[0].SetSortPriority(0);
    m_Drawer.m_Drawn.clear();
    m_Graphics.UpdateFrame();
    EXPECT_EQ((std::vector<std::string>{"a5", "b1", "e1", "c5", "d3"}), m_Drawer.m_Drawn);

    // Only 32 layers have lists: a node on layer 40 is listed nowhere and never drawn.
    m_Nodes[1].SetRenderLayer(40);
    EXPECT_EQ(nullptr, m_Graphics.GetLayerList(40));
    // Moving "b1" to layer 40 also takes it off its old list, from 5 nodes to 4.
    EXPECT_EQ(4, m_Graphics.GetLayerList(29)->GetCount());
}

// While the engine is paused, layers 29 and 30 are still drawn and 5 and 31 are not, although
// their cameras keep playing.
TEST_F(KestGraphicsDrawTest, PausedEngineDrawsOnlyThePauseLayers)
{
    KestTestEngineOptions options;
    options.graphics = &m_Graphics;
    KestTestEngine engine(options);
    // Camera 0 shows layers 5 and 29, camera 1 layer 30, camera 2 layer 31.
    ShowLayer(5);
    KestSetUpDrawNode(m_Nodes[0], m_Resource.Get(), &m_Drawer, "layer5", 5, 0, 100, 100);
    KestSetUpDrawNode(m_Nodes[1], m_Resource.Get(), &m_Drawer, "layer29", 29, 0, 100, 100);
    KestSetUpDrawNode(m_Nodes[2], m_Resource.Get(), &m_Drawer, "layer30", 30, 0, 100, 100);
    KestSetUpDrawNode(m_Nodes[3], m_Resource.Get(), &m_Drawer, "layer31", 31, 0, 100, 100);

    engine.SetPaused(true);
    m_Graphics.UpdateFrame();
    EXPECT_EQ((std::vector<std::string>{"layer29", "layer30"}), m_Drawer.m_Drawn);
    // The layer 5 node was not reached and still reads 10, while the layer 29 node has the 5 s of
    // the clock.
    EXPECT_FLOAT_EQ(10.0f, m_Nodes[0].GetLastDrawTime());
    EXPECT_FLOAT_EQ(5.0f, m_Nodes[1].GetLastDrawTime());

    engine.SetPaused(false);
    m_Drawer.m_Drawn.clear();
    m_Graphics.UpdateFrame();
    // Cameras draw in turn, and camera 0 takes its own layers in ascending order, so 5 comes
    // before 29.
    EXPECT_EQ((std::vector<std::string>{"layer5", "layer29", "layer30", "layer31"}), m_Drawer.m_Drawn);
}

TEST_F(KestGraphicsDrawTest, ClipTestCountsAndStampsNodesOutsideTheView)
{
    // Camera 0 sees x 0..480, y 0..320.
    struct Case
    {
        const char* label;
        float x;
        float y;
        bool cull;
        bool clipping;
        bool drawn;
        int drawnCount;
        int clippedCount;
    };
    // The two counts cover only nodes that went through the clip test. With culling off for the
    // node or clipping off for the system the test is left out, so the node is drawn while both
    // counts stay 0. At x = -1 part of the node still reaches into the view; at -50 none of it
    // does.
    const Case cases[] = {
        {"inside", 240, 160, true, true, true, 1, 0},
        {"left of view", -50, 160, true, true, false, 0, 1},
        {"above view", 240, 400, true, true, false, 0, 1},
        {"touching left edge", -1, 160, true, true, true, 1, 0},
        {"cull off", -50, 160, false, true, true, 0, 0},
        {"clipping off", -50, 160, true, false, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new node for each case; the last one leaves layer 29 when it is destroyed, so at most
        // one label can be drawn.
        KestTestRenderNode node;
        KestSetUpDrawNode(node, m_Resource.Get(), &m_Drawer, c.label, 29, 0, c.x, c.y);
        node.SetCullEnabled(c.cull);
        m_Graphics.SetPerformClipping(c.clipping);
        m_Drawer.m_Drawn.clear();
        // Moves the time on by a second for each case, so a stamp can only come from this frame.
        m_Clock.Advance(1.0);
        const float now = float(double(m_Clock.m_Now) / 1e9);

        m_Graphics.UpdateFrame();
        EXPECT_EQ(c.drawn ? 1u : 0u, m_Drawer.m_Drawn.size());
        EXPECT_EQ(c.drawnCount, m_Graphics.GetDrawnCount());
        EXPECT_EQ(c.clippedCount, m_Graphics.GetClippedCount());
        // A clipped node is stamped as well, unlike the nodes that are skipped as not ready.
        EXPECT_FLOAT_EQ(now, node.GetLastDrawTime());
    }
}

/// A clock that moves on by a fixed step each time it is read.
class SteppingClock : public KestClock
{
public:
    int Init() override { return 1; }
    // Two reads in a row differ by m_Step, so an interval with no other read inside lasts exactly
    // 10 ticks. The method is const, hence the mutable m_Now.
    int64_t GetTime() const override { return m_Now += m_Step; }
    int64_t GetWallClockTicks() const override { return 0; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 1;
        *denominator = 1;
    }
    mutable int64_t m_Now = 5000000000;
    int64_t m_Step = 10;
};

TEST_F(KestGraphicsDrawTest, TheDrawPassTimesItsLayersAndTheClipTestIntoTheirSections)
{
    // The sections are shared by the whole program, so the running total may already hold time
    // from other tests. Totals are compared with totalBefore, not with 0.
    ProfileSection& draw = GetGraphicsProfileSection(kProfileRenderLayerDraw);
    ProfileSection& clip = GetGraphicsProfileSection(kProfileRenderLayerClip);
    ASSERT_EQ("RenderLayerDraw", draw.m_Name);
    ASSERT_EQ("RenderLayerClip", clip.m_Name);
    SteppingClock clock;
    SetEngineClock(&clock);

    // One node in view, one outside: two clip tests of one clock step each.
    KestSetUpDrawNode(m_Nodes[0], m_Resource.Get(), &m_Drawer, "inside", 29, 0, 240, 160);
    KestSetUpDrawNode(m_Nodes[1], m_Resource.Get(), &m_Drawer, "outside", 29, 1, -500, 160);
    const int64_t totalBefore = clip.GetTotalTicks();
    m_Graphics.UpdateFrame();
    EXPECT_EQ(1, m_Graphics.GetClippedCount());
    // Clipped or not, each node costs one test: 2 tests of 10 ticks give 20.
    EXPECT_EQ(2 * clock.m_Step, clip.GetFrameTicks());
    EXPECT_EQ(totalBefore + 2 * clock.m_Step, clip.GetTotalTicks());
    // The layer's time holds its clip tests and the rest of its walk.
    EXPECT_GT(draw.GetFrameTicks(), clip.GetFrameTicks());

    // The next pass starts from 0: without clipping there is no clip time, only layer time.
    m_Graphics.SetPerformClipping(false);
    m_Graphics.UpdateFrame();
    // The frame value starts again at each pass, while the total below keeps the 20 ticks of the
    // first one.
    EXPECT_EQ(0, clip.GetFrameTicks());
    EXPECT_GT(draw.GetFrameTicks(), 0);
    EXPECT_EQ(totalBefore + 2 * clock.m_Step, clip.GetTotalTicks());
    // The stepping clock is a local variable, so the fixture's clock has to be back before it goes
    // out of scope.
    SetEngineClock(&m_Clock);
}

// Each of the first five nodes lacks one thing: a loaded resource, visibility, opacity, a render
// object, or the playing state. All of them are on layer 29 and inside the view, so nothing else
// can keep them from being drawn.
TEST_F(KestGraphicsDrawTest, NodesThatAreNotReadyToDrawAreSkippedWithoutACount)
{
    KestStrongRef<KestTestDrawResource> loading(new KestTestDrawResource);
    loading->SetLoadState(kResourceLoading);
    KestRecordingRenderObject* none = nullptr;
    KestSetUpDrawNode(m_Nodes[0], loading.Get(), &m_Drawer, "loading", 29, 0, 100, 100);
    KestSetUpDrawNode(m_Nodes[1], m_Resource.Get(), &m_Drawer, "hidden", 29, 0, 100, 100);
    KestSceneNode::SetVisible(&m_Nodes[1], false);
    KestSetUpDrawNode(m_Nodes[2], m_Resource.Get(), &m_Drawer, "transparent", 29, 0, 100, 100);
    m_Nodes[2].SetOpacity(0.0f);
    KestSetUpDrawNode(m_Nodes[3], m_Resource.Get(), none, "no render object", 29, 0, 100, 100);
    KestSetUpDrawNode(m_Nodes[4], m_Resource.Get(), &m_Drawer, "paused", 29, 0, 100, 100);
    m_Nodes[4].Pause();
    m_Nodes[4].SetSortPriority(3);  // listed again, but not playing
    KestSetUpDrawNode(m_Nodes[5], m_Resource.Get(), &m_Drawer, "ready", 29, 0, 100, 100);

    m_Graphics.UpdateFrame();
    EXPECT_EQ((std::vector<std::string>{"ready"}), m_Drawer.m_Drawn);
    // Nodes that are not ready drop out before the clip test, so they count neither as drawn nor
    // as clipped.
    EXPECT_EQ(1, m_Graphics.GetDrawnCount());
    EXPECT_EQ(0, m_Graphics.GetClippedCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(10.0f, m_Nodes[i].GetLastDrawTime()) << m_Nodes[i].m_Label;
}

TEST_F(KestGraphicsDrawTest, DrawMatricesAreTheCameraViewThroughTheViewport)
{
    KestSetUpDrawNode(m_Nodes[0], m_Resource.Get(), &m_Drawer, "n", 29, 0, 100, 100);
    Matrix4 rotate;  // a quarter turn: x -> y, y -> -x
    rotate.m[0] = 0.0f;
    rotate.m[1] = 1.0f;
    rotate.m[4] = -1.0f;
    rotate.m[5] = 0.0f;
    m_Graphics.SetGlobalTransform(rotate);
    m_Graphics.UpdateFrame();
    const Matrix4& vp = m_Graphics.GetCamera(0)->GetViewProjectionMatrix();
    // The global transform enters only the draw matrix. The clip matrix stays the plain view
    // projection, so turning the screen does not change which nodes are in view.
    const Matrix4 expectedDraw(vp, rotate);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(vp.m[i], m_Drawer.m_LastClip.m[i]) << i;
        EXPECT_FLOAT_EQ(expectedDraw.m[i], m_Drawer.m_LastDraw.m[i]) << i;
    }
    // The current camera is set only during the pass and is cleared at its end.
    EXPECT_EQ(nullptr, m_Graphics.GetCurrentCamera());
}

TEST_F(KestGraphicsDrawTest, CamerasAndViewportsGateTheDrawPass)
{
    KestSetUpDrawNode(m_Nodes[0], m_Resource.Get(), &m_Drawer, "n", 29, 0, 100, 100);
    // A paused camera draws nothing although its viewport is active; lighting is loaded
    // once per camera that draws a layer (cameras 1 and 2 show empty layers and still draw them).
    m_Graphics.GetCamera(0)->Pause();
    m_Graphics.UpdateFrame();
    EXPECT_TRUE(m_Drawer.m_Drawn.empty());
    // The clip rectangle is set once for the viewport, before its cameras. Camera 0 is paused and
    // adds no lighting, which leaves one call each for cameras 1 and 2.
    EXPECT_EQ((std::vector<std::string>{"clip", "lighting", "lighting"}), m_Graphics.m_Events);
    m_Graphics.GetCamera(0)->Play();

    // A second viewport goes in front of the default one: cleared and drawn first.
    KestViewport second(&m_Graphics);
    // This camera is not one of the three made by Init(), so it needs its own projection, layer
    // and Play() before it shows the node.
    KestCamera camera;
    camera.SetOrthographic(0, 480, 0, 320);
    camera.SetLayerEnabled(29, true);
    camera.Play();
    second.AddCamera(&camera);
    second.Play();
    ASSERT_EQ(2u, m_Graphics.GetActiveViewports().size());
    m_Graphics.m_ClipViewports.clear();
    m_Drawer.m_Drawn.clear();
    m_Graphics.UpdateFrame();
    EXPECT_EQ((std::vector<KestViewport*>{&second, m_Graphics.GetDefaultViewport()}), m_Graphics.m_ClipViewports);
    // The one node is drawn once for each viewport whose camera shows layer 29.
    EXPECT_EQ(2u, m_Drawer.m_Drawn.size());

    // A paused viewport is not even given its clip rectangle.
    second.Pause();
    EXPECT_FALSE(second.IsActive());
    m_Graphics.m_ClipViewports.clear();
    m_Graphics.UpdateFrame();
    EXPECT_EQ((std::vector<KestViewport*>{m_Graphics.GetDefaultViewport()}), m_Graphics.m_ClipViewports);
}

TEST(KestGraphicsCameras, InitCamerasFitsTheDesignSizeIntoTheScreen)
{
    RecordingGraphics graphics;
    // The sizes are set before Init(), which fits the cameras to them. Kind 0 keeps the design
    // size of 480 x 320; only kind 1 differs.
    graphics.m_Width = 480;
    graphics.m_Height = 320;
    graphics.m_Width1 = 1024;
    graphics.m_Height1 = 768;
    ASSERT_EQ(1, graphics.Init());

    struct Expected
    {
        int camera;
        float left, right, bottom, top;
        int layer;
    };
    // Camera 1 fits the design into 1024 x 768. That screen is narrower in shape than 480 x 320,
    // so the width stays 480 and the height grows to 480 * 768 / 1024 = 360. The spare 40 is split
    // evenly, which gives -20 to 340.
    const Expected expected[] = {
        {0, 0, 480, 0, 320, 29},
        {1, 0, 480, -20, 340, 30},
        {2, 0, 480, 0, 320, 31},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.camera);
        KestCamera* camera = graphics.GetCamera(e.camera);
        CameraBounds bounds;
        ASSERT_EQ(1, camera->GetOrthographic(bounds));
        EXPECT_NEAR(e.left, bounds.left, 1e-3);
        EXPECT_NEAR(e.right, bounds.right, 1e-3);
        EXPECT_NEAR(e.bottom, bounds.bottom, 1e-3);
        EXPECT_NEAR(e.top, bounds.top, 1e-3);
        EXPECT_EQ(kSceneNodePlaying, camera->GetState());
        // Each camera shows exactly one of the 32 layers, so a node is not drawn by two of them.
        for (int layer = 0; layer < 32; ++layer)
            EXPECT_EQ(layer == e.layer, camera->IsLayerEnabled(layer)) << layer;
    }

    // The default viewport holds the three cameras, is active and clears depth only.
    KestViewport* viewport = graphics.GetDefaultViewport();
    EXPECT_TRUE(viewport->IsActive());
    EXPECT_EQ(3, viewport->GetCameras().GetList().GetNodeCount());
    float colour[4];
    float depth = 0.0f;
    int stencil = 5;
    EXPECT_FALSE(viewport->GetClearColour(colour));
    EXPECT_TRUE(viewport->GetClearDepth(&depth));
    EXPECT_FALSE(viewport->GetClearStencil(&stencil));
    EXPECT_FLOAT_EQ(1.0f, depth);

    // A wider screen shares the spare width; turning refits camera 1 without adding cameras.
    graphics.m_Width1 = 1136;
    graphics.m_Height1 = 640;
    // Changing the sizes alone does nothing; this call makes the cameras fit again.
    graphics.SetOrientation(0);
    EXPECT_EQ(0, graphics.GetOrientation());
    EXPECT_EQ(3, viewport->GetCameras().GetList().GetNodeCount());
    CameraBounds wide;
    graphics.GetCamera(1)->GetOrthographic(wide);
    // 640 * 1.5 = 960 is the width the design would fill. 480 / (960 / 1136) = 568, so ex is 88
    // and the view runs from -44 to 524 with the height unchanged.
    const float ex = 480.0f / ((640.0f * 1.5f) / 1136.0f) - 480.0f;
    EXPECT_NEAR(-ex / 2, wide.left, 1e-3);
    EXPECT_NEAR(480 + ex / 2, wide.right, 1e-3);
    EXPECT_NEAR(0, wide.bottom, 1e-3);
    EXPECT_NEAR(320, wide.top, 1e-3);
}

TEST(KestGraphicsViewports, ClipRectangleFollowsTheGlobalTransformAndTheViewportRectangle)
{
    RecordingGraphics graphics;
    graphics.m_Width = 1024;
    graphics.m_Height = 768;
    ASSERT_EQ(1, graphics.Init());
    // The order is top, bottom, left, right, in pixels with y going up. A full viewport on 1024 x
    // 768 therefore gives 768, 0, 0, 1024.
    const float* clip = graphics.GetDefaultViewport()->GetClipRect();
    EXPECT_FLOAT_EQ(768, clip[0]);
    EXPECT_FLOAT_EQ(0, clip[1]);
    EXPECT_FLOAT_EQ(0, clip[2]);
    EXPECT_FLOAT_EQ(1024, clip[3]);

    // The right half of the screen: the clip rectangle and the viewport matrix, which maps
    // the full view onto that half (x -1..1 to 0..1).
    KestViewport half(&graphics);
    // Takes the same order as the clip rectangle, in view units from -1 to 1. Left = 0 is the
    // middle of the screen, so it becomes pixel (0 + 1) / 2 * 1024 = 512.
    half.SetRect(1.0f, -1.0f, 0.0f, 1.0f);
    static const TypeId kSender('t', 'e', 's', 't');
    static const TypeId kRefresh('r', 'e', 'f', 'r');
    static const TypeId kOther('h', 'i', 'd', 'e');
    // The result says whether the viewport took the message: 1 for this type, 0 for the other.
    EXPECT_EQ(1, half.HandleMessage(&kSender, &kRefresh));
    EXPECT_EQ(0, half.HandleMessage(&kSender, &kOther));
    half.Play();
    EXPECT_FLOAT_EQ(768, half.GetClipRect()[0]);
    EXPECT_FLOAT_EQ(0, half.GetClipRect()[1]);
    EXPECT_FLOAT_EQ(512, half.GetClipRect()[2]);
    EXPECT_FLOAT_EQ(1024, half.GetClipRect()[3]);
    Vector4 p;
    // In x the matrix halves and shifts: -1 goes to 0 and 1 stays 1. The viewport has full height,
    // so y is unchanged.
    TransformPoint(p, half.GetViewportMatrix(), Vector3(-1, -1, 0));
    EXPECT_FLOAT_EQ(0.0f, p.x);
    EXPECT_FLOAT_EQ(-1.0f, p.y);
    TransformPoint(p, half.GetViewportMatrix(), Vector3(1, 1, 0));
    EXPECT_FLOAT_EQ(1.0f, p.x);
    EXPECT_FLOAT_EQ(1.0f, p.y);

    // A quarter turn swaps the axes of the clip rectangle: the right half becomes the top half.
    Matrix4 rotate;
    rotate.m[0] = 0.0f;
    rotate.m[1] = 1.0f;
    rotate.m[4] = -1.0f;
    rotate.m[5] = 0.0f;
    // The viewport is already active and follows the new transform without a further call.
    graphics.SetGlobalTransform(rotate);
    EXPECT_FLOAT_EQ(768, half.GetClipRect()[0]);
    EXPECT_FLOAT_EQ(384, half.GetClipRect()[1]);
    EXPECT_FLOAT_EQ(0, half.GetClipRect()[2]);
    EXPECT_FLOAT_EQ(1024, half.GetClipRect()[3]);
    // The global transform is the second factor, as in the camera's draw matrix; swapping the two
    // gives another result.
    const Matrix4 expected(half.GetViewportMatrix(), rotate);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected.m[i], half.GetDrawMatrix().m[i]) << i;
}

TEST(KestGraphicsViewports, ClearSettersStoreTheValueOnlyWhenEnabled)
{
    // The clear settings work without a graphics system.
    KestViewport viewport(nullptr);
    const float blue[4] = {0, 0, 1, 1};
    const float green[4] = {0, 1, 0, 1};
    viewport.SetClearColour(true, blue);
    viewport.SetClearColour(false, green);
    float colour[4];
    EXPECT_FALSE(viewport.GetClearColour(colour));
    // Switching off with green keeps the stored blue, so component 2 is still 1. The getter fills
    // in the stored value even when it answers false.
    EXPECT_FLOAT_EQ(1.0f, colour[2]);
    viewport.SetClearStencil(false, 9);
    // Starts at -1 so that the 0 below must have been written by the getter; the refused 9 is not
    // stored.
    int stencil = -1;
    EXPECT_FALSE(viewport.GetClearStencil(&stencil));
    EXPECT_EQ(0, stencil);
    viewport.SetClearDepth(true, 0.5f);
    float depth = 0.0f;
    EXPECT_TRUE(viewport.GetClearDepth(&depth));
    EXPECT_FLOAT_EQ(0.5f, depth);
}

TEST(KestGraphicsSettings, PropertiesAreVisitedInOrderAndTexPackSizeIsOnlyShown)
{
    RecordingGraphics graphics;
    graphics.SetTexPackSize(1024, 768);
    KestPropertyNameVisitor visitor;
    // In reading mode the visitor writes values back into the switches, so the visit changes the
    // graphics object, as the checks below show.
    visitor.m_bReading = true;
    graphics.VisitProperties(&visitor);
    EXPECT_EQ((std::vector<std::string>{"TexPack Size = 1024x768", "Use NPOT", "Use ETC1", "Use ATC", "Use PVR",
                                        "Use VBO", "Perform clipping", "Draw clipping stats",
                                        "Draw dirty transform stats"}),
              visitor.m_Names);
    EXPECT_EQ(TypeId('T', 'E', 'X', 'D'), visitor.m_Ids[0]);
    EXPECT_EQ(TypeId('V', 'B', 'O', ' '), visitor.m_Ids[5]);
    EXPECT_TRUE(visitor.m_BoolDefaultsMatch);
    // The size takes part only as text within a label, so the reading visitor leaves it as it was.
    EXPECT_EQ(1024, graphics.GetTexPackWidth());
    EXPECT_EQ(768, graphics.GetTexPackHeight());
    // The visitor wrote every switch: NPOT and VBO off, clipping off.
    EXPECT_FALSE(graphics.CanUseVBO());
    EXPECT_FALSE(graphics.IsPerformingClipping());

    // A capability is used only when both its setting and its support are on.
    graphics.SetUseVBO(true);
    graphics.SetCapabilities(true, false, false, false, false, true);
    EXPECT_FALSE(graphics.CanUseVBO());
    EXPECT_FALSE(graphics.CanUseNPOT());  // the reader switched the setting off
    // The fifth argument is the only one set, and it is the support that CanUseVBO() asks for. The
    // call before left it out, so the setting alone was not enough.
    graphics.SetCapabilities(false, false, false, false, true, false);
    EXPECT_TRUE(graphics.CanUseVBO());
}

TEST(KestGraphicsSettings, LightsOutsideZeroToTwoAreRefused)
{
    KestTestLog log;
    RecordingGraphics graphics;
    const float red[4] = {1, 0, 0, 1};
    // 2 is the highest light there is, so this is the last index that must still work.
    graphics.EnableLight(2);
    graphics.SetLightDiffuse(2, red);
    EXPECT_TRUE(graphics.IsLightEnabled(2));
    EXPECT_FLOAT_EQ(0.0f, graphics.GetLightDiffuse(2)[1]);
    // Setting light 2 leaves light 0 at its starting value.
    EXPECT_FLOAT_EQ(1.0f, graphics.GetLightAmbient(0)[1]);

    graphics.EnableLight(3);
    graphics.SetLightPosition(-1, red);
    EXPECT_FALSE(graphics.IsLightEnabled(3));
    // Reading a light that does not exist still gives an array that can be read, holding 0 here,
    // and not a null pointer.
    EXPECT_FLOAT_EQ(0.0f, graphics.GetLightPosition(7)[0]);
    EXPECT_TRUE(log.Contains("light 3 does not exist"));
    EXPECT_TRUE(log.Contains("light -1 does not exist"));
}

TEST(KestGraphicsUnitShapes, TablesHoldTheUnitShapesOnceBuilt)
{
    struct Expected
    {
        int type;
        int filled;
        int outline;
    };
    // Each row is type, filled vertices, outline vertices. From type 3 to 6 the counts follow the
    // number of corners n: 2n + 1 filled and n + 1 for the outline, so the pentagon has 11 and 6
    // and the last one, with 12 corners, 25 and 13. Type 8 is known but has no vertices.
    const Expected expected[] = {{0, 2, 2},   {1, 3, 0},   {2, 4, 5},   {3, 11, 6}, {4, 13, 7},
                                 {5, 17, 9},  {6, 25, 13}, {7, 36, 36}, {8, 0, 0}};
    RecordingGraphics graphics;
    // The tables are filled by Init(), so the counts are read after it.
    ASSERT_EQ(1, graphics.Init());
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.type);
        int count = -1;
        GetUnitShape(e.type, true, &count);
        EXPECT_EQ(e.filled, count);
        GetUnitShape(e.type, false, &count);
        EXPECT_EQ(e.outline, count);
    }
    int count = 0;
    // An unknown type answers null, where type 8 just has a count of 0.
    EXPECT_EQ(nullptr, GetUnitShape(9, true, &count));

    // A pentagon's outline starts at the top and closes the loop; its fill alternates
    // rim and centre and ends at the top.
    const float* outline = GetUnitShape(3, false, &count);
    EXPECT_NEAR(0.0f, outline[0], 1e-3);
    EXPECT_NEAR(1.0f, outline[1], 1e-3);
    // A vertex takes three floats, so 15 and 16 are x and y of the sixth vertex, which repeats the
    // first.
    EXPECT_NEAR(outline[0], outline[15], 1e-3);
    EXPECT_NEAR(outline[1], outline[16], 1e-3);
    const float* filled = GetUnitShape(3, true, &count);
    // Floats 3 and 4 belong to the second vertex, the centre. Float 31 is y of the eleventh and
    // last one, 10 * 3 + 1.
    EXPECT_NEAR(0.0f, filled[3], 1e-6);
    EXPECT_NEAR(0.0f, filled[4], 1e-6);
    EXPECT_NEAR(1.0f, filled[31], 1e-6);
    // Cube: the first face is the +z face of the (x, y) pair, the seventh vertex starts the -z face.
    const float* cube = GetUnitShape(7, true, &count);
    EXPECT_FLOAT_EQ(1.0f, cube[2]);
    // A face takes 6 vertices, two triangles, so 36 vertices make the six faces and vertex 6 opens
    // the second.
    EXPECT_FLOAT_EQ(-1.0f, cube[6 * 3 + 2]);
    EXPECT_FLOAT_EQ(1.0f, cube[12 * 3 + 0]);  // the (y, z) pair at +x
}

TEST(KestGraphicsThreads, NodesEnterAndLeaveLayerListsWhileTheDrawPassWalksThem)
{
    KestTestThreading threading;
    RecordingGraphics graphics;
    ASSERT_EQ(1, graphics.Init());
    KestStrongRef<KestTestDrawResource> resource(new KestTestDrawResource);
    KestRecordingRenderObject drawer;
    const int kNodes = 16;
    // Both vectors get their full size at once and never grow, so the nodes keep their addresses
    // while the lists refer to them.
    std::vector<KestTestRenderNode> stable(kNodes);
    std::vector<KestTestRenderNode> moving(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        KestSetUpDrawNode(stable[i], resource.Get(), &drawer, "stable", 29, i, 100, 100);
        // Moving nodes have no render object, so they pass through the list without adding a
        // label. The number of labels then depends on the stable nodes alone, and the loader never
        // touches m_Drawn.
        KestSetUpDrawNode(moving[i], resource.Get(), nullptr, "moving", 29, i, 100, 100);
    }

    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int round = 0; round < 300; ++round)
        {
            // Odd rounds take the nodes out and even rounds put them in at priorities 0 to 6
            // (round 8 gives 1), so they enter at different places among the stable nodes at 0 to
            // 15.
            for (int i = 0; i < kNodes; ++i)
                moving[i].SetSortPriority((round & 1) ? -1 : round % 7);
        }
        for (int i = 0; i < kNodes; ++i)
            moving[i].SetSortPriority(-1);
        // Set last, so the main loop keeps drawing until the loader has made its final change.
        done = true;
    });
    int frames = 0;
    // At least 10 frames are drawn even if the loader finishes first.
    while (!done || frames < 10)
    {
        drawer.m_Drawn.clear();
        graphics.UpdateFrame();
        // A walk upset by a node coming or going would miss a stable node or draw it twice, so
        // each frame must give exactly 16 labels.
        ASSERT_EQ(size_t(kNodes), drawer.m_Drawn.size());
        ++frames;
    }
    // The thread uses local variables by reference, so it has to end before they do. Joining also
    // settles the list before the final count of 16.
    loader.join();
    EXPECT_EQ(kNodes, graphics.GetLayerList(29)->GetCount());
}

}  // namespace
