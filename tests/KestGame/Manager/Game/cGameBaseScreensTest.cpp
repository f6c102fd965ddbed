// The game object and the screens it makes: the profile HUD at the first play start (and the
// inventory's purchases reaching it), the import-complete pop-ups draining the queue of
// finished imports, the weapon offer after a won level, the catalogue's leaderboards
// registered at Init, a bought theme opening its level list, and the weapon scene graphs
// the game allows.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/GameStates/WeaponIncentiveState.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "Platform/PlatformOnline.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{
const TypeId kScreensTime('t', 'i', 'm', 'e');
const TypeId kAnyType;

/// Two level lists: Jungle (J1, unlocked) and Desert (D1, D2), with their leaderboards.
const char kCatalogueXml[] = R"(<?xml version="1.0" ?>
<Levels>
  <LeaderboardInfo Name="ScreensAllLevels" />
  <LevelList DirectoryName="Jungle" DisplayName="Jungle">
    <LeaderboardInfo Name="ScreensJungle" ScoreloopGameMode="2" />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="TestLevel" LevelName="J1" Unlocked="true"><LeaderboardInfo Name="ScreensJ1" /></Level>
    </LevelSet>
  </LevelList>
  <LevelList DirectoryName="Desert" DisplayName="Desert">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="TestLevel" LevelName="D1"><LeaderboardInfo /></Level>
      <Level Type="TestLevel" LevelName="D2"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
</Levels>
)";

/// A profile HUD of the game's own type that keeps what it was set up with and told of.
class RecordingProfileHUD : public PlayerHUD
{
public:
    static const TypeName& StaticTypeName()
    {
        static const TypeName s_Name("RecordingProfileHUD");
        return s_Name;
    }
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void Init(const char* layout, PlayerInventory* inventory) override
    {
        m_Layout = layout ? layout : "";
        m_Inventory = inventory;
        PlayerHUD::Init(layout, inventory);
    }
    int ShowPurchase(InventoryItem* item, int32_t quantity) override
    {
        m_Purchases.push_back(std::make_pair(item, quantity));
        return 1;
    }

    std::string m_Layout;
    PlayerInventory* m_Inventory = nullptr;
    std::vector<std::pair<InventoryItem*, int32_t>> m_Purchases;
};

/// A level-complete screen that sends the player home with a weapon offer.
class OfferingWin : public LevelWinState
{
public:
    explicit OfferingWin(const char* weapon)
    {
        m_WeaponOfferName = TypeName(weapon);
        m_Status = kStatusHomeWithOffer;
    }
};

/// The inventory tests' game with its object services installed, the profile HUD type and
/// the weapon scene-graph switch the test decides.
class ScreensGame : public InventoryTestGame
{
public:
    ScreensGame() { InstallObjectServices(); }
    ~ScreensGame() override { UninstallObjectServices(); }

    using cGameBase::GetLevelWinIncentiveName;
    using cGameBase::OnStateFinished;
    KestNode* GetProfileHUD() { return m_ProfileHUD.Get(); }
    TypeId GetProfileHUDType() override { return m_HudType; }
    int ShouldLoadWeaponSceneGraphs() override { return m_LoadWeaponSceneGraphs; }

    TypeId m_HudType = TypeName("PlayerHUD").id;
    int m_LoadWeaponSceneGraphs = 1;
};

class GameScreensTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        RegisterTestLevelClass();
        static const bool s_Registered = RegisterNodeType<RecordingProfileHUD, PlayerHUD>();
        ASSERT_TRUE(s_Registered);
        m_Game.reset();  // the process's game object is the first one made
        m_Game.reset(new ScreensGame());
        m_Font = new InventoryTestFont();
    }
    void BeforeTearDown() override
    {
        m_Font.Reset();
        InventoryFixture::BeforeTearDown();
    }
    ScreensGame* Game() { return static_cast<ScreensGame*>(m_Game.get()); }

    /// The first play start up to its loading, without a level or a front end to go to.
    void RunFirstPlayStart()
    {
        LoadingScreen screen;
        screen.Setup(kLoadToTest3);
        EXPECT_EQ(0, Game()->StartPlay(&screen));
    }
    /// The layout of the profile HUD: the XP container with its two texts and the coin.
    void WriteProfileLayout()
    {
        Write("UI/ProfileHUD/ProfileHUDTopRight.xml",
              "<KestXMLNodeFile Version=\"1\"><sion Name=\"xpcn\" numc=\"3\"><font Name=\"xptx\"/>"
              "<scnn Name=\"coin\"/><font Name=\"cttx\"/></sion></KestXMLNodeFile>");
        Write("Inventory/Inventory.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"2\" xplv=\"7\" "
              "InitialisedInventory=\"true\"><coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"1234\"/></coin>"
              "</Inventory></KestXMLDescriptiveNodeFile>");
    }
    std::string HudText(KestSceneNode* root, const TypeId& name)
    {
        KestSceneNode* node = root->FindChild(name, 1, kAnyType);
        KestFontHandle* text = static_cast<KestFontHandle*>(node);
        return text ? TextOf(*text) : std::string("(none)");
    }
    /// The run state of the pop-up's upgrade ('u') or item ('w') icon; -1 without it.
    static int IconState(ImportCompleteState* popUp, char kind)
    {
        KestSceneNode* icon = popUp->GetAnchors().FindChild(TypeId(kind, 'i', 'c', 'o'), 1, kAnyType);
        return icon ? icon->GetState() : -1;
    }
    std::vector<std::string> StateNames()
    {
        std::vector<std::string> names;
        for (GameState* state : Game()->GetStates())
            names.push_back(state->GetName());
        return names;
    }

    KestStrongRef<InventoryTestFont> m_Font;
};

