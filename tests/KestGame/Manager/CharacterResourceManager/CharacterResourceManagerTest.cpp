// The character catalogue: reading the list (duplicates, display names, unlock
// requirements, errors), the unlock rule, the save element, the order of the index and the
// loading of a level's definitions with its progress reports.

#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"

#include "KestGame/GameStates/LoadingScreen.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Runs a real CharacterResourceManager against small XML catalogues written into the fixture's
// folder and checks what the definitions hold afterwards. A test usually writes the character
// folders, then the catalogue that points at them, then calls LoadDefinitionList, and only then
// looks definitions up by name or index. Unlocking, saving and resource loading then act on those
// same definitions, so a pointer found once shows later changes. gtest builds a new fixture object
// for each test, so no catalogue or lock state carries over from one test to the next.
class CharacterResourceManagerTest : public KestGameObjectFixture
{
protected:
    /// A character folder whose definition reads (one behaviour so resources have something).
    void WriteCharacter(const std::string& dir)
    {
        // The file names are appended to dir without a separator, so dir must end in a slash:
        // "Character/A/" gives "Character/A/Definition.xml". The same string serves as DirPath in
        // the catalogue.
        Write(dir + "Definition.xml", "<Definition><Params DefaultHealth=\"3\"/></Definition>");
        Write(dir + "Behaviours.xml", "<Behaviours/>");
    }
    void WriteCatalogue(const std::string& body)
    {
        Write("Character//CharacterDefinitions.xml", body);
    }
    static TypeName Name(const char* text) { return TypeName(text); }

    // As a member of the derived fixture it outlives the test body and TearDown, but is destroyed
    // before the members of the base fixture.
    CharacterResourceManager m_Manager;
};

/// A game that reports loading progress through its loading screen.
class ProgressGame : public cGameBase
{
};

TEST_F(CharacterResourceManagerTest, CatalogueKeepsFirstDuplicateWithBothRequirementsAndUnlocksFreeOnes)
{
    WriteCharacter("Character/Hunter/");
    WriteCharacter("Character/Other/");
    WriteCharacter("Character/Rabbit/");
    // Three elements with two names. The second Hunter's own attributes are dropped, yet its
    // requirements are merged into the first: Forest 9 loses to the Forest 2 already there, Desert
    // 1 is added, and the coins run through to the final 30.
    WriteCatalogue("<CharacterDefinitions>"
                   "<Definition Name=\"Hunter\" DisplayName=\"The Hunter\" DirPath=\"Character/Hunter/\">"
                   "<UnlockRequirement LevelSetType=\"Forest\" MedalValue=\"2\" CoinsRequired=\"10\"/></Definition>"
                   "<!-- a comment between definitions -->"
                   "<Definition Name=\"Hunter\" DisplayName=\"Other\" DirPath=\"Character/Other/\">"
                   "<UnlockRequirement LevelSetType=\"Forest\" MedalValue=\"9\" CoinsRequired=\"20\"/>"
                   "<UnlockRequirement LevelSetType=\"Desert\" MedalValue=\"1\" CoinsRequired=\"30\"/></Definition>"
                   "<Definition Name=\"Rabbit\" DisplayName=\"\" DirPath=\"Character/Rabbit/\"/>"
                   "</CharacterDefinitions>");
    ASSERT_TRUE(m_Manager.LoadDefinitionList());
    ASSERT_EQ(2u, m_Manager.GetDefinitionCount());

    CharacterDefinition* hunter = m_Manager.FindDefinition(Name("Hunter"));
    ASSERT_NE(nullptr, hunter);
    EXPECT_STREQ("The Hunter", hunter->GetDisplayName());
    EXPECT_STREQ("Character/Hunter/", hunter->GetDirPath());
    // The size is asserted before the lookups because operator[] on a standard map adds a missing
    // key with a default value, which would hide an absent requirement and alter the count.
    CharacterDefinition::UnlockRequirementMap& requirements = hunter->GetUnlockRequirements();
    ASSERT_EQ(2u, requirements.size());
    EXPECT_EQ(2, requirements[LevelSetTypeId("Forest")].medalValue);  // the first of a type stays
    EXPECT_EQ(1, requirements[LevelSetTypeId("Desert")].medalValue);
    EXPECT_EQ(30, hunter->m_CoinsRequired);                           // the last requirement's coins
    EXPECT_TRUE(hunter->m_bLocked);

    CharacterDefinition* rabbit = m_Manager.FindDefinition(Name("Rabbit"));
    ASSERT_NE(nullptr, rabbit);
    // An empty DisplayName falls back to the definition's name.
    EXPECT_STREQ("Rabbit", rabbit->GetDisplayName());
    // Without any requirement element the load itself leaves the character unlocked; ApplyUnlocks
    // has not been called here.
    EXPECT_FALSE(rabbit->m_bLocked);
    EXPECT_EQ(nullptr, m_Manager.FindDefinition(Name("Nobody")));
}

