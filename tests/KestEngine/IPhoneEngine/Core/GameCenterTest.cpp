// Game Center over the local player file, and the phone's online services on it.

#include "KestEngine/IPhoneEngine/Core/GameCenter.h"

#include "KestEngine/IPhoneEngine/Core/IPhoneOnline.h"
#include "Platform/GameCenterPlayer.h"
#include "Platform/PlatformMainQueue.h"
#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"
#include "Support/KestServiceLogLines.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The player, the main queue, the settings and the main file system are shared by the whole
// process. SetUp gives them a known state and TearDown puts it back, or a login or system version
// from one test would reach the next.
class GameCenterTest : public ::testing::Test
{
protected:
    GameCenterTest() : m_Files(m_Dir.Path()) {}
    void SetUp() override
    {
        m_Files.Init();
        // The previous file system is kept so that TearDown can put it back before m_Files shuts
        // down and its folder goes away.
        m_Previous = SetMainFileSystem(&m_Files);
        GetGameCenterPlayer().Reset();
        GetPlatformMainQueue().Reset();
        m_ServiceLog.Skip();
        GetServiceSettings().SetDefaults();
        SetGameCenter(&m_GameCenter);
        SetGameCenterOnline(&m_Online);
    }
    void TearDown() override
    {
        // Completions a test left queued run now, while m_GameCenter and m_Online are still
        // registered and alive; the pointers are cleared only afterwards.
        GetPlatformMainQueue().RunPending();
        SetGameCenterOnline(nullptr);
        SetGameCenter(nullptr);
        GetGameCenterPlayer().Reset();
        GetServiceSettings().SetDefaults();  // a test's system version stays with it
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
    }
    // Runs one pass of the queue and gives its result. Work posted during a pass can wait for the
    // next one: a login with credentials needs two calls.
    int Pump() { return GetPlatformMainQueue().RunPending(); }

    // The order of these members matters: they are constructed from top to bottom, and both
    // m_Files and m_ServiceLog take their paths from m_Dir.
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestFileSystem* m_Previous = nullptr;
    /// The test's own documents folder's service log, read from where SetUp left it.
    KestServiceLogLines m_ServiceLog{m_Dir / ServiceLog::GetFileName()};
    GameCenter m_GameCenter;
    IPhoneOnline m_Online;
};

TEST_F(GameCenterTest, AvailabilityComparesTheSystemVersionPartByPart)
{
    const struct
    {
        const char* version;
        // The limit is 4.1. Parts compare as numbers, so 4.10 passes (10 is more than 1), and an
        // absent part counts as 0, so plain 4 means 4.0 and fails.
        int available;
    } cases[] = {{"4.1", 1}, {"4.0.2", 0}, {"10.0", 1}, {"4.1.0", 1}, {"4", 0}, {"4.10", 1}, {"3.9.9", 0}};
    for (const auto& c : cases)
    {
        GetServiceSettings().Set("SystemVersion", c.version);
        EXPECT_EQ(c.available, IsGameCenterAvailable()) << c.version;
    }
    // Unavailable: the login only reports 0.
    GetServiceSettings().Set("SystemVersion", "4.0.2");
    // Set to true first, so that the false read below has to come from the login's report and not
    // from the starting state.
    m_Online.SetGameCenterAuthenticated(true);
    // The result is 1 even when Game Center is unavailable, so it does not tell whether a player
    // logged in. The report is made within the call, which is why the queue stays empty.
    EXPECT_EQ(1, GameCenterLogin());
    EXPECT_FALSE(m_Online.IsPlayerAuthenticated());
    EXPECT_EQ(0u, GetPlatformMainQueue().GetPendingCount());
    EXPECT_FALSE(m_GameCenter.IsHostViewShown());
}

