// The hunt's pause menu on the hunt game with a story level: the level pushes it, its sound and
// music labels, the cycle through the aiming schemes, the contract banner, the button strip.

#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"

#include "HuntGame/Objects/DabbetHunterCamera.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "Support/KestTestImages.h"
#include "HuntGame/GameStates/Hunt/HuntScreenTestSupport.h"
#include "tests/HuntGame/GameStates/Hunt/HuntStatesTestSupport.h"

namespace
{
// Runs the pause menu over a story level and checks what it shows and when. The fixture writes
// layouts holding the node names the tests look for, and `Pause` stacks a World and has the level
// push the menu over it. From there tests send button messages or count frames of 1/32 s, reading
// labels, sprites, panels and objective rows. Contracts, volumes and the aiming scheme are set
// before `Pause`, because the menu fills its texts as it opens.
const TypeId kRelease('r', 'e', 'l', ' ');

class HuntPauseMenuTest : public HuntStatesTest
{
protected:
    void AfterSetUp() override
    {
        HuntStatesTest::AfterSetUp();
        // An opaque white 8 by 8 image, which the banner's sprites and the contract's icon path
        // name as their resource.
        Write("UI/white.png", KestTestImages::MakePng(8, 8, 4, [](uint32_t, uint32_t, uint8_t* out) {
                  out[0] = out[1] = out[2] = out[3] = 255;
              }));
        // This is a file name prefix, not a directory: the first file ends in
        // "PauseMenuMiddleCenter.xml".
        const char* base = "UI//PauseScreen//PauseMenu";
        // Each "numc" is the number of direct children, here three: "audi", "kill" and "mdet".
        // Adding or removing a node means changing its parent's count too. The "kill" part takes
        // both its rows and its count from `HuntScreenTest`, so the two stay in step.
        Write(std::string(base) + "MiddleCenter.xml",
              NodeFile("<sudn Name=\"scnn\" numc=\"3\">"
                       "<scnn Name=\"audi\" numc=\"1\"><scnn Name=\"butt\" numc=\"3\">"
                       "<butt Name=\"sfx \" numc=\"3\"><spri Name=\"sena\"/><spri Name=\"sdis\"/><font Name=\"text\" resr=\"Fonts//Tahoma14.fnt\" stat=\"2\"/></butt>"
                       "<butt Name=\"musi\" numc=\"3\"><spri Name=\"mena\"/><spri Name=\"mdis\"/><font Name=\"text\" resr=\"Fonts//Tahoma14.fnt\" stat=\"2\"/></butt>"
                       "<butt Name=\"ctog\" numc=\"1\"><font Name=\"text\" resr=\"Fonts//Tahoma14.fnt\" stat=\"2\"/></butt></scnn></scnn>"
                       "<scnn Name=\"kill\" numc=\"" + std::to_string(HuntScreenTest::PaneLayoutCount()) + "\">" + HuntScreenTest::PaneLayout() + "</scnn>"
                       "<sion Name=\"mdet\" numc=\"7\"><spri Name=\"unac\" resr=\"UI/white.png\" stat=\"2\"/><spri Name=\"achi\" resr=\"UI/white.png\" stat=\"2\"/><spri Name=\"icon\" resr=\"UI/white.png\" stat=\"2\"/>"
                       "<font Name=\"titl\" resr=\"Fonts//Tahoma14.fnt\" stat=\"2\"/><font Name=\"targ\" resr=\"Fonts//Tahoma14.fnt\" stat=\"2\"/><font Name=\"des0\" resr=\"Fonts//Tahoma14.fnt\" stat=\"2\"/><font Name=\"des1\" resr=\"Fonts//Tahoma14.fnt\" stat=\"2\"/></sion>"
                       "</sudn>"));
        Write(std::string(base) + "BottomCenter.xml",
              NodeFile("<scnn Name=\"scnn\" numc=\"1\"><sion Name=\"slid\" numc=\"3\">"
                       "<sudn Name=\"home\"/><sudn Name=\"play\"/><sudn Name=\"retr\"/></sion></scnn>"));
    }

