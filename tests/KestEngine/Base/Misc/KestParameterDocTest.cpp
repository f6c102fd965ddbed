// The parameter documentation: the line of every value type, nested child blocks,
// and the dump of a registry in type-id order into a caller's file.

#include "KestEngine/Base/Misc/KestParameterDoc.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLoadTimer.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
// Time stands still and the timebase is fixed, so the tick values in the documentation convert to
// the same text on every machine.
class ParameterDocClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return 0; }
    int64_t GetWallClockTicks() const override { return 0; }
    // One tick lasts 125/3 nanoseconds. 24000000 ticks times 125 divided by 3 are 1000000000 ns,
    // which the time line of the expected block shows as 1000.000000.
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = 125;  // a 24 MHz tick
        *denominator = 3;
    }
};

// Has no properties, so its block consists of the opening tag, the closing tag and an empty line.
class EmptyNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('a', 'a', 'a', 'b')
};

// Used in two ways: as a child inside EveryNode and as a registered type with a block of its own.
class LeafNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('l', 'e', 'a', 'f')
    void VisitProperties(PropertyVisitor* v) override
    {
        static const TypeId id('s', 'p', 'd', ' ');
        v->VisitFloat(&id, "Speed", "How fast", &m_Speed, 1.0f, 0.0f, 10.0f, 0.5f);
    }
    // The value 3 does not appear in the expected text, because a line is made from the default
    // and the limits passed to the visitor.
    float m_Speed = 3.0f;
};

// Every value type, a child and a null child.
class EveryNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('b', 'a', 'a', 'a')
    void VisitProperties(PropertyVisitor* v) override
    {
        // The ids supply the first column of each line. Codes of three letters carry a blank,
        // which stays in the output and shows there as two blanks before the dash.
        static const TypeId a('c', 's', 't', 'r'), b('s', 't', 'r', 'g'), c('b', 'o', 'o', 'l');
        static const TypeId d('i', 'n', 't', '8'), e('u', 'i', 'n', '8'), f('i', '3', '2', ' ');
        static const TypeId g('u', '3', '2', ' '), h('i', '6', '4', ' '), i('u', '6', '4', ' ');
        static const TypeId j('f', 'l', 't', ' '), k('b', 'y', 't', 'e'), l('t', 'i', 'm', 'e');
        static const TypeId m('r', 'o', 'c', 's'), n('r', 'o', 't', 'm'), o('r', 'o', 'b', 'c');
        v->VisitCString(&a, "Path", "File path", m_Path);
        v->VisitString(&b, "Title", "Title text", &m_Title);
        v->VisitBool(&c, "Visible", "Is shown", &m_bVisible, true, false);
        // Same id and same member as the line above with both flags reversed, so true and false
        // are each printed in both positions.
        v->VisitBool(&c, "Locked", "Locked", &m_bVisible, false, true);
        // The signed integer properties use the full range of their types as limits, so a
        // conversion through a narrower type would change the printed text.
        v->VisitInt8(&d, "Small", "Small", &m_Small, -3, -128, 127, 1);
        v->VisitUInt8(&e, "Byte", "Byte", &m_Byte, 200, 0, 255, 1);
        v->VisitInt32(&f, "Count", "Count", &m_Count, -5, INT32_MIN, INT32_MAX, 1);
        v->VisitUInt32(&g, "Mask", "Mask", &m_Mask, 7, 0, 0xFFFFFFFFu, 1);
        v->VisitInt64(&h, "Wide", "Wide", &m_Wide, -9, INT64_MIN, INT64_MAX, 1);
        v->VisitUInt64(&i, "Huge", "Huge", &m_Huge, 1, 0, UINT64_MAX, 1);
        v->VisitFloat(&j, "Scale", "Scale", &m_Scale, 1.0f, 0.0f, 10.0f, 0.1f);
        v->VisitByteCount(&k, "Memory", "Memory", &m_Memory, 1024, 0, 1ull << 40, 1);
        v->VisitTime(&l, "Delay", "Delay", &m_Delay, 24000000, 0, 240000000);  // 1 s and 10 s of ticks
        v->VisitChildNode("Child", &m_Leaf);
        // A null child logs an error and leaves no trace in the text: the line after the leaf
        // block is the one for Build.
        v->VisitChildNode("Missing", nullptr);
        v->VisitReadOnlyCString(&m, "Build", "Build text", "b1");
        v->VisitReadOnlyTime(&n, "Load", "Load time", &m_Delay);
        v->VisitReadOnlyByteCount(&o, "Usage", "Usage", &m_Memory);
    }
    // The members serve only as addresses here. Byte, for instance, is documented with its default
    // of 200 while m_Byte is 0.
    char m_Path[8] = "";
    KestString m_Title;
    bool m_bVisible = false;
    int8_t m_Small = 0;
    uint8_t m_Byte = 0;
    int32_t m_Count = 0;
    uint32_t m_Mask = 0;
    int64_t m_Wide = 0;
    uint64_t m_Huge = 0;
    float m_Scale = 0;
    uint64_t m_Memory = 0;
    int64_t m_Delay = 0;
    LeafNode m_Leaf;
};