TEST_F(GameCenterTest, LoginLoadsThePlayersAchievementsAndFollowsAuthenticationChanges)
{
    // Each record is one line: its kind, the identifier, then the value, with blanks between them.
    // Achievements hold a percentage, scores a whole number.
    ASSERT_TRUE(KestWriteFile(m_Dir / "GameCenter.txt", "achievement ach.done 100.000000\nscore grp.Best 7\n"));
    EXPECT_EQ(1, GameCenterLogin());
    EXPECT_FALSE(m_Online.IsPlayerAuthenticated());  // the answer comes after the call
    Pump();
    EXPECT_TRUE(m_Online.IsPlayerAuthenticated());
    EXPECT_FLOAT_EQ(100.0f, m_GameCenter.GetAchievementsDictionary().at("ach.done"));
    EXPECT_TRUE(m_GameCenter.IsObservingAuthentication());
    GetGameCenterPlayer().SetAuthenticated(false);
    // The handler is called by hand; it reads the player's state again and passes the change on to
    // the online object.
    m_GameCenter.AuthenticationChanged();
    EXPECT_FALSE(m_Online.IsPlayerAuthenticated());
}

TEST_F(GameCenterTest, IdentifiersThatCannotBeWrittenWholeAreRefusedAndLongOnesStayWhole)
{
    GameCenterPlayer& player = GetGameCenterPlayer();
    KestTestLog log;
    // A zero byte in a stored record: that record is skipped, the next one is read.
    ASSERT_TRUE(KestWriteFile(m_Dir / "GameCenter.txt", std::string("achievement ach.a\0b 50.0\nscore grp.Best 7\n", 42)));
    // Load succeeds although one record was unusable: a bad record costs only itself, not the
    // whole file.
    ASSERT_TRUE(player.Load());
    EXPECT_TRUE(player.GetAchievements().empty());
    EXPECT_EQ(1u, player.GetScores().size());
    EXPECT_TRUE(log.Contains("zero byte"));

    // The explicit length 7 keeps the zero byte and the y after it; built from a plain C string,
    // the identifier would end at "ach.x". A newline is just as bad, since it would split the
    // record into two lines.
    for (const std::string& bad : {std::string("ach.x\0y", 7), std::string("ach.x\ny")})
    {
        EXPECT_FALSE(player.ReportAchievement(bad, 100.0f));
        EXPECT_FALSE(player.ReportScore(bad, 9));
    }
    EXPECT_TRUE(player.GetAchievements().empty());
    EXPECT_TRUE(log.Contains("cannot be stored whole"));

    // An identifier longer than any line buffer keeps its record and the next one apart.
    const std::string longId = "ach." + std::string(600, 'x');
    ASSERT_TRUE(player.ReportAchievement(longId, 25.0f));
    ASSERT_TRUE(player.ReportAchievement("ach.z", 75.0f));
    const std::string file = KestReadFile(m_Dir / "GameCenter.txt");
    EXPECT_NE(std::string::npos, file.find("achievement " + longId + " 25.000000\n")) << file;
    // Reset empties the records in memory but leaves the file, so the values checked below can
    // only have come from disk.
    player.Reset();
    ASSERT_TRUE(player.Load());
    ASSERT_EQ(2u, player.GetAchievements().size());
    EXPECT_FLOAT_EQ(25.0f, player.GetAchievements().at(longId));
    EXPECT_FLOAT_EQ(75.0f, player.GetAchievements().at("ach.z"));
    // The score from the first Load has survived two achievement reports and a reload: writing an
    // achievement keeps the other records in the file.
    EXPECT_EQ(7, player.GetScores().at("grp.Best"));
}

TEST_F(GameCenterTest, ALoginWithCredentialsShowsAndRemovesTheHostViewAndAnErrorReportsZero)
{
    GetGameCenterPlayer().SetLoginMode(GameCenterPlayer::kLoginNeedsCredentials);
    GameCenterLogin();
    Pump();
    // The first pass only puts up the login screen, with the player still logged out. The second
    // pass completes the login and takes the host view down again.
    EXPECT_TRUE(m_GameCenter.IsHostViewShown());
    EXPECT_TRUE(m_GameCenter.IsLoginScreenShown());
    EXPECT_FALSE(m_Online.IsPlayerAuthenticated());
    Pump();
    EXPECT_FALSE(m_GameCenter.IsHostViewShown());
    EXPECT_TRUE(m_Online.IsPlayerAuthenticated());

    // The online object still says authenticated from the login above, so the false at the end
    // shows that the failed login really reported 0.
    GetGameCenterPlayer().Reset();
    GetGameCenterPlayer().SetLoginMode(GameCenterPlayer::kLoginError);
    KestTestLog log;
    GameCenterLogin();
    Pump();
    EXPECT_TRUE(log.Contains("Error logging into Game Center (no error information)"));
    EXPECT_FALSE(m_Online.IsPlayerAuthenticated());
}

