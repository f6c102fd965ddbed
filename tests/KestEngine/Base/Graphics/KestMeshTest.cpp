// The mesh resource, handle and instance (engine side): the extension test, loading a
// ".k3d" written by the mesh-info writer (from a file and from memory), the texture load,
// binding (animation speed, bounds, instance), the instance's set-up (bone matrices, bone
// lines, bone-name text, mesh boxes, bounds node), the bone lines themselves, and the
// instance operations that follow the handle (play, pause, layer, priority, stop).

#include "KestEngine/Base/Graphics/KestMesh.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGraphicsTestSupport.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------
// Doubles: a renderer half of the mesh resource and instance, and a graphics system
// that binds textures, fonts, the default primitive and meshes through real managers.
// ---------------------------------------------------------------------------

/// The renderer's node over the handle's bounds.
class TestBoundsNode : public RenderNode
{
public:
    // The bounds are handed over when the node is made, so there is nothing to load by name.
    int Load(const char*) override { return 0; }
    Vector4 m_Min;
    Vector4 m_Max;
};

// The counter is static and the tests compare it with absolute values, so an instance left alive
// by one test would upset the next ones in the same process.
class TestMeshInstance : public KestMeshInstance
{
public:
    TestMeshInstance() { ++s_Alive; }
    ~TestMeshInstance() override { --s_Alive; }
    // The new node is returned as a bare pointer and kept by the instance; the stop test checks
    // that it dies with it. Both corners are copied unchanged, so the tests can also see the w
    // that the engine filled in.
    RenderNode* CreateBoundsNode(KestMeshResource*, const Vector4& boundsMin, const Vector4& boundsMax) override
    {
        TestBoundsNode* node = new TestBoundsNode;
        node->m_Min = boundsMin;
        node->m_Max = boundsMax;
        return node;
    }
    static inline int s_Alive = 0;
};

class TestMeshResource : public KestMeshResource
{
public:
    KestMeshInstance* CreateInstance(ResourceContainer* handle) override
    {
        TestMeshInstance* instance = new TestMeshInstance;
        // Init runs on the finished object, so a virtual call made from it reaches the
        // CreateBoundsNode above. Its result is not looked at: the instance is returned either
        // way.
        instance->Init(this, handle);
        return instance;
    }
    int FinishLoad(bool reload) override
    {
        // The flag is noted before the base class runs, so an empty list proves that a load
        // stopped before this step, not that the step itself failed.
        m_FinishLoads.push_back(reload);
        return KestMeshResource::FinishLoad(reload);
    }
    std::vector<bool> m_FinishLoads;
};

/// A texture or font that is always ready; names in the failing set do not load.
class ReadyResource : public KestResourceBase
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char* name, int) override
    {
        // A failing name returns before the state is set, so the resource never looks ready. A
        // null name is looked up as the empty string, because a std::string cannot be made from
        // null.
        if (Failing().count(name ? name : ""))
            return 0;
        SetLoadState(kResourceLoadReady);
        return 1;
    }
    // The managers create the resources themselves, so a test cannot reach one beforehand to make
    // it fail. The set is therefore shared by all textures and fonts and outlives a single test,
    // which is why the fixture clears it.
    static std::set<std::string>& Failing()
    {
        static std::set<std::string> s_Failing;
        return s_Failing;
    }
    uint64_t m_Memory = 0;
};

class ReadyPrimitive : public KestPrimitiveResource
{
public:
    // Reports readiness without building geometry. The tests look at the handle's list of
    // primitives, not at the data behind it.
    int BuildData(int) override
    {
        SetLoadState(kResourceLoadReady);
        return 1;
    }
};

class MeshTestGraphics : public KestGraphics
{
public:
    void OnLastStrongRelease() override {}
    int Update(float) override { return 1; }
    int ReleaseTextures() override { return 1; }
    int DumpTextureUsage() override { return 1; }
    int GetScreenWidth(int) override { return 480; }
    int GetScreenHeight(int) override { return 320; }

