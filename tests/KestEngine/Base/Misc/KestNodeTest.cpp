/*
 * Exercises the node type registry, the exact-type cast, the weak listener link and the property
 * visitor through small node classes defined here. The first of them count destructions and last
 * strong releases in two globals, so ownership can be checked after an object is gone. A second
 * group pairs a node that presents one property of each value type with a visitor that turns every
 * call into a line of text, so order and arguments are compared as strings. Registrations last as
 * long as the process, so tests look an id up before registering it.
 */
#include "KestEngine/Base/Misc/KestNode.h"

#include "KestEngine/Base/Misc/KestString.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Both counters are shared by all TestNode objects, including derived ones, so a test that checks
// exact values must zero them first.
int g_NodesDestroyed = 0;
int g_LastReleases = 0;

// The destructor and the release hook count separately, which lets a test tell "was released" from
// "was deleted".
class TestNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('t', 's', 't', 'n')
    ~TestNode() override { ++g_NodesDestroyed; }
    void OnLastStrongRelease() override { ++g_LastReleases; }
    virtual int Which() const { return 1; }
};

// Differs from its base by nothing but the id, which is enough for NodeCast<TestNode> to refuse
// it.
class DerivedTestNode : public TestNode
{
public:
    KEST_DECLARE_NODE_TYPE('t', 's', 't', 'd')
};

// Related to TestNode only through KestNode and leaves the counters alone. It stands for the wrong
// type in the casts and for the second factory in the registry tests.
class OtherNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('o', 't', 'h', 'r')
    int Which() const { return 2; }
};

// Registration is per process: each test registers under ids of its own.
TypeId TestId(const char* fourcc, uint32_t extra = 0)
{
    // The constructor sets the extra and the next call fills in the code from the text, so equal
    // texts with different extras give different ids.
    TypeId id(0u, extra);
    id.FourCCFromString(fourcc);
    return id;
}
} // namespace

TEST(NodeTypeRegistry, FactoriesSetTheOwnershipFlags)
{
    NodeTypeRegistry<KestNode>& registry = NodeTypeRegistry<KestNode>::Instance();
    if (!registry.Find(*TestNode::StaticType()))  // a repeat of the run finds it registered
    {
        ASSERT_TRUE(RegisterNodeType<TestNode>());
    }
    // Zeroed here because other tests create and destroy TestNodes too; the exact values 1 and 2
    // below count only the two nodes made in this test.
    g_NodesDestroyed = 0;
    g_LastReleases = 0;

    // Without a memory argument the factory allocates, and the node comes out both managed and
    // heap-owned.
    KestNode* heap = registry.Create(KEST_ALLOC_TAG, *TestNode::StaticType());
    ASSERT_NE(heap, nullptr);
    EXPECT_TRUE(heap->m_bManaged);
    EXPECT_TRUE(heap->m_bHeapOwned);
    EXPECT_EQ(*heap->GetType(), TypeId('t', 's', 't', 'n'));
    // A bare holder is enough: Assign links it as strong, and Unlink drops the only strong
    // reference, which calls the hook and then deletes the node. The heap pointer dangles from
    // there on and must not be used again.
    RefHolder strong;
    strong.Assign(heap, kRefStrong);
    strong.Unlink(kRefStrong);
    EXPECT_EQ(g_LastReleases, 1);
    EXPECT_EQ(g_NodesDestroyed, 1) << "a heap-owned node deletes itself with its last strong reference";

    NodeFactoryBase<KestNode>* factory = registry.Find(*TestNode::StaticType());
    ASSERT_NE(factory, nullptr);
    // A caller that supplies the memory depends on this size, so it must cover at least the whole
    // node.
    ASSERT_GE(factory->GetNodeSize(), sizeof(TestNode));
    // The block needs the alignment of the type as well as its size, which a plain byte array
    // would not promise.
    alignas(TestNode) unsigned char memory[sizeof(TestNode)];
    KestNode* placed = registry.Create(KEST_ALLOC_TAG, *TestNode::StaticType(), memory);
    ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(memory));
    EXPECT_TRUE(placed->m_bManaged);
    EXPECT_FALSE(placed->m_bHeapOwned);
    // The holder was emptied by its Unlink, so it can be linked again. This release moves the hook
    // count from 1 to 2 but leaves the destroyed count at 1, as the node is not heap-owned.
    strong.Assign(placed, kRefStrong);
    strong.Unlink(kRefStrong);
    EXPECT_EQ(g_LastReleases, 2);
    EXPECT_EQ(g_NodesDestroyed, 1) << "a node in caller memory is left to its creator";
    // The memory is a local array, so only the destructor may run, never delete. It is virtual, so
    // the call through the base pointer reaches ~TestNode and the count goes from 1 to 2.
    placed->~KestNode();
    EXPECT_EQ(g_NodesDestroyed, 2);
}

