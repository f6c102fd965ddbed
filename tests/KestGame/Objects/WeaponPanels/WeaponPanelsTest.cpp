/*
 * Checks the weapon slot panel and the weapon stats panel on small scene graphs built by hand.
 * Each test creates child nodes under the four-letter names it expects the panel to use, calls
 * Setup, and reads back play states, texts or positions. The fixture owns the nodes and texts
 * while the panels are locals of the tests, so children are taken off a panel before it goes out
 * of scope. Line keeps the handles of the line built last, and Lit and the text checks read those.
 */
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"

#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The name must have at least four characters; further ones are ignored.
TypeId Id(const char* name) { return TypeId(name[0], name[1], name[2], name[3]); }

class WeaponPanelsTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        m_Font = new InventoryTestFont();
        m_Game->Activate(&m_Game->GetUserInventory());
        // Provides the money for the upgrades that the bar test buys.
        m_Game->GetUserInventory().AddCoins(100000, 0);
    }
    void BeforeTearDown() override
    {
        // Parents are created before their children, so going backwards detaches the deepest nodes
        // first. All links must be cut before the two vectors delete their objects, since a parent
        // and its child are owned separately here.
        for (auto it = m_Nodes.rbegin(); it != m_Nodes.rend(); ++it)
            (*it)->RemoveAllChildren();
        m_Nodes.clear();
        m_Texts.clear();
        InventoryFixture::BeforeTearDown();
    }
    // A null parent leaves the node unattached. The returned pointer stays valid until teardown,
    // because growing the vector moves the owning pointers and not the nodes.
    KestSceneNode* Node(KestSceneNode* parent, const char* name)
    {
        m_Nodes.emplace_back(new KestSceneNode());
        KestSceneNode* node = m_Nodes.back().get();
        node->SetName(Id(name));
        if (parent)
            parent->AddChild(node);
        return node;
    }
    // The text is already playing when returned, so a paused state seen later comes from the
    // panel.
    KestFontHandle* Text(KestSceneNode* parent, const char* name)
    {
        m_Texts.emplace_back(new KestFontHandle());
        KestFontHandle* text = m_Texts.back().get();
        text->SetName(Id(name));
        m_Font->Bind(text, "test");
        text->Play();
        parent->AddChild(text);
        return text;
    }
    /// A stats line under the panel's grid, with its texts and bar.
    void Line(WeaponStatsPanel& panel, const char* name)
    {
        // The "uinf" holder is made for the first line and reused for further lines of the same
        // panel.
        KestSceneNode* info = panel.FindChild(Id("uinf"), 0, TypeId());
        if (!info)
            info = Node(&panel, "uinf");
        KestSceneNode* line = Node(info, name);
        m_Value = Text(line, "valu");
        m_Max = Text(line, "mval");
        m_Upgrade = Text(line, "upgr");
        KestSceneNode* bar = Node(line, "ubar");
        // Drops only the pointers to the previous line's sprites; m_Nodes still owns them.
        m_Bar.clear();
        for (const char* icon : {"ico0", "ico1", "ico2", "ico3", "ico4", "ico5"})
            m_Bar.push_back(Node(bar, icon));
    }
    // Counts the playing sprites in the bar of the line built last.
    int Lit()
    {
        int lit = 0;
        for (KestSceneNode* sprite : m_Bar)
            lit += sprite->GetState() == kSceneNodePlaying ? 1 : 0;
        return lit;
    }

    KestStrongRef<InventoryTestFont> m_Font;
    std::vector<std::unique_ptr<KestSceneNode>> m_Nodes;
    std::vector<std::unique_ptr<KestFontHandle>> m_Texts;
    KestFontHandle* m_Value = nullptr;
    KestFontHandle* m_Max = nullptr;
    KestFontHandle* m_Upgrade = nullptr;
    std::vector<KestSceneNode*> m_Bar;
};

TEST_F(WeaponPanelsTest, AnEmptyPrimarySlotPausesTheEquipButton)
{
    WeaponSlotPanel panel;
    KestSceneNode* equip = Node(&panel, "equi");
    // The holder and the button inside it share the name "equi", so the panel has to tell them
    // apart by depth.
    KestSceneNode* button = Node(equip, "equi");
    KestFontHandle* label = Text(equip, "text");
    KestFontHandle* name = Text(&panel, "name");
    // Setup gets no weapon below, and this text must survive it unchanged.
    KestFontHandle::SetText(name, "%s", "Before");
    KestSceneNode* location = Node(&panel, "loca");
    KestSceneNode* prim = Node(location, "prim");
    KestSceneNode* selected = Node(prim, "ssel");
    KestSceneNode* idle = Node(prim, "sidl");
    KestSceneNode* upgrade = Node(&panel, "upgr");
    KestSceneNode* swap = Node(&panel, "swap");
    // Started first, so that the paused state checked later can only be the work of Setup.
    button->Play();
    label->Play();

    panel.Setup(nullptr, FindPlayerWeaponForSlot(0), 3, "PRIMARY");
    EXPECT_EQ(kSceneNodePaused, button->GetState());
    EXPECT_EQ(kSceneNodePaused, label->GetState());
    EXPECT_EQ("Before", TextOf(*name));
    EXPECT_EQ(kSceneNodePlaying, selected->GetState());
    EXPECT_EQ(kSceneNodePaused, idle->GetState());
    EXPECT_EQ(kSceneNodePlaying, upgrade->GetState());
    EXPECT_EQ(kSceneNodePaused, swap->GetState());
    panel.RemoveAllChildren();
    const TypeId time('t', 'i', 'm', 'e');
    // The panel has no children left and the sender is null, yet the message must still be
    // handled.
    EXPECT_EQ(1, panel.HandleMessage(nullptr, &time));
}

