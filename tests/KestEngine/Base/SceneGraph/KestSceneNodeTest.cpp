// The scene node: world transforms, visibility and opacity down the tree, bounds, the
// messages, state propagation, the tree operations, the child-count protocol of
// VisitProperties, deep copies (also beyond the first copy block) and draw order.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// This is the largest finite float. CalculateBounds starts from an inverted box, with the low
// corner at +kBig and the high corner at -kBig, so the first real corner merged in replaces both;
// a tree with nothing to merge hands the inverted box back.
const float kBig = 3.4028235e38f;

/// A stand-in render node: keeps a sort priority and a render layer.
class RenderTestNode : public KestSceneNode
{
public:
    // Make passes the StaticType() declared here to the registry, and the FindChild tests filter
    // by it, so each node class in these tests needs a type code of its own.
    KEST_DECLARE_NODE_TYPE('r', 't', 'n', 'd')
    bool IsRenderNode() const override { return true; }
    int GetSortPriority() const override { return m_Priority; }
    void SetSortPriority(int priority) override { m_Priority = priority; }
    void SetRenderLayer(int layer) override { m_Layer = layer; }
    // The start value of -1 differs from the priorities the depth tests expect, so a test can tell
    // "no priority was written" from a computed one, as after SetDepth(0).
    int m_Priority = -1;
    int m_Layer = -1;
};

/// Records what reaches it; can keep one child out of state propagation.
class RecordingNode : public KestSceneNode
{
public:
    // The three overrides call the base version or decide by pointer only, so the node behaves
    // like a plain scene node as long as m_Blocked stays null.
    KEST_DECLARE_NODE_TYPE('r', 'c', 'n', 'd')
    void Stop() override
    {
        // The parent's state is read before the base Stop runs, so the record shows what the
        // parent's state was when the call reached this node. A node with no parent records -1.
        KestSceneNode* parent = GetParent();
        m_ParentStateAtStop = parent ? parent->GetState() : -1;
        KestSceneNode::Stop();
    }
    void Reset() override
    {
        ++m_Resets;
        KestSceneNode::Reset();
    }
    bool ShouldPropagateState(KestSceneNode* child, int newState) override
    {
        (void)newState;
        // The answer depends only on which child is asked about, never on the new state, so a
        // blocked child is left out of Play, Pause and Stop alike.
        return child != m_Blocked;
    }
    // The value -2 means Stop was never called here, which keeps that case apart from -1, a Stop
    // on a node with no parent.
    int m_ParentStateAtStop = -2;
    int m_Resets = 0;
    KestSceneNode* m_Blocked = nullptr;
};

/// A reader stand-in: answers a chosen child count and records the child requests.
class CountingVisitor : public PropertyVisitor
{
public:
    // One class plays both sides: with m_bReading true the node asks it for a child count, and
    // with false it is handed the node's own children.
    bool IsReading() override { return m_bReading; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId*, const char*, const char*, char*) override {}
    void VisitString(const TypeId*, const char*, const char*, KestString*) override {}
    void VisitBool(const TypeId*, const char*, const char*, bool*, bool, bool) override {}
    void VisitInt8(const TypeId*, const char*, const char*, int8_t*, int8_t, int8_t, int8_t, int8_t) override {}
    void VisitUInt8(const TypeId*, const char*, const char*, uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t) override {}
    // Only the child count, asked for under the id "numc", gets an answer, and only while reading.
    // Any other integer keeps the value the node already had, so a read pass through this visitor
    // changes nothing else by itself.
    void VisitInt32(const TypeId* id, const char*, const char*, int32_t* value, int32_t, int32_t, int32_t,
                    int32_t) override
    {
        if (m_bReading && id->code == KestFourCC("numc"))
            *value = m_Count;
    }
    void VisitUInt32(const TypeId*, const char*, const char*, uint32_t*, uint32_t, uint32_t, uint32_t,
                     uint32_t) override
    {
    }
    void VisitInt64(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t, int64_t) override {}
    void VisitUInt64(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t,
                     uint64_t) override
    {
    }
    // The id is recorded in the order of the calls, and the value is left alone in both
    // directions. That makes m_Floats a list of which float properties a node presents and in what
    // sequence.
    void VisitFloat(const TypeId* id, const char*, const char*, float*, float, float, float, float) override
    {
        m_Floats.push_back(id->code);
    }
    void VisitByteCount(const TypeId*, const char*, const char*, uint64_t*, uint64_t, uint64_t, uint64_t,
                        uint64_t) override
    {
    }
    void VisitTime(const TypeId*, const char*, const char*, int64_t*, int64_t, int64_t, int64_t) override {}
    // The request is recorded but no node is created or attached, so a node that reads through
    // this visitor ends up with no children whatever count it was given. The name is copied into a
    // string, so it must not be null.
    void VisitChildNode(const char* name, KestNode* node) override
    {
        m_Names.push_back(name);
        m_Nodes.push_back(node);
    }
    void VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) override {}
    void VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*) override {}
    void VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*) override {}

    bool m_bReading = true;
    int32_t m_Count = 0;
    std::vector<std::string> m_Names;
    // These are plain pointers that hold no reference. They are only good for comparing while the
    // test itself keeps the nodes alive.
    std::vector<KestNode*> m_Nodes;
    std::vector<uint32_t> m_Floats;
};

/// A scene-node class nobody registers.
class Unregistered : public KestSceneNode
{
public:
    // RegisterTypesOnce leaves this class out on purpose, so Make cannot build it. The copy test
    // uses it as a child that can be written but not created again.
    KEST_DECLARE_NODE_TYPE('u', 'n', 'r', 'g')
};

