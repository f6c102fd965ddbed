// Node files: the binary "KENO" format byte for byte, round trips of every value kind,
// the order of 'refr', damaged and truncated files failing cleanly, and XML node files
// (versions, names, attribute order, value parsing, unknown types).

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// PropsNode::HandleMessage adds to it. SetUp empties it before each test, and ReadImage puts it
// back after its extra read so that a name is not listed twice.
std::vector<std::string> g_Refreshed;  // names of nodes that received 'refr', in order

std::string NameOf(const KestNode* node)
{
    // Four characters of the code and the closing NUL.
    char c[5];
    FourCCToString(node->GetName().code, c);
    return c;
}

/// A scene node with one property of every kind before the scene node's own.
class PropsNode : public KestSceneNode
{
public:
    // This code is the type field of a binary record and, as "tprp", the element name in XML.
    KEST_DECLARE_NODE_TYPE('t', 'p', 'r', 'p')

    PropsNode()
    {
        // The text starts as "default" so that a test can tell a value that was kept from one that
        // was read as empty.
        std::memset(m_Text, 0, sizeof(m_Text));
        std::strcpy(m_Text, "default");
    }

    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        // Only a 'refr' sent by 'kiio' is recorded, so the same message from another sender does
        // not disturb the order under test. The base class still handles every message and gives
        // the answer.
        if (message->code == KestFourCC("refr") && sender->code == KestFourCC("kiio"))
            g_Refreshed.push_back(NameOf(this));
        return KestSceneNode::HandleMessage(sender, message);
    }

    // The order of these visits is the file layout. Binary fields carry no names, so writer and
    // reader agree by order alone, and XML attributes are matched in the same order. Adding,
    // removing or moving a visit shifts the byte offsets that the tests below compute.
    void VisitProperties(PropertyVisitor* v) override
    {
        // In XML the characters of an id are the attribute name, for example txt_ or in32.
        static const TypeId text("txt_"), str("strg"), flag("flag"), i8("int8"), u8("uin8"), i32("in32"),
            u32("ui32"), i64("in64"), u64("ui64"), f("flot"), bytes("byte"), ticks("time"), roText("rotx"),
            roTime("rotm"), roBytes("robc");
        v->VisitCString(&text, "Text", "Text", m_Text);
        v->VisitString(&str, "Str", "Str", &m_String);
        v->VisitBool(&flag, "Flag", "Flag", &m_bFlag, false, false);
        v->VisitInt8(&i8, "I8", "I8", &m_I8, 0, -128, 127, 1);
        v->VisitUInt8(&u8, "U8", "U8", &m_U8, 0, 0, 255, 1);
        // The limits are not applied to values from a file: the round trip below keeps -123456
        // although the range given here is -100 to 100.
        v->VisitInt32(&i32, "I32", "I32", &m_I32, 0, -100, 100, 1);
        v->VisitUInt32(&u32, "U32", "U32", &m_U32, 0, 0, 100, 1);
        v->VisitInt64(&i64, "I64", "I64", &m_I64, 0, -100, 100, 1);
        v->VisitUInt64(&u64, "U64", "U64", &m_U64, 0, 0, 100, 1);
        v->VisitFloat(&f, "F", "F", &m_Float, 0.0f, -1.0f, 1.0f, 0.1f);
        // Read-only values take up space in the binary record although they do not change the node
        // when read, so the offsets must count them.
        v->VisitReadOnlyCString(&roText, "RoText", "RoText", "shown, never read back");
        v->VisitByteCount(&bytes, "Bytes", "Bytes", &m_Bytes, 0, 0, 100, 1);
        // The same ticks are visited twice, read-only here and writable next, which lets a test
        // compare the two fields side by side.
        v->VisitReadOnlyTime(&roTime, "RoTime", "RoTime", &m_Ticks);
        v->VisitTime(&ticks, "Ticks", "Ticks", &m_Ticks, 0, 0, 100);
        v->VisitReadOnlyByteCount(&roBytes, "RoBytes", "RoBytes", &m_Bytes);
        // The base properties come last. That puts m_Text right after the type and name, and the
        // child count in the last 4 bytes of a record without children.
        KestSceneNode::VisitProperties(v);
    }

    char m_Text[kNodeFileTextCapacity];
    KestString m_String;
    bool m_bFlag = false;
    int8_t m_I8 = 0;
    uint8_t m_U8 = 0;
    int32_t m_I32 = 0;
    uint32_t m_U32 = 0;
    int64_t m_I64 = 0;
    uint64_t m_U64 = 0;
    float m_Float = 0.0f;
    uint64_t m_Bytes = 0;
    int64_t m_Ticks = 0;
};

/// A scene node that makes one PropsNode child of its own when constructed.
class BuiltNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('b', 'l', 'd', 'n')
    BuiltNode()
    {
        // The child comes from new rather than from the type registry, so its flags are set here
        // before it gets a parent. The local reference holds it until the parent has it.
        KestStrongRef<PropsNode> child(new PropsNode());
        child->m_bManaged = true;
        child->m_bHeapOwned = true;
        child->SetParent(this);
        // A plain pointer that keeps nothing alive: it is good only while the child stays in the
        // tree or is held elsewhere.
        m_Made = child.Get();
    }
    PropsNode* m_Made = nullptr;
};

/// A scene node with only properties whose ids hold NUL bytes: their names in a file are
/// the characters before the first NUL ("ab", "xyz", "q"), and one full FourCC.
class ShortIdNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'h', 'r', 't')

    void VisitProperties(PropertyVisitor* v) override
    {
        // q has further characters after its NUL, which must not count: its attribute is "q", not
        // "qrs". The base class is not visited, so these four are the only properties of the type.
        static const TypeId ab('a', 'b', 0, 0), xyz('x', 'y', 'z', 0), q('q', 0, 'r', 's'), full("abcd");
        v->VisitInt32(&ab, "Ab", "Ab", &m_Ab, 0, -100, 100, 1);
        v->VisitInt32(&xyz, "Xyz", "Xyz", &m_Xyz, 0, -100, 100, 1);
        v->VisitInt32(&q, "Q", "Q", &m_Q, 0, -100, 100, 1);
        v->VisitInt32(&full, "Full", "Full", &m_Full, 0, -100, 100, 1);
    }

    int32_t m_Ab = 0;
    int32_t m_Xyz = 0;
    int32_t m_Q = 0;
    int32_t m_Full = 0;
};

/// A node that is not a scene node.
class PlainNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'l', 'n', 'n')
};

// SetUp calls this before each test, but the registry outlives a test, so the flag lets the types
// be registered only once in the process.
void RegisterTypesOnce()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    KestSceneNode::RegisterType();
    RegisterSceneNodeType<PropsNode>();
    RegisterSceneNodeType<BuiltNode>();
    RegisterNodeType<PlainNode>();
    RegisterSceneNodeType<ShortIdNode>();
}

// Takes four characters, so shorter names are padded with spaces, as in "a   ". The extra part is
// set to 0, the value the hand-built records carry after a code.
TypeId Name(const char* four)
{
    TypeId id;
    id.FourCCFromString(four);
    id.extra = 0;
    return id;
}