    int CreateTexture(const char* tag, const char* name, ResourceContainer* handle) override
    {
        // Noted before the manager is asked, so the list also holds names whose load then fails.
        // The texture tests depend on this to see which records were tried and in what order.
        m_TextureRequests.push_back(name ? name : "");
        return m_Textures.CreateObject(tag, name, handle);
    }
    int CreateFont(const char* tag, const char* name, ResourceContainer* handle) override
    {
        m_FontRequests.push_back(name ? name : "");
        if (!m_Fonts.CreateObject(tag, name, handle))
            return 0;
        // Set only after a successful creation. It is just a starting value: setting the
        // instance's priority to 10 later brings the text node down from 100000 to 10.
        handle->SetSortPriority(100000);
        return 1;
    }
    int CreateDefaultPrimitive(const char* tag, ResourceContainer* handle) override
    {
        if (!m_Primitives.CreateObject(tag, kDefaultPrimitiveName, handle))
            return 0;
        handle->SetSortPriority(100000);
        return 1;
    }
    int CreateMesh(const char* tag, const char* name, ResourceContainer* handle) override
    {
        return m_Meshes.CreateObject(tag, name, handle);
    }

    GameObjectResourceManager<ReadyResource> m_Textures{"TextureManager", KestResourceManager::kKeyName};
    GameObjectResourceManager<ReadyResource> m_Fonts{"FontManager", KestResourceManager::kKeyName};
    GameObjectResourceManager<ReadyPrimitive> m_Primitives{"PrimitiveManager", KestResourceManager::kKeyName};
    // This manager is what makes a plain KestMeshHandle load produce a TestMeshResource, and
    // through it a TestMeshInstance. Without it the casts in the fixture and the instance counter
    // would not hold.
    GameObjectResourceManager<TestMeshResource> m_Meshes{"MeshManager", KestResourceManager::kKeyName};
    std::vector<std::string> m_TextureRequests;
    std::vector<std::string> m_FontRequests;
};

// ---------------------------------------------------------------------------
// Mesh files, written by the mesh info's own writer
// ---------------------------------------------------------------------------

struct MeshBox
{
    float min[3];
    float max[3];
};

struct TextureEntry
{
    std::string file;
    // -1 means that the record loads its own file; any other value is the index of the record
    // whose texture it refers to.
    int32_t reference;
};

/// A bone; parent -1 is a root.
struct BoneEntry
{
    std::string name;
    int parent;
};

// Left empty, this still writes a loadable file, which the inverted-box test uses.
struct MeshFile
{
    std::vector<MeshBox> meshes;
    std::vector<std::vector<BoneEntry>> skeletons;
    std::vector<TextureEntry> textures;
};

/// A chain of count bones named "bone0".. (bone 0 the root).
std::vector<BoneEntry> Chain(int count)
{
    std::vector<BoneEntry> bones;
    // The index minus one gives the parent, so Chain(3) yields parents -1, 0 and 1. A chain of n
    // bones therefore has n - 1 bones with a parent, the number of lines it can draw.
    for (int i = 0; i < count; ++i)
        bones.push_back({"bone" + std::to_string(i), i - 1});
    return bones;
}

// Appends to whatever the info already holds, so it should be given a fresh one; otherwise counts
// and texture indices shift.
void Fill(KestMeshInfo& info, const MeshFile& file)
{
    for (const MeshBox& m : file.meshes)
    {
        KestMeshRecord mesh;
        mesh.name = "mesh";
        mesh.subMeshes.push_back(KestSubMesh());  // meshes without sub-meshes are not saved
        for (int axis = 0; axis < 3; ++axis)
        {
            mesh.boundsMin[axis] = m.min[axis];
            mesh.boundsMax[axis] = m.max[axis];
        }
        info.GetMeshChunk().GetMeshes().push_back(mesh);
    }
    for (const std::vector<BoneEntry>& bones : file.skeletons)
    {
        // An empty bone list still adds a skeleton with no bones. It counts as a skeleton, which
        // matters for the line count tests.
        KestMeshSkeleton skeleton(bones.size());
        for (size_t i = 0; i < bones.size(); ++i)
        {
            // snprintf cuts a long name to the size of the fixed array and still terminates it.
            std::snprintf(skeleton[i].name, sizeof(skeleton[i].name), "%s", bones[i].name.c_str());
            // Any negative parent becomes the no-bone mark. Other values pass unchecked, so a test
            // can store parent 9 in a skeleton of three bones.
            skeleton[i].parent = bones[i].parent < 0 ? kMeshNoBone : uint16_t(bones[i].parent);
        }
        info.GetSkeletonChunk().GetSkeletons().push_back(skeleton);
    }
    for (const TextureEntry& t : file.textures)
    {
        KestMeshTextureRecord record;
        std::snprintf(record.fileName, sizeof(record.fileName), "%s", t.file.c_str());
        record.referencedTextureIndex = t.reference;
        info.GetTextureChunk().GetRecords().push_back(record);
    }
    // Done after the loop, so that it works from the complete list of records.
    info.GetTextureChunk().RebuildNodes();
}