TEST_F(GameCenterTest, ScoresGoUnderTheirNameWithoutBlanksAndAchievementsOnlyOnce)
{
    EXPECT_EQ(1, GameCenterSubmitScore("High Scores", 1, 99, 500));
    EXPECT_EQ(1, GameCenterSubmitScore("High\tScores", 0, 99, 300));
    // The second argument picks the name: 1 puts "grp." in front, 0 leaves the name bare. The
    // space and the tab are both dropped, and the last argument is the score stored.
    EXPECT_EQ(500, GetGameCenterPlayer().GetScores().at("grp.HighScores"));
    EXPECT_EQ(300, GetGameCenterPlayer().GetScores().at("HighScores"));
    SetGameCenter(nullptr);
    EXPECT_EQ(0, GameCenterSubmitScore("High Scores", 1, 0, 1));
    SetGameCenter(&m_GameCenter);
    Pump();

    // The first submission completes the achievement; a second answers at once, sending nothing.
    EXPECT_EQ(1, GameCenterSubmitAchievement("ach.one", 30.0f));
    // The 30 passed in is not what gets stored; the record goes straight to 100.
    EXPECT_FLOAT_EQ(100.0f, GetGameCenterPlayer().GetAchievements().at("ach.one"));
    const std::string file = KestReadFile(m_Dir / "GameCenter.txt");
    // The first submission's completion and log lines are cleared away here, so whatever is found
    // after the second call would be its own doing.
    Pump();
    m_ServiceLog.Skip();
    EXPECT_EQ(1, GameCenterSubmitAchievement("ach.one", 30.0f));
    EXPECT_EQ(0u, GetPlatformMainQueue().GetPendingCount());
    EXPECT_TRUE(m_ServiceLog.Lines().empty());
    EXPECT_EQ(file, KestReadFile(m_Dir / "GameCenter.txt"));
    EXPECT_EQ(0, GameCenterQuery(1, 2, 3, 4));
    EXPECT_EQ(0, GameCenterOpenView1());
    EXPECT_EQ(0, GameCenterOpenView2());
}

TEST_F(GameCenterTest, AnAchievementTravelsFromProgressToSubmittedInBothFiles)
{
    GameCenterLogin();
    Pump();
    ASSERT_TRUE(m_Online.IsPlayerAuthenticated());
    m_Online.SetAchievementProgress("ach.hunter", 50.0f);
    m_Online.Update();  // submits; the completion is posted and run after the call
    EXPECT_FLOAT_EQ(100.0f, GetGameCenterPlayer().GetAchievements().at("ach.hunter"));
    EXPECT_EQ(kOnlineEntrySubmitted, m_Online.FindAchievementEntry("ach.hunter")->state);
    m_Online.Update();
    m_Online.Update();
    const std::string saved = KestReadFile(m_Dir / "Achievments.txt");
    // One entry fills 84 bytes, and its state is read at offset 80.
    ASSERT_EQ(84u, saved.size());
    EXPECT_EQ(2, saved[80]);  // state 2 on disk
    EXPECT_NE(std::string::npos, KestReadFile(m_Dir / "GameCenter.txt").find("achievement ach.hunter 100"));

    // A player file that cannot be written: the completion reports 0, the entry waits again.
    GetGameCenterPlayer().SetWritable(false);
    m_Online.SetAchievementProgress("ach.second", 10.0f);
    m_Online.Update();
    EXPECT_EQ(kOnlineEntryPending, m_Online.FindAchievementEntry("ach.second")->state);
    GetGameCenterPlayer().SetWritable(true);
    // The progress is not set again: the entry that went back to pending is sent by the next
    // Update on its own.
    m_Online.Update();
    EXPECT_EQ(kOnlineEntrySubmitted, m_Online.FindAchievementEntry("ach.second")->state);
}

