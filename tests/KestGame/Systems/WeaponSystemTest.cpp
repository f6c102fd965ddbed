// The weapon catalogue: reading a weapon definition, its upgrade ladders and their getters,
// the damage per minute, the name tables, and the catalogue lookups (also while the list is
// read on another thread).

#include "KestGame/Systems/WeaponSystem.h"

#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
const char kWeaponSystemTag[] = "WeaponSystemTest";

/// Reads a definition text into a record; answers Read's result.
int ReadWeapon(WeaponInfo* info, const std::string& text)
{
    TiXmlDocument document;
    document.Parse(text.c_str());
    const TiXmlElement* root = document.FirstChildElement("Definition");
    // This is EXPECT and not ASSERT because gtest's ASSERT macros only compile in functions
    // returning void; the next line therefore has to handle the null root itself.
    EXPECT_NE(root, nullptr);
    // Three answers stay distinct: -1 for a text without a Definition root, 0 when Read finds no
    // weapon in it, 1 when it does. The document dies on return, so the texts the tests check
    // afterwards must be held by the record, not by the parsed XML.
    return root ? info->Read(root) : -1;
}

// Matches the factory signature of SetPrototypeFactory; the tests register it with a null context,
// so the argument is ignored.
ResourceContainer* NewWeapon(void*)
{
    return new GameObject();
}

class WeaponSystemTest : public KestGameObjectFixture
{
protected:
    // The file holds exactly two child nodes, "main" and "dest". The child counts of 2 in the
    // backpack and scene graph tests come from here, so adding a node means changing those too.
    void WriteNodeFile(const std::string& name)
    {
        Write(name, "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\"/><scnn Name=\"dest\"/></KestXMLNodeFile>");
    }
};

// Each ladder carries a trap: a Note before the first Upgrade, an XML comment between steps, a
// step named Level, a stray CartridgeSize on a FireDelay step, a step without Cost, and a blast
// radius whose value sits in Radius. The base values come from Projectile and FireParams, so they
// differ from the ladder values and a mix-up shows.
const char kRifle[] =
    "<Definition><WeaponInfo Name=\"Rifle\" Identifier=\"rifle_01\" Category=\"Sniper Rifle\" Cost=\"100\" "
    "PremiumCost=\"3\" ImportTime=\"2.5\" RentalUsageAmount=\"4\" WeaponSpriteEnableAllowed=\"false\" "
    "Description=\"Long\">"
    "<CartridgeSize><Note/><Upgrade Cost=\"10\" DisplayName=\"Mag+\" SceneGraphPath=\"UI/Mag.xml\" "
    "CartridgeSize=\"8\"/><!-- c --><Level Cost=\"20\" PremiumCost=\"2\" CartridgeSize=\"12\"/></CartridgeSize>"
    "<FireDelay><Upgrade CartridgeSize=\"1\" FireDelay=\"0.25\" PremiumCost=\"7\" DisplayName=\"Fast\"/>"
    "</FireDelay>"
    "<DamageAmt><Upgrade Cost=\"5\" DamageAmt=\"30\"/><Upgrade Cost=\"6\" DamageAmt=\"45\"/></DamageAmt>"
    "<BlastRadius><Upgrade Cost=\"1\" Radius=\"3.5\"/></BlastRadius>"
    "</WeaponInfo>"
    "<Projectile Path=\"Projectiles/Bullet.xml\" LaunchForce=\"9\" LaunchAmount=\"2\" DamageAmt=\"20\"/>"
    "<FireParams FireDelay=\"0.5\" CartridgeSize=\"10\" CartridgeChangeTime=\"2\" CartridgeChangeAutomatic=\"0\" "
    "ArmType=\"rfle\" IsScoped=\"true\"/>"
    "</Definition>";

