// The quit confirmation on the real renderer: its panel is on screen once it rests and gone
// once the pop-up has finished.

#include "ScreenPixelsTestSupport.h"
#include "KestGame/GameStates/ConfirmQuitLevelState.h"
#include "KestGame/GameStates/GameStateEnvironment.h"

#include <gtest/gtest.h>

namespace
{
const TypeId kNo('n', 'o', ' ', ' ');
// The colour matches the solid PNG that the fixture writes, so counting pixels equal to it counts
// the panel and nothing else on the black screen.
const KestRGBA kPanel{255, 128, 0, 255};

class ConfirmQuitLevelStatePixelsTest : public ScreenPixelsTest
{
protected:
    void AfterSetUp() override
    {
        ScreenPixelsTest::AfterSetUp();
        // A 64 x 64 orange panel centred on the screen (the middle-centre anchor is at 240, 160).
        WriteSolidPng("UI/panel.png", 64, 255, 128, 0);
        Write("UI/ConfirmQuitLevelState/ConfirmQuitLevelStateMiddleCenter.xml",
              NodeFile("<sion Name=\"page\" numc=\"1\"><spri Name=\"back\" resr=\"UI/panel.png\" "
                       "posx=\"-32\" posy=\"-32\" layr=\"1\"/></sion>"));
    }
    // Compares addresses and never reads through the pointer, so a test may still ask about a
    // pop-up after the game has let go of it.
    bool OnStack(GameState* state)
    {
        for (GameState* each : m_Game->GetStates())
            if (each == state)
                return true;
        return false;
    }
};
} // namespace

TEST_F(ConfirmQuitLevelStatePixelsTest, ThePanelIsDrawnWhileItRestsAndGoneAfterTheFinish)
{
    ConfirmQuitLevelState* popUp = new ConfirmQuitLevelState();
    popUp->Setup(nullptr, nullptr);
    m_Game->PushState(popUp, kPlaceTop);
    ASSERT_NE(nullptr, popUp->GetPanel());
    std::vector<unsigned char> pixels = Draw();
    // Pushing the state has not moved the panel in yet, so a first draw must show none of it.
    EXPECT_EQ(0, CountPixels(pixels, 0, 0, 480, 320, [](const KestRGBA& p) { return p == kPanel; }));

    ASSERT_GE(FramesUntil([&] { return popUp->GetPhase() == 3; }), 1);
    pixels = Draw();
    // At rest the panel covers x 208 to 271 and y 128 to 191, which is 240 and 160 minus 32, 64
    // pixels each way. The first three probes are the centre and two points just inside opposite
    // corners; 205 and 195 lie just outside.
    EXPECT_EQ(kPanel, Pixel(pixels, 240, 160));
    EXPECT_EQ(kPanel, Pixel(pixels, 210, 130));
    EXPECT_EQ(kPanel, Pixel(pixels, 270, 190));
    EXPECT_TRUE(IsBlack(Pixel(pixels, 205, 160))) << Pixel(pixels, 205, 160);
    EXPECT_TRUE(IsBlack(Pixel(pixels, 240, 195))) << Pixel(pixels, 240, 195);
    EXPECT_EQ(64 * 64, CountPixels(pixels, 0, 0, 480, 320, [](const KestRGBA& p) { return p == kPanel; }));

    popUp->HandleMessage(&kNo, &ButtonReleaseMessageId());
    ASSERT_GE(FramesUntil([&] { return !OnStack(popUp); }), 1);
    pixels = Draw();
    // Counts whatever is not black instead of the panel colour, so leftovers of another tint would
    // fail too.
    EXPECT_EQ(0, CountPixels(pixels, 0, 0, 480, 320, [](const KestRGBA& p) { return !IsBlack(p); }));
}