/// Two meshes, two skeletons of 5 and 3 bones, one texture.
MeshFile Robot()
{
    MeshFile file;
    // Neither box contains the other, so the common bounds must take values from both. The second
    // is off-centre and has three different sizes, which shows up a swapped axis or a full size
    // used in place of a half size.
    file.meshes = {{{-1, -2, -3}, {1, 2, 3}}, {{0, 5, -10}, {4, 6, 0}}};
    file.skeletons = {Chain(5), Chain(3)};
    file.textures = {{"Meshes//skin.png", -1}};
    return file;
}

class KestMeshTest : public KestEngineFixture<MeshTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        // The mesh names used by the tests start with this folder, and it has to exist before a
        // file can be saved there.
        std::filesystem::create_directories(m_Dir / "Meshes");
        ReadyResource::Failing().clear();
    }

    void BeforeTearDown() override { ReadyResource::Failing().clear(); }

    /// Writes the mesh file through KestMeshInfo's save file.
    void WriteMesh(const std::string& name, const MeshFile& file)
    {
        KestMeshInfo info;
        Fill(info, file);
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on
        // and normally fails again at its load, so the first message is the one to read.
        ASSERT_TRUE(info.OpenSaveFile(name.c_str(), FileLocationBundle));
        ASSERT_TRUE(info.Save());
    }

    /// Binds the handle to the mesh file of the file; true when it got an instance.
    bool Bind(KestMeshHandle& handle, const MeshFile& file, const std::string& name = "Meshes/robot.k3d")
    {
        WriteMesh(name, file);
        // EXPECT is used because ASSERT needs a function that returns void. The collected log
        // messages are printed with a failure, since the return value alone does not tell the
        // cause.
        EXPECT_EQ(handle.Load(name.c_str()), 1) << ::testing::PrintToString(m_Log.Messages());
        return handle.GetMeshInstance() != nullptr;
    }

    static TestBoundsNode* BoundsNode(KestMeshInstance* instance)
    {
        // The cast holds only because CreateBoundsNode above makes this node, and it is the first
        // and only entry in the node list.
        return static_cast<TestBoundsNode*>(instance->GetNode(0));
    }

    static std::string CommandText(const KestFontHandleBase& text, int index)
    {
        const TextPrintCommand* command = text.GetPrintCommand(index);
        // The length comes from the command, not from a terminator. A missing command gives a
        // marker text, so the comparison fails with a readable message and no null pointer is
        // followed.
        return command ? std::string(command->text, size_t(command->length)) : "(none)";
    }

    KestTestLog m_Log;
};

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

TEST(KestMeshExtension, ThreeCharactersAfterTheLastDotAreK3dInAnyCase)
{
    struct Case
    {
        const char* path;
        bool expected;
    };
    // Exactly three characters after the last dot are compared. "robot.k3dx" passes because its
    // fourth is ignored, while "robot.k3d.bak" is judged by "bak". Folders are not split off, so
    // in "Meshes.k3d/robot" the last dot is the folder's and the path passes.
    const Case cases[] = {
        {"Meshes/robot.k3d", true},   {"Meshes/ROBOT.K3D", true},  {"robot.K3d", true},
        {"robot.k3dx", true},         {"robot.k3d.bak", false},    {"robot.k3", false},
        {"robot", false},             {"", false},                 {nullptr, false},
        {"Meshes.k3d/robot", true},   {"robot.x3d", false},        {"robot.kkd", false},
    };
    // The null path is replaced in the message, because streaming a null char pointer is
    // undefined.
    for (const Case& c : cases)
        EXPECT_EQ(KestMeshResource::HasMeshExtension(c.path), c.expected) << (c.path ? c.path : "(null)");
}

TEST_F(KestMeshTest, LoadReadsTheFileAndItsTexturesThenFinishes)
{
    WriteMesh("Meshes/ROBOT.K3D", Robot());
    TestMeshResource mesh;
    ASSERT_EQ(mesh.Load("tag", "Meshes/ROBOT.K3D", 1), 1) << ::testing::PrintToString(m_Log.Messages());

    EXPECT_EQ(mesh.GetMeshInfo().GetMeshCount(), 2u);
    EXPECT_EQ(mesh.GetMeshInfo().GetSkeletonCount(), 2u);
    // The name is requested just as the file stores it, double slash included.
    EXPECT_EQ(m_Graphics->m_TextureRequests, std::vector<std::string>{"Meshes//skin.png"});
    EXPECT_NE(mesh.GetMeshInfo().GetTexture(0)->texture.Get(), nullptr);
    // The mode is not passed on: a load always finishes as a first load.
    EXPECT_EQ(mesh.m_FinishLoads, std::vector<bool>{false});
    EXPECT_EQ(mesh.GetLoadState(), int(kResourceLoadReady));

    KestPropertyNameVisitor visitor;
    mesh.VisitProperties(&visitor);
    EXPECT_EQ(visitor.m_Names, (std::vector<std::string>{"Memory Usage", "child KestMeshInfo"}));
    EXPECT_EQ(*mesh.GetType(), TypeId('p', 'm', 'e', 's'));
}

