// The title menu, settings and extras pages with their layouts on a running hunt front end:
// no press counts on the entry frame, 'play' starts a new player's first hunt (one energy
// taken from ten) or only opens the theme select, the settings switch the audio system's
// volumes only, the extras page leaves after its panel has closed, shows the Game Center
// grid that fits and opens the web sites.

#include "FrontEndTestSupport.h"

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/Objects/Achievement/Achievement.h"

namespace
{
const TypeId kPlay('p', 'l', 'a', 'y');
const TypeId kSett('s', 'e', 't', 't');
// The id is built from four characters, so the three-letter name ends in a blank, just as the
// layout below names the button "sfx ".
const TypeId kSfx('s', 'f', 'x', ' ');
const TypeId kMusic('m', 'u', 's', 'i');
const TypeId kDone('d', 'o', 'n', 'e');
const TypeId kClos('c', 'l', 'o', 's');
const TypeId kMakerSite('m', 'k', 's', 'i');

/// The audio system's volumes, kept for the test.
class VolumeAudio : public KestAudio
{
public:
    int Init() override { return 1; }
    int Update(float) override { return 1; }
    void SetMasterVolume(float volume) override { m_Master = volume; }
    float GetMasterVolume() const override { return m_Master; }
    void SetMusicVolume(float volume) override { m_Music = volume; }
    float GetMusicVolume() const override { return m_Music; }
    void SetSfxVolume(float volume) override { m_Sfx = volume; }
    float GetSfxVolume() const override { return m_Sfx; }
    // Each load reports failure and leaves the handle alone, so these tests need no sound files.
    bool LoadMusic(const char*, const char*, KestAudioHandle*) override { return false; }
    bool LoadSfx(const char*, const char*, KestAudioHandle*) override { return false; }
    bool LoadSample(const char*, const char*, KestAudioHandle*) override { return false; }
    void SetListener(const float*, const float*, const float*) override {}
    void GetListener(float*, float*, float*) const override {}
    void ResetLoadTimers() override {}

    // The setters write straight into these fields, so a test can preset a level behind the page's
    // back and read what a press left there.
    float m_Master = 1.0f;
    float m_Music = 1.0f;
    float m_Sfx = 1.0f;
};

// The sound marks are plain nodes here: a sprite without a sheet does not play.
const char kSoundButtons[] = "<scnn Name=\"audi\" numc=\"1\"><scnn Name=\"butt\" numc=\"2\">"
                             "<butt Name=\"sfx \" numc=\"2\"><scnn Name=\"sena\"/><scnn Name=\"sdis\"/></butt>"
                             "<butt Name=\"musi\" numc=\"2\"><scnn Name=\"mena\"/><scnn Name=\"mdis\"/></butt>"
                             "</scnn></scnn>";

// The layouts are written before a front end is pushed, and the sound handles' audio is exchanged
// for m_Audio for as long as a test runs, so volume changes land in fields the test can read.
class DabbetHunterFrontEndMenuPagesTest : public HuntTablesTest
{
protected:
    void AfterSetUp() override
    {
        HuntTablesTest::AfterSetUp();
        WriteAnchor("UI//FrontEnd//Pages//MainMenu", "BottomCenter", "<sion Name=\"slid\"/>");
        WriteAnchor("UI//FrontEnd//Pages//Settings", "MiddleCenter",
                    std::string("<sudn Name=\"scnn\" numc=\"1\">") + kSoundButtons + "</sudn>");
        // The numc of 6 counts the direct children only: three grids, the sound buttons' "audi"
        // node, the "clos" node and the "weap" button. Change it together with the children.
        WriteAnchor("UI//FrontEnd//Pages//Extras", "MiddleCenter",
                    std::string("<sudn Name=\"scnn\" numc=\"6\"><grid Name=\"eios\"/><grid Name=\"eand\"/>"
                                "<grid Name=\"enon\"/>") +
                        kSoundButtons +
                        "<scnn Name=\"clos\" numc=\"1\"><butt Name=\"wclo\"/></scnn><butt Name=\"weap\"/></sudn>");
        // The audio in use is remembered before it is replaced; the other way round, tear-down
        // would put back the test's own object.
        m_PreviousAudio = GetSoundHandleAudio();
        SetSoundHandleAudio(&m_Audio);
    }
    void BeforeTearDown() override
    {
        // The base tears its states down while m_Audio is still installed. The previous audio
        // returns afterwards, because m_Audio is a member and the global pointer must not outlive
        // the fixture.
        HuntTablesTest::BeforeTearDown();
        SetSoundHandleAudio(m_PreviousAudio);
    }