    /// The story level's pause, as a pause button asks for it, over a World.
    DabbetHunterPauseMenuState* Pause()
    {
        // Each call makes another World, so a test that pauses twice clears the state list in
        // between.
        m_World = new World();
        m_Game->PushState(m_World, kPlaceBottom);
        if (!m_Story->PushPauseState(m_World))
            return nullptr;
        // The level answers only whether it pushed a menu, so the menu is looked up in the game.
        // The cast gives null for a menu of another type, which the callers' ASSERT then catches.
        return NodeCast<DabbetHunterPauseMenuState>(m_Game->FindPauseMenuState());
    }
    /// Frames until the menu takes input; false when its panels never settle.
    bool Settle(DabbetHunterPauseMenuState* menu)
    {
        // The limit of 200 frames is 6.25 s of game time. The check comes before the frame, so a
        // menu that is already settled costs no frame.
        for (int i = 0; i < 200; ++i)
        {
            if (menu->IsInputAllowed())
                return true;
            Frame();
        }
        return false;
    }
    // A missing node counts as not shown, so a false answer does not prove that the node exists.
    static bool Shown(KestSceneNode* node) { return node && node->IsVisible(); }
    /// Creature definitions a kill objective names (its row shows the creature's name).
    void WriteCreatures(const std::vector<std::string>& names)
    {
        std::string catalogue;
        for (const std::string& name : names)
        {
            // Each creature gets its own two files and one catalogue entry whose DirPath leads to
            // them.
            Write("Character/" + name + "/Definition.xml", "<Definition><Params DefaultScore=\"25\"/></Definition>");
            Write("Character/" + name + "/Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
            catalogue += "<Definition Name=\"" + name + "\" DirPath=\"Character/" + name + "/\"/>";
        }
        Write("Character/CharacterDefinitions.xml", "<CharacterDefinitions>" + catalogue + "</CharacterDefinitions>");
        // The loads come after all the files are written. A failed ASSERT leaves only this helper,
        // not the test that called it.
        ASSERT_EQ(1, m_Game->LoadResidentAssets());
        m_Game->GetCharacterResourceManager().LoadDefinitions(names, false);
    }

    World* m_World = nullptr;
};

TEST_F(HuntPauseMenuTest, PausingTheStoryLevelStacksTheHuntMenuUnderTheFrameworksName)
{
    DabbetHunterPauseMenuState* menu = Pause();
    ASSERT_NE(nullptr, menu);
    EXPECT_STREQ("PauseMenu", menu->GetName());
    EXPECT_EQ(menu, m_Game->GetTopState());
    EXPECT_TRUE(menu->BlocksLowerStates());
    EXPECT_NE(nullptr, menu->GetContractPage());
    // The game-screen registry makes one too.
    GameState* screen = CreateGameScreen(*DabbetHunterPauseMenuState::StaticType(), "test", nullptr);
    ASSERT_NE(nullptr, NodeCast<DabbetHunterPauseMenuState>(screen));
    // This menu was never pushed, so no state list holds it and the test deletes it.
    delete screen;
}

TEST_F(HuntPauseMenuTest, TheLabelsAndSpritesFollowTheVolumes)
{
    GameSettings* settings = GetGameSettings();
    ASSERT_NE(nullptr, settings);
    // Zero volume reads as OFF and anything above it here as ON. The values are set before pausing
    // so that the opening menu picks them up.
    settings->m_SfxVolume = 0.0f;
    settings->m_MusicVolume = 0.8f;
    DabbetHunterPauseMenuState* menu = Pause();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("SFX OFF", Text(menu->GetSfxLabel()));
    EXPECT_EQ("MUSIC ON", Text(menu->GetMusicLabel()));
    KestSceneNode* audio = menu->GetContractPage()->FindChild(TypeId('a', 'u', 'd', 'i'), 1, TypeId());
    KestSceneNode* sfx = audio->FindChild(TypeId('s', 'f', 'x', ' '), 1, TypeId());
    // "sena" and "sdis" are alternatives: with the sound off the first is hidden and the second
    // shown, and the reverse after the refresh below.
    EXPECT_FALSE(Shown(sfx->FindChild(TypeId('s', 'e', 'n', 'a'), 0, TypeId())));
    EXPECT_TRUE(Shown(sfx->FindChild(TypeId('s', 'd', 'i', 's'), 0, TypeId())));

    settings->m_SfxVolume = 0.5f;
    settings->m_MusicVolume = 0.0f;
    // The volumes were written straight into the settings, so the open menu has to be told to read
    // them again.
    menu->RefreshSoundIcons();
    EXPECT_EQ("SFX ON", Text(menu->GetSfxLabel()));
    EXPECT_EQ("MUSIC OFF", Text(menu->GetMusicLabel()));
    EXPECT_TRUE(Shown(sfx->FindChild(TypeId('s', 'e', 'n', 'a'), 0, TypeId())));
}

TEST_F(HuntPauseMenuTest, ThirtyControlTogglesBringTheAimingSchemeBack)
{
    m_Story->SetControlScheme(kHuntDefaultControlScheme);
    DabbetHunterPauseMenuState* menu = Pause();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(HuntControlSchemeName(kHuntDefaultControlScheme), Text(menu->GetControlText()));
    // Buttons are taken only once the panels have settled; without this wait the first toggle
    // could be refused.
    ASSERT_TRUE(Settle(menu));
    const TypeId toggle('c', 't', 'o', 'g');
    std::vector<int> seen;
    for (int i = 0; i < kHuntControlSchemeCount; ++i)
    {
        EXPECT_EQ(1, menu->HandleMessage(&toggle, &kRelease));
        // Read from the level, not the menu, to show that a toggle changes the hunt's own scheme.
        // The label has to agree at once, with no frame in between.
        seen.push_back(m_Story->GetControlScheme());
        EXPECT_EQ(HuntControlSchemeName(m_Story->GetControlScheme()), Text(menu->GetControlText()));
    }
    EXPECT_EQ(kHuntDefaultControlScheme, m_Story->GetControlScheme());
    // From default d, entry i holds d + i + 1, wrapped at 30. At i = 29 - d that sum is 30, so the
    // entry is 0.
    EXPECT_EQ(0, seen[29 - kHuntDefaultControlScheme]);  // 29 wraps to 0
    // Toggling must not close the menu or choose a way out of it.
    EXPECT_EQ(PauseMenuState::kStatusOpen, menu->GetStatus());
}

TEST_F(HuntPauseMenuTest, TheBannerNamesTheContractAndShowsAnIconOnlyWithItsPath)
{
    LoadContract("MissionCategory=\"Big Game\" MissionName=\"Shoot two bucks\"");
    DabbetHunterPauseMenuState* menu = Pause();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("Big Game", Text(menu->GetBannerTitle()));
    // The banner switches its parts by node state: an unfinished contract plays the "not achieved"
    // sprite and pauses the other.
    EXPECT_EQ(kSceneNodePlaying, menu->GetNotAchievedSprite()->GetState());
    EXPECT_EQ(kSceneNodePaused, menu->GetAchievedSprite()->GetState());
    // No "MissionIconPath": no icon, no target text.
    EXPECT_EQ(kSceneNodePaused, menu->GetBannerIcon()->GetState());
    EXPECT_EQ(kSceneNodePaused, menu->GetBannerTarget()->GetState());
    // Clears the first World and menu before the second pause; the old `menu` pointer is not used
    // again until it is reassigned.
    m_Game->RemoveAllStates();

    // The same contract with only the icon path added, so the change in the banner can come from
    // nothing else.
    LoadContract("MissionCategory=\"Big Game\" MissionName=\"Shoot two bucks\" MissionIconPath=\"UI/white.png\"");
    menu = Pause();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(kSceneNodePlaying, menu->GetBannerIcon()->GetState());
    EXPECT_EQ(kSceneNodePlaying, menu->GetBannerTarget()->GetState());
}

TEST_F(HuntPauseMenuTest, TheStripShowsTheRowsAtAnEighthOfASecondOpensPlayOnTheNextUpdateThenHomeAndRetry)
{
    // Three objectives that do not accumulate, the buck already shot: a kill row (its creature
    // needs a definition, else the pane leaves the row out) and two target rows.
    WriteCreatures({"DabbetBuck"});
    // CountStored is the target of each objective, the number after the slash in its row: 1, 3 and
    // 2.
    LoadContract("MissionCategory=\"Big Game\" MissionName=\"Shoot a buck\"",
                 "<Condition Name=\"CharacterDeathCondition\" Guid=\"401\" CountStored=\"1\" CharacterName=\"DabbetBuck\"/>"
                 "<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"402\" CountStored=\"3\"/>"
                 "<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"403\" CountStored=\"2\"/>");
    // With nothing remaining the buck objective is done: 1 - 0 gives the "1/1" its row shows
    // later. It is set before the menu opens, and the Guid picks the condition.
    m_Game->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0)->FindConditionByGuid(401)->SetRemainingCount(0);
    DabbetHunterPauseMenuState* menu = Pause();
    ASSERT_NE(nullptr, menu);
    DabbetHunterContractPane& pane = menu->GetContractPane();
    EXPECT_EQ(DabbetHunterContractPane::kModePauseMenu, pane.GetMode());
    EXPECT_FALSE(pane.IsAnimating());
    ContractObjectiveRow* rows[3] = {&pane.GetRow(0), &pane.GetRow(1), &pane.GetRow(2)};
    for (ContractObjectiveRow* row : rows)
        ASSERT_TRUE(row->IsPresent());
    // Three conditions fill rows 0 to 2, and the next row stays absent.
    EXPECT_FALSE(pane.GetRow(3).IsPresent());
    EXPECT_EQ("DabbetBuck", Text(rows[0]->GetTitleText()));
    // The buck is already shot, yet the row starts at zero; the real value appears only when the
    // strip shows the rows.
    EXPECT_EQ("0/1", Text(rows[0]->GetValueText()));
    EXPECT_EQ("0/3", Text(rows[1]->GetValueText()));
    // Open closed the three containers at once.
    EXPECT_TRUE(HasPanelArrivedOut(menu->GetPlayContainer()));
    EXPECT_TRUE(HasPanelArrivedOut(menu->GetHomeContainer()));
    EXPECT_TRUE(HasPanelArrivedOut(menu->GetRetryContainer()));
    EXPECT_EQ(DabbetHunterPauseMenuState::kStripShowRows, menu->GetStripState());
    int frames = 0;
    // The limit of 20 keeps a strip that never advances from hanging the test.
    while (menu->GetStripState() == DabbetHunterPauseMenuState::kStripShowRows && frames < 20)
    {
        Frame();
        ++frames;
    }
    EXPECT_EQ(4, frames);  // 4 x 1/32 s = 0.125 s
    EXPECT_EQ(DabbetHunterPauseMenuState::kStripOpenPlay, menu->GetStripState());
    // Entering the step and starting the slide are separate updates: the strip is at the play
    // step, but the container moves on the next frame.
    EXPECT_FALSE(IsPanelSliding(menu->GetPlayContainer()));
    // The rows are not counted: they all show their current values at once, the first open.
    EXPECT_TRUE(pane.IsAnimating());
    EXPECT_EQ("1/1", Text(rows[0]->GetValueText()));
    EXPECT_EQ("0/3", Text(rows[1]->GetValueText()));
    EXPECT_EQ("0/2", Text(rows[2]->GetValueText()));
    EXPECT_TRUE(Shown(rows[0]->GetOpenView()));
    // Row 1 already has its value text, but its open view stays hidden until its turn.
    EXPECT_FALSE(Shown(rows[1]->GetOpenView()));
    // A row's verdict comes after it opens, so even the finished kill shows no pass mark yet.
    EXPECT_FALSE(Shown(rows[0]->GetPassMark()));
    Frame();
    EXPECT_EQ(DabbetHunterPauseMenuState::kStripEnding, menu->GetStripState());
    EXPECT_FALSE(HasPanelArrivedOut(menu->GetPlayContainer()));
    // Play moves alone first; home and retry have to be still closed at this step.
    EXPECT_TRUE(HasPanelArrivedOut(menu->GetHomeContainer()));
    EXPECT_TRUE(HasPanelArrivedOut(menu->GetRetryContainer()));
    Frame();
    Frame();
    EXPECT_EQ(DabbetHunterPauseMenuState::kStripOver, menu->GetStripState());
    // The ways out of the hunt open after the way back into it.
    EXPECT_FALSE(HasPanelArrivedOut(menu->GetHomeContainer()));
    EXPECT_FALSE(HasPanelArrivedOut(menu->GetRetryContainer()));

