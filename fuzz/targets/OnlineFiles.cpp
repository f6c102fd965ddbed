// The online files of the documents folder: the first byte chooses the file, the rest is
// its content. Each is read as the game reads it, changed as play changes it and written;
// what was written must read back the same.
//   0 "Achievments.txt"    1 "UpdateTable.bin"   2 "CoinsEarned.bin"
//   3 "ServiceSettings.txt" 4 "GameCenter.txt"   5 "UserDefaults.txt"
#include "KestFuzz.h"

#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "KestEngine/Base/Online/UpdateTableDownloader.h"
#include "Platform/GameCenterPlayer.h"
#include "Platform/PlatformUserDefaults.h"
#include "Platform/ServiceSettings.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Aborting makes libFuzzer keep the input as a crash, whereas a plain return would count as a
// pass.
void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "online files: %s\n", what);
        std::abort();
    }
}

/// Submissions go nowhere.
class QuietOnline : public KestOnline
{
protected:
    void PlatformSubmitScore(const char*, int32_t) override {}
    void PlatformSubmitAchievement(const char*, float) override {}
};

// The order must match the cases of the switch at the end, because the same index picks the file
// to write and the function that reads it.
const char* const kFiles[] = {"Achievments.txt", "UpdateTable.bin", "CoinsEarned.bin",
                              "ServiceSettings.txt", "GameCenter.txt", "UserDefaults.txt"};

// Compares entry counts only, not names or progress. The second object starts fresh, so its
// entries can come only from the written file.
void Achievements()
{
    QuietOnline online;
    // The result is ignored because a malformed file is valid input; the changes and the write
    // below then work on whatever was merged.
    online.MergeFile();
    online.SetAchievementProgress("ach.fuzz", 50.0f);
    online.SetLeaderboardGameMode("board", 2);
    if (!online.WriteFile())
        return;
    QuietOnline again;
    Check(again.MergeFile(), "the written achievements file does not merge");
    Check(again.GetAchievementEntries().size() == online.GetAchievementEntries().size(),
          "the written achievements file gives other achievements");
}

void Table()
{
    UpdateTable table;
    if (!table.Load(UpdateTableDownloader::kTableFile))
        return;
    Check(table.Save(UpdateTableDownloader::kTableFile), "a read update table could not be written");
    UpdateTable again;
    Check(again.Load(UpdateTableDownloader::kTableFile), "the written update table does not read");
    Check(again.Entries().size() == table.Entries().size(), "the written update table gives other entries");
}

void Coins()
{
    // No save is called here, so the check relies on AddCoins leaving the total where the second
    // wall's Init finds it.
    KestOfferWall wall;
    wall.Init();
    wall.AddCoins(5);
    const int coins = wall.GetCoins();
    KestOfferWall again;
    again.Init();
    Check(again.GetCoins() == coins, "the written coins read back otherwise");
    again.TakeCoins(1);
}

void Settings()
{
    // Nothing is written back, so this case only exercises the parsing and the getters on whatever
    // Load left.
    ServiceSettings settings;
    settings.Load();
    settings.GetAnalyticsKey();
    settings.GetContentToken();
    settings.GetEventAnalyticsKey();
}

void Player()
{
    GameCenterPlayer& player = GetGameCenterPlayer();
    // The player object outlives one input, so it is reset before use and again at the end to keep
    // records from leaking into the next run.
    player.Reset();
    player.Load();
    if (player.ReportAchievement("ach.fuzz", 25.0f))
    {
        // These are copies, taken before the Reset below, so that the reloaded records have
        // something independent to be compared with.
        const std::map<std::string, float> achievements = player.GetAchievements();
        const std::map<std::string, long long> scores = player.GetScores();
        player.Reset();
        Check(player.Load(), "the written player file does not read");
        Check(player.GetAchievements().size() == achievements.size() && player.GetScores().size() == scores.size(),
              "the written player file gives other records");
    }
    player.Reset();
}

void Defaults()
{
    PlatformUserDefaults& defaults = GetPlatformUserDefaults();
    defaults.Reset();
    defaults.GetBool("FirstRun");
    defaults.SetBool("Fuzzed", true);
    // Drops the value held in memory, so the check below has to find it through what SetBool
    // stored.
    defaults.Reset();
    Check(defaults.GetBool("Fuzzed"), "a written default does not read back");
    defaults.Reset();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    if (size < 1)
        return 0;
    // Any first byte selects a file: 8 gives 8 % 6 = 2, "CoinsEarned.bin".
    const size_t which = data[0] % 6;
    // All six go, not just the chosen one, since files written by an earlier input would make the
    // result depend on run order.
    for (const char* name : kFiles)
        KestFuzzRemoveFile(name);
    KestFuzzWriteFile(kFiles[which], data + 1, size - 1);
    switch (which)
    {
    case 0: Achievements(); break;
    case 1: Table(); break;
    case 2: Coins(); break;
    case 3: Settings(); break;
    case 4: Player(); break;
    default: Defaults(); break;
    }
    return 0;
}