    /// A front end opened on the page, one frame on so that the page takes input.
    DabbetHunterFrontEndState* OpenOn(int page)
    {
        DabbetHunterFrontEndState* frontEnd = PushFrontEnd(page);
        // A page ignores presses on its entry frame, so a single frame would leave the first press
        // of a test without effect.
        Frames(2);
        return frontEnd;
    }
    static KestSceneNode* Find(KestSceneNode* root, const char* name)
    {
        // The first four characters are read one by one, so a name needs all four of them, blanks
        // included. A null root gives null, which lets calls be chained.
        return root ? root->FindChild(TypeId(name[0], name[1], name[2], name[3]), 1, TypeId()) : nullptr;
    }

    VolumeAudio m_Audio;
    KestAudio* m_PreviousAudio = nullptr;
    RecordingOnline m_Online;
};

TEST_F(DabbetHunterFrontEndMenuPagesTest, TitleMenuPressesOnItsEntryFrameDoNothing)
{
    // The front end is pushed directly rather than through OpenOn, because OpenOn would already
    // run past the entry frame this test is about.
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(1);
    FrontEndPageBase* menu = frontEnd->FindPage(kPageMainMenu);
    Press(menu, kSett);
    Frames(1);
    // The ids are listed from the root page upwards: 29 is the root and 1 the title menu. The same
    // press one frame later adds 6, the settings page.
    EXPECT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
    Press(menu, kSett);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 1, 6}), PageIds(frontEnd));
}

TEST_F(DabbetHunterFrontEndMenuPagesTest, PlayStartsANewPlayersFirstHuntTakingOneEnergyOnlyFromTen)
{
    const struct
    {
        int32_t refills;
        // Only a player with exactly ten refills pays in these cases: 10 becomes 9, while 9 stays
        // 9 although the hunt starts as well.
        int32_t after;
    } cases[] = {{10, 9}, {9, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.refills);
        // Both cases share one game, so the states and the level-start flag of the first have to
        // go; a flag left set would make the later check pass without a start.
        m_Game->RemoveAllStates();
        m_Game->SetLevelStartUnderWay(false);
        PlayerInventory* inventory = Inventory(c.refills);
        DabbetHunterFrontEndState* frontEnd = OpenOn(kPageMainMenu);
        Press(frontEnd->FindPage(kPageMainMenu), kPlay);
        // These checks come before the next frame: the energy, the mission group, the level and
        // the start flag are all settled within the press itself.
        EXPECT_EQ(c.after, inventory->GetEnergyRefills());
        EXPECT_EQ(Series(), m_Game->GetMissionManager()->GetCurrentGroup());
        EXPECT_EQ(Story("Swamp", "Bog"), m_Game->GetLevelMgr().GetCurrentLevel());
        EXPECT_TRUE(m_Game->IsLevelStartUnderWay());
        // The front end finishes on its next update.
        Frames(1);
        EXPECT_EQ(nullptr, m_Game->FindFrontEndState());
    }
}