KestStrongRef<KestSceneNode> MakeScene(const char* name)
{
    // Asks the registry for the type by its id. The cast holds because the id passed is that of
    // the class named in it.
    KestStrongRef<KestSceneNode> node(static_cast<KestSceneNode*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestSceneNode::StaticType())));
    node->SetName(Name(name));
    return node;
}

KestStrongRef<PropsNode> MakeProps(const char* name)
{
    KestStrongRef<PropsNode> node(
        static_cast<PropsNode*>(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *PropsNode::StaticType())));
    node->SetName(Name(name));
    return node;
}

KestStrongRef<BuiltNode> MakeBuilt()
{
    KestStrongRef<BuiltNode> node(
        static_cast<BuiltNode*>(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *BuiltNode::StaticType())));
    node->SetName(Name("bult"));
    return node;
}

// Copies the bits with memcpy, which is the defined way to view a float as an integer, and writes
// them low byte first whatever the machine's own order.
void PutFloat(std::string& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    KestPutLE32(out, bits);
}

/// The record of a plain 'scnn' node with default properties except state, position and child count.
void AppendScnnRecord(std::string& out, const char* name, int32_t state, float x, float y, float z, int32_t numc)
{
    // One record takes 125 bytes: 16 for type and name with their extra parts, 4 state, 36
    // rotation, 12 each for position, offset and scale, 1 visibility, 4 opacity, 24 bounds and 4
    // child count. The records of the children follow directly.
    out += "scnn";
    KestPutLE32(out, 0);
    out.append(name, 4);
    KestPutLE32(out, 0);
    KestPutLE32(out, uint32_t(state));
    // The rotation of a default node, the identity, stored as three rows of three without a fourth
    // column.
    const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float v : rows)
        PutFloat(out, v);
    PutFloat(out, x);
    PutFloat(out, y);
    PutFloat(out, z);
    for (int i = 0; i < 3; ++i)
        PutFloat(out, 0.0f);  // offset
    for (int i = 0; i < 3; ++i)
        PutFloat(out, 1.0f);  // scale
    out += '\x01';            // visibility
    PutFloat(out, 1.0f);      // opacity
    for (int i = 0; i < 6; ++i)
        PutFloat(out, 0.0f);  // bounds
    KestPutLE32(out, uint32_t(numc));
}

// The 8 bytes at the start of a binary file. Version 1 is the one the reader takes; the tests pass
// 0 and 2 to see them refused.
std::string Header(uint32_t version = 1)
{
    std::string out = "KENO";
    KestPutLE32(out, version);
    return out;
}

class NodeIOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Types must be known before a test creates a node, since MakeScene and its siblings go
        // through the registry.
        RegisterTypesOnce();
        g_Refreshed.clear();
        m_Main.Init();
        m_Mem.Init();
        // From here on, files opened by name through the main file system land in this test's own
        // directory. The previous pointers are kept for TearDown.
        m_PreviousMain = SetMainFileSystem(&m_Main);
        m_PreviousMem = SetMemFileSystem(&m_Mem);
    }
    void TearDown() override
    {
        // The globals are put back while m_Main and m_Mem still exist; otherwise they would point
        // at destroyed members after the test.
        SetMainFileSystem(m_PreviousMain);
        SetMemFileSystem(m_PreviousMem);
    }

    /// Writes the trees into a memory image and answers its bytes.
    std::string WriteImage(const std::vector<KestSceneNode*>& roots, uint32_t capacity = 1 << 20)
    {
        // The memory file writes straight into this block, so the block has to outlive the handle.
        std::vector<char> block(capacity);
        FileHandle h = m_Mem.OpenMemory(block.data(), capacity);
        EXPECT_NE(h, 0);
        BinaryNodeWriter writer;
        EXPECT_EQ(writer.SetFile(h, &m_Mem), 1);
        // Each root becomes a top-level tree with its own "NODE" tag, while its children are
        // written inside its record.
        for (KestSceneNode* root : roots)
        {
            char name[5];
            FourCCToString(root->GetName().code, name);
            writer.VisitChildNode(name, root);
        }
        EXPECT_FALSE(writer.HasFailed());
        // The position is the number of bytes written, and it has to be taken while the handle is
        // open. The block is far larger, so its size says nothing.
        const int32_t length = m_Mem.Tell(&h);
        writer.Close();
        m_Mem.Close(&h);
        return std::string(block.data(), size_t(length));
    }

    /// Reads an image from memory into the parent; answers ReadFile's result. The image is
    /// also read from its bytes (ReadMemory) into a node of its own, which must get as many
    /// trees and the same answer.
    int ReadImage(const std::string& image, KestSceneNode* parent, RefCounted* listener = nullptr)
    {
        std::vector<char> copy(image.begin(), image.end());
        copy.push_back('\0');  // keeps the block non-empty for an empty image
        // The extra read below sends 'refr' as well. Without saving and restoring the list, a test
        // that checks the order would see the names twice.
        const std::vector<std::string> refreshed = g_Refreshed;
        KestSceneNode fromBytes;
        const int bytesResult = BinaryNodeReader().ReadMemory(copy.data(), uint32_t(image.size()), &fromBytes, nullptr);
        g_Refreshed = refreshed;

        // The parent may already have children, so the two reads are compared by the number added.
        const int childrenBefore = parent->GetChildCount();
        FileHandle h = m_Mem.OpenMemory(copy.data(), uint32_t(image.size()));
        EXPECT_NE(h, 0);
        BinaryNodeReader reader;
        const int result = reader.ReadFile(h, parent, listener, &m_Mem);
        m_Mem.Close(&h);
        EXPECT_EQ(result, bytesResult) << "read from the bytes";
        EXPECT_EQ(parent->GetChildCount() - childrenBefore, fromBytes.GetChildCount()) << "read from the bytes";
        return result;
    }

    /// Writes the text as a file under the bundle root.
    void WriteText(const char* name, const std::string& text) { ASSERT_TRUE(KestWriteFile(m_Dir / name, text)); }

    KestTempDir m_Dir;
    // Built from m_Dir.Path(), so m_Dir must stay declared before it: members are initialised in
    // the order of declaration.
    KestRootedFileSystem m_Main{m_Dir.Path()};
    MemFileSystem m_Mem;
    KestFileSystem* m_PreviousMain = nullptr;
    KestFileSystem* m_PreviousMem = nullptr;
};

// Compares the whole message, prefix included and without the line end that the sink adds. Use
// Contains on the log for a part of a message.
bool LogHasExactly(const KestTestLog& log, const std::string& text)
{
    for (const KestTestLog::Entry& e : log.m_Entries)
        if (e.message == text)
            return true;
    return false;
}
} // namespace

// ---------------------------------------------------------------------------
// Binary node files
// ---------------------------------------------------------------------------

TEST_F(NodeIOTest, BinaryLayoutIsByteExact)
{
    KestStrongRef<KestSceneNode> root = MakeScene("root");
    root->SetPosition(1.0f, 2.0f, 3.0f);
    root->Play();
    KestStrongRef<KestSceneNode> a = MakeScene("kidA");
    KestStrongRef<KestSceneNode> b = MakeScene("kidB");
    a->SetParent(root.Get());
    b->SetParent(root.Get());
    // Played again now that the children are attached; the three records below are expected with
    // state 2.
    root->Play();

    std::string expected = Header();
    // One tag stands before the whole tree. The child count of 2 in the root's record tells the
    // reader how many nested records follow.
    expected += "NODE";
    AppendScnnRecord(expected, "root", 2, 1, 2, 3, 2);
    AppendScnnRecord(expected, "kidA", 2, 0, 0, 0, 0);  // nested records carry no "NODE"
    AppendScnnRecord(expected, "kidB", 2, 0, 0, 0, 0);
    EXPECT_EQ(WriteImage({root.Get()}), expected);
}