TEST_F(WeaponSystemTest, AWeaponDefinitionIsReadWithItsLadders)
{
    WeaponInfo info;
    ASSERT_EQ(ReadWeapon(&info, kRifle), 1);
    EXPECT_EQ(info.m_Name, "Rifle");
    // The identifier is kept as the hash of its text in the code half, with 0 in the other half;
    // lookups in the catalogue use that code alone.
    EXPECT_EQ(info.m_Identifier.id, TypeId(TypeName("rifle_01").id.code, 0));
    EXPECT_EQ(info.m_Identifier.id.code, KestStringRef("rifle_01").GetHash());
    EXPECT_STREQ(info.GetIdentifierText(), "rifle_01");
    EXPECT_EQ(info.m_Category, kWeaponCategorySniperRifle);
    EXPECT_STREQ(info.GetCategoryName(), "Sniper Rifle");
    EXPECT_EQ(info.m_Cost, 100);
    EXPECT_EQ(info.m_PremiumCost, 3);
    EXPECT_FLOAT_EQ(info.m_ImportTime, 2.5f);
    EXPECT_EQ(info.m_RentalUsageAmount, 4);
    EXPECT_FALSE(info.m_bWeaponSpriteEnableAllowed);
    EXPECT_STREQ(info.GetProjectilePath(), "Projectiles/Bullet.xml");
    EXPECT_FLOAT_EQ(info.m_LaunchForce, 9.0f);
    EXPECT_EQ(info.m_LaunchAmount, 2);
    EXPECT_EQ(info.m_DamageAmt, 20);
    EXPECT_EQ(info.m_CartridgeSize, 10);
    // Flags are accepted as digits as well as words: "0" here, "false" and "true" for the other
    // two.
    EXPECT_FALSE(info.m_bCartridgeChangeAutomatic);
    EXPECT_TRUE(info.m_bIsScoped);
    EXPECT_EQ(info.m_ArmType, TypeId('r', 'f', 'l', 'e'));
    // The ladder's 3.5 does not touch the base, which stays at -1 because nothing in the
    // definition sets it.
    EXPECT_FLOAT_EQ(info.m_BlastRadius, -1.0f);

    // Ladders: from the first "Upgrade" on every following element, comments skipped.
    ASSERT_EQ(info.m_CartridgeSizeUpgrades.size(), 2u);
    // Step 0 is the Upgrade with 8 and step 1 the Level with 12; the Note ahead of them takes no
    // index.
    EXPECT_EQ(info.GetCartridgeSize(0), 8);
    EXPECT_EQ(info.GetCartridgeSize(1), 12);
    // Indexes count upgrade steps from zero, so -1 stands for "not upgraded" and answers the base
    // of 10 from FireParams.
    EXPECT_EQ(info.GetCartridgeSize(-1), 10);
    EXPECT_EQ(info.GetCartridgeSize(2), 10);  // the ladder's length: the base value
    EXPECT_EQ(info.GetFullyUpgradedCartridgeSize(), 12);
    EXPECT_STREQ(info.GetCartridgeSizeUpgradeDisplayName(0), "Mag+");
    EXPECT_STREQ(info.GetCartridgeSizeUpgradeSceneGraphPath(0), "UI/Mag.xml");
    // An existing step without a name answers an empty text, while an index outside the ladder
    // answers null; callers have to tell the two apart before printing.
    EXPECT_STREQ(info.GetCartridgeSizeUpgradeDisplayName(1), "");
    EXPECT_EQ(info.GetCartridgeSizeUpgradeDisplayName(-1), nullptr);
    EXPECT_EQ(info.GetCartridgeSizeUpgradeDisplayName(2), nullptr);
    EXPECT_EQ(info.m_CartridgeSizeUpgrades[1]->m_PremiumCost, 2);
    EXPECT_STREQ(info.m_CartridgeSizeUpgrades[0]->GetLabel(), "Ammo");
    EXPECT_EQ(info.m_CartridgeSizeUpgrades[0]->GetStat(), kWeaponUpgradeAmmo);

    // An "Upgrade" without "Cost" keeps its value, with zero prices and empty texts.
    ASSERT_EQ(info.m_FireDelayUpgrades.size(), 1u);
    EXPECT_FLOAT_EQ(info.GetFireDelay(0), 0.25f);
    // The text does give PremiumCost 7 and the name "Fast", but both are dropped because Cost is
    // absent. The Level step above has a Cost, and its PremiumCost of 2 is kept.
    EXPECT_EQ(info.m_FireDelayUpgrades[0]->m_PremiumCost, 0);
    EXPECT_STREQ(info.GetFireDelayUpgradeDisplayName(0), "");

    EXPECT_EQ(info.GetDamageAmt(1), 45);
    EXPECT_EQ(info.GetFullyUpgradedDamageAmt(), 45);
    EXPECT_FLOAT_EQ(info.GetBlastRadius(0), 3.5f);
    EXPECT_FLOAT_EQ(info.GetFullyUpgradedCartridgeChangeTime(), 2.0f);  // no ladder: the base

    WeaponInfo::UpgradeList upgrades;
    // GetUpgrades appends without clearing the list: two damage steps, then two ammo steps, then
    // nothing for stat 5, which makes 4. The entries follow the order of the calls, so the ammo
    // ladder starts at index 2.
    info.GetUpgrades(kWeaponUpgradeDamage, &upgrades);
    info.GetUpgrades(kWeaponUpgradeAmmo, &upgrades);
    info.GetUpgrades(5, &upgrades);  // no such stat: nothing
    ASSERT_EQ(upgrades.size(), 4u);
    EXPECT_EQ(upgrades[0], info.m_DamageAmtUpgrades[0]);
    EXPECT_EQ(upgrades[2], info.m_CartridgeSizeUpgrades[0]);
    WeaponInfo::UpgradeList copies;
    info.CopyBlastRadiusUpgrades(&copies);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_STREQ(copies[0]->GetLabel(), "Blast Radius");
}