TEST_F(KestMeshTest, LoadFailsOnTheExtensionTheFileOrATexture)
{
    // The content is valid, so only the extension can be the reason for refusing this file.
    WriteMesh("Meshes/robot.k3", Robot());
    WriteMesh("Meshes/robot.k3d", Robot());
    {
        TestMeshResource mesh;
        EXPECT_EQ(mesh.Load("tag", "Meshes/robot.k3", 0), 0);
        EXPECT_EQ(mesh.Load("tag", "", 0), 0);
        EXPECT_EQ(mesh.Load("tag", nullptr, 0), 0);
        EXPECT_EQ(mesh.Load("tag", "Meshes/missing.k3d", 0), 0);
        EXPECT_TRUE(mesh.m_FinishLoads.empty());
        // None of the four failures gets as far as the textures: extension and file are dealt with
        // first.
        EXPECT_TRUE(m_Graphics->m_TextureRequests.empty());
    }
    // Now the file itself is good, and a single texture that fails is enough to fail the whole
    // load. FinishLoad is not reached and the state stays at none.
    ReadyResource::Failing().insert("Meshes//skin.png");
    TestMeshResource mesh;
    EXPECT_EQ(mesh.Load("tag", "Meshes/robot.k3d", 0), 0);
    EXPECT_TRUE(mesh.m_FinishLoads.empty());
    EXPECT_EQ(mesh.GetLoadState(), int(kResourceLoadNone));
}

TEST_F(KestMeshTest, LoadTexturesTriesEveryRecordAndGivesReferencesNoTextureOfTheirOwn)
{
    MeshFile file;
    // Record 0 loads its own file, record 1 refers to record 0, record 2 fails, and record 3 shows
    // whether the loop goes on after a failure.
    file.textures = {{"a.png", -1}, {"b.png", 0}, {"missing.png", -1}, {"c.png", -1}};
    KestMeshInfo info;
    Fill(info, file);
    // A texture left from an earlier load is dropped even on a record that refers to another.
    KestTextureHandle* stale = new KestTextureHandle;
    // The handle is marked as heap-owned before it is handed over, so that it goes away when the
    // record lets go of it. The weak reference taken below then shows that it did.
    stale->m_bManaged = true;
    stale->m_bHeapOwned = true;
    info.GetTexture(1)->texture.Set(stale);
    KestWeakRef<KestTextureHandle> staleRef(stale);

    ReadyResource::Failing().insert("missing.png");
    EXPECT_FALSE(info.LoadTextures());
    // "b.png" is absent because its record is a reference, and "c.png" is present although
    // "missing.png" failed before it.
    EXPECT_EQ(m_Graphics->m_TextureRequests, (std::vector<std::string>{"a.png", "missing.png", "c.png"}));
    EXPECT_EQ(staleRef.Get(), nullptr);
    EXPECT_EQ(info.GetTexture(1)->texture.Get(), nullptr);
    // A handle alone is not enough: the record counts as bound only when the handle also has a
    // resource.
    auto bound = [&](uint32_t i) {
        KestNode* texture = info.GetTexture(i)->texture.Get();
        return texture && static_cast<KestTextureHandle*>(texture)->GetResource() != nullptr;
    };
    EXPECT_TRUE(bound(0));
    EXPECT_FALSE(bound(2));
    EXPECT_TRUE(bound(3));

    ReadyResource::Failing().clear();
    // The same info can be loaded again; the record that failed before is now filled as well.
    EXPECT_TRUE(info.LoadTextures());
    EXPECT_TRUE(bound(0) && bound(2) && bound(3));

    // A record of its own without a file name cannot be loaded.
    std::snprintf(info.GetTexture(3)->fileName, 4, "%s", "");
    EXPECT_FALSE(info.LoadTextures());
    // Record 3 was bound a moment ago, so null here shows that the old texture is dropped even
    // when no new one can replace it.
    EXPECT_EQ(info.GetTexture(3)->texture.Get(), nullptr);
}