// ---------------------------------------------------------------------------
// The profile HUD
// ---------------------------------------------------------------------------

TEST_F(GameScreensTest, TheFirstPlayStartMakesTheProfileHUDOfTheGamesTypeWithTheActiveInventory)
{
    WriteProfileLayout();
    RunFirstPlayStart();
    ASSERT_NE(nullptr, Game()->GetActiveInventory());
    PlayerHUD* hud = NodeCast<PlayerHUD>(Game()->GetProfileHUD());
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(1234, Game()->GetActiveInventory()->GetCoins());

    // Its layout's texts show the inventory's coin and level changes.
    m_Font->BindAllBelow(&hud->GetAnchors());
    Game()->GetActiveInventory()->AddCoins(1000, 0);
    EXPECT_EQ("2,234", HudText(&hud->GetAnchors(), TypeId('c', 't', 't', 'x')));
    Game()->m_XpNeed = 10;
    Game()->GetActiveInventory()->AddXP(25, true);
    EXPECT_EQ("XP LEVEL 9", HudText(&hud->GetAnchors(), TypeId('x', 'p', 't', 'x')));
}

TEST_F(GameScreensTest, AGamesOwnProfileHUDIsSetUpWithTheLayoutAndToldOfEachPurchase)
{
    WriteProfileLayout();
    Game()->m_HudType = *RecordingProfileHUD::StaticType();
    RunFirstPlayStart();
    RecordingProfileHUD* hud = NodeCast<RecordingProfileHUD>(Game()->GetProfileHUD());
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ("UI//ProfileHUD//ProfileHUD", hud->m_Layout);
    PlayerInventory* inventory = Game()->GetActiveInventory();
    EXPECT_EQ(inventory, hud->m_Inventory);

    m_Font->BindAllBelow(&hud->GetAnchors());
    ShopItem* crate = AddShopItem("util", "Crate", 10.0f, 3);
    ASSERT_EQ(1, inventory->BuyItem(6, crate, "shop", false, false));
    ASSERT_EQ(1u, hud->m_Purchases.size());
    EXPECT_EQ(inventory->FindItem(TypeName("Crate").id), hud->m_Purchases[0].first);
    EXPECT_EQ(3, hud->m_Purchases[0].second);
    EXPECT_EQ("1,224", HudText(&hud->GetAnchors(), TypeId('c', 't', 't', 'x')));
}

TEST_F(GameScreensTest, WithoutAnInventoryTheProfileHUDStaysEmpty)
{
    Write("UI/ProfileHUD/ProfileHUDTopRight.xml",
          "<KestXMLNodeFile Version=\"1\"><sion Name=\"xpcn\" numc=\"1\"><font Name=\"cttx\"/></sion>"
          "</KestXMLNodeFile>");
    Game()->m_HudType = *RecordingProfileHUD::StaticType();
    RunFirstPlayStart();  // no "Inventory/Inventory.xml": no active inventory
    EXPECT_EQ(nullptr, Game()->GetActiveInventory());
    RecordingProfileHUD* hud = NodeCast<RecordingProfileHUD>(Game()->GetProfileHUD());
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ("", hud->m_Layout);
    EXPECT_EQ("(none)", HudText(&hud->GetAnchors(), TypeId('c', 't', 't', 'x')));  // no layout read
}

// ---------------------------------------------------------------------------
// Finished imports
// ---------------------------------------------------------------------------