TEST_F(WeaponSystemTest, MissingPartsKeepTheDefaults)
{
    WeaponInfo info;
    ASSERT_EQ(ReadWeapon(&info, "<Definition><WeaponInfo Identifier=\"\" Category=\"shotgun\"/></Definition>"), 1);
    // The largest signed 32-bit value, so a weapon without a CartridgeSize practically never runs
    // empty.
    EXPECT_EQ(info.m_CartridgeSize, 2147483647);
    EXPECT_FLOAT_EQ(info.m_FireDelay, 0.0f);
    EXPECT_FLOAT_EQ(info.m_ReloadTime, 0.0f);
    EXPECT_TRUE(info.m_bCartridgeChangeAutomatic);
    EXPECT_TRUE(info.m_bFireBehindDisabled);
    EXPECT_EQ(info.m_DamageAmt, -1);  // the projectile's own damage
    EXPECT_EQ(info.m_Identifier.id, TypeId());
    EXPECT_EQ(info.m_ArmType, TypeId());
    EXPECT_EQ(info.m_Category, kWeaponCategoryNone);  // "shotgun" is not "Shotgun"
    EXPECT_FLOAT_EQ(info.GetFullyUpgradedFireDelay(), 0.0f);
    EXPECT_FLOAT_EQ(info.m_ShotSpreadDistMin, 20.0f);
    EXPECT_FLOAT_EQ(info.m_ShotSpreadDistMax, 30.0f);

    info.SetCategoryByName("Explosive");
    // A name that matches no category, here only by its case, leaves the earlier category in place
    // instead of resetting it.
    info.SetCategoryByName("explosive");
    EXPECT_EQ(info.m_Category, kWeaponCategoryExplosive);
    // A number outside the table gives a null name, so the result needs a check before it is used
    // as text.
    info.m_Category = 9;
    EXPECT_EQ(info.GetCategoryName(), nullptr);

    WeaponInfo none;
    EXPECT_EQ(ReadWeapon(&none, "<Definition><ComponentInfo/></Definition>"), 0);
}

TEST_F(WeaponSystemTest, ASecondReadDropsTheEarlierLadders)
{
    WeaponInfo info;
    ASSERT_EQ(ReadWeapon(&info, kRifle), 1);
    ASSERT_EQ(ReadWeapon(&info, "<Definition><WeaponInfo><DamageAmt><Upgrade DamageAmt=\"1\"/></DamageAmt>"
                                "</WeaponInfo></Definition>"),
              1);
    EXPECT_TRUE(info.m_CartridgeSizeUpgrades.empty());
    // One step and not three: the second read replaces the rifle's two damage steps instead of
    // adding to them.
    ASSERT_EQ(info.m_DamageAmtUpgrades.size(), 1u);
    EXPECT_EQ(info.GetDamageAmt(0), 1);
}