TEST_F(NodeIOTest, TextsAreLengthWithNulAndTimesAreFourByteMilliseconds)
{
    KestStrongRef<PropsNode> node = MakeProps("txt ");
    node->m_Text[0] = '\0';
    node->m_String.Assign("ab");
    node->m_Ticks = 1500000000;  // 1.5 s of nanosecond ticks
    const std::string image = WriteImage({node.Get()});

    // The sum is 28, the offset of PropsNode's first property. Other tests here use the same sum
    // to reach that text.
    size_t at = 8 + 4 + 16;  // header, "NODE", type and name
    EXPECT_EQ(image.substr(at, 5), std::string("\x01\x00\x00\x00\x00", 5));  // empty text: L = 1 and its NUL
    at += 5;
    // The length counts the NUL: two characters give 3, followed by "ab" and its NUL.
    EXPECT_EQ(image.substr(at, 7), std::string("\x03\x00\x00\x00" "ab\0", 7));
    // Starts from 33 and ends at 71.
    at += 7 + 1 + 1 + 1 + 4 + 4 + 8 + 8 + 4;  // bool, int8, uint8, int32, uint32, int64, uint64, float
    const std::string ro = "shown, never read back";
    // The read-only text has 22 characters, so this adds 4 + 22 + 1 + 8 = 35 and reaches the
    // read-only time at 106. The writable time follows at 110.
    at += 4 + ro.size() + 1 + 8;  // read-only text, byte count
    float ms = 0.0f;
    std::memcpy(&ms, image.data() + at, 4);
    // 1500000000 nanoseconds are 1500 milliseconds, stored as a 4-byte float.
    EXPECT_FLOAT_EQ(ms, 1500.0f);  // read-only time
    std::memcpy(&ms, image.data() + at + 4, 4);
    EXPECT_FLOAT_EQ(ms, 1500.0f);  // read-write time, same width
}

TEST_F(NodeIOTest, HeaderOnlyFileReadsAndCreatesNothing)
{
    KestSceneNode parent;
    EXPECT_EQ(ReadImage(Header(), &parent), 1);
    EXPECT_EQ(parent.GetChildCount(), 0);
    // A null block is refused even though the size given would be enough for a header.
    EXPECT_EQ(BinaryNodeReader().ReadMemory(nullptr, 8, &parent, nullptr), 0);
}

TEST_F(NodeIOTest, WrongMagicAndVersionAreRefusedWithTheirTexts)
{
    struct Case
    {
        std::string image;
        const char* message;
    } cases[] = {
        {"KENA\x01\x00\x00\x00", "ERROR: Wrong file type when loading! Expected binary node file!"},
        {"KEN", "ERROR: Wrong file type when loading! Expected binary node file!"},
        {Header(2), "ERROR: Incompatible version of binary node file!"},
        {Header(0), "ERROR: Incompatible version of binary node file!"},
    };
    for (const Case& c : cases)
    {
        KestTestLog log;
        KestSceneNode parent;
        std::string image = c.image;
        // A valid record follows the header, so a refusal can only come from the header. For "KEN"
        // the tag's first letter completes the magic to "KENN", which is wrong as well.
        image += "NODE";
        AppendScnnRecord(image, "root", 0, 0, 0, 0, 0);
        EXPECT_EQ(ReadImage(image, &parent), 0) << c.message;
        EXPECT_TRUE(LogHasExactly(log, c.message)) << c.message;
        EXPECT_EQ(parent.GetChildCount(), 0);
    }
    BinaryNodeReader reader;
    // A handle of 0 is refused at once, so the null parent does no harm here.
    EXPECT_EQ(reader.ReadFile(0, nullptr, nullptr, &m_Mem), 0);
}

TEST_F(NodeIOTest, RoundTripThroughAFileKeepsEveryValueAndChild)
{
    KestStrongRef<PropsNode> root = MakeProps("root");
    std::strcpy(root->m_Text, "hello");
    root->m_String.Assign("a longer text held by a KestString");
    root->m_bFlag = true;
    root->m_I8 = -7;
    root->m_U8 = 250;
    // This and several values below lie outside the ranges PropsNode gives, so a reader that
    // limited them would fail the test.
    root->m_I32 = -123456;
    root->m_U32 = 4000000000u;
    root->m_I64 = -5000000000LL;
    root->m_U64 = 0xFEDCBA9876543210ULL;
    root->m_Float = 0.25f;
    // Needs more than 32 bits, so it shows that a byte count is stored in full.
    root->m_Bytes = 1ULL << 40;
    // Two seconds are exactly 2000 milliseconds, which a float holds without rounding, so the
    // ticks can be compared with ==.
    root->m_Ticks = 2000000000;
    root->SetPosition(5.0f, -6.0f, 7.0f);
    root->SetScale(2.0f, 3.0f, 4.0f);
    root->SetOffset(Vector3(1.0f, 1.0f, 0.0f));
    root->SetBounds(Vector3(-1, -2, -3), Vector3(4, 5, 6));
    root->SetOpacity(0.5f);
    KestSceneNode::SetVisible(root.Get(), false);
    KestStrongRef<KestSceneNode> child = MakeScene("kid1");
    child->SetParent(root.Get());
    KestStrongRef<PropsNode> grandchild = MakeProps("gkid");
    grandchild->m_I32 = 42;
    grandchild->SetParent(child.Get());
    // Called once the tree is complete; the copy of the root must come back paused.
    root->Pause();

    FileHandle out = m_Main.Open("tree.kno", OpenModeWrite, FileLocationBundle, 0);
    ASSERT_NE(out, 0);
    BinaryNodeWriter writer;
    // No file system is passed, unlike in WriteImage: the handle comes from m_Main, which SetUp
    // made the main one.
    ASSERT_EQ(writer.SetFile(out), 1);
    writer.VisitChildNode("root", root.Get());
    writer.Close();
    m_Main.Close(&out);

    // Through the open file, then from the file's bytes in memory.
    for (int fromBytes = 0; fromBytes < 2; ++fromBytes)
    {
        SCOPED_TRACE(fromBytes ? "from the bytes" : "through the file");
        KestSceneNode parent;
        FileHandle in = m_Main.Open("tree.kno", OpenModeRead, FileLocationBundle, 0);
        ASSERT_NE(in, 0);
        std::vector<char> bytes(m_Main.GetFileSize(&in));
        ASSERT_EQ(m_Main.Read(bytes.data(), 1, bytes.size(), &in), bytes.size());
        // Reading the bytes left the handle at the end, so it is moved back to the header for
        // ReadFile.
        ASSERT_EQ(m_Main.Seek(&in, 0, SeekFromStart), 0);
        BinaryNodeReader reader;
        // The parent is passed a second time as the listener, which the nodes read must then
        // report.
        EXPECT_EQ(fromBytes ? reader.ReadMemory(bytes.data(), uint32_t(bytes.size()), &parent, &parent)
                            : reader.ReadFile(in, &parent, &parent),
                  1);
        m_Main.Close(&in);

        ASSERT_EQ(parent.GetChildCount(), 1);
        PropsNode* copy = NodeCast<PropsNode>(parent.GetChild(0));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetParent(), &parent);
        EXPECT_EQ(copy->GetListener(), &parent);
        EXPECT_STREQ(copy->m_Text, "hello");
        EXPECT_STREQ(copy->m_String.CStr(), "a longer text held by a KestString");
        EXPECT_TRUE(copy->m_bFlag);
        EXPECT_EQ(copy->m_I8, -7);
        EXPECT_EQ(copy->m_U8, 250);
        EXPECT_EQ(copy->m_I32, -123456);
        EXPECT_EQ(copy->m_U32, 4000000000u);
        EXPECT_EQ(copy->m_I64, -5000000000LL);
        EXPECT_EQ(copy->m_U64, 0xFEDCBA9876543210ULL);
        EXPECT_EQ(copy->m_Float, 0.25f);
        EXPECT_EQ(copy->m_Bytes, 1ULL << 40);
        EXPECT_EQ(copy->m_Ticks, 2000000000);
        EXPECT_EQ(copy->GetState(), kSceneNodePaused);
        EXPECT_FALSE(copy->IsVisible());
        EXPECT_EQ(copy->GetOpacity(), 0.5f);
        // The file holds only the rotation rows and the position, so comparing all 16 elements
        // also checks that the rest of the matrix is as it was.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(copy->GetLocalMatrix()->m[i], root->GetLocalMatrix()->m[i]) << i;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(copy->GetScale()[i], root->GetScale()[i]);
            EXPECT_EQ(copy->GetOffset()[i], root->GetOffset()[i]);
            EXPECT_EQ(copy->GetBoundsMin()[i], root->GetBoundsMin()[i]);
            EXPECT_EQ(copy->GetBoundsMax()[i], root->GetBoundsMax()[i]);
        }
        ASSERT_EQ(copy->GetChildCount(), 1);
        KestSceneNode* kid = copy->GetChild(0);
        // The type must come back as the plain scene node, not merely as something derived from
        // it.
        EXPECT_EQ(*kid->GetType(), *KestSceneNode::StaticType());
        EXPECT_EQ(NameOf(kid), "kid1");
        ASSERT_EQ(kid->GetChildCount(), 1);
        PropsNode* gkid = NodeCast<PropsNode>(kid->GetChild(0));
        ASSERT_NE(gkid, nullptr);
        EXPECT_EQ(gkid->m_I32, 42);
        // This text was not changed before writing, so it travels as the default value.
        EXPECT_STREQ(gkid->m_Text, "default");
    }
}

