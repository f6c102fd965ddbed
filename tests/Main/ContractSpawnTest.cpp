// What a hunt brings for the mission or contract it is played for, in the running game: the
// real program on data/, headless, a hand-set clock and touches only.
//
// - Every creature a generated contract asks for comes in its hunt, in numbers that allow the
//   quota within the time, wherever the view stands: for each theme, hundreds of contracts are
//   generated as the bounty board generates them and each is laid on the loaded level's own
//   spawn points as the hunt lays it (the creatures given, the play mode's points enabled).
// - A kill contract of the bounty board, also one the player's save keeps from a generation
//   for a later theme or a theme ahead, is played on its own theme's level, its card shows
//   that theme's picture and the same goals as the briefing and the HUD's tallies, and the
//   hunter completes it with drags of the sights and taps on Fire.
// - A player without saved contracts is offered those of the theme his documents show him in.
// - A player who has completed every theme is offered contracts of the last theme's level, each
//   with a goal above nothing and a gun the shop sells; the creatures each asks for come into
//   view, and its results keep the score the HUD showed.
// - Each creature a series mission asks for comes into view, drawn on the frame, within the
//   first minute of that mission's hunt.
// - The timed hunt opens on the same view at each window size and when played again, and
//   brings its enemies into play with the view held over their first points.

#include "Main/BoardCardSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterOutcomePopUps.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Manager/DabbetHunterContracts.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"
#include "KestGame/GameStates/NoticeState.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// The "Hunting Series" missions of a theme in order: their Guids and level names.
struct SeriesEntry
{
    std::string guid;
    std::string level;
};

std::vector<SeriesEntry> SpawnSeriesOf(int theme)
{
    std::vector<SeriesEntry> entries;
    ForEachSeriesMission(theme, [&](const TiXmlElement* mission) {
        entries.push_back({mission->Attribute("Guid"), mission->Attribute("LevelName") ? mission->Attribute("LevelName") : ""});
    });
    return entries;
}

DabbetHunterStory* SpawnStoryOf(ScriptedHunt& run)
{
    Level* level = run.Game() ? run.Game()->GetLevelMgr().GetCurrentLevel() : nullptr;
    return level ? NodeCast<DabbetHunterStory>(level) : nullptr;
}

// ---------------------------------------------------------------------------
// Generated contracts on the level's spawn points
// ---------------------------------------------------------------------------

/// What the hunt's spawn points can bring of one creature.
struct Supply
{
    std::vector<DabbetHunterSpawnPoint*> points;  // enabled, giving the creature, never crowded out
    int crowded = 0;                              // enabled and giving it, but held back by others
};

/// The enabled points that give the creature. A point that holds back while the level has
/// fewer creatures about than the mode's other points can hold may be kept from making it by
/// creatures the player does not hunt: it does not count.
Supply SupplyOf(const DabbetHunterStory::SpawnPointList& enabled, const TypeName& creature)
{
    int held = 0;
    for (DabbetHunterSpawnPoint* point : enabled)
    {
        int pool = point->m_NumCharactersInPool;
        if (point->m_MaxOfTypeActiveInLevel != -1)
            pool = std::min(pool, point->m_MaxOfTypeActiveInLevel);
        held += pool;
    }
    Supply supply;
    for (DabbetHunterSpawnPoint* point : enabled)
    {
        if (point->GetCharacterToCreateNameId().id != creature.id)
            continue;
        if (point->m_MaxActiveInLevel != -1 && point->m_MaxActiveInLevel < held)
            ++supply.crowded;
        else
            supply.points.push_back(point);
    }
    return supply;
}

/// The fewest of the creature the points can make within the time (each made as soon as the
/// one before it is shot, after the point's delays), over every place the view can stand: a
/// point within the view (and the creature's reach of it) makes nothing.
int LeastMadeInTime(DabbetHunterStory* story, const Supply& supply, float seconds, float viewWidth)
{
    float top = 0.0f, bottom = 0.0f, left = 0.0f, right = 0.0f;
    story->GetWorldBounds(&top, &bottom, &left, &right);
    const float reach = 64.0f;
    int least = -1;
    for (float x = left; x <= std::max(left, right - viewWidth); x += 8.0f)
    {
        int made = 0;
        for (DabbetHunterSpawnPoint* point : supply.points)
        {
            const float at = point->GetWorldPosition()[0];
            if (at > x - reach && at < x + viewWidth + reach)
                continue;
            const float delay = std::max(point->m_SpawnDelay, 0.1f);
            const float left = seconds - point->GetInitialSpawnDelay();
            if (left >= 0.0f)
                made += 1 + int(left / delay);
        }
        least = least < 0 ? made : std::min(least, made);
    }
    return std::max(least, 0);
}

const char* PlayModeName(int32_t mode)
{
    static const char* const kNames[] = {"Default",         "TargetsDefault",      "TargetsDabbet",
                                         "Stampede",        "StampedeEast",        "StampedeWest",
                                         "SeitanFlock",     "SeitanFlockEast",     "SeitanFlockWest",
                                         "SeitanFlockUpper", "SeitanFlockUpperEast", "SeitanFlockUpperWest"};
    return mode >= 0 && mode < 12 ? kNames[mode] : "?";
}

/// The contract's kill quotas: its kill objectives, or for a score objective in a stampede or
/// a flock the kills of the one creature that makes the score.
std::vector<std::pair<TypeName, int>> QuotasOf(Achievement* contract, int32_t playMode, const char* characterToUse,
                                               CharacterResourceManager& definitions)
{
    std::vector<std::pair<TypeName, int>> quotas;
    for (CharacterDeathCondition* condition : contract->GetChildrenOfType<CharacterDeathCondition>())
        quotas.push_back({TypeName(condition->GetCharacterName()), condition->GetTargetCount()});
    const bool stampede = playMode >= 3 && playMode <= 5;
    const bool flock = playMode >= 6;
    for (LevelScoreCondition* condition : contract->GetChildrenOfType<LevelScoreCondition>())
    {
        const char* creature = stampede ? characterToUse : (flock ? "SeitanBird" : nullptr);
        if (!creature || !creature[0])
            continue;
        CharacterDefinition* definition = definitions.FindDefinition(TypeName(creature));
        const int per = definition && definition->m_DefaultScore > 0 ? definition->m_DefaultScore : 1;
        quotas.push_back({TypeName(creature), (condition->GetScore() + per - 1) / per});
    }
    return quotas;
}

