// The loading screen: its times, statuses and single save, and the screen chosen from
// "UI//LoadingScreens//Screens.xml".

#include "GameStatesTestSupport.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/LoadingScreen.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace
{
/// A loading screen that counts its saves and shows the named screen.
class CountingScreen : public LoadingScreen
{
public:
    int m_Saves = 0;
    std::string m_Name = "Default";
    bool m_bPending = false;

    bool Load(const char* name) { return LoadScreen(name); }

protected:
    void SaveGame() override { ++m_Saves; }
    bool HasPendingOnlineSubmissions() override { return m_bPending; }
    bool GetScreenName(char* name, size_t size) override
    {
        std::snprintf(name, size, "%s", m_Name.c_str());
        return true;
    }
};

/// A loading screen that leaves the save alone and asks the online services.
class OnlineScreen : public LoadingScreen
{
protected:
    void SaveGame() override {}
};

/// Online services whose device has Game Center or not.
class GameCenterOnline : public KestOnline
{
public:
    bool m_bAvailable = true;

protected:
    bool PlatformIsGameServiceAvailable() override { return m_bAvailable; }
};

/// The online services the states use, for one scope.
struct ScopedStateOnline
{
    explicit ScopedStateOnline(KestOnline* online) : m_Previous(SetStateOnline(online)) {}
    ~ScopedStateOnline() { SetStateOnline(m_Previous); }
    KestOnline* m_Previous;
};

class LoadingScreenTest : public GameStatesTest
{
protected:
    void BeforeTearDown() override
    {
        LoadingScreen::ReleaseSharedResources();
        GameStatesTest::BeforeTearDown();
    }
    void WriteScreens(const std::string& screens)
    {
        Write("UI/LoadingScreens/Screens.xml", "<LoadingScreens>" + screens + "</LoadingScreens>");
    }
};
} // namespace

TEST_F(LoadingScreenTest, ItAsksForTheLoadAtTheMinimumTimeSavesOnceAndGoesOnceLoaded)
{
    // Frames of 1/32 s: the minimum time of 0.1 s is crossed at the fourth update.
    Frame(1.0 / 32.0);
    Frame(1.0 / 32.0);
    ASSERT_EQ(1.0f / 32.0f, GetStateFrameSeconds());
    CountingScreen screen;
    screen.SetActive(true);
    EXPECT_EQ(1, screen.Update());
    EXPECT_EQ(0, screen.m_Saves);  // the first update only draws
    EXPECT_EQ(LoadingScreen::kStatusKeep, screen.GetStatus());
    EXPECT_EQ(1, screen.Update());
    EXPECT_EQ(1, screen.m_Saves);
    EXPECT_EQ(1, screen.Update());
    EXPECT_EQ(0, screen.Update());  // 0.125 s: the owner reads the status
    EXPECT_EQ(LoadingScreen::kStatusReadyToLoad, screen.GetStatus());
    EXPECT_FLOAT_EQ(1.0f, screen.GetColour()[3]);
    screen.SetPlayStarted(true);
    // Without pending online submissions it never lingers.
    EXPECT_EQ(0, screen.Update());
    EXPECT_EQ(LoadingScreen::kStatusDone, screen.GetStatus());
    EXPECT_EQ(1, screen.m_Saves);

    // Within its first three active updates the screen asks to be drawn first (2).
    CountingScreen hidden;
    for (int i = 0; i < 4; ++i)
        hidden.Update();
    EXPECT_EQ(LoadingScreen::kStatusKeep, hidden.GetStatus());
    EXPECT_EQ(1, hidden.m_Saves);

    // Pending submissions hold the screen for up to a second after its times.
    CountingScreen lingering;
    lingering.m_bPending = true;
    lingering.SetActive(true);
    for (int i = 0; i < 3; ++i)
        lingering.Update();
    EXPECT_EQ(0, lingering.Update());
    int held = 0;
    while (lingering.Update() == 1 && held < 100)
        ++held;
    EXPECT_EQ(31, held);
}

TEST_F(LoadingScreenTest, TheLoaderThreadsProgressReachesTheDrawingThreadWhole)
{
    CountingScreen screen;
    // The loader thread reports rising fractions while this thread reads them, as the start
    // of play does with the character catalogue; ThreadSanitizer checks the hand-over.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i <= 2000; ++i)
            screen.SetProgress(float(i) / 2000.0f);
        done = true;
    });
    float last = 0.0f;
    bool risen = true;
    while (!done)
    {
        const float now = screen.GetProgress();
        risen = risen && now >= last && now <= 1.0f;
        last = now;
    }
    loader.join();
    EXPECT_TRUE(risen);
    EXPECT_EQ(1.0f, screen.GetProgress());

    const struct
    {
        float given;
        float kept;
    } cases[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {7.0f, 1.0f}, {std::nanf(""), 0.0f}};
    for (const auto& c : cases)
    {
        screen.SetProgress(c.given);
        EXPECT_EQ(c.kept, screen.GetProgress()) << c.given;
    }
}

