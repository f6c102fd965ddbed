#include "KestEngine/Base/SceneGraph/KestParallax.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
template <class T>
KestStrongRef<T> Make()
{
    return KestStrongRef<T>(
        static_cast<T*>(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *T::StaticType())));
}

struct MemoryFiles
{
    MemoryFiles() { m_Mem.Init(); }
    MemFileSystem m_Mem;
};

KestTestEngineOptions OptionsWith(KestFileSystem* memory)
{
    KestTestEngineOptions options;
    options.memoryFileSystem = memory;
    return options;
}

class ParallaxTest : public ::testing::Test, protected MemoryFiles
{
protected:
    ParallaxTest() : m_Engine(OptionsWith(&m_Mem)) {}
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Engine.Init(480, 320);
        m_Parallax = Make<KestParallax>();
    }
    /// A layer under the parallax whose content spans x0..x1 and 0..100.
    KestParallaxLayer* AddLayer(float x0, float x1, float distance, bool loop, float gap = 0.0f)
    {
        return AddLayerTo(m_Parallax.Get(), x0, x1, distance, loop, gap);
    }
    static KestParallaxLayer* AddLayerTo(KestSceneNode* parallax, float x0, float x1, float distance, bool loop,
                                         float gap = 0.0f)
    {
        KestStrongRef<KestParallaxLayer> layer = Make<KestParallaxLayer>();
        layer->SetDistance(distance);
        layer->SetLooping(loop);
        layer->SetGap(gap);
        KestStrongRef<KestSceneNode> content = Make<KestSceneNode>();
        content->SetBounds(Vector3(x0, 0.0f, 0.0f), Vector3(x1, 100.0f, 0.0f));
        content->SetParent(layer.Get());
        layer->SetParent(parallax);
        return layer.Get();
    }
    float CopyX(KestParallaxLayer* layer, size_t i)
    {
        float x, y;
        layer->GetCopy(i)->GetPosition(x, y);
        return x;
    }
    float CopyY(KestParallaxLayer* layer, size_t i)
    {
        float x, y;
        layer->GetCopy(i)->GetPosition(x, y);
        return y;
    }
    void Step(float fx, float fy)
    {
        static const TypeId time('t', 'i', 'm', 'e');
        m_Parallax->SetFocalPoint(fx, fy);
        m_Parallax->HandleMessage(&time, &time);
    }

    KestTestEngine m_Engine;
    KestStrongRef<KestParallax> m_Parallax;
};

TEST_F(ParallaxTest, LoopingLayerCoversTheScreenWithNamedCopies)
{
    KestParallaxLayer* layer = AddLayer(0.0f, 300.0f, 100.0f, true, 20.0f);
    m_Parallax->BuildLayers();
    ASSERT_EQ(m_Parallax->GetLayerCount(), 1u);
    EXPECT_FLOAT_EQ(layer->GetWidth(), 300.0f);
    ASSERT_EQ(layer->GetCopyCount(), 3u);
    const char* names[] = {"til0", "til1", "til2"};
    for (size_t i = 0; i < 3; ++i)
    {
        char text[5];
        FourCCToString(layer->GetCopy(i)->GetName().code, text);
        EXPECT_STREQ(text, names[i]);
        EXPECT_EQ(layer->GetCopy(i)->GetParent(), layer);
        EXPECT_EQ(layer->GetCopy(i)->GetChildCount(), 1);
        EXPECT_FLOAT_EQ(CopyX(layer, i), 320.0f * float(i));  // first placed with the gap
    }
    EXPECT_EQ(layer->GetChildCount(), 3);  // the content moved into copy 0

    Step(450.0f, 0.0f);
    EXPECT_FLOAT_EQ(CopyX(layer, 0), -150.0f);
    EXPECT_FLOAT_EQ(CopyX(layer, 1), 150.0f);
    EXPECT_FLOAT_EQ(CopyX(layer, 2), 450.0f);
}

TEST_F(ParallaxTest, DistanceScalesTheMotion)
{
    KestParallaxLayer* still = AddLayer(0.0f, 300.0f, 0.0f, false);
    KestParallaxLayer* half = AddLayer(0.0f, 300.0f, 50.0f, false);
    KestParallaxLayer* full = AddLayer(0.0f, 300.0f, 100.0f, false);
    m_Parallax->BuildLayers();
    EXPECT_EQ(full->GetCopyCount(), 1u);
    Step(1000.0f, 10.0f);
    EXPECT_FLOAT_EQ(CopyX(still, 0), 0.0f);
    EXPECT_FLOAT_EQ(CopyX(full, 0), -1000.0f);  // not wrapped without Loop
    EXPECT_FLOAT_EQ(CopyX(half, 0), -500.0f);
    EXPECT_FLOAT_EQ(CopyY(half, 0), -5.0f);
}

