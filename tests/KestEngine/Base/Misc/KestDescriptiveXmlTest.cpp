// Descriptive XML node files: the written text of every value type, reading by
// property name with defaults, children matched by name in order, refusals of
// foreign files, failed writes, and files in archives, memory and the documents folder.

#include "KestEngine/Base/Misc/KestDescriptiveXml.h"

#include "KestEngine/Base/File/KestArchiveFileSystem.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "Platform/IPhoneFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <pthread.h>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Stands in for the engine clock so that a test decides how ticks convert to seconds. Ticks times
// numerator over denominator give nanoseconds; with the initial 1 and 1, a tick is one nanosecond.
class FakeClock : public KestClock
{
public:
    int Init() override { return 1; }
    int64_t GetTime() const override { return m_Now; }
    int64_t GetWallClockTicks() const override { return m_Now; }
    void GetTimebase(uint64_t* numerator, uint64_t* denominator) const override
    {
        *numerator = m_Numerator;
        *denominator = m_Denominator;
    }

    int64_t m_Now = 0;
    uint64_t m_Numerator = 1;
    uint64_t m_Denominator = 1;
};

// A small node with one text and one number, used as the child in most tests. Reader and writer
// both reach its fields through VisitProperties.
class ItemNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('i', 't', 'e', 'm')

    ItemNode(const char* name = "", int32_t count = 0) : m_ItemName(name), m_ItemCount(count) {}

    void VisitProperties(PropertyVisitor* visitor) override
    {
        static const TypeId kName('i', 'n', 'a', 'm');
        static const TypeId kCount('i', 'c', 'n', 't');
        visitor->VisitString(&kName, "ItemName", "ItemName", &m_ItemName);
        // The numbers after the field are the default 1, then the range 0 to 999. A file without
        // ItemCount gives 1, and the range counts only when the reader is told to check it.
        visitor->VisitInt32(&kCount, "ItemCount", "ItemCount", &m_ItemCount, 1, 0, 999, 1);
    }

    KestString m_ItemName;
    int32_t m_ItemCount;
};

// A named class (its type code is the hash of an interned name) with every value type
// and a list of items, all visited under one element name.
class InventoryNode : public KestNode
{
public:
    // The writer puts this interned name into the element's Name attribute, whatever tag the node
    // is written under.
    static const TypeId* StaticType()
    {
        static const TypeName s_Type("TestInventory");
        return &s_Type.id;
    }
    const TypeId* GetType() const override { return StaticType(); }

    // The reader fills children that exist and creates none, so a test must ask for as many items
    // as it wants to read back.
    explicit InventoryNode(int itemCount = 0)
    {
        std::strcpy(m_Label, "label");
        for (int i = 0; i < itemCount; ++i)
            m_Items.push_back(new ItemNode());
    }
    // The node owns its items through plain pointers and frees them here.
    ~InventoryNode() override
    {
        for (ItemNode* item : m_Items)
            delete item;
    }

    // This one list serves writing and reading: the order of the calls is the order of the
    // attributes in the file. All properties share one id, so only the names can tell them apart
    // when a file is read.
    void VisitProperties(PropertyVisitor* v) override
    {
        static const TypeId id('t', 'e', 's', 't');
        v->VisitCString(&id, "Label", "Label", m_Label);
        v->VisitString(&id, "Owner", "Owner", &m_Owner);
        // The default is true, so a missing Flag reads as true, while a text that is neither true
        // nor false reads as false.
        v->VisitBool(&id, "Flag", "Flag", &m_bFlag, true, false);
        v->VisitInt8(&id, "Small", "Small", &m_Small, 3, -100, 100, 1);
        v->VisitUInt8(&id, "Byte", "Byte", &m_Byte, 4, 0, 255, 1);
        v->VisitInt32(&id, "Coins", "Coins", &m_Coins, 5, -1000, 1000, 1);
        v->VisitUInt32(&id, "Big", "Big", &m_Big, 6, 0, 4000000000u, 1);
        v->VisitInt64(&id, "Wide", "Wide", &m_Wide, 7, INT64_MIN, INT64_MAX, 1);
        v->VisitUInt64(&id, "Huge", "Huge", &m_Huge, 8, 0, UINT64_MAX, 1);
        v->VisitFloat(&id, "Scale", "Scale", &m_Scale, 9.0f, 0.0f, 10.0f, 0.1f);
        v->VisitByteCount(&id, "Memory", "Memory", &m_Memory, 10, 0, UINT64_MAX, 1);
        // The field and its default of 11 are in clock ticks, but the file holds seconds.
        v->VisitTime(&id, "Delay", "Delay", &m_Delay, 11, 0, INT64_MAX);
        // All items are visited under the same name, so the first takes the first Item element,
        // the second takes the next, and so on.
        for (ItemNode* item : m_Items)
            v->VisitChildNode("Item", item);
        v->VisitReadOnlyCString(&id, "Build", "Build", "b42");
        v->VisitReadOnlyTime(&id, "LoadTime", "LoadTime", &m_LoadTime);
        v->VisitReadOnlyByteCount(&id, "Usage", "Usage", &m_Usage);
    }