TEST_F(KestMeshTest, LoadFromMemoryReadsTheBlock)
{
    WriteMesh("Meshes/robot.k3d", Robot());
    bool found = false;
    const std::string bytes = KestReadFile(m_Dir / "Meshes/robot.k3d", &found);
    ASSERT_TRUE(found);

    TestMeshResource mesh;
    ASSERT_EQ(mesh.LoadFromMemory("tag", bytes.data(), int(bytes.size()), 0), 1);
    EXPECT_EQ(mesh.GetMeshInfo().GetMeshCount(), 2u);
    EXPECT_EQ(mesh.m_FinishLoads, std::vector<bool>{false});

    const std::string garbage = "not a mesh file at all";
    // A second resource is used so that its list of finished loads starts empty. It gets foreign
    // content, then null data with a positive size, then good data with size zero.
    TestMeshResource other;
    EXPECT_EQ(other.LoadFromMemory("tag", garbage.data(), int(garbage.size()), 0), 0);
    EXPECT_EQ(other.LoadFromMemory("tag", nullptr, 10, 0), 0);
    EXPECT_EQ(other.LoadFromMemory("tag", bytes.data(), 0, 0), 0);
    EXPECT_TRUE(other.m_FinishLoads.empty());
}

// ---------------------------------------------------------------------------
// Binding and the instance
// ---------------------------------------------------------------------------

TEST_F(KestMeshTest, BindSetsSpeedBoundsAndANewInstance)
{
    KestMeshHandle handle;
    // Set to something other than 1 before binding, so the check below proves that binding resets
    // the speed.
    handle.SetAnimationSpeed(2.5f);
    ASSERT_TRUE(Bind(handle, Robot()));

    EXPECT_EQ(handle.GetAnimationSpeed(), 1.0f);
    EXPECT_EQ(handle.GetInfo(), &handle.GetMeshResource()->GetMeshInfo());
    EXPECT_NE(handle.GetBindTag(), nullptr);
    // The union is taken per axis: the lowest z, -10, comes from the second mesh and the highest
    // z, 3, from the first.
    const float* low = handle.GetBoundsMin();
    const float* high = handle.GetBoundsMax();
    EXPECT_EQ(std::vector<float>(low, low + 3), (std::vector<float>{-1, -2, -10}));
    EXPECT_EQ(std::vector<float>(high, high + 3), (std::vector<float>{4, 6, 3}));
    EXPECT_EQ(TestMeshInstance::s_Alive, 1);

    // Binding again replaces the instance; the old one and its nodes leave the handle.
    KestWeakRef<KestMeshInstance> first(handle.GetMeshInstance());
    handle.SetAnimationSpeed(0.5f);
    // Goes directly to the resource, so the same mesh is bound twice to one handle without a stop
    // in between.
    ASSERT_EQ(handle.GetMeshResource()->Bind(&handle, "again"), 1);
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(TestMeshInstance::s_Alive, 1);
    EXPECT_EQ(handle.GetAnimationSpeed(), 1.0f);
    // The new instance's bounding-box node and bounds node, nothing of the old one.
    EXPECT_EQ(handle.GetChildCount(), 2);
    // Listed once, however often it was bound.
    EXPECT_EQ(handle.GetMeshResource()->GetCount(), 1);
}

TEST_F(KestMeshTest, BindWithoutMeshesGivesTheInvertedBox)
{
    KestMeshHandle handle;
    ASSERT_TRUE(Bind(handle, MeshFile()));
    for (int axis = 0; axis < 3; ++axis)
    {
        // With no mesh to widen them, the starting values remain and the minimum lies above the
        // maximum. Code that uses these bounds must not take them for a real extent.
        EXPECT_EQ(handle.GetBoundsMin()[axis], FLT_MAX);
        EXPECT_EQ(handle.GetBoundsMax()[axis], -FLT_MAX);
    }
    KestMeshInstance* instance = handle.GetMeshInstance();
    EXPECT_EQ(instance->GetBoundingBoxNode().GetNumPrimitives(), 0);
    EXPECT_EQ(instance->GetBoneLineBlock(), nullptr);
    EXPECT_TRUE(m_Graphics->m_FontRequests.empty());
}