TEST_F(CharacterResourceManagerTest, UnlockNeedsCoinsAndNoCoinsCountAsZero)
{
    WriteCharacter("Character/A/");
    WriteCharacter("Character/B/");
    WriteCatalogue("<CharacterDefinitions>"
                   "<Definition Name=\"Free\" DirPath=\"Character/A/\"><UnlockRequirement CoinsRequired=\"0\"/></Definition>"
                   "<Definition Name=\"Dear\" DirPath=\"Character/B/\"><UnlockRequirement CoinsRequired=\"5\"/></Definition>"
                   "</CharacterDefinitions>");
    ASSERT_TRUE(m_Manager.LoadDefinitionList());
    CharacterDefinition* free = m_Manager.FindDefinition(Name("Free"));
    CharacterDefinition* dear = m_Manager.FindDefinition(Name("Dear"));
    ASSERT_TRUE(free && dear);
    // The presence of a requirement locks the character at load, even at a price of 0; it takes
    // ApplyUnlocks to open it.
    EXPECT_TRUE(free->m_bLocked);
    m_Manager.ApplyUnlocks();  // no inventory: 0 coins
    // The price is met when the coins are equal to it: 0 held covers 0 asked, but not the 5 of the
    // other character.
    EXPECT_FALSE(free->m_bLocked);
    EXPECT_TRUE(dear->m_bLocked);
}

TEST_F(CharacterResourceManagerTest, CatalogueErrorsAndOverlongNames)
{
    KestTestLog log;
    EXPECT_FALSE(m_Manager.LoadDefinitionList());  // no file: at most the one missing-file line of the run
    // An empty log passes as well, since the missing-file line may already have been spent by an
    // earlier load in the same process.
    for (const std::string& message : log.Messages())
        EXPECT_NE(std::string::npos, message.find("Missing game data file")) << message;

    WriteCatalogue("<Characters/>");
    EXPECT_FALSE(m_Manager.LoadDefinitionList());
    EXPECT_TRUE(log.Contains("Could not find 'CharacterDefinitions' node in XML!"));

    // The root is right this time, but a catalogue with no Definition child still counts as a
    // failed load. The same manager is used throughout, so a failed load must not prevent a later
    // good one.
    WriteCatalogue("<CharacterDefinitions><Other/></CharacterDefinitions>");
    EXPECT_FALSE(m_Manager.LoadDefinitionList());
    EXPECT_TRUE(log.Contains("Could not find 'Definition' node in XML!"));

    // A level-set type too long for a name is refused, never cut to a different type.
    WriteCharacter("Character/A/");
    const std::string longType(300, 'x');
    WriteCatalogue("<CharacterDefinitions><Definition Name=\"A\" DirPath=\"Character/A/\">"
                   "<UnlockRequirement LevelSetType=\"" + longType + "\" CoinsRequired=\"4\"/>"
                   "</Definition></CharacterDefinitions>");
    // Refusing the overlong type drops that one requirement only; the definition and the load as a
    // whole still succeed.
    ASSERT_TRUE(m_Manager.LoadDefinitionList());
    CharacterDefinition* a = m_Manager.FindDefinition(Name("A"));
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->GetUnlockRequirements().empty());
    EXPECT_EQ(nullptr, m_Manager.FindDefinition(Name("Missing")));
}