    char m_Label[32];
    KestString m_Owner{"nobody"};
    // The starting values differ from the defaults given above, for example 0 against 5 for Coins,
    // so a test can tell a default that was applied from a field that was not touched.
    bool m_bFlag = false;
    int8_t m_Small = 0;
    uint8_t m_Byte = 0;
    int32_t m_Coins = 0;
    uint32_t m_Big = 0;
    int64_t m_Wide = 0;
    uint64_t m_Huge = 0;
    float m_Scale = 0.0f;
    uint64_t m_Memory = 0;
    int64_t m_Delay = 0;
    int64_t m_LoadTime = 0;
    uint64_t m_Usage = 0;
    std::vector<ItemNode*> m_Items;
};

// Writes only half of what it is given, as a full disk would.
class ShortWriteFileSystem : public KestRootedFileSystem
{
public:
    using KestRootedFileSystem::KestRootedFileSystem;
    size_t Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        // The division below needs an element size other than 0.
        if (elementSize == 0)
            return 0;
        // Half of the bytes go out and the count comes back in whole elements: 100 elements of one
        // byte write 50 bytes and answer 50, which the caller must notice as short.
        return KestRootedFileSystem::Write(buffer, 1, elementSize * count / 2, handle) / elementSize;
    }
};

// Files are compared as whole texts, so the indentation and line ends here are part of what the
// writer must produce.
const char* kHeader = "<KestXMLDescriptiveNodeFile Version=\"1\">\n";
const char* kFooter = "</KestXMLDescriptiveNodeFile>\n";

class DescriptiveXmlTest : public ::testing::Test
{
protected:
    // Reader and writer find the file systems and the clock through global pointers. The fixture
    // puts its own there and keeps the former ones for TearDown.
    void SetUp() override
    {
        ::mkdir((m_Dir / "data").c_str(), 0775);
        // Both roots lie in the temporary folder and are set before Init, so the bundle and
        // documents of a test never mix with real ones.
        m_Fs.SetBundleRoot((m_Dir / "data").c_str());
        m_Fs.SetDocumentsRoot((m_Dir / "docs").c_str());
        ASSERT_EQ(m_Fs.Init(), 1);
        m_Mem.Init();
        m_PreviousMain = SetMainFileSystem(&m_Fs);
        m_PreviousMem = SetMemFileSystem(&m_Mem);
        m_PreviousClock = SetEngineClock(&m_Clock);
    }
    void TearDown() override
    {
        // Archives mounted by a test are closed before the file system shuts down. The globals
        // then go back to their former values, since they would otherwise point into a fixture
        // that is about to be destroyed.
        m_Fs.CloseWadFile();
        m_Fs.Shutdown();
        SetMainFileSystem(m_PreviousMain);
        SetMemFileSystem(m_PreviousMem);
        SetEngineClock(m_PreviousClock);
    }

    std::string Bundle(const std::string& name) const { return m_Dir / ("data/" + name); }
    std::string Docs(const std::string& name) const { return m_Dir / ("docs/" + name); }
    /// A bundled file holding the root and the given body.
    void WriteBundled(const std::string& name, const std::string& body)
    {
        ASSERT_TRUE(KestWriteFile(Bundle(name), kHeader + body + kFooter));
    }

    // Members are destroyed in reverse order, so the threading support and the folder outlive the
    // file systems and the clock declared after them.
    KestTestThreading m_Threading;
    KestTempDir m_Dir;
    IPhoneFileSystem m_Fs;
    MemFileSystem m_Mem;
    FakeClock m_Clock;
    KestFileSystem* m_PreviousMain = nullptr;
    KestFileSystem* m_PreviousMem = nullptr;
    KestClock* m_PreviousClock = nullptr;
};
} // namespace

TEST_F(DescriptiveXmlTest, WritesTheItemUnderItsElementNameOnlyAtClose)
{
    ItemNode item("Rifle", 7);
    DescriptiveXmlWriter writer;
    ASSERT_TRUE(writer.Open("Inventory.xml", FileLocationDocuments));
    writer.WriteNode("Item", &item);
    // Open already creates the file, so it is found but empty. The flag separates that from a
    // missing file, for which the text alone would not be enough.
    bool found = false;
    EXPECT_EQ(KestReadFile(Docs("Inventory.xml"), &found), "");  // nothing before Close
    EXPECT_TRUE(found);
    EXPECT_TRUE(writer.Close());
    // 'item' is no interned name, so "Name" is the element's own tag.
    EXPECT_EQ(KestReadFile(Docs("Inventory.xml")),
              std::string(kHeader) + "    <Item Name=\"Item\" ItemName=\"Rifle\" ItemCount=\"7\" />\n" + kFooter);
    EXPECT_FALSE(writer.Close());  // nothing open any more
}