TEST_F(NodeIOTest, ChildrenAreRefreshedBeforeTheirParentsAndTreesAttachInFileOrder)
{
    KestStrongRef<PropsNode> first = MakeProps("top1");
    KestStrongRef<PropsNode> a = MakeProps("a   ");
    KestStrongRef<PropsNode> b = MakeProps("b   ");
    KestStrongRef<PropsNode> b1 = MakeProps("b1  ");
    a->SetParent(first.Get());
    b->SetParent(first.Get());
    b1->SetParent(b.Get());
    KestStrongRef<PropsNode> second = MakeProps("top2");
    const std::string image = WriteImage({first.Get(), second.Get()});

    // Emptied so that only the read below is recorded.
    g_Refreshed.clear();
    KestSceneNode parent;
    ASSERT_EQ(ReadImage(image, &parent), 1);
    // A node gets 'refr' once its whole subtree is read: a, then b1 before its parent b, then top1
    // after both of its children, and only then the second tree. A handler may therefore count on
    // its children being complete.
    EXPECT_EQ(g_Refreshed, (std::vector<std::string>{"a   ", "b1  ", "b   ", "top1", "top2"}));
    ASSERT_EQ(parent.GetChildCount(), 2);
    EXPECT_EQ(NameOf(parent.GetChild(0)), "top1");
    EXPECT_EQ(NameOf(parent.GetChild(1)), "top2");
}

TEST_F(NodeIOTest, EmptyLengthKeepsTheValueAndTrailingDataIsIgnored)
{
    KestStrongRef<PropsNode> node = MakeProps("node");
    std::string image = WriteImage({node.Get()});
    // The first text is empty (L = 1); make it L = 0 and drop its NUL: the value must stay.
    const size_t at = 8 + 4 + 16;
    std::strcpy(node->m_Text, "");
    image = WriteImage({node.Get()});
    // Guards the offset: if the layout moves, the test stops here instead of patching some other
    // field.
    ASSERT_EQ(image.substr(at, 5), std::string("\x01\x00\x00\x00\x00", 5));
    // Five bytes, the length 1 and a NUL, become four zero bytes, the length 0 with no text after
    // it. The image gets one byte shorter and the next field follows directly.
    image.replace(at, 5, std::string("\x00\x00\x00\x00", 4));
    image += "junk that does not start with NODE";

    KestSceneNode parent;
    ASSERT_EQ(ReadImage(image, &parent), 1);
    ASSERT_EQ(parent.GetChildCount(), 1);
    // This text comes from the new node's constructor, since a length of 0 leaves the property
    // alone.
    EXPECT_STREQ(NodeCast<PropsNode>(parent.GetChild(0))->m_Text, "default");
}

TEST_F(NodeIOTest, EveryTruncationFailsCleanlyExceptAtRecordEnds)
{
    KestStrongRef<PropsNode> a = MakeProps("a   ");
    KestStrongRef<KestSceneNode> a1 = MakeScene("a1  ");
    a1->SetParent(a.Get());
    KestStrongRef<PropsNode> b = MakeProps("b   ");
    const std::string first = WriteImage({a.Get()});
    // The second tree is written after the first, so the bytes of the first image are a prefix of
    // this one and its size marks the end of the first record.
    const std::string image = WriteImage({a.Get(), b.Get()});

    // Starts after the complete header, since shorter images fail for their magic or version
    // instead.
    for (size_t length = 8; length < image.size(); ++length)
    {
        KestTestLog log;
        KestSceneNode parent;
        const int result = ReadImage(image.substr(0, length), &parent);
        // These two cuts fall exactly between trees, so the data simply ends there: no tree after
        // the header alone, one after the first record.
        if (length == 8 || length == first.size())
        {
            EXPECT_EQ(result, 1) << length;
            EXPECT_EQ(parent.GetChildCount(), length == 8 ? 0 : 1) << length;
        }
        else if (length < first.size() + 4 && length > first.size())
        {
            // A partial "NODE" tag after a whole record is the end of the data.
            EXPECT_EQ(result, 1) << length;
        }
        else if (length > 8 && length < 12)
        {
            // One to three bytes of the first "NODE" tag are not a tag yet, so the file counts as
            // one without trees.
            EXPECT_EQ(result, 1) << length;
            EXPECT_EQ(parent.GetChildCount(), 0);
        }
        else
        {
            // A complete tag promises a record, so a cut right after the tag fails too.
            EXPECT_EQ(result, 0) << length;
            // Holds even for a cut in the second tree, when the first was already read whole:
            // trees are attached only once the entire read has succeeded.
            EXPECT_EQ(parent.GetChildCount(), 0) << "a failed read leaves the parent as it was, at " << length;
            EXPECT_TRUE(log.Contains("ERROR: Binary node file ends inside a node record!")) << length;
        }
    }
}