TEST_F(ParallaxTest, LoopingLayerWithoutWidthGetsOneUnwrappedCopy)
{
    KestParallaxLayer* layer = AddLayer(5.0f, 5.0f, 100.0f, true);
    m_Parallax->BuildLayers();
    EXPECT_FLOAT_EQ(layer->GetWidth(), 0.0f);
    ASSERT_EQ(layer->GetCopyCount(), 1u);
    Step(450.0f, 0.0f);
    EXPECT_FLOAT_EQ(CopyX(layer, 0), -450.0f);
}

// A damaged file can give content a width so small (or a screen so wide) that covering the
// screen would take more copies than memory holds, or more than an int counts.
TEST_F(ParallaxTest, CopiesStopAtSixtyFourAndTheCapIsLogged)
{
    struct Case
    {
        const char* what;
        float x0, x1;       // the content's extent in x
        float screen;       // the parallax's own width (0: the graphics screen, 480)
        size_t copies;
        bool logged;
    };
    const Case cases[] = {
        {"content without width at the origin keeps the smallest normal float as its width", 0.0f, 0.0f, 0.0f, 64, true},
        {"content a thousandth of the screen", 0.0f, 0.48f, 0.0f, 64, true},
        {"a screen wider than floats count", 0.0f, 300.0f, FLT_MAX, 64, true},
        {"narrow content that a screen needs many copies of", 0.0f, 10.0f, 0.0f, 49, false},
        {"the last count that needs no cap", 0.0f, 7.62f, 0.0f, 64, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KestTestLog log;
        KestStrongRef<KestParallax> parallax = Make<KestParallax>();
        if (c.screen > 0.0f)
            parallax->SetBounds(Vector3(-c.screen, 0.0f, 0.0f), Vector3(c.screen, 0.0f, 0.0f));
        KestParallaxLayer* layer = AddLayerTo(parallax.Get(), c.x0, c.x1, 100.0f, true);
        parallax->BuildLayers();
        ASSERT_EQ(layer->GetCopyCount(), c.copies);
        EXPECT_EQ(log.Contains("copies to cover a screen"), c.logged);
        layer->Update(450.0f, 0.0f);
        EXPECT_TRUE(std::isfinite(CopyX(layer, c.copies - 1)));
    }
}

size_t CountNodes(KestSceneNode* node)
{
    size_t count = 1;
    for (int i = 0; i < node->GetChildCount(); ++i)
        count += CountNodes(node->GetChild(i));
    return count;
}

// A layer's content may hold a parallax scene. Copying the content reads it back from a node
// file, which builds the inner scene again around the copies it already has: without a limit
// every further copy of the outer layer holds twice the nodes of the one before.
TEST_F(ParallaxTest, NestedScenesAddABoundedNumberOfNodes)
{
    KestTestLog log;
    KestStrongRef<KestParallax> inner = Make<KestParallax>();
    KestParallaxLayer* innerLayer = AddLayerTo(inner.Get(), 0.0f, 16.0f, 50.0f, true);
    inner->BuildLayers();
    ASSERT_EQ(innerLayer->GetCopyCount(), 31u);  // 480 / 16 + 1: a valid scene is built in full

    KestParallaxLayer* outer = AddLayer(0.0f, 48.0f, 100.0f, true);
    inner->SetParent(outer);  // without bounds of its own: the other content sets the width
    m_Parallax->BuildLayers();
    EXPECT_FLOAT_EQ(outer->GetWidth(), 48.0f);
    EXPECT_GE(outer->GetCopyCount(), 2u);
    EXPECT_LT(outer->GetCopyCount(), 11u);  // 480 / 48 + 1 copies would hold 2^10 times the first
    EXPECT_LT(CountNodes(outer), 2500u);
    EXPECT_TRUE(log.Contains("parallax copies may add"));
}

TEST_F(ParallaxTest, ReadingFromANodeFileBuildsTheLayersAndJoinsTimerTwo)
{
    AddLayer(0.0f, 300.0f, 100.0f, true);
    KestStrongRef<KestSceneNode> read = m_Parallax->Copy();  // through a binary node file
    ASSERT_TRUE(read);
    KestParallax* copy = NodeCast<KestParallax>(read.Get());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->GetLayerCount(), 1u);
    EXPECT_EQ(copy->GetLayer(0)->GetCopyCount(), 3u);
    EXPECT_EQ(copy->GetTimer(), m_Engine.GetTimer(2));
}

TEST_F(ParallaxTest, TimerChoice)
{
    m_Parallax->SetTimer(40);
    EXPECT_EQ(m_Parallax->GetTimer(), m_Engine.GetTimer(0));
    m_Parallax->SetTimer(7);
    EXPECT_EQ(m_Parallax->GetTimer(), m_Engine.GetTimer(7));
}
} // namespace
