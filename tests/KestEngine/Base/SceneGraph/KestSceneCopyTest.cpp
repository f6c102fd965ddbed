// A kept scene-graph copy: made once from a prototype, used, restored to what a new copy of
// the prototype holds, without allocating. The prototypes are the sample game's character
// scene graphs in data/, loaded as a behaviour definition loads them (read, then paused), on
// sprite sheets read from their real files. A used copy is changed the ways a character's
// behaviours change theirs (direction nodes taken off, scaled, moved in depth, mirrored,
// animations stopped and sped up, frames and times moved on, hidden, faded, tinted, re-sorted,
// played, locator nodes made); after Restore it must read exactly as a new Copy does, its
// run state, draw-list place, timer binding and world state included.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestSceneCopy.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestSpriteTestSupport.h"
#include "tests/Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

/// Writes every property of a subtree as text, with the state a copy does not write: run
/// state, parent, listener, world matrix, visibility and opacity, bounds centre and radius,
/// and for a sprite its animation time, frame step, timer binding and draw-list place.
class SceneCopyImageWriter : public PropertyVisitor
{
public:
    bool IsReading() override { return false; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId* id, const char*, const char*, char* value) override { Put(id, value); }
    void VisitString(const TypeId* id, const char*, const char*, KestString* value) override
    {
        Put(id, value->CStr());
    }
    void VisitBool(const TypeId* id, const char*, const char*, bool* value, bool, bool) override
    {
        Put(id, *value ? "1" : "0");
    }
    void VisitInt8(const TypeId* id, const char*, const char*, int8_t* v, int8_t, int8_t, int8_t, int8_t) override
    {
        Put(id, std::to_string(*v).c_str());
    }
    void VisitUInt8(const TypeId* id, const char*, const char*, uint8_t* v, uint8_t, uint8_t, uint8_t,
                    uint8_t) override
    {
        Put(id, std::to_string(*v).c_str());
    }
    void VisitInt32(const TypeId* id, const char*, const char*, int32_t* v, int32_t, int32_t, int32_t,
                    int32_t) override
    {
        Put(id, std::to_string(*v).c_str());
    }
    void VisitUInt32(const TypeId* id, const char*, const char*, uint32_t* v, uint32_t, uint32_t, uint32_t,
                     uint32_t) override
    {
        Put(id, std::to_string(*v).c_str());
    }
    void VisitInt64(const TypeId* id, const char*, const char*, int64_t* v, int64_t, int64_t, int64_t,
                    int64_t) override
    {
        Put(id, std::to_string(*v).c_str());
    }
    void VisitUInt64(const TypeId* id, const char*, const char*, uint64_t* v, uint64_t, uint64_t, uint64_t,
                     uint64_t) override
    {
        Put(id, std::to_string(*v).c_str());
    }
    void VisitFloat(const TypeId* id, const char*, const char*, float* v, float, float, float, float) override
    {
        Put(id, Number(*v).c_str());
    }
    void VisitByteCount(const TypeId* id, const char*, const char*, uint64_t* v, uint64_t, uint64_t, uint64_t,
                        uint64_t) override
    {
        Put(id, std::to_string(*v).c_str());
    }
    void VisitTime(const TypeId* id, const char*, const char*, int64_t* v, int64_t, int64_t, int64_t) override
    {
        Put(id, std::to_string(*v).c_str());
    }
    void VisitChildNode(const char* name, KestNode* node) override
    {
        m_Text += std::string("\n<") + name + " ";
        if (KestSceneNode* scene = AsSceneNode(node))
            Write(scene);
        m_Text += ">";
    }
    void VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) override {}
    void VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*) override {}
    void VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*) override {}

    void Write(KestSceneNode* node)
    {
        char type[5];
        FourCCToString(node->GetType()->code, type);
        m_Text += std::string("type=") + type + " state=" + std::to_string(node->GetState()) +
                  " parented=" + (node->GetParent() ? "1" : "0") +
                  " listener=" + (node->GetListener() ? "1" : "0") + " worldVisible=" +
                  (node->IsWorldVisible() ? "1" : "0") + " worldOpacity=" + Number(node->GetWorldOpacity()) +
                  " radius=" + Number(node->GetBoundsRadius()) + " centre=" + Number(node->GetBoundsCentre()[0]) +
                  "," + Number(node->GetBoundsCentre()[1]) + " world=";
        const Matrix4& world = node->GetWorldMatrix();
        for (int i = 0; i < 16; ++i)
            m_Text += Number(world.m[i]) + ",";
        if (KestSpriteHandle* sprite = AsSpriteHandle(node))
        {
            m_Text += " time=" + Number(sprite->GetAnimationTime()) + " step=" +
                      std::to_string(sprite->GetFrameStep()) + " timer=" + (sprite->GetBoundTimer() ? "1" : "0") +
                      " listed=" + (sprite->IsInLayerList() ? "1" : "0") +
                      " drawn=" + Number(sprite->GetLastDrawTime()) + " cull=" +
                      (sprite->IsCullEnabled() ? "1" : "0");
            if (SpriteInfo* sheet = sprite->GetSheet())
                m_Text += std::string(" looping=") + (sheet->Looping ? "1" : "0") +
                          " return=" + (sheet->ReturnToStart ? "1" : "0");
        }
        m_Text += " ";
        node->VisitProperties(this);
    }

    std::string m_Text;

