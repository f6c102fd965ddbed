/*
 * Checks the game settings from four sides: their default values, the layout of the switch array,
 * the property list they present to a visitor, and one query that also depends on the running
 * game. The first three build a GameSettings directly, while the last reads the one inside a
 * TestGame. For the property list, a recording visitor keeps structured entries while its base
 * class writes the text file, so one VisitProperties call yields both the entries and the lines to
 * compare.
 */
#include "KestGame/Manager/Game/GameSettings.h"

#include "KestEngine/Base/Misc/KestParameterDoc.h"
#include "KestGame/Manager/Game/GameTestGame.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
/// The parameter dumper, noting each property's id, name and step as it writes its line.
class RecordingDumper : public ParameterDumper
{
public:
    struct Entry
    {
        std::string id;
        std::string name;
        // The range and step carry meaning for float properties only; VisitBool fills all three
        // with zero, and isBool tells the two kinds apart.
        float minimum;
        float maximum;
        float step;
        bool isBool;
    };

    void VisitFloat(const TypeId* id, const char* name, const char* description, float* value, float defaultValue,
                    float minimum, float maximum, float step) override
    {
        // The entry is noted before the call is passed on with its arguments unchanged, so the
        // base class still writes its line as if nothing were recorded.
        m_Entries.push_back(Entry{Id(id), name, minimum, maximum, step, false});
        ParameterDumper::VisitFloat(id, name, description, value, defaultValue, minimum, maximum, step);
    }
    void VisitBool(const TypeId* id, const char* name, const char* description, bool* value, bool defaultValue,
                   bool readOnly) override
    {
        m_Entries.push_back(Entry{Id(id), name, 0.0f, 0.0f, 0.0f, true});
        ParameterDumper::VisitBool(id, name, description, value, defaultValue, readOnly);
    }
    // Turns the code into text that can be compared: four characters and a terminator fill the
    // five bytes, and the return copies them into a string before the local array ends.
    static std::string Id(const TypeId* id)
    {
        char text[5];
        FourCCToString(id->code, text);
        return text;
    }

    // Entries stay in visiting order, which the property test relies on when it picks them by
    // index.
    std::vector<Entry> m_Entries;
};

class GameSettingsTest : public KestEngineFixture<KestTestGraphics>
{
};

TEST_F(GameSettingsTest, DefaultsOfTheSettings)
{
    GameSettings s;
    EXPECT_FLOAT_EQ(850.0f, s.GetGravity());
    EXPECT_FLOAT_EQ(-1.0f, s.m_GravityDirection[1]);
    EXPECT_FLOAT_EQ(1.0f, s.m_MasterVolume);
    EXPECT_FLOAT_EQ(1.0f, s.m_MusicVolume);
    EXPECT_FLOAT_EQ(1.0f, s.m_SfxVolume);
    EXPECT_TRUE(s.m_bTutorialsEnabled);
    EXPECT_TRUE(s.m_bMusicOn);
    EXPECT_TRUE(s.m_bSaveEnabled);
    EXPECT_TRUE(s.m_bSplashScreens);
    EXPECT_TRUE(s.m_bGestureParticles);
    EXPECT_FALSE(s.m_bCameraZoom);
    EXPECT_FALSE(s.m_bTimingSwitch);
    EXPECT_FALSE(s.m_bControlMethodLock);
    EXPECT_FALSE(s.m_bMusicMuted);
    EXPECT_FALSE(s.m_bInvincibility);
    EXPECT_FLOAT_EQ(108.0f, s.SwipeJumpMinX);
    EXPECT_FLOAT_EQ(365.0f, s.SwipeJumpMinY);
    EXPECT_FLOAT_EQ(123.0f, s.SwipeJumpMaxX);
    EXPECT_FLOAT_EQ(270.0f, s.SwipeJumpMaxY);
    EXPECT_FLOAT_EQ(0.5f, s.GestureHoldTime);
    EXPECT_FLOAT_EQ(0.16f, s.GestureTapTime);
    EXPECT_FLOAT_EQ(0.4f, s.GestureSidewaysThreshold);
    EXPECT_FLOAT_EQ(0.9f, s.GetGestureUpThreshold());
    EXPECT_FLOAT_EQ(-0.7f, s.GestureDownThreshold);
    EXPECT_EQ(0, s.FullScreenGestures);
    EXPECT_EQ(0, s.GestureTapEnabled);
    EXPECT_EQ(55, s.m_LoadingShadowColour[3]);
    EXPECT_EQ(-1, s.m_TuningInts[1]);
    // Both start at zero, a value neither expectation accepts, so an output left unwritten fails
    // the test.
    float first = 0.0f;
    float second = 0.0f;
    s.GetJumpPair(&first, &second);
    EXPECT_FLOAT_EQ(123.0f, first);
    EXPECT_FLOAT_EQ(700.0f, second);
    EXPECT_EQ(25, s.m_Counts[0]);
    EXPECT_TRUE(s.GetDirectStart().IsEmpty());
    EXPECT_TRUE(s.DampRunEntry());
    EXPECT_FALSE(s.RunnerJumpOnce());
    EXPECT_FALSE(s.UseTakeHitVolumes());
}

