/*
 * Tests the store of leaderboard and achievement entries: its binary file, its progress listeners,
 * the way entries are sent, and the order in which it runs the other services. Progress set by a
 * test makes the entries dirty and pending; UpdateEntries, called once per frame, writes dirty
 * entries to the file and sends pending ones one at a time. A report callback or a timeout then
 * decides the entry's next state. Platform calls end in a recording subclass, and the file lives
 * in a temporary directory, so tests can build and compare it byte by byte.
 */
#include "KestEngine/Base/Online/KestOnline.h"

#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "Support/KestFaultFileSystem.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
/// Records what goes to the platform's game service.
class RecordingOnline : public KestOnline
{
public:
    std::vector<std::string> m_Sent;

protected:
    void PlatformSubmitScore(const char* name, int32_t score) override
    {
        m_Sent.push_back(std::string("score:") + name + "=" + std::to_string(score));
    }
    void PlatformSubmitAchievement(const char* name, float percent) override
    {
        // The percentage is cut to a whole number, so 20.0 is recorded as "ach:b=20".
        m_Sent.push_back(std::string("ach:") + name + "=" + std::to_string(int(percent)));
    }
};

std::string Word(uint32_t value)
{
    std::string out;
    KestPutLE32(out, value);
    return out;
}

// Builds a fixed-width name field. resize fills short text with zero bytes and would cut longer
// text without leaving a terminator.
std::string Padded(const std::string& text, size_t size)
{
    std::string out = text;
    out.resize(size, '\0');
    return out;
}

// memcpy takes the float's bit pattern without breaking aliasing rules: 75.0 is 0x42960000 and is
// stored as 00 00 96 42.
std::string FloatWord(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Word(bits);
}

// Every test starts without a saved file, because the directory is new each time. The file name
// must match the store's own spelling exactly.
class KestOnlineTest : public ::testing::Test
{
protected:
    KestOnlineTest() : m_Files(m_Dir.Path()) {}
    void SetUp() override
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
    }
    void TearDown() override
    {
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
    }
    std::string File() { return KestReadFile(m_Dir / "Achievments.txt"); }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    void WriteFileBytes(const std::string& bytes) { ASSERT_TRUE(KestWriteFile(m_Dir / "Achievments.txt", bytes)); }

    KestTempDir m_Dir;
    KestFaultFileSystem m_Files;
    KestFileSystem* m_Previous = nullptr;
};

TEST_F(KestOnlineTest, TheFileIsWrittenByteExactAndMergesBackUnchanged)
{
    RecordingOnline online;
    EXPECT_TRUE(online.SetAchievementProgress("ach.first", 50.0f));
    ASSERT_TRUE(online.WriteFile());
    // Version 3, no leaderboards, one achievement: a 64-byte name, 50.0 as 00 00 48 42, and state
    // 0. That is 4 + 4 + 4 + 64 + 4 + 4 = 84 bytes.
    const std::string expected =
        Word(3) + Word(0) + Word(1) + Padded("ach.first", 64) + std::string("\x00\x00\x48\x42", 4) + Word(0);
    EXPECT_EQ(84u, File().size());
    EXPECT_EQ(expected, File());
    EXPECT_FALSE(online.IsDirty());

    // A leaderboard record keeps its reserved bytes; an in-flight record comes back pending.
    const std::string reserved = Padded("reserved-bytes-kept", 32);
    // A version 3 leaderboard record is 76 bytes: 32 of name, 32 reserved, then score, state and
    // game mode. Here the score is 500, the state 2 and the game mode 7.
    const std::string file = Word(3) + Word(1) + Padded("board", 32) + reserved + Word(500) + Word(2) + Word(7) +
                             Word(1) + Padded("ach.first", 64) + FloatWord(75.0f) + Word(1);
    WriteFileBytes(file);
    RecordingOnline reader;
    ASSERT_TRUE(reader.MergeFile());
    ASSERT_EQ(1u, reader.GetLeaderboardEntries().size());
    // Compared as raw bytes, because the field contains zeros that a string comparison would stop
    // at.
    EXPECT_EQ(0, std::memcmp(reader.GetLeaderboardEntries()[0].reserved, reserved.data(), 32));
    EXPECT_EQ(7, reader.GetLeaderboardEntries()[0].gameMode);
    ASSERT_EQ(1u, reader.GetAchievementEntries().size());
    EXPECT_EQ(kOnlineEntryPending, reader.GetAchievementEntries()[0].state);
    EXPECT_TRUE(reader.HasPending());
    ASSERT_TRUE(reader.WriteFile());
    std::string back = file;
    // The achievement's state is the last word of the file, and in little-endian order its low
    // byte lies four from the end.
    back[back.size() - 4] = '\0';  // in flight (1) was read as pending (0)
    EXPECT_EQ(back, File());
}