/// Seeds far apart for neighbouring numbers (the generator's first draws follow its seed
/// closely).
uint64_t MixedSeed(uint64_t n)
{
    uint64_t z = n + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct ContractBatch
{
    int theme;
    int seriesDone;  // series missions done in the player's documents (the hunt played)
};

TEST(ContractSpawnTest, EveryGeneratedContractsCreaturesComeInItsHuntInNumbersWhereverTheViewStands)
{
    // Each theme's level, loaded by a hunt of its series; the contracts are generated for a
    // player at several places of the series (every band of the creature table).
    const ContractBatch batches[] = {{0, 4}, {1, 0}, {2, 2}, {3, 0}};
    const int kSeriesPlaces[] = {0, 2, 7, 16};
    const int kContractsPerPlace = 80;
    for (const ContractBatch& batch : batches)
    {
        SCOPED_TRACE("theme " + std::to_string(batch.theme));
        ScriptedHunt run;
        // No check looks at the frames: they are not drawn.
        run.SetDrawing(false);
        if (!run.Start([&](const std::string& documents) { WriteSeriesProgress(documents, batch.theme, batch.seriesDone); }))
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
        EnterTheSelectedHunt(run);
        if (HasFatalFailure())
            return;
        DabbetHunterStory* story = SpawnStoryOf(run);
        ASSERT_NE(nullptr, story);
        const std::string list = story->GetLevelSet()->GetLevelList()->GetDirectoryName();
        const float seconds = story->GetTimeLimit();
        ASSERT_LT(0.0f, seconds);
        KestGraphics* graphics = GetEngineGraphics();
        float top = 0.0f, bottom = 0.0f, left = 0.0f, right = 0.0f;
        story->GetWorldBounds(&top, &bottom, &left, &right);
        const float viewWidth = (top - bottom) * float(graphics->GetScreenWidth(5)) / float(graphics->GetScreenHeight(5));

        MissionManager* missions = run.Game()->GetMissionManager();
        AchievementGroup* theme = missions->FindGroup(("Theme " + std::to_string(batch.theme)).c_str());
        ASSERT_NE(nullptr, theme);
        AchievementGroup* series = theme->FindSubGroup("Hunting Series");
        AchievementGroup* board = theme->FindSubGroup("Contract Hunt 1/2");
        ASSERT_NE(nullptr, series);
        ASSERT_NE(nullptr, board);
        auto* contract = NodeCast<DabbetHunterGeneratedAchievement>(board->GetAchievement(0));
        ASSERT_NE(nullptr, contract);
        // The contracts of this level: those of a player in this theme, and (from the second
        // theme on) those of a player in the theme before it, which every third seed plays a
        // theme ahead once two of its series missions are done.
        std::vector<Achievement*> own, before;
        series->ForEachAchievement([&](Achievement* a) { own.push_back(a); });
        if (batch.theme > 0)
            missions->FindGroup(("Theme " + std::to_string(batch.theme - 1)).c_str())
                ->FindSubGroup("Hunting Series")
                ->ForEachAchievement([&](Achievement* a) { before.push_back(a); });
        std::vector<Achievement*> all = own;
        all.insert(all.end(), before.begin(), before.end());
        std::vector<bool> wasComplete;
        for (Achievement* a : all)
            wasComplete.push_back(a->IsComplete());

        int checked = 0;
        std::map<std::string, int> asked;
        // In the last theme also a player who has completed its series too: every theme's.
        std::vector<int> places(kSeriesPlaces, kSeriesPlaces + 4);
        if (batch.theme == 3)
            places.push_back(int(own.size()));
        for (int ahead = 0; ahead < (batch.theme > 0 ? 2 : 1) && !HasFailure(); ++ahead)
            for (int place : places)
            {
                if (ahead && place < 2)
                    continue;
                for (size_t i = 0; i < own.size(); ++i)
                    own[i]->SetComplete(!ahead && int(i) < place);
                for (size_t i = 0; i < before.size(); ++i)
                    before[i]->SetComplete(!ahead || int(i) < place);
                for (int n = 0; n < kContractsPerPlace; ++n)
                {
                    // A contract generated afresh for this level (not the last one's): every
                    // third seed looks ahead, so the seeds of this level's own contracts are not
                    // of those (the last theme has no theme after it) and the others all are.
                    contract->ClearContract();
                    uint64_t seed = MixedSeed(uint64_t(batch.theme) << 40 | uint64_t(ahead) << 36 |
                                              uint64_t(place) << 20 | uint64_t(n));
                    if (ahead)
                        seed -= seed % 3;
                    else if (batch.theme < 3 && place >= 2 && seed % 3 == 0)
                        ++seed;
                    KestRandom::Seed(seed);
                    ASSERT_TRUE(contract->Generate());
                    // A contract alike to another on the board is drawn again from where the
                    // generator stands: a seed looking the other way plays another level.
                    const uint64_t drawn = contract->GetSeed();
                    const bool looksAhead = ahead ? drawn % 3 == 0 : batch.theme < 3 && place >= 2 && drawn % 3 == 0;
                    if (drawn != seed && looksAhead != bool(ahead))
                        continue;
                    const std::vector<LevelStartCondition*> starts =
                        contract->GetChildrenOfType<LevelStartCondition>();
                    ASSERT_FALSE(starts.empty()) << "\"" << contract->GetMissionName() << "\" has no level";
                    ASSERT_EQ(list, starts[0]->GetListDirName())
                        << "\"" << contract->GetMissionName() << "\" (" << (ahead ? "a theme ahead" : "own theme")
                        << ", series " << place << ")";
                    const std::vector<DabbetHunterLevelAchievementInformation*> info =
                        contract->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
                    ASSERT_FALSE(info.empty());
                    const int32_t mode = info[0]->GetPlayMode();
                    // Each goal above nothing, each creature asked for one of the game's.
                    for (LevelScoreCondition* goal : contract->GetChildrenOfType<LevelScoreCondition>())
                        EXPECT_LT(0, goal->GetScore()) << "\"" << contract->GetMissionName() << "\" (series " << place << ")";
                    for (CharacterDeathCondition* kill : contract->GetChildrenOfType<CharacterDeathCondition>())
                        EXPECT_NE(nullptr, run.Game()->GetCharacterResourceManager().FindDefinition(
                                               TypeName(kill->GetCharacterName())))
                            << "\"" << contract->GetMissionName() << "\" asks for \"" << kill->GetCharacterName() << "\"";
                    if (mode == 1 || mode == 2)
                        continue;  // the range: targets, no creatures
                    story->AssignHuntCreatures(contract, true);
                    const DabbetHunterStory::SpawnPointList* enabled = story->ChoosePlayModeList(mode);
                    ASSERT_NE(nullptr, enabled);
                    ++checked;
                    for (const auto& quota : QuotasOf(contract, mode, info[0]->GetCharacterToUse(),
                                                      run.Game()->GetCharacterResourceManager()))
                    {
                        asked[quota.first.name.CStr()] += 1;
                        const Supply supply = SupplyOf(*enabled, quota.first);
                        const int made = LeastMadeInTime(story, supply, seconds, viewWidth);
                        EXPECT_LE(quota.second, made)
                            << "\"" << contract->GetMissionName() << "\" (" << PlayModeName(mode) << ", "
                            << (ahead ? "a theme ahead, " : "") << "series " << place << "): "
                            << quota.first.name.CStr() << " comes " << made << " times at most in " << seconds
                            << " s wherever the view stands (" << supply.points.size() << " points, "
                            << supply.crowded << " held back by the level's other creatures)";
                    }
                    if (HasFailure() && checked > 5)
                        break;
                }
                if (HasFailure())
                    break;
            }
        for (size_t i = 0; i < all.size(); ++i)
            all[i]->SetComplete(wasComplete[i]);
        EXPECT_LT(kContractsPerPlace, checked) << "too few of the theme's own creature contracts were generated";
        std::string names;
        for (const auto& entry : asked)
            names += entry.first + " " + std::to_string(entry.second) + ", ";
        std::cout << "theme " << batch.theme << ": " << checked << " contracts checked; asked for: " << names << "\n";
        if (HasFailure())
            return;
    }
}

// ---------------------------------------------------------------------------
// Contracts really played: the bounty board's contract hunted to its end
// ---------------------------------------------------------------------------

/// The hunter's shot at the creature, as the rifle's bullet gives it: enough to kill.
void ShootDead(GameCharacter* creature)
{
    static const TypeId kBullet('p', 'r', 'o', 'j');
    World* world = GetGame()->FindWorldState();
    GameCharacter* hunter = world ? world->GetCharacterMgr().FindPlayerCharacter() : nullptr;
    const float* at = creature->GetWorldPosition();
    const Vector2 hit(at[0], at[1]);
    const Vector2 from = hunter ? Vector2(hunter->GetWorldPosition()[0], hunter->GetWorldPosition()[1]) : hit;
    const Vector2 still(0.0f, 0.0f);
    creature->TakeHit(hunter, &kBullet, "SniperRifle", 0, 1000, 1, &from, &hit, &still, 0, nullptr, nullptr);
}

struct PlayedCase
{
    const char* name;
    int theme;       // the theme whose series is open (those before it done)
    int seriesDone;  // its series missions done
    uint64_t seed;   // the game's random numbers (the board's contracts drawn from them)
    // The board's first contract as the player's save keeps it from an earlier generation (none
    // when empty): its level list, the creature and count it asks for and its seed (a seed
    // divisible by 3 is one of a contract looking a theme ahead).
    const char* savedList;
    const char* savedCreature;
    int savedCount;
    uint64_t savedSeed;
};

void PrintTo(const PlayedCase& c, std::ostream* out)
{
    *out << c.name;
}

const PlayedCase kPlayed[] = {
    {"EarlyMeadow", 0, 3, 0x5EED5EEDull, "", "", 0, 0},
    {"LateMeadow", 0, 12, 0x1235ull, "", "", 0, 0},
    {"WoodsAhead", 1, 5, 0x4321ull, "Theme2", "DabbetFourHornedGoat", 3, 3 * 0x5151ull},
    {"CanyonAhead", 2, 9, 0x777ull, "Theme3", "DabbetZebra", 2, 3 * 0x7171ull},
    {"SnowyPeaks", 3, 5, 0x1111ull, "Theme3", "DabbetBoar", 3, 3 * 0x7171ull + 1},
};

/// The player's save of the board's first contract (Guid 152 of the mission table), as a
/// generation for the case's list wrote it.
void WriteSavedContract(const std::string& documents, const PlayedCase& c)
{
    if (!c.savedList[0])
        return;
    const std::string count = std::to_string(c.savedCount);
    WriteSaveFile(documents, "ActiveMissions.xml",
        "<MissionManager "
        "Name=\"ActiveMissionsIdentifier\"><Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"152\" "
        "MissionCategory=\"Contract\" MissionName=\"Kill " + count + " of them\" MissionCompleteText=\"Well done.\" "
        "Number=\"-1\" RandomSeed=\"" + std::to_string(c.savedSeed) + "\">"
        "<Condition Name=\"LevelStartCondition\" Guid=\"0\" ListDirName=\"" + c.savedList + "\" />"
        "<Condition Name=\"CharacterDeathCondition\" Guid=\"77001\" CountStored=\"" + count + "\" Count=\"" + count +
        "\" CharacterName=\"" + c.savedCreature + "\" />"
        "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" PlayMode=\"Default\" "
        "LightingMode=\"Day\" />"
        "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"300\" />"
        "<AchievementActivation Name=\"DabbetHunterWeaponAchievementActivation\" Required=\"true\" "
        "WeaponCategory=\"Sniper Rifle\" />"
        "<AchievementActivation Name=\"PlayerInventoryAchievementActivation\" Required=\"true\" ItemGroup=\"eref\" "
        "ItemName=\"EnergyRefill\" />"
        "</Achievement></MissionManager>");
}

class ContractSpawnPlayTest : public ::testing::TestWithParam<PlayedCase>
{
};

/// The living creature of the kinds nearest to the sights.
bool NearestOfTheKinds(DabbetHunterHUD* hud, const std::set<std::string>& kinds, Vector2* at)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    bool found = false;
    float best = 0.0f;
    for (const std::string& kind : kinds)
    {
        Vector2 middle;
        if (!FindCreatureNear(kind.c_str(), sights, &middle))
            continue;
        const float distance = (middle.x - sights.x) * (middle.x - sights.x) + (middle.y - sights.y) * (middle.y - sights.y);
        if (!found || distance < best)
        {
            best = distance;
            *at = middle;
            found = true;
        }
    }
    return found;
}