TEST_F(DescriptiveXmlTest, WritesEveryValueTypeAsItsText)
{
    // A tick is 125 / 3 ns, so 24000000 ticks are 1000000000 ns, written as 1.000000, and 36000000
    // ticks are written as 1.500000.
    m_Clock.m_Numerator = 125;  // a 24 MHz tick
    m_Clock.m_Denominator = 3;
    InventoryNode inv(1);
    // A value with double quotes is put between apostrophes, and its quotes and ampersand are
    // escaped all the same.
    std::strcpy(inv.m_Label, "Tom & \"Jerry\"");
    inv.m_Owner = KestString("<me>");  // TinyXML quotes a value holding '"' with apostrophes
    inv.m_bFlag = true;
    inv.m_Small = -5;
    inv.m_Byte = 200;
    inv.m_Coins = -1000;
    inv.m_Big = 4000000000u;
    // The lowest signed and highest unsigned 64-bit values show that no digits are lost on the way
    // through a narrower type or a float.
    inv.m_Wide = INT64_MIN;
    inv.m_Huge = UINT64_MAX;
    inv.m_Scale = 0.5f;
    inv.m_Memory = 1ull << 40;
    inv.m_Delay = 24000000;     // 1 s
    inv.m_LoadTime = 36000000;  // 1.5 s
    inv.m_Usage = 77;
    inv.m_Items[0]->m_ItemName = KestString("Axe");
    inv.m_Items[0]->m_ItemCount = 2;

    DescriptiveXmlWriter writer;
    ASSERT_TRUE(writer.Open("Inventory.xml", FileLocationDocuments));
    writer.WriteNode("Inventory", &inv);
    ASSERT_TRUE(writer.Close());
    // The class name comes first, then the attributes in visiting order. Time is written as
    // seconds with six decimals, byte counts as plain numbers, and the child follows as a nested
    // element.
    EXPECT_EQ(KestReadFile(Docs("Inventory.xml")),
              std::string(kHeader) +
                  "    <Inventory Name=\"TestInventory\" Label='Tom &amp; &quot;Jerry&quot;' Owner=\"&lt;me&gt;\""
                  " Flag=\"true\" Small=\"-5\" Byte=\"200\" Coins=\"-1000\" Big=\"4000000000\""
                  " Wide=\"-9223372036854775808\" Huge=\"18446744073709551615\" Scale=\"0.500000\""
                  " Memory=\"1099511627776\" Delay=\"1.000000\" Build=\"b42\" LoadTime=\"1.500000\" Usage=\"77\">\n"
                  "        <Item Name=\"Item\" ItemName=\"Axe\" ItemCount=\"2\" />\n"
                  "    </Inventory>\n" +
                  kFooter);
}

namespace
{
// Properties whose names collide: "Name" replaces the type name, and of two equal names the last wins.
class CollidingNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('c', 'o', 'l', 'l')
    void VisitProperties(PropertyVisitor* v) override
    {
        static const TypeId id('c', 'o', 'l', 'l');
        // Without this property, Name would hold the element's tag. The value 12 replaces it but
        // keeps its place at the front.
        v->VisitInt32(&id, "Name", "Name", &m_Name, 0, 0, 0, 0);
        v->VisitInt32(&id, "Dup", "Dup", &m_First, 0, 0, 0, 0);
        // The second Dup is of another type and still replaces the first, so the file holds
        // "false" and not "1", at the position of the first.
        v->VisitBool(&id, "Dup", "Dup", &m_bSecond, false, false);
        v->VisitInt32(&id, "Item Count", "Item Count", &m_First, 0, 0, 0, 0);
    }
    int32_t m_Name = 12;
    int32_t m_First = 1;
    bool m_bSecond = false;
};
} // namespace

TEST_F(DescriptiveXmlTest, CollidingNamesAndStrippedBlanks)
{
    CollidingNode node;
    DescriptiveXmlWriter writer;
    // With this set, "My Node" becomes the tag MyNode and "Item Count" the attribute ItemCount.
    writer.SetStripSpaces(true);
    ASSERT_TRUE(writer.Open("c.xml", FileLocationDocuments));
    writer.WriteNode("My Node", &node);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(KestReadFile(Docs("c.xml")),
              std::string(kHeader) + "    <MyNode Name=\"12\" Dup=\"false\" ItemCount=\"1\" />\n" + kFooter);

    char out[8];
    EXPECT_TRUE(writer.StripSpaces(out, sizeof(out), " a b c "));
    EXPECT_STREQ(out, "abc");
    // Ten letters do not fit into 8 bytes: seven are kept with a NUL, and the answer false tells
    // of the cut.
    EXPECT_FALSE(writer.StripSpaces(out, sizeof(out), "abcdefghij"));  // bounded, never past the buffer
    EXPECT_STREQ(out, "abcdefg");
}

namespace
{
// Children under names given at run time, as resource managers and lists name theirs.
class NamedChildrenNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('n', 'a', 'm', 'c')
    void VisitProperties(PropertyVisitor* v) override
    {
        // Name and item belong together by index, so both lists must be filled in step. The names
        // are plain pointers and must outlive the node.
        for (size_t i = 0; i < m_Names.size(); ++i)
            v->VisitChildNode(m_Names[i], &m_Items[i]);
    }
    std::vector<const char*> m_Names;
    std::deque<ItemNode> m_Items;  // nodes do not move
};
} // namespace