// Expected block of an EveryNode. Property lines have one tab at any depth, and a child's block
// begins at the margin between its parent's lines, closed by its own tag and an empty line. The
// step passed to the visitor is not printed.
const char* kEveryBlock =
    "<baaa>\n"
    "\tcstr - Path - File path\n"
    "\tstrg - Title - Title text\n"
    "\tbool - Visible - Is shown - Default: true - ReadOnly: false\n"
    "\tbool - Locked - Locked - Default: false - ReadOnly: true\n"
    "\tint8 - Small - Small - Default: -3 - Min: -128 - Max: 127\n"
    "\tuin8 - Byte - Byte - Default: 200 - Min: 0 - Max: 255\n"
    "\ti32  - Count - Count - Default: -5 - Min: -2147483648 - Max: 2147483647\n"
    "\tu32  - Mask - Mask - Default: 7 - Min: 0 - Max: -1\n"
    "\ti64  - Wide - Wide - Default: -9 - Min: -9223372036854775808 - Max: 9223372036854775807\n"
    "\tu64  - Huge - Huge - Default: 1 - Min: 0 - Max: 18446744073709551615\n"
    "\tflt  - Scale - Scale - Default: 1.00 - Min: 0.00f - Max: 10.00\n"
    "\tbyte - Memory - Memory - Default: 1024 - Min: 0 - Max: 1099511627776\n"
    "\ttime - Delay - Delay - Default: 1000.000000 - Min: 0.000000 - Max: 10000.000000\n"
    "<leaf>\n"
    "\tspd  - Speed - How fast - Default: 1.00 - Min: 0.00f - Max: 10.00\n"
    "</leaf>\n"
    "\n"
    "\trocs - Build - Build text\n"
    "\trotm - Load - Load time\n"
    "\trobc - Usage - Usage\n"
    "</baaa>\n"
    "\n";

// Makes a file system in a temporary directory and the fixed clock the engine-wide ones for the
// length of one test.
class ParameterDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Fs.Init();
        // Both setters return what was installed before, which is kept so that TearDown can put it
        // back.
        m_PreviousMain = SetMainFileSystem(&m_Fs);
        m_PreviousClock = SetEngineClock(&m_Clock);
    }
    void TearDown() override
    {
        // Restored before the members are destroyed; otherwise the engine would be left with
        // pointers to a file system and a clock that no longer exist.
        SetMainFileSystem(m_PreviousMain);
        SetEngineClock(m_PreviousClock);
    }

    // Must stay above m_Fs, whose initializer reads the path. Members are built in this order and
    // destroyed in reverse, so the directory also outlives the file system.
    KestTempDir m_Dir;
    KestRootedFileSystem m_Fs{m_Dir.Path()};
    ParameterDocClock m_Clock;
    KestFileSystem* m_PreviousMain = nullptr;
    KestClock* m_PreviousClock = nullptr;
};
} // namespace

TEST_F(ParameterDocTest, EveryValueTypeHasItsLineAndChildrenNest)
{
    FileHandle handle = m_Fs.Open("doc.txt", OpenModeWrite, FileLocationDocuments, 0);
    ASSERT_NE(handle, 0);
    {
        // The inner block destroys the dump file before the handle is used again below.
        ParameterDumpFile file;
        EXPECT_TRUE(file.SetFile(handle));
        EveryNode every;
        EmptyNode empty;
        // Two errors are expected: one for the null child inside EveryNode and one for the null
        // node passed directly.
        KestTestLog log;
        // The element name given here does not reach the text; the tags are made from the type
        // code of the node.
        file.WriteNode("LibraryNode", &every);
        file.WriteNode("LibraryNode", &empty);
        file.WriteNode("LibraryNode", nullptr);
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>(2, "ERROR: NULL child node pointer passed to Identify function when "
                                              "trying to write binary node file!"));
        file.Close();
    }
    // The handle is the caller's: still open after the file is closed and destroyed.
    EXPECT_EQ(m_Fs.Write("#", 1, 1, &handle), 1u);
    EXPECT_EQ(m_Fs.Close(&handle), 0);
    // The null node contributed nothing, so the '#' written through the caller's handle follows
    // directly after the second block.
    EXPECT_EQ(KestReadFile(m_Dir / "doc.txt"), std::string(kEveryBlock) + "<aaab>\n</aaab>\n\n#");

    ParameterDumpFile unbound;
    EXPECT_FALSE(unbound.SetFile(0));
}

