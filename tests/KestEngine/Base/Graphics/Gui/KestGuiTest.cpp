/*
 * Drives GUI buttons, containers and windows with a scripted touch on a 480 x 320 test engine. The
 * tap tests call Touch(), which fills s_Touch and runs one GUI update; the GUI polls FakeTouch,
 * and a finished tap arrives in RecordTap, which appends to s_Taps and may close a window. Fonts
 * load over textures without pixels, so expected sizes come from measured text rather than fixed
 * numbers. The touch, the tap list and the window to close are shared by the whole file, so SetUp
 * resets them before each test.
 */
#include "KestEngine/Base/Graphics/Gui/KestGui.h"

#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"

#include "Support/KestTestEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class PageTexture : public KestResource<TextureInfo>
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override { return 1; }
    uint64_t m_Memory = 0;
};

/// Binds text handles to the built-in fonts, whose pages are textures without pixels.
class TextGraphics : public KestTestGraphics
{
public:
    int CreateTextureFromMemory(const char* tag, const void*, size_t, ResourceContainer* handle) override
    {
        PageTexture* texture = new PageTexture;
        texture->GetInfo().Width = 256;
        // Nothing on this path calls Load, so the texture is marked ready by hand before it is
        // bound.
        texture->SetLoadState(kResourceLoadReady);
        return texture->Bind(handle, tag);
    }
    int CreateFont(const char* tag, const char* name, ResourceContainer* handle) override
    {
        KestFontResource* font = new KestFontResource;
        font->m_bManaged = true;
        font->m_bHeapOwned = true;
        // Holds the font for the whole function, so the early return after a failed Load needs no
        // cleanup of its own.
        KestStrongRef<KestFontResource> keep(font);
        if (font->Load(tag, name, 0) != 1)
            return 0;
        return font->Bind(handle, tag);
    }
};

TouchRecord s_Touch;

int FakeTouch(TouchRecord* record, int index, int, int)
{
    // Touch 0 alone is scripted. For other indices the record is left as the caller passed it,
    // though the call still returns 1.
    if (index == 0)
        *record = s_Touch;
    return 1;
}

struct Tap
{
    int32_t context;
    float x;
    float y;
};
std::vector<Tap> s_Taps;
KestGuiWindow* s_CloseOnTap = nullptr;

void RecordTap(int32_t context, KestGuiButton*, float x, float y)
{
    // Recorded before the close, so a tap that closes its window is still counted.
    s_Taps.push_back(Tap{context, x, y});
    if (s_CloseOnTap)
        s_CloseOnTap->Close();
}

KestTestEngineOptions WithGraphics(KestGraphics* graphics)
{
    KestTestEngineOptions options;
    options.graphics = graphics;
    return options;
}

class GuiTest : public ::testing::Test
{
protected:
    GuiTest() : m_Engine(WithGraphics(&m_Graphics)) {}
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Engine.Init(480, 320);
        // These are statics that outlive the fixture, so leftovers from one test would otherwise
        // leak into the next.
        s_Touch = TouchRecord();
        s_Taps.clear();
        s_CloseOnTap = nullptr;
        m_Engine.Gui().SetTouchOverride(FakeTouch);
    }
    void TearDown() override { m_Engine.Gui().SetTouchOverride(nullptr); }

    /// Touch 0 at (x, y) (engine screen units, y from the bottom), then one GUI update.
    void Touch(float x, float y, bool down)
    {
        s_Touch.x = x;
        s_Touch.y = y;
        s_Touch.down = down ? 1 : 0;
        m_Engine.Gui().Update();
    }

    // Must stay declared before m_Engine: the engine is built with a pointer to it and is
    // destroyed first.
    TextGraphics m_Graphics;
    KestTestEngine m_Engine;
};

TEST_F(GuiTest, ButtonWidthHasAFloorOfThirty)
{
    KestGuiButton narrow;
    narrow.SetText("i");
    const int narrowText = int(narrow.m_Text.GetTextWorldSize(-1).x);
    ASSERT_GT(narrowText, 0);
    // Makes sure text plus the 10 of margin stays under 30, so the width checked next can come
    // from the floor alone.
    ASSERT_LT(narrowText + 10, 30);
    EXPECT_EQ(narrow.GetWidth(), 30);

    KestGuiButton wide;
    wide.SetText("A much wider button text");
    const int wideText = int(wide.m_Text.GetTextWorldSize(-1).x);
    // More than 20 of text passes 30 once the margin of 10 is added, so the floor plays no part
    // here.
    ASSERT_GT(wideText, 20);
    EXPECT_EQ(wide.GetWidth(), wideText + 10);
    EXPECT_EQ(wide.GetHeight(), int(wide.m_Text.GetTextWorldSize(-1).y) + 10);
}