TEST_F(DescriptiveXmlTest, ChildrenWhoseNamesAreNoTagsAreKeptAndReadBack)
{
    // Most of these cannot be XML tags: empty, with blanks or slashes, with a control character, a
    // leading digit or markup. "Node" is a proper tag but also the one the writer falls back on,
    // so the reader must not confuse that child with the renamed ones. Two names occur twice to
    // check the order.
    const char* names[] = {"",  "Texture Manager", "defs/./Dummy.xml : 628", "coin\x05", "9lives", "a<b\"&",
                           "", "_x.y-z:1",        "Node",                   "Texture Manager"};
    NamedChildrenNode written;
    NamedChildrenNode read;
    // Both trees get the same names in the same order, but the one to be read starts with "unread"
    // and 0, so a child that was missed stands out.
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
    {
        written.m_Names.push_back(names[i]);
        written.m_Items.emplace_back(names[i], int32_t(i) + 10);
        read.m_Names.push_back(names[i]);
        read.m_Items.emplace_back("unread", 0);
    }
    KestTestLog log;
    DescriptiveXmlWriter writer;
    ASSERT_TRUE(writer.Open("names.xml", FileLocationDocuments));
    writer.WriteNode("Resource Manager", &written);
    ASSERT_TRUE(writer.Close());
    // The message is evaluated only on failure, so the first entry is not asked for when the log
    // is empty.
    EXPECT_TRUE(log.m_Entries.empty()) << log.Messages()[0];

    const std::string text = KestReadFile(Docs("names.xml"));
    TiXmlDocument document;
    // TinyXML itself parses the text first, which shows that the file is well-formed XML apart
    // from what the reader accepts.
    document.Parse(text.c_str());
    ASSERT_FALSE(document.Error()) << text;
    // A name that is a tag stays the tag; any other is kept beside the class name.
    EXPECT_NE(text.find("<Node Name=\"Texture Manager\" ElementName=\"Texture Manager\" ItemName="), std::string::npos)
        << text;
    EXPECT_NE(text.find("<_x.y-z:1 Name=\"_x.y-z:1\" ItemName=\"_x.y-z:1\" ItemCount=\"17\""), std::string::npos)
        << text;

    DescriptiveXmlReader reader;
    ASSERT_TRUE(reader.ReadFile("names.xml", FileLocationDocuments, &read));
    EXPECT_TRUE(log.m_Entries.empty());
    for (size_t i = 0; i < read.m_Items.size(); ++i)
    {
        // Children of one name come back in order: the two "" and the two "Texture Manager".
        EXPECT_STREQ(read.m_Items[i].m_ItemName.CStr(), names[i]) << i;
        EXPECT_EQ(read.m_Items[i].m_ItemCount, int32_t(i) + 10) << names[i];
    }
}

TEST_F(DescriptiveXmlTest, ReadsByNameAndGivesMissingValuesTheirDefaults)
{
    // The tag of the top element and its Name play no part in reading, and an attribute that no
    // property asks for does no harm.
    WriteBundled("Items.xml", "<AnyTag Name=\"x\" ItemName=\"Axe\" Unknown=\"1\"/>");
    ItemNode item("Old", 42);
    DescriptiveXmlReader reader;
    ASSERT_TRUE(reader.ReadFile("Items.xml", FileLocationBundle, &item));
    EXPECT_TRUE(item.m_ItemName == "Axe");
    EXPECT_EQ(item.m_ItemCount, 1);  // the visitor call's default

    WriteBundled("Count.xml", "<Item ItemCount=\"7\"/>");
    // The same item is read again on purpose: the name from the first file stays, while the number
    // is set anew.
    ASSERT_TRUE(reader.ReadFile("Count.xml", FileLocationBundle, &item));
    EXPECT_TRUE(item.m_ItemName == "Axe");  // a missing string keeps its value
    EXPECT_EQ(item.m_ItemCount, 7);

    struct Case
    {
        const char* attributes;
        bool flag;
        int32_t coins;
        uint32_t big;
        float scale;
        int64_t delay;
    };
    // Ranges are not checked here, so numbers follow the C conversions: "12abc" gives 12, "-1" as
    // unsigned gives 4294967295, and "1e3" gives 1000 although Scale declares a maximum of 10. A
    // delay of 2.5 s is 2500000000 ticks of one nanosecond, and an infinite one stops at
    // INT64_MAX.
    const Case cases[] = {
        {"Flag=\"True\" Coins=\"12abc\" Big=\"4000000000\" Scale=\"0.25\" Delay=\"2.5\"", true, 12, 4000000000u, 0.25f,
         2500000000},
        {"Flag=\"t\" Coins=\"-3\" Big=\"-1\" Scale=\"x\" Delay=\"-1\"", true, -3, 4294967295u, 0.0f, -1000000000},
        {"Flag=\"1\" Coins=\"none\" Big=\"7\" Scale=\"1e3\" Delay=\"inf\"", false, 0, 7u, 1000.0f, INT64_MAX},
        {"Flag=\"yes\"", false, 5, 6u, 9.0f, 11},  // everything else takes its default
        {"Flag=\"\"", false, 5, 6u, 9.0f, 11},
        {"", true, 5, 6u, 9.0f, 11},
    };
    for (const Case& c : cases)
    {
        WriteBundled("Values.xml", std::string("<Inventory ") + c.attributes + "/>");
        InventoryNode inv;
        // Starting from the opposite value proves that the reader really set the flag.
        inv.m_bFlag = !c.flag;
        ASSERT_TRUE(reader.ReadFile("Values.xml", FileLocationBundle, &inv)) << c.attributes;
        EXPECT_EQ(inv.m_bFlag, c.flag) << c.attributes;
        EXPECT_EQ(inv.m_Coins, c.coins) << c.attributes;
        EXPECT_EQ(inv.m_Big, c.big) << c.attributes;
        EXPECT_FLOAT_EQ(inv.m_Scale, c.scale) << c.attributes;
        EXPECT_EQ(inv.m_Delay, c.delay) << c.attributes;
        EXPECT_STREQ(inv.m_Label, "label") << c.attributes;  // C strings are not read
        EXPECT_TRUE(inv.m_Owner == "nobody") << c.attributes;
    }
}

