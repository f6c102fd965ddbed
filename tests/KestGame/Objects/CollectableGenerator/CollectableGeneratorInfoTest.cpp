// The collectable generator's definition: its parameters, its collectable list (entries
// without a class or a definition are skipped, a missing name is the class name), and the
// reading of documents that stop early.

#include "KestGame/Objects/CollectableGenerator/CollectableGeneratorInfo.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <memory>
#include <string>

namespace
{

/// A record read from the text (Read's answer in *answer).
std::unique_ptr<CollectableGeneratorInfo> ReadInfo(const std::string& text, int* answer)
{
    // The tree is a local and is gone once this helper returns, so whatever the tests look at
    // afterwards has to be held by the record itself.
    TiXmlDocument document;
    document.Parse(text.c_str());
    // The record is created before the read, so a refused or empty document still gives the caller
    // a record at its defaults, with the reason in *answer.
    std::unique_ptr<CollectableGeneratorInfo> info(new CollectableGeneratorInfo());
    *answer = info->Read(document.RootElement());
    return info;
}

} // namespace

// The type name is checked in three ways: by address, by text and by id. The rest pins the state
// of a record that has read nothing, which is what later documents fall back to.
TEST(CollectableGeneratorInfoTest, AnswersItsInternedTypeNameAndStartsAtTheDefaults)
{
    CollectableGeneratorInfo info;
    // Comparing addresses, not contents, requires the instance to hand out the one static object;
    // a returned copy with the same text would fail here.
    EXPECT_EQ(&info.GetTypeNameId(), &CollectableGeneratorInfo::GetStaticTypeName());
    EXPECT_STREQ("CollectableGeneratorInfo", info.GetTypeNameId().name.CStr());
    EXPECT_EQ(TypeName("CollectableGeneratorInfo").id, info.GetTypeNameId().id);
    EXPECT_EQ(1, info.ShouldLoadSceneGraph());
    EXPECT_TRUE(info.m_bEnableCollectableOnLevelEnter);
    EXPECT_FALSE(info.m_bRefreshIfNewTypeIsSameAsActive);
    EXPECT_FALSE(info.m_bAlwaysGenerateNew);
    EXPECT_TRUE(info.m_bCanReGenerate);
    EXPECT_TRUE(info.m_bDisplayTimer);
    EXPECT_FLOAT_EQ(12.0f, info.m_ReGenerateTime);
    EXPECT_FLOAT_EQ(0.0f, info.m_AutoReGenerateTime);
    // INT_MAX is the largest total an int can hold, so a definition that names no limit gives a
    // generator that no ordinary count will stop.
    EXPECT_EQ(INT_MAX, info.m_StopRegenerationAfterCollectionTotal);
    EXPECT_EQ(0u, info.GetEntryCount());
    // With no entries, index 0 is already past the end, and the answer is null instead of an
    // out-of-range access.
    EXPECT_EQ(nullptr, info.GetEntry(0));
}

