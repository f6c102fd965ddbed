#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/SlideTransitionNode.h"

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

/// A font in which every printable character is 10 units wide.
class TestFontResource : public KestFontResource
{
public:
    TestFontResource()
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
};

std::string TextOf(KestFontHandle& node)
{
    const TextPrintCommand* command = node.GetPrintCommand(0);
    return command ? std::string(command->text, size_t(command->length)) : std::string();
}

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
        m_Font = new TestFontResource();
        for (KestFontHandle* node : {&m_XPText, &m_CoinText})
        {
            m_Font->Bind(node, "test");
            node->Play();
        }
    }
    void BeforeTearDown() override
    {
        m_Container.RemoveAllChildren();
        m_Anchor.RemoveAllChildren();
        InventoryFixture::BeforeTearDown();
    }

    KestStrongRef<TestFontResource> m_Font;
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
    PlayerHUD* hud = NodeTypeRegistry<PlayerHUD>::Instance().Create("test", TypeName("PlayerHUD").id);
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(TypeName("PlayerHUD").id, *hud->GetType());
    delete hud;
}
}  // namespace
