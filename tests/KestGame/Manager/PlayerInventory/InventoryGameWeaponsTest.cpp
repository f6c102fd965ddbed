// The weapons the game's systems read from "Weapons//Weapons.xml" are the ones the inventory
// and the shop look up, an equipped weapon's object is made by the game, and a reached upgrade
// level reaches the game's missions.

#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
/// The inventory tests' game with the start of play's loading steps at hand.
class WeaponsGame : public InventoryTestGame
{
public:
    using cGameBase::LoadShop;
    using cGameBase::LoadWeaponList;
    using cGame::LoadMissions;
    using cGameBase::InstallObjectServices;
};

const char kWeaponList[] = "<WeaponList><WeaponDefinition Path=\"Weapons/Bow.xml\"/>"
                           "<WeaponDefinition Path=\"Weapons/Gun.xml\"/><WeaponDefinition Path=\"Weapons/Gun2.xml\"/>"
                           "</WeaponList>";
const char kBow[] =
    "<Definition><WeaponInfo Name=\"Bow\" Identifier=\"Bow\" Category=\"Sniper Rifle\" Cost=\"700\" DamageAmt=\"10\">"
    "<DamageAmt><Upgrade Cost=\"5\" DamageAmt=\"30\"/><Upgrade Cost=\"6\" DamageAmt=\"45\"/></DamageAmt>"
    "</WeaponInfo></Definition>";
const char kGun[] = "<Definition><WeaponInfo Name=\"Gun\" Identifier=\"Gun\" Category=\"Machine Gun\" Cost=\"1500\"/>"
                   "</Definition>";
const char kGun2[] = "<Definition><WeaponInfo Name=\"Gun2\" Identifier=\"Gun2\" Category=\"Machine Gun\" Cost=\"900\"/>"
                    "</Definition>";
const char kShop[] = "<KestXMLDescriptiveNodeFile Version=\"1\"><Shop><weap Name=\"weap\" Type=\"ShopItemWeapon\"/>"
                     "</Shop></KestXMLDescriptiveNodeFile>";

/// The game's own weapon catalogue: no test catalogue stands in for it.
class InventoryGameWeaponsTest : public KestEngineFixture<KestTestGraphics, ::testing::Test, KestFaultFileSystem>
{
protected:
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        m_Game.reset(new WeaponsGame());
        // As Init does: the catalogue's prototypes are the game's weapon class.
        m_Game->InstallObjectServices();
        // As the start of play does before it reads the lists.
        GetEngine()->GetResourceTracker()->SetLoadingEnabled(true);
        Write("Weapons/Weapons.xml", kWeaponList);
        Write("Weapons/Bow.xml", kBow);
        Write("Weapons/Gun.xml", kGun);
        Write("Weapons/Gun2.xml", kGun2);
        Write("Shop/Shop.xml", kShop);
        ASSERT_TRUE(m_Game->LoadWeaponList("Weapons//Weapons.xml"));
        ASSERT_TRUE(m_Game->LoadShop("Shop//Shop.xml"));
        m_Game->Activate(&m_Game->GetUserInventory());
        m_Game->GetUserInventory().AddCoins(1000, 0);
    }
    void BeforeTearDown() override { m_Game.reset(); }

    WeaponInfo* Loaded(const char* name)
    {
        return m_Game->GetSystems().m_WeaponManager.FindWeaponInfo(TypeName(name).id.code);
    }
    WeaponInfo* LoadedBow() { return Loaded("Bow"); }
    InventoryItemWeapon* Own(const char* name)
    {
        return NodeCast<InventoryItemWeapon>(
            m_Game->GetUserInventory().FindOrCreateItemAt(9, TypeName(name).id, name, 1, false));
    }
    InventoryItemWeapon* OwnBow() { return Own("Bow"); }

    /// A character of the game, the player's or not, spawned by its Init.
    KestStrongRef<GameCharacter> SpawnCharacter(bool player)
    {
        GameCharacter* character = new GameCharacter();
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        KestStrongRef<GameCharacter> held(character);
        EXPECT_TRUE(character->Init("Hero", Vector2(0.0f, 0.0f), 0.0f, 1, &m_Definition, player, nullptr));
        return held;
    }
    /// The catalogue weapon of the first entry of the slot's first group; null without one.
    static WeaponInfo* CarriedWeapon(GameCharacter* character, int slot)
    {
        WeaponSlotEntry* entry = character->GetWeaponSlot(slot).GetFirstEntry();
        return entry && entry->GetWeapon() ? entry->GetWeapon()->GetWeaponInfo() : nullptr;
    }
    /// The catalogue weapons of a group of the first slot, in order.
    static std::vector<WeaponInfo*> GroupWeapons(GameCharacter* character, int32_t group)
    {
        std::vector<WeaponInfo*> weapons;
        for (const KestStrongRef<WeaponSlotEntry>& entry : *character->GetWeaponSlot(0).GetGroup(group))
            weapons.push_back(entry->GetWeapon() ? entry->GetWeapon()->GetWeaponInfo() : nullptr);
        return weapons;
    }

    std::unique_ptr<WeaponsGame> m_Game;
    CharacterDefinition m_Definition;
};