// Each parameter under the generator's own section differs from its default, so an attribute that
// was ignored would show up as a failure below.
TEST(CollectableGeneratorInfoTest, ReadsTheParametersAndTheCollectableList)
{
    int answer = 0;
    // Booleans appear as '0', 'false', 'FALSE', '1' and 'true', which covers the numeric, the
    // lower-case and the upper-case spelling. Of the six Collectable elements three survive: Gem
    // has an empty path, Orphan no class and Star no path at all.
    std::unique_ptr<CollectableGeneratorInfo> info = ReadInfo(
        "<Definition>"
        " <ComponentInfo><Params DefaultScore='7'/></ComponentInfo>"
        " <CollectableGeneratorInfo>"
        "  <Params EnableCollectableOnLevelEnter='0' CanReGenerate='false' DisplayTimer='FALSE'"
        "          AlwaysGenerateNew='1' ReGenerateTime='4.5' AutoReGenerateTime='30'"
        "          StopRegenerationAfterCollectionTotal='3' RefreshIfNewTypeIsSameAsActive='true'>"
        "   <CollectableList>"
        "    <Collectable ClassName='Collectable' Name='Coin' DefinitionPath='Collectables/Coin/'/>"
        "    <!-- a comment between entries is skipped -->"
        "    <Collectable ClassName='Collectable' Name='Gem' DefinitionPath=''/>"
        "    <Collectable ClassName='TransitionToHUDCollectable' DefinitionPath='Collectables/Heart/'/>"
        "    <Collectable Name='Orphan' DefinitionPath='Collectables/Orphan/'/>"
        "    <Collectable ClassName='Collectable' Name='Star'/>"
        "    <Collectable ClassName='Collectable' Name='' DefinitionPath='Collectables/Plain/'/>"
        "   </CollectableList>"
        "  </Params>"
        " </CollectableGeneratorInfo>"
        "</Definition>",
        &answer);
    EXPECT_EQ(1, answer);
    EXPECT_EQ(7, info->m_DefaultScore);  // the common game-object part comes first
    EXPECT_FALSE(info->m_bEnableCollectableOnLevelEnter);
    EXPECT_FALSE(info->m_bCanReGenerate);
    EXPECT_FALSE(info->m_bDisplayTimer);
    EXPECT_TRUE(info->m_bAlwaysGenerateNew);
    EXPECT_TRUE(info->m_bRefreshIfNewTypeIsSameAsActive);
    EXPECT_FLOAT_EQ(4.5f, info->m_ReGenerateTime);
    EXPECT_FLOAT_EQ(30.0f, info->m_AutoReGenerateTime);
    EXPECT_EQ(3, info->m_StopRegenerationAfterCollectionTotal);

    struct Expected
    {
        const char* className;
        const char* name;
        const char* path;
    };
    // The rows stand in document order with the skipped entries closed up, so index 1 is the Heart
    // entry although it is the third Collectable in the text. An absent name and an empty name are
    // treated alike: both fall back to the class.
    const Expected expected[] = {
        {"Collectable", "Coin", "Collectables/Coin/"},
        {"TransitionToHUDCollectable", "TransitionToHUDCollectable", "Collectables/Heart/"},  // named by its class
        {"Collectable", "Collectable", "Collectables/Plain/"},
    };
    // A wrong count ends the test here, before the loop compares rows that would no longer line
    // up.
    ASSERT_EQ(3u, info->GetEntryCount());  // no definition, no class: no entry
    for (size_t i = 0; i < 3; ++i)
    {
        const CollectableListInfo* entry = info->GetEntry(i);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(expected[i].className, entry->className) << i;
        EXPECT_EQ(expected[i].name, entry->name) << i;
        EXPECT_EQ(expected[i].path, entry->definitionPath) << i;
        // The ids must equal those of a TypeName made afresh from the same text, because lookups
        // elsewhere compare ids and not strings. For the Heart entry classId and nameId are
        // therefore equal.
        EXPECT_EQ(TypeName(expected[i].className).id, entry->classId.id) << i;
        EXPECT_EQ(TypeName(expected[i].name).id, entry->nameId.id) << i;
        EXPECT_STREQ(expected[i].name, entry->nameId.name.CStr()) << i;
    }
}

// Each of the first four documents ends one level deeper than the one before. The fifth is
// complete but holds an unreadable boolean and a list element with the wrong tag.
TEST(CollectableGeneratorInfoTest, ADocumentThatStopsEarlyKeepsTheDefaultsAndReadsWell)
{
    const char* const documents[] = {
        "<Definition/>",
        "<Definition><CollectableGeneratorInfo/></Definition>",
        "<Definition><CollectableGeneratorInfo><Params/></CollectableGeneratorInfo></Definition>",
        "<Definition><CollectableGeneratorInfo><Params><CollectableList/></Params></CollectableGeneratorInfo>"
        "</Definition>",
        "<Definition><CollectableGeneratorInfo><Params ReGenerateTime='12' DisplayTimer='maybe'>"
        "<CollectableList><Other ClassName='Collectable' DefinitionPath='x/'/></CollectableList>"
        "</Params></CollectableGeneratorInfo></Definition>",
    };
    // One set of checks fits all five documents because the only number given,
    // ReGenerateTime='12', equals the default.
    for (const char* text : documents)
    {
        int answer = 0;
        std::unique_ptr<CollectableGeneratorInfo> info = ReadInfo(text, &answer);
        EXPECT_EQ(1, answer) << text;
        // In the last document the Other element has both a class and a path, so the zero count
        // shows that the tag decides whether an element is an entry.
        EXPECT_EQ(0u, info->GetEntryCount()) << text;
        EXPECT_TRUE(info->m_bDisplayTimer) << text;  // text that is no boolean leaves it alone
        EXPECT_FLOAT_EQ(12.0f, info->m_ReGenerateTime) << text;
    }

    // Without a document there is nothing to read.
    CollectableGeneratorInfo info;
    EXPECT_EQ(0, info.Read(nullptr));
}