TEST_F(CharacterResourceManagerTest, SaveRoundTripsLockedFlagsAndRejectsBadValues)
{
    WriteCharacter("Character/A/");
    WriteCharacter("Character/B/");
    WriteCatalogue("<CharacterDefinitions>"
                   "<Definition Name=\"A\" DirPath=\"Character/A/\"><UnlockRequirement CoinsRequired=\"9\"/></Definition>"
                   "<Definition Name=\"B\" DirPath=\"Character/B/\"><UnlockRequirement CoinsRequired=\"9\"/></Definition>"
                   "</CharacterDefinitions>");
    ASSERT_TRUE(m_Manager.LoadDefinitionList());
    // One character is unlocked by hand so that the save holds one flag of each kind.
    m_Manager.FindDefinition(Name("A"))->m_bLocked = false;

    TiXmlElement root("Save");
    ASSERT_TRUE(m_Manager.WriteSaveNode(&root));
    EXPECT_FALSE(m_Manager.WriteSaveNode(nullptr));
    EXPECT_FALSE(m_Manager.ReadSaveNode(nullptr));

    // Both flags are turned round before reading, so the read has to change A back to unlocked and
    // B back to locked; a read that did nothing would fail the checks below.
    m_Manager.FindDefinition(Name("A"))->m_bLocked = true;
    m_Manager.FindDefinition(Name("B"))->m_bLocked = false;
    ASSERT_TRUE(m_Manager.ReadSaveNode(&root));
    EXPECT_FALSE(m_Manager.FindDefinition(Name("A"))->m_bLocked);
    EXPECT_TRUE(m_Manager.FindDefinition(Name("B"))->m_bLocked);

    // "yes" is no bool; an unknown or overlong name changes nothing.
    TiXmlElement bad("Save");
    TiXmlElement element("CharacterResourceManager");
    TiXmlElement yes("CharacterDefinition");
    yes.SetAttribute("DefinitionName", "A");
    // A is unlocked at this point, so a reader that took "yes" for true would lock it and be
    // caught.
    yes.SetAttribute("Locked", "yes");
    element.InsertEndChild(yes);
    TiXmlElement unknown("CharacterDefinition");
    unknown.SetAttribute("DefinitionName", "Z");
    unknown.SetAttribute("Locked", "false");
    element.InsertEndChild(unknown);
    TiXmlElement overlong("CharacterDefinition");
    overlong.SetAttribute("DefinitionName", ("B" + std::string(300, 'b')).c_str());
    overlong.SetAttribute("Locked", "false");
    element.InsertEndChild(overlong);
    // TinyXML's InsertEndChild stores a copy, so the tree is built from the inside out: a child
    // added to element after this call would not appear in bad.
    bad.InsertEndChild(element);
    // Entries that cannot be used are skipped one by one; they do not make the whole read fail.
    EXPECT_TRUE(m_Manager.ReadSaveNode(&bad));
    EXPECT_FALSE(m_Manager.FindDefinition(Name("A"))->m_bLocked);
    EXPECT_TRUE(m_Manager.FindDefinition(Name("B"))->m_bLocked);

    // An empty catalogue writes no child; reading it back restores nothing, without an error,
    // into an empty catalogue and into a full one alike.
    CharacterResourceManager empty;
    TiXmlElement emptyRoot("Save");
    ASSERT_TRUE(empty.WriteSaveNode(&emptyRoot));
    const TiXmlElement* written = emptyRoot.FirstChildElement("CharacterResourceManager");
    ASSERT_NE(nullptr, written);
    EXPECT_EQ(nullptr, written->FirstChildElement());
    // The log starts here so that it covers only the two reads of the empty element, not anything
    // reported for the bad values above.
    KestTestLog log;
    EXPECT_TRUE(empty.ReadSaveNode(&emptyRoot));
    EXPECT_EQ(0u, empty.GetDefinitionCount());
    EXPECT_TRUE(m_Manager.ReadSaveNode(&emptyRoot));
    EXPECT_FALSE(m_Manager.FindDefinition(Name("A"))->m_bLocked);
    EXPECT_TRUE(m_Manager.FindDefinition(Name("B"))->m_bLocked);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(log.m_Entries.empty()) << log.Messages().front();

    // Children that are no definitions are not the element this catalogue writes.
    TiXmlElement foreign("Save");
    TiXmlElement foreignElement("CharacterResourceManager");
    // An element with no children is accepted, but one whose children all have another tag is an
    // error.
    foreignElement.InsertEndChild(TiXmlElement("Definition"));
    foreign.InsertEndChild(foreignElement);
    EXPECT_FALSE(m_Manager.ReadSaveNode(&foreign));
    EXPECT_TRUE(log.Contains("Could not find 'CharacterDefinition' node in XML!"));
    TiXmlElement noManager("Save");
    EXPECT_FALSE(m_Manager.ReadSaveNode(&noManager));
    EXPECT_TRUE(log.Contains("Could not find 'CharacterResourceManager' node in XML!"));
}