TEST_F(KestOnlineTest, OlderAndBrokenFilesAreWidenedOrRefused)
{
    // Version 2: 72-byte leaderboard records, merged without a game mode, written as version 3.
    WriteFileBytes(Word(2) + Word(1) + Padded("old", 32) + Padded("r", 32) + Word(10) + Word(2) + Word(0));
    RecordingOnline widened;
    ASSERT_TRUE(widened.MergeFile());
    ASSERT_EQ(1u, widened.GetLeaderboardEntries().size());
    // A version 2 record has no game mode, so the entry gets kNone, which the new file stores as
    // 2147483647.
    EXPECT_EQ(LeaderboardEntry::kNone, widened.GetLeaderboardEntries()[0].gameMode);
    ASSERT_TRUE(widened.WriteFile());
    EXPECT_EQ(Word(3) + Word(1) + Padded("old", 32) + Padded("r", 32) + Word(10) + Word(2) + Word(2147483647) +
                  Word(0),
              File());

    // Version 1 is refused with its message and overwritten later.
    WriteFileBytes(Word(1) + Word(0) + Word(0));
    {
        KestTestLog log;
        RecordingOnline refused;
        EXPECT_FALSE(refused.MergeFile());
        EXPECT_TRUE(log.Contains("ERROR: Invalid online file version! Expected 3, found 1"));
        refused.SetAchievementProgress("a", 1.0f);
        // A dirty store is written even though nobody is authenticated. The file's first byte is
        // the low byte of the version, now 3.
        refused.UpdateEntries(0.0f);
        EXPECT_EQ(3u, uint8_t(File()[0]));
    }

    // Counts past the file's end refuse the whole file; a name filling its field reads as 31
    // characters.
    WriteFileBytes(Word(3) + Word(1000) + Padded("x", 76) + Word(0));
    {
        KestTestLog log;
        RecordingOnline bounded;
        // 1000 records of 76 bytes would need 76000 bytes, but only 80 follow the count. The merge
        // fails without leaving any entry behind.
        EXPECT_FALSE(bounded.MergeFile());
        EXPECT_TRUE(bounded.GetLeaderboardEntries().empty());
        EXPECT_TRUE(log.Contains("leaderboard entries it announces"));
    }
    // 32 letters fill the name field and leave no room for a terminator, so the last one is given
    // up.
    WriteFileBytes(Word(3) + Word(1) + std::string(32, 'n') + Padded("", 32) + Word(1) + Word(2) + Word(0) + Word(0));
    RecordingOnline terminated;
    ASSERT_TRUE(terminated.MergeFile());
    EXPECT_EQ(std::string(31, 'n'), terminated.GetLeaderboardEntries()[0].name);
}