TEST_F(WeaponSystemTest, TheBackpackIsPausedWhenReadAndStoppedWhenNot)
{
    WriteNodeFile("Weapons/Pack.xml");
    WeaponInfo read;
    ReadWeapon(&read, "<Definition><WeaponInfo/><Backpack SceneGraphPath=\"Weapons/Pack.xml\"/></Definition>");
    EXPECT_EQ(read.GetBackpack()->GetState(), 1);
    EXPECT_EQ(read.GetBackpack()->GetChildCount(), 2);

    WeaponInfo missing;
    KestTestLog log;
    ReadWeapon(&missing, "<Definition><WeaponInfo/><Backpack SceneGraphPath=\"Weapons/None.xml\"/></Definition>");
    // The node exists even when its file could not be read, so GetBackpack can be used here and
    // only the state tells the outcome.
    EXPECT_EQ(missing.GetBackpack()->GetState(), 0);
}

TEST_F(WeaponSystemTest, DamagePerMinute)
{
    WeaponInfo info;
    ReadWeapon(&info, "<Definition><WeaponInfo/><Projectile DamageAmt=\"20\"/>"
                      "<FireParams CartridgeSize=\"10\" FireDelay=\"0.5\" CartridgeChangeTime=\"2\"/></Definition>");
    // Each -1 picks the base value. Ten shots at 0.5 s plus a 2 s cartridge change make a 7 s
    // cycle; 10 * 20 = 200 damage per cycle, times 60 / 7, is about 1714.29. EXPECT_EQ compares
    // exactly, so reordering the arithmetic can fail here through rounding alone.
    EXPECT_EQ(info.GetDamagePerMinute(-1, -1, -1, -1), 1714.2856f);

    WeaponInfo still;
    ReadWeapon(&still, "<Definition><WeaponInfo/><FireParams CartridgeSize=\"0\"/></Definition>");
    // With no shots and no fire delay the answer must be a plain 0; a NaN from dividing zero by
    // zero would fail, as it equals nothing.
    EXPECT_EQ(still.GetDamagePerMinute(-1, -1, -1, -1), 0.0f);
}

TEST_F(WeaponSystemTest, TheNameTables)
{
    EXPECT_STREQ(GetWeaponUpgradeStatName(0), "Damage");
    EXPECT_STREQ(GetWeaponUpgradeStatName(3), "Reload Speed");
    // Number 5 is a gap before "None" at 6, so code that walks the numbers must expect a null name
    // in between.
    EXPECT_EQ(GetWeaponUpgradeStatName(5), nullptr);
    EXPECT_STREQ(GetWeaponUpgradeStatName(6), "None");
    EXPECT_EQ(GetWeaponCategoryTable().size(), 6u);
    EXPECT_EQ(GetWeaponCategoryTable().at("Machine Gun"), 3);
    EXPECT_EQ(GetWeaponUpgradeStatTable().size(), 6u);
}

TEST_F(WeaponSystemTest, TheCatalogueAnswersTheFirstWeaponOfAnIdentifier)
{
    Write("Weapons/Weapons.xml", "<WeaponList><WeaponDefinition Path=\"Weapons/A.xml\"/>"
                                 "<WeaponDefinition Path=\"Weapons/B.xml\"/></WeaponList>");
    // Both definitions share one identifier and differ only in Cost, which shows which of them a
    // lookup found.
    Write("Weapons/A.xml", "<Definition><WeaponInfo Identifier=\"bow\" Cost=\"1\"/></Definition>");
    Write("Weapons/B.xml", "<Definition><WeaponInfo Identifier=\"bow\" Cost=\"2\"/></Definition>");
    WeaponManager weapons;
    // The factory is set before the list is read, so it is in place when the read needs
    // prototypes.
    weapons.SetPrototypeFactory(NewWeapon, nullptr);
    ASSERT_TRUE(weapons.LoadWeaponList());

    const uint32_t bow = TypeName("bow").id.code;
    ASSERT_NE(weapons.FindWeaponInfo(bow), nullptr);
    EXPECT_EQ(weapons.FindWeaponInfo(bow)->m_Cost, 1);
    EXPECT_STREQ(weapons.FindWeaponPath(bow), "Weapons/A.xml");
    EXPECT_EQ(weapons.FindWeaponInfo(TypeName("axe").id.code), nullptr);
    EXPECT_EQ(weapons.FindWeaponPath(TypeName("axe").id.code), nullptr);
}