TEST(NodeTypeRegistry, DuplicateRegistrationKeepsTheFirstFactory)
{
    NodeTypeRegistry<KestNode>& registry = NodeTypeRegistry<KestNode>::Instance();
    const TypeId id = TestId("dupl");
    // The registry keeps what it is given for the whole run: the factories outlive the test,
    // and a repeat of the test finds the first one registered already.
    static NodeFactory<TestNode> first;
    // Builds another class than the first factory, so a replaced registration would show in the
    // type of the node created below.
    static NodeFactory<OtherNode> second;
    if (registry.Find(id) != &first)
    {
        EXPECT_TRUE(registry.Register(&first, id));
    }
    // Set up just before the refused call, so the single entry it collects belongs to that call.
    KestTestLog log;
    EXPECT_FALSE(registry.Register(&second, id));
    ASSERT_EQ(log.m_Entries.size(), 1u);
    EXPECT_EQ(log.m_Entries[0].message, "ERROR: Attempting to register a node type with the name of an existing node!");
    EXPECT_EQ(log.m_Entries[0].level, 3);
    EXPECT_EQ(registry.Find(id), &first);

    // The node answers with the id of its class, tstn, and not with dupl, the key its factory was
    // registered under.
    KestNode* node = registry.Create(KEST_ALLOC_TAG, id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(*node->GetType(), *TestNode::StaticType());
    // The node was never strongly held, so there is no last release to delete it and the test has
    // to.
    delete node;
}

TEST(NodeTypeRegistry, UnknownIdsCreateNothingAndExtraIsPartOfTheKey)
{
    NodeTypeRegistry<KestNode>& registry = NodeTypeRegistry<KestNode>::Instance();
    EXPECT_EQ(registry.Create(KEST_ALLOC_TAG, TestId("none")), nullptr);

    // One text code with two extras: 0 builds a TestNode, 7 an OtherNode, and 3 is left
    // unregistered to show that the lookup does not fall back to a neighbour.
    static NodeFactory<TestNode> zero;
    static NodeFactory<OtherNode> seven;
    // Looking up the first key is enough, because both are registered together in this branch.
    if (registry.Find(TestId("xtra", 0)) != &zero)
    {
        ASSERT_TRUE(registry.Register(&zero, TestId("xtra", 0)));
        ASSERT_TRUE(registry.Register(&seven, TestId("xtra", 7))) << "ids differing only in extra are different keys";
    }
    ASSERT_EQ(registry.Find(TestId("xtra", 7)), &seven);
    EXPECT_EQ(registry.Create(KEST_ALLOC_TAG, TestId("xtra", 3)), nullptr);
    KestNode* a = registry.Create(KEST_ALLOC_TAG, TestId("xtra", 0));
    KestNode* b = registry.Create(KEST_ALLOC_TAG, TestId("xtra", 7));
    ASSERT_TRUE(a && b);
    // The casts show which factory ran, since they compare class ids, tstn and othr, and not the
    // key xtra that was used to create the nodes.
    EXPECT_NE(NodeCast<TestNode>(a), nullptr);
    EXPECT_NE(NodeCast<OtherNode>(b), nullptr);
    delete a;
    delete b;

    // Registries of different base classes are separate.
    EXPECT_EQ(NodeTypeRegistry<OtherNode>::Instance().Create(KEST_ALLOC_TAG, TestId("xtra", 0)), nullptr);
}

// NodeCast compares the id of the object with that of the requested class and ignores inheritance.
// A TestNode is therefore refused even as a KestNode, although the pointer conversion would be
// valid.
TEST(NodeCast, AcceptsExactlyTheClassOwnId)
{
    TestNode test;
    DerivedTestNode derived;
    OtherNode other;
    KestNode plain;
    EXPECT_EQ(NodeCast<TestNode>(&test), &test);
    EXPECT_EQ(NodeCast<TestNode>(&derived), nullptr) << "a derived class has an id of its own";
    EXPECT_EQ(NodeCast<DerivedTestNode>(&derived), &derived);
    EXPECT_EQ(NodeCast<TestNode>(&other), nullptr);
    EXPECT_EQ(NodeCast<KestNode>(&plain), &plain);
    EXPECT_EQ(NodeCast<KestNode>(&test), nullptr);
    // Null in gives null out, so a caller may cast a pointer without testing it first.
    EXPECT_EQ(NodeCast<TestNode>(static_cast<KestNode*>(nullptr)), nullptr);
    EXPECT_EQ(*plain.GetType(), TypeId('n', 'o', 'd', 'e'));
    EXPECT_EQ(plain.GetName(), TypeId()) << "the name starts as the default id";
    // The factories set these flags. A node constructed directly has neither, so dropping its last
    // strong reference does not delete it, which matters for nodes on the stack.
    EXPECT_FALSE(plain.m_bManaged || plain.m_bHeapOwned);
}

TEST(KestNode, ListenerIsWeak)
{
    KestNode node;
    // Allocated so that the test can destroy it while the node still refers to it.
    KestNode* listener = new KestNode();
    node.SetListener(listener);
    EXPECT_EQ(node.GetListener(), listener);
    EXPECT_EQ(listener->GetWeakCount(), 1);
    node.SetListener(listener);
    EXPECT_EQ(listener->GetWeakCount(), 1) << "the same listener again changes no count";
    EXPECT_EQ(listener->GetStrongCount(), 0);

    KestNode second;
    // Replacing the listener takes the weak count away from the old one, 1 to 0, and gives it to
    // the new one, 0 to 1.
    node.SetListener(&second);
    EXPECT_EQ(listener->GetWeakCount(), 0);
    EXPECT_EQ(second.GetWeakCount(), 1);
    node.SetListener(nullptr);
    EXPECT_EQ(second.GetWeakCount(), 0);
    EXPECT_EQ(node.GetListener(), nullptr);

    node.SetListener(listener);
    // The dying listener clears the holders linked to it, so the node needs no notice from the
    // test and keeps no dangling address.
    delete listener;
    EXPECT_EQ(node.GetListener(), nullptr) << "a destroyed listener reads null";
}

namespace
{
// One property of every value type, presented in a fixed order.
class AllTypesNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('a', 'l', 'l', 't')

    void VisitProperties(PropertyVisitor* v) override
    {
        // Static, so the addresses handed to a visitor stay valid after the visit. Codes shorter
        // than four characters are padded with blanks.
        static const TypeId cstr('c', 's', 't', 'r'), str('s', 't', 'r', ' '), bol('b', 'o', 'o', 'l'),
            i8('i', '8', ' ', ' '), u8('u', '8', ' ', ' '), i32('i', '3', '2', ' '), u32('u', '3', '2', ' '),
            i64('i', '6', '4', ' '), u64('u', '6', '4', ' '), flt('f', 'l', 't', ' '), byc('b', 'y', 't', 'c'),
            tim('t', 'i', 'm', 'e'), rtx('r', 't', 'x', 't'), rtm('r', 't', 'i', 'm'), rby('r', 'b', 'y', 't');
        // The order of these calls is fixed by the expected list of the test, so a new property
        // needs a new line at the same place there. Numeric calls pass the address, then default,
        // minimum, maximum and step.
        v->VisitCString(&cstr, "CText", "A text buffer", m_CText);
        v->VisitString(&str, "Text", "A growable text", &m_Text);
        v->VisitBool(&bol, "Flag", "A flag", &m_Flag, true, true);
        v->VisitInt8(&i8, "I8", "I8", &m_I8, -1, -100, 100, 2);
        v->VisitUInt8(&u8, "U8", "U8", &m_U8, 1, 0, 200, 3);
        v->VisitInt32(&i32, "I32", "I32", &m_I32, -5, -1000, 1000, 4);
        // The maximum lies above the signed 32-bit limit of 2147483647, so a visitor that narrowed
        // it to int32_t would record a negative number.
        v->VisitUInt32(&u32, "U32", "U32", &m_U32, 5, 0, 4000000000u, 5);
        v->VisitInt64(&i64, "I64", "I64", &m_I64, -6, -9000000000LL, 9000000000LL, 6);
        v->VisitUInt64(&u64, "U64", "U64", &m_U64, 6, 0, 18000000000ULL, 7);
        // All five floats are sums of powers of two, so their printed text is exact, such as
        // 1.250000 for the value.
        v->VisitFloat(&flt, "F", "F", &m_Float, 0.5f, -1.5f, 2.5f, 0.25f);
        v->VisitByteCount(&byc, "Bytes", "Bytes", &m_Bytes, 8, 0, 5000000000ULL, 9);
        v->VisitTime(&tim, "Time", "Time", &m_Time, 10, -20, 30);
        v->VisitChildNode("Child", &m_Child);
        v->VisitReadOnlyCString(&rtx, "Label", "Label", "shown");
        // The read-only calls present the same storage as the editable ones above, this time
        // through pointers to const.
        v->VisitReadOnlyTime(&rtm, "Load time", "Load time", &m_Time);
        v->VisitReadOnlyByteCount(&rby, "Memory", "Memory", &m_Bytes);
    }

    // The visitor gets no size with this buffer, so what it writes must fit in 16 bytes; "xyz"
    // takes 4 with its terminator.
    char m_CText[16] = "abc";
    KestString m_Text{"hello"};
    // The numeric and bool values differ from the defaults passed above, for example -8 against -1
    // for I8, so a mix-up of the two would show.
    bool m_Flag = false;
    int8_t m_I8 = -8;
    uint8_t m_U8 = 8;
    int32_t m_I32 = -32;
    uint32_t m_U32 = 32;
    int64_t m_I64 = -64;
    uint64_t m_U64 = 64;
    float m_Float = 1.25f;
    uint64_t m_Bytes = 1024;
    int64_t m_Time = 123456789;
    KestNode m_Child;
};

// Writes down every call as text: operation, id, name, description, value, then the further arguments.
class RecordingVisitor : public PropertyVisitor
{
public:
    // A plain flag lets one class act as writer or reader; a test must set it before the visit.
    bool IsReading() override { return m_bReading; }
    bool IsReadingBinary() override { return false; }

    void VisitCString(const TypeId* id, const char* name, const char* d, char* value) override
    {
        // Recorded before any write, so a reading visitor still logs the value it found and not
        // the one it stores.
        Add("CString", id, name, d, value);
        if (m_bReading)
            std::strcpy(value, "xyz");
    }
    void VisitString(const TypeId* id, const char* name, const char* d, KestString* value) override
    {
        Add("String", id, name, d, value->CStr());
        if (m_bReading)
            value->Assign("read");
    }
    void VisitBool(const TypeId* id, const char* name, const char* d, bool* value, bool def, bool ro) override
    {
        Add("Bool", id, name, d, S(*value) + " " + S(def) + " " + S(ro));
        if (m_bReading)
            *value = true;
    }
    void VisitInt8(const TypeId* id, const char* n, const char* d, int8_t* v, int8_t a, int8_t b, int8_t c,
                   int8_t s) override
    {
        Add("Int8", id, n, d, Four(*v, a, b, c, s));
        // The visitor stores the number as it is and applies no limits; 99 happens to lie within
        // the maximum of 100.
        if (m_bReading)
            *v = 99;
    }
    void VisitUInt8(const TypeId* id, const char* n, const char* d, uint8_t* v, uint8_t a, uint8_t b, uint8_t c,
                    uint8_t s) override
    {
        Add("UInt8", id, n, d, Four(*v, a, b, c, s));
    }
    void VisitInt32(const TypeId* id, const char* n, const char* d, int32_t* v, int32_t a, int32_t b, int32_t c,
                    int32_t s) override
    {
        Add("Int32", id, n, d, Four(*v, a, b, c, s));
        if (m_bReading)
            *v = 777;
    }
    void VisitUInt32(const TypeId* id, const char* n, const char* d, uint32_t* v, uint32_t a, uint32_t b,
                     uint32_t c, uint32_t s) override
    {
        Add("UInt32", id, n, d, Four(*v, a, b, c, s));
    }
    void VisitInt64(const TypeId* id, const char* n, const char* d, int64_t* v, int64_t a, int64_t b, int64_t c,
                    int64_t s) override
    {
        Add("Int64", id, n, d, Four(*v, a, b, c, s));
    }
    void VisitUInt64(const TypeId* id, const char* n, const char* d, uint64_t* v, uint64_t a, uint64_t b,
                     uint64_t c, uint64_t s) override
    {
        Add("UInt64", id, n, d, Four(*v, a, b, c, s));
    }
    void VisitFloat(const TypeId* id, const char* n, const char* d, float* v, float a, float b, float c,
                    float s) override
    {
        Add("Float", id, n, d, Four(*v, a, b, c, s));
    }
    void VisitByteCount(const TypeId* id, const char* n, const char* d, uint64_t* v, uint64_t a, uint64_t b,
                        uint64_t c, uint64_t s) override
    {
        Add("ByteCount", id, n, d, Four(*v, a, b, c, s));
    }
    void VisitTime(const TypeId* id, const char* n, const char* d, int64_t* v, int64_t a, int64_t b,
                   int64_t c) override
    {
        Add("Time", id, n, d, S(*v) + " " + S(a) + " " + S(b) + " " + S(c));
    }
    void VisitChildNode(const char* elementName, KestNode* node) override
    {
        // A child comes without an id, so its element name stands alone. The child's own
        // properties are not visited, which keeps the list flat, and a null child is recorded
        // instead of skipped.
        m_Calls.push_back(std::string("Child ") + elementName + (node ? " node" : " null"));
    }
    void VisitReadOnlyCString(const TypeId* id, const char* n, const char* d, const char* v) override
    {
        Add("ReadOnlyCString", id, n, d, v);
    }
    void VisitReadOnlyTime(const TypeId* id, const char* n, const char* d, const int64_t* v) override
    {
        Add("ReadOnlyTime", id, n, d, S(*v));
    }
    void VisitReadOnlyByteCount(const TypeId* id, const char* n, const char* d, const uint64_t* v) override
    {
        Add("ReadOnlyByteCount", id, n, d, S(*v));
    }

    bool m_bReading = false;
    std::vector<std::string> m_Calls;

private:
    template <class T>
    static std::string S(T v)
    {
        return std::to_string(v);
    }
    // A plain function is preferred to the template on an exact match. Without this overload a
    // bool would print as 1 or 0.
    static std::string S(bool v) { return v ? "true" : "false"; }
    static std::string S(int8_t v) { return std::to_string(int(v)); }
    static std::string S(uint8_t v) { return std::to_string(unsigned(v)); }
    template <class T>
    static std::string Four(T v, T def, T min, T max, T step)
    {
        // All five arguments must have the same type T. For I8 the result is "-8 -1 -100 100 2":
        // value, default, minimum, maximum, step.
        return S(v) + " " + S(def) + " " + S(min) + " " + S(max) + " " + S(step);
    }
    void Add(const char* op, const TypeId* id, const char* name, const char* d, const std::string& rest)
    {
        // Room for four characters and the terminator. The array starts uninitialized, so
        // FourCCToString has to end the text itself.
        char code[5];
        FourCCToString(id->code, code);
        // Padding blanks of a short code are kept, so i8 is followed by two blanks before the
        // slash and the extra, as in "Int8 i8  /0 I8".
        m_Calls.push_back(std::string(op) + " " + code + "/" + std::to_string(id->extra) + " " + name + " | " + d +
                          " | " + rest);
    }
};
} // namespace

