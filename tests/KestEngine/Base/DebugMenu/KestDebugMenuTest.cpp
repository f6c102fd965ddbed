#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"

#include "KestEngine/Base/KestEngineRegistrations.h"

#include "Support/KestTestEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/// A node with one property of each kind the menu edits.
class Tunable : public KestNode
{
public:
    void VisitProperties(PropertyVisitor* visitor) override
    {
        // The ids differ so that each property can be told apart; the order of the visits below is
        // the order of the group's items, which the tests fetch by index.
        static const TypeId a('a', ' ', ' ', ' '), b('b', ' ', ' ', ' '), c('c', ' ', ' ', ' '),
            d('d', ' ', ' ', ' '), e('e', ' ', ' ', ' '), f('f', ' ', ' ', ' '), g('g', ' ', ' ', ' ');
        // The numbers after the field are default, minimum, maximum and step. For a bool they are
        // the default and whether it is read-only.
        visitor->VisitInt32(&a, "Count", "", &m_Count, 0, 0, 100, 10);
        visitor->VisitFloat(&b, "Speed", "", &m_Speed, 0.0f, 0.0f, 10.0f, 0.5f);
        visitor->VisitBool(&c, "Locked", "", &m_Locked, false, true);
        visitor->VisitBool(&d, "Enabled", "", &m_Enabled, false, false);
        visitor->VisitByteCount(&e, "Bytes", "", &m_Bytes, 0, 0, ~uint64_t(0), 1024);
        visitor->VisitReadOnlyCString(&f, "AVeryLongPropertyNameOf30Chars", "", "text");
        visitor->VisitInt8(&g, "Small", "", &m_Small, 0, -5, 5, 2);
    }
    int32_t m_Count = 95;
    float m_Speed = 1.0f;
    bool m_Locked = false;
    bool m_Enabled = false;
    uint64_t m_Bytes = 1000;
    int8_t m_Small = -4;
};

std::string Command(KestDebugMenuItem* item, int index)
{
    // Index 0 is the label and index 1 the value. The text is cut by its stored length, and a
    // missing command gives an empty string.
    const TextPrintCommand* command = item->GetText().GetPrintCommand(index);
    return command ? std::string(command->text, size_t(command->length)) : std::string();
}

/// A font page texture without pixels.
class PageTexture : public KestResource<TextureInfo>
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override { return 1; }
    uint64_t m_Memory = 0;
};

/// Binds text handles to the engine's built-in fonts, whose pages are textures without pixels.
class TextGraphics : public KestTestGraphics
{
public:
    int CreateTextureFromMemory(const char* tag, const void*, size_t, ResourceContainer* handle) override
    {
        PageTexture* texture = new PageTexture;
        // No image is decoded, so the width and the ready state are set by hand.
        texture->GetInfo().Width = 256;
        texture->SetLoadState(kResourceLoadReady);
        return texture->Bind(handle, tag);
    }
    int CreateFont(const char* tag, const char* name, ResourceContainer* handle) override
    {
        // Recorded before loading, so a font that fails to load is still listed.
        m_Fonts.push_back(name);
        KestFontResource* font = new KestFontResource;
        font->m_bManaged = true;
        font->m_bHeapOwned = true;
        // Holds the font during Load and, if that fails, lets go of it on return; after success
        // the handle is bound to it too.
        KestStrongRef<KestFontResource> keep(font);
        if (font->Load(tag, name, 0) != 1)
            return 0;
        return font->Bind(handle, tag);
    }
    std::vector<std::string> m_Fonts;
};

KestTestEngineOptions WithGraphics(KestGraphics* graphics)
{
    KestTestEngineOptions options;
    options.graphics = graphics;
    return options;
}

class DebugMenuTest : public ::testing::Test
{
protected:
    DebugMenuTest() : m_Engine(WithGraphics(&m_Graphics)) {}
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Engine.Init(480, 320);
    }
    // Declared before the engine, which receives its address: members are built in this order and
    // destroyed in reverse, so the graphics outlive the engine.
    TextGraphics m_Graphics;
    KestTestEngine m_Engine;
};