TEST_F(KestMeshTest, InitBuildsBoneMatricesLinesNamesBoxesAndTheBoundsNode)
{
    KestMeshHandle handle;
    ASSERT_TRUE(Bind(handle, Robot()));
    KestMeshInstance* instance = handle.GetMeshInstance();

    // Two skeletons of 5 and 3 bones: identity matrices, 6 zeroed 24-byte lines.
    ASSERT_EQ(instance->GetSkeletonCount(), 2u);
    EXPECT_EQ(instance->GetBoneMatrices(0)->size(), 5u);
    EXPECT_EQ(instance->GetBoneMatrices(1)->size(), 3u);
    // An index past the last skeleton gives null, not an empty list.
    EXPECT_EQ(instance->GetBoneMatrices(2), nullptr);
    const Matrix4 identity;
    for (const Matrix4& m : *instance->GetBoneMatrices(1))
        EXPECT_EQ(std::vector<float>(m.m, m.m + 16), std::vector<float>(identity.m, identity.m + 16));
    KestMemoryBlock* block = instance->GetBoneLineBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*block->GetType(), TypeId('m', 'e', 'm', 'b'));
    // Each skeleton's root has no line, so the count is all bones minus the number of skeletons: 5
    // + 3 - 2 = 6. A record holds two points of three floats, 24 bytes, which makes 144 in total.
    EXPECT_EQ(block->GetRecordCount(), 6u);
    EXPECT_EQ(block->GetByteSize(), 144u);
    EXPECT_EQ(block->GetRecords()[5].to[2], 0.0f);
    EXPECT_EQ(instance->GetDebugOffset()[0], 100.0f);

    // The first skeleton's bone names, playing in the bone-name font.
    KestMeshInstance::BoneNameText& text = instance->GetTextNode();
    EXPECT_EQ(m_Graphics->m_FontRequests, std::vector<std::string>{"Fonts//Tahoma14.fnt"});
    EXPECT_EQ(text.GetState(), int(kSceneNodePlaying));
    EXPECT_EQ(text.GetCommandCapacity(), 128);
    EXPECT_EQ(text.GetCharCapacity(), 2048);
    // Only five commands: the three bones of the second skeleton add no text. Each one is the
    // bone's index in two digits, a dot and its name.
    ASSERT_EQ(text.GetNumPrintCommands(), 5);
    EXPECT_EQ(CommandText(text, 0), "00. bone0");
    EXPECT_EQ(CommandText(text, 4), "04. bone4");

    // One box per mesh around its centre, on the handle, playing.
    KestPrimitiveHandle& boxes = instance->GetBoundingBoxNode();
    EXPECT_EQ(boxes.GetParent(), &handle);
    EXPECT_EQ(boxes.GetState(), int(kSceneNodePlaying));
    ASSERT_EQ(boxes.GetNumPrimitives(), 2);
    // The second box runs from (0, 5, -10) to (4, 6, 0). Its centre is (2, 5.5, -5), and the
    // matrix diagonal holds the half sizes 2, 0.5 and 5, so the cube primitive reaches one unit to
    // each side before scaling.
    const Primitive* second = boxes.GetPrimitiveAddress(1);
    EXPECT_EQ(second->m_PrimType, int(kPrimCube));
    EXPECT_EQ(std::vector<float>(second->GetPosition(), second->GetPosition() + 3), (std::vector<float>{2, 5.5f, -5}));
    EXPECT_EQ(second->GetSide()[0], 2.0f);
    EXPECT_EQ(second->GetUp()[1], 0.5f);
    EXPECT_EQ(second->m_Transform.m[10], 5.0f);
    EXPECT_TRUE(second->m_bFill && second->m_bEdge);
    EXPECT_EQ(second->m_FillColour.a, 0.5f);
    EXPECT_EQ(second->m_FillColour.b, 0.0f);
    EXPECT_EQ(second->m_EdgeColour.g, 0.0f);
    EXPECT_EQ(second->m_EdgeColour.b, 1.0f);
    // The boxes widen the node's bounds.
    EXPECT_EQ(boxes.GetBoundsMax()[0], 4.0f);
    EXPECT_EQ(boxes.GetBoundsMin()[1], -2.0f);

    // The renderer's bounds node: the handle's bounds with w 1, a child of the handle in the
    // node list, holding the mesh resource.
    ASSERT_EQ(instance->GetNodeCount(), 1);
    TestBoundsNode* node = BoundsNode(instance);
    EXPECT_EQ(node->GetParent(), &handle);
    EXPECT_EQ(node->GetResource(), handle.GetResource());
    EXPECT_EQ(node->m_Min.x, -1.0f);
    EXPECT_EQ(node->m_Min.z, -10.0f);
    EXPECT_EQ(node->m_Max.y, 6.0f);
    EXPECT_EQ(node->m_Min.w, 1.0f);
    EXPECT_EQ(node->m_Max.w, 1.0f);

    // A second Init finds both debug nodes playing: it empties them and does not refill them.
    ASSERT_EQ(instance->Init(handle.GetMeshResource(), &handle), 1);
    EXPECT_EQ(text.GetNumPrintCommands(), 0);
    EXPECT_EQ(boxes.GetNumPrimitives(), 0);
    EXPECT_EQ(m_Graphics->m_FontRequests.size(), 1u);
    EXPECT_EQ(instance->GetBoneLineBlock()->GetRecordCount(), 6u);
}