TEST_F(GameCenterTest, ViewControllersAcceptLandscapeRightOnlyAndLogEachQuestion)
{
    AchievementsViewController achievements;
    LeaderboardViewController leaderboard;
    ThirdPartyViewController thirdParty;
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        EXPECT_EQ(orientation == 3, achievements.ShouldAutorotateToInterfaceOrientation(orientation));
        EXPECT_EQ(orientation == 3, leaderboard.ShouldAutorotateToInterfaceOrientation(orientation));
        EXPECT_EQ(orientation == 3, thirdParty.ShouldAutorotateToInterfaceOrientation(orientation));
    }
    // Three controllers asked about four orientations make 12 lines, so refusals are logged as
    // well as the one accepted orientation.
    EXPECT_EQ(12u, m_ServiceLog.Lines().size());
    EXPECT_TRUE(m_ServiceLog.Contains("ThirdPartyViewController asked for orientation 3 (LandscapeRight): YES"));
}

TEST_F(GameCenterTest, TheServiceClassesAnswerTheirTypeIdsAndFixedValues)
{
    const struct
    {
        const TypeId* type;
        const char* code;
    } cases[] = {
        {m_Online.GetType(), "ionl"},
        {m_Online.GetOnlineService().GetType(), "iosm"},
        {m_Online.GetAnalytics()->GetType(), "iana"},
        {m_Online.GetOfferWall()->GetType(), "iofw"},
        {m_Online.GetFacebook()->GetType(), "ipfb"},
        {m_Online.GetTwitter()->GetType(), "itwi"},
        {m_Online.GetContentService()->GetType(), "icpl"},
        {m_Online.GetVideoService()->GetType(), "ivdo"},
        {m_Online.GetVideoAds().GetType(), "ivad"},
        {m_Online.GetNotificationService()->GetType(), "ipno"},
        {IPhoneSocialNode::StaticType(), "ioso"},
        {IPhoneReservedNode::StaticType(), "irsn"},
    };
    for (const auto& c : cases)
    {
        // The pointer is checked before the next line reads through it; a null ends the test here.
        ASSERT_NE(nullptr, c.type) << c.code;
        EXPECT_EQ(TypeId(c.code[0], c.code[1], c.code[2], c.code[3]), *c.type) << c.code;
    }
    EXPECT_FALSE(m_Online.GetOfferWall()->Show());
    EXPECT_TRUE(m_Online.ArePushNotificationsSupported());
    EXPECT_EQ(0, m_Online.DownloadFile("http://127.0.0.1/x", "x"));
    IPhoneQaService qa;
    EXPECT_EQ(7, qa.Query(7));
    // A type id has four characters, so this three-letter code is filled up with a blank.
    EXPECT_EQ(TypeId('i', 'q', 'a', ' '), *qa.GetType());
    IPhoneReservedService reserved;
    EXPECT_EQ(TypeId('i', 'r', 's', 'v'), *reserved.GetType());
    IPhoneFeaturedApp featured;
    EXPECT_EQ(TypeId('p', 'f', 'e', 't'), *featured.GetType());
    EXPECT_EQ(&m_Online.GetIPhoneContentService(), GetPublishedContentService());
    EXPECT_EQ(&m_Online.GetVideoAds(), GetPublishedVideoAds());
}

TEST(IPhoneOnlineLifetime, TheDestructorClearsThePublishedServicePointers)
{
    {
        // No fixture is used, because its own IPhoneOnline member would publish pointers too.
        // Constructing the object is enough to publish, and the inner scope destroys it before the
        // pointers are read again.
        IPhoneOnline online;
        EXPECT_NE(nullptr, GetPublishedContentService());
        EXPECT_NE(nullptr, GetPublishedVideoAds());
    }
    EXPECT_EQ(nullptr, GetPublishedContentService());
    EXPECT_EQ(nullptr, GetPublishedVideoAds());
}

TEST(GameCenterVersions, CompareNumericallyPartByPart)
{
    EXPECT_LT(CompareVersions("4.0.2", "4.1"), 0);
    EXPECT_GT(CompareVersions("10.0", "4.1"), 0);
    // Absent parts count as 0, so a trailing .0 changes nothing and an empty version equals "0".
    EXPECT_EQ(0, CompareVersions("4.1.0", "4.1"));
    EXPECT_EQ(0, CompareVersions("", "0"));
}
}  // namespace
