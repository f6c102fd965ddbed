// The countdown on the real renderer: its panel stays off screen for the first second and
// comes in with the "3".

#include "ScreenPixelsTestSupport.h"
#include "KestGame/GameStates/CountdownState.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const KestRGBA kCountdownPanel{0, 160, 255, 255};

class CountdownStatePixelsTest : public ScreenPixelsTest
{
protected:
    void AfterSetUp() override
    {
        ScreenPixelsTest::AfterSetUp();
        WriteSolidPng("UI/count.png", 64, 0, 160, 255);
        Write("UI/CountdownState/CountdownStateMiddleCenter.xml",
              NodeFile("<sion Name=\"page\" stat=\"2\" numc=\"1\"><spri Name=\"back\" resr=\"UI/count.png\" stat=\"2\" "
                       "posx=\"-32\" posy=\"-32\" layr=\"1\"/></sion>"));
    }
    int PanelPixels() { return CountPixels(Draw(), 0, 0, 480, 320, [](const KestRGBA& p) { return p == kCountdownPanel; }); }
};
} // namespace

TEST_F(CountdownStatePixelsTest, ThePanelIsOffScreenForTheFirstSecondThenComesIn)
{
    CountdownState* countdown = new CountdownState();
    ASSERT_EQ(1, countdown->Setup());
    m_Game->PushState(countdown, kPlaceTop);
    const double frame = 1.0 / 30.0;
    int framesBeforeThree = 0;
    while (std::string(countdown->GetShownCount()).empty() && framesBeforeThree < 60)
    {
        ASSERT_EQ(0, PanelPixels()) << "frame " << framesBeforeThree;
        Frame(frame);
        ++framesBeforeThree;
    }
    EXPECT_NEAR(30, framesBeforeThree, 2);
    ASSERT_STREQ("3", countdown->GetShownCount());
    // It slides in and rests centred on the screen (the anchor is at 240, 160) before the "2".
    auto atHome = [&] {
        const std::vector<unsigned char> pixels = Draw();
        return Pixel(pixels, 208, 128) == kCountdownPanel && Pixel(pixels, 271, 191) == kCountdownPanel &&
               IsBlack(Pixel(pixels, 207, 127)) && IsBlack(Pixel(pixels, 272, 192));
    };
    EXPECT_GE(FramesUntil(atHome, 29, frame), 0);
    EXPECT_EQ(64 * 64, PanelPixels());
    EXPECT_STREQ("3", countdown->GetShownCount());
}
