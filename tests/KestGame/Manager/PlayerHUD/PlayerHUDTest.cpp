/*
 * Attaches a PlayerHUD to a hand-built node tree and reads back the text it writes for coins and
 * experience level. The fixture names the container and its two text nodes with the type ids the
 * HUD looks for and binds a test font to them. Names must be set before Attach. The coin sound is
 * replaced by a counter, so each test can tell whether it was requested.
 */
#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include <gtest/gtest.h>

namespace
{
class CountingHUD : public PlayerHUD
{
public:
    int m_CoinSounds = 0;

protected:
    void PlayCoinSound() override { ++m_CoinSounds; }
};


class PlayerHUDTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        m_Container.SetName(TypeId('x', 'p', 'c', 'n'));
        m_XPText.SetName(TypeId('x', 'p', 't', 'x'));
        m_CoinText.SetName(TypeId('c', 't', 't', 'x'));
        m_Anchor.AddChild(&m_Container);
        m_Container.AddChild(&m_XPText);
        m_Container.AddChild(&m_CoinText);
        m_Font = new InventoryTestFont();
        for (KestFontHandle* node : {&m_XPText, &m_CoinText})
        {
            m_Font->Bind(node, "test");
            node->Play();
        }
    }
    void BeforeTearDown() override
    {
        // The nodes are fixture members, destroyed in reverse order; unlinking them first keeps a
        // parent from listing a destroyed child.
        m_Container.RemoveAllChildren();
        m_Anchor.RemoveAllChildren();
        InventoryFixture::BeforeTearDown();
    }

    KestStrongRef<InventoryTestFont> m_Font;
    KestSceneNode m_Anchor;
    SlideTransitionNode m_Container;
    KestFontHandle m_XPText;
    KestFontHandle m_CoinText;
};

TEST_F(PlayerHUDTest, ShowsGroupedCoinsAndTheClampedLevel)
{
    PlayerInventory& inventory = m_Game->GetUserInventory();
    m_Game->Activate(&inventory);
    inventory.AddCoins(1234567, 0);
    CountingHUD hud;
    hud.Attach(&m_Anchor, &inventory);
    EXPECT_EQ("1,234,567", TextOf(m_CoinText));
    EXPECT_EQ("XP LEVEL 0", TextOf(m_XPText));
    EXPECT_EQ(0, hud.m_CoinSounds);

    // Levels are clamped to 0..99: -3 shows 0 and 150 shows 99.
    const struct
    {
        int32_t level;
        const char* text;
    } levels[] = {{-3, "XP LEVEL 0"}, {0, "XP LEVEL 0"}, {1, "XP LEVEL 1"}, {98, "XP LEVEL 98"}, {150, "XP LEVEL 99"}};
    for (const auto& c : levels)
    {
        hud.SetXPLevel(c.level);
        EXPECT_EQ(c.text, TextOf(m_XPText)) << c.level;
    }
    // The flag requests the sound, so the count becomes 1 here and stays there for the silent call
    // below.
    hud.SetCoins(0, true);
    EXPECT_EQ("0", TextOf(m_CoinText));
    EXPECT_EQ(1, hud.m_CoinSounds);
    hud.SetCoins(-1500, false);
    EXPECT_EQ("-1,500", TextOf(m_CoinText));
    EXPECT_EQ(1, hud.m_CoinSounds);
    const TypeId any('a', 'n', 'y', '!');
    EXPECT_EQ(1, hud.HandleMessage(nullptr, &any));
}

TEST_F(PlayerHUDTest, WithoutTheContainerEverySetterDoesNothing)
{
    // Renamed ahead of Attach: the text nodes keep their names, yet nothing is written and even
    // the requested sound stays silent.
    m_Container.SetName(TypeId('o', 't', 'h', 'r'));
    CountingHUD hud;
    hud.Attach(&m_Anchor, nullptr);
    hud.SetCoins(50, true);
    hud.SetXPLevel(5);
    EXPECT_EQ(0, hud.m_CoinSounds);
    EXPECT_EQ("", TextOf(m_CoinText));
    EXPECT_EQ("", TextOf(m_XPText));
}

TEST_F(PlayerHUDTest, TheRegistryCreatesItByName)
{
    // The test owns the created HUD; the type check is an EXPECT, so a mismatch still reaches the
    // delete.
    PlayerHUD* hud = NodeTypeRegistry<PlayerHUD>::Instance().Create("test", TypeName("PlayerHUD").id);
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(TypeName("PlayerHUD").id, *hud->GetType());
    delete hud;
}
}  // namespace
