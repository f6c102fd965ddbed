// Attribute maps and the attribute reader (first map wins, everything else takes its
// default), the TinyXML attribute helpers and the grouped integer formatter.

#include "KestEngine/Base/Misc/KestAttributeMap.h"

#include "KestEngine/Base/Misc/KestString.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <cstring>

namespace
{
const TypeId kText('t', 'e', 'x', 't');
// Ids have exactly four characters, so a shorter one is filled up with a space; the space is part
// of the key.
const TypeId kCount('c', 'n', 't', ' ');

// Every value type; "Speed" has an id made from the hash of its name.
class SampleNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'm', 'p', 'l')

    static const TypeId& SpeedId()
    {
        // Built from the name's hash, so that a map entry keyed by the plain text "Speed" is found
        // under this id.
        static const TypeId s_Id(Fnv1aString("Speed"), 0);
        return s_Id;
    }

    // The defaults passed here differ from the values the members start with, so a test can tell
    // "default written" from "not touched".
    void VisitProperties(PropertyVisitor* v) override
    {
        static const TypeId kFlag('f', 'l', 'a', 'g'), kSmall('s', 'm', 'a', 'l'), kByte('b', 'y', 't', 'e');
        static const TypeId kBig('b', 'i', 'g', ' '), kWide('w', 'i', 'd', 'e'), kHuge('h', 'u', 'g', 'e');
        static const TypeId kMem('m', 'e', 'm', ' '), kTime('t', 'i', 'm', 'e'), kLabel('l', 'a', 'b', 'l');
        v->VisitCString(&kLabel, "Label", "Label", m_Label);
        v->VisitString(&kText, "Text", "Text", &m_Text);
        v->VisitBool(&kFlag, "Flag", "Flag", &m_bFlag, true, false);
        v->VisitInt8(&kSmall, "Small", "Small", &m_Small, -2, -100, 100, 1);
        v->VisitUInt8(&kByte, "Byte", "Byte", &m_Byte, 3, 0, 255, 1);
        v->VisitInt32(&kCount, "Count", "Count", &m_Count, 5, 0, 100, 1);
        v->VisitUInt32(&kBig, "Big", "Big", &m_Big, 6, 0, 100, 1);
        v->VisitInt64(&kWide, "Wide", "Wide", &m_Wide, -7, INT64_MIN, INT64_MAX, 1);
        v->VisitUInt64(&kHuge, "Huge", "Huge", &m_Huge, 8, 0, UINT64_MAX, 1);
        v->VisitFloat(&SpeedId(), "Speed", "Speed", &m_Speed, 1.5f, 0.0f, 10.0f, 0.1f);
        v->VisitByteCount(&kMem, "Mem", "Mem", &m_Memory, 9, 0, 100, 1);
        v->VisitTime(&kTime, "Time", "Time", &m_Time, 10, 0, 100);
        // The child is the node itself, so a visitor that followed it would recurse without end.
        v->VisitChildNode("Child", this);  // never followed by the reader
    }

    char m_Label[16] = "label";
    KestString m_Text{"old"};
    bool m_bFlag = false;
    int8_t m_Small = 0;
    uint8_t m_Byte = 0;
    int32_t m_Count = 99;
    uint32_t m_Big = 0;
    int64_t m_Wide = 0;
    uint64_t m_Huge = 0;
    float m_Speed = 0.0f;
    uint64_t m_Memory = 1234;
    int64_t m_Time = 5678;
};
} // namespace

TEST(AttributeReader, MapValuesWinAndEverythingElseTakesItsDefault)
{
    AttributeMap map;
    // Only "Text" gets an entry; the other properties have to fall back to the defaults given in
    // VisitProperties.
    SetAttribute(&map, KestStringRef::FromId(kText), "from map");
    SampleNode node;
    AttributeReader reader(&map);
    node.VisitProperties(&reader);
    EXPECT_TRUE(node.m_Text == "from map");
    EXPECT_EQ(node.m_Count, 5);  // default, whatever it held before
    EXPECT_EQ(node.m_bFlag, true);
    EXPECT_EQ(node.m_Small, -2);
    EXPECT_EQ(node.m_Byte, 3);
    EXPECT_EQ(node.m_Big, 6u);
    EXPECT_EQ(node.m_Wide, -7);
    EXPECT_EQ(node.m_Huge, 8u);
    EXPECT_EQ(node.m_Speed, 1.5f);
    // C strings, byte counts and times are not read.
    EXPECT_STREQ(node.m_Label, "label");
    EXPECT_EQ(node.m_Memory, 1234u);
    EXPECT_EQ(node.m_Time, 5678);

    // A string no map names becomes empty.
    AttributeMap empty;
    AttributeReader emptyReader(&empty);
    // The node still holds "from map" from the first pass, so the empty text shows that the reader
    // overwrites what it does not find.
    node.VisitProperties(&emptyReader);
    EXPECT_TRUE(node.m_Text.IsEmpty());
}