TEST_F(NodeIOTest, DamagedRecordsFailCleanly)
{
    KestStrongRef<PropsNode> node = MakeProps("node");
    const std::string good = WriteImage({node.Get()});
    const size_t textLength = 8 + 4 + 16;
    // 28 + 4 + 8 = 40: past the length of the first text, its 7 characters and its NUL.
    const size_t stringLength = textLength + 4 + std::strlen("default") + 1;
    // The node has no children, so its child count is the last field of the image.
    const size_t numcAt = good.size() - 4;

    // Each row overwrites one 32-bit field of a good image. Offset 12 is the type code after the
    // header and the tag, and offset 16 is the type's extra part, which must match as well for a
    // node to be created.
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
        const char* message;
        int result;
    } cases[] = {
        {"text length past the end", textLength, 0x7FFFFFF0u, "ERROR: Binary node file ends inside a node record!", 0},
        {"string length past the end", stringLength, 0xFFFFFFFFu, "ERROR: Binary node file ends inside a node record!",
         0},
        {"unknown node type", 12, KestFourCC("zzzz"),
         "ERROR: Failed to create node of type zzzz when reading in binary node file!", 0},
        {"type extra differs", 16, 7, "ERROR: Failed to create node of type tprp when reading in binary node file!", 0},
        {"huge child count", numcAt, 0x7FFFFFFFu, "ERROR: Binary node file ends inside a node record!", 0},
        {"negative child count", numcAt, uint32_t(-5), nullptr, 1},
    };
    for (const Case& c : cases)
    {
        std::string image = good;
        // The copy is fresh for each row, so damage from one row does not carry over to the next.
        KestPatchLE32(image, c.offset, c.value);
        KestTestLog log;
        KestSceneNode parent;
        EXPECT_EQ(ReadImage(image, &parent), c.result) << c.what;
        // The result doubles as the number of children expected: a failed read attaches none, and
        // the negative count, taken as no children, attaches the one node. The huge count fails at
        // its first missing child.
        EXPECT_EQ(parent.GetChildCount(), c.result) << c.what;
        if (c.message)
        {
            EXPECT_TRUE(LogHasExactly(log, c.message)) << c.what;
        }
    }
}

TEST_F(NodeIOTest, TooLongTextIsRefusedAndTheRestStillReads)
{
    KestStrongRef<PropsNode> node = MakeProps("node");
    node->m_I32 = 77;
    std::string image = WriteImage({node.Get()});
    // Replace the 8-byte "default" text with 300 bytes (299 characters and the NUL).
    const size_t at = 8 + 4 + 16;
    std::string longText(299, 'x');
    std::string field;
    KestPutLE32(field, 300);
    field += longText;
    field += '\0';
    // 12 bytes, the length and "default" with its NUL, make way for 304. The new length is true,
    // so the image is well formed and only the property's capacity is exceeded.
    image.replace(at, 4 + 8, field);

    KestTestLog log;
    KestSceneNode parent;
    ASSERT_EQ(ReadImage(image, &parent), 1);
    PropsNode* read = NodeCast<PropsNode>(parent.GetChild(0));
    ASSERT_NE(read, nullptr);
    // The text is refused as a whole, not cut to fit.
    EXPECT_STREQ(read->m_Text, "default");
    // The reader has to step over the refused bytes to find the fields behind them; a wrong skip
    // would show in this value.
    EXPECT_EQ(read->m_I32, 77);
    EXPECT_TRUE(log.Contains("is longer than its property allows"));
}

TEST_F(NodeIOTest, DeepNestingIsRefused)
{
    std::string image = Header() + "NODE";
    const int depth = kNodeFileMaxDepth + 10;
    // A chain in which every record but the last announces one child. The image is complete, so
    // only the depth can be the reason for refusing it.
    for (int i = 0; i < depth; ++i)
        AppendScnnRecord(image, "deep", 0, 0, 0, 0, i + 1 < depth ? 1 : 0);
    KestTestLog log;
    KestSceneNode parent;
    EXPECT_EQ(ReadImage(image, &parent), 0);
    // Nothing is attached, not even the levels within the limit.
    EXPECT_EQ(parent.GetChildCount(), 0);
    EXPECT_TRUE(LogHasExactly(log, "ERROR: Binary node file nests its nodes too deeply!"));
}

TEST_F(NodeIOTest, ExistingChildrenAreReadIntoAndAnotherTypeStopsTheRead)
{
    // A BuiltNode makes its own child, so a record with one child reads into that child.
    KestStrongRef<BuiltNode> source = MakeBuilt();
    // 31 differs from the constructor's 0, so it proves that the record was read into the child.
    NodeCast<PropsNode>(source->GetChild(0))->m_I32 = 31;
    const std::string image = WriteImage({source.Get()});
    {
        KestSceneNode parent;
        ASSERT_EQ(ReadImage(image, &parent), 1);
        KestSceneNode* read = parent.GetChild(0);
        ASSERT_EQ(read->GetChildCount(), 1);
        PropsNode* child = NodeCast<PropsNode>(read->GetChild(0));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child, static_cast<BuiltNode*>(read)->m_Made);  // the same child, read into
        EXPECT_EQ(child->m_I32, 31);
    }
    // The same record with a 'scnn' child record: the type differs from the existing child.
    KestStrongRef<BuiltNode> other = MakeBuilt();
    // Takes away the child the constructor made, so that the 'scnn' node becomes the first one.
    // The node the reader creates still makes its own 'tprp' child, and the two types collide.
    other->RemoveAllChildren();
    KestStrongRef<KestSceneNode> plain = MakeScene("plan");
    plain->SetParent(other.Get());
    const std::string mismatched = WriteImage({other.Get()});
    KestTestLog log;
    KestSceneNode parent;
    EXPECT_EQ(ReadImage(mismatched, &parent), 0);
    EXPECT_EQ(parent.GetChildCount(), 0);
    EXPECT_TRUE(LogHasExactly(
        log, "ERROR: Node type read in differs to existing node type while reading binary node file!"));
}

TEST_F(NodeIOTest, NodesThatAreNotSceneNodesAreNotAttached)
{
    std::string image = Header() + "NODE";
    // The record of a plain node is only its type and name, 16 bytes with the extra parts; it has
    // no properties and no child count.
    image += "plnn";
    KestPutLE32(image, 0);
    image += "plan";
    KestPutLE32(image, 0);
    KestTestLog log;
    KestSceneNode parent;
    // The record itself is sound, so the read succeeds; only the node is dropped, with a message.
    EXPECT_EQ(ReadImage(image, &parent), 1);
    EXPECT_EQ(parent.GetChildCount(), 0);
    EXPECT_TRUE(log.Contains("cannot be attached"));
}