// SetUp calls this before every test, while the registry is a single shared instance. The static
// flag outlives the fixture objects, so the types are registered once per process however many
// tests run.
void RegisterTypesOnce()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    KestSceneNode::RegisterType();
    RegisterSceneNodeType<RenderTestNode>();
    RegisterSceneNodeType<RecordingNode>();
}

// A name has two words, the four-character code and the extra word. The extra word is set to zero
// here, so two names built from the same text compare equal. Shorter names are padded with spaces
// to four characters, as in "a   ".
TypeId NodeName(const char* four)
{
    TypeId id;
    id.FourCCFromString(four);
    id.extra = 0;
    return id;
}

// The node comes from the type registry, the same way nodes are made when a tree is read back. T
// must be registered first, because the result is used at once without a null check, and the
// static_cast relies on T's type code creating a T.
template <class T>
KestStrongRef<T> Make(const char* name, KestSceneNode* parent = nullptr)
{
    KestStrongRef<T> node(static_cast<T*>(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *T::StaticType())));
    node->SetName(NodeName(name));
    // Once the parent is set, its child list holds the node as well. The caller may then drop the
    // returned reference and the node lives on in the tree.
    if (parent)
        node->SetParent(parent);
    return node;
}

class SceneNodeTest : public ::testing::Test
{
protected:
    // The memory file system is initialised before it is installed as the global one, since Copy
    // and Image both work through it. The previous one is kept so that TearDown can put it back.
    void SetUp() override
    {
        RegisterTypesOnce();
        m_Mem.Init();
        m_PreviousMem = SetMemFileSystem(&m_Mem);
    }
    // m_Mem dies with the fixture, so the global pointer must stop referring to it here. This also
    // undoes the null file system that CopyFailsCleanly installs.
    void TearDown() override { SetMemFileSystem(m_PreviousMem); }

    /// The binary image of a tree: equal images mean equal types, names, properties and children.
    std::string Image(KestSceneNode* root)
    {
        // The block is 4 << 20 = 4194304 bytes. It has a fixed size, so it must be large enough
        // for the biggest tree a test passes in, which is the one with 1641 nodes.
        std::vector<char> block(4 << 20);
        FileHandle h = m_Mem.OpenMemory(block.data(), uint32_t(block.size()));
        BinaryNodeWriter writer;
        writer.SetFile(h, &m_Mem);
        writer.VisitChildNode("root", root);
        // The write position after the last node is the length of the image. It has to be read
        // while the file is still open, before the writer and then the handle are closed.
        const int32_t length = m_Mem.Tell(&h);
        writer.Close();
        m_Mem.Close(&h);
        // The length is passed explicitly because the image is binary: building the string from a
        // bare pointer would cut it at the first zero byte.
        return std::string(block.data(), size_t(length));
    }

    MemFileSystem m_Mem;
    KestFileSystem* m_PreviousMem = nullptr;
};

// Row r occupies elements r * 4 to r * 4 + 3, and row 3 holds the position. The comparison allows
// 1e-5 because the sine and cosine of an angle such as 90 degrees are not exact in floats.
void ExpectRow(const Matrix4& m, int row, float x, float y, float z, float w)
{
    EXPECT_NEAR(m.m[row * 4 + 0], x, 1e-5f) << "row " << row;
    EXPECT_NEAR(m.m[row * 4 + 1], y, 1e-5f) << "row " << row;
    EXPECT_NEAR(m.m[row * 4 + 2], z, 1e-5f) << "row " << row;
    EXPECT_NEAR(m.m[row * 4 + 3], w, 1e-5f) << "row " << row;
}
} // namespace

// ---------------------------------------------------------------------------
// Transforms
// ---------------------------------------------------------------------------

TEST_F(SceneNodeTest, RootWorldMatrixIsItsOwnScaledOffsetTransform)
{
    // Side (0, 1) times 2 gives row 0 as (0, 2), and up (-1, 0) times 3 gives row 1 as (-3, 0).
    // The offset of 1 along side moves y from 20 to 21; had it followed the scaled row, y would be
    // 22.
    KestSceneNode node;
    node.SetRotationDegrees(90.0f);  // side (0, 1), up (-1, 0)
    node.SetScale(2.0f, 3.0f);
    node.SetOffset(Vector3(1.0f, 0.0f, 0.0f));
    node.SetPosition(10.0f, 20.0f, 0.0f);
    const Matrix4& world = node.GetWorldMatrix();
    ExpectRow(world, 0, 0.0f, 2.0f, 0.0f, 0.0f);
    ExpectRow(world, 1, -3.0f, 0.0f, 0.0f, 0.0f);
    ExpectRow(world, 2, 0.0f, 0.0f, 1.0f, 0.0f);
    ExpectRow(world, 3, 10.0f, 21.0f, 0.0f, 1.0f);  // offset runs along the unscaled side row
    EXPECT_FALSE(node.IsWorldDirty());
}

TEST_F(SceneNodeTest, ChildWorldMatrixComposesWithItsParents)
{
    KestStrongRef<KestSceneNode> parent = Make<KestSceneNode>("prnt");
    KestStrongRef<KestSceneNode> child = Make<KestSceneNode>("chld", parent.Get());
    KestStrongRef<KestSceneNode> grandchild = Make<KestSceneNode>("gkid", child.Get());
    parent->SetPosition(100.0f, 0.0f, 0.0f);
    parent->SetScale(2.0f);
    child->SetPosition(1.0f, 0.0f, 0.0f);
    grandchild->SetPosition(0.0f, 5.0f, 0.0f);
    // The parent's scale applies to everything below it: x is 100 + 2 * 1 = 102 and y is 2 * 5 =
    // 10.
    const float* p = grandchild->GetWorldPosition();
    EXPECT_FLOAT_EQ(p[0], 102.0f);
    EXPECT_FLOAT_EQ(p[1], 10.0f);
    EXPECT_FALSE(parent->IsWorldDirty());  // reading a descendant brings the ancestors up to date

    // A change above marks the whole subtree, and the next read follows it.
    parent->SetPosition(0.0f, 0.0f, 0.0f);
    // The dirty flags are checked before the next read, because GetWorldPosition would bring the
    // node up to date and clear the world flag.
    EXPECT_TRUE(grandchild->IsWorldDirty());
    EXPECT_TRUE(grandchild->IsBoundsDirty());
    EXPECT_FLOAT_EQ(grandchild->GetWorldPosition()[0], 2.0f);
}