TEST(AttributeReader, TextsParseAsTheirTypesAndTheFirstMapWins)
{
    AttributeMap first, second;
    // Parsing takes the leading digits and stops at the first other character, so "12abc" reads as
    // 12.
    SetAttribute(&first, KestStringRef::FromId(kCount), "12abc");
    SetAttribute(&second, KestStringRef::FromId(kCount), "34");
    SetAttribute(&second, KestStringRef::FromId(TypeId('f', 'l', 'a', 'g')), "TRUE");
    SetAttribute(&second, KestStringRef::FromId(TypeId('w', 'i', 'd', 'e')), "-9223372036854775808");
    SetAttribute(&second, KestStringRef::FromId(TypeId('h', 'u', 'g', 'e')), "18446744073709551615");
    // "-1" wraps round to 4294967295 in the unsigned 32-bit property. The maximum of 100 passed by
    // the node is not applied when reading.
    SetAttribute(&second, KestStringRef::FromId(TypeId('b', 'i', 'g', ' ')), "-1");
    // An entry that is present but holds no number reads as 0. The default of -2 is only for
    // properties that no map names.
    SetAttribute(&second, KestStringRef::FromId(TypeId('s', 'm', 'a', 'l')), "nothing");
    SetAttributeFloat(&second, KestStringRef("Speed"), 0.75f);  // keyed by the hash of the name
    EXPECT_STREQ(second[KestStringRef("Speed")].value.CStr(), "0.750000");

    // The order of the list is the order of precedence: the 12 of the first map beats the 34 of
    // the second. A null entry is skipped.
    std::vector<AttributeMap*> maps = {&first, nullptr, &second};
    SampleNode node;
    AttributeReader reader(&maps);
    node.VisitProperties(&reader);
    EXPECT_EQ(node.m_Count, 12);
    EXPECT_TRUE(node.m_bFlag);
    EXPECT_EQ(node.m_Wide, INT64_MIN);
    EXPECT_EQ(node.m_Huge, UINT64_MAX);
    EXPECT_EQ(node.m_Big, 4294967295u);
    EXPECT_EQ(node.m_Small, 0);
    EXPECT_EQ(node.m_Speed, 0.75f);

    // Only "true" in any case is true; "1" is not.
    for (const char* text : {"1", "yes", "", "truex"})
    {
        SetAttribute(&second, KestStringRef::FromId(TypeId('f', 'l', 'a', 'g')), text);
        // Set to true before each pass, so a false result must come from the text. The empty text
        // counts as false too, although the property's default is true.
        node.m_bFlag = true;
        node.VisitProperties(&reader);
        EXPECT_FALSE(node.m_bFlag) << text;
    }

    // Setting a key again replaces its value; the entry keeps a copy of its key.
    SetAttribute(&first, KestStringRef::FromId(kCount), "40");
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(first.begin()->second.key, KestStringRef::FromId(kCount));
    // The same reader finds the new value, so it looks into the maps at each visit and keeps no
    // copy of them. The maps must therefore outlive it.
    node.VisitProperties(&reader);
    EXPECT_EQ(node.m_Count, 40);
}

TEST(AttributeReader, RegisteredInBothRegistries)
{
    // One id is entered in two registries, since the reader can be created both as a node and as a
    // property visitor; each registry answers its own base type.
    RegisterAttributeReaderTypes();
    const TypeId ptar('p', 't', 'a', 'r');
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, ptar);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(*node->GetType(), ptar);
    EXPECT_TRUE(node->m_bHeapOwned);
    // Create hands over a raw pointer, and the caller has to delete it.
    delete node;

    PropertyVisitor* visitor = NodeTypeRegistry<PropertyVisitor>::Instance().Create(KEST_ALLOC_TAG, ptar);
    ASSERT_NE(visitor, nullptr);
    EXPECT_TRUE(visitor->IsReading());
    EXPECT_FALSE(visitor->IsReadingBinary());
    SampleNode sample;
    sample.VisitProperties(visitor);  // no maps: every value property at its default
    EXPECT_EQ(sample.m_Count, 5);
    EXPECT_TRUE(sample.m_Text.IsEmpty());
    delete visitor;
}