TEST_F(NodeIOTest, WriterReportsAFullFile)
{
    KestStrongRef<PropsNode> node = MakeProps("node");
    // Room for the 8-byte header but not for a whole PropsNode record.
    char block[64];
    FileHandle h = m_Mem.OpenMemory(block, sizeof(block));
    BinaryNodeWriter writer;
    ASSERT_EQ(writer.SetFile(h, &m_Mem), 1);
    // SetFile has already written the header, which fits, so the failure can only come from the
    // node.
    EXPECT_FALSE(writer.HasFailed());
    writer.VisitChildNode("node", node.Get());
    // The failure shows only here, so a caller has to ask HasFailed after writing.
    EXPECT_TRUE(writer.HasFailed());
    writer.Close();
    m_Mem.Close(&h);

    KestTestLog log;
    BinaryNodeWriter nulls;
    char small[16];
    FileHandle s = m_Mem.OpenMemory(small, sizeof(small));
    nulls.SetFile(s, &m_Mem);
    nulls.VisitChildNode("none", nullptr);
    EXPECT_TRUE(LogHasExactly(
        log, "ERROR: NULL child node pointer passed to Identify function when trying to write binary node file!"));
    // Only the header is there: a null node leaves no tag behind that would promise a record to
    // the reader.
    EXPECT_EQ(m_Mem.Tell(&s), 8);
    nulls.Close();
    m_Mem.Close(&s);
    EXPECT_EQ(nulls.SetFile(0, &m_Mem), 0);
}

TEST_F(NodeIOTest, TimesFollowTheEngineClocksTimebase)
{
    struct HalfTickClock : KestClock
    {
        int Init() override { return 1; }
        int64_t GetTime() const override { return 0; }
        int64_t GetWallClockTicks() const override { return 0; }
        // Numerator and denominator turn ticks into nanoseconds, ticks * 2 / 1, so 500000000 ticks
        // are 1000000000 ns.
        void GetTimebase(uint64_t* n, uint64_t* d) const override
        {
            *n = 2;  // one tick is 2 ns
            *d = 1;
        }
    } clock;
    // The clock is a local object, so the previous one must be back before this test returns. An
    // ASSERT in between could leave early and keep the engine pointing at a dead clock; use EXPECT
    // here.
    KestClock* previous = SetEngineClock(&clock);
    KestStrongRef<PropsNode> node = MakeProps("node");
    node->m_Ticks = 500000000;  // 1 s
    const std::string image = WriteImage({node.Get()});
    KestSceneNode parent;
    EXPECT_EQ(ReadImage(image, &parent), 1);
    // Writing and reading use the same timebase: the ticks become 1000 ms in the file and
    // 500000000 ticks again.
    EXPECT_EQ(NodeCast<PropsNode>(parent.GetChild(0))->m_Ticks, 500000000);
    EXPECT_DOUBLE_EQ(NodeFileTicksToMilliseconds(500000000), 1000.0);
    SetEngineClock(previous);
}

// ---------------------------------------------------------------------------
// XML node files
// ---------------------------------------------------------------------------

TEST_F(NodeIOTest, XmlVersionsAcceptedAndRefused)
{
    // In these rows the whole part of the version decides: 1 and 1.9 are read, 0.5 and 2 are not.
    // A missing or non-numeric version is refused too.
    struct Case
    {
        const char* root;
        bool accepted;
    } cases[] = {
        {"<KestXMLNodeFile Version=\"1\">", true},
        {"<KestXMLNodeFile Version=\"1.9\">", true},
        {"<KestXMLNodeFile Version=\"2\">", false},
        {"<KestXMLNodeFile Version=\"0.5\">", false},
        {"<KestXMLNodeFile>", false},
        {"<KestXMLNodeFile Version=\"one\">", false},
    };
    for (const Case& c : cases)
    {
        // The element inside is valid in each row, so only the root's version can cause a refusal.
        WriteText("v.xml", std::string(c.root) + "<scnn Name=\"root\"/></KestXMLNodeFile>");
        KestTestLog log;
        KestSceneNode parent;
        XmlNodeReader reader;
        EXPECT_EQ(reader.ReadFile("v.xml", &parent, nullptr), c.accepted) << c.root;
        EXPECT_EQ(parent.GetChildCount(), c.accepted ? 1 : 0) << c.root;
        EXPECT_EQ(LogHasExactly(log, "ERROR: Incompatible XML file version in file!"), !c.accepted) << c.root;
        if (!c.accepted)
        {
            // It opened: what failed is its reading, and the file is named.
            EXPECT_TRUE(LogHasExactly(log, "ERROR: Failed to read XML file v.xml!")) << c.root;
            EXPECT_FALSE(log.Contains("Failed to open XML file")) << c.root;
        }
    }
}

TEST_F(NodeIOTest, XmlDocumentFailuresHaveTheirTexts)
{
    // The rows stand for a document cut off inside a tag, an empty file, and well-formed XML with
    // another root. The first two messages stop at the quote because the parser's own text follows
    // it.
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"<KestXMLNodeFile Version=\"1\"><scnn\n", "ERROR: Failed to parse XML file bad.xml with error \""},
        {"", "ERROR: Failed to parse XML file bad.xml with error \""},
        {"<Other Version=\"1\"/>", "ERROR: Invalid root node in XML file!"},
    };
    for (const Case& c : cases)
    {
        WriteText("bad.xml", c.text);
        KestTestLog log;
        KestSceneNode parent;
        EXPECT_EQ(parent.LoadXml("bad.xml"), 0) << c.text;
        EXPECT_TRUE(log.Contains(c.message)) << c.text;
        EXPECT_FALSE(log.Contains("Failed to open XML file")) << c.text;
    }
    KestTestLog log;
    KestSceneNode parent;
    // A file that is not there has a message of its own, which the rows above must not produce.
    EXPECT_EQ(parent.LoadXml("missing.xml"), 0);
    EXPECT_TRUE(LogHasExactly(log, "ERROR: Failed to open XML file missing.xml!"));
    XmlNodeReader reader;
    // The same rule as in the binary reader: a handle of 0 is refused, here with a message.
    EXPECT_FALSE(reader.ReadHandle(0, &parent, nullptr));
    EXPECT_TRUE(LogHasExactly(log, "ERROR: Invalid file handle when attempting to read XML file!"));
}

TEST_F(NodeIOTest, XmlElementGivesTypeNameAndState)
{
    WriteText("one.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"root\" stat=\"2\"/></KestXMLNodeFile>");
    KestTestLog log;
    KestSceneNode parent;
    // LoadXml uses the node it is called on both as the parent and as the listener of what it
    // reads.
    ASSERT_EQ(parent.LoadXml("one.xml"), 1);
    ASSERT_EQ(parent.GetChildCount(), 1);
    KestSceneNode* node = parent.GetChild(0);
    EXPECT_EQ(*node->GetType(), *KestSceneNode::StaticType());
    EXPECT_EQ(node->GetName(), Name("root"));
    EXPECT_EQ(node->GetState(), 2);
    EXPECT_EQ(node->GetListener(), &parent);
    // No message means that every attribute was matched to a property.
    EXPECT_TRUE(log.m_Entries.empty());
}