/// The kill contract's living creature nearest to the sights whose quota is still open.
bool NearestOpenQuarry(DabbetHunterHUD* hud, Achievement* contract, Vector2* at)
{
    std::set<std::string> open;
    for (CharacterDeathCondition* condition : contract->GetChildrenOfType<CharacterDeathCondition>())
        if (!condition->IsComplete())
            open.insert(condition->GetCharacterName());
    return NearestOfTheKinds(hud, open, at);
}

bool KillsDone(Achievement* contract)
{
    for (CharacterDeathCondition* condition : contract->GetChildrenOfType<CharacterDeathCondition>())
        if (!condition->IsComplete())
            return false;
    return true;
}

/// From the title menu to the theme select's bounty board, its cards showing (the rating offer
/// put off and the board's tutorial passed on the way).
void OpenTheBoard(ScriptedHunt& run)
{
    int32_t energy = 0;
    OpenTheThemeSelect(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    // An offer to rate the game is put off.
    if (run.RunUntil([&]() { return run.TopIs("RateMyAppState"); }, 120))
    {
        run.Frames(30);
        ASSERT_TRUE(run.Tap(&static_cast<NoticeState*>(run.Top())->GetAnchors(), TypeId('l', 'a', 't', 'e')));
        ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("FrontEndStateBase"); }, 300));
        run.Frames(30);
    }
    TapIntoTheBountyBoard(run);
}

TEST_P(ContractSpawnPlayTest, TheBoardsKillContractIsPlayedOnItsThemesLevelShowsOneSetOfGoalsAndCanBeCompleted)
{
    const PlayedCase& c = GetParam();
    ScriptedHunt run(c.seed);
    // No check looks at the frames: they are not drawn.
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) {
            WriteSeriesProgress(documents, c.theme, c.seriesDone);
            WriteSavedContract(documents, c);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    OpenTheBoard(run);
    if (HasFatalFailure())
        return;
    KestSceneNode* anchors = &FrontEnd(run)->GetThemeSelectPage().GetAnchors();

    // A card of kills only: the saved contract's, else one of the player's theme.
    const std::string wanted = c.savedList[0] ? c.savedList : "Theme" + std::to_string(c.theme);
    DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
    KestSceneNode* board = FindNode(anchors, TypeId('m', 'b', 'o', 'u'));
    int chosen = -1;
    std::string offered;
    for (int slot = 0; slot < 3 && chosen < 0; ++slot)
    {
        Achievement* card = page.GetBoard().GetCardMission(slot);
        if (!card)
            continue;
        const std::vector<LevelStartCondition*> starts = card->GetChildrenOfType<LevelStartCondition>();
        const std::string list = starts.empty() ? "" : starts[0]->GetListDirName();
        offered += " \"" + std::string(card->GetMissionName()) + "\" (" + list + ")";
        if (list == wanted && !card->GetChildrenOfType<CharacterDeathCondition>().empty() &&
            card->GetChildrenOfType<LevelScoreCondition>().empty() &&
            card->GetChildrenOfType<ShootingGalleryTargetHitCondition>().empty())
            chosen = slot;
    }
    ASSERT_LE(0, chosen) << "no kill contract of " << wanted << " on the board:" << offered;
    Achievement* contract = page.GetBoard().GetCardMission(chosen);
    const std::string objective = contract->GetMissionName();
    const std::vector<CharacterDeathCondition*> kills = contract->GetChildrenOfType<CharacterDeathCondition>();
    std::vector<int> asked;
    for (CharacterDeathCondition* condition : kills)
        asked.push_back(condition->GetTargetCount());
    ASSERT_NE(nullptr, board);
    ASSERT_LT(chosen, board->GetChildCount());
    const CardShows card = ReadCard(board->GetChild(chosen));
    EXPECT_EQ(asked, card.numbers) << "\"" << objective << "\": the card's counts";

    ASSERT_TRUE(run.TapNode(FindButton(board, TypeId('b', 'u', 't', char('0' + chosen)))));
    DabbetHunterPreHuntState* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    EXPECT_EQ(card.numbers, BriefingGoals(briefing)) << "\"" << objective << "\": the briefing's goals";
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") && Hud(run); }, 300));
    DabbetHunterStory* story = SpawnStoryOf(run);
    ASSERT_NE(nullptr, story);
    MissionManager* missions = run.Game()->GetMissionManager();
    ASSERT_EQ(contract, missions->GetCurrentGroup()->GetActiveAchievement(0)) << "the hunt is not the contract's";
    // Played where its level-start condition is met, and its card showed that theme.
    LevelList* played = story->GetLevelSet()->GetLevelList();
    EXPECT_EQ(wanted, played->GetDirectoryName());
    EXPECT_EQ(run.Game()->GetLevelMgr().GetLevelListIndex(played), card.pictureTheme)
        << "the card's picture is not the played level's theme";
    EXPECT_EQ(run.Game()->GetLevelMgr().GetLevelListIndexByName(wanted.c_str()), card.pictureTheme)
        << "the card's picture is not the theme of the contract's level";
    DabbetHunterHUD* hud = Hud(run);
    run.Frames(30);
    std::vector<int> tallied;
    for (CharacterDeathCondition* condition : kills)
    {
        const std::vector<int> numbers =
            NumbersIn(TextOf(hud->GetTallies().GetCreatureText(TypeName(condition->GetCharacterName()).id)));
        tallied.push_back(numbers.size() == 2 ? numbers[1] : -1);
    }
    EXPECT_EQ(card.numbers, tallied) << "\"" << objective << "\": the HUD tallies' goals";

    // The hunter drags the sights onto the nearest creature the contract still asks for and
    // taps Fire (an empty rifle loads on the tap), until every quota is met or the time is up.
    for (int shot = 0; shot < 600 && run.TopIs("World") && !KillsDone(contract); ++shot)
    {
        Vector2 at;
        if (!NearestOpenQuarry(hud, contract, &at))
        {
            run.Frames(15);
            continue;
        }
        DragSightsTo(run, hud, [&](Vector2* goal) { return NearestOpenQuarry(hud, contract, goal); }, 240,
                     [&]() { return KillsDone(contract); });
        if (KillsDone(contract) || !run.TopIs("World"))
            break;
        run.TapNode(hud->GetFireButton().GetButton());
        run.Frames(20);
    }
    for (Condition* condition : contract->GetChildrenOfType<LevelStartCondition>())
        EXPECT_TRUE(condition->IsComplete()) << "\"" << objective << "\": the level start was not counted";
    for (CharacterDeathCondition* condition : kills)
        EXPECT_TRUE(condition->IsComplete())
            << "\"" << objective << "\": " << condition->GetTargetCount() - condition->GetRemainingCount() << " of "
            << condition->GetTargetCount() << " " << condition->GetCharacterName() << " shot in "
            << story->GetTimeLimit() << " s";
    EXPECT_TRUE(contract->IsComplete()) << "\"" << objective << "\" was not completed";
}