TEST_F(DabbetHunterFrontEndMenuPagesTest, PlayWithNoLevelToStartKeepsTheEnergyAndOpensTheThemeSelect)
{
    PlayerInventory* inventory = Inventory(10);
    // The level list is emptied before the press, so the start finds nothing to run and must fall
    // back without having taken energy.
    m_Game->GetLevelMgr().Clear();
    DabbetHunterFrontEndState* frontEnd = OpenOn(kPageMainMenu);
    Press(frontEnd->FindPage(kPageMainMenu), kPlay);
    EXPECT_EQ(10, inventory->GetEnergyRefills());
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
    Frames(1);
    // Page 11 is the theme select, stacked above the title menu, which stays below it.
    EXPECT_EQ((std::vector<int>{29, 1, 11}), PageIds(frontEnd));
}

TEST_F(DabbetHunterFrontEndMenuPagesTest, PlayAfterACompletedSeriesMissionOnlyOpensTheThemeSelect)
{
    PlayerInventory* inventory = Inventory(10);
    // One completed mission in the series is enough to make the player no longer new. The
    // inventory holds ten refills, the amount at which a first hunt would be charged, so an
    // unchanged ten shows that no hunt was started.
    Series()->GetActiveAchievement(0)->SetComplete(true);
    DabbetHunterFrontEndState* frontEnd = OpenOn(kPageMainMenu);
    Press(frontEnd->FindPage(kPageMainMenu), kPlay);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 1, 11}), PageIds(frontEnd));
    EXPECT_EQ(10, inventory->GetEnergyRefills());
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
}

TEST_F(DabbetHunterFrontEndMenuPagesTest, SettingsSwitchTheVolumesTheGameKeepsAndSaveThemOnDone)
{
    DabbetHunterFrontEndState* frontEnd = OpenOn(kPageSettings);
    FrontEndPageBase* settings = frontEnd->FindPage(kPageSettings);
    // The effects start at half volume to show that the button does not restore an earlier level:
    // any audible volume goes to 0, and the next press gives the full 1.0, not 0.5.
    m_Audio.m_Sfx = 0.5f;
    Press(settings, kSfx);
    // The game settings (what the save keeps) follow the audio system.
    EXPECT_FLOAT_EQ(0.0f, m_Settings.m_SfxVolume);
    EXPECT_FLOAT_EQ(0.0f, m_Audio.m_Sfx);
    // Of the two marks inside the button exactly one plays: "sena" while the sound is on, "sdis"
    // while it is off.
    EXPECT_EQ(kSceneNodePaused, Find(settings, "sena")->GetState());
    EXPECT_EQ(kSceneNodePlaying, Find(settings, "sdis")->GetState());
    Press(settings, kSfx);
    EXPECT_FLOAT_EQ(1.0f, m_Audio.m_Sfx);
    EXPECT_EQ(kSceneNodePlaying, Find(settings, "sena")->GetState());
    EXPECT_EQ(kSceneNodePaused, Find(settings, "sdis")->GetState());
    EXPECT_FLOAT_EQ(1.0f, m_Settings.m_SfxVolume);
    Press(settings, kMusic);
    EXPECT_FLOAT_EQ(0.0f, m_Audio.m_Music);
    EXPECT_FLOAT_EQ(0.0f, m_Settings.m_MusicVolume);

    // The count is taken after the three volume presses, so the single save expected below can
    // only come from leaving the page.
    const int saves = Game()->m_Saves;
    Press(settings, kDone);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29}), PageIds(frontEnd));
    // The changed volumes are saved as the page leaves.
    EXPECT_EQ(saves + 1, Game()->m_Saves);
}