TEST_F(WeaponSystemTest, AReleasedWeaponSceneGraphLoadsAgain)
{
    WriteNodeFile("Weapons/BowGraph.xml");
    Write("Weapons/Weapons.xml", "<WeaponList><WeaponDefinition Path=\"Weapons/Bow.xml\"/></WeaponList>");
    Write("Weapons/Bow.xml", "<Definition><ComponentInfo><Params SceneGraphPath=\"Weapons/BowGraph.xml\"/>"
                             "</ComponentInfo><WeaponInfo Identifier=\"bow\"/></Definition>");
    WeaponManager weapons;
    weapons.SetPrototypeFactory(NewWeapon, nullptr);
    ASSERT_TRUE(weapons.LoadWeaponList());
    const uint32_t bow = TypeName("bow").id.code;
    WeaponInfo* info = weapons.FindWeaponInfo(bow);
    ASSERT_NE(info, nullptr);
    // Reading the list already loads the scene graph; no separate load call is needed the first
    // time.
    EXPECT_TRUE(info->IsSceneGraphLoaded());
    EXPECT_EQ(info->GetPrototype()->GetChildCount(), 2);

    // Releasing empties the prototype but keeps the weapon's record, so the pointer found earlier
    // is still used below.
    weapons.ReleaseWeaponSceneGraph(bow);
    EXPECT_FALSE(info->IsSceneGraphLoaded());
    EXPECT_EQ(info->GetPrototype()->GetChildCount(), 0);
    weapons.LoadWeaponSceneGraph(bow);
    EXPECT_TRUE(info->IsSceneGraphLoaded());
    EXPECT_EQ(info->GetPrototype()->GetChildCount(), 2);
}

TEST_F(WeaponSystemTest, LookupsWhileTheListIsReadOnAnotherThread)
{
    const int kWeapons = 40;
    std::string list = "<WeaponList>";
    for (int i = 0; i < kWeapons; ++i)
    {
        const std::string path = "Weapons/W" + std::to_string(i) + ".xml";
        list += "<WeaponDefinition Path=\"" + path + "\"/>";
        Write(path, "<Definition><WeaponInfo Identifier=\"w" + std::to_string(i) + "\" Cost=\"" +
                        std::to_string(i) + "\"/></Definition>");
    }
    Write("Weapons/Weapons.xml", list + "</WeaponList>");
    WeaponManager weapons;
    weapons.SetPrototypeFactory(NewWeapon, nullptr);
    // The last entry of the list, "w39", is looked up, so the lookups have the longest stretch of
    // the read in which to miss.
    const uint32_t last = TypeName(("w" + std::to_string(kWeapons - 1)).c_str()).id.code;

    std::atomic<bool> done(false);
    // A plain bool is enough: the loader writes it, and this thread reads it only after join.
    bool read = false;
    std::thread loader([&] {
        read = weapons.LoadWeaponList();
        done = true;
    });
    // Lookups race the read until it ends (at least one, however quick the read).
    do
    {
        WeaponInfo* info = weapons.FindWeaponInfo(last);
        // Null is a valid answer until the entry is in. Once found, the record must already be
        // complete, with its Cost of 39. The checks in this loop are EXPECT because an ASSERT
        // would return with the thread still joinable, and destroying it then ends the program.
        if (info)
        {
            EXPECT_EQ(info->m_Cost, kWeapons - 1);
        }
        const char* path = weapons.FindWeaponPath(last);
        if (path)
        {
            EXPECT_STREQ(path, ("Weapons/W" + std::to_string(kWeapons - 1) + ".xml").c_str());
        }
    } while (!done);
    loader.join();
    EXPECT_TRUE(read);
    ASSERT_NE(weapons.FindWeaponInfo(last), nullptr);
    // Each of the 40 definitions yields one prototype; the lookups made during the read must not
    // add or lose any.
    EXPECT_EQ(weapons.GetPrototypeCount(), kWeapons);
}
} // namespace