TEST_F(GuiTest, TapsCallOnReleaseInsideOnly)
{
    KestGuiButton button;
    button.SetText("Go");
    button.SetTapFunction(RecordTap, 7);
    KestGuiWindow window(0, 0, 200, 100);  // top 100 rows of a 320-high screen
    window.m_Root = &button;
    window.Open();
    ASSERT_EQ(m_Engine.Gui().GetActiveWindows().size(), 1u);

    // y 280 from the bottom is 320 - 280 = 40 from the top, inside the window's 100 rows. Holding
    // the touch for a second update must not tap.
    Touch(50, 280, true);
    Touch(50, 280, true);
    EXPECT_TRUE(s_Taps.empty());
    Touch(50, 280, false);
    ASSERT_EQ(s_Taps.size(), 1u);
    EXPECT_EQ(s_Taps[0].context, 7);
    EXPECT_FLOAT_EQ(s_Taps[0].y, 40.0f);  // measured from the top
    EXPECT_EQ(button.m_Text.GetState(), kSceneNodePlaying);

    Touch(50, 280, true);
    Touch(400, 20, false);  // lifted outside
    EXPECT_EQ(s_Taps.size(), 1u);
    // The lift outside ended the press, so a further update without a touch inside the button has
    // nothing to release.
    Touch(50, 280, false);
    EXPECT_EQ(s_Taps.size(), 1u);
    window.Close();
    EXPECT_TRUE(m_Engine.Gui().GetActiveWindows().empty());
}

TEST_F(GuiTest, ClosingFromATapWaitsForTheEndOfTheUpdate)
{
    KestGuiButton first, second;
    first.SetTapFunction(RecordTap, 1);
    second.SetTapFunction(RecordTap, 2);
    first.SetText("One");
    second.SetText("Two");
    // Both windows cover the whole screen, so one touch reaches both buttons.
    KestGuiWindow a(0, 0, 480, 320), b(0, 0, 480, 320);
    a.m_Root = &first;
    b.m_Root = &second;
    a.Open();
    b.Open();
    // The first window closes itself from inside its own button's callback, while the GUI is still
    // going through its windows.
    s_CloseOnTap = &a;
    Touch(100, 100, true);
    Touch(100, 100, false);
    ASSERT_EQ(s_Taps.size(), 2u);  // the second window was still updated
    EXPECT_EQ(s_Taps[0].context, 1);
    EXPECT_EQ(s_Taps[1].context, 2);
    EXPECT_EQ(m_Engine.Gui().GetActiveWindows(), std::vector<KestGuiWindow*>({&b}));
    s_CloseOnTap = nullptr;
    b.Close();
}

TEST_F(GuiTest, ATouchHeldWhenTheWindowOpensTapsNothing)
{
    KestGuiButton button;
    button.SetText("Go");
    button.SetTapFunction(RecordTap, 3);
    KestGuiWindow window(0, 0, 480, 320);
    window.m_Root = &button;
    // Set before Open, with the touch already down, so the press that was under way is ignored
    // until it is lifted.
    window.m_bSuppressArmed = true;
    s_Touch.down = 1;
    window.Open();
    Touch(100, 100, true);
    Touch(100, 100, true);
    Touch(100, 100, false);
    EXPECT_TRUE(s_Taps.empty());
    // After that lift a new press and release tap as usual.
    Touch(100, 100, true);
    Touch(100, 100, false);
    EXPECT_EQ(s_Taps.size(), 1u);
    window.Close();
}

TEST_F(GuiTest, ContainersStackTheirChildren)
{
    KestGuiButton top, bottom;
    top.SetText("Top");
    bottom.SetText("Bottom line");
    KestGuiContainer column;
    column.AddChild(&top, kGuiAlignCentre);
    column.AddChild(&bottom, kGuiAlignLeft);
    // A column is as wide as its widest child and as high as its children together.
    EXPECT_EQ(column.GetWidth(), std::max(top.GetWidth(), bottom.GetWidth()));
    EXPECT_EQ(column.GetHeight(), top.GetHeight() + bottom.GetHeight());

    top.SetTapFunction(RecordTap, 10);
    bottom.SetTapFunction(RecordTap, 11);
    KestGuiWindow window(0, 0, 480, 320);
    window.m_Root = &column;
    window.Open();
    // A tap in the lower child's rows (from the top: its rows follow the upper child's).
    const float lowerRow = float(top.GetHeight()) + float(bottom.GetHeight()) / 2.0f;
    // The row is measured from the top and Touch takes y from the bottom, hence 320 less the row.
    // x 20 hits the left-aligned lower button whatever its text, as buttons are at least 30 wide.
    Touch(20, 320.0f - lowerRow, true);
    Touch(20, 320.0f - lowerRow, false);
    ASSERT_EQ(s_Taps.size(), 1u);
    EXPECT_EQ(s_Taps[0].context, 11);
    window.Close();
}
} // namespace