TEST_F(KestOnlineTest, AFailedWriteKeepsTheOldFileAndStaysDirty)
{
    RecordingOnline online;
    online.SetAchievementProgress("kept", 10.0f);
    ASSERT_TRUE(online.WriteFile());
    const std::string old = File();
    // Each pass makes a different step of the write fail. Whichever it is, the old file must stay
    // whole and the entries must stay dirty.
    for (int step = 1; step <= 4; ++step)
    {
        // Only rising progress changes an entry, so the value goes up on each pass, from 11 to 14.
        online.SetAchievementProgress("kept", 10.0f + float(step));
        KestTestLog log;
        m_Files.Arm(step);
        EXPECT_FALSE(online.WriteFile()) << step;
        EXPECT_TRUE(log.Contains("ERROR: Failed to write online save file!")) << step;
        EXPECT_EQ(old, File()) << step;
        EXPECT_TRUE(online.IsDirty()) << step;
        m_Files.Arm(0);
    }
    // With the fault disarmed, the dirty flag left by the failures is enough to make this frame
    // write the file.
    online.UpdateEntries(0.0f);  // the next frame tries again
    EXPECT_FALSE(online.IsDirty());
    EXPECT_NE(old, File());
}

// Context shared by both listeners. The online pointer must be set before any progress is
// reported, because FirstListener follows it unchecked.
struct Heard
{
    std::vector<std::string> calls;
    KestOnline* online = nullptr;
};

void FirstListener(void* context, const AchievementEntry* entry, float percent)
{
    Heard* heard = static_cast<Heard*>(context);
    // Told before the entry changes.
    const AchievementEntry* stored = heard->online->FindAchievementEntry(entry->name);
    heard->calls.push_back(std::string("first ") + std::to_string(int(percent)) + " was " +
                           std::to_string(int(stored->progress)));
}

void SecondListener(void* context, const AchievementEntry* entry, float percent)
{
    static_cast<Heard*>(context)->calls.push_back(std::string("second ") + entry->name + " " +
                                                  std::to_string(int(percent)));
}

TEST_F(KestOnlineTest, ListenersHearRisingProgressOnceInRegistrationOrder)
{
    RecordingOnline online;
    Heard heard;
    heard.online = &online;
    EXPECT_TRUE(online.AddProgressListener(&FirstListener, &heard));
    EXPECT_TRUE(online.AddProgressListener(&SecondListener, &heard));
    // The same function with the same context can't be registered twice, so one rise is heard once
    // by each listener.
    EXPECT_FALSE(online.AddProgressListener(&FirstListener, &heard));
    EXPECT_TRUE(online.SetAchievementProgress("hunter", 50.0f));
    // 40 is below the stored 50. The call still returns true, but no listener hears it and the
    // stored progress stays at 50.
    EXPECT_TRUE(online.SetAchievementProgress("hunter", 40.0f));
    EXPECT_EQ((std::vector<std::string>{"first 50 was 0", "second hunter 50"}), heard.calls);
    EXPECT_FLOAT_EQ(50.0f, online.FindAchievementEntry("hunter")->progress);
    EXPECT_TRUE(online.RemoveProgressListener(&FirstListener, &heard));
    EXPECT_FALSE(online.RemoveProgressListener(&FirstListener, &heard));
    EXPECT_FALSE(online.SetAchievementProgress("", 10.0f));
}