TEST(XmlAttributes, BoolTextAndString)
{
    TiXmlDocument doc;
    doc.Parse("<e a=\"TRUE\" b=\"0\" c=\"False\" d=\"1\" e=\"yes\" name=\"Ref_Terrain\"/>");
    const TiXmlElement* e = doc.RootElement();
    ASSERT_NE(e, nullptr);

    struct Case
    {
        const char* attribute;
        bool ok;
        bool value;
    };
    // "true" and "1" give true, "false" and "0" give false, the words in any letter case. Anything
    // else, or a missing attribute, answers false from the function.
    const Case cases[] = {{"a", true, true}, {"b", true, false}, {"c", true, false},
                          {"d", true, true}, {"e", false, true}, {"missing", false, true}};
    for (const Case& c : cases)
    {
        // Starts as true, so the rows that fail show an untouched output and the rows that expect
        // false show a written one.
        bool value = true;
        KestTestLog log;
        EXPECT_EQ(GetXmlAttributeBool(e, c.attribute, &value), c.ok) << c.attribute;
        EXPECT_EQ(value, c.value) << c.attribute;
        // Only a present but unreadable value is logged; a missing attribute is an ordinary case
        // and stays silent.
        if (std::strcmp(c.attribute, "e") == 0)
        {
            ASSERT_EQ(log.m_Entries.size(), 1u);
            EXPECT_EQ(log.m_Entries[0].level, 1);
            EXPECT_EQ(log.m_Entries[0].message, "Attribute 'e' not true of false, was 'yes'!");
        }
        else
        {
            EXPECT_TRUE(log.m_Entries.empty()) << c.attribute;
        }
    }

    char buffer[12] = "unchanged";
    EXPECT_TRUE(GetXmlAttributeText(e, "name", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "Ref_Terrain");
    // "Ref_Terrain" has 11 characters and needs 12 bytes with its terminator: it just fits the
    // buffer above and misses this one by a byte. The refused call leaves the old contents in
    // place.
    char small[11] = "unchanged";
    {
        KestTestLog log;
        EXPECT_FALSE(GetXmlAttributeText(e, "name", small, sizeof(small)));  // would be cut: refused
        EXPECT_FALSE(log.m_Entries.empty());
    }
    EXPECT_STREQ(small, "unchanged");
    EXPECT_FALSE(GetXmlAttributeText(e, "missing", buffer, sizeof(buffer)));

    KestString text("before");
    // As with the other helpers, a missing attribute leaves the output alone, so a caller can put
    // its default there beforehand.
    EXPECT_FALSE(GetXmlAttributeString(e, "missing", &text));
    EXPECT_TRUE(text == "before");
    EXPECT_TRUE(GetXmlAttributeString(e, "name", &text));
    EXPECT_TRUE(text == "Ref_Terrain");
}

TEST(FormatGroupedInteger, GroupsOfThreeFromTheRight)
{
    struct Case
    {
        int32_t number;
        const char* text;
    };
    // The negative rows check that the sign does not count as a digit: -12 gets no comma and
    // -999999 none after the minus. INT32_MIN is the hard case, as its positive value does not fit
    // into an int32_t.
    const Case cases[] = {{0, "0"},
                          {12, "12"},
                          {999, "999"},
                          {1000, "1,000"},
                          {-12, "-12"},
                          {-1000, "-1,000"},
                          {-999999, "-999,999"},
                          {1234567, "1,234,567"},
                          {INT32_MAX, "2,147,483,647"},
                          {INT32_MIN, "-2,147,483,648"}};
    for (const Case& c : cases)
    {
        // The longest result, "-2,147,483,648", takes 14 characters and a terminator, so 16 bytes
        // are enough for any int32_t.
        char out[16];
        EXPECT_TRUE(FormatGroupedInteger(out, sizeof(out), c.number));
        EXPECT_STREQ(out, c.text);
    }
    char tiny[5];
    // "1,000,000" needs 10 bytes. When the buffer is too small the function answers false and
    // leaves an empty string, not a cut number that could be taken for a real one.
    EXPECT_FALSE(FormatGroupedInteger(tiny, sizeof(tiny), 1000000));
    EXPECT_STREQ(tiny, "");
}