TEST_F(ParameterDocTest, RegistryDumpWritesEveryTypeInIdOrder)
{
    NodeTypeRegistry<KestNode>& registry = NodeTypeRegistry<KestNode>::Instance();
    EXPECT_FALSE(DumpParameters(registry, 0));

    // 'aaab' sorts after 'baaa': the code's first character is its lowest byte. The registry
    // lasts the whole run: a repeat finds the types there, and other tests add types of
    // their own, whose blocks come between these.
    if (!registry.Find(*EmptyNode::StaticType()))
    {
        ASSERT_TRUE(RegisterNodeType<EmptyNode>());
    }
    if (!registry.Find(*EveryNode::StaticType()))
    {
        ASSERT_TRUE(RegisterNodeType<EveryNode>());
    }
    // Once registered, the leaf type appears twice in the dump: nested inside baaa and again as a
    // block of its own.
    if (!registry.Find(*LeafNode::StaticType()))
    {
        ASSERT_TRUE(RegisterNodeType<LeafNode>());
    }
    // The highest byte decides: it is 'b' in aaab and 'a' in baaa, so aaab has the larger code
    // although its text sorts first.
    ASSERT_GT(TypeId('a', 'a', 'a', 'b').code, TypeId('b', 'a', 'a', 'a').code);

    FileHandle handle = m_Fs.Open("dump.txt", OpenModeWrite, FileLocationDocuments, 0);
    ASSERT_NE(handle, 0);
    KestTestLog log;
    EXPECT_TRUE(DumpParameters(registry, handle));
    EXPECT_EQ(m_Fs.Close(&handle), 0);
    const std::string blocks[] = {
        kEveryBlock,           // 'baaa'
        "<aaab>\n</aaab>\n\n",  // 'aaab'
        "<leaf>\n"             // 'leaf'
        "\tspd  - Speed - How fast - Default: 1.00 - Min: 0.00f - Max: 10.00\n"
        "</leaf>\n"
        "\n",
    };
    const std::string dump = KestReadFile(m_Dir / "dump.txt");
    // Each search starts behind the block found before it, so the loop checks order as well as
    // presence. The leaf block nested in baaa is already passed and cannot be mistaken for the
    // registered one.
    size_t after = 0;
    std::string all;
    for (const std::string& block : blocks)
    {
        const size_t at = dump.find(block, after);
        ASSERT_NE(at, std::string::npos) << block << "\nin\n" << dump;
        after = at + block.size();
        all += block;
    }
    // The exact comparison holds only when these three types are the whole registry, so it is left
    // out once other tests have registered theirs.
    if (registry.GetFactories().size() == 3)
    {
        EXPECT_EQ(dump, all);
    }
}

TEST_F(ParameterDocTest, HashedTypeCodesAndLongLinesStayWithinTheLine)
{
    // A load-timer group names its timers by hash codes; every byte of the code is printed.
    KestLoadTimerGroup group;
    group.Start("Textures");
    group.Stop("Textures");
    // Forty characters, of which the output is expected to keep the first 31.
    std::string longName(40, 'n');
    // Started but never stopped: having been started is enough for a timer to get its line.
    group.Start(longName.c_str());

    FileHandle handle = m_Fs.Open("group.txt", OpenModeWrite, FileLocationDocuments, 0);
    ASSERT_NE(handle, 0);
    {
        ParameterDumpFile file;
        file.SetFile(handle);
        file.WriteNode("LibraryNode", &group);
    }
    EXPECT_EQ(m_Fs.Close(&handle), 0);
    std::string text = KestReadFile(m_Dir / "group.txt");
    uint32_t code = group.GetType()->code;
    // The length of 4 is given explicitly, because a zero byte in the code would otherwise end the
    // string early.
    std::string open = "<" + std::string(reinterpret_cast<const char*>(&code), 4) + ">\n";
    EXPECT_EQ(text.substr(0, open.size()), open);
    // The search text begins after the type code, so the test does not depend on the bytes of the
    // hash.
    EXPECT_NE(text.find(" - Textures - Textures\n"), std::string::npos);
    EXPECT_NE(text.find(" - " + longName.substr(0, 31) + " - " + longName.substr(0, 31) + "\n"), std::string::npos);

    // A line longer than 255 characters is cut there.
    class LongNode : public KestNode
    {
    public:
        void VisitProperties(PropertyVisitor* v) override
        {
            static const TypeId id('l', 'o', 'n', 'g');
            // Static, so the text stays alive for a visitor that keeps the pointer after the call.
            static const std::string description(400, 'd');
            v->VisitReadOnlyCString(&id, "Long", description.c_str(), "");
        }
    } longNode;
    handle = m_Fs.Open("long.txt", OpenModeWrite, FileLocationDocuments, 0);
    ASSERT_NE(handle, 0);
    {
        ParameterDumpFile file;
        file.SetFile(handle);
        file.WriteNode("LibraryNode", &longNode);
    }
    EXPECT_EQ(m_Fs.Close(&handle), 0);
    // The tab, the code, the name and the separators take 15 characters, which leaves 240 of the
    // 400 letters.
    std::string expectedLine = ("\tlong - Long - " + std::string(400, 'd')).substr(0, 255);
    // The class declares no id, so it is written under the base's tag, node. The cut removes the
    // line's newline too, which puts the closing tag on the same line.
    EXPECT_EQ(KestReadFile(m_Dir / "long.txt"), "<node>\n" + expectedLine + "</node>\n\n");
}