TEST_F(NodeIOTest, XmlAttributesOutOfOrderLeaveLaterPropertiesAndAreReported)
{
    // The reader compares only the next unread attribute with the property being visited. stat is
    // visited before posx, so it finds posx waiting and is skipped; after posx, the waiting stat
    // has no visit left to match and blocks posy and posz.
    WriteText("order.xml", "<KestXMLNodeFile Version=\"1\">"
                           "<scnn Name=\"node\" posx=\"5\" stat=\"2\" posy=\"6\" posz=\"7\"/>"
                           "</KestXMLNodeFile>");
    KestTestLog log;
    KestSceneNode parent;
    ASSERT_EQ(parent.LoadXml("order.xml"), 1);
    KestSceneNode* node = parent.GetChild(0);
    float x, y, z;
    node->GetPosition(x, y, z);
    EXPECT_EQ(x, 5.0f);  // matched in visit order (stat is skipped: the next attribute is posx)
    EXPECT_EQ(node->GetState(), 0);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    // The message names the first attribute left over, which is where the order broke.
    EXPECT_TRUE(LogHasExactly(log, "ERROR: Not all XML attribute were read/identified! Either the XML contains old "
                                   "attributes, or the order of the XML attributes is wrong! KestSceneNode name : node "
                                   "attribute name : stat attribute value : 2"));
}

TEST_F(NodeIOTest, XmlNameMustComeFirstButIsStillTaken)
{
    // The first element has Title where Name belongs, and the second has no attributes at all.
    WriteText("name.xml", "<KestXMLNodeFile Version=\"1\"><scnn Title=\"ab\" stat=\"1\"/><scnn/></KestXMLNodeFile>");
    KestTestLog log;
    KestSceneNode parent;
    ASSERT_EQ(parent.LoadXml("name.xml"), 1);
    ASSERT_EQ(parent.GetChildCount(), 2);
    // The value of the first attribute is taken whatever its name is, and padded with spaces to
    // four characters.
    EXPECT_EQ(parent.GetChild(0)->GetName(), Name("ab  "));
    EXPECT_EQ(parent.GetChild(0)->GetState(), 1);
    // Without any attribute the name becomes four spaces.
    EXPECT_EQ(parent.GetChild(1)->GetName(), Name("    "));
    int count = 0;
    for (const std::string& m : log.Messages())
        count += m == "ERROR: First attribute of an XML node should be its name!";
    // One message for each of the two elements.
    EXPECT_EQ(count, 2);
}

TEST_F(NodeIOTest, XmlUnknownTypeSkipsItsSubtreeAndGoesOn)
{
    // An XML element shows where it ends, so it can be skipped with its content and the next one
    // read. A binary record carries no total length, which is why an unknown type ends that read.
    WriteText("unknown.xml", "<KestXMLNodeFile Version=\"1\">"
                             "<what Name=\"bad \" numc=\"1\"><scnn Name=\"lost\"/></what>"
                             "<scnn Name=\"good\"/>"
                             "</KestXMLNodeFile>");
    KestTestLog log;
    KestSceneNode parent;
    // The load still succeeds; the log is the only sign of the skipped element.
    ASSERT_EQ(parent.LoadXml("unknown.xml"), 1);
    ASSERT_EQ(parent.GetChildCount(), 1);
    EXPECT_EQ(parent.GetChild(0)->GetName(), Name("good"));
    EXPECT_TRUE(LogHasExactly(log, "ERROR: Unknown node type 'what' while loading XML node file!"));
}

TEST_F(NodeIOTest, XmlChildrenNestAndAreRefreshedFirst)
{
    // numc says how many child elements are read. The blanks and the comment between them do not
    // count.
    WriteText("tree.xml", "<KestXMLNodeFile Version=\"1\">"
                          "<tprp Name=\"top \" numc=\"2\">"
                          "  <tprp Name=\"a   \"/>"
                          "  <!-- a comment between children -->"
                          "  <tprp Name=\"b   \" numc=\"1\"><tprp Name=\"b1  \"/></tprp>"
                          "</tprp>"
                          "</KestXMLNodeFile>");
    KestSceneNode parent;
    g_Refreshed.clear();
    ASSERT_EQ(parent.LoadXml("tree.xml"), 1);
    // The same order as for binary files, children before their parent.
    EXPECT_EQ(g_Refreshed, (std::vector<std::string>{"a   ", "b1  ", "b   ", "top "}));
    KestSceneNode* top = parent.GetChild(0);
    ASSERT_EQ(top->GetChildCount(), 2);
    EXPECT_EQ(top->GetChild(1)->GetChildCount(), 1);
    // The listener is handed down through all three levels, not only to the top node.
    EXPECT_EQ(top->GetChild(1)->GetChild(0)->GetListener(), &parent);
}

TEST_F(NodeIOTest, XmlCountBeyondTheElementsStopsAtTheFirstMissingOne)
{
    // The count is far beyond the one element there is. The loop must stop at the first gap, or it
    // would run and log two thousand million times.
    WriteText("count.xml", "<KestXMLNodeFile Version=\"1\">"
                           "<scnn Name=\"top \" numc=\"2000000000\"><scnn Name=\"only\"/></scnn>"
                           "<scnn Name=\"next\"/>"
                           "</KestXMLNodeFile>");
    KestTestLog log;
    KestSceneNode parent;
    ASSERT_EQ(parent.LoadXml("count.xml"), 1);
    ASSERT_EQ(parent.GetChildCount(), 2);
    EXPECT_EQ(parent.GetChild(0)->GetChildCount(), 1);
    // The short element does not upset its siblings: reading goes on with the next one.
    EXPECT_EQ(parent.GetChild(1)->GetName(), Name("next"));
    int missing = 0;
    for (const std::string& m : log.Messages())
        missing += m == "ERROR: Failed to find XML element for node!";
    EXPECT_EQ(missing, 1);
}