TEST_F(DebugMenuTest, ByteCountsAndTimesPrintAsTheMenuShowsThem)
{
    struct Case
    {
        uint64_t value;
        const char* text;
    };
    // The number of commas follows powers of 1024, while the digits are grouped by thousands.
    // 1048575 is one short of 1024 * 1024, so it gets a single comma and a leading group of four
    // digits. No value gets more than four commas, which leaves the largest one with a long first
    // group.
    const Case bytes[] = {{0, "0"},
                          {1023, "1023"},
                          {1024, "1,024"},
                          {1048575, "1048,575"},
                          {1048576, "1,048,576"},
                          {5000000000ull, "5,000,000,000"},
                          {2000000000000ull, "2,000,000,000,000"},
                          {18446744073709551615ull, "18446744,073,709,551,615"}};
    char text[64];
    for (const Case& c : bytes)
    {
        KestDebugMenuItem::FormatByteCount(c.value, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.value;
    }
    KestDebugMenuItem::FormatTime(1.5, text, sizeof(text));
    EXPECT_STREQ(text, "1.50 s");
    KestDebugMenuItem::FormatTime(0.25, text, sizeof(text));
    EXPECT_STREQ(text, "250.00 ms");
    KestDebugMenuItem::FormatTime(0.00002, text, sizeof(text));
    EXPECT_STREQ(text, "20.00 us");
}

TEST_F(DebugMenuTest, GroupListsANodesPropertiesAndDragsEditThem)
{
    Tunable node;
    // The node lives on the stack, so it is marked unmanaged before the group receives it.
    node.m_bManaged = false;
    KestDebugMenuGroup group;
    group.SetNode(&node);
    group.SetVisible(true);
    ASSERT_EQ(group.GetItemCount(), 7u);
    EXPECT_EQ(group.GetItem(0)->GetVisible(), 0);  // collapsed
    group.SetExpanded(true);
    EXPECT_EQ(group.GetItem(0)->GetVisible(), 1);

    KestDebugMenuItem* count = group.GetItem(0);
    EXPECT_EQ(Command(count, 0), "Count");
    EXPECT_EQ(Command(count, 1), "95");
    // An integer moves one step per 30 units of drag and the rest stays in the variable: 65 is two
    // steps and 5 left over. Two steps of 10 from 95 would be 115, so the value stops at 100.
    float drag = 65.0f;
    EXPECT_TRUE(count->Update(drag));
    EXPECT_EQ(node.m_Count, 100);
    EXPECT_FLOAT_EQ(drag, 5.0f);
    EXPECT_EQ(Command(count, 1), "100");
    // Still two commands after the edit: the value's text is replaced, not appended.
    EXPECT_EQ(count->GetText().GetNumPrintCommands(), 2);
    // Three whole steps down, 100 to 70; the odd 10 units do not count.
    drag = -100.0f;
    count->Update(drag);
    EXPECT_EQ(node.m_Count, 70);

    KestDebugMenuItem* speed = group.GetItem(1);
    // The float needs only 5 units per step: 12 gives two steps of 0.5 and leaves 2.
    drag = 12.0f;
    speed->Update(drag);
    EXPECT_FLOAT_EQ(node.m_Speed, 2.0f);
    EXPECT_FLOAT_EQ(drag, 2.0f);
    EXPECT_EQ(Command(speed, 1), "2.00");

    drag = 100.0f;
    EXPECT_FALSE(group.GetItem(2)->Update(drag));  // read-only bool
    EXPECT_FALSE(node.m_Locked);
    drag = 31.0f;
    EXPECT_TRUE(group.GetItem(3)->Update(drag));
    EXPECT_TRUE(node.m_Enabled);
    // A bool uses up the whole drag, where a number would have kept the odd 1.
    EXPECT_FLOAT_EQ(drag, 0.0f);
    EXPECT_EQ(Command(group.GetItem(3), 1), "true");

    drag = 31.0f;
    group.GetItem(4)->Update(drag);
    // One step of 1024 on top of 1000; the value is not rounded to a multiple of the step.
    EXPECT_EQ(node.m_Bytes, 2024u);
    EXPECT_EQ(Command(group.GetItem(4), 1), "2,024");

    EXPECT_EQ(Command(group.GetItem(5), 0), "LongPropertyNameOf30Chars");  // 25 shown, from the sixth
    EXPECT_EQ(Command(group.GetItem(5), 0).size(), 25u);

    // Three steps of 2 down from -4 would reach -10.
    drag = -90.0f;
    group.GetItem(6)->Update(drag);
    EXPECT_EQ(node.m_Small, -5);  // never below the minimum

    group.SetVisible(false);
    // Hiding the group drops its items, whereas a collapsed group keeps them and only makes them
    // invisible.
    EXPECT_EQ(group.GetItemCount(), 0u);
}

TEST_F(DebugMenuTest, MenuStartsWithAVisibleCollapsedRootAndTakesNodesWithoutListingThem)
{
    KestDebugMenu menu;
    EXPECT_TRUE(menu.GetRoot().IsVisible());
    EXPECT_FALSE(menu.GetRoot().IsExpanded());
    // Forgets fonts requested earlier, so the comparison below sees only what the menu's Init asks
    // for.
    m_Graphics.m_Fonts.clear();
    EXPECT_EQ(menu.Init(), 1);
    EXPECT_EQ(m_Graphics.m_Fonts, std::vector<std::string>({"Fonts//Tahoma14.fnt"}));
    EXPECT_EQ(menu.GetRoot().GetLabel().GetRenderLayer(), 31);
    // The layout follows the 480 by 320 size given to the engine in SetUp, less 30 each way.
    EXPECT_EQ(menu.GetLayout()[1], 320 - 30);
    EXPECT_EQ(menu.GetLayout()[2], 480 - 30);
    Tunable node;
    EXPECT_EQ(menu.AddNode("tunable", &node), 1);
    EXPECT_EQ(menu.GetRoot().GetItemCount(), 0u);
}
} // namespace