TEST_F(SceneNodeTest, EqualSettersMarkNothing)
{
    KestStrongRef<KestSceneNode> parent = Make<KestSceneNode>("prnt");
    KestStrongRef<KestSceneNode> child = Make<KestSceneNode>("chld", parent.Get());
    parent->SetPosition(1.0f, 2.0f, 3.0f);
    parent->SetScale(2.0f);
    parent->SetOffset(Vector3(1.0f, 1.0f, 1.0f));
    // Both reads clear the flags and bring the parent up to date too, so a flag seen further down
    // can only come from the setters under test.
    child->GetWorldMatrix();
    child->GetWorldBounds();
    ASSERT_FALSE(child->IsWorldDirty());
    ASSERT_FALSE(child->IsBoundsDirty());

    // The counter is shared by all scene nodes and keeps running across tests, so only the
    // difference from this snapshot means anything.
    const uint32_t updates = KestSceneNode::GetWorldUpdateCount();
    parent->SetPosition(1.0f, 2.0f, 3.0f);
    // The two-component form leaves z alone: with z at 3 this still counts as equal. The
    // two-component SetScale differs, since it sets z to 1.
    parent->SetPosition(1.0f, 2.0f);
    parent->SetScale(2.0f);
    parent->SetScale(2.0f, 2.0f, 2.0f);
    parent->SetOffset(Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(child->IsWorldDirty());
    EXPECT_FALSE(child->IsBoundsDirty());
    child->GetWorldMatrix();
    EXPECT_EQ(KestSceneNode::GetWorldUpdateCount(), updates);

    parent->SetScale(2.0f, 2.0f);  // compares with (2, 2, 1): z changes
    EXPECT_TRUE(child->IsWorldDirty());
    EXPECT_EQ(parent->GetScale()[2], 1.0f);
    child->GetWorldMatrix();
    EXPECT_EQ(KestSceneNode::GetWorldUpdateCount(), updates + 2);  // the child and its parent
}

TEST_F(SceneNodeTest, ZeroLengthRowStaysZeroWhileTheOthersAreNormalised)
{
    KestSceneNode node;
    // These pointers lead straight into the node's own data, so writing through them bypasses the
    // setters and their marking. MarkTransformDirty must follow, or the next read would return the
    // old world matrix.
    float* side = node.GetVectorProperty(TypeId("side"));
    float* up = node.GetVectorProperty(TypeId("up  "));
    side[0] = side[1] = side[2] = 0.0f;
    up[1] = 4.0f;
    node.MarkTransformDirty();
    // Updating the world matrix normalises the rows of the local matrix in place, which is why the
    // local matrix is checked afterwards. The up row (0, 4, 0) becomes (0, 1, 0), while the zero
    // side row has no length to divide by and stays zero.
    node.GetWorldMatrix();
    ExpectRow(*node.GetLocalMatrix(), 0, 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectRow(*node.GetLocalMatrix(), 1, 0.0f, 1.0f, 0.0f, 0.0f);
}

TEST_F(SceneNodeTest, VectorPropertiesPointAtTheirFields)
{
    KestSceneNode node;
    EXPECT_EQ(node.GetVectorProperty(TypeId("scal")), node.GetScale());
    EXPECT_EQ(node.GetVectorProperty(TypeId("pos ")), node.GetPosition());
    EXPECT_EQ(node.GetVectorProperty(TypeId("offs")), node.GetOffset());
    // Side, up and direction are the first three rows of the local matrix, starting at elements 0,
    // 4 and 8. The returned pointers address the live storage, not copies, and an unknown code
    // gives null.
    EXPECT_EQ(node.GetVectorProperty(TypeId("side")), &node.GetLocalMatrix()->m[0]);
    EXPECT_EQ(node.GetVectorProperty(TypeId("up  ")), &node.GetLocalMatrix()->m[4]);
    EXPECT_EQ(node.GetVectorProperty(TypeId("dir ")), &node.GetLocalMatrix()->m[8]);
    EXPECT_EQ(node.GetVectorProperty(TypeId("posx")), nullptr);
}

TEST_F(SceneNodeTest, RotationAndLocalMatrix)
{
    KestSceneNode node;
    node.SetPosition(1.0f, 2.0f, 3.0f);
    // Negative zero must give the same unrotated axes as zero, and setting the rotation must leave
    // the position row as it was.
    node.SetRotationDegrees(-0.0f);
    ExpectRow(*node.GetLocalMatrix(), 0, 1.0f, 0.0f, 0.0f, 0.0f);
    ExpectRow(*node.GetLocalMatrix(), 3, 1.0f, 2.0f, 3.0f, 1.0f);

    // A fresh Matrix4 is the identity, so only the two changed elements differ from it.
    // SetLocalMatrix takes the scale from the row lengths, 2 and 3. The world matrix applies it to
    // the normalised rows, so row 0 has length 2 and not 4.
    Matrix4 scaled;
    scaled.m[0] = 2.0f;  // a side row of length 2
    scaled.m[5] = 3.0f;
    node.SetLocalMatrix(scaled);
    EXPECT_FLOAT_EQ(node.GetScale()[0], 2.0f);
    EXPECT_FLOAT_EQ(node.GetScale()[1], 3.0f);
    ExpectRow(node.GetWorldMatrix(), 0, 2.0f, 0.0f, 0.0f, 0.0f);  // normalised, then scaled again
    ExpectRow(node.GetWorldMatrix(), 1, 0.0f, 3.0f, 0.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// Visibility, opacity, bounds
// ---------------------------------------------------------------------------

TEST_F(SceneNodeTest, VisibilityAndOpacityCombineDownTheTree)
{
    struct Case
    {
        bool parent;
        bool child;
        bool world;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        KestStrongRef<KestSceneNode> parent = Make<KestSceneNode>("prnt");
        KestStrongRef<KestSceneNode> child = Make<KestSceneNode>("chld", parent.Get());
        // This read clears the child's dirty flag first. SetVisible must therefore mark the
        // subtree itself, or IsWorldVisible would answer from the values computed here.
        child->GetWorldMatrix();
        KestSceneNode::SetVisible(parent.Get(), c.parent);
        KestSceneNode::SetVisible(child.Get(), c.child);
        EXPECT_EQ(child->IsWorldVisible(), c.world) << c.parent << c.child;
    }
    // The static form accepts a null node and answers 0 instead of failing.
    EXPECT_EQ(KestSceneNode::SetVisible(nullptr, true), 0);

    KestStrongRef<KestSceneNode> parent = Make<KestSceneNode>("prnt");
    KestStrongRef<KestSceneNode> child = Make<KestSceneNode>("chld", parent.Get());
    parent->SetOpacity(0.5f);
    child->SetOpacity(0.5f);
    // World opacity is the product down the tree: 0.5 * 0.5 = 0.25. When the parent returns to 1,
    // the child's own 0.5 is what remains, so the child's own value was never overwritten.
    EXPECT_FLOAT_EQ(child->GetWorldOpacity(), 0.25f);
    parent->SetOpacity(1.0f);
    EXPECT_FLOAT_EQ(child->GetWorldOpacity(), 0.5f);
}

TEST_F(SceneNodeTest, SetBoundsKeepsCentreAndRadius)
{
    KestSceneNode node;
    node.SetBounds(Vector3(0, 0, 0), Vector3(2, 1, 1));
    EXPECT_FLOAT_EQ(node.GetBoundsCentre()[0], 1.0f);
    EXPECT_FLOAT_EQ(node.GetBoundsCentre()[1], 0.5f);
    EXPECT_FLOAT_EQ(node.GetBoundsCentre()[2], 0.5f);
    // The expected value equals the longest side, 2, times the square root of three. That is well
    // above the half diagonal of about 1.22, so the radius is a generous one and not the tightest
    // sphere around the box.
    EXPECT_NEAR(node.GetBoundsRadius(), 3.4641f, 1e-3f);
    // A box without size has a radius of exactly zero even away from the origin, so the radius
    // depends on the extent and not on the place.
    node.SetBounds(Vector3(1, 1, 1), Vector3(1, 1, 1));
    EXPECT_EQ(node.GetBoundsRadius(), 0.0f);
}

TEST_F(SceneNodeTest, WorldBoundsUseFourCornersForAFlatBoxAndEightOtherwise)
{
    // A matrix whose direction row points along x: local z becomes world x.
    Matrix4 zToX;
    // Side and direction swap axes and up stays on y, so a box's depth along local z shows up as
    // width along world x.
    zToX.m[0] = 0.0f;
    zToX.m[2] = 1.0f;   // side -> z
    zToX.m[8] = 1.0f;   // direction -> x
    zToX.m[10] = 0.0f;
    KestSceneNode deep;
    deep.SetLocalMatrix(zToX);
    deep.SetBounds(Vector3(0, 0, 0), Vector3(1, 1, 5));
    // World bounds are six floats, the low corner in 0 to 2 and the high corner in 3 to 5. Local z
    // from 0 to 5 turns into world x from 0 to 5; with the near face's four corners alone, b[3]
    // would be 0.
    const float* b = deep.GetWorldBounds();
    EXPECT_FLOAT_EQ(b[0], 0.0f);
    EXPECT_FLOAT_EQ(b[3], 5.0f);  // the far face counts
    EXPECT_FLOAT_EQ(b[5], 1.0f);

    KestSceneNode flat;
    flat.SetLocalMatrix(zToX);
    // Both corners share z = 3, so four corners describe the whole box, and all of them land on
    // world x = 3.
    flat.SetBounds(Vector3(0, 0, 3), Vector3(1, 1, 3));
    b = flat.GetWorldBounds();
    EXPECT_FLOAT_EQ(b[0], 3.0f);
    EXPECT_FLOAT_EQ(b[3], 3.0f);

    KestSceneNode moved;
    moved.SetPosition(10.0f, 0.0f, 0.0f);
    moved.SetScale(2.0f);
    moved.SetBounds(Vector3(0, 0, 0), Vector3(2, 1, 0));
    b = moved.GetWorldBounds();
    // Local x from 0 to 2 is scaled by 2 and moved by 10, which gives 10 to 14. Local y of 1
    // becomes 2.
    EXPECT_FLOAT_EQ(b[0], 10.0f);
    EXPECT_FLOAT_EQ(b[3], 14.0f);
    EXPECT_FLOAT_EQ(b[4], 2.0f);
    EXPECT_FALSE(moved.IsBoundsDirty());
}

TEST_F(SceneNodeTest, CalculateBoundsMergesChildrenAndIgnoresPoints)
{
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    Vector3 lo, hi;
    // A root with no box of its own and no children contributes nothing, so the inverted start box
    // comes back. Callers have to expect low values above high ones.
    root->CalculateBounds(lo, hi);
    EXPECT_EQ(lo.x, kBig);
    EXPECT_EQ(lo.z, kBig);
    EXPECT_EQ(hi.y, -kBig);

    KestStrongRef<KestSceneNode> box = Make<KestSceneNode>("box ", root.Get());
    box->SetPosition(5.0f, 5.0f, 0.0f);
    box->SetBounds(Vector3(0, 0, 0), Vector3(1, 1, 0));
    KestStrongRef<KestSceneNode> point = Make<KestSceneNode>("pnt ", root.Get());
    point->SetPosition(100.0f, 100.0f, 0.0f);  // a zero box: contributes nothing
    KestStrongRef<KestSceneNode> inner = Make<KestSceneNode>("innr", box.Get());
    inner->SetPosition(-3.0f, 0.0f, 0.0f);
    inner->SetBounds(Vector3(0, 0, 0), Vector3(1, 2, 0));

    // The box covers 5 to 6 on both axes. Its child starts at x = 5 - 3 = 2 and y = 5, covering x
    // 2 to 3 and y 5 to 7. Together they give x 2 to 6 and y 5 to 7; the point at 100 would have
    // stretched both had it counted.
    root->CalculateBounds(lo, hi);
    EXPECT_FLOAT_EQ(lo.x, 2.0f);
    EXPECT_FLOAT_EQ(lo.y, 5.0f);
    EXPECT_FLOAT_EQ(hi.x, 6.0f);
    EXPECT_FLOAT_EQ(hi.y, 7.0f);
    EXPECT_FLOAT_EQ(hi.z, 0.0f);
}

// ---------------------------------------------------------------------------
// Messages and run states
// ---------------------------------------------------------------------------

TEST_F(SceneNodeTest, MessagesHideShowRefreshAndKill)
{
    // The answer says whether the message was recognised, not whether it changed anything: hiding
    // a hidden node still answers 1 but marks nothing. "refr" marks the subtree without touching
    // visibility, and "time" is left unanswered with 0.
    struct Case
    {
        const char* message;
        bool visibleBefore;
        int answer;
        bool visibleAfter;
        bool marksSubtree;
    } cases[] = {
        {"hide", true, 1, false, true},  {"hide", false, 1, false, false}, {"show", false, 1, true, true},
        {"show", true, 1, true, false},  {"refr", true, 1, true, true},    {"kill", true, 1, true, false},
        {"time", true, 0, true, false},
    };
    for (const Case& c : cases)
    {
        KestStrongRef<KestSceneNode> node = Make<KestSceneNode>("node");
        KestStrongRef<KestSceneNode> child = Make<KestSceneNode>("chld", node.Get());
        KestSceneNode::SetVisible(node.Get(), c.visibleBefore);
        // Setting the visibility above may already have marked the subtree. This read clears the
        // flag, so a child found dirty later was marked by the message.
        child->GetWorldMatrix();
        const TypeId sender("test");
        // The second word, 99, is arbitrary: messages are recognised by their four-character code
        // alone.
        const TypeId message(KestFourCC(c.message[0], c.message[1], c.message[2], c.message[3]), 99);
        EXPECT_EQ(node->HandleMessage(&sender, &message), c.answer) << c.message;
        EXPECT_EQ(node->IsVisible(), c.visibleAfter) << c.message;
        EXPECT_EQ(child->IsWorldDirty(), c.marksSubtree) << c.message;
        EXPECT_EQ(node->GetParent(), nullptr);
    }
}

TEST_F(SceneNodeTest, StatePropagatesToAllowedChildrenBeforeTheParentChanges)
{
    KestStrongRef<RecordingNode> parent = Make<RecordingNode>("prnt");
    KestStrongRef<RecordingNode> a = Make<RecordingNode>("a   ", parent.Get());
    KestStrongRef<RecordingNode> b = Make<RecordingNode>("b   ", parent.Get());
    KestStrongRef<RecordingNode> a1 = Make<RecordingNode>("a1  ", a.Get());
    // Only the parent refuses b. The node a has nothing blocked, so a state change travels on
    // through it to a1.
    parent->m_Blocked = b.Get();

    parent->Play();
    // Play reaches a1 two levels down but skips b, which keeps the stopped state it started with.
    EXPECT_EQ(parent->GetState(), kSceneNodePlaying);
    EXPECT_EQ(a1->GetState(), kSceneNodePlaying);
    EXPECT_EQ(b->GetState(), kSceneNodeStopped);
    parent->Pause();
    EXPECT_EQ(a->GetState(), kSceneNodePaused);
    EXPECT_EQ(a1->GetState(), kSceneNodePaused);
    parent->Play();
    parent->Stop();
    EXPECT_EQ(a->m_ParentStateAtStop, kSceneNodePlaying);  // the parent's state changes after its children's
    EXPECT_EQ(a1->m_ParentStateAtStop, kSceneNodePlaying);
    EXPECT_EQ(a1->GetState(), kSceneNodeStopped);
    EXPECT_EQ(parent->GetState(), kSceneNodeStopped);

    // Giving b a state other than stopped shows two things at once: Reset reaches the blocked
    // child, and it does not put the state back.
    b->Play();
    parent->Reset();  // reaches every child, blocked or not, and changes no state
    EXPECT_EQ(a->m_Resets, 1);
    EXPECT_EQ(b->m_Resets, 1);
    EXPECT_EQ(a1->m_Resets, 1);
    EXPECT_EQ(b->GetState(), kSceneNodePlaying);
}

// ---------------------------------------------------------------------------
// Tree
// ---------------------------------------------------------------------------

TEST_F(SceneNodeTest, ParentLinksAreWeakAndSetParentMovesNodes)
{
    KestStrongRef<KestSceneNode> first = Make<KestSceneNode>("frst");
    KestStrongRef<KestSceneNode> second = Make<KestSceneNode>("scnd");
    KestStrongRef<KestSceneNode> child = Make<KestSceneNode>("chld", first.Get());
    EXPECT_EQ(child->GetParent(), first.Get());
    EXPECT_EQ(first->GetChildCount(), 1);

    child->SetParent(second.Get());
    EXPECT_EQ(first->GetChildCount(), 0);
    EXPECT_EQ(second->GetChildCount(), 1);
    EXPECT_EQ(child->GetParent(), second.Get());

    // Only the child list holds the node: detaching drops it.
    KestWeakRef<KestSceneNode> watch(child.Get());
    child.Reset();
    EXPECT_TRUE(watch);
    // The child list holds the last strong reference, so the node is destroyed by its own
    // SetParent call. Nothing may use the node after this line without checking the watch.
    watch->SetParent(nullptr);
    EXPECT_FALSE(watch);

    // A parent that goes leaves its (otherwise held) child with no parent.
    KestStrongRef<KestSceneNode> orphan = Make<KestSceneNode>("orph", second.Get());
    // This drops the only reference to the second node and destroys it. The orphan survives
    // because the test still holds it, and its weak parent link reads as null instead of dangling.
    second.Reset();
    EXPECT_EQ(orphan->GetParent(), nullptr);
}

TEST_F(SceneNodeTest, CyclesAreRefusedAndAddChildAloneLinksNoParent)
{
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    KestStrongRef<KestSceneNode> child = Make<KestSceneNode>("chld", root.Get());
    // The log must exist before the refused calls, since it is where their message is looked up.
    KestTestLog log;
    // The first call would make a loop through a descendant and the second one through the node
    // itself. Both are refused and leave the tree as it was.
    root->SetParent(child.Get());
    root->SetParent(root.Get());
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(child->GetChildCount(), 0);
    EXPECT_TRUE(log.Contains("cannot become a child of itself"));

    KestStrongRef<KestSceneNode> loose = Make<KestSceneNode>("loos");
    // AddChild fills only the child list, and RemoveAllChildren empties only that list. Either one
    // alone lets GetParent and the list disagree; SetParent is the call that keeps both sides in
    // step.
    EXPECT_TRUE(root->AddChild(loose.Get()));
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(loose->GetParent(), nullptr);

    root->RemoveAllChildren();
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(child->GetParent(), root.Get());  // removed children keep their weak links
}

TEST_F(SceneNodeTest, FindChildSearchesEachLevelBeforeTheSubtrees)
{
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    KestStrongRef<KestSceneNode> a = Make<KestSceneNode>("a   ", root.Get());
    KestStrongRef<KestSceneNode> b = Make<KestSceneNode>("b   ", root.Get());
    KestStrongRef<KestSceneNode> deepTarget = Make<KestSceneNode>("targ", a.Get());
    KestStrongRef<RenderTestNode> target = Make<RenderTestNode>("targ", b.Get());
    KestStrongRef<KestSceneNode> x = Make<KestSceneNode>("x   ", b.Get());
    // A default-constructed TypeId serves as "no type filter" in the searches.
    const TypeId any;

    struct Case
    {
        const char* name;
        int recursive;
        TypeId type;
        KestSceneNode* expected;
    } cases[] = {
        {"b   ", 0, any, b.Get()},
        {"b   ", 0, *RenderTestNode::StaticType(), nullptr},
        {"targ", 0, any, nullptr},
        {"targ", 1, any, deepTarget.Get()},                           // a's subtree is searched first
        {"targ", 1, TypeId("font"), deepTarget.Get()},               // the type filter is for direct children only
        {"x   ", 1, any, x.Get()},
        {"none", 1, any, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->FindChild(NodeName(c.name), c.recursive, c.type), c.expected) << c.name << c.recursive;
    // Here the render node is a direct child of b, so the filter applies and matches it.
    EXPECT_EQ(b->FindChild(NodeName("targ"), 0, *RenderTestNode::StaticType()), target.Get());
    EXPECT_EQ(root->FindChild(TypeId(NodeName("b   ").code, 1), 0, any), nullptr);  // both words of the name count
}

TEST_F(SceneNodeTest, ListenersAndRenderLayersSpreadOverTheSubtree)
{
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    KestStrongRef<RenderTestNode> drawn = Make<RenderTestNode>("drwn", root.Get());
    KestStrongRef<KestSceneNode> plain = Make<KestSceneNode>("plan", drawn.Get());
    KestStrongRef<RenderTestNode> deeper = Make<RenderTestNode>("deep", plain.Get());
    KestSceneNode listener;
    // A null listener is turned down with 0 before anything is set.
    EXPECT_EQ(root->SetListenerRecursive(nullptr), 0);
    EXPECT_EQ(root->SetListenerRecursive(&listener), 1);
    EXPECT_EQ(deeper->GetListener(), &listener);
    EXPECT_EQ(root->GetListener(), &listener);
    // The middle node is not a render node and has no layer to set, but the walk still goes
    // through it, so the deeper render node gets the layer as well.
    EXPECT_EQ(root->SetRenderLayerRecursive(7), 1);
    EXPECT_EQ(drawn->m_Layer, 7);
    EXPECT_EQ(deeper->m_Layer, 7);
}

namespace
{
/// Collects the nodes ApplyRecursive hands it, in order.
struct NodeCollector
{
    int Collect(KestSceneNode* node)
    {
        // Four characters and the terminating zero need five bytes.
        char text[5];
        FourCCToString(node->GetName().code, text);
        m_Names.push_back(text);
        return 1;
    }
    std::vector<std::string> m_Names;
};
} // namespace

TEST_F(SceneNodeTest, ApplyRecursiveVisitsTheNodeThenItsLiveDescendantsDepthFirst)
{
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    KestStrongRef<KestSceneNode> a = Make<KestSceneNode>("a   ", root.Get());
    KestStrongRef<KestSceneNode> a1 = Make<KestSceneNode>("a1  ", a.Get());
    KestStrongRef<KestSceneNode> b = Make<KestSceneNode>("b   ", root.Get());
    // An empty entry stands for a child whose reference died: the walk drops it.
    a->GetChildren().PushBack(nullptr);
    // The raw list still counts the empty entry. This check makes sure it is really there, so that
    // the count of 1 after the walk proves its removal.
    ASSERT_EQ(a->GetChildren().GetList().GetNodeCount(), 2);

    NodeCollector collector;
    root->ApplyRecursive(&NodeCollector::Collect, &collector);
    // a1 comes before b, because a's whole subtree is finished before its next sibling. The dead
    // entry is skipped and leaves no name.
    EXPECT_EQ(collector.m_Names, (std::vector<std::string>{"root", "a   ", "a1  ", "b   "}));
    EXPECT_EQ(a->GetChildren().GetList().GetNodeCount(), 1);

    // The flag form calls each node's own operation with the flag on the subtree only.
    a->ApplyRecursiveFlag(&KestSceneNode::SetOpacity, 0.25f);
    EXPECT_EQ(a->GetOpacity(), 0.25f);
    EXPECT_EQ(a1->GetOpacity(), 0.25f);
    EXPECT_EQ(root->GetOpacity(), 1.0f);
    EXPECT_EQ(b->GetOpacity(), 1.0f);
}

TEST_F(SceneNodeTest, LocksAreTakenOnceThreadingIsOn)
{
    // Threading is switched on before any node exists, so the whole life of the tree, from linking
    // to teardown, runs with locking active.
    KestTestThreading threading;
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    KestStrongRef<KestSceneNode> child = Make<KestSceneNode>("chld", root.Get());
    KestStrongRef<KestSceneNode> grandchild = Make<KestSceneNode>("gkid", child.Get());
    root->SetPosition(3.0f, 0.0f, 0.0f);
    // The child lists of the two nodes that have children own a created lock by now. The reads and
    // state changes below then go through lists that are really locked.
    EXPECT_TRUE(root->GetChildren().GetLock().IsCreated());
    EXPECT_TRUE(child->GetChildren().GetLock().IsCreated());
    EXPECT_FLOAT_EQ(grandchild->GetWorldPosition()[0], 3.0f);
    root->Play();
    EXPECT_EQ(grandchild->GetState(), kSceneNodePlaying);
    // The references are dropped while threading is still on. The first two only give up the
    // test's share; the last one takes the tree apart with the locks in use.
    child.Reset();
    grandchild.Reset();
    root.Reset();
}

// ---------------------------------------------------------------------------
// Properties and copies
// ---------------------------------------------------------------------------

TEST_F(SceneNodeTest, VisitingPresentsPropertiesThenChildrenOrAsksForNewOnes)
{
    KestStrongRef<KestSceneNode> node = Make<KestSceneNode>("node");
    KestStrongRef<KestSceneNode> a = Make<KestSceneNode>("kidA", node.Get());
    KestStrongRef<KestSceneNode> b = Make<KestSceneNode>("kidB", node.Get());

    CountingVisitor writer;
    writer.m_bReading = false;
    node->VisitProperties(&writer);
    // The count and the first and last ids pin the set and order of the float properties. Adding,
    // removing or moving one changes what VisitProperties presents and has to be matched here.
    EXPECT_EQ(writer.m_Floats.size(), 25u);
    EXPECT_EQ(writer.m_Floats.front(), KestFourCC("sidx"));
    EXPECT_EQ(writer.m_Floats.back(), KestFourCC("maxz"));
    EXPECT_EQ(writer.m_Names, (std::vector<std::string>{"kidA", "kidB"}));
    EXPECT_EQ(writer.m_Nodes, (std::vector<KestNode*>{a.Get(), b.Get()}));

    CountingVisitor reader;
    // The count is deliberately different from the two children the node has, so the three
    // requests below can only come from the visitor's answer.
    reader.m_Count = 3;
    node->VisitProperties(&reader);
    EXPECT_EQ(node->GetChildCount(), 0);  // the list was emptied for the reader's children
    EXPECT_EQ(reader.m_Names, (std::vector<std::string>{"Child", "Child", "Child"}));
    // A null node in the request asks the reader to supply a new child, so the node's former
    // children are not offered again for reuse.
    EXPECT_EQ(reader.m_Nodes, (std::vector<KestNode*>{nullptr, nullptr, nullptr}));
    EXPECT_TRUE(node->IsBoundsDirty());
}

TEST_F(SceneNodeTest, CopyGivesAnEqualDetachedTree)
{
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    KestStrongRef<KestSceneNode> parent = Make<KestSceneNode>("prnt");
    // The original gets a parent so that the null parent of the copy means something: the copy
    // must not join the tree its source belongs to.
    root->SetParent(parent.Get());
    root->SetPosition(1.0f, 2.0f, 3.0f);
    root->SetBounds(Vector3(-1, -1, 0), Vector3(1, 1, 0));
    KestStrongRef<RenderTestNode> a = Make<RenderTestNode>("kidA", root.Get());
    KestStrongRef<KestSceneNode> b = Make<KestSceneNode>("kidB", root.Get());
    a->SetRotationDegrees(30.0f);
    b->SetOpacity(0.3f);
    root->Play();
    KestSceneNode listener;
    root->SetListener(&listener);

    KestStrongRef<KestSceneNode> copy = root->Copy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), root.Get());
    EXPECT_EQ(copy->GetParent(), nullptr);
    // The listener is shared by pointer and not copied, unlike the children.
    EXPECT_EQ(copy->GetListener(), &listener);
    ASSERT_EQ(copy->GetChildCount(), 2);
    // The cast succeeds only if the child was recreated with its own type, not as a plain scene
    // node.
    EXPECT_NE(NodeCast<RenderTestNode>(copy->GetChild(0)), nullptr);
    EXPECT_EQ(copy->GetChild(0)->GetParent(), copy.Get());
    EXPECT_EQ(Image(copy.Get()), Image(root.Get()));
    EXPECT_EQ(parent->GetChildCount(), 1);  // the original stays where it was
}

TEST_F(SceneNodeTest, CopyOfASubtreeLargerThanTheCopyBlockIsWhole)
{
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    // Forty groups of forty leaves and the root make 1 + 40 + 1600 = 1641 nodes. The positions
    // differ from leaf to leaf, so a lost, repeated or misplaced one changes the image.
    for (int i = 0; i < 40; ++i)
    {
        KestStrongRef<KestSceneNode> group = Make<KestSceneNode>("grup", root.Get());
        group->SetPosition(float(i), 0.0f, 0.0f);
        for (int j = 0; j < 40; ++j)
        {
            KestStrongRef<KestSceneNode> leaf = Make<KestSceneNode>("leaf", group.Get());
            leaf->SetPosition(float(i), float(j), 0.0f);
        }
    }
    const std::string original = Image(root.Get());
    // Without this check the test could pass on a tree that fits the first block. The image has to
    // exceed two whole blocks, so the copy must get past its initial size.
    ASSERT_GT(original.size(), size_t(2 * KestSceneNode::kCopyBlockSize));

    KestStrongRef<KestSceneNode> copy = root->Copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetChildCount(), 40);
    EXPECT_EQ(copy->GetChild(39)->GetChildCount(), 40);
    EXPECT_EQ(Image(copy.Get()), original);
}

TEST_F(SceneNodeTest, CopyFailsCleanly)
{
    // A type the registry cannot make: the copy cannot be read back.
    KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
    // The registry cannot make this type, so the node is allocated directly and its two ownership
    // flags are set by hand before it joins the tree.
    KestStrongRef<Unregistered> odd(new Unregistered());
    odd->m_bManaged = true;
    odd->m_bHeapOwned = true;
    odd->SetParent(root.Get());
    KestTestLog log;
    // One child that cannot be recreated fails the whole copy: the result is null and not a tree
    // with a gap. The log names the type by its code.
    EXPECT_FALSE(root->Copy());
    EXPECT_TRUE(log.Contains("Failed to create node of type unrg"));

    // Copy goes through the global memory file system, so without one it returns null and logs the
    // reason.
    SetMemFileSystem(nullptr);
    EXPECT_FALSE(odd->Copy());
    EXPECT_TRUE(log.Contains("No memory file system"));
}

// ---------------------------------------------------------------------------
// Draw order
// ---------------------------------------------------------------------------

TEST_F(SceneNodeTest, WorldDepthGivesTheSortPriority)
{
    // The priority is 100000 minus the world z, with z cut towards zero first: 12.7 gives 100000 -
    // 12 = 99988 and -3.5 gives 100003. Huge depths are clamped: 1e20 gives 100000 - 2147483647 =
    // -2147383647, and -1e20 stops at the largest int.
    struct Case
    {
        float z;
        int priority;
    } cases[] = {{12.7f, 99988}, {-3.5f, 100003}, {0.0f, 100000}, {1e20f, -2147383647}, {-1e20f, 2147483647}};
    for (const Case& c : cases)
    {
        KestStrongRef<KestSceneNode> root = Make<KestSceneNode>("root");
        KestStrongRef<RenderTestNode> drawn = Make<RenderTestNode>("drwn", root.Get());
        root->SetPosition(0.0f, 0.0f, c.z);
        // The root is not a render node and has no priority itself, yet the call succeeds and
        // reaches the drawn child, whose world z is the root's.
        EXPECT_EQ(root->UpdateDepthSort(), 1);
        EXPECT_EQ(drawn->m_Priority, c.priority) << c.z;
    }
}

TEST_F(SceneNodeTest, SetDepthAndOffsetDepthMoveRenderNodes)
{
    KestStrongRef<RenderTestNode> root = Make<RenderTestNode>("root");
    KestStrongRef<KestSceneNode> plain = Make<KestSceneNode>("plan", root.Get());
    KestStrongRef<RenderTestNode> leaf = Make<RenderTestNode>("leaf", plain.Get());
    leaf->SetPosition(0.0f, 0.0f, 2.0f);
    root->SetPosition(4.0f, 5.0f, 0.0f);

    // A depth of 0 is answered with 0 and writes no priority, so the start value is still there.
    EXPECT_EQ(root->SetDepth(0), 0);
    EXPECT_EQ(root->m_Priority, -1);
    // Only z changes; x and y keep their values. The root gets 100000 - 5 = 99995, and the leaf,
    // at 5 + 0 + 2 = 7, gets 99993.
    EXPECT_EQ(root->SetDepth(5), 1);
    EXPECT_EQ(root->GetPosition()[0], 4.0f);
    EXPECT_EQ(root->GetPosition()[2], 5.0f);
    EXPECT_EQ(root->m_Priority, 99995);
    EXPECT_EQ(leaf->m_Priority, 99993);  // world z 7

    EXPECT_EQ(root->OffsetDepth(0), 0);
    // The offset is added to the local z of each render node in the subtree: the root goes from 5
    // to 8 and the leaf from 2 to 5, while the plain node between them stays at 0.
    EXPECT_EQ(root->OffsetDepth(3), 1);
    EXPECT_EQ(root->GetPosition()[2], 8.0f);
    EXPECT_EQ(plain->GetPosition()[2], 0.0f);  // not a render node: not moved
    EXPECT_EQ(leaf->GetPosition()[2], 5.0f);
    EXPECT_EQ(root->m_Priority, 99992);
    EXPECT_EQ(leaf->m_Priority, 99990);
}