TEST_F(KestMeshTest, InitWithASkeletonWithoutBonesMakesNoNegativeLineCount)
{
    MeshFile file;
    // One skeleton and no bones gives 0 - 1 = -1 lines by the usual count. No block may be made
    // from that, and building the lines must then cope with its absence.
    file.skeletons.resize(1);
    KestMeshHandle handle;
    ASSERT_TRUE(Bind(handle, file));
    KestMeshInstance* instance = handle.GetMeshInstance();
    EXPECT_EQ(instance->GetSkeletonCount(), 1u);
    EXPECT_EQ(instance->GetBoneLineBlock(), nullptr);
    EXPECT_EQ(instance->GetTextNode().GetNumPrintCommands(), 0);
    EXPECT_EQ(instance->BuildBoneLines(Matrix4(), *handle.GetInfo()), 0);
}

// A default Matrix4 is the identity, and elements 12 to 14 hold the translation, the part from
// which a bone's position is read.
Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

TEST_F(KestMeshTest, BoneLinesJoinEachBoneToItsParentInTheWorldPlusTheOffset)
{
    MeshFile file;
    // Skeleton 0: a chain of three; skeleton 1: a root, a child, and a bone whose parent
    // index names no bone of the skeleton.
    file.skeletons = {Chain(3), {{"root", -1}, {"arm", 0}, {"lost", 9}}};
    KestMeshHandle handle;
    ASSERT_TRUE(Bind(handle, file));
    KestMeshInstance* instance = handle.GetMeshInstance();
    // Six bones less two skeletons gives four records, although only three lines get drawn: the
    // block is sized without looking at the parents.
    ASSERT_EQ(instance->GetBoneLineBlock()->GetRecordCount(), 4u);

    std::vector<Matrix4>& first = *instance->GetBoneMatrices(0);
    first[0] = Translation(1, 0, 0);
    first[1] = Translation(2, 0, 0);
    first[2] = Translation(3, 1, 0);
    std::vector<Matrix4>& second = *instance->GetBoneMatrices(1);
    second[0] = Translation(0, 0, 5);
    second[1] = Translation(0, 2, 5);
    instance->SetDebugOffset(100, 0, 1);

    // A line runs from parent to child. For the first one, bone 0 at x 1 plus world 10 plus offset
    // 100 gives 111, and bone 1 gives 112. Bone matrices are not multiplied down the chain: bone 2
    // at x 3 ends at 113, its own position only.
    ASSERT_EQ(instance->BuildBoneLines(Translation(10, 20, 0), *handle.GetInfo()), 3);
    const KestBoneLine* lines = instance->GetBoneLineBlock()->GetRecords();
    struct Expected
    {
        float from[3];
        float to[3];
    };
    const Expected expected[3] = {
        {{111, 20, 1}, {112, 20, 1}},
        {{112, 20, 1}, {113, 21, 1}},
        {{110, 20, 6}, {110, 22, 6}},
    };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::vector<float>(lines[i].from, lines[i].from + 3),
                  std::vector<float>(expected[i].from, expected[i].from + 3))
            << "line " << i;
        EXPECT_EQ(std::vector<float>(lines[i].to, lines[i].to + 3),
                  std::vector<float>(expected[i].to, expected[i].to + 3))
            << "line " << i;
    }
    // The fourth record (the lost bone's) stays untouched.
    EXPECT_EQ(lines[3].from[0], 0.0f);
}

TEST_F(KestMeshTest, BoneLinesNeverPassTheEndOfTheBlock)
{
    MeshFile file;
    // 0 + 4 bones in 2 skeletons: 2 records, but the chain has 3 bones with parents.
    file.skeletons = {{}, Chain(4)};
    KestMeshHandle handle;
    ASSERT_TRUE(Bind(handle, file));
    KestMeshInstance* instance = handle.GetMeshInstance();
    ASSERT_EQ(instance->GetBoneLineBlock()->GetRecordCount(), 2u);
    // Three lines are wanted but the block takes two, so building stops there and returns the
    // number written, not the number wanted.
    EXPECT_EQ(instance->BuildBoneLines(Matrix4(), *handle.GetInfo()), 2);
}