TEST(PropertyVisitor, EveryValueTypeReachesTheVisitorInOrder)
{
    AllTypesNode node;
    RecordingVisitor writer;
    node.VisitProperties(&writer);
    // One line for each call in AllTypesNode::VisitProperties. The comparison covers order, number
    // and arguments at once.
    const std::vector<std::string> expected = {
        "CString cstr/0 CText | A text buffer | abc",
        "String str /0 Text | A growable text | hello",
        "Bool bool/0 Flag | A flag | false true true",
        "Int8 i8  /0 I8 | I8 | -8 -1 -100 100 2",
        "UInt8 u8  /0 U8 | U8 | 8 1 0 200 3",
        "Int32 i32 /0 I32 | I32 | -32 -5 -1000 1000 4",
        "UInt32 u32 /0 U32 | U32 | 32 5 0 4000000000 5",
        "Int64 i64 /0 I64 | I64 | -64 -6 -9000000000 9000000000 6",
        "UInt64 u64 /0 U64 | U64 | 64 6 0 18000000000 7",
        "Float flt /0 F | F | 1.250000 0.500000 -1.500000 2.500000 0.250000",
        "ByteCount bytc/0 Bytes | Bytes | 1024 8 0 5000000000 9",
        "Time time/0 Time | Time | 123456789 10 -20 30",
        "Child Child node",
        "ReadOnlyCString rtxt/0 Label | Label | shown",
        "ReadOnlyTime rtim/0 Load time | Load time | 123456789",
        "ReadOnlyByteCount rbyt/0 Memory | Memory | 1024",
    };
    EXPECT_EQ(writer.m_Calls, expected);

    // A reader writes through the addresses it is given.
    RecordingVisitor reader;
    reader.m_bReading = true;
    // The second pass runs on the same node. The flag goes from false to true, I8 from -8 to 99
    // and I32 from -32 to 777, which works only if the visitor gets addresses of the members and
    // not of copies.
    node.VisitProperties(&reader);
    EXPECT_STREQ(node.m_CText, "xyz");
    EXPECT_STREQ(node.m_Text.CStr(), "read");
    EXPECT_TRUE(node.m_Flag);
    EXPECT_EQ(node.m_I8, 99);
    EXPECT_EQ(node.m_I32, 777);
}

// The base implementation makes no calls, so a class without properties needs no override.
TEST(PropertyVisitor, PlainNodeVisitsNothing)
{
    KestNode node;
    RecordingVisitor visitor;
    node.VisitProperties(&visitor);
    EXPECT_TRUE(visitor.m_Calls.empty());
}