TEST_F(KestOnlineTest, EntriesGoOneAtATimeOnceAuthenticatedAndNotPaused)
{
    RecordingOnline online;
    online.SetAchievementProgress("a", 10.0f);
    online.SetAchievementProgress("b", 20.0f);
    // These leaderboards are given a game mode setting but no score, so nothing of theirs is
    // pending.
    online.SetLeaderboardGameMode("with", 3);
    online.SetLeaderboardGameMode("without", LeaderboardEntry::kNone);
    online.UpdateEntries(0.0f);
    EXPECT_TRUE(online.m_Sent.empty());  // not authenticated
    online.SetGameCenterAuthenticated(true);
    online.SetSubmissionsPaused(true);
    online.UpdateEntries(0.0f);
    EXPECT_TRUE(online.m_Sent.empty());
    online.SetSubmissionsPaused(false);
    // A report that matches no entry in flight is answered with false.
    EXPECT_FALSE(online.OnScoreReported(true));  // nothing in flight

    online.UpdateEntries(0.0f);
    EXPECT_EQ((std::vector<std::string>{"ach:b=20"}), online.m_Sent);  // the later one first
    // "b" has not been answered yet, so "a" has to wait although it is pending.
    online.UpdateEntries(1.0f);
    EXPECT_EQ(1u, online.m_Sent.size());  // one at a time
    EXPECT_TRUE(online.OnAchievementReported(true));
    EXPECT_EQ(kOnlineEntrySubmitted, online.FindAchievementEntry("b")->state);
    online.UpdateEntries(0.0f);
    EXPECT_EQ("ach:a=10", online.m_Sent.back());
    // The result is true because the report matched an entry in flight; the failure itself only
    // makes "a" pending again.
    EXPECT_TRUE(online.OnAchievementReported(false));  // failed: sent again
    online.UpdateEntries(0.0f);
    EXPECT_EQ("ach:a=10", online.m_Sent.back());
    // The three are "b", "a" and the repeat of "a".
    EXPECT_EQ(3u, online.m_Sent.size());

    // No answer for more than 20 s of frames: pending again, then sent again.
    online.UpdateEntries(15.0f);
    EXPECT_EQ(kOnlineEntryInFlight, online.FindAchievementEntry("a")->state);
    online.UpdateEntries(6.0f);
    EXPECT_EQ(kOnlineEntryPending, online.FindAchievementEntry("a")->state);
    online.UpdateEntries(0.0f);
    EXPECT_EQ(4u, online.m_Sent.size());
    EXPECT_TRUE(online.OnAchievementReported(true));

    // Nothing left: has-pending clears, and the states reach the file on the next frame.
    online.UpdateEntries(0.0f);
    EXPECT_FALSE(online.HasPending());
    EXPECT_TRUE(online.IsDirty());
    online.UpdateEntries(0.0f);
    EXPECT_FALSE(online.IsDirty());
    // A second store reads the file to show that the submitted state was saved and, unlike
    // in-flight, is kept on loading.
    RecordingOnline reread;
    reread.MergeFile();
    EXPECT_EQ(kOnlineEntrySubmitted, reread.FindAchievementEntry("a")->state);
    // The leaderboards never had a score pending; one without a game mode never goes.
    for (const std::string& sent : online.m_Sent)
        EXPECT_EQ(std::string::npos, sent.find("score:")) << sent;
    // A leaderboard without a pending score doesn't count against this, even if it has no game
    // mode.
    EXPECT_TRUE(online.AllSubmitted());
}

TEST_F(KestOnlineTest, APendingScoreGoesOnlyWithAGameMode)
{
    // Two pending scores, both with state 0, are put in through the file: "with" has game mode 4,
    // while "without" has 2147483647, which means none.
    WriteFileBytes(Word(3) + Word(2) + Padded("with", 32) + Padded("", 32) + Word(900) + Word(0) + Word(4) +
                   Padded("without", 32) + Padded("", 32) + Word(800) + Word(0) + Word(2147483647) + Word(0));
    RecordingOnline online;
    online.MergeFile();
    online.SetGameCenterAuthenticated(true);
    online.UpdateEntries(0.0f);
    EXPECT_EQ((std::vector<std::string>{"score:with=900"}), online.m_Sent);
    EXPECT_TRUE(online.OnScoreReported(true));
    // "without" is the only entry left, and it is passed over on every frame until it gets a game
    // mode.
    online.UpdateEntries(0.0f);
    EXPECT_EQ(1u, online.m_Sent.size());
    EXPECT_FALSE(online.AllSubmitted());  // "without" waits for a game mode
}