TEST_F(CharacterResourceManagerTest, IndexFollowsHashOrder)
{
    EXPECT_EQ(nullptr, m_Manager.GetDefinitionByIndex(0));
    const char* names[] = {"Zed", "Alpha", "Mid", "Bee"};
    std::string body = "<CharacterDefinitions>";
    for (const char* name : names)
    {
        WriteCharacter(std::string("Character/") + name + "/");
        body += std::string("<Definition Name=\"") + name + "\" DirPath=\"Character/" + name + "/\"/>";
    }
    WriteCatalogue(body + "</CharacterDefinitions>");
    ASSERT_TRUE(m_Manager.LoadDefinitionList());
    ASSERT_EQ(4u, m_Manager.GetDefinitionCount());
    uint32_t previous = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        CharacterDefinition* definition = m_Manager.GetDefinitionByIndex(i);
        ASSERT_NE(nullptr, definition);
        const uint32_t hash = definition->GetNameId().id.code;
        // The first hash has nothing before it to compare with. From the second on, the strict
        // comparison also proves that no definition is returned twice.
        if (i > 0)
        {
            EXPECT_LT(previous, hash);
        }
        previous = hash;
    }
    // An index equal to the count gives null and is not clamped to the last definition.
    EXPECT_EQ(nullptr, m_Manager.GetDefinitionByIndex(4));
}

TEST_F(CharacterResourceManagerTest, LoadDefinitionsReportsProgressAndUnloadsOthers)
{
    const char* names[] = {"A", "B", "C"};
    std::string body = "<CharacterDefinitions>";
    for (const char* name : names)
    {
        WriteCharacter(std::string("Character/") + name + "/");
        body += std::string("<Definition Name=\"") + name + "\" DirPath=\"Character/" + name + "/\"/>";
    }
    WriteCatalogue(body + "</CharacterDefinitions>");
    ASSERT_TRUE(m_Manager.LoadDefinitionList());
    CharacterDefinition* a = m_Manager.FindDefinition(Name("A"));
    CharacterDefinition* b = m_Manager.FindDefinition(Name("B"));
    CharacterDefinition* c = m_Manager.FindDefinition(Name("C"));

    ProgressGame game;
    LoadingScreen* screen = new LoadingScreen();
    game.PushState(screen, 7);

    // One name out of one completes the step: 0.33 + 0.33 x 1 / 1 = 0.66.
    m_Manager.LoadDefinitions({"C"}, false);
    EXPECT_TRUE(c->AreResourcesLoaded());
    EXPECT_NEAR(0.66f, screen->GetProgress(), 1e-5f);

    // The true flag unloads definitions that are not in the list, here C. The unknown name loads
    // nothing but still counts as a step; if it were left out of the steps done, progress would
    // stop at 0.33 + 0.33 x 2 / 3 = 0.55.
    m_Manager.LoadDefinitions({"A", "Nobody", "B"}, true);
    EXPECT_TRUE(a->AreResourcesLoaded());
    EXPECT_TRUE(b->AreResourcesLoaded());
    EXPECT_FALSE(c->AreResourcesLoaded());
    EXPECT_NEAR(0.66f, screen->GetProgress(), 1e-5f);  // 0.33 + 0.33 x 3 / 3

    // A value that no report would produce is set first, to show that an empty list leaves the
    // progress alone while still unloading A and B.
    screen->SetProgress(0.1f);
    m_Manager.LoadDefinitions({}, true);
    EXPECT_FALSE(a->AreResourcesLoaded());
    EXPECT_FALSE(b->AreResourcesLoaded());
    EXPECT_NEAR(0.1f, screen->GetProgress(), 1e-6f);

    // A definition whose resources were unloaded can be loaded again through the same pointer,
    // because unloading releases the resources and keeps the definition in the catalogue.
    m_Manager.LoadDefinitions({"B"}, false);
    EXPECT_TRUE(b->AreResourcesLoaded());
    m_Manager.UnloadAll();
    EXPECT_FALSE(b->AreResourcesLoaded());
}

} // namespace
