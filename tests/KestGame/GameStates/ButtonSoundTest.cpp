// The per-button UI sound: a screen's button press asks the game for the sound of that
// button by its id, so a game can give buttons sounds of their own.

#include "GameStatesTestSupport.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/Manager/Game/cGame.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

/// A game that records the buttons it is asked to sound.
class SoundGame : public cGame
{
public:
    void PlayButtonSound(const TypeId& buttonId) override { m_Buttons.push_back(buttonId); }
    std::vector<TypeId> m_Buttons;
};

class ButtonSoundTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        m_Game.reset();
        m_Game.reset(new SoundGame());
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
        Write("UI/LevelWinScreen/WinScreenMiddleCenter.xml",
              NodeFile("<spri Name=\"bgr \" numc=\"1\"><font Name=\"name\"/></spri><sion Name=\"slid\"/>"));
    }
    SoundGame* Game() { return static_cast<SoundGame*>(m_Game.get()); }
};

}  // namespace

TEST_F(ButtonSoundTest, TheLevelCompleteButtonsSoundWithTheirOwnIds)
{
    const TypeId play('p', 'l', 'a', 'y'), retry('r', 'e', 't', 'r'), home('h', 'o', 'm', 'e');
    struct Case
    {
        TypeId button;
        std::vector<TypeId> sounds;
    } cases[] = {
        {play, {play}},
        {retry, {TypeId(), retry}},  // the retry step sounds the default button first
        {home, {home}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(TypeName(c.button).name.CStr());
        Game()->m_Buttons.clear();
        LevelWinState* win = new LevelWinState();
        win->m_bManaged = true;
        win->m_bHeapOwned = true;
        KestStrongRef<LevelWinState> keep(win);
        ASSERT_EQ(1, win->Setup(m_Game->GetCamera(1)));
        EXPECT_EQ(1, win->HandleMessage(&c.button, &ButtonDownMessageId()));
        EXPECT_EQ(c.sounds, Game()->m_Buttons);
    }
}