TEST_F(GameSettingsTest, TheSwitchRunHoldsTheNamedSwitchesAtTheirPositions)
{
    GameSettings s;
    // Stops here on another length, because the table below indexes the run up to position 68, its
    // last element.
    ASSERT_EQ(69, GameSettings::kSwitchRunLength);
    // Positions that start out true. Any position not listed must be false: 12 is expected on, 13
    // off.
    const std::vector<int> on = {11, 12, 19, 20, 21, 22, 48, 50, 51, 52, 53, 67};
    for (int position = 0; position < GameSettings::kSwitchRunLength; ++position)
    {
        const bool expected = std::find(on.begin(), on.end(), position) != on.end();
        EXPECT_EQ(expected, s.m_SwitchRun[position]) << "position " << position;
    }
    // Ties named members to elements of the run by address. Comparing values would prove little,
    // since many switches share the same default; m_bMusicOn must be the very element
    // m_SwitchRun[12].
    const struct
    {
        const bool* named;
        int position;
    } cases[] = {
        {&s.m_bDebugCameraMode, 0},       {&s.m_bCollectableInfo, 1},    {&s.m_bAllGameObjectHandleInfo, 2},
        {&s.m_bAllCharacterInfo, 3},      {&s.m_bGameObjectHandleInfo, 4}, {&s.AirSideKickOnSwipe, 6},
        {&s.DiagonalSwipeAirSpecial, 7},  {&s.UpSwipeAirSpecial, 8},   {&s.HoldForJetPack, 9},
        {&s.m_bMusicOn, 12},              {&s.GestureTapEnabled, 13},  {&s.GestureHoldEnabled, 14},
        {&s.SwipeDoubleJump, 15},         {&s.SlamEnabled, 16},        {&s.DeepFallAirSpecial, 17},
        {&s.FullScreenGestures, 18},      {&s.m_bTimingSwitch, 45},    {&s.m_bTimingBars, 49},
        {&s.m_bGestureParticles, 50},     {&s.m_bSaveEnabled, 51},     {&s.m_bCameraZoom, 62},
        {&s.m_bSwitch4, 63},              {&s.m_bControlMethodLock, 64}, {&s.m_bMusicMuted, 65},
        {&s.m_bSfxMuted, 66},             {&s.m_bSplashScreens, 67},   {&s.m_bInvincibility, 68},
    };
    for (const auto& c : cases)
        EXPECT_EQ(&s.m_SwitchRun[c.position], c.named) << "position " << c.position;
}

TEST_F(GameSettingsTest, PropertyListInOrderAsTheParameterDumperWritesIt)
{
    GameSettings settings;
    settings.m_Gravity = 100.0f;  // the dump shows defaults, not values
    FileHandle handle = m_Main.Open("settings.txt", OpenModeWrite, FileLocationDocuments, 0);
    // Without an open file there is nothing to dump into, so the test ends before the handle is
    // used.
    ASSERT_NE(0, handle);
    RecordingDumper dumper;
    dumper.SetHandle(handle, false);
    settings.VisitProperties(&dumper);
    dumper.Reset();
    // The file is closed before it is read back by path below.
    m_Main.Close(&handle);

    std::vector<std::string> ids;
    for (const RecordingDumper::Entry& entry : dumper.m_Entries)
        ids.push_back(entry.id);
    // The indices used further down follow from this order: 1 is musv, 3 grav, 16 tlmz and 17
    // ivcb.
    EXPECT_EQ((std::vector<std::string>{"dcmo", "musv", "sfxv", "grav", "acif", "acin", "cifl", "cinf", "timb", "tuto",
                                        "gpar", "tlrx", "tlry", "tlrz", "tlmx", "tlmy", "tlmz", "ivcb"}),
              ids);
    const RecordingDumper::Entry& gravity = dumper.m_Entries[3];
    EXPECT_EQ("Gravity", gravity.name);
    EXPECT_FLOAT_EQ(-1000.0f, gravity.minimum);
    EXPECT_FLOAT_EQ(10000.0f, gravity.maximum);
    EXPECT_FLOAT_EQ(10.0f, gravity.step);
    EXPECT_FLOAT_EQ(0.02f, dumper.m_Entries[1].step);
    EXPECT_EQ("TiltRangeMidZ", dumper.m_Entries[16].name);
    EXPECT_TRUE(dumper.m_Entries[17].isBool);

    const std::string text = KestReadFile(m_Dir / "settings.txt");
    // The whole line must match, tab and newline included. It shows 850.00 although m_Gravity was
    // set to 100.
    EXPECT_NE(std::string::npos,
              text.find("\tgrav - Gravity - Gravity - Default: 850.00 - Min: -1000.00f - Max: 10000.00\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\tdcmo - Debug Camera Mode - "));
}

TEST_F(GameSettingsTest, GestureParticlesNeedTheSwitchAndTheGestureMethod)
{
    TestGame game;
    game.RebuildControlMethods();
    // The checks below start from the gesture method, so the test stops if rebuilding did not
    // select it.
    ASSERT_EQ(kControlGesture, game.GetControlMethod());
    EXPECT_TRUE(game.m_Settings.ShowGestureParticles());
    game.SetControlMethod(kControlVirtualPad, 0);
    EXPECT_FALSE(game.m_Settings.ShowGestureParticles());
    // Going back to the gesture method leaves the switch as the only reason for the last answer to
    // be false.
    game.SetControlMethod(kControlGesture, 0);
    game.m_Settings.m_bGestureParticles = false;
    EXPECT_FALSE(game.m_Settings.ShowGestureParticles());
}
}  // namespace