// A player's file is held to the ranges its properties declare, and the reader tells everything
// of the file the tree did not take: the caller keeps such a file aside before writing over it.
// A file the game ships keeps the C conversions, told all the same.
TEST_F(DescriptiveXmlTest, WhatTheTreeDidNotTakeIsToldAndAPlayersNumbersKeepTheirRanges)
{
    // One file holds every kind of trouble: numbers out of range or not numbers, bytes that are
    // not UTF-8, an unknown attribute, an unclear flag, a misspelt child and a second top element.
    WriteBundled("Player.xml", "<Inventory Coins=\"-5000\" Big=\"12x\" Scale=\"nan\" Owner=\"Jo\xFF\" Coin4=\"3\" Flag=\"yes\">"
                               "<Item ItemName=\"first\" ItemCount=\"2147483648\"/><Itme ItemName=\"lost\"/>"
                               "</Inventory><Inventory Coins=\"100\"/>");
    // The same file is read twice, with and without the range check. The values taken differ, but
    // the problems are reported both ways.
    for (bool player : {true, false})
    {
        SCOPED_TRACE(player ? "a player's file" : "a file the game ships");
        InventoryNode inv(1);
        DescriptiveXmlReader reader;
        reader.SetCheckDeclaredRanges(player);
        ASSERT_TRUE(reader.ReadFile("Player.xml", FileLocationBundle, &inv));
        // With the check, Coins is raised to its minimum of -1000, and "12x" is refused so that
        // Big takes its default 6. Without it, -5000 stays and the leading 12 is used.
        EXPECT_EQ(inv.m_Coins, player ? -1000 : -5000);
        EXPECT_EQ(inv.m_Big, player ? 6u : 12u);
        // 2147483648 is one more than an int32 holds. It is lowered to the declared 999, or wraps
        // to the lowest int32 when ranges are not checked.
        EXPECT_EQ(inv.m_Items[0]->m_ItemCount, player ? 999 : -2147483647 - 1);
        EXPECT_TRUE(player ? inv.m_Scale == 9.0f : std::isnan(inv.m_Scale));
        std::string told;
        for (const std::string& problem : reader.GetProblems())
            told += problem + "\n";
        // -5000 fits an int32 and only breaks the declared range, so it is a problem only when
        // that range is checked. ItemCount does not fit the type itself and is reported both
        // times.
        if (player)
        {
            EXPECT_NE(told.find("<Inventory>: Coins \"-5000\" is below -1000"), std::string::npos) << told;
        }
        for (const char* expected : {"Big \"12x\" is not a number",
                                     "Scale \"nan\" is not a number", "Owner \"Jo\xFF\" is not UTF-8",
                                     "attribute Coin4=\"3\" was not read", "Flag \"yes\" is neither true nor false",
                                     "<Inventory><Item>: ItemCount \"2147483648\" is above", "element <Itme> was not read",
                                     "element <Inventory> after the first one was not read"})
            EXPECT_NE(told.find(expected), std::string::npos) << expected << " not in\n" << told;
        // The eight texts above come up in both rounds; the ninth is the one about Coins.
        EXPECT_EQ(player ? 9u : 8u, reader.GetProblems().size()) << told;
    }
    // A whole file tells nothing.
    WriteBundled("Whole.xml", "<Inventory Coins=\"9\"><Item ItemName=\"first\" ItemCount=\"1\"/></Inventory>");
    // Owner, Flag and others are absent from this file. Taking a default for an absent attribute
    // is not reported as a problem.
    InventoryNode whole(1);
    DescriptiveXmlReader reader;
    reader.SetCheckDeclaredRanges(true);
    ASSERT_TRUE(reader.ReadFile("Whole.xml", FileLocationBundle, &whole));
    EXPECT_TRUE(reader.GetProblems().empty());
}