// ---------------------------------------------------------------------------
// Instance operations that follow the handle
// ---------------------------------------------------------------------------

TEST_F(KestMeshTest, PlayAndPauseReachTheNodeList)
{
    KestMeshHandle handle;
    ASSERT_TRUE(Bind(handle, Robot()));
    TestBoundsNode* node = BoundsNode(handle.GetMeshInstance());
    // Binding alone does not start the node; it stays paused until the handle plays.
    EXPECT_EQ(node->GetState(), int(kSceneNodePaused));

    handle.Play();
    EXPECT_EQ(handle.GetState(), int(kSceneNodePlaying));
    EXPECT_EQ(node->GetState(), int(kSceneNodePlaying));
    handle.Pause();
    EXPECT_EQ(node->GetState(), int(kSceneNodePaused));

    // Straight through the resource, whatever the handle's own state.
    handle.GetMeshResource()->PlayInstance(&handle);
    EXPECT_EQ(node->GetState(), int(kSceneNodePlaying));
    handle.GetMeshResource()->PauseInstance(&handle);
    EXPECT_EQ(node->GetState(), int(kSceneNodePaused));

    // A handle without an instance is left alone.
    KestMeshHandle bare;
    // There is nothing to compare for these two calls; the test passes if they return without a
    // crash.
    handle.GetMeshResource()->PlayInstance(&bare);
    handle.GetMeshResource()->PlayInstance(nullptr);
}

TEST_F(KestMeshTest, LayerAndPriorityReachEveryNodeAndTheBoxesDrawAbove)
{
    KestMeshHandle handle;
    ASSERT_TRUE(Bind(handle, Robot()));
    KestMeshInstance* instance = handle.GetMeshInstance();
    KestMeshResource* mesh = handle.GetMeshResource();

    mesh->SetInstanceSortPriority(&handle, 10);
    // The boxes get the given priority plus one, 11 for 10, while text and bounds node take it as
    // it is. The render layer below has no such step.
    EXPECT_EQ(instance->GetBoundingBoxNode().GetSortPriority(), 11);
    EXPECT_EQ(instance->GetTextNode().GetSortPriority(), 10);
    EXPECT_EQ(BoundsNode(instance)->GetSortPriority(), 10);

    mesh->SetInstanceRenderLayer(&handle, 4);
    EXPECT_EQ(instance->GetBoundingBoxNode().GetRenderLayer(), 4u);
    EXPECT_EQ(instance->GetTextNode().GetRenderLayer(), 4u);
    EXPECT_EQ(BoundsNode(instance)->GetRenderLayer(), 4u);
}

TEST_F(KestMeshTest, StopDeletesTheInstanceAndItsNodesLeaveTheHandle)
{
    KestMeshHandle handle;
    ASSERT_TRUE(Bind(handle, Robot()));
    // The handle gives up its resource in Stop. This reference keeps the mesh alive, so that its
    // count can be read and Stop called again afterwards.
    KestStrongRef<KestResourceBase> mesh(handle.GetResource());
    KestWeakRef<KestMeshInstance> instance(handle.GetMeshInstance());
    KestWeakRef<RenderNode> node(BoundsNode(instance.Get()));
    // These are the box node and the bounds node; the bone-name text is not a child of the handle.
    ASSERT_EQ(handle.GetChildCount(), 2);

    handle.Stop();
    EXPECT_EQ(handle.GetInstance(), nullptr);
    EXPECT_EQ(instance.Get(), nullptr);
    EXPECT_EQ(TestMeshInstance::s_Alive, 0);
    EXPECT_EQ(node.Get(), nullptr);
    EXPECT_EQ(handle.GetChildCount(), 0);
    EXPECT_EQ(handle.GetResource(), nullptr);
    EXPECT_EQ(mesh->GetCount(), 0);

    // The resource stops a handle it never instanced without harm.
    KestMeshHandle bare;
    mesh->Stop(&bare);
}

TEST_F(KestMeshTest, DestroyingABoundHandleTakesItsInstanceAlong)
{
    {
        // The inner scope destroys the handle while it is still playing and without a Stop, before
        // the checks below run.
        KestMeshHandle handle;
        ASSERT_TRUE(Bind(handle, Robot()));
        handle.Play();
        ASSERT_EQ(TestMeshInstance::s_Alive, 1);
    }
    EXPECT_EQ(TestMeshInstance::s_Alive, 0);
    // The mesh left its manager with its last holder.
    EXPECT_EQ(m_Graphics->m_Meshes.Find("Meshes/robot.k3d"), nullptr);
}
}  // namespace
