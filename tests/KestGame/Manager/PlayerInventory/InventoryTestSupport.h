#pragma once
// The inventory tests' game: cGame with a clock, an experience need and a first-choice switch
// the test sets, its shop filled by the test, and a weapon catalogue held in the test.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestFaultFileSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class InventoryTestGame : public cGame
{
public:
    InventoryTestGame()
    {
        SetGameSettings(&m_Settings);
        m_GameClock = 1000000;
        InitInventoryCategories(&m_DefaultInventory);
        InitInventoryCategories(&m_UserInventory);
    }
    ~InventoryTestGame() override
    {
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }
    void SetClock(time_t t) { m_GameClock = t; }
    void Advance(time_t seconds) { m_GameClock += seconds; }
    void Activate(PlayerInventory* inventory) { m_ActiveInventory = inventory; }
    int RunLoadInventories() { return LoadInventories(0); }
    /// Two slots; the first-choice rules (screens and inventory) follow m_FirstChoice.
    int GetGameSwitch(int index) override { return index == kGameSwitchSingleWeaponEquip ? 0 : m_FirstChoice; }
    int GetXpForLevel(int level) override
    {
        (void)level;
        return m_XpNeed;
    }
    // The game's save, of the inventory only: every change of the inventory is saved with it.
    int SaveGame() override
    {
        ++m_GameSaves;
        return m_ActiveInventory ? SaveInventory() : 1;
    }

    GameSettings m_Settings;
    int m_FirstChoice = 1;
    int m_XpNeed = 100;
    int m_GameSaves = 0;
};

/// Weapons the test makes, found by identifier.
class TestWeaponCatalogue : public InventoryWeaponCatalogue
{
public:
    ~TestWeaponCatalogue() override
    {
        for (WeaponInfo* info : m_Weapons)
            delete info;
    }
    WeaponInfo* Add(const char* identifier, int category, int cost, int premiumCost = 0)
    {
        WeaponInfo* info = new WeaponInfo();
        info->m_IdentifierText = identifier;
        info->m_Identifier = TypeName(identifier);
        info->m_Name = std::string("The ") + identifier;
        info->m_Category = category;
        info->m_Cost = cost;
        info->m_PremiumCost = premiumCost;
        m_Weapons.push_back(info);
        return info;
    }
    WeaponInfo* FindWeaponInfo(uint32_t identifier) override
    {
        for (WeaponInfo* info : m_Weapons)
            if (info->m_Identifier.id.code == identifier)
                return info;
        return nullptr;
    }
    const char* FindWeaponPath(uint32_t identifier) override
    {
        (void)identifier;
        return nullptr;
    }
    void LoadWeaponSceneGraph(uint32_t identifier) override { m_Loaded.push_back(identifier); }
    void ReleaseWeaponSceneGraph(uint32_t identifier) override { m_Released.push_back(identifier); }
    void GetWeapons(std::vector<WeaponInfo*>* out) override { out->insert(out->end(), m_Weapons.begin(), m_Weapons.end()); }

    std::vector<WeaponInfo*> m_Weapons;
    std::vector<uint32_t> m_Loaded;
    std::vector<uint32_t> m_Released;
};

/// The engine over a fault-injecting file system, the registered types, the game and the catalogue.
class InventoryFixture : public KestEngineFixture<KestTestGraphics, ::testing::Test, KestFaultFileSystem>
{
protected:
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        m_PreviousCatalogue = SetInventoryWeaponCatalogue(&m_Catalogue);
        m_Game.reset(new InventoryTestGame());
    }
    void BeforeTearDown() override
    {
        m_Game.reset();
        SetInventoryWeaponCatalogue(nullptr);
    }

    /// The user inventory, made active.
    PlayerInventory& User()
    {
        m_Game->Activate(&m_Game->GetUserInventory());
        return m_Game->GetUserInventory();
    }
    /// A shop item added to the shop category of that name.
    ShopItem* AddShopItem(const char* category, const char* name, float cost, int pack = 1)
    {
        Shop& shop = m_Game->GetShop();
        for (int i = 0; i < Shop::kCategoryCount; ++i)
        {
            ShopCategory* c = shop.GetCategory(i);
            if (std::string(c->GetNameText()) == category)
            {
                ShopItem* item = new ShopItem();
                item->SetItemName(name);
                item->SetCategory(c->GetCategoryName());
                item->m_Cost = cost;
                item->m_PackQuantity = pack;
                c->GetItems().push_back(item);
                return item;
            }
        }
        return nullptr;
    }
    std::string ReadDocument(const std::string& name) { return KestReadFile(m_Dir / name); }

    TestWeaponCatalogue m_Catalogue;
    InventoryWeaponCatalogue* m_PreviousCatalogue = nullptr;
    std::unique_ptr<InventoryTestGame> m_Game;
};

/// A font in which every printable character is 10 units wide.
class InventoryTestFont : public KestFontResource
{
public:
    InventoryTestFont()
    {
        m_bManaged = true;
        m_bHeapOwned = true;
        std::string text =
            "<font><info face=\"W\" size=\"10\" bold=\"0\" italic=\"0\" unicode=\"0\" stretchH=\"100\" "
            "smooth=\"0\" aa=\"0\" padding=\"0,0,0,0\" spacing=\"0,0\" outline=\"0\"/><common "
            "lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"64\" pages=\"1\" packed=\"0\" "
            "alphaChnl=\"0\" redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\"/><pages><page id=\"0\" "
            "file=\"w.png\"/></pages><chars count=\"95\">";
        for (int code = 32; code < 127; ++code)
            text += "<char id=\"" + std::to_string(code) +
                    "\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" xoffset=\"0\" yoffset=\"0\" xadvance=\"10\" "
                    "page=\"0\" chnl=\"15\"/>";
        text += "</chars></font>";
        EXPECT_TRUE(ParseFontDescription(text.data(), text.size(), "", m_Info));
        SetLoadState(kResourceLoadReady);
    }

    /// Binds this font to every text handle at or below the node.
    void BindAllBelow(KestSceneNode* node)
    {
        if (!node)
            return;
        if (KestFontHandleBase::AsTextNode(node) && *node->GetType() == *KestFontHandle::StaticType())
            Bind(static_cast<KestFontHandle*>(node), "test");
        for (int i = 0; i < node->GetChildCount(); ++i)
            BindAllBelow(node->GetChild(i));
    }
};

/// The text a text node shows (its first command).
inline std::string TextOf(KestFontHandle& node)
{
    const TextPrintCommand* command = node.GetPrintCommand(0);
    return command ? std::string(command->text, size_t(command->length)) : std::string();
}