private:
    static std::string Number(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.6g", double(value));
        return text;
    }
    void Put(const TypeId* id, const char* value)
    {
        char name[5];
        FourCCToString(id->code, name);
        m_Text += std::string(name) + "=" + (value ? value : "") + " ";
    }
};

std::string SceneCopyImage(KestSceneNode* node)
{
    SceneCopyImageWriter writer;
    writer.Write(node);
    return writer.m_Text;
}

/// Every node of a subtree, depth first.
void SceneCopyCollect(KestSceneNode* node, std::vector<KestSceneNode*>& out)
{
    out.push_back(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        SceneCopyCollect(node->GetChild(i), out);
}

/// A handle's instance that keeps nothing of what it is told (the recording one grows its lists).
class SceneCopyQuietInstance : public KestSpriteInstance
{
public:
    void Rebuild(int) override {}
    void SetPivot(float, float) override {}
    void SetPixelMode(bool) override {}
};

class SceneCopyQuietSheet : public KestTestSpriteSheet
{
public:
    KestSpriteInstance* CreateInstance(KestSpriteHandle*) override { return new SceneCopyQuietInstance(); }
};

/// The sample's data/ (the tests run in tests/), with sprite sheets read from their files.
class KestSceneCopyTest : public KestEngineFixture<KestSpriteTestGraphics<SceneCopyQuietSheet>, ::testing::Test>
{
protected:
    KestSceneCopyTest() : KestEngineFixture(std::filesystem::absolute("../data").lexically_normal().string()) {}

    void SetUp() override
    {
        if (!NodeTypeRegistry<KestNode>::Instance().Find(*KestSceneNode::StaticType()))
            KestSceneNode::RegisterType();
        if (!NodeTypeRegistry<KestNode>::Instance().Find(*KestSpriteHandle::StaticType()))
            RegisterSpriteTypes();
        KestEngineFixture::SetUp();
    }
    void AfterSetUp() override { KestRecordingTexture::s_Defer = false; }
    void BeforeTearDown() override
    {
        for (KestSceneNode& prototype : m_Prototypes)
            prototype.RemoveAllChildren();
    }

    /// The file read into a prototype root as a behaviour definition reads it.
    KestSceneNode* Prototype(const char* path)
    {
        KestSceneNode* root = &m_Prototypes[m_Used++];
        EXPECT_EQ(root->LoadXml(path), 1) << path;
        root->Pause();
        return root;
    }

    /// A copy as a character uses it: played under a parent, with each top-level node taken
    /// off and one put back, and every node and sprite changed.
    void Use(KestSceneNode* root, KestSceneNode* parent)
    {
        root->SetParent(parent);
        root->Play();
        std::vector<KestSceneNode*> nodes;
        SceneCopyCollect(root, nodes);
        for (KestSceneNode* node : nodes)
        {
            KestSpriteHandle* sprite = AsSpriteHandle(node);
            node->SetScale(-0.5f, 0.75f);
            node->SetPosition(3.0f, -4.0f, 7.0f);
            node->SetRotationDegrees(30.0f);
            node->SetOpacity(0.25f);
            KestSceneNode::SetVisible(node, false);
            node->SetListener(parent);
            if (sprite)
            {
                sprite->GetLocatorNode("RightArmSocket");
                sprite->SetAnimationSpeed(9.0f);
                sprite->SetCurrentFrame(3);
                sprite->SetAnimationTime(0.7f);
                sprite->SetPlaybackMode(kSpritePingPongLoop);
                sprite->SetPivot(1.0f, 1.0f);
                sprite->SetTintColour(0.5f, 0.5f, 0.5f, 0.5f);
                sprite->SetLastDrawTime(42.0f);
                sprite->SetAutoAnimate(false);
                sprite->SetCullEnabled(false);
            }
        }
        root->UpdateDepthSort();
        root->StopSpriteAnimationsRecursive();
        root->OffsetDepth(5);
        // The top-level nodes leave (paused, as the direction nodes of a creature do); the
        // last comes back, at the end.
        std::vector<KestStrongRef<KestSceneNode>> held;
        while (root->GetChildCount() > 0)
        {
            held.emplace_back(root->GetChild(0));
            held.back()->Pause();
            held.back()->SetParent(nullptr);
        }
        held.back()->SetParent(root);
        root->Play();
        // A behaviour leaving takes the root off and stops it.
        root->SetParent(nullptr);
        root->Stop();
    }

    KestSceneNode m_Prototypes[8];
    int m_Used = 0;
};

const char* const kSceneCopyPrototypes[] = {
    "Character//DabbetHunter//Body.xml",        // a sprite with a locator
    "Character//Dabbets//DabbetBuck//Run.xml",  // eight direction nodes
    "Character//Dabbets//DabbetBuck//Death.xml",
    "Character//Dabbets//EggPlant//Run.xml",
};

TEST_F(KestSceneCopyTest, ARestoredCopyReadsAsANewCopyWhateverItsUseChanged)
{
    for (const char* path : kSceneCopyPrototypes)
    {
        SCOPED_TRACE(path);
        KestSceneNode* prototype = Prototype(path);
        ASSERT_GT(prototype->GetChildCount(), 0);
        KestSceneNode owner;
        KestSceneCopy kept;
        ASSERT_TRUE(kept.Make(prototype));
        KestSceneNode* root = kept.GetRoot();
        const std::string prototypeImage = SceneCopyImage(prototype);

        for (int use = 0; use < 2; ++use)
        {
            Use(root, &owner);
            kept.Park();
            ASSERT_TRUE(kept.Restore(prototype));
            EXPECT_EQ(kept.GetRoot(), root);  // the same nodes

            // A new copy as a character gets it; a locator node a behaviour asked for before
            // is asked for again at once, so the new copy is given it too.
            KestStrongRef<KestSceneNode> fresh = prototype->Copy();
            ASSERT_TRUE(fresh);
            std::vector<KestSceneNode*> nodes;
            SceneCopyCollect(fresh.Get(), nodes);
            for (KestSceneNode* node : nodes)
                if (KestSpriteHandle* sprite = AsSpriteHandle(node))
                    sprite->GetLocatorNode("RightArmSocket");
            EXPECT_EQ(SceneCopyImage(root), SceneCopyImage(fresh.Get())) << "use " << use;
            fresh.Reset();
        }
        EXPECT_EQ(SceneCopyImage(prototype), prototypeImage);  // the prototype is not touched
        ASSERT_EQ(owner.GetChildCount(), 0);
    }
}

TEST_F(KestSceneCopyTest, RestoringAndParkingAllocateNothing)
{
    const size_t nodes[] = {3, 17, 17, 0};  // the hunter's root, main and body; a creature's 1 + 8 x 2
    for (size_t p = 0; p < sizeof(nodes) / sizeof(nodes[0]); ++p)
    {
        SCOPED_TRACE(kSceneCopyPrototypes[p]);
        KestSceneNode* prototype = Prototype(kSceneCopyPrototypes[p]);
        KestSceneNode owner;
        KestSceneCopy kept;
        ASSERT_TRUE(kept.Make(prototype));
        if (nodes[p] > 0)
        {
            EXPECT_EQ(kept.GetNodeCount(), nodes[p]);
        }
        Use(kept.GetRoot(), &owner);  // the first use makes the locator nodes
        ASSERT_TRUE(kept.Restore(prototype));

        for (int use = 0; use < 3; ++use)
        {
            Use(kept.GetRoot(), &owner);
            const uint64_t before = KestAllocationCount();
            kept.Park();
            const bool restored = kept.Restore(prototype);
            EXPECT_EQ(KestAllocationCount() - before, 0u) << "use " << use;
            EXPECT_TRUE(restored);
        }
    }
}

TEST_F(KestSceneCopyTest, AParkedCopyIsInNoDrawList)
{
    KestSceneNode* prototype = Prototype("Character//DabbetHunter//Body.xml");
    KestSceneCopy kept;
    ASSERT_TRUE(kept.Make(prototype));
    KestSceneNode* root = kept.GetRoot();
    root->Play();
    KestSpriteHandle* body = AsSpriteHandle(root->GetChild(0)->GetChild(0));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->IsInLayerList());
    kept.Park();
    EXPECT_FALSE(body->IsInLayerList());
}