TEST_F(NodeIOTest, XmlValuesParseAsTheFileFormatSays)
{
    struct Case
    {
        const char* attributes;
        // The lambdas capture nothing, so they convert to this plain function pointer. In the flag
        // rows "True" and "t" set the flag, while "1", "yes" and an empty value do not.
        void (*check)(const PropsNode* n);
    } cases[] = {
        {"flag=\"True\"", [](const PropsNode* n) { EXPECT_TRUE(n->m_bFlag); }},
        {"flag=\"t\"", [](const PropsNode* n) { EXPECT_TRUE(n->m_bFlag); }},
        {"flag=\"1\"", [](const PropsNode* n) { EXPECT_FALSE(n->m_bFlag); }},
        {"flag=\"yes\"", [](const PropsNode* n) { EXPECT_FALSE(n->m_bFlag); }},
        {"flag=\"\"", [](const PropsNode* n) { EXPECT_FALSE(n->m_bFlag); }},
        {"int8=\"300\" uin8=\"-1\"",
         [](const PropsNode* n) {
             // The number is narrowed to its low 8 bits, not limited to 127: 300 - 256 = 44. In
             // the same way -1 becomes 255 below.
             EXPECT_EQ(n->m_I8, 44);
             EXPECT_EQ(n->m_U8, 255);
         }},
        {"in32=\"99999999999\" ui32=\"-1\"",
         [](const PropsNode* n) {
             // Here the value is limited to the largest int32 instead of wrapping, while -1 for
             // the unsigned property wraps to the largest value.
             EXPECT_EQ(n->m_I32, 2147483647);
             EXPECT_EQ(n->m_U32, 0xFFFFFFFFu);
         }},
        {"in64=\"-99999999999\" ui64=\"18446744073709551615\"",
         [](const PropsNode* n) {
             // A signed 64-bit property is limited to the int32 range when read from XML, so
             // -99999999999 ends at the smallest int32. The unsigned one takes the full 64 bits.
             EXPECT_EQ(n->m_I64, -2147483647LL - 1);
             EXPECT_EQ(n->m_U64, 18446744073709551615ULL);
         }},
        {"flot=\"0.75\"", [](const PropsNode* n) { EXPECT_EQ(n->m_Float, 0.75f); }},
        {"flot=\"abc\"", [](const PropsNode* n) { EXPECT_EQ(n->m_Float, 0.0f); }},
        {"byte=\"-1\"", [](const PropsNode* n) { EXPECT_EQ(n->m_Bytes, 0xFFFFFFFFFFFFFFFFULL); }},
        {"time=\"1000\"", [](const PropsNode* n) { EXPECT_EQ(n->m_Ticks, 1000000000); }},
        {"txt_=\"set\" strg=\"string value\"",
         [](const PropsNode* n) {
             EXPECT_STREQ(n->m_Text, "set");
             EXPECT_STREQ(n->m_String.CStr(), "string value");
         }},
    };
    for (const Case& c : cases)
    {
        WriteText("values.xml", std::string("<KestXMLNodeFile Version=\"1\"><tprp Name=\"node\" ") + c.attributes +
                                    "/></KestXMLNodeFile>");
        KestTestLog log;
        KestSceneNode parent;
        ASSERT_EQ(parent.LoadXml("values.xml"), 1) << c.attributes;
        const PropsNode* node = NodeCast<PropsNode>(parent.GetChild(0));
        ASSERT_NE(node, nullptr);
        // The checks in the table do not know their row, so the trace adds its attributes to a
        // failure.
        SCOPED_TRACE(c.attributes);
        c.check(node);
        // An attribute counts as read once its name has matched, even when its value, such as
        // "abc" for a float, is no number.
        EXPECT_FALSE(log.Contains("Not all XML attribute")) << c.attributes;
    }
}

TEST_F(NodeIOTest, XmlFloatsReadAsStrtodThenNarrowedToFloat)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* text;
        float expected;
    } cases[] = {
        {"0.1", 0.1f},
        {"-2.5e3", -2500.0f},
        {".5", 0.5f},
        {"-.25", -0.25f},
        {"1.5e", 1.5f},           // the number before a bad exponent
        {"1,5", 1.0f},            // a comma ends the number
        {" 1.5", 1.5f},           // leading space, '+' and hexadecimal are strtod's own
        {"+1.5", 1.5f},
        {"0x10", 16.0f},
        {"-0X1p-1", -0.5f},
        {"1e400", inf},           // beyond double range
        {"-1e39", -inf},          // within double, beyond float
        {"1e-50", 0.0f},
        {"INF", inf},
        // Just above the midpoint of 1 and the next float, but it rounds to the midpoint as a
        // double, which then rounds to even: read through a double the value is 1.
        {"1.0000000596046448", 1.0f},
        {"3.4028234e38", std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases)
    {
        WriteText("floats.xml", std::string("<KestXMLNodeFile Version=\"1\"><tprp Name=\"node\" flot=\"") + c.text +
                                    "\"/></KestXMLNodeFile>");
        KestSceneNode parent;
        ASSERT_EQ(parent.LoadXml("floats.xml"), 1) << c.text;
        const PropsNode* node = NodeCast<PropsNode>(parent.GetChild(0));
        ASSERT_NE(node, nullptr);
        // Compared exactly, because the path matters: parsed straight to float, 1.0000000596046448
        // would round up to the next float after 1.
        EXPECT_EQ(node->m_Float, c.expected) << c.text;
    }
    // Kept out of the table because NaN is not equal to itself and would fail the comparison
    // there.
    WriteText("nan.xml", "<KestXMLNodeFile Version=\"1\"><tprp Name=\"node\" flot=\"nan\"/></KestXMLNodeFile>");
    KestSceneNode parent;
    ASSERT_EQ(parent.LoadXml("nan.xml"), 1);
    EXPECT_TRUE(std::isnan(NodeCast<PropsNode>(parent.GetChild(0))->m_Float));
}

TEST_F(NodeIOTest, XmlAttributeNamesAreTheIdsCharactersUpToTheFirstNul)
{
    // Names must match in full. An attribute that matches no visit stays at the front and hides
    // those after it, which is why xyz stays 0 in the row that starts with "a" and abcd stays 0
    // behind "qrs". Leaving an attribute out is harmless.
    struct Case
    {
        const char* attributes;
        int32_t ab, xyz, q, full;
        bool allRead;
    } cases[] = {
        {"ab=\"1\" xyz=\"2\" q=\"3\" abcd=\"4\"", 1, 2, 3, 4, true},
        {"xyz=\"2\" abcd=\"4\"", 0, 2, 0, 4, true},
        {"abc=\"1\"", 0, 0, 0, 0, false},       // one character too many for 'ab'
        {"a=\"1\" xyz=\"2\"", 0, 0, 0, 0, false},  // one too few
        {"ab=\"1\" abcde=\"4\"", 1, 0, 0, 0, false},  // longer than any FourCC
        {"ab=\"1\" qrs=\"3\" abcd=\"4\"", 1, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        WriteText("short.xml", std::string("<KestXMLNodeFile Version=\"1\"><shrt Name=\"node\" ") + c.attributes +
                                   "/></KestXMLNodeFile>");
        KestTestLog log;
        KestSceneNode parent;
        ASSERT_EQ(parent.LoadXml("short.xml"), 1) << c.attributes;
        const ShortIdNode* node = NodeCast<ShortIdNode>(parent.GetChild(0));
        ASSERT_NE(node, nullptr);
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(node->m_Ab, c.ab);
        EXPECT_EQ(node->m_Xyz, c.xyz);
        EXPECT_EQ(node->m_Q, c.q);
        EXPECT_EQ(node->m_Full, c.full);
        // The message about leftover attributes must appear in exactly the rows where something
        // was not read.
        EXPECT_EQ(log.Contains("Not all XML attribute"), !c.allRead);
    }
}

TEST_F(NodeIOTest, XmlTextLongerThanThePropertyAllowsIsRefused)
{
    // 256 characters and a NUL make 257 bytes, too many for the property. in32 is visited after
    // txt_, so its value shows whether reading goes on.
    WriteText("long.xml", "<KestXMLNodeFile Version=\"1\"><tprp Name=\"node\" txt_=\"" + std::string(256, 'x') +
                              "\" in32=\"9\"/></KestXMLNodeFile>");
    KestTestLog log;
    KestSceneNode parent;
    ASSERT_EQ(parent.LoadXml("long.xml"), 1);
    const PropsNode* node = NodeCast<PropsNode>(parent.GetChild(0));
    ASSERT_NE(node, nullptr);
    // As in the binary reader, the old text stays in place; no shortened text is stored.
    EXPECT_STREQ(node->m_Text, "default");
    // The refused attribute still counts as used up, so the one behind it is matched as usual.
    EXPECT_EQ(node->m_I32, 9);
    EXPECT_TRUE(log.Contains("is longer than its property allows"));
}