TEST_F(DescriptiveXmlTest, ChildrenTakeTheElementsOfTheirNameInDocumentOrder)
{
    WriteBundled("Inv.xml",
                 "<Inventory Coins=\"9\">"
                 "<Item ItemName=\"first\" ItemCount=\"1\"/>"
                 "<Other ItemName=\"other\"/>"
                 "<Item ItemName=\"second\" ItemCount=\"2\"><Item ItemName=\"nested\"/></Item>"
                 "</Inventory>"
                 "<Inventory Coins=\"100\"/>");  // only the first element under the root counts
    // Three items meet two matching elements. The Item nested inside the second one belongs to
    // that element and must not be taken for the third.
    InventoryNode inv(3);
    inv.m_Items[2]->m_ItemName = KestString("third");
    inv.m_Items[2]->m_ItemCount = 33;
    DescriptiveXmlReader reader;
    ASSERT_TRUE(reader.ReadFile("Inv.xml", FileLocationBundle, &inv));
    EXPECT_EQ(inv.m_Coins, 9);
    EXPECT_TRUE(inv.m_Items[0]->m_ItemName == "first");
    EXPECT_TRUE(inv.m_Items[1]->m_ItemName == "second");
    EXPECT_EQ(inv.m_Items[1]->m_ItemCount, 2);
    EXPECT_TRUE(inv.m_Items[2]->m_ItemName == "third");  // no third element: untouched
    // An absent element differs from an absent attribute: the count stays 33 and does not become
    // the default 1.
    EXPECT_EQ(inv.m_Items[2]->m_ItemCount, 33);

    // A reader can be used again: every read starts with fresh elements.
    ASSERT_TRUE(reader.ReadFile("Inv.xml", FileLocationBundle, &inv));
    EXPECT_TRUE(inv.m_Items[0]->m_ItemName == "first");

    // A root without a child element reads nothing and succeeds; a null node is not read.
    WriteBundled("Empty.xml", "");
    // If defaults were applied although there is no element, Coins would turn into 5, so 77 shows
    // that neither of the two calls below writes anything.
    inv.m_Coins = 77;
    EXPECT_TRUE(reader.ReadFile("Empty.xml", FileLocationBundle, &inv));
    EXPECT_TRUE(reader.ReadFile("Inv.xml", FileLocationBundle, nullptr));
    EXPECT_EQ(inv.m_Coins, 77);
}

TEST_F(DescriptiveXmlTest, ForeignFilesLeaveTheTreeUnchangedAndSayWhy)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The rows fail one after another at the root's name, its version, a missing version, the
    // parsing and a document without a root. Each holds back the whole file, even where a readable
    // ItemCount of 5 is present.
    const Case cases[] = {
        {"<KestXMLNodeFile Version=\"1\"><Item ItemCount=\"5\"/></KestXMLNodeFile>",
         "ERROR: Invalid root node in XML file!"},
        {"<KestXMLDescriptiveNodeFile Version=\"2\"><Item ItemCount=\"5\"/></KestXMLDescriptiveNodeFile>",
         "ERROR: Incompatible XML file version in file!"},
        {"<KestXMLDescriptiveNodeFile><Item ItemCount=\"5\"/></KestXMLDescriptiveNodeFile>",
         "ERROR: Incompatible XML file version in file!"},
        {"<KestXMLDescriptiveNodeFile Version=\"1\"><Item ItemCount=\"5\"/>",
         "ERROR: Failed to parse XML file Bad.xml with error \"Error reading Element value.\""},
        {"", "ERROR: Failed to parse XML file Bad.xml with error \"Error document empty.\""},
        {"<!-- only a comment -->", "ERROR: Failed to retrieve root element of XML file!"},
        // Cut off after a UTF-8 lead byte, in an attribute value and in element text.
        {"<KestXMLDescriptiveNodeFile Version=\"1\"><Item ItemName=\"\xC5", "ERROR: Failed to parse XML file Bad.xml"},
        {"<KestXMLDescriptiveNodeFile Version=\"1\">x\xF4", "ERROR: Failed to parse XML file Bad.xml"},
    };
    DescriptiveXmlReader reader;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(KestWriteFile(Bundle("Bad.xml"), c.text));
        // The values differ from both the file's 5 and the default 1, so any write to the node
        // would show.
        ItemNode item("keep", 3);
        KestTestLog log;
        EXPECT_FALSE(reader.ReadFile("Bad.xml", FileLocationBundle, &item)) << c.text;
        EXPECT_TRUE(log.Contains(c.message)) << c.text << " / " << (log.Messages().empty() ? "" : log.Messages()[0]);
        // The file opened: it is named, and never said not to open.
        EXPECT_TRUE(log.Contains("Bad.xml")) << c.text;
        EXPECT_FALSE(log.Contains("Failed to open XML file")) << c.text;
        EXPECT_TRUE(item.m_ItemName == "keep");
        EXPECT_EQ(item.m_ItemCount, 3);
    }

    KestTestLog log;
    ItemNode item;
    EXPECT_FALSE(reader.ReadFile("Missing.xml", FileLocationBundle, &item));
    EXPECT_TRUE(log.Contains("ERROR: Failed to open XML file Missing.xml!"));
    // A file that cannot be opened is reported as just that, without a second message about
    // parsing.
    EXPECT_FALSE(log.Contains("parse"));
    log.Clear();
    // 0 is the invalid handle; it is turned down before any reading and gets its own message.
    EXPECT_FALSE(reader.ReadFromHandle(0, &item));
    EXPECT_TRUE(log.Contains("ERROR: Invalid file handle when attempting to read XML file!"));
}