TEST_F(KestSceneCopyTest, AChangedPrototypeOrANodeClassThatKeepsItsOwnStateIsRefused)
{
    KestSceneNode* prototype = Prototype("Character//Dabbets//DabbetBuck//Run.xml");
    KestSceneCopy kept;
    ASSERT_TRUE(kept.Make(prototype));

    // Loaded again from another file: other sprites.
    prototype->RemoveAllChildren();
    ASSERT_EQ(prototype->LoadXml("Character//Dabbets//DabbetBuck//Stand.xml"), 1);
    prototype->Pause();
    EXPECT_FALSE(kept.Restore(prototype));

    // A child less.
    ASSERT_TRUE(kept.Make(prototype));
    prototype->GetChild(7)->SetParent(nullptr);
    EXPECT_FALSE(kept.Restore(prototype));

    // A node of a class that does not restore its own state (a button).
    KestSceneNode mixed;
    KestStrongRef<KestSceneNode> plain(new KestSceneNode());
    plain->m_bManaged = true;
    plain->m_bHeapOwned = true;
    plain->SetParent(&mixed);
    if (!NodeTypeRegistry<KestNode>::Instance().Find(*KestButton::StaticType()))
    {
        ASSERT_TRUE(KestButton::RegisterType());
    }
    KestStrongRef<KestSceneNode> button(static_cast<KestSceneNode*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestButton::StaticType())));
    ASSERT_TRUE(button);
    button->SetParent(plain.Get());
    ASSERT_TRUE(kept.Make(&mixed));
    EXPECT_FALSE(kept.Restore(&mixed));
    mixed.RemoveAllChildren();
}

} // namespace