TEST_F(WeaponPanelsTest, TheWeaponsPictureTakesThePlayStateOfItsHolder)
{
    // The icon's node file: its nodes arrive stopped; a playing box shows them, a paused one
    // (a template) keeps them still.
    Write("Icon.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"pict\"/></KestXMLNodeFile>");
    WeaponInfo* info = m_Catalogue.Add("Gun", kWeaponCategoryMachineGun, 1500);
    info->m_IconSceneGraphPath = "Icon.xml";
    for (const int holderState : {kSceneNodePlaying, kSceneNodePaused})
    {
        WeaponSlotPanel panel;
        KestSceneNode* graphic = Node(&panel, "grap");
        // The state has to be set before Setup, which attaches the picture and passes the panel's
        // state on to it.
        if (holderState == kSceneNodePlaying)
            panel.Play();
        else
            panel.Pause();
        panel.Setup(info, nullptr, 8, "SECONDARY");
        ASSERT_EQ(1, graphic->GetChildCount());
        EXPECT_EQ(Id("pict"), graphic->GetChild(0)->GetName());
        // Compares two truth values: under a paused panel the picture only has to be not playing,
        // whichever other state it has.
        EXPECT_EQ(holderState == kSceneNodePlaying, graphic->GetChild(0)->GetState() == kSceneNodePlaying)
            << "holder state " << holderState;
        panel.RemoveAllChildren();
    }
}

TEST_F(WeaponPanelsTest, TheBarLightsTheShareOfLevelsReached)
{
    WeaponInfo* info = m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 100);
    // Four upgrades make the full bar. With three bought, 3/4 of 6 sprites is 4.5, and 4 are
    // expected to light.
    for (int i = 0; i < 4; ++i)
        info->m_DamageAmtUpgrades.push_back(new DamageAmtUpgrade());
    InventoryItemWeapon* rifle = NodeCast<InventoryItemWeapon>(
        m_Game->GetUserInventory().FindOrCreateItemAt(9, TypeName("Rifle").id, "Rifle", 1, false));
    WeaponStatsPanel panel;
    Line(panel, "dama");
    panel.Setup(info, rifle, 6);
    EXPECT_EQ(0, Lit());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(1, rifle->BuyUpgrade(0, "test", false));
    // The same panel is set up a second time, so the bar must follow the new level rather than
    // keep its first state.
    panel.Setup(info, rifle, 6);
    EXPECT_EQ(4, Lit());
    panel.RemoveAllChildren();
}

TEST_F(WeaponPanelsTest, StatLinesShowValueAndMaximum)
{
    WeaponInfo* info = m_Catalogue.Add("Gun", kWeaponCategoryMachineGun, 100);
    info->m_FireDelay = 0.25f;
    FireDelayUpgrade* fast = new FireDelayUpgrade();
    fast->m_FireDelay = 0.1f;
    info->m_FireDelayUpgrades.push_back(fast);
    info->m_CartridgeChangeTime = 1.5f;
    CartridgeChangeTimeUpgrade* reload = new CartridgeChangeTimeUpgrade();
    reload->m_CartridgeChangeTime = 0.5f;
    info->m_CartridgeChangeTimeUpgrades.push_back(reload);
    info->m_DamageAmt = 10;
    // The upgrade lowers the damage on purpose, to get a negative difference.
    DamageAmtUpgrade* weaker = new DamageAmtUpgrade();
    weaker->m_DamageAmt = 7;
    info->m_DamageAmtUpgrades.push_back(weaker);
    InventoryItemWeapon* gun = NodeCast<InventoryItemWeapon>(
        m_Game->GetUserInventory().FindOrCreateItemAt(9, TypeName("Gun").id, "Gun", 1, false));

    WeaponStatsPanel rate;
    // Only the "rate" line exists on this panel, so Setup must cope with the other lines being
    // absent.
    Line(rate, "rate");
    rate.Setup(info, gun, 6);
    // Delays in seconds become shots per minute: 60 / 0.25 = 240 now and 60 / 0.1 = 600 at the
    // maximum.
    EXPECT_EQ("240/600(RPM)", TextOf(*m_Value));
    rate.RemoveAllChildren();

    WeaponStatsPanel reloadPanel;
    Line(reloadPanel, "relo");
    reloadPanel.Setup(info, gun, 6);
    // Seconds become milliseconds: 1.5 gives 1,500 with a thousands separator, and 0.5 gives 500.
    EXPECT_EQ("1,500/500(MS)", TextOf(*m_Value));
    reloadPanel.RemoveAllChildren();

    WeaponStatsPanel damage;
    Line(damage, "dama");
    KestFontHandle::SetText(m_Max, "%s", "mmmm");
    m_Max->SetPosition(200.0f, 5.0f);
    damage.Setup(info, gun, 0);
    EXPECT_EQ("10/7", TextOf(*m_Value));
    // The difference is the maximum minus the current value, 7 - 10 = -3, shown with its sign.
    EXPECT_EQ("(-3)", TextOf(*m_Upgrade));
    float x, y, z;
    m_Upgrade->GetPosition(x, y, z);
    // The texts are laid out leftwards from the maximum at 200. Each step takes a four-character
    // width of 40 and a gap of 1, which puts the upgrade text at 159 and the value at 118.
    EXPECT_FLOAT_EQ(200.0f - 40.0f - 1.0f, x);
    EXPECT_FLOAT_EQ(5.0f, y);
    m_Value->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(159.0f - 40.0f - 1.0f, x);
    damage.RemoveAllChildren();
}
}  // namespace