TEST_F(InventoryGameWeaponsTest, TheInventoryAndTheShopSeeTheWeaponsTheSystemsLoaded)
{
    WeaponInfo* bow = LoadedBow();
    ASSERT_NE(nullptr, bow);

    Shop& shop = m_Game->GetShop();
    ASSERT_EQ(3u, shop.GetCategory(Shop::kCategoryWeapons)->GetItems().size());
    ShopItemWeapon* offer = NodeCast<ShopItemWeapon>(shop.GetCategory(Shop::kCategoryWeapons)->GetItems()[0]);
    ASSERT_NE(nullptr, offer);
    EXPECT_STREQ("Bow", offer->GetItemName());
    EXPECT_FLOAT_EQ(700.0f, offer->m_Cost);

    InventoryItemWeapon* owned = OwnBow();
    ASSERT_NE(nullptr, owned);
    EXPECT_EQ(bow, owned->GetWeaponInfo());
    EXPECT_EQ(offer, owned->GetShopItem());
    EXPECT_EQ(5, owned->GetNextUpgradeCost(kWeaponUpgradeDamage));
    std::vector<WeaponInfo*> listed;
    GetInventoryWeaponCatalogue()->GetWeapons(&listed);
    EXPECT_EQ((std::vector<WeaponInfo*>{bow, Loaded("Gun"), Loaded("Gun2")}), listed);
}

TEST_F(InventoryGameWeaponsTest, AnEquippedWeaponsObjectIsMadeByTheGameAndStopsWhenUnequipped)
{
    InventoryItemWeapon* owned = OwnBow();
    ASSERT_NE(nullptr, owned);
    EXPECT_EQ(nullptr, owned->GetWeaponObject().GetWeaponInfo());

    owned->SetEquippedSlot(kWeaponSlotRightSecondary);
    WeaponHandle& weapon = owned->GetWeaponObject();
    EXPECT_EQ(LoadedBow(), weapon.GetWeaponInfo());
    // Refreshed by the game's weapon system: ready to fire.
    EXPECT_EQ(WeaponHandle::kFireStateReady, weapon.GetFireState());

    weapon.Play();
    m_Game->GetUserInventory().UnequipSlot(kWeaponSlotRightSecondary);
    EXPECT_EQ(kSceneNodeStopped, weapon.GetState());
}