TEST_F(DabbetHunterFrontEndMenuPagesTest, SettingsHideTheTitleMenuBelowThemUntilTheyClose)
{
    // The menu keeps playing under the page, but neither shows nor takes touches through it.
    DabbetHunterFrontEndState* frontEnd = OpenOn(kPageMainMenu);
    FrontEndPageBase* menu = frontEnd->FindPage(kPageMainMenu);
    // The settings page can be found before it is opened, so the same pointer serves through
    // opening and closing.
    FrontEndPageBase* settings = frontEnd->FindPage(kPageSettings);
    EXPECT_TRUE(menu->IsWorldVisible());
    Press(menu, kSett);
    Frames(2);
    ASSERT_EQ((std::vector<int>{29, 1, 6}), PageIds(frontEnd));
    // The menu is hidden through its visibility and not by pausing it, which is why its state and
    // its visibility are checked apart.
    EXPECT_EQ(kSceneNodePlaying, menu->GetState());
    EXPECT_FALSE(menu->IsWorldVisible());
    EXPECT_FALSE(frontEnd->GetRootPage()->IsWorldVisible());
    EXPECT_TRUE(settings->IsWorldVisible());
    Press(settings, kDone);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
    EXPECT_TRUE(menu->IsWorldVisible());
}

TEST_F(DabbetHunterFrontEndMenuPagesTest, ExtrasLeaveAfterThePanelHasClosedOrAtOnceOnDone)
{
    DabbetHunterFrontEndState* frontEnd = OpenOn(kPageExtras);
    FrontEndPageBase* extras = frontEnd->FindPage(kPageExtras);
    PanelSizeTransitionNode* panel = static_cast<DabbetHunterFrontEndPageExtras*>(extras)->GetPanel();
    ASSERT_NE(nullptr, panel);
    // The closing animation can only be observed from a fully open panel, so the test first waits
    // until it is in; a result of -1 fails here.
    ASSERT_GT(FramesUntil([&] { return panel->IsIn(); }), -1);
    const int saves = Saves();
    Press(extras, kClos);
    // The save belongs to the press on 'clos' and does not wait for the page to leave.
    EXPECT_EQ(saves + 1, Saves());
    Frames(1);
    // One frame after the press the extras page, id 3, is still listed. More than two further
    // frames must pass before only the root remains, whereas 'done' below needs just one.
    EXPECT_EQ((std::vector<int>{29, 3}), PageIds(frontEnd));
    const int frames = FramesUntil([&] { return PageIds(frontEnd).size() == 1; });
    EXPECT_GT(frames, 2);

    // The page is opened again through the root, and two frames are run so that it accepts the
    // second press.
    frontEnd->GetRootPage()->RequestPage(kPageExtras);
    Frames(2);
    Press(extras, kDone);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29}), PageIds(frontEnd));
}

TEST_F(DabbetHunterFrontEndMenuPagesTest, ExtrasShowTheGridThatFitsGameCenterAndOpenTheWebSites)
{
    DabbetHunterFrontEndPageExtras* extras = nullptr;
    for (bool authenticated : {false, true})
    {
        SCOPED_TRACE(authenticated);
        m_Game->RemoveAllStates();
        // The sign-in state is set before the page opens, so the page already finds it when it
        // chooses its grid on entry.
        m_Online.SetGameCenterAuthenticated(authenticated);
        DabbetHunterFrontEndState* frontEnd = OpenOn(kPageExtras);
        extras = static_cast<DabbetHunterFrontEndPageExtras*>(frontEnd->FindPage(kPageExtras));
        EXPECT_EQ(authenticated ? kSceneNodePlaying : kSceneNodePaused, extras->GetGrid(0)->GetState());
        // Grid 1 stays paused in both passes; grid 0 plays when signed in and grid 2 when not, so
        // just one of the three is shown.
        EXPECT_EQ(kSceneNodePaused, extras->GetGrid(1)->GetState());
        EXPECT_EQ(authenticated ? kSceneNodePaused : kSceneNodePlaying, extras->GetGrid(2)->GetState());
        EXPECT_EQ(kSceneNodePaused, Find(extras, "weap")->GetState());
    }
    // Addresses recorded so far are dropped, so the list must hold exactly the one opened by the
    // press. The page from the loop's second pass is still alive, since states are removed only at
    // the start of a pass.
    m_Online.m_Urls.clear();
    Press(extras, kMakerSite);
    EXPECT_EQ((std::vector<std::string>{GetFrontEndWebAddress(kMakerSite)}), m_Online.m_Urls);
}
}  // namespace