TEST_F(DescriptiveXmlTest, WriteThenReadGivesEqualNodes)
{
    m_Clock.m_Numerator = 125;
    m_Clock.m_Denominator = 3;
    InventoryNode written(2);
    written.m_Owner = KestString("Ann \"the\" <hunter> & co");
    written.m_bFlag = true;
    // -128 and the lowest int32 for Coins lie outside the declared ranges. The writer stores
    // values as they are, and a reader not told to check ranges gives them back unchanged.
    written.m_Small = -128;
    written.m_Byte = 255;
    written.m_Coins = -2147483647 - 1;
    written.m_Big = 4294967295u;
    written.m_Wide = INT64_MIN;
    written.m_Huge = UINT64_MAX;
    // 0.125 survives the six decimals of the text exactly, so the floats can be compared for
    // equality.
    written.m_Scale = 0.125f;
    written.m_Memory = 1ull << 50;
    written.m_Delay = 36000000;  // 1.5 s, exact as a float
    written.m_Items[0]->m_ItemName = KestString("Rifle");
    written.m_Items[0]->m_ItemCount = 7;
    // 0 is not the default, so it comes back only if it was really written.
    written.m_Items[1]->m_ItemCount = 0;

    {
        // The block matters: nothing is in the file until the writer closes it, so its destructor
        // must have run before the reading below.
        DescriptiveXmlWriter writer;  // the destructor saves
        ASSERT_TRUE(writer.Open("Inventory.xml", FileLocationDocuments));
        writer.WriteNode("Inventory", &written);
    }

    InventoryNode read(2);
    DescriptiveXmlReader reader;
    ASSERT_TRUE(reader.ReadFile("Inventory.xml", FileLocationDocuments, &read));
    EXPECT_TRUE(read.m_Owner == written.m_Owner.CStr());
    EXPECT_EQ(read.m_bFlag, written.m_bFlag);
    EXPECT_EQ(read.m_Small, written.m_Small);
    EXPECT_EQ(read.m_Byte, written.m_Byte);
    EXPECT_EQ(read.m_Coins, written.m_Coins);
    EXPECT_EQ(read.m_Big, written.m_Big);
    EXPECT_EQ(read.m_Wide, written.m_Wide);
    EXPECT_EQ(read.m_Huge, written.m_Huge);
    EXPECT_EQ(read.m_Scale, written.m_Scale);
    EXPECT_EQ(read.m_Memory, written.m_Memory);
    EXPECT_EQ(read.m_Delay, written.m_Delay);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(read.m_Items[i]->m_ItemName == written.m_Items[i]->m_ItemName.CStr());
        EXPECT_EQ(read.m_Items[i]->m_ItemCount, written.m_Items[i]->m_ItemCount);
    }
}

TEST_F(DescriptiveXmlTest, CloseReportsAFailedWrite)
{
    ItemNode item("Rifle", 7);
    {
        // The disk fills at the flush on close.
        DescriptiveXmlWriter writer;
        // Opening this Linux device works, but writing to it fails for lack of space, so the
        // failure can only show up in Close.
        ASSERT_TRUE(writer.Open("/dev/full", FileLocationAsGiven));
        writer.WriteNode("Item", &item);
        KestTestLog log;
        EXPECT_FALSE(writer.Close());
        EXPECT_TRUE(log.Contains("ERROR: Failed to write XML file /dev/full!"));
    }
    {
        ShortWriteFileSystem shortFs(m_Dir.Path());
        shortFs.Init();
        // The writer uses the main file system, so the one that writes short must take its place
        // before Open.
        SetMainFileSystem(&shortFs);
        DescriptiveXmlWriter writer;
        ASSERT_TRUE(writer.Open("short.xml", FileLocationDocuments));
        writer.WriteNode("Item", &item);
        KestTestLog log;
        EXPECT_FALSE(writer.Close());
        EXPECT_TRUE(log.Contains("ERROR: Failed to write XML file short.xml!"));
        // The fixture's file system goes back before shortFs leaves the scope, or the global
        // pointer would refer to a destroyed object.
        SetMainFileSystem(&m_Fs);
        shortFs.Shutdown();
    }
    {
        // A failed open answers false without a log line; writing then goes nowhere.
        KestTestLog log;
        DescriptiveXmlWriter writer;
        EXPECT_FALSE(writer.Open("no/such/folder/x.xml", FileLocationDocuments));
        EXPECT_TRUE(log.m_Entries.empty());
        writer.WriteNode("Item", &item);
        EXPECT_FALSE(writer.Close());
    }
}

TEST_F(DescriptiveXmlTest, ReadsFromArchivesAndMemoryFiles)
{
    std::string shop = std::string(kHeader) + "<Shop><Item ItemName=\"Scope\" ItemCount=\"4\"/></Shop>" + kFooter;
    KestWadWriter wad;
    // The entry is stored with a backslash and asked for below with two slashes; both must lead to
    // the same file.
    wad.Add("Shop\\Shop.xml", shop);
    ASSERT_TRUE(wad.WriteTo(Bundle("Assets.wad")));
    ASSERT_EQ(KestMountArchives(&m_Fs), 1);

    // Two separate nodes, so that the values from the archive cannot pass for a successful read
    // from memory.
    struct ShopNode : public KestNode
    {
        void VisitProperties(PropertyVisitor* v) override { v->VisitChildNode("Item", &m_Item); }
        ItemNode m_Item;
    } fromArchive, fromMemory;
    DescriptiveXmlReader reader;
    ASSERT_TRUE(reader.ReadFile("Shop//Shop.xml", FileLocationBundle, &fromArchive));
    EXPECT_TRUE(fromArchive.m_Item.m_ItemName == "Scope");
    EXPECT_EQ(fromArchive.m_Item.m_ItemCount, 4);

    FileHandle handle = m_Mem.OpenMemory(&shop[0], uint32_t(shop.size()));
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(reader.ReadFromHandle(handle, &fromMemory));
    EXPECT_TRUE(fromMemory.m_Item.m_ItemName == "Scope");
    // Reading leaves the handle open, and closing it through the main file system still answers 0,
    // although m_Mem opened it.
    EXPECT_EQ(m_Fs.Close(&handle), 0);  // the handle is the caller's
}