TEST_F(InventoryGameWeaponsTest, AGameOfFirstChoicesArmsThePlayerWithTheFirstChoiceOfAnotherCategoryToSwitchTo)
{
    // The bow in the hand, the only machine gun the first choice of its category.
    InventoryItemWeapon* bow = OwnBow();
    InventoryItemWeapon* gun = Own("Gun");
    ASSERT_NE(nullptr, bow);
    ASSERT_NE(nullptr, gun);
    bow->SetEquippedSlot(kWeaponSlotRightPrimary);
    ASSERT_TRUE(gun->IsFirstChoice());
    ASSERT_EQ(kWeaponSlotNone, gun->GetEquippedSlot());

    KestStrongRef<GameCharacter> hero = SpawnCharacter(true);
    EXPECT_EQ((std::vector<WeaponInfo*>{LoadedBow()}), GroupWeapons(hero.Get(), 0));
    EXPECT_EQ((std::vector<WeaponInfo*>{Loaded("Gun")}), GroupWeapons(hero.Get(), 1));
    EXPECT_EQ(nullptr, hero->GetWeaponSlot(1).GetFirstEntry());
    // The hand holds one at a time: the primary weapon first, the other one on a switch.
    ASSERT_TRUE(hero->GetWeaponSlot(0).SelectGroup(0));
    EXPECT_EQ(kSceneNodePlaying, hero->GetWeaponSlot(0).GetGroup(0)->front()->GetWeapon()->GetState());
    EXPECT_NE(kSceneNodePlaying, hero->GetWeaponSlot(0).GetGroup(1)->front()->GetWeapon()->GetState());
    ASSERT_TRUE(hero->GetWeaponSlot(0).SelectGroup(1));
    EXPECT_EQ(Loaded("Gun"), hero->GetWeaponSlot(0).GetActiveWeapon()->GetWeaponInfo());

    // Each spawn follows the inventory as it now is.
    const struct
    {
        const char* what;
        std::function<void()> change;
        std::vector<WeaponInfo*> first, second;
    } cases[] = {
        {"a second machine gun made the first choice",
         [&]() {
             InventoryItemWeapon* other = Own("Gun2");
             ASSERT_NE(nullptr, other);
             ASSERT_TRUE(other->MakeFirstChoice(false));
         },
         {LoadedBow()}, {Loaded("Gun2")}},
        {"no primary weapon: the first choices take both groups",
         [&]() { bow->SetEquippedSlot(kWeaponSlotNone); }, {LoadedBow()}, {Loaded("Gun2")}},
        {"a first choice still on its way is not carried",
         [&]() { m_Game->GetUserInventory().FindItem(TypeName("Gun2").id)->SetImporting(true); }, {LoadedBow()}, {}},
        {"the machine gun in the hand: the bow, still the first rifle, to switch to",
         [&]() {
             m_Game->GetUserInventory().FindItem(TypeName("Gun2").id)->SetImporting(false);
             gun->SetEquippedSlot(kWeaponSlotRightPrimary);
         },
         {Loaded("Gun")}, {LoadedBow()}},
    };
    for (const auto& c : cases)
    {
        c.change();
        ASSERT_TRUE(hero->Spawn(Vector2(0.0f, 0.0f), 0.0f, 1)) << c.what;
        EXPECT_EQ(c.first, GroupWeapons(hero.Get(), 0)) << c.what;
        EXPECT_EQ(c.second, GroupWeapons(hero.Get(), 1)) << c.what;
        EXPECT_EQ(nullptr, hero->GetWeaponSlot(1).GetFirstEntry()) << c.what;
    }

    // A game whose weapons do not follow the first choices carries the hand slots only.
    m_Game->m_FirstChoice = 0;
    ASSERT_TRUE(hero->Spawn(Vector2(0.0f, 0.0f), 0.0f, 1));
    EXPECT_EQ((std::vector<WeaponInfo*>{Loaded("Gun")}), GroupWeapons(hero.Get(), 0));
    EXPECT_TRUE(GroupWeapons(hero.Get(), 1).empty());
}