TEST_F(LoadingScreenTest, TheScreenIsReadOnceForTheSameNameAndBadFilesAreLogged)
{
    Write("UI/LoadingScreens/Jungle.xml", NodeFile("<scnn Name=\"jung\"/>"));
    Write("UI/LoadingScreens/Default.xml", NodeFile("<scnn Name=\"defa\"/><scnn Name=\"more\"/>"));
    WriteScreens("<!-- screens --><Screen Name=\"Jungle\" File=\"UI/LoadingScreens/NoXmlHere\"/>"
                 "<Screen Name=\"jungle\" File=\"UI/LoadingScreens/Jungle.xml\"/>"
                 "<Screen Name=\"Default\" File=\"UI/LoadingScreens/Default.xml\"/>");
    CountingScreen screen;
    ASSERT_TRUE(screen.Load("JUNGLE"));
    EXPECT_EQ(1, LoadingScreen::GetScreenRoot()->GetChildCount());
    EXPECT_STREQ("jungle", LoadingScreen::GetLastScreenName());  // the last element that matched

    // The same name again keeps what the root holds without reading anything.
    WriteScreens("<Screen Name=\"Jungle\" File=\"UI/LoadingScreens/Default.xml\"/>");
    ASSERT_TRUE(screen.Load("jungle"));
    EXPECT_EQ(1, LoadingScreen::GetScreenRoot()->GetChildCount());

    struct Case
    {
        const char* document;
        const char* message;
    } cases[] = {
        {"<Other><Screen Name=\"A\" File=\"a.xml\"/></Other>", "Could not find root node in XML!"},
        {"<LoadingScreens/>", "Could not find 'Screen' node in XML!"},
    };
    for (const Case& c : cases)
    {
        Write("UI/LoadingScreens/Screens.xml", c.document);
        KestTestLog log;
        EXPECT_FALSE(screen.Load(c.document)) << c.document;
        EXPECT_TRUE(log.Contains(c.message)) << c.document;
    }

    // A name or file longer than 255 characters is refused, never cut to another screen.
    const std::string longName(300, 'J');
    WriteScreens("<Screen Name=\"" + longName + "\" File=\"UI/LoadingScreens/Jungle.xml\"/>");
    KestTestLog log;
    EXPECT_TRUE(screen.Load(longName.substr(0, 255).c_str()));
    EXPECT_EQ(0, LoadingScreen::GetScreenRoot()->GetChildCount());
    EXPECT_TRUE(log.Contains("longer than 255"));
}

TEST_F(LoadingScreenTest, TheSharedSpriteAndRootGoWithTheGame)
{
    KestSceneNode* root = LoadingScreen::GetScreenRoot();
    ASSERT_NE(nullptr, root);
    LoadingScreen::ReleaseSharedResources();
    EXPECT_STREQ("", LoadingScreen::GetLastScreenName());
    // A later game makes a new one.
    EXPECT_NE(nullptr, LoadingScreen::GetScreenRoot());
}

TEST_F(LoadingScreenTest, PendingGameCenterSubmissionsAreSentWhileTheScreenShowsAndLingers)
{
    Frame(1.0 / 32.0);
    Frame(1.0 / 32.0);
    GameCenterOnline online;
    ScopedStateOnline scoped(&online);
    online.SetGameCenterAuthenticated(true);
    ASSERT_TRUE(online.SetAchievementProgress("FirstHunt", 50.0f));
    online.SetSubmissionsPaused(true);
    {
        OnlineScreen screen;
        EXPECT_FALSE(online.AreSubmissionsPaused());
        screen.SetActive(true);
        for (int i = 0; i < 3; ++i)
            screen.Update();
        EXPECT_EQ(0, screen.Update());  // the owner loads
        // Past its times the screen waits for the pending achievement, sending it.
        EXPECT_EQ(1, screen.Update());
        EXPECT_FALSE(online.AreSubmissionsPaused());
        online.UpdateEntries(1.0f / 32.0f);
        ASSERT_TRUE(online.OnAchievementReported(true));
        ASSERT_TRUE(online.AllSubmitted());
        // Everything sent: it goes and holds the submissions again.
        EXPECT_EQ(0, screen.Update());
        EXPECT_TRUE(online.AreSubmissionsPaused());
    }

    // Without Game Center on the device nothing is let run and nothing is waited for.
    online.m_bAvailable = false;
    ASSERT_TRUE(online.SetAchievementProgress("FirstHunt", 80.0f));
    {
        OnlineScreen screen;
        EXPECT_TRUE(online.AreSubmissionsPaused());
        screen.SetActive(true);
        for (int i = 0; i < 3; ++i)
            screen.Update();
        EXPECT_EQ(0, screen.Update());
        EXPECT_EQ(0, screen.Update());
        EXPECT_TRUE(online.AreSubmissionsPaused());
    }
}