INSTANTIATE_TEST_SUITE_P(BoardContracts, ContractSpawnPlayTest, ::testing::ValuesIn(kPlayed),
                         [](const ::testing::TestParamInfo<PlayedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The board's contracts are the player's: made for the progress his documents show
// ---------------------------------------------------------------------------

struct OfferCase
{
    const char* name;
    int theme;       // the theme whose series is open (those before it done)
    int seriesDone;  // its series missions done: fewer than two, so no contract looks ahead
};

void PrintTo(const OfferCase& c, std::ostream* out)
{
    *out << c.name;
}

const OfferCase kOffers[] = {{"Woods", 1, 0}, {"Canyon", 2, 1}, {"Peaks", 3, 1}};

class ContractSpawnOfferTest : public ::testing::TestWithParam<OfferCase>
{
};

TEST_P(ContractSpawnOfferTest, APlayerWithoutSavedContractsIsOfferedContractsOfHisTheme)
{
    const OfferCase& c = GetParam();
    ScriptedHunt run;
    // No check looks at the frames: they are not drawn.
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) {
            WriteSeriesProgress(documents, c.theme, c.seriesDone);
            ASSERT_FALSE(fs::exists(fs::path(documents) / "ActiveMissions.xml"));
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    OpenTheBoard(run);
    if (HasFatalFailure())
        return;
    // Every card shows the picture of the player's theme.
    KestSceneNode* board = FindNode(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('m', 'b', 'o', 'u'));
    ASSERT_NE(nullptr, board);
    ASSERT_EQ(3, board->GetChildCount()) << "the board shows no three cards";
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ(c.theme, ReadCard(board->GetChild(slot)).pictureTheme)
            << "card " << slot << " shows another theme's contract";
    }
}

INSTANTIATE_TEST_SUITE_P(BoardContracts, ContractSpawnOfferTest, ::testing::ValuesIn(kOffers),
                         [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Each creature a series mission asks for, met early in its hunt
// ---------------------------------------------------------------------------

struct MeetingCase
{
    const char* name;
    int theme;
    const char* mission;   // the series mission played
    const char* creature;  // the definition that must come into view
    const char* art;       // a picture of its art
    bool inView;           // it must come into view (else into play: see the helicopters below)
    bool whileWatching;    // it must come into view while the player watches the opening view
};

void PrintTo(const MeetingCase& c, std::ostream* out)
{
    *out << c.name;
}

const MeetingCase kMeetings[] = {
    {"Dog", 0, "Dogs on the loose", "DabbetDog", "Character/Dabbets/DabbetDog/RunEastSheet.png", true, false},
    {"BeanBurger", 0, "Bean burgers in the grass", "BeanBurger", "Character/Dabbets/BeanBurger/RunEastSheet.png", true, false},
    {"Unicorn", 1, "A unicorn at evening", "DabbetUnicorn", "Character/Dabbets/DabbetUnicorn/RunEastSheet.png", true, false},
    {"Buffalo", 1, "The buffalo of the woods", "DabbetBuffalo", "Character/Dabbets/DabbetBuffalo/RunEastSheet.png", true, false},
    {"RunnerBean", 1, "Runner beans in the leaves", "RunnerBean", "Character/Dabbets/RunnerBean/RunEastSheet.png", true, false},
    {"FourHornedGoat", 2, "A four-horned goat", "DabbetFourHornedGoat",
     "Character/Dabbets/DabbetFourHornedGoat/RunEastSheet.png", true, false},
    {"Zebra", 2, "A zebra at night", "DabbetZebra", "Character/Dabbets/DabbetZebra/RunEastSheet.png", true, false},
    // An egg plant turns and runs from the sights a moment after it comes into view, and hides
    // in the ground soon after: one that came in over the view's edges would turn back before
    // it showed. The player meets them in the view the hunt opens on.
    {"EggPlant", 2, "Egg plants in the rocks", "EggPlant", "Character/Dabbets/EggPlant/RunEastSheet.png", true, true},
    {"Tiger", 3, "The tiger of the peaks", "DabbetTiger", "Character/Dabbets/DabbetTiger/RunEastSheet.png", true, false},
    {"Carrot", 3, "Carrots in the snow", "Carrot", "Character/Dabbets/Carrot/RunEastSheet.png", true, false},
    // The helicopter and its gunner hover above the view the hunt shows (their hovering place
    // is the helicopter's own): what the runner hunt must do is bring them into play early.
    {"Helicopter", 0, "Run the enemy gauntlet", "Heli01", "Character/Enemies/Heli01/MoveSheet.png", false, false},
    {"HelicopterGunner", 0, "Run the enemy gauntlet", "Heli01Gunner", "Character/Enemies/Heli01Gunner/AttackSheet.png",
     false, false},
};

/// The place of the named mission in the theme's series, or -1.
int SeriesPlaceOf(int theme, const std::string& name)
{
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return -1;
    const std::vector<SeriesEntry> series = SpawnSeriesOf(theme);
    int found = -1;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* title = child->Attribute("MissionName");
            const char* guid = child->Attribute("Guid");
            if (title && guid && name == title)
                for (size_t i = 0; i < series.size(); ++i)
                    if (series[i].guid == guid)
                        found = int(i);
            walk(child);
        }
    };
    walk(document.RootElement());
    return found;
}

class MissionCreatureMeetingTest : public ::testing::TestWithParam<MeetingCase>
{
};

/// The mission's hunt from the title menu, watched and swept for its creature (see below).
void MeetTheMissionsCreature(ScriptedHunt& run, const std::string& size, const MeetingCase& c, int place)
{
    SCOPED_TRACE("at " + size + " wide");
    // Only the frames the checks look at are drawn (by LookFor).
    run.SetDrawing(false);
    EnterTheSelectedHunt(run);
    if (::testing::Test::HasFatalFailure())
        return;
    MissionManager* missions = run.Game()->GetMissionManager();
    AchievementGroup* group = missions->GetCurrentGroup();
    ASSERT_NE(nullptr, group);
    ASSERT_NE(nullptr, group->GetActiveAchievement(0));
    ASSERT_STREQ(c.mission, group->GetActiveAchievement(0)->GetMissionName());

    // The player watches the view the hunt opens on for a quarter of a minute, then sweeps the
    // sights from one side of the screen to the other (the view follows them across the
    // level). Once most of a creature of the kind is on the screen, the frame must show it.
    KestCamera* camera = GetGame()->GetCamera(0);
    KestGraphics* graphics = GetEngineGraphics();
    const float width = float(graphics->GetScreenWidth(5));
    const float height = float(graphics->GetScreenHeight(5));
    DabbetHunterHUD* hud = Hud(run);
    ASSERT_NE(nullptr, hud);
    int frame = 0;
    int seenAt = -1;
    auto look = [&]() {
        ++frame;
        if (seenAt >= 0 || frame % 5 != 0)
            return seenAt >= 0;
        // Looking draws the screen, and a drawn frame runs the World's step: a creature may be
        // freed between two looks, so the creatures of the kind are held by weak references.
        std::vector<KestWeakRef<GameCharacter>> ofTheKind;
        for (GameCharacter* creature : ActiveCharacters())
            if (DefinitionNameOf(creature) == c.creature)
                ofTheKind.emplace_back(creature);
        for (KestWeakRef<GameCharacter>& held : ofTheKind)
        {
            GameCharacter* creature = held.Get();
            ScreenBox box;
            if (!creature || !run.ScreenBoxOf(creature, &box, camera))
                continue;
            if (!c.inView)
            {
                seenAt = frame;
                break;
            }
            // Most of it on the screen.
            const float shownWidth = std::min(box.x1, width) - std::max(box.x0, 0.0f);
            const float shownHeight = std::min(box.y1, height) - std::max(box.y0, 0.0f);
            if (shownWidth <= 0.0f || shownHeight <= 0.0f ||
                shownWidth * shownHeight < 0.5f * box.Width() * box.Height())
                continue;
            const DrawnElement drawn = run.LookFor(creature, c.art, camera);
            if (drawn.onScreen && drawn.changed > 0.1 && drawn.matchesArt > 0.3)
            {
                seenAt = frame;
                break;
            }
        }
        return seenAt >= 0;
    };
    const int kMinute = 60 * 30;
    while (frame < 15 * 30 && !look() && run.TopIs("World"))
        run.Frame();
    if (c.whileWatching)
    {
        ASSERT_LE(0, seenAt) << c.creature << " never came into the view \"" << c.mission
                             << "\" opens on while the player watched it for " << frame / 30 << " s";
    }
    for (int sweep = 0; frame < kMinute && seenAt < 0 && run.TopIs("World"); ++sweep)
    {
        const Vector2 side(sweep % 2 == 0 ? 470.0f : 10.0f, 160.0f);
        DragSightsTo(run, hud, [&](Vector2* at) {
            *at = side;
            return frame < kMinute;
        }, 200, look);
    }
    ASSERT_LE(0, seenAt) << c.creature << " never came " << (c.inView ? "into view" : "into play")
                         << " in the first minute of \"" << c.mission << "\"";
    std::cout << size << " wide, \"" << c.mission << "\" (theme " << c.theme << ", series " << place + 1
              << "): " << c.creature              << (c.inView ? " in view" : " in play") << " after " << seenAt / 30 << " s\n";
}

TEST_P(MissionCreatureMeetingTest, TheCreatureComesIntoViewWithinTheFirstMinute)
{
    const MeetingCase& c = GetParam();
    const int place = SeriesPlaceOf(c.theme, c.mission);
    ASSERT_LE(0, place) << "no series mission \"" << c.mission << "\" in theme " << c.theme;
    if (!RunAtEachWindowSize([&](const std::string& documents) { WriteSeriesProgress(documents, c.theme, place); },
                             [&](ScriptedHunt& run, const std::string& size) {
                                 MeetTheMissionsCreature(run, size, c, place);
                             }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

INSTANTIATE_TEST_SUITE_P(EverySeriesCreature, MissionCreatureMeetingTest, ::testing::ValuesIn(kMeetings),
                         [](const ::testing::TestParamInfo<MeetingCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The timed hunt's enemies wherever the view starts
// ---------------------------------------------------------------------------

/// The world's x at the screen's left edge: where the view stands.
float ViewsLeftEdge()
{
    return GetGame()->PixelToWorld(Vector2(0.0f, 0.0f)).x;
}

/// The hunt played again from the pause menu's Again, through the briefing into the running
/// hunt (a fatal failure where a step does not come).
void PlayTheHuntAgain(ScriptedHunt& run)
{
    DabbetHunterHUD* hud = Hud(run);
    ASSERT_NE(nullptr, hud);
    ASSERT_TRUE(run.TapNode(hud->GetPauseButton()));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("PauseMenu"); }, 30));
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(run.Top());
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(run.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 60));
    run.Frames(30);
    ASSERT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('r', 'e', 't', 'r')));
    DabbetHunterPreHuntState* briefing = nullptr;
    ASSERT_TRUE(run.RunUntil([&]() {
        DeclineTheNoticeRequest(run);
        briefing = static_cast<DabbetHunterPreHuntState*>(run.Game()->FindStateByName("DabbetHunterPreHuntState"));
        return briefing && !run.Game()->FindStateByName("PushNotificationRequestState");
    }, 900)) << Lines("Again brought no briefing; the top states:", run.TopStates());
    run.Frames(30);
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") && Hud(run); }, 120));
}