TEST_F(InventoryGameWeaponsTest, AReachedUpgradeLevelReachesTheGamesMissions)
{
    Write("Missions/Missions.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
          "<AchievementGroup Name=\"AchievementGroup\" Guid=\"10\" GroupName=\"Theme 0\">"
          "<Achievement Name=\"Achievement\" Guid=\"101\" MissionCategory=\"Mission 1\">"
          "<Condition Name=\"WeaponUpgradeCondition\" Guid=\"1\" CountStored=\"2\" WeaponIdentifier=\"Bow\"/>"
          "</Achievement></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");
    ASSERT_TRUE(m_Game->LoadMissions());
    MissionManager* missions = m_Game->GetMissionManager();
    missions->OnLevelEnter();
    Achievement* upgrades = missions->FindAchievementByGuid(101);
    ASSERT_NE(nullptr, upgrades);

    InventoryItemWeapon* owned = OwnBow();
    ASSERT_NE(nullptr, owned);
    ASSERT_EQ(1, owned->BuyUpgrade(kWeaponUpgradeDamage, "upgrades", false));
    EXPECT_FALSE(upgrades->IsComplete());
    ASSERT_EQ(1, owned->BuyUpgrade(kWeaponUpgradeDamage, "upgrades", false));
    EXPECT_TRUE(upgrades->IsComplete());
}
}  // namespace

TEST_F(InventoryGameWeaponsTest, ThePlayersCharacterIsArmedAtEachSpawnWithTheWeaponsTheInventoryEquipped)
{
    // A game whose weapons do not follow the first choices: the hand slots alone decide.
    m_Game->m_FirstChoice = 0;
    InventoryItemWeapon* bow = OwnBow();
    ASSERT_NE(nullptr, bow);
    // Equipped but not in the catalogue: passed over.
    InventoryItemWeapon* sling = NodeCast<InventoryItemWeapon>(
        m_Game->GetUserInventory().FindOrCreateItemAt(9, TypeName("Sling").id, "Sling", 1, false));
    ASSERT_NE(nullptr, sling);
    sling->SetEquippedSlot(kWeaponSlotRightPrimary);
    bow->SetEquippedSlot(kWeaponSlotRightSecondary);

    KestStrongRef<GameCharacter> hero = SpawnCharacter(true);
    EXPECT_EQ(nullptr, hero->GetWeaponSlot(0).GetFirstEntry());
    EXPECT_EQ(LoadedBow(), CarriedWeapon(hero.Get(), 1));
    EXPECT_EQ(WeaponSlotEntry::kUnlimited, hero->GetWeaponSlot(1).GetFirstEntry()->GetRemainingTime());
    // The game's own weapon object, not the inventory item's.
    EXPECT_NE(&bow->GetWeaponObject(), hero->GetWeaponSlot(1).GetFirstEntry()->GetWeapon());

    // Each spawn empties the slots and arms them again as the inventory now says: the primary
    // weapon in the first slot; a left-hand slot is not carried.
    const struct
    {
        int32_t equipped;
        bool first;
        bool second;
    } cases[] = {{kWeaponSlotRightPrimary, true, false}, {kWeaponSlotLeftPrimary, false, false},
                 {kWeaponSlotRightSecondary, false, true}};
    for (const auto& c : cases)
    {
        bow->SetEquippedSlot(c.equipped);
        ASSERT_TRUE(hero->Spawn(Vector2(0.0f, 0.0f), 0.0f, 1));
        EXPECT_EQ(c.first ? LoadedBow() : nullptr, CarriedWeapon(hero.Get(), 0)) << c.equipped;
        EXPECT_EQ(c.second ? LoadedBow() : nullptr, CarriedWeapon(hero.Get(), 1)) << c.equipped;
        EXPECT_EQ(c.first ? 1u : 0u, hero->GetWeaponSlot(0).GetGroup(0)->size()) << c.equipped;
        EXPECT_EQ(c.second ? 1u : 0u, hero->GetWeaponSlot(1).GetGroup(0)->size()) << c.equipped;
    }

    // Another character is not armed from the player's inventory.
    KestStrongRef<GameCharacter> creature = SpawnCharacter(false);
    EXPECT_EQ(nullptr, creature->GetWeaponSlot(0).GetFirstEntry());
    EXPECT_EQ(nullptr, creature->GetWeaponSlot(1).GetFirstEntry());
}