// ---------------------------------------------------------------------------
// The services in the Init, Update and Shutdown orders
// ---------------------------------------------------------------------------

std::vector<std::string>* g_Calls = nullptr;

// Does nothing while no list is set, so the services can be used outside the recorded stretch.
void Note(const char* text)
{
    if (g_Calls)
        g_Calls->push_back(text);
}

struct OrderAnalytics : public KestAnalytics
{
    // The comma expression notes the call and then returns true. The base version isn't called, so
    // none of its work runs here.
    bool Init() override { return Note("analytics init"), true; }
    void Shutdown() override { Note("analytics shutdown"); }
};
struct OrderOfferWall : public KestOfferWall
{
    bool Init() override { return Note("offer wall init"), m_bResult; }
    void Shutdown() override { Note("offer wall shutdown"); }
    bool Update() override { return Note("offer wall update"), true; }
    // Lets a test make this service's start fail after the call has been noted.
    bool m_bResult = true;
};
struct OrderPlainNode : public KestPlainNodeService
{
    bool Start() override { return Note("plain start"), true; }
    void Step() override { Note("plain step"); }
    // The online store's Shutdown shows up on this service as the release of its last strong
    // reference, so that hook is what gets noted.
    void OnLastStrongRelease() override { Note("plain release"); }
};
struct OrderContent : public KestContentService
{
    bool Init() override { return Note("content init"), true; }
    void Update() override { Note("content update"); }
};
struct OrderVideo : public KestVideoService
{
    bool Init() override { return Note("video init"), true; }
};
struct OrderFacebook : public KestFacebook
{
    bool Update() override { return Note("facebook update"), true; }
};
struct OrderTwitter : public KestTwitter
{
    bool Update() override { return Note("twitter update"), true; }
};
struct OrderSocial : public KestSocialNode
{
    void Step() override { Note("social step"); }
};

// Points the inherited service pointers at its own members, so no service is created or freed
// separately. C++ destroys these members before the KestOnline part, whose destructor therefore
// runs after they are gone.
class ServiceOnline : public RecordingOnline
{
public:
    ServiceOnline()
    {
        m_Analytics = &analytics;
        m_OfferWall = &offerWall;
        m_PlainNodeService = &plain;
        m_ContentService = &content;
        m_VideoService = &video;
        m_Facebook = &facebook;
        m_Twitter = &twitter;
        m_SocialNode = &social;
    }
    OrderAnalytics analytics;
    OrderOfferWall offerWall;
    OrderPlainNode plain;
    OrderContent content;
    OrderVideo video;
    OrderFacebook facebook;
    OrderTwitter twitter;
    OrderSocial social;
};

TEST_F(KestOnlineTest, ServicesStartStepAndStopInTheirOrder)
{
    std::vector<std::string> calls;
    g_Calls = &calls;
    {
        ServiceOnline online;
        EXPECT_TRUE(online.Init());
        online.Update();
        online.Shutdown();
        // The second service to start now fails: Init must return false but still start the three
        // that follow it.
        online.offerWall.m_bResult = false;
        calls.push_back("--");
        EXPECT_FALSE(online.Init());  // every service still starts
    }
    // The pointer refers to a local list, so it is cleared before the test returns. Doing so after
    // the scope keeps recording on while the store is destroyed.
    g_Calls = nullptr;
    // Updates run in a different order from starts: the social services and the offer wall come
    // first, then the nodes, then content. Shutdown follows the start order, and nothing is noted
    // after the second Init.
    EXPECT_EQ((std::vector<std::string>{"analytics init", "offer wall init", "plain start", "content init",
                                        "video init", "facebook update", "twitter update", "offer wall update",
                                        "social step", "plain step", "content update", "analytics shutdown",
                                        "offer wall shutdown", "plain release", "--", "analytics init",
                                        "offer wall init", "plain start", "content init", "video init"}),
              calls);
}
}  // namespace