namespace
{
// A node whose child is another link of the chain: the reader goes one level down for each.
class ChainNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('c', 'h', 'a', 'n')

    void VisitProperties(PropertyVisitor* visitor) override
    {
        static const TypeId kLevel('c', 'l', 'v', 'l');
        visitor->VisitInt32(&kLevel, "Level", "Level", &m_Level, -1, -1, 1000000, 1);
        // The last link has no child, which ends the visit. Links do not own one another; the test
        // keeps them in a vector.
        if (m_Next)
            visitor->VisitChildNode("Link", m_Next);
    }

    // -1 is both the start value and the default, and no file here contains it, so it marks a link
    // that was not read.
    int32_t m_Level = -1;
    ChainNode* m_Next = nullptr;
};

// A descriptive file whose node is a chain of links elements deep (the root element is one more).
std::string ChainText(int links)
{
    std::string text = "<?xml version=\"1.0\"?>\n<KestXMLDescriptiveNodeFile Version=\"1\">";
    // All opening tags come before the first closing one, so every Link lies inside the one
    // before: two links give level 0 holding level 1.
    for (int i = 0; i < links; ++i)
        text += "<Link Level=\"" + std::to_string(i) + "\">";
    for (int i = 0; i < links; ++i)
        text += "</Link>";
    return text + "</KestXMLDescriptiveNodeFile>";
}
} // namespace

TEST_F(DescriptiveXmlTest, FilesNestedDeeperThanTheLimitAreRefusedBeforeTheyAreParsed)
{
    // The links point at elements of this vector, so it must keep its size from here on.
    std::vector<ChainNode> chain(kKestXmlMostNesting + 1);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i].m_Next = &chain[i + 1];

    // At the limit every link is read; one level more and nothing is.
    for (int links : {kKestXmlMostNesting - 1, kKestXmlMostNesting})
    {
        // The first round fills the chain, so it must be reset before the second can show that
        // nothing was read.
        for (ChainNode& link : chain)
            link.m_Level = -1;
        const std::string text = ChainText(links);
        // The root counts as a level: with the limit of 256, 255 links just fit and 256 links make
        // 257 levels.
        const bool fits = links < kKestXmlMostNesting;
        KestTestLog log;
        DescriptiveXmlReader reader;
        EXPECT_EQ(reader.ReadFromText(text.data(), text.size(), &chain[0], true), fits) << links;
        EXPECT_EQ(chain[0].m_Level, fits ? 0 : -1);
        // This is the deepest link of the file. Its level shows that the whole chain was read, not
        // just its beginning.
        EXPECT_EQ(chain[size_t(links) - 1].m_Level, fits ? links - 1 : -1);
        EXPECT_EQ(log.Contains("ERROR: Failed to parse XML text: its elements nest deeper than 256 levels"), !fits);
    }

    // Fifty thousand levels, read on a thread with a quarter of a megabyte of stack.
    const std::string deep = ChainText(50000);
    // Starts as true, so the check below fails unless the thread ran and the reader really
    // refused.
    bool read = true;
    KestTestLog log;
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    // 262144 bytes for 50000 levels leave about 5 bytes a level. Going down one call per element
    // would overflow this stack, so the depth must be found without recursion.
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    // A thread function takes a single pointer, so its arguments travel in this struct. It lives
    // on this stack and stays valid because the thread is joined before the test goes on.
    struct Call
    {
        const std::string* text;
        ChainNode* root;
        bool* read;
    } call = {&deep, &chain[0], &read};
    pthread_t thread;
    ASSERT_EQ(::pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      // The lambda captures nothing, as it must to be passed as a plain function
                      // pointer.
                      Call* c = static_cast<Call*>(argument);
                      DescriptiveXmlReader reader;
                      *c->read = reader.ReadFromText(c->text->data(), c->text->size(), c->root, true);
                      return nullptr;
                  },
                  &call),
              0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
    EXPECT_FALSE(read);
    EXPECT_TRUE(log.Contains("ERROR: Failed to parse XML text: its elements nest deeper than 256 levels"));
    // The last round of the loop was refused and left -1 here, so any other value would come from
    // this reading.
    EXPECT_EQ(chain[0].m_Level, -1);

    // Read as a file, the refusal names it, once.
    ASSERT_TRUE(KestWriteFile(Bundle("Deep.xml"), deep));
    log.Clear();
    DescriptiveXmlReader reader;
    EXPECT_FALSE(reader.ReadFile("Deep.xml", FileLocationBundle, &chain[0]));
    // This check ends the test on failure, since the next line takes the first message without
    // asking whether there is one.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "ERROR: Failed to parse XML file Deep.xml: its elements nest deeper than 256 levels");
    EXPECT_EQ(chain[0].m_Level, -1);
}