TEST_F(GameScreensTest, FinishedImportsAreAnnouncedOneAtATimeOverTheWeaponShopUntilTheQueueIsEmpty)
{
    Write("UI/ImportCompleteState/ImportCompleteStateMiddleCenter.xml",
          "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\" numc=\"1\"><sion Name=\"slid\" numc=\"2\">"
          "<scnn Name=\"uico\" numc=\"1\"><font Name=\"txt0\"/></scnn>"
          "<scnn Name=\"wico\" numc=\"1\"><font Name=\"txt0\"/></scnn></sion></scnn></KestXMLNodeFile>");
    PlayerInventory& inventory = User();
    inventory.AddCoins(100000, 0);

    // A crate and a bow bought with an import time, and an imported upgrade of an owned rifle.
    ShopItem* crate = AddShopItem("util", "Crate", 10.0f);
    crate->m_ImportTime = 60.0f;
    m_Catalogue.Add("Bow", kWeaponCategorySniperRifle, 50);
    ShopItem* bowItem = AddShopItem("weap", "Bow", 50.0f);
    bowItem->m_ImportTime = 60.0f;
    WeaponInfo* info = m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 500);
    DamageAmtUpgrade* upgrade = new DamageAmtUpgrade();
    upgrade->m_Cost = 100;
    upgrade->m_ImportTime = 60.0f;
    info->m_DamageAmtUpgrades.push_back(upgrade);
    InventoryItemWeapon* rifle =
        NodeCast<InventoryItemWeapon>(inventory.FindOrCreateItemAt(9, TypeName("Rifle").id, "Rifle", 1, false));
    ASSERT_NE(nullptr, rifle);
    ASSERT_EQ(1, inventory.BuyItem(6, crate, "shop", false, false));
    ASSERT_EQ(1, inventory.BuyItem(9, bowItem, "shop", false, false));
    InventoryItemWeapon* bow = NodeCast<InventoryItemWeapon>(inventory.FindItem(TypeName("Bow").id));
    ASSERT_NE(nullptr, bow);
    ASSERT_EQ(1, rifle->BuyUpgrade(0, "upgrades", false));
    m_Game->Advance(60);
    inventory.FindItem(TypeName("Crate").id)->HandleMessage(nullptr, &kScreensTime);
    bow->HandleMessage(nullptr, &kScreensTime);
    rifle->GetTrack(0)->HandleMessage(nullptr, &kScreensTime);
    ASSERT_EQ(3u, m_Game->GetImportQueueSize());
    // An entry whose item the inventory no longer holds (read again since) shows nothing.
    InventoryItemWeapon gone;
    m_Game->QueueImportComplete(&gone, nullptr);

    // Not while play goes on: only over the weapon screens (or the front end's import page).
    Game()->PushState(new PlainScreenState("Elsewhere", nullptr), kPlaceTop);
    Game()->Update();
    EXPECT_EQ(4u, m_Game->GetImportQueueSize());
    Game()->RemoveAllStates();
    Game()->PushState(new PlainScreenState("WeaponShopState", nullptr), kPlaceTop);

    // The last finished first: the upgrade, then the bow; the crate has nothing to show.
    Game()->Update();
    EXPECT_EQ((std::vector<std::string>{"WeaponShopState"}), StateNames());
    Game()->Update();
    ImportCompleteState* shown = NodeCast<ImportCompleteState>(Game()->GetTopState());
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(kSceneNodePlaying, IconState(shown, 'u'));
    EXPECT_EQ(kSceneNodePaused, IconState(shown, 'w'));
    EXPECT_EQ(2u, m_Game->GetImportQueueSize());
    Game()->Update();  // one pop-up at a time
    EXPECT_EQ(shown, Game()->GetTopState());
    EXPECT_EQ(2u, m_Game->GetImportQueueSize());

    Game()->RemoveState(shown);
    Game()->Update();
    shown = NodeCast<ImportCompleteState>(Game()->GetTopState());
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(kSceneNodePaused, IconState(shown, 'u'));
    EXPECT_EQ(kSceneNodePlaying, IconState(shown, 'w'));
    Game()->RemoveState(shown);
    Game()->Update();
    EXPECT_EQ(0u, m_Game->GetImportQueueSize());
    EXPECT_EQ((std::vector<std::string>{"WeaponShopState"}), StateNames());
    Game()->RemoveAllStates();
}

// ---------------------------------------------------------------------------
// The weapon offer after a won level
// ---------------------------------------------------------------------------