    // Each row is revealed as the next opens: the first 0.25 s after the strip showed them,
    // then one every 0.1 s. Frames are counted after the strip's, which counted 1/32 s too.
    EXPECT_FALSE(Shown(rows[1]->GetOpenView()));
    // Holds the frame at which each row opened, -1 while it has not. Row 0 opened with the strip,
    // at frame 0, so the loop watches only the other two.
    int opened[3] = {0, -1, -1};
    // Starts at 4 because three frames have already run since the rows showed. The limit of 40
    // ends the loop if a row never opens.
    for (int frame = 4; frame <= 40 && opened[2] < 0; ++frame)
    {
        Frame();
        for (int row = 1; row < 3; ++row)
            if (opened[row] < 0 && Shown(rows[row]->GetOpenView()))
                opened[row] = frame;
    }
    // The frame that showed the rows counts towards the time as well, so frame 7 is the eighth
    // step.
    EXPECT_EQ(7, opened[1]);  // 8 x 1/32 s = 0.25 s
    // Three frames make only 0.094 s, short of 0.1 s, and the fourth makes 0.125 s: 7 + 4 = 11.
    EXPECT_EQ(11, opened[2]);  // 4 x 1/32 s: the first frame at or past 0.1 s
    // The last row needs the same four frames after opening before its mark is shown and the pane
    // is done.
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_TRUE(pane.IsDone());
    // The kill is done: pass; the targets are not and do not accumulate: fail.
    EXPECT_TRUE(Shown(rows[0]->GetPassMark()));
    EXPECT_FALSE(Shown(rows[0]->GetFailMark()));
    for (int row = 1; row < 3; ++row)
    {
        EXPECT_TRUE(Shown(rows[row]->GetFailMark())) << row;
        EXPECT_FALSE(Shown(rows[row]->GetPassMark())) << row;
        // The progress mark is ruled out too, so a failed row shows one mark and not two.
        EXPECT_FALSE(Shown(rows[row]->GetProgressMark())) << row;
    }
}

TEST_F(HuntPauseMenuTest, PlayResumesTheHuntAndTheMenuLeavesTheStack)
{
    LoadContract("MissionCategory=\"Big Game\" MissionName=\"Shoot a buck\"");
    DabbetHunterPauseMenuState* menu = Pause();
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(Settle(menu));
    const TypeId play('p', 'l', 'a', 'y');
    EXPECT_EQ(1, menu->HandleMessage(&play, &kRelease));
    // The choice is recorded as the message is handled, while the menu itself leaves only after
    // further frames.
    EXPECT_EQ(PauseMenuState::kStatusPlay, menu->GetStatus());
    // Asks the game for the menu instead of using `menu`, which may no longer be valid once the
    // state has left the stack.
    for (int i = 0; i < 200 && m_Game->FindPauseMenuState(); ++i)
        Frame();
    EXPECT_EQ(nullptr, m_Game->FindPauseMenuState());
}
} // namespace
