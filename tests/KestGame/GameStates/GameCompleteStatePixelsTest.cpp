// The game-complete screen on the real renderer: its two texts in their tint, the title
// around (90, 190) and the smaller subtitle around (110, 130), and gone once it has finished.

#include "ScreenPixelsTestSupport.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/PanelTransitions.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace
{
const TypeId kContinue('c', 'o', 'n', 't');

/// The tint the texts are printed in, allowing for the glyphs' smoothed edges.
bool IsTextTint(const KestRGBA& p)
{
    return std::abs(p.r - 205) <= 3 && std::abs(p.g - 183) <= 3 && std::abs(p.b - 36) <= 3;
}

/// The bounding box of the pixels of the text tint in the rectangle, and how many there are.
struct TintBox
{
    int count = 0;
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};

class GameCompleteStatePixelsTest : public ScreenPixelsTest
{
protected:
    TintBox FindTint(const std::vector<unsigned char>& pixels, int x0, int y0, int x1, int y1)
    {
        TintBox box;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (IsTextTint(Pixel(pixels, x, y)))
                {
                    ++box.count;
                    box.x0 = std::min(box.x0, x);
                    box.x1 = std::max(box.x1, x);
                    box.y0 = std::min(box.y0, y);
                    box.y1 = std::max(box.y1, y);
                }
        return box;
    }
};
} // namespace

TEST_F(GameCompleteStatePixelsTest, TheTitleAndTheSmallerSubtitleAreDrawnInTheirTint)
{
    Write("UI/GameCompleteState/GameCompleteStateMiddleCenter.xml", NodeFile("<sion Name=\"slid\"/>"));
    GameCompleteState* complete = new GameCompleteState();
    ASSERT_EQ(1, complete->Setup());
    m_Game->PushState(complete, kPlaceTop);
    Frame();
    std::vector<unsigned char> pixels = Draw();

    // The title hangs below (90, 190), the subtitle below (110, 130); nothing else has the tint.
    const TintBox all = FindTint(pixels, 0, 0, 480, 320);
    const TintBox title = FindTint(pixels, 0, 150, 480, 200);
    const TintBox subtitle = FindTint(pixels, 0, 95, 480, 140);
    EXPECT_EQ(all.count, title.count + subtitle.count);
    ASSERT_GT(title.count, 500);
    ASSERT_GT(subtitle.count, 300);
    EXPECT_NEAR(92, title.x0, 4);
    EXPECT_LE(title.y1, 190);
    EXPECT_GE(title.y1, 178);
    EXPECT_NEAR(112, subtitle.x0, 4);
    EXPECT_LE(subtitle.y1, 130);
    EXPECT_GE(subtitle.y1, 118);
    // Sixteen characters each: the subtitle at scale 0.8 is four fifths of the title.
    const float widthRatio = float(subtitle.x1 - subtitle.x0) / float(title.x1 - title.x0);
    const float heightRatio = float(subtitle.y1 - subtitle.y0) / float(title.y1 - title.y0);
    EXPECT_NEAR(0.8f, widthRatio, 0.03f);
    EXPECT_NEAR(0.8f, heightRatio, 0.1f);

    // Continue after five seconds; once 'cont' has been released and the screen finished, its
    // texts no longer show (the screen itself waits for its release).
    ASSERT_GE(FramesUntil([&] { return HasPanelArrivedIn(complete->GetContinuePanel()); }, 240), 1);
    complete->HandleMessage(&kContinue, &ButtonReleaseMessageId());
    ASSERT_GE(FramesUntil([&] { return m_Game->FindStateByName("GameComplete") == nullptr; }, 120), 1);
    EXPECT_EQ(0, FindTint(Draw(), 0, 0, 480, 320).count);
}