TEST(ContractSpawnViewTest, TheTimedHuntBringsItsEnemiesWithTheViewOverTheirFirstPoints)
{
    const std::vector<SeriesEntry> series = SpawnSeriesOf(0);
    int place = -1;
    for (size_t i = 0; i < series.size() && place < 0; ++i)
        if (series[i].level == "Against the Clock")
            place = int(i);
    ASSERT_LE(0, place) << "no series mission leads to the timed hunt";
    float firstOpening = std::nanf("");
    if (!RunAtEachWindowSize([&](const std::string& documents) { WriteSeriesProgress(documents, 0, place); },
                             [&](ScriptedHunt& run, const std::string& size) {
        SCOPED_TRACE("at " + size + " wide");
        // No check looks at the frames: they are not drawn.
        run.SetDrawing(false);
        EnterTheSelectedHunt(run);
        if (HasFatalFailure())
            return;
        Level* level = run.Game()->GetLevelMgr().GetCurrentLevel();
        ASSERT_NE(nullptr, level);
        ASSERT_STREQ("Against the Clock", level->GetLevelName());
        DabbetHunterHUD* hud = Hud(run);
        ASSERT_NE(nullptr, hud);
        // The hunt opens on the same stretch of the world whatever the window's size.
        const float opensAt = ViewsLeftEdge();
        if (std::isnan(firstOpening))
            firstOpening = opensAt;
        EXPECT_NEAR(firstOpening, opensAt, 2.0f) << "the hunt opens on another part of the world at this size";

        // The enemies' first points, as the map lays them out (framework spawn points).
        std::map<std::string, float> firstPoints;
        float lowest = 1e9f, highest = -1e9f;
        ForEachLiveObject(*SpawnPoint::StaticType(), [&](ResourceContainer* object) {
            SpawnPoint* point = NodeCast<SpawnPoint>(object);
            if (!point || NodeCast<DabbetHunterSpawnPoint>(object))
                return;
            const std::string enemy = point->GetCharacterToCreateNameId().name.CStr();
            const float x = point->GetWorldPosition()[0];
            if (!firstPoints.count(enemy) || x < firstPoints[enemy])
                firstPoints[enemy] = x;
        });
        ASSERT_FALSE(firstPoints.empty());
        for (const auto& entry : firstPoints)
        {
            lowest = std::min(lowest, entry.second);
            highest = std::max(highest, entry.second);
        }

        // The view is dragged over the middle of those points at once (as a replay may open on
        // them) and held there.
        const float middle = 0.5f * (lowest + highest);
        const float groundHeight = 3.0f * 32.0f;
        DragSightsTo(run, hud, [&](Vector2* at) {
            *at = GetGame()->WorldToScreen(Vector2(middle, groundHeight));
            return true;
        }, 200);
        const Vector2 shown = GetGame()->WorldToScreen(Vector2(middle, groundHeight));
        ASSERT_TRUE(shown.x > 0.0f && shown.x < 480.0f) << "the view was not brought over the enemies' points";
        std::set<std::string> came;
        for (int frame = 0; frame < 20 * 30 && run.TopIs("World"); ++frame)
        {
            run.Frame();
            for (GameCharacter* character : ActiveCharacters())
                came.insert(DefinitionNameOf(character));
        }
        for (const auto& entry : firstPoints)
            EXPECT_TRUE(came.count(entry.first)) << entry.first << " never came into play with the view over "
                                                 << middle << " (its first point at " << entry.second << ")";

        // Played again from there, the hunt opens where it opened the first time.
        PlayTheHuntAgain(run);
        if (HasFatalFailure())
            return;
        EXPECT_NEAR(opensAt, ViewsLeftEdge(), 2.0f) << "played again, the hunt opens where the view was left";
    }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace

// ---------------------------------------------------------------------------
// A predator's leap, met early in a hunt that asks for the predator
// ---------------------------------------------------------------------------

namespace
{
using namespace SampleGame;

/// Where the creature's middle shows on the HUD.
bool HudMiddleOf(GameCharacter* creature, Vector2* at)
{
    if (!creature || !creature->IsActive())
        return false;
    *at = BodyMiddleOnHud(creature);
    return true;
}

TEST(ContractSpawnLeapTest, APredatorAMissionAsksForComesEarlyAndItsLeapEndsTheHunt)
{
    const int place = SeriesPlaceOf(1, "A leopard");
    ASSERT_LE(0, place);
    if (!RunAtEachWindowSize([&](const std::string& documents) { WriteSeriesProgress(documents, 1, place); },
                             [&](ScriptedHunt& run, const std::string& size) {
        SCOPED_TRACE("at " + size + " wide");
        // No check looks at the frames: they are not drawn.
        run.SetDrawing(false);
        EnterTheSelectedHunt(run);
        if (HasFatalFailure())
            return;
        DabbetHunterHUD* hud = Hud(run);
        DabbetHunterStory* story = SpawnStoryOf(run);
        ASSERT_NE(nullptr, story);
        // The leopard, as soon as one is on the screen: the player watches the opening view for a
        // quarter of a minute, then sweeps the sights from side to side.
        // Held weakly: a leopard that runs off the level is freed.
        KestWeakRef<DabbetHunterGameCharacter> leopard;
        int frame = 0;
        auto look = [&]() {
            ++frame;
            for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            {
                Vector2 at;
                if (!leopard.Get() && DefinitionNameOf(creature) == "DabbetLeopard" && HudMiddleOf(creature, &at) &&
                    at.x > 20.0f && at.x < 460.0f && at.y > 0.0f && at.y < 320.0f)
                    leopard = creature;
            }
            return leopard.Get() != nullptr;
        };
        while (frame < 15 * 30 && !look() && run.TopIs("World"))
            run.Frame();
        for (int sweep = 0; frame < 60 * 30 && !leopard.Get() && run.TopIs("World"); ++sweep)
        {
            const Vector2 side(sweep % 2 == 0 ? 470.0f : 10.0f, 160.0f);
            DragSightsTo(run, hud, [&](Vector2* at) {
                *at = side;
                return frame < 60 * 30;
            }, 200, look);
        }
        ASSERT_NE(nullptr, leopard.Get()) << "no leopard came into view in the first minute";
        const int metAt = frame;
        // A shot just below it (not at it) until it charges; then it is left alone.
        run.TapNode(hud->GetReloadButton().GetButton());
        run.Frames(60);
        const auto charging = [&]() { return leopard.Get() && leopard->IsInKind(HuntKind::ChargePlayer()); };
        for (int shot = 0; shot < 6 && !charging() && run.TopIs("World"); ++shot)
        {
            DragSightsTo(run, hud, [&](Vector2* at) {
                if (!leopard.Get() || !HudMiddleOf(leopard.Get(), at))
                    return false;
                at->y -= 60.0f;
                return true;
            }, 300);
            run.TapNode(hud->GetFireButton().GetButton());
            run.RunUntil(charging, 30);
        }
        ASSERT_TRUE(charging()) << "the leopard never charged";
        DabbetHunterKilledByAPredatorState* popUp =
            WaitFor<DabbetHunterKilledByAPredatorState>(run, "DabbetHunterKilledByAPredatorState", 30 * 30);
        ASSERT_NE(nullptr, popUp) << Lines("the leopard's charge never ended the hunt; the top states:",
                                           run.TopStates());
        EXPECT_TRUE(story->WasKilledByAPredator());
        std::cout << size << " wide, \"A leopard\" (theme 1, series " << place + 1
                  << "): DabbetLeopard in view after " << metAt / 30
                  << " s, its leap ends the hunt\n";
    }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace

// ---------------------------------------------------------------------------
// A contract's hunt brings no predator its briefing does not warn of
// ---------------------------------------------------------------------------

namespace
{
using namespace SampleGame;

struct PredatorCase
{
    const char* name;
    int theme;       // the theme whose series is open (those before it done)
    int seriesDone;  // its series missions done: its creatures hold a predator
    uint64_t seed;   // the game's random numbers (the board's contracts drawn from them)
    const char* predator;
};

void PrintTo(const PredatorCase& c, std::ostream* out)
{
    *out << c.name;
}

const PredatorCase kPredatorCases[] = {
    {"WoodsLeopard", 1, 5, 0x2222ull, "DabbetLeopard"},
    {"PeaksTiger", 3, 16, 0x3333ull, "DabbetTiger"},
};

class ContractPredatorTest : public ::testing::TestWithParam<PredatorCase>
{
};

/// The theme's first level brings the predator to any hunt of the theme's creatures; a board
/// contract that does not ask for it (so its briefing says nothing of one) is hunted without
/// it: no point of its hunt makes one, and none comes while the hunter looks about the level.
TEST_P(ContractPredatorTest, AContractThatDoesNotAskForThePredatorIsHuntedWithoutIt)
{
    const PredatorCase& c = GetParam();
    ScriptedHunt run(c.seed);
    if (!run.Start([&](const std::string& documents) { WriteSeriesProgress(documents, c.theme, c.seriesDone); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    OpenTheBoard(run);
    if (HasFatalFailure())
        return;
    // A card of the player's theme for a hunt (not the range, a stampede or a flock) that names
    // no predator.
    const std::string list = "Theme" + std::to_string(c.theme);
    DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
    KestSceneNode* board = FindNode(&page.GetAnchors(), TypeId('m', 'b', 'o', 'u'));
    ASSERT_NE(nullptr, board);
    int chosen = -1;
    std::string offered;
    for (int slot = 0; slot < 3 && chosen < 0; ++slot)
    {
        Achievement* card = page.GetBoard().GetCardMission(slot);
        if (!card)
            continue;
        const std::vector<LevelStartCondition*> starts = card->GetChildrenOfType<LevelStartCondition>();
        const std::vector<DabbetHunterLevelAchievementInformation*> info =
            card->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
        offered += " \"" + std::string(card->GetMissionName()) + "\"";
        bool named = false;
        for (CharacterDeathCondition* condition : card->GetChildrenOfType<CharacterDeathCondition>())
            named = named || GetDabbetHunterStoryHooks().IsPredator(condition->GetCharacterName());
        if (!starts.empty() && list == starts[0]->GetListDirName() && !info.empty() && info[0]->GetPlayMode() == 0 &&
            !named)
            chosen = slot;
    }
    ASSERT_LE(0, chosen) << "no hunt contract of " << list << " without a predator on the board:" << offered;
    Achievement* contract = page.GetBoard().GetCardMission(chosen);
    const std::string objective = contract->GetMissionName();
    ASSERT_TRUE(run.TapNode(FindButton(board, TypeId('b', 'u', 't', char('0' + chosen)))));
    DabbetHunterPreHuntState* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") && Hud(run); }, 300));
    DabbetHunterStory* story = SpawnStoryOf(run);
    ASSERT_NE(nullptr, story);
    ASSERT_EQ(contract, run.Game()->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0));

    // The level has points for the predator: the hunt leaves them off.
    int predatorPoints = 0;
    for (DabbetHunterSpawnPoint* point : story->GetAllSpawnPoints())
    {
        if (point->GetCharacterToCreateNameId().id != TypeName(c.predator).id)
            continue;
        ++predatorPoints;
        EXPECT_FALSE(point->GetOnLevelEnterEnable())
            << "\"" << objective << "\": " << point->GetName().CStr() << " brings " << c.predator;
    }
    EXPECT_LT(0, predatorPoints) << "\"" << objective << "\": the level gives no point " << c.predator;

    // The hunter sweeps the sights along the level for the hunt's first minute.
    DabbetHunterHUD* hud = Hud(run);
    int frame = 0;
    int came = 0;
    auto look = [&]() {
        ++frame;
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            came += DefinitionNameOf(creature) == c.predator ? 1 : 0;
        return came > 0;
    };
    for (int sweep = 0; frame < 60 * 30 && !came && run.TopIs("World"); ++sweep)
    {
        const Vector2 side(sweep % 2 == 0 ? 470.0f : 10.0f, 160.0f);
        DragSightsTo(run, hud, [&](Vector2* at) {
            *at = side;
            return frame < 60 * 30;
        }, 200, look);
    }
    EXPECT_EQ(0, came) << "\"" << objective << "\": " << c.predator << " came into play after " << frame / 30 << " s";
    EXPECT_FALSE(run.Game()->FindStateByName("DabbetHunterKilledByAPredatorState"));
    std::cout << c.name << ": \"" << objective << "\" hunted " << frame / 30 << " s, " << predatorPoints
              << " points of " << c.predator << " left off\n";
}

INSTANTIATE_TEST_SUITE_P(BoardContracts, ContractPredatorTest, ::testing::ValuesIn(kPredatorCases),
                         [](const ::testing::TestParamInfo<PredatorCase>& info) { return std::string(info.param.name); });
}  // namespace

// ---------------------------------------------------------------------------
// Home after a mission: the theme page's contract pane shows the next one
// ---------------------------------------------------------------------------

namespace
{
using namespace SampleGame;

TEST(ContractSpawnHomeTest, AfterAFinishedMissionHomeShowsTheNextMissionOnTheThemePage)
{
    // "Five bucks in all" (five bucks shot), then "Stop the eastward stampede" (three bucks).
    const int place = SeriesPlaceOf(0, "Five bucks in all");
    ASSERT_LE(0, place);
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) { WriteSeriesProgress(documents, 0, place); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    EnterTheSelectedHunt(run);
    if (HasFatalFailure())
        return;
    MissionManager* missions = run.Game()->GetMissionManager();
    Achievement* finished = missions->GetCurrentGroup()->GetActiveAchievement(0);
    ASSERT_NE(nullptr, finished);
    ASSERT_STREQ("Five bucks in all", finished->GetMissionName());
    std::map<GameCharacter*, int> firstSeen;
    for (int frame = 0; frame < 100 * 30 && run.TopIs("World") && !finished->IsComplete(); ++frame)
    {
        run.Frame();
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
        {
            if (DefinitionNameOf(creature) != "DabbetBuck" || creature->GetHealth() < 1)
                continue;
            if (!firstSeen.count(creature))
                firstSeen[creature] = frame;
            else if (frame - firstSeen[creature] >= 30)
                ShootDead(creature);
        }
    }
    ASSERT_TRUE(finished->IsComplete()) << "the mission was not finished";
    DabbetHunterPostHuntState* results = nullptr;
    RunToTheResults(run, 150 * 30, &results);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(run.TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonHome)));
    ASSERT_TRUE(run.RunUntil(
        [&]() {
            DeclineTheNoticeRequest(run);
            return run.TopIs("FrontEndStateBase") && FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageThemeSelect;
        },
        900))
        << Lines("Home never came back to the theme select; the top states:", run.TopStates());
    run.Frames(60);

    // The pane's first row is the next mission's: three bucks, none shot yet, drawn.
    DabbetHunterContractPane& pane = FrontEnd(run)->GetThemeSelectPage().GetContractPane();
    ContractObjectiveRow& row = pane.GetRow(0);
    const std::string shown = TextOf(row.GetValueText());
    EXPECT_EQ(3, row.GetTarget()) << "the pane shows a row of " << row.GetTarget() << " (\"" << shown
                                  << "\"): the mission just finished";
    EXPECT_NE(std::string::npos, shown.find('3')) << "the pane's row reads \"" << shown << "\"";
    const DrawnElement drawn = run.LookFor(row.GetValueText());
    EXPECT_TRUE(drawn.onScreen && drawn.changed > 0.02) << "the pane's row is not drawn";
}
}  // namespace

// ---------------------------------------------------------------------------
// The board after the last theme: a player who has completed every theme's series
// ---------------------------------------------------------------------------

namespace
{
using namespace SampleGame;

/// The visible theme picture of a bounty card (null when none shows).
KestSceneNode* ShownThemePictureOf(KestSceneNode* card, int theme)
{
    KestSceneNode* rotation = FindNode(card, TypeId('r', 'o', 't', 'z'));
    KestSceneNode* outer = FindNode(rotation, TypeId('p', 'i', 'c', 't'));
    for (int i = 0; outer && i < outer->GetChildCount(); ++i)
        if (outer->GetChild(i)->GetName() == TypeId('p', 'i', 'c', 't'))
            if (KestSceneNode* picture = outer->GetChild(i)->FindChild(TypeId('t', 'h', 'e', char('0' + theme)), 0, TypeId()))
                return picture->IsVisible() ? picture : nullptr;
    return nullptr;
}

/// A picture of the creature's art, or null when it has none of that name.
std::string RunningArtOf(const std::string& creature)
{
    const std::string art = "Character/Dabbets/" + creature + "/RunEastSheet.png";
    return fs::exists(fs::path(kDataFolder) / art) ? art : std::string();
}

/// The text without its thousands' commas ("1,320" reads 1320).
std::string Ungrouped(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

/// The HUD's score box as the player reads it (-1 when it shows no number).
int LastThemeHudScore(DabbetHunterHUD* hud)
{
    const std::vector<int> numbers = NumbersIn(Ungrouped(TextOf(hud->GetScoreBox().GetCount())));
    return numbers.empty() ? -1 : numbers.front();
}

/// Frames until a creature of the kind is drawn on the frame (most of it on the screen), the
/// player first watching the view the hunt opens on, then sweeping the sights from side to
/// side; the frames it took, or -1 after a minute. In daylight the drawn pixels are the art's
/// colours; the dusk and the dark tint them.
int FramesUntilDrawn(ScriptedHunt& run, DabbetHunterHUD* hud, const std::string& creature, bool daylight)
{
    KestCamera* camera = GetGame()->GetCamera(0);
    KestGraphics* graphics = GetEngineGraphics();
    const float width = float(graphics->GetScreenWidth(5));
    const float height = float(graphics->GetScreenHeight(5));
    const std::string art = daylight ? RunningArtOf(creature) : std::string();
    int frame = 0;
    int seenAt = -1;
    auto look = [&]() {
        ++frame;
        if (seenAt >= 0 || frame % 5 != 0)
            return seenAt >= 0;
        std::vector<KestWeakRef<GameCharacter>> ofTheKind;
        for (GameCharacter* character : ActiveCharacters())
            if (DefinitionNameOf(character) == creature)
                ofTheKind.emplace_back(character);
        for (KestWeakRef<GameCharacter>& held : ofTheKind)
        {
            GameCharacter* character = held.Get();
            ScreenBox box;
            if (!character || !run.ScreenBoxOf(character, &box, camera))
                continue;
            const float shownWidth = std::min(box.x1, width) - std::max(box.x0, 0.0f);
            const float shownHeight = std::min(box.y1, height) - std::max(box.y0, 0.0f);
            if (shownWidth <= 0.0f || shownHeight <= 0.0f || shownWidth * shownHeight < 0.5f * box.Width() * box.Height())
                continue;
            const DrawnElement drawn = run.LookFor(character, art.empty() ? nullptr : art.c_str(), camera);
            // A bird's box reaches far below its body: the pixels it changes count, not their share.
            if (drawn.onScreen && drawn.changed * drawn.pixels >= 60.0 && (art.empty() || drawn.matchesArt > 0.3))
            {
                seenAt = frame;
                break;
            }
        }
        return seenAt >= 0;
    };
    const int kMinute = 60 * 30;
    while (frame < 15 * 30 && !look() && run.TopIs("World"))
        run.Frame();
    for (int sweep = 0; frame < kMinute && seenAt < 0 && run.TopIs("World"); ++sweep)
    {
        const Vector2 side(sweep % 2 == 0 ? 470.0f : 10.0f, 160.0f);
        DragSightsTo(run, hud, [&](Vector2* at) {
            *at = side;
            return frame < kMinute;
        }, 200, look);
    }
    return seenAt;
}

struct LastBoardCase
{
    const char* name;
    uint64_t seed;  // the game's random numbers, from which the board's contracts are drawn
    int slot;       // the card taken
};

void PrintTo(const LastBoardCase& c, std::ostream* out)
{
    *out << c.name;
}

const LastBoardCase kLastBoards[] = {
    {"FirstBoardLeft", 9 * 7919ull, 0},   {"FirstBoardMiddle", 9 * 7919ull, 1},   {"FirstBoardRight", 9 * 7919ull, 2},
    {"SecondBoardLeft", 10 * 7919ull, 0}, {"SecondBoardMiddle", 10 * 7919ull, 1}, {"SecondBoardRight", 10 * 7919ull, 2},
    {"ThirdBoardLeft", 0xC0DAull, 0},     {"ThirdBoardMiddle", 0xC0DAull, 1},     {"ThirdBoardRight", 0xC0DAull, 2},
    {"FourthBoardLeft", 0x7E11ull, 0},    {"FourthBoardMiddle", 0x7E11ull, 1},    {"FourthBoardRight", 0x7E11ull, 2},
};

class ContractSpawnLastBoardTest : public ::testing::TestWithParam<LastBoardCase>
{
};

// Each card of the board a player who has completed every theme is offered: it shows the level
// it is played on, a goal above nothing that the briefing and the hunt agree on, the creatures
// it asks for come into view in its hunt (in numbers its time allows), and the results' score
// is the score the HUD showed when the hunt ended.
TEST_P(ContractSpawnLastBoardTest, TheCardNamesALevelAGoalAboveNothingItsCreaturesComeAndTheResultsKeepTheHuntsScore)
{
    const LastBoardCase& c = GetParam();
    // The last theme of the sample: it has a series, and no theme comes after it.
    int last = 0;
    while (!SeriesGuidsOf(last + 1).empty())
        ++last;
    ASSERT_LT(0, last);
    ScriptedHunt run(c.seed);
    // Only the frames the checks look at are drawn (by LookFor).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) { WriteSeriesProgress(documents, last + 1, 0); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    OpenTheBoard(run);
    if (HasFatalFailure())
        return;
    KestSceneNode* board = FindNode(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('m', 'b', 'o', 'u'));
    ASSERT_NE(nullptr, board);
    ASSERT_EQ(3, board->GetChildCount()) << "the board shows no three cards";
    Achievement* contract = FrontEnd(run)->GetThemeSelectPage().GetBoard().GetCardMission(c.slot);
    ASSERT_NE(nullptr, contract);
    const std::string objective = contract->GetMissionName() ? contract->GetMissionName() : "";
    SCOPED_TRACE("\"" + objective + "\"");

    // The card shows the last theme's picture, drawn: the level it is played on.
    const CardShows card = ReadCard(board->GetChild(c.slot));
    EXPECT_EQ(last, card.pictureTheme) << "the card shows no level of the last theme";
    const DrawnElement picture = run.LookFor(ShownThemePictureOf(board->GetChild(c.slot), last));
    EXPECT_TRUE(picture.onScreen && picture.changed > 0.05) << "the card's picture is not drawn";
    for (int number : card.numbers)
        EXPECT_LT(0, number) << "the card asks for nothing";
    // The gun it asks for is of a kind the shop sells.
    auto weapon = contract->GetActivations().find(*DabbetHunterWeaponAchievementActivation::StaticType());
    ASSERT_NE(contract->GetActivations().end(), weapon);
    const char* gun = static_cast<WeaponAchievementActivation*>(weapon->second.Get())->GetWeaponCategory();
    EXPECT_LT(0, run.Game()->GetShop().CountWeaponsInCategory(gun)) << "the shop sells no " << gun;

    // The briefing's goals: those of the card, each above nothing.
    ASSERT_TRUE(run.TapNode(FindButton(board, TypeId('b', 'u', 't', char('0' + c.slot)))));
    DabbetHunterPreHuntState* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    run.Frames(30);
    const std::vector<int> goals = BriefingGoals(briefing);
    ASSERT_FALSE(goals.empty()) << "the briefing shows no goal";
    for (int goal : goals)
        EXPECT_LT(0, goal) << "the briefing's goal is nothing";
    if (!card.numbers.empty())
    {
        EXPECT_EQ(card.numbers, goals) << "the briefing's goals are not the card's";
    }
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") && Hud(run); }, 300))
        << Lines("the hunt never started; the top states:", run.TopStates());
    DabbetHunterHUD* hud = Hud(run);
    DabbetHunterStory* story = SpawnStoryOf(run);
    ASSERT_NE(nullptr, story);
    ASSERT_EQ(contract, run.Game()->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0))
        << "the hunt is not the contract's";
    EXPECT_EQ(last, run.Game()->GetLevelMgr().GetLevelListIndex(story->GetLevelSet()->GetLevelList()))
        << "played on another theme's level than its card shows";

    // Its creatures: each comes in numbers the hunt's time allows, wherever the view stands, and
    // comes into view in the hunt.
    const std::vector<DabbetHunterLevelAchievementInformation*> info =
        contract->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
    ASSERT_FALSE(info.empty());
    const int32_t mode = info[0]->GetPlayMode();
    const std::vector<std::pair<TypeName, int>> quotas =
        QuotasOf(contract, mode, info[0]->GetCharacterToUse(), run.Game()->GetCharacterResourceManager());
    const bool range = mode == 1 || mode == 2;
    // A hunt's score is made by its creatures but the predators, which a contract that does not
    // ask for them is hunted without.
    const std::vector<LevelScoreCondition*> scoreGoals = contract->GetChildrenOfType<LevelScoreCondition>();
    const bool huntScore = !range && quotas.empty() && !scoreGoals.empty();
    std::set<std::string> scorers;
    if (huntScore && GetHuntCreatureQueries())
    {
        TypeName names[6];
        GetHuntCreatureQueries()->GetHuntCreatureTypes(contract, names);
        for (const TypeName& name : names)
            if (name.name.CStr() && name.name.CStr()[0] && !IsPredator(name))
                scorers.insert(name.name.CStr());
    }
    EXPECT_TRUE(range || !quotas.empty() || !scorers.empty()) << "no creature makes the goal";
    std::cout << c.name << " \"" << objective << "\" (" << PlayModeName(mode) << ", lighting "
              << info[0]->GetLightingMode() << ")\n";
    std::set<std::string> kinds;
    bool predator = false;
    if (!range)
    {
        const DabbetHunterStory::SpawnPointList* enabled = story->ChoosePlayModeList(mode);
        ASSERT_NE(nullptr, enabled);
        KestGraphics* graphics = GetEngineGraphics();
        float top = 0.0f, bottom = 0.0f, left = 0.0f, right = 0.0f;
        story->GetWorldBounds(&top, &bottom, &left, &right);
        const float viewWidth = (top - bottom) * float(graphics->GetScreenWidth(5)) / float(graphics->GetScreenHeight(5));
        for (const auto& quota : quotas)
        {
            const std::string creature = quota.first.name.CStr();
            kinds.insert(creature);
            predator = predator || IsPredator(quota.first);
            const int made = LeastMadeInTime(story, SupplyOf(*enabled, quota.first), story->GetTimeLimit(), viewWidth);
            EXPECT_LE(quota.second, made) << creature << " comes " << made << " times at most in "
                                          << story->GetTimeLimit() << " s wherever the view stands";
            int active = 0;
            run.SetFrameObserver([&]() {
                for (GameCharacter* character : ActiveCharacters())
                    if (DefinitionNameOf(character) == creature)
                        ++active;
            });
            const int seenAt = FramesUntilDrawn(run, hud, creature, info[0]->GetLightingMode() == 1);
            run.SetFrameObserver(nullptr);
            EXPECT_LE(0, seenAt) << creature << " never came into view in the first minute (" << active
                                 << " creature-frames active) " << Lines("top states", run.TopStates());
            if (seenAt >= 0)
                std::cout << c.name << " \"" << objective << "\" (" << PlayModeName(mode) << "): " << creature
                          << " in view after " << seenAt / 30 << " s\n";
        }
        if (huntScore)
        {
            // The goal within what the scoring creatures can bring in the time, and the large
            // ones, which its points were reckoned from, come into view.
            int64_t reachable = 0;
            for (const std::string& creature : scorers)
            {
                const TypeName kind(creature.c_str());
                CharacterDefinition* definition = run.Game()->GetCharacterResourceManager().FindDefinition(kind);
                const int made = LeastMadeInTime(story, SupplyOf(*enabled, kind), story->GetTimeLimit(), viewWidth);
                reachable += int64_t(made) * (definition ? definition->m_DefaultScore : 0);
                if (IsBirdOrSmallCreature(kind))
                    continue;
                kinds.insert(creature);
                const int seenAt = FramesUntilDrawn(run, hud, creature, info[0]->GetLightingMode() == 1);
                EXPECT_LE(0, seenAt) << creature << " never came into view in the first minute";
                if (seenAt >= 0)
                    std::cout << c.name << " \"" << objective << "\" (" << PlayModeName(mode) << "): " << creature
                              << " in view after " << seenAt / 30 << " s\n";
            }
            EXPECT_LE(int64_t(scoreGoals[0]->GetScore()), reachable)
                << "the creatures that score bring " << reachable << " points at most wherever the view stands";
        }
    }
    if (HasFailure() || range || predator || !run.TopIs("World"))
        return;

    // The hunter shoots what the contract asks for with drags of the sights and taps on Fire,
    // then lets the time run out: the results' score is the one the HUD showed at the end.
    int hudScore = LastThemeHudScore(hud);
    run.SetFrameObserver([&]() {
        if (run.TopIs("World") && Hud(run) == hud)
            hudScore = std::max(hudScore, LastThemeHudScore(hud));
    });
    for (int shot = 0; shot < 12 && run.TopIs("World") && !contract->IsComplete(); ++shot)
    {
        const std::string ammo = TextOf(hud->GetWeaponBox(1).GetAmmoText());
        if (ammo == "RELOAD" || ammo.compare(0, 2, "0/") == 0)
        {
            run.TapNode(hud->GetReloadButton().GetButton());
            run.RunUntil([&]() { return !run.TopIs("World") || TextOf(hud->GetWeaponBox(1).GetAmmoText()) != "RELOADING"; },
                         150);
            continue;
        }
        if (!DragSightsTo(run, hud, [&](Vector2* at) { return NearestOfTheKinds(hud, kinds, at); }, 240))
        {
            run.Frames(15);
            continue;
        }
        run.TapNode(hud->GetFireButton().GetButton());
        run.Frames(30);
    }
    EXPECT_LT(0, hudScore) << "no shot scored";
    DabbetHunterPostHuntState* results = nullptr;
    RunToTheResults(run, 150 * 30, &results);
    run.SetFrameObserver(nullptr);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(hudScore, results->GetBaseScore()) << "the results' score is not the hunt's";
    KestSceneNode* total = results->GetText(DabbetHunterPostHuntState::kTextScore);
    const std::vector<int> shown = NumbersIn(Ungrouped(TextOf(total)));
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(hudScore, shown.front()) << "the results show less than the hunt scored";
    const DrawnElement drawn = run.LookFor(total);
    EXPECT_TRUE(drawn.onScreen && drawn.changed > 0.02) << "the results' score is not drawn";
    std::cout << c.name << " \"" << objective << "\": the HUD read " << hudScore << ", the results "
              << TextOf(total) << "\n";
}

INSTANTIATE_TEST_SUITE_P(BoardAfterTheLastTheme, ContractSpawnLastBoardTest, ::testing::ValuesIn(kLastBoards),
                         [](const ::testing::TestParamInfo<LastBoardCase>& info) { return std::string(info.param.name); });
}  // namespace
