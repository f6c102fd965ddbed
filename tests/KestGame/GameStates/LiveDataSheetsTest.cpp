// The live-data sheets: reading the character and weapon sheets with their cell checks, and
// writing the patched "LiveData/" copies of the bundle's definitions.

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/GameStates/LiveDataSheets.h"
#include "Support/FaultFileSystem.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace
{

// Runs the sheet text through the real reader. The map is keyed by Identifier and holds one merged
// row per character; a number without a valid cell stays at -1.
CharacterRowMap ReadCharacters(const std::string& text)
{
    CharacterRowMap rows;
    CsvTextStream stream(text);
    ReadCharacterSheet(&stream, &rows);
    return rows;
}

// Here each Identifier maps to a list of rows: the first holds the weapon's own values, and each
// further one an upgrade level.
WeaponRowMap ReadWeapons(const std::string& text)
{
    WeaponRowMap rows;
    CsvTextStream stream(text);
    ReadWeaponSheet(&stream, &rows);
    return rows;
}

// FireDelay stands on both WeaponInfo and FireParams, and DamageAmt on both Projectile and the
// upgrades, so a value written to the wrong element shows. The four damage upgrades outnumber the
// two that the sheet gives, which leaves two to prove that the rest is kept.
const char* const kWeaponDefinition =
    "<Definition><WeaponInfo Identifier=\"W1\" Name=\"Old\" Cost=\"10\" FireDelay=\"1\">"
    "<Projectile DamageAmt=\"5\" BlastRadius=\"1\"/><FireParams CartridgeSize=\"6\" FireDelay=\"0.5\"/>"
    "<DamageAmt><Upgrade DamageAmt=\"11\" Cost=\"1\"/><Upgrade DamageAmt=\"12\" Cost=\"2\"/>"
    "<Upgrade DamageAmt=\"13\" Cost=\"3\"/><Upgrade DamageAmt=\"14\" Cost=\"4\"/></DamageAmt>"
    "<BlastRadius><Upgrade Radius=\"7\"/></BlastRadius>"
    "</WeaponInfo></Definition>";

class LiveDataSheetsTest : public GameStatesTest
{
protected:
    /// The attribute of the element at the path of child names below the document ("" when missing).
    std::string Attribute(const char* file, std::initializer_list<const char*> path, const char* attribute,
                          int upgradeIndex = -1)
    {
        TiXmlDocument document;
        // A missing or unreadable file gives "<no file>" and a missing attribute gives "". A check
        // for "" therefore cannot pass just because no copy was written.
        if (!KestXmlLoadFile(&document, file, FileLocationDocuments))
            return "<no file>";
        TiXmlNode* node = &document;
        for (const char* name : path)
        {
            // Once a name is not found the node stays null for the rest of the path, and the
            // result is "".
            node = node ? node->FirstChildElement(name) : nullptr;
        }
        TiXmlElement* element = node ? node->ToElement() : nullptr;
        // The path already leads to the first "Upgrade", so -1 and 0 both take no step, and 1
        // moves on to the second.
        for (int i = 0; element && i < upgradeIndex; ++i)
            element = element->NextSiblingElement("Upgrade");
        const char* value = element ? element->Attribute(attribute) : nullptr;
        return value ? value : "";
    }
};

TEST_F(LiveDataSheetsTest, CharacterSheetPatchesTheNamedCharactersAndTheList)
{
    Write("Character/CharacterDefinitions.xml",
          "<CharacterDefinitions><Definition Name=\"X\" DirPath=\"Character/X/\" DisplayName=\"Old X\"/>"
          "<Definition Name=\"Z\" DisplayName=\"Old Z\"/></CharacterDefinitions>");
    // Speed has no column in the sheet. It is there to show that attributes the sheet does not
    // name come through unchanged.
    Write("Character/X/Definition.xml", "<Definition><Params DefaultScore=\"1\" DefaultHealth=\"2\" Speed=\"3\"/></Definition>");
    Write("Character/Z/Definition.xml", "<Definition><Params DefaultScore=\"1\"/></Definition>");
    // An earlier copy of X is replaced from the bundle's file, not patched again.
    Write("LiveData/Character/X/Definition.xml", "<Definition><Params Stale=\"1\"/></Definition>");

    const CharacterRowMap rows = ReadCharacters("Identifier,Name,Health,Points\nX,Y,120,50\nZ\n");
    // A row without a single usable value is dropped while reading, so Z never reaches the writer
    // although its folder is passed below.
    ASSERT_EQ(1u, rows.size());
    // The folder "Character//X/." must come out as Character/X, so the copy lands on the plain
    // path read below.
    WriteCharacterLiveData(rows, {{"X", "Character//X/."}, {"Z", "Character/Z"}});

    const char* copy = "LiveData/Character/X/Definition.xml";
    // Points ends up in DefaultScore and Health in DefaultHealth; Name goes to the DisplayName in
    // the list of characters instead.
    EXPECT_EQ("50", Attribute(copy, {"Definition", "Params"}, "DefaultScore"));
    EXPECT_EQ("120", Attribute(copy, {"Definition", "Params"}, "DefaultHealth"));
    EXPECT_EQ("3", Attribute(copy, {"Definition", "Params"}, "Speed"));
    // Stale existed only in the earlier copy. Its absence shows that the new copy was made from
    // the bundle's file.
    EXPECT_EQ("", Attribute(copy, {"Definition", "Params"}, "Stale"));
    // Z's row held only its Identifier: nothing is written for it.
    EXPECT_FALSE(KestFileExists(m_Dir / "LiveData/Character/Z/Definition.xml"));
    // The path finds the first Definition, which is X; its "Old X" has become the sheet's "Y".
    EXPECT_EQ("Y", Attribute("LiveData/Character/CharacterDefinitions.xml", {"CharacterDefinitions", "Definition"},
                             "DisplayName"));
}

TEST_F(LiveDataSheetsTest, CharacterSheetReading)
{
    // The reader ends lines at CR LF, so the last columns of such sheets are found; header
    // names match exactly ("points", "Points " are other columns).
    CharacterRowMap rows = ReadCharacters("Identifier,Name,Health,Points\r\nX,Y,120,50\r\n");
    ASSERT_EQ(1u, rows.count("X"));
    EXPECT_EQ(50, rows["X"].points);
    EXPECT_EQ(120, rows["X"].health);
    rows = ReadCharacters("Identifier,Health,points,Points \nX,120,50,50\n");
    // Neither "points" nor "Points " is taken for the Points column, so both 50s are ignored and
    // the value stays unset.
    EXPECT_EQ(-1, rows["X"].points);
    EXPECT_EQ(120, rows["X"].health);
    // Follow-on rows belong to the item; the later item of one Identifier wins; invalid cells stay unset.
    rows = ReadCharacters("Identifier,Name,Health,Points\nA,,5\n,,,7\nB,Bee\nA,,-5,9999999999\nA,,8\n");
    // A appears three times and only "A,,8" counts. The 5, and the 7 from the follow-on row, went
    // with the first item, so points is -1 again and not 7.
    EXPECT_EQ(8, rows["A"].health);
    EXPECT_EQ(-1, rows["A"].points);
    EXPECT_EQ("Bee", rows["B"].name);
    rows = ReadCharacters("Identifier,Health\nA,-5\nB,9999999999\nC,12abc\n");
    // A negative number, one too large for 32 bits and one with letters behind it: each item has
    // only a bad cell, so none is stored.
    EXPECT_TRUE(rows.empty());
}

TEST_F(LiveDataSheetsTest, CellChecks)
{
    struct IntCase
    {
        const char* cell;
        bool valid;
        int32_t value;
    };
    // The pair 2147483647 and 2147483648 marks the upper limit of int32_t, one inside and one
    // outside. A trailing CR is tolerated, but a sign is refused, even a plus.
    const IntCase ints[] = {{"0", true, 0},          {"2147483647", true, 2147483647}, {"2147483648", false, 0},
                            {"9999999999", false, 0}, {"-5", false, 0},                {"12abc", false, 0},
                            {"", false, 0},          {"42\r", true, 42},               {"+3", false, 0}};
    for (const IntCase& c : ints)
    {
        int32_t value = -1;
        EXPECT_EQ(c.valid, ParseLiveDataInteger(c.cell, &value)) << c.cell;
        // The value is compared only for accepted cells; what a refused cell leaves in the
        // variable is not part of the check.
        if (c.valid)
        {
            EXPECT_EQ(c.value, value) << c.cell;
        }
    }
    // Several of these are forms that strtod would accept, such as "inf", "nan", "0x10" and
    // "1e99". The check has to be stricter than the conversion.
    const char* const badReals[] = {"1e99", "-0.5", "inf", "nan", "0x10", "1.5.2", ""};
    for (const char* cell : badReals)
    {
        double value = 0.0;
        EXPECT_FALSE(ParseLiveDataReal(cell, &value)) << cell;
    }
    double value = 0.0;
    EXPECT_TRUE(ParseLiveDataReal("0.25", &value));
    EXPECT_DOUBLE_EQ(0.25, value);
    // Refused are ".." steps with either slash, paths from the root, drive prefixes and the empty
    // cell.
    const char* const badPaths[] = {"../../x.xml", "a/../b", "/etc/passwd", "\\x", "C:x", "a\\..\\b", ""};
    for (const char* cell : badPaths)
        EXPECT_FALSE(IsLiveDataRelativePath(cell)) << cell;
    // Two dots inside a name are allowed; only a path part that is ".." as a whole is refused.
    EXPECT_TRUE(IsLiveDataRelativePath("Weapons/Gun/Up..grade.xml"));
    EXPECT_FALSE(IsLiveDataText(std::string(300, 'a')));
}

TEST_F(LiveDataSheetsTest, OutputPaths)
{
    // Paths are cleaned before the prefix goes on: empty and "." parts vanish, backslashes become
    // slashes, and ".." removes the part before it, so "a/b/../c.xml" gives "a/c.xml". With
    // nothing left to remove, ".." is dropped, so "../../x.xml" still stays below LiveData.
    const struct
    {
        const char* source;
        const char* target;
    } cases[] = {{"Character//X/./Definition.xml", "LiveData/Character/X/Definition.xml"},
                 {"Weapons\\Gun\\Definition.xml", "LiveData/Weapons/Gun/Definition.xml"},
                 {"a/b/../c.xml", "LiveData/a/c.xml"},
                 {"../../x.xml", "LiveData/x.xml"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.target, LiveDataOutputPath(c.source)) << c.source;
}

TEST_F(LiveDataSheetsTest, WeaponSheetRowsAndUpgrades)
{
    Write("Weapons/W1/Definition.xml", kWeaponDefinition);
    Write("Weapons/W2/Definition.xml", "<Definition><WeaponInfo Identifier=\"W2\" Cost=\"3\"/></Definition>");
    Write("LiveData/Weapons/W2/Definition.xml", "<Definition><WeaponInfo Identifier=\"W2\" Cost=\"99\"/></Definition>");

    const std::string header = "Identifier,Name,Cost,Fire Delay,Damage,Damage Upgrade Cost,"
                               "Damage Upgrade Scene Graph Path,Blast Radius\n";
    WeaponRowMap rows = ReadWeapons(header + "W1,Old,1,,,,\n");
    // The later sheet's item replaces the earlier one.
    const WeaponRowMap later = ReadWeapons(header +
                                           "W1,New Gun,-5,0.25,20,,,\n"
                                           ",,,,,,Scenes/Only.sg,\n"     // upgrade text alone: no level
                                           ",,,,21,100,Scenes/U1.sg,\n"
                                           ",,9999999999,1e99,22,200,../../x.xml,\n");
    // The whole list of rows is replaced, not merged cell by cell. The Cost of 1 from the first
    // sheet is therefore gone, and the refused "-5" does not fall back to it.
    for (const auto& item : later)
        rows[item.first] = item.second;
    ASSERT_EQ(1u, rows.size());
    // One base row and two upgrade levels. The last row counts as a level despite its refused
    // cells, because 22 and 200 are valid; the row with only a scene path does not.
    ASSERT_EQ(3u, rows["W1"].size());

    WriteWeaponLiveData(rows, {"Weapons/W1/Definition.xml", "Weapons/W2/Definition.xml"});
    const char* copy = "LiveData/Weapons/W1/Definition.xml";
    EXPECT_EQ("New Gun", Attribute(copy, {"Definition", "WeaponInfo"}, "Name"));
    EXPECT_EQ("10", Attribute(copy, {"Definition", "WeaponInfo"}, "Cost"));  // "-5" refused
    // Reals are written with six decimals, so the text is "0.250000" and not the "0.25" of the
    // sheet.
    EXPECT_EQ("0.250000", Attribute(copy, {"Definition", "WeaponInfo", "FireParams"}, "FireDelay"));
    EXPECT_EQ("20", Attribute(copy, {"Definition", "WeaponInfo", "Projectile"}, "DamageAmt"));
    // The Blast Radius column is there but its cells are empty, and an empty cell leaves the
    // definition's value alone.
    EXPECT_EQ("1", Attribute(copy, {"Definition", "WeaponInfo", "Projectile"}, "BlastRadius"));
    // The path ends at the first "Upgrade", and the last argument of Attribute picks the one to
    // read. The sheet's first level goes to index 0 and its second to index 1.
    const std::initializer_list<const char*> damage = {"Definition", "WeaponInfo", "DamageAmt", "Upgrade"};
    EXPECT_EQ("21", Attribute(copy, damage, "DamageAmt", 0));
    EXPECT_EQ("100", Attribute(copy, damage, "Cost", 0));
    EXPECT_EQ("Scenes/U1.sg", Attribute(copy, damage, "SceneGraphPath", 0));
    EXPECT_EQ("22", Attribute(copy, damage, "DamageAmt", 1));
    EXPECT_EQ("", Attribute(copy, damage, "SceneGraphPath", 1));  // "../../x.xml" refused
    // The sheet has no third or fourth level, so these upgrades keep the values of the definition
    // instead of being removed.
    EXPECT_EQ("13", Attribute(copy, damage, "DamageAmt", 2));
    EXPECT_EQ("14", Attribute(copy, damage, "DamageAmt", 3));
    EXPECT_EQ("4", Attribute(copy, damage, "Cost", 3));
    // No Blast Radius value in row 1: its upgrade stays.
    EXPECT_EQ("7", Attribute(copy, {"Definition", "WeaponInfo", "BlastRadius", "Upgrade"}, "Radius"));
    // W2 is not in the sheets: its earlier copy is gone, the bundle's file applies.
    EXPECT_FALSE(KestFileExists(m_Dir / "LiveData/Weapons/W2/Definition.xml"));
}

TEST_F(LiveDataSheetsTest, MissingSheetsAndSourcesWriteNothing)
{
    WeaponRowMap weapons;
    // A missing file is reported by the result and leaves the map as it was.
    EXPECT_FALSE(ReadWeaponSheetFile("Missing.csv", &weapons));
    EXPECT_TRUE(weapons.empty());
    // The sheet itself is well formed and is read. What is cut short is the weapon's XML further
    // down.
    Write("Broken.csv", "Identifier,Cost\nW9,5\n");
    EXPECT_TRUE(ReadWeaponSheetFile("Broken.csv", &weapons));
    EXPECT_EQ(1u, weapons.count("W9"));
    Write("Weapons/W9/Definition.xml", "<Definition><WeaponInfo Identifier=\"W9\"");
    // One source that cannot be parsed and one that does not exist: neither may leave a copy
    // behind, not even an empty one.
    WriteWeaponLiveData(weapons, {"Weapons/W9/Definition.xml", "Weapons/None/Definition.xml"});
    EXPECT_FALSE(KestFileExists(m_Dir / "LiveData/Weapons/W9/Definition.xml"));
    EXPECT_FALSE(KestFileExists(m_Dir / "LiveData/Weapons/None/Definition.xml"));
}

// A copy is written aside and renamed over the earlier one: a cut at any step of writing it (a
// write torn in half included) leaves the earlier copy or the whole new one, never a part.
TEST_F(LiveDataSheetsTest, ACutWhileACopyIsWrittenLeavesTheEarlierCopyOrTheNewOne)
{
    const char* const copy = "LiveData/Weapons/W2/Definition.xml";
    const std::string earlier = "<Definition><WeaponInfo Identifier=\"W2\" Cost=\"99\"/></Definition>";
    Write("Weapons/W2/Definition.xml", "<Definition><WeaponInfo Identifier=\"W2\" Cost=\"3\"/></Definition>");
    const std::string header = "Identifier,Name,Cost\n";
    const WeaponRowMap rows = ReadWeapons(header + "W2,New Gun,7\n");
    // Kept so the real file system can be put back after each pass.
    KestFileSystem* disk = GetMainFileSystem();
    bool finished = false;
    int cuts = 0;
    // The budget is the number of file operations allowed before the cut. Each pass allows one
    // more, so the cut moves through the whole writing until a pass gets to the end; 200 only
    // bounds the loop.
    for (int budget = 0; budget < 200 && !finished; ++budget)
    {
        SCOPED_TRACE("cut after operation " + std::to_string(budget));
        // An earlier pass may already have put the new copy in place, so each pass starts again
        // from the old one.
        Write(copy, earlier);
        FaultFileSystem cut(disk);
        cut.m_Budget = budget;
        cut.m_Torn = true;
        // The failing file system is in place only for the call under test. It is put back before
        // anything is read, and has to be, since cut is a local that ends with the pass.
        SetMainFileSystem(&cut);
        WriteWeaponLiveData(rows, {"Weapons/W2/Definition.xml"});
        SetMainFileSystem(disk);
        cut.CloseLeftovers();
        finished = !cut.m_Crashed;
        // Counts only the cuts that hit a write, so the check after the loop can show that the
        // torn case really came up.
        cuts += cut.m_Crashed && cut.m_CrashedAt.find("Write") != std::string::npos ? 1 : 0;
        const std::string held = KestReadFile(m_Dir / copy);
        // The old text, byte for byte, is a valid outcome. Anything else must parse and hold both
        // new values; a torn file would give "<no file>" here.
        if (held != earlier)
        {
            EXPECT_EQ("New Gun", Attribute(copy, {"Definition", "WeaponInfo"}, "Name")) << held;
            EXPECT_EQ("7", Attribute(copy, {"Definition", "WeaponInfo"}, "Cost")) << held;
        }
    }
    // Fails if the loop stopped at its limit, in which case the later steps of the writing were
    // never cut.
    EXPECT_TRUE(finished);
    EXPECT_GT(cuts, 0) << "no cut met the copy's write";
    // The last pass ran uncut, so the copy must now hold the sheet's 7, neither the old 99 nor the
    // bundle's 3.
    EXPECT_EQ("7", Attribute(copy, {"Definition", "WeaponInfo"}, "Cost"));
}

} // namespace