TEST_F(GameScreensTest, AWonLevelsWeaponOfferOpensTheOfferPanelAboveIt)
{
    WeaponInfo* info = m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 500);
    User();
    OfferingWin* win = new OfferingWin("Rifle");
    Game()->PushState(win, kPlaceTop);
    Game()->PushState(new PlainScreenState("Top", nullptr), kPlaceTop);
    EXPECT_STREQ("Rifle", Game()->GetLevelWinIncentiveName(win));
    EXPECT_EQ(1, Game()->OnStateFinished(win));
    EXPECT_EQ((std::vector<std::string>{"LevelWin", "WeaponIncentiveState", "Top"}), StateNames());
    WeaponIncentiveState* offer = NodeCast<WeaponIncentiveState>(*std::next(Game()->GetStates().begin()));
    ASSERT_NE(nullptr, offer);
    EXPECT_EQ(info, offer->GetWeaponInfo());
    Game()->RemoveAllStates();

    // Without an offer the player goes home; a screen that is no level-complete screen offers nothing.
    OfferingWin* plain = new OfferingWin("");
    Game()->PushState(plain, kPlaceTop);
    EXPECT_STREQ("", Game()->GetLevelWinIncentiveName(plain));
    EXPECT_EQ(1, Game()->OnStateFinished(plain));
    EXPECT_EQ(nullptr, Game()->FindStateByName("WeaponIncentiveState"));
    PlainScreenState other("LevelWin", nullptr);
    EXPECT_STREQ("", Game()->GetLevelWinIncentiveName(&other));
    EXPECT_EQ(nullptr, CreateGameScreen(GameScreenTypeId("WeaponIncentiveState"), KEST_ALLOC_TAG, ""));
    Game()->RemoveAllStates();
}

// ---------------------------------------------------------------------------
// Leaderboards and themes
// ---------------------------------------------------------------------------

TEST_F(GameScreensTest, InitRegistersTheCataloguesLeaderboardsAndABoughtThemeOpensItsList)
{
    Write("Levels/Levels.xml", kCatalogueXml);
    ASSERT_EQ(1, Game()->Init(1));
    struct
    {
        const char* name;
        int32_t mode;
    } boards[] = {{"ScreensAllLevels", -1}, {"ScreensJungle", 2}, {"ScreensJ1", -1}};
    const std::vector<LeaderboardEntry>& entries = GetActiveOnline().GetLeaderboardEntries();
    for (const auto& board : boards)
    {
        const LeaderboardEntry* found = nullptr;
        for (const LeaderboardEntry& entry : entries)
            if (std::string(entry.name) == board.name)
                found = &entry;
        ASSERT_NE(nullptr, found) << board.name;
        EXPECT_EQ(board.mode, found->gameMode) << board.name;
    }

    LevelMgr& levels = Game()->GetLevelMgr();
    Level* d1 = levels.FindLevel("Desert", LevelSetTypeId("Story"), "D1");
    Level* d2 = levels.FindLevel("Desert", LevelSetTypeId("Story"), "D2");
    ASSERT_NE(nullptr, d1);
    ASSERT_FALSE(d1->IsUnlocked());
    PlayerInventory& inventory = User();
    inventory.AddCoins(100, 0);
    const int saves = Game()->m_GameSaves;
    ASSERT_EQ(1, inventory.BuyItem(7, AddShopItem("thms", "Desert", 10.0f), "shop", false, false));
    EXPECT_TRUE(d1->IsUnlocked());
    EXPECT_FALSE(d2->IsUnlocked());
    EXPECT_LT(saves, Game()->m_GameSaves);
    Game()->RemoveAllStates();
}

// ---------------------------------------------------------------------------
// Weapon scene graphs
// ---------------------------------------------------------------------------

TEST_F(GameScreensTest, WeaponSceneGraphsLoadOnlyWhenTheGameAllowsThem)
{
    Write("Weapons/Rifle.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"body\"/></KestXMLNodeFile>");
    for (int allowed : {0, 1})
    {
        Game()->m_LoadWeaponSceneGraphs = allowed;
        WeaponInfo info;
        ASSERT_TRUE(info.SetSceneGraphPath("Weapons//Rifle.xml"));
        EXPECT_EQ(allowed, info.ShouldLoadSceneGraph());
        EXPECT_EQ(allowed, info.LoadSceneGraph()) << allowed;
        EXPECT_EQ(allowed == 1, info.IsSceneGraphLoaded()) << allowed;
        EXPECT_EQ(allowed, info.GetPrototype()->GetChildCount()) << allowed;
    }
}
}  // namespace
