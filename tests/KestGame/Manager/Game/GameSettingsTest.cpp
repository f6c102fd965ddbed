#include "KestGame/Manager/Game/GameSettings.h"

#include "KestEngine/Base/Misc/KestParameterDoc.h"
#include "KestGame/Manager/Game/GameTestGame.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>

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
        float minimum;
        float maximum;
        float step;
        bool isBool;
    };

    void VisitFloat(const TypeId* id, const char* name, const char* description, float* value, float defaultValue,
                    float minimum, float maximum, float step) override
    {
        m_Entries.push_back(Entry{Id(id), name, minimum, maximum, step, false});
        ParameterDumper::VisitFloat(id, name, description, value, defaultValue, minimum, maximum, step);
    }
    void VisitBool(const TypeId* id, const char* name, const char* description, bool* value, bool defaultValue,
                   bool readOnly) override
    {
        m_Entries.push_back(Entry{Id(id), name, 0.0f, 0.0f, 0.0f, true});
        ParameterDumper::VisitBool(id, name, description, value, defaultValue, readOnly);
    }
    static std::string Id(const TypeId* id)
    {
        char text[5];
        FourCCToString(id->code, text);
        return text;
    }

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

TEST_F(GameSettingsTest, PropertyListInOrderAsTheParameterDumperWritesIt)
{
    GameSettings settings;
    settings.m_Gravity = 100.0f;  // the dump shows defaults, not values
    FileHandle handle = m_Main.Open("settings.txt", OpenModeWrite, FileLocationDocuments, 0);
    ASSERT_NE(0, handle);
    RecordingDumper dumper;
    dumper.SetHandle(handle, false);
    settings.VisitProperties(&dumper);
    dumper.Reset();
    m_Main.Close(&handle);

    std::vector<std::string> ids;
    for (const RecordingDumper::Entry& entry : dumper.m_Entries)
        ids.push_back(entry.id);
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
    EXPECT_NE(std::string::npos,
              text.find("\tgrav - Gravity - Gravity - Default: 850.00 - Min: -1000.00f - Max: 10000.00\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\tdcmo - Debug Camera Mode - "));
}

TEST_F(GameSettingsTest, GestureParticlesNeedTheSwitchAndTheGestureMethod)
{
    TestGame game;
    game.RebuildControlMethods();
    ASSERT_EQ(kControlGesture, game.GetControlMethod());
    EXPECT_TRUE(game.m_Settings.ShowGestureParticles());
    game.SetControlMethod(kControlVirtualPad, 0);
    EXPECT_FALSE(game.m_Settings.ShowGestureParticles());
    game.SetControlMethod(kControlGesture, 0);
    game.m_Settings.m_bGestureParticles = false;
    EXPECT_FALSE(game.m_Settings.ShowGestureParticles());
}
}  // namespace
