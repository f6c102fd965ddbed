// Every mission the sample offers, played to its end as a player plays it: the real program on
// data/, headless, a hand-set clock and nothing but touches. Each series mission of every theme
// is played from the documents of a player who has just come to it (the missions before it done,
// the coins their rewards paid), and the bounty board's contracts at three places of each
// theme's series, as the game generates them for such a player (his theme's, or the next
// one's for a contract that looks ahead); each is entered by the theme select and its
// briefing, and hunted by dragging the sights, Fire, Load and the zoom, with the player's
// eyes: only what is on the screen is aimed at, and a moving creature is led. The briefing is read for what to shoot. Each mission must end complete, its results
// must agree with the HUD, its reward be paid and the next series mission be offered. Board
// contracts that ask for a leopard or a tiger are walked too: the player, warned of the
// predator, shoots it first wherever part of it shows and holds his fire near one that is calm.

#include "Main/BoardCardSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/MissionWalkerSupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterOutcomePopUps.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/NoticeState.h"
#include "KestGame/GameStates/RateMyAppState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace MissionWalker
{
using namespace SampleGame;

/// One mission to walk: a series mission, or a card of the bounty board.
struct WalkCase
{
    std::string name;     // the test's name
    std::string mission;  // the series mission's name ("" for a board card)
    int theme = 0;        // the theme whose series is open (those before it done)
    int place = 0;        // its series missions done
    int card = -1;        // the board's card played, -1 for the series mission
    bool ahead = false;   // the card's contract looks a theme ahead (its seed, drawn by the game)
    uint64_t seed = kSeed;
    std::string predator; // a card asking for this predator is searched for from the seed on
};

void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string TestNameOf(const std::string& text)
{
    std::string out;
    for (char ch : text)
        out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return out;
}

/// Every series mission of every theme.
std::vector<WalkCase> SeriesWalks()
{
    std::vector<WalkCase> cases;
    for (int theme = 0; theme < 4; ++theme)
    {
        const std::vector<SeriesMission> series = SeriesMissionsOf(theme);
        for (size_t i = 0; i < series.size(); ++i)
        {
            WalkCase c;
            char prefix[16];
            std::snprintf(prefix, sizeof(prefix), "T%d_%02d_", theme, int(i + 1));
            c.name = prefix + TestNameOf(series[i].name);
            c.mission = series[i].name;
            c.theme = theme;
            c.place = int(i);
            cases.push_back(c);
        }
    }
    // Without the mission table (the program started away from the sample's data) one case says
    // so, in place of a walk that has nothing to walk.
    if (cases.empty())
    {
        WalkCase c;
        c.name = "NoMissionTable";
        c.theme = -1;
        cases.push_back(c);
    }
    return cases;
}

/// The cards whose contract the game, from its seed, plays a theme ahead of the player's (every
/// third seed once two series missions are done); the walk checks each card against this list,
/// so that the walk keeps covering such contracts when the game's draws change.
const char* const kAheadCards[] = {"Board_T0_S03_Card1", "Board_T0_S03_Card2", "Board_T0_S11_Card0",
                                   "Board_T0_S21_Card1", "Board_T1_S17_Card1", "Board_T1_S17_Card2",
                                   "Board_T2_S09_Card2", "Board_T2_S17_Card0"};

/// Three cards at three places of each theme's series (its start, its middle and its last
/// mission), each place with a seed of its own: the contracts the game generates for a player
/// whose documents show him there (no contract saved), as the board offers them.
std::vector<WalkCase> BoardWalks()
{
    std::vector<WalkCase> cases;
    for (int theme = 0; theme < 4; ++theme)
    {
        const int count = int(SeriesMissionsOf(theme).size());
        if (count == 0)
            continue;
        // The board opens to a player with a few of the first series done.
        const int places[] = {theme == 0 ? 3 : 0, count / 2, std::max(count - 1, 0)};
        for (int p = 0; p < 3; ++p)
            for (int card = 0; card < 3; ++card)
            {
                WalkCase c;
                char name[48];
                std::snprintf(name, sizeof(name), "Board_T%d_S%02d_Card%d", theme, places[p], card);
                c.name = name;
                c.theme = theme;
                c.place = places[p];
                c.card = card;
                c.seed = 0xB0A4D000ull + uint64_t(theme * 16 + p);
                for (const char* ahead : kAheadCards)
                    c.ahead = c.ahead || c.name == ahead;
                cases.push_back(c);
            }
    }
    return cases;
}

/// Board contracts that ask for a predator (a leopard in the second theme, a tiger in the
/// fourth): the player is warned of it and must shoot it as it comes, before its leap. Each
/// case names where its search for such a card starts: the game's seed, then every 64th after.
struct PredatorWalk
{
    const char* name;
    int theme;
    int place;
    const char* predator;
    uint64_t seed;
};

const PredatorWalk kPredatorWalks[] = {
    {"Leopard_T1_S02_A", 1, 2, "DabbetLeopard", 0x9AED0052ull},
    {"Leopard_T1_S08_A", 1, 8, "DabbetLeopard", 0x9AED0018ull},
    {"Leopard_T1_S08_B", 1, 8, "DabbetLeopard", 0x9AED0258ull},
    {"Leopard_T1_S14_A", 1, 14, "DabbetLeopard", 0x9AED021Eull},
    {"Leopard_T1_S14_B", 1, 14, "DabbetLeopard", 0x9AED025Eull},
    {"Tiger_T3_S07_A", 3, 7, "DabbetTiger", 0x9AED00F7ull},
    {"Tiger_T3_S07_B", 3, 7, "DabbetTiger", 0x9AED0277ull},
    {"Tiger_T3_S07_C", 3, 7, "DabbetTiger", 0x9AED02B7ull},
    {"Tiger_T3_S11_A", 3, 11, "DabbetTiger", 0x9AED00FBull},
    {"Tiger_T3_S11_B", 3, 11, "DabbetTiger", 0x9AED01FBull},
    {"Tiger_T3_S16_A", 3, 16, "DabbetTiger", 0x9AED0140ull},
    {"Tiger_T3_S16_B", 3, 16, "DabbetTiger", 0x9AED02C0ull},
};

std::vector<WalkCase> PredatorWalks()
{
    std::vector<WalkCase> cases;
    for (const PredatorWalk& walk : kPredatorWalks)
    {
        WalkCase c;
        c.name = std::string("Predator_") + walk.name;
        c.theme = walk.theme;
        c.place = walk.place;
        c.card = 0;  // found by the search
        c.seed = walk.seed;
        c.predator = walk.predator;
        cases.push_back(c);
    }
    return cases;
}

/// What the briefing asks and what the walk saw of each objective.
struct Objective
{
    enum Kind
    {
        kKills,
        kScore,
        kRange,
    } kind = kKills;
    // Held weakly: a contract paid at its results makes its next one, and its conditions go.
    KestWeakRef<Condition> condition;
    bool met = false;          // as last seen while the condition lived
    float progress = 0.0f;
    std::string what;          // the creature, or the range target's kind
    bool bullseyes = false;
    int seen = 0;              // frames one was on the screen
    int shots = 0;             // shots fired at one
    std::set<const void*> inPlay;  // those that came into play, on the screen or not
};

/// The tallies of one hunt, read from the screen as it ends.
struct HuntTally
{
    int32_t score = 0;
    std::string scoreShown;
    std::map<std::string, int> kills;
    int rangeHits = 0;
    std::string endedBy;  // the top state that ended the hunt
    int shots = 0;
    int frames = 0;
};

class MissionWalk
{
public:
    MissionWalk(ScriptedHunt& run, const WalkCase& c) : m_Run(run), m_Case(c) {}
    ~MissionWalk() { m_Run.SetFrameObserver(nullptr); }

    /// The walk: from the title menu to the mission's hunt, hunted until complete (up to a few
    /// hunts for a mission counted over hunts), its results and the theme page afterwards.
    void Walk()
    {
        // The title menu's play: a new player goes straight to his first hunt, any other to
        // the theme select.
        int32_t energy = 0;
        PlayFromTheTitleMenu(m_Run, &energy);
        if (::testing::Test::HasFatalFailure())
            return;
        // A series mission counted over hunts may take a few; a board contract is one hunt's
        // (the board deals afresh after it).
        const int kHunts = m_Case.card < 0 ? 3 : 1;
        bool complete = false;
        std::string causes;
        for (int hunt = 0; hunt < kHunts; ++hunt)
        {
            ComeToTheHunt();
            if (::testing::Test::HasFatalFailure())
                return;
            HuntTally tally;
            const int32_t coinsBefore = Inventory()->GetCoins();
            m_PopUpCash.Clear();
            Look();
            const bool wasComplete = m_bComplete;
            m_Run.SetFrameObserver([this]() { Look(); });
            Hunt(&tally);
            m_Run.SetFrameObserver(nullptr);
            if (::testing::Test::HasFatalFailure())
                return;
            // The mission as the hunt left it (a contract paid makes its next one at once).
            complete = m_bComplete;
            const std::string progress = Progress();
            causes = Causes();
            const int missionReward = m_Reward;
            for (const Objective& objective : m_Objectives)
                if (objective.kind == Objective::kKills && objective.met && !wasComplete)
                {
                    EXPECT_LT(0, tally.kills[objective.what])
                        << Where() << ": " << objective.what << " met with no kill on the HUD's tally";
                }
            ASSERT_TRUE(tally.endedBy == "LevelWin" || tally.endedBy == "ExtendLevelTimeState")
                << Where() << ": the hunt ended in " << tally.endedBy << " ("
                << (tally.endedBy == "DabbetHunterKilledByAPredatorState" ? "a predator leapt at the hunter"
                    : tally.endedBy == "DabbetHunterKilledADoeState"      ? "a doe was shot"
                                                                           : "the hunter died or the hunt failed")
                << "; a predator was on the screen " << m_ThreatSeen << " frames, " << m_ThreatShots
                << " shots at one)" << progress << causes;
            DabbetHunterPostHuntState* results = nullptr;
            ToTheResults(&results);
            if (::testing::Test::HasFatalFailure())
                return;
            ExpectTheResultsAgree(results, tally, coinsBefore, complete && !wasComplete, complete, missionReward);
            std::cout << Where() << ", hunt " << hunt + 1 << " on " << m_LevelList << (m_bAhead ? " (a theme ahead)" : "") << ": score " << tally.score << ", " << tally.shots
                      << " shots, ended by " << tally.endedBy << " after " << tally.frames << " frames" << progress
                      << (complete ? ", complete at frame " + std::to_string(m_CompleteFrame) + "\n" : ", not complete\n");
            ASSERT_TRUE(m_Run.TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonHome)))
                << Where() << ": no Home on the results";
            ASSERT_TRUE(m_Run.RunUntil(
                [&]() {
                    DeclineTheNoticeRequest(m_Run);
                    PutOffTheRating(m_Run);
                    PassAPopUp(m_Run, &m_PopUpCash);
                    return m_Run.TopIs("FrontEndStateBase") && FrontEnd(m_Run) &&
                           FrontEnd(m_Run)->GetTopPageId() == kPageThemeSelect;
                },
                1800))
                << Where() << Lines(": Home never came back to the theme select; the top states:", m_Run.TopStates());
            m_Run.Frames(60);
            if (complete)
                break;
        }
        ASSERT_TRUE(complete) << Where() << ": not complete after " << kHunts << (kHunts > 1 ? " hunts" : " hunt") << causes;
        ExpectTheNextMissionOffered();
    }

private:
    std::string Where() const { return "\"" + m_Name + "\" (" + m_Case.name + ")"; }

    PlayerInventory* Inventory() { return m_Run.Game()->GetActiveInventory(); }

    /// The hunt's end to its results counted up: more time declined, pop-ups on the way
    /// passed (a level gained, a tutorial page).
    void ToTheResults(DabbetHunterPostHuntState** out)
    {
        *out = nullptr;
        if (m_Run.TopIs("ExtendLevelTimeState"))
        {
            GameState* offer = WaitFor<GameState>(m_Run, "ExtendLevelTimeState", 30);
            ASSERT_NE(nullptr, offer);
            ASSERT_TRUE(m_Run.Tap(&static_cast<ExtendLevelTimeState*>(offer)->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
        }
        DabbetHunterPostHuntState* results = nullptr;
        for (int frame = 0; frame < 3000; ++frame)
        {
            GameState* shown = m_Run.Game()->FindStateByName("LevelWin");
            if (shown && *shown->GetType() == *DabbetHunterPostHuntState::StaticType())
                results = static_cast<DabbetHunterPostHuntState*>(shown);
            if (results && m_Run.TopIs("LevelWin") &&
                results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement)
                break;
            if (!PassAPopUp(m_Run, &m_PopUpCash))
                m_Run.Frame();
        }
        ASSERT_NE(nullptr, results) << Where() << Lines(": the hunt never ended in its results; the top states:",
                                                        m_Run.TopStates());
        ASSERT_TRUE(m_Run.TopIs("LevelWin") && results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement)
            << Where() << Lines(": the results never finished counting; the top states:", m_Run.TopStates());
        m_Run.Frames(30);
        *out = results;
    }

    bool OnTheThemeSelect()
    {
        return m_Run.TopIs("FrontEndStateBase") && FrontEnd(m_Run) &&
               FrontEnd(m_Run)->GetTopPageId() == kPageThemeSelect;
    }

    /// From the theme select into the running hunt: Hunt! (or the board's card), whatever comes
    /// between (the rating offer, the notice request, tutorials, the gun shop the mission sends
    /// the player to, where he buys the first gun of its category), the briefing's continue.
    void ComeToTheHunt()
    {
        DabbetHunterPreHuntState* briefing = nullptr;
        int sinceTap = 1000;
        bool bought = false;
        for (int frame = 0; frame < 6000 && !briefing; ++frame, ++sinceTap)
        {
            if (PutOffTheRating(m_Run) || DeclineTheNoticeRequest(m_Run))
                continue;
            if (m_Run.TopIs("TutorialState") && !m_Run.Game()->FindWorldState())
            {
                PassAPopUp(m_Run, &m_PopUpCash);
                continue;
            }
            if (m_Run.TopIs("WeaponShopSelectCategoryState"))
            {
                m_Run.Frames(30);
                auto* shop = static_cast<WeaponShopSelectCategoryState*>(m_Run.Top());
                // The shop opens on the category the mission asks for: its first gun is bought.
                if (!bought)
                {
                    ASSERT_TRUE(m_Run.Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '1'))) << Where();
                }
                else
                {
                    ASSERT_TRUE(m_Run.Tap(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k'))) << Where();
                }
                m_Run.Frames(60);
                continue;
            }
            if (m_Run.TopIs("WeaponShopState"))
            {
                m_Run.Frames(30);
                auto* list = static_cast<WeaponShopState*>(m_Run.Top());
                if (!bought)
                {
                    KestSceneNode* stats =
                        FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
                    ASSERT_TRUE(m_Run.Tap(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h')))
                        << Where() << ": the gun's price cannot be tapped";
                    bought = true;
                    m_Run.Frames(30);
                }
                ASSERT_TRUE(m_Run.Tap(&list->GetAnchors(), TypeId('b', 'a', 'c', 'k'))) << Where();
                m_Run.Frames(60);
                continue;
            }
            if (OnTheThemeSelect() && sinceTap > 600)
            {
                sinceTap = 0;
                m_Run.Frames(30);
                KestSceneNode* anchors = &FrontEnd(m_Run)->GetThemeSelectPage().GetAnchors();
                if (m_Case.card < 0)
                {
                    ASSERT_TRUE(m_Run.Tap(anchors, TypeId('p', 'l', 'a', 'y'))) << Where() << ": no Hunt!";
                }
                else
                {
                    // The board's tab, then whatever comes up over it (the rating offer, the
                    // board's tutorial the first time) passed, until its cards show.
                    KestSceneNode* board = FindNode(anchors, TypeId('m', 'b', 'o', 'u'));
                    const TypeId button('b', 'u', 't', char('0' + m_Case.card));
                    auto cardShows = [&]() { return m_Run.TopIs("FrontEndStateBase") && FindButton(board, button); };
                    bool shown = false;
                    for (int tries = 0; tries < 6 && !shown; ++tries)
                    {
                        ASSERT_TRUE(m_Run.Tap(anchors, TypeId('b', 'b', 'o', 'a'))) << Where() << ": no board button";
                        for (int frame = 0; frame < 600 && !(shown = cardShows()); ++frame)
                            if (!PutOffTheRating(m_Run) && !DeclineTheNoticeRequest(m_Run) && !PassAPopUp(m_Run, &m_PopUpCash))
                                m_Run.Frame();
                    }
                    m_Run.Frames(30);
                    if (!m_CardMission)
                        m_CardMission = FrontEnd(m_Run)->GetThemeSelectPage().GetBoard().GetCardMission(m_Case.card);
                    ASSERT_NE(nullptr, m_CardMission) << Where() << ": the board has no contract on card " << m_Case.card;
                    ASSERT_LT(m_Case.card, board->GetChildCount()) << Where();
                    const CardShows card = ReadCard(board->GetChild(m_Case.card));
                    m_CardNumbers = card.numbers;
                    ExpectTheCardsTheme(card.pictureTheme);
                    ASSERT_TRUE(m_Run.TapNode(FindButton(board, TypeId('b', 'u', 't', char('0' + m_Case.card)))))
                        << Where() << ": the card cannot be tapped";
                }
                continue;
            }
            if (m_Run.TopIs("DabbetHunterPreHuntState"))
            {
                m_Run.Frames(30);
                briefing = static_cast<DabbetHunterPreHuntState*>(m_Run.Top());
                break;
            }
            m_Run.Frame();
        }
        ASSERT_NE(nullptr, briefing) << Where() << Lines(": no briefing; the top states:", m_Run.TopStates());
        const std::vector<int> briefed = BriefingGoals(briefing);
        ASSERT_TRUE(m_Run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
        ASSERT_TRUE(m_Run.RunUntil([&]() { return (m_Run.TopIs("World") || m_Run.TopIs("TutorialState")) && Hud(m_Run); }, 300))
            << Where() << Lines(": the briefing led to no hunt; the top states:", m_Run.TopStates());
        MissionManager* missions = m_Run.Game()->GetMissionManager();
        Achievement* active = missions->GetCurrentGroup() ? missions->GetCurrentGroup()->GetActiveAchievement(0) : nullptr;
        ASSERT_NE(nullptr, active) << Where() << ": the hunt has no mission";
        if (!m_Mission)
        {
            m_Mission = active;
            m_Name = active->GetMissionName() ? active->GetMissionName() : "?";
            if (m_Case.card < 0)
            {
                ASSERT_EQ(m_Case.mission, m_Name) << "the theme select's Hunt! brought another mission";
            }
            ReadTheBriefing();
            if (m_Case.card >= 0)
                ExpectTheCardsGoals(briefed);
        }
        if (m_CardMission)
        {
            ASSERT_EQ(m_CardMission, active) << Where() << ": the card's contract is not the hunt's";
        }
        // The contract's level is the one loaded.
        for (LevelStartCondition* start : m_Mission->GetChildrenOfType<LevelStartCondition>())
        {
            Level* level = m_Run.Game()->GetLevelMgr().GetCurrentLevel();
            DabbetHunterStory* story = level ? NodeCast<DabbetHunterStory>(level) : nullptr;
            ASSERT_NE(nullptr, story);
            m_LevelList = start->GetListDirName();
            ASSERT_STREQ(start->GetListDirName(), story->GetLevelSet()->GetLevelList()->GetDirectoryName())
                << Where() << ": the contract is played on another theme's level (it can never complete there)";
        }
        ASSERT_EQ(m_Mission, active) << Where() << ": the hunt is another mission's (\""
                                     << (active->GetMissionName() ? active->GetMissionName() : "?") << "\")";
    }

    /// The board offers contracts of the player's theme, or of the next one for a contract
    /// whose seed looks ahead (every third seed, once two series missions are done; the last
    /// theme has none after it), and the card's picture shows that theme.
    void ExpectTheCardsTheme(int pictureTheme)
    {
        const uint64_t seed = static_cast<GeneratedAchievement*>(m_CardMission)->GetSeed();
        m_bAhead = seed % 3 == 0 && m_Case.place >= 2 && m_Case.theme < 3;
        const std::string list = "Theme" + std::to_string(m_Case.theme + (m_bAhead ? 1 : 0));
        const std::vector<LevelStartCondition*> starts = m_CardMission->GetChildrenOfType<LevelStartCondition>();
        ASSERT_FALSE(starts.empty()) << Where() << ": the card's contract names no level list";
        EXPECT_EQ(list, starts[0]->GetListDirName()) << Where() << ": the board offers another theme's contract";
        EXPECT_EQ(m_Case.theme + (m_bAhead ? 1 : 0), pictureTheme) << Where() << ": the card shows another theme";
        EXPECT_EQ(m_Case.ahead, m_bAhead) << Where() << ": the card's contract "
                                          << (m_bAhead ? "looks a theme ahead" : "is of the player's theme")
                                          << "; the table expects otherwise (the game's draws have changed)";
    }

    /// What the mission asks, as its briefing tells it.
    void ReadTheBriefing()
    {
        m_Objectives.clear();
        for (CharacterDeathCondition* condition : m_Mission->GetChildrenOfType<CharacterDeathCondition>())
        {
            Objective objective;
            objective.kind = Objective::kKills;
            objective.condition = condition;
            objective.what = condition->GetCharacterName();
            m_Objectives.push_back(objective);
        }
        for (LevelScoreCondition* condition : m_Mission->GetChildrenOfType<LevelScoreCondition>())
        {
            Objective objective;
            objective.kind = Objective::kScore;
            objective.condition = condition;
            objective.what = "score " + std::to_string(condition->GetScore());
            m_Objectives.push_back(objective);
        }
        for (ShootingGalleryTargetHitCondition* condition : m_Mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>())
        {
            Objective objective;
            objective.kind = Objective::kRange;
            objective.condition = condition;
            objective.what = condition->GetDirName();
            objective.bullseyes = condition->IsBullseyeRequired();
            m_Objectives.push_back(objective);
        }
        ASSERT_FALSE(m_Objectives.empty()) << Where() << ": the briefing asks for nothing the walker knows";
    }

    static bool Met(const Objective& objective)
    {
        return objective.condition ? objective.condition->IsComplete() : objective.met;
    }

    /// The mission's state as it stands, kept while its conditions are the briefing's: once a
    /// contract is paid it is drawn anew, and what it was stays as last seen.
    void Look()
    {
        for (const Objective& objective : m_Objectives)
            if (!objective.condition)
                return;
        for (Objective& objective : m_Objectives)
        {
            objective.met = objective.condition->IsComplete();
            objective.progress = objective.condition->GetProgress();
        }
        m_bComplete = m_Mission->IsComplete();
        if (m_bComplete && m_CompleteFrame < 0)
            m_CompleteFrame = m_Frames;
        m_Reward = 0;
        for (auto& entry : m_Mission->GetRewards())
            if (CoinAchievementReward* coins = NodeCast<CoinAchievementReward>(entry.second.Get()))
                m_Reward = coins->GetCount();
    }

    /// The card shows the contract's goals, the same as its briefing and the HUD's tallies.
    void ExpectTheCardsGoals(const std::vector<int>& briefed)
    {
        std::vector<int> asked;
        std::vector<int> tallied;
        DabbetHunterHUD* hud = Hud(m_Run);
        for (CharacterDeathCondition* condition : m_Mission->GetChildrenOfType<CharacterDeathCondition>())
        {
            asked.push_back(condition->GetTargetCount());
            const std::vector<int> numbers =
                NumbersIn(TextOf(hud->GetTallies().GetCreatureText(TypeName(condition->GetCharacterName()).id)));
            tallied.push_back(numbers.size() == 2 ? numbers[1] : -1);
        }
        for (LevelScoreCondition* condition : m_Mission->GetChildrenOfType<LevelScoreCondition>())
            asked.push_back(condition->GetScore());
        // A card of range targets shows their count beside their kind, as a kill card does.
        const std::vector<ShootingGalleryTargetHitCondition*> targets =
            m_Mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>();
        if (asked.empty())
            for (ShootingGalleryTargetHitCondition* condition : targets)
                asked.push_back(condition->GetTargetCount());
        EXPECT_EQ(asked, m_CardNumbers) << Where() << ": the card's numbers are not the contract's goals";
        if (targets.empty())
        {
            EXPECT_EQ(m_CardNumbers, briefed) << Where() << ": the briefing's goals are not the card's";
        }
        if (!tallied.empty())
        {
            EXPECT_EQ(asked, tallied) << Where() << ": the HUD tallies' goals are not the contract's";
        }
    }

    /// The objectives' progress, for the messages.
    std::string Progress() const
    {
        std::ostringstream out;
        for (const Objective& objective : m_Objectives)
            out << "; " << objective.what << " " << (objective.met ? "met" : "unmet") << " ("
                << int(objective.progress * 100.0f + 0.5f) << "%)";
        return out.str();
    }

    /// Why the unmet objectives are unmet.
    std::string Causes() const
    {
        std::ostringstream out;
        for (const Objective& objective : m_Objectives)
        {
            if (objective.met)
                continue;
            out << "\n  " << objective.what << ": " << int(objective.progress * 100.0f + 0.5f)
                << "% done; ";
            if (objective.kind == Objective::kKills)
                out << objective.inPlay.size() << " came into play; ";
            if (objective.seen == 0)
                out << "never came onto the screen";
            else if (objective.shots == 0)
                out << "seen " << objective.seen << " frames but never in reach of a shot";
            else if (objective.progress <= 0.0f)
                out << objective.shots << " shots at it did not count";
            else
                out << "condition unmet after " << objective.shots << " shots";
        }
        return out.str();
    }

    // -- The hunt ------------------------------------------------------------------------

    struct Target
    {
        Vector2 at;
        Objective* objective = nullptr;  // null for a threat
        std::string what;
        const void* object = nullptr;    // what is aimed at, compared only
    };

    /// What a player would shoot now, nearest the sights: a predator that threatens, else what
    /// an unmet objective asks for; only what shows on the screen.
    bool ChooseTarget(DabbetHunterHUD* hud, Target* chosen, bool countSeen, const void* follow = nullptr)
    {
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        bool found = false;
        float best = 0.0f;
        bool threat = false;
        // A creature the eyes follow may run past the screen's edge while the sights catch up.
        auto consider = [&](const Vector2& at, Objective* objective, const std::string& what, bool isThreat,
                            const void* object) {
            if (follow ? (object != follow || !InsideTheScreen(at, -240.0f)) : !InsideTheScreen(at))
                return;
            // One that shots keep missing (hidden in the ground, behind the foreground) is let be
            // for a while.
            if (!follow && ShotsInVain(object))
                return;
            if (countSeen && objective)
                ++objective->seen;
            if (countSeen && isThreat)
                ++m_ThreatSeen;
            const float d = (at.x - sights.x) * (at.x - sights.x) + (at.y - sights.y) * (at.y - sights.y);
            if (threat && !isThreat)
                return;
            if (!found || d < best || (isThreat && !threat))
            {
                found = true;
                best = d;
                threat = isThreat;
                chosen->at = at;
                chosen->objective = objective;
                chosen->what = what;
                chosen->object = object;
            }
        };
        DabbetHunterStoryHooks& hooks = GetDabbetHunterStoryHooks();
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
        {
            const std::string name = DefinitionNameOf(creature);
            if (name == "DabbetHunter" || name == "DabbetDoe" || !Living(creature))
                continue;
            const bool predator = hooks.IsPredator(name.c_str()) || creature->IsInKind(HuntKind::ChargePlayer());
            // A predator is looked for wherever part of it shows: one near the screen's bottom
            // edge, nearest the hunter, is the one that leaps.
            // A leap goes on in slow motion, slower than its velocity says: the sights go to
            // where it is drawn now.
            const bool leaping = creature->IsInKind(HuntKind::JumpAtPlayer());
            const Vector2 at = predator ? ShownPartOnHud(creature, leaping ? 0.0f : 3.0f * float(kFrameSeconds))
                                        : BodyMiddleOnHud(creature, 3.0f * float(kFrameSeconds));
            Objective* wanted = nullptr;
            for (Objective& objective : m_Objectives)
            {
                if (Met(objective))
                    continue;
                if ((objective.kind == Objective::kKills && objective.what == name) ||
                    objective.kind == Objective::kScore)
                    wanted = &objective;
            }
            if (countSeen && wanted && wanted->kind == Objective::kKills)
                wanted->inPlay.insert(creature);
            // Once the briefing's asks are met, whatever scores is fair game.
            if (predator || wanted || m_bComplete)
                consider(at, wanted, name, predator, creature);
        }
        // Enemies that are not hunt characters (vehicles and their crews) score too.
        for (GameCharacter* character : ActiveCharacters())
        {
            if (NodeCast<DabbetHunterGameCharacter>(character) || character->GetHealth() < 1)
                continue;
            World* world = GetGame()->FindWorldState();
            if (world && character == world->GetCharacterMgr().FindPlayerCharacter())
                continue;
            for (Objective& objective : m_Objectives)
                if (objective.kind == Objective::kScore && !Met(objective))
                    consider(BodyMiddleOnHud(character, 3.0f * float(kFrameSeconds)), &objective,
                             DefinitionNameOf(character), false, character);
        }
        // Range targets: those of the kind asked for, or any one for points at the range.
        for (Objective& objective : m_Objectives)
        {
            if (objective.kind == Objective::kKills || Met(objective))
                continue;
            ForEachLiveObject(TypeId('s', 'g', 't', 'a'), [&](ResourceContainer* resource) {
                auto* target = NodeCast<DabbetHunterShootingGalleryTarget>(resource);
                if (!target || target->GetState() != kSceneNodePlaying ||
                    target->GetTargetState() != DabbetHunterShootingGalleryTarget::kUp || !target->GetInfo())
                    return;
                if (objective.kind == Objective::kRange && objective.what != target->GetInfo()->m_DirName.CStr())
                    return;
                consider(RingCentreOnHud(target), &objective, objective.what, false, target);
            });
        }
        return found;
    }

    /// A shot where the sights stand now would be heard by a calm predator other than the one
    /// aimed at that stands near the hunter (low on the screen, or below its edge): a predator
    /// that hears a shot charges, and one that near leaps at once. One further off is shot as it
    /// comes. A player warned of a predator holds his fire near it and shoots the predator first.
    static bool ProvokesAPredator(DabbetHunterHUD* hud, const void* aimedAt)
    {
        Vector2 shot;
        hud->GetCrosshairPosition(&shot, 0);
        // Somewhat further than a shot is heard.
        const float kHeard = 220.0f;
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
        {
            if (creature == aimedAt || !Living(creature) || creature->IsInKind(HuntKind::ChargePlayer()) ||
                creature->IsInKind(HuntKind::JumpAtPlayer()) ||
                !GetDabbetHunterStoryHooks().IsPredator(DefinitionNameOf(creature).c_str()))
                continue;
            const float* position = creature->GetWorldPosition();
            const float dx = position[0] - shot.x;
            const float dy = position[1] - shot.y;
            const float kNearTheHunter = 0.3f * 320.0f;
            if (dx * dx + dy * dy < kHeard * kHeard &&
                GetGame()->WorldToScreen(Vector2(position[0], position[1])).y < kNearTheHunter)
                return true;
        }
        return false;
    }

    /// The health of the living hunt creature, or 0 for anything else.
    static int HealthOf(const void* object)
    {
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            if (creature == object)
                return Living(creature) ? int(creature->GetHealth()) : 0;
        return 0;
    }

    /// How near the sights must come to the point aimed at before a shot, across and up and
    /// down: a few pixels, or for a creature of the hunt a quarter of the part of its picture
    /// that shows (the view pans as the sights move, so a slow creature is followed a little
    /// behind; and a predator leaping at the hunter fills much of the screen).
    static Vector2 ShotReach(const void* object)
    {
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
        {
            if (creature != object || !Living(creature))
                continue;
            const float* position = creature->GetWorldPosition();
            const Vector2 a = GetGame()->WorldToScreen(
                Vector2(position[0] + creature->GetBottomLeft().x, position[1] + creature->GetBottomLeft().y));
            const Vector2 b = GetGame()->WorldToScreen(
                Vector2(position[0] + creature->GetTopRight().x, position[1] + creature->GetTopRight().y));
            const float wide = std::min(std::max(a.x, b.x), 480.0f) - std::max(std::min(a.x, b.x), 0.0f);
            const float high = std::min(std::max(a.y, b.y), 320.0f) - std::max(std::min(a.y, b.y), 0.0f);
            if (creature->IsInKind(HuntKind::JumpAtPlayer()))
                return Vector2(std::max(4.0f, 0.25f * std::min(wide, high)), std::max(4.0f, 0.25f * std::min(wide, high)));
            return Vector2(std::max(4.0f, 0.25f * wide), std::max(4.0f, 0.25f * high));
        }
        return Vector2(4.0f, 4.0f);
    }

    /// The object is a living predator leaping at the hunter.
    static bool Leaping(const void* object)
    {
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            if (creature == object)
                return Living(creature) && creature->IsInKind(HuntKind::JumpAtPlayer());
        return false;
    }

    /// Three shots in a row at the creature left it as it was, the last a few seconds ago.
    bool ShotsInVain(const void* object) const
    {
        const auto found = m_Misses.find(object);
        return found != m_Misses.end() && found->second.count >= 3 && m_Frames - found->second.frame < kMissMemory;
    }

    /// The hunter's gun is still being readied after its last shot.
    static bool BoltBeingWorked()
    {
        World* world = GetGame()->FindWorldState();
        GameCharacter* hunter = world ? world->GetCharacterMgr().FindPlayerCharacter() : nullptr;
        WeaponHandle* weapon = hunter ? hunter->GetWeaponSlot(0).GetActiveWeapon() : nullptr;
        return weapon && (weapon->GetFireState() == WeaponHandle::kFireStateFiring ||
                          weapon->GetFireState() == WeaponHandle::kFireStateReloadWait);
    }

    /// The object is a living predator of the hunt.
    static bool IsThreat(const void* object)
    {
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            if (creature == object)
                return GetDabbetHunterStoryHooks().IsPredator(DefinitionNameOf(creature).c_str()) ||
                       creature->IsInKind(HuntKind::ChargePlayer());
        return false;
    }

    /// The hunt is on (a tutorial page over it included).
    bool Hunting() { return HuntIsOn(m_Run); }

    /// The hunt played until it ends: aim at what is wanted, fire, reload when empty; when
    /// nothing wanted shows, the sights sweep the level from side to side (and up for flocks).
    void Hunt(HuntTally* tally)
    {
        DabbetHunterHUD* hud = Hud(m_Run);
        ASSERT_NE(nullptr, hud);
        Level* level = m_Run.Game()->GetLevelMgr().GetCurrentLevel();
        DabbetHunterStory* story = level ? NodeCast<DabbetHunterStory>(level) : nullptr;
        ASSERT_NE(nullptr, story) << Where();
        const bool flock = story->GetPlayMode() >= 6;
        // The range has targets and no does.
        const bool range = story->GetPlayMode() == 1 || story->GetPlayMode() == 2;
        // Bounded by frames: ten minutes of play, well past any hunt's time.
        const int kFrames = 10 * 60 * 30;
        int frames = 0;
        int sweep = 0;
        m_Misses.clear();
        while (frames < kFrames && Hunting())
        {
            m_Frames = frames;
            // Last looks at the tallies while the hunt is on.
            tally->score = story->GetScore();
            tally->scoreShown = TextOf(hud->GetScoreBox().GetCount());
            for (const Objective& objective : m_Objectives)
                if (objective.kind == Objective::kKills)
                    tally->kills[objective.what] = KillsOf(hud, objective.what.c_str());
            tally->rangeHits = RangeHitsThisHunt(hud);

            if (FollowTheHuntTutorial(m_Run, hud, &frames, &m_bFinalPageHidden))
                continue;
            if (GunIsReloading(hud))
            {
                m_Run.Frame();
                ++frames;
                continue;
            }
            if (GunIsEmpty(hud))
            {
                m_Run.TapNode(hud->GetReloadButton().GetButton());
                m_Run.RunUntil([&]() { return !Hunting() || !GunIsReloading(hud); }, 150);
                frames += 152;
                continue;
            }
            Target target;
            if (!ChooseTarget(hud, &target, true))
            {
                // Nothing to shoot in view: look along the level.
                // Along the level, now and then higher (flocks) or lower (the ground's near edge).
                const Vector2 side(sweep % 2 == 0 ? 470.0f : 10.0f, sweep % 4 < 2 ? 160.0f : (flock ? 310.0f : 10.0f));
                ++sweep;
                SweepTheSightsTo(m_Run, hud, side, 120, [&]() {
                    ++frames;
                    return Hunting();
                }, [&]() {
                    Target seen;
                    return ChooseTarget(hud, &seen, false);
                });
                continue;
            }
            const std::string what = target.what;
            const void* object = target.object;
            Objective* objective = target.objective;
            // The finger keeps pace with what it follows (FollowWithTheSights).
            const bool onTarget = FollowWithTheSights(m_Run, hud, [&](Vector2* goal) {
                Target now;
                ++frames;
                if (!Hunting() || !ChooseTarget(hud, &now, false, object) || now.what != what)
                    return false;
                // A predator come into view meanwhile is seen to first.
                Target first;
                if (!IsThreat(object) && ChooseTarget(hud, &first, false) && IsThreat(first.object))
                    return false;
                *goal = now.at;
                return true;
            }, 150, ShotReach(object));
            if (!Hunting())
                break;
            frames += 2;
            // A predator leaping at the hunter is drawn over whatever stands behind it: a doe
            // there takes no shot meant for it.
            if (!onTarget || (DoeInTheSights(hud) && !Leaping(object)) || ProvokesAPredator(hud, object))
            {
                m_Run.Frames(2);
                frames += 2;
                continue;
            }
            if (objective)
                ++objective->shots;
            if (target.object && m_ThreatSeen > 0 && IsThreat(object))
                ++m_ThreatShots;
            ++tally->shots;
            const int healthBefore = HealthOf(object);
            m_Run.TapNode(hud->GetFireButton().GetButton());
            // The bolt is worked before the next shot: out of the range a press while it is worked
            // would be kept and shot wherever the sights then stand, past the look for a doe.
            m_Run.RunUntil([&]() { return !Hunting(); }, 12);
            frames += 14;
            for (int wait = 0; wait < 90 && !range && Hunting() && BoltBeingWorked(); ++wait, ++frames)
                m_Run.Frame();
            // A creature the shot left as it was: a miss, as the screen shows it.
            if (healthBefore > 0 && HealthOf(object) == healthBefore)
            {
                Miss& miss = m_Misses[object];
                miss.count = frames - miss.frame < kMissMemory ? miss.count + 1 : 1;
                miss.frame = frames;
            }
            else
                m_Misses.erase(object);
        }
        ASSERT_FALSE(Hunting()) << Where() << ": the hunt never ended within ten minutes of play (on top: "
                                << (m_Run.Top() ? m_Run.Top()->GetName() : "nothing") << ", tutorial page \""
                                << PageClass(m_Run) << "\")" << Progress();
        // The hunt's score and tallies as it ended (the last shot's included).
        if (m_Run.Game()->GetLevelMgr().GetCurrentLevel() == level && Hud(m_Run) == hud)
        {
            tally->score = story->GetScore();
            tally->scoreShown = TextOf(hud->GetScoreBox().GetCount());
            for (const Objective& objective : m_Objectives)
                if (objective.kind == Objective::kKills)
                    tally->kills[objective.what] = KillsOf(hud, objective.what.c_str());
        }
        // The screen's mask closes over the hunt before what ends it comes up.
        m_Run.RunUntil([&]() { return !m_Run.TopIs("MaskScreenState"); }, 300);
        tally->endedBy = m_Run.Top() ? m_Run.Top()->GetName() : "";
        tally->frames = frames;
    }

    /// The results agree with what the HUD counted, and the coins paid are the reward (when
    /// the hunt completed the mission) and the hunt's cash the results show.
    void ExpectTheResultsAgree(DabbetHunterPostHuntState* results, const HuntTally& tally, int32_t coinsBefore,
                               bool completedNow, bool complete, int missionReward)
    {
        EXPECT_EQ(tally.score, results->GetBaseScore())
            << Where() << ": the results' score is not the hunt's (the HUD showed \"" << tally.scoreShown << "\")";
        std::string shown = tally.scoreShown;
        shown.erase(std::remove_if(shown.begin(), shown.end(), [](char ch) { return !std::isdigit(static_cast<unsigned char>(ch)); }),
                    shown.end());
        EXPECT_EQ(std::to_string(tally.score), shown) << Where() << ": the HUD's score box is not the hunt's score";
        m_Run.RunUntil([&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kDone; }, 600);
        // The reward when the hunt completed the mission; a contract left unfinished pays
        // nothing of it, though its results name it.
        int reward = 0;
        if (completedNow || (m_Case.card >= 0 && !complete))
        {
            EXPECT_EQ(missionReward, results->GetContractCoinReward()) << Where() << ": the results show another reward";
        }
        if (completedNow)
            reward = missionReward;
        EXPECT_EQ(coinsBefore + reward + results->GetCash() + m_PopUpCash.cash, Inventory()->GetCoins())
            << Where() << ": coins before " << coinsBefore << ", reward " << reward << ", the hunt's cash "
            << results->GetCash() << ", cash the pop-ups awarded " << m_PopUpCash.cash;
    }

    /// After a series mission, the theme page offers the next one of its series.
    void ExpectTheNextMissionOffered()
    {
        if (m_Case.card >= 0)
            return;
        // The theme's next mission, or after its last the next theme's first.
        int nextTheme = m_Case.theme;
        size_t nextPlace = size_t(m_Case.place + 1);
        if (nextPlace >= SeriesMissionsOf(m_Case.theme).size())
        {
            ++nextTheme;
            nextPlace = 0;
        }
        const std::vector<SeriesMission> series = SeriesMissionsOf(nextTheme);
        if (nextPlace >= series.size())
            return;
        MissionManager* missions = m_Run.Game()->GetMissionManager();
        AchievementGroup* theme = missions->FindGroup(("Theme " + std::to_string(nextTheme)).c_str());
        ASSERT_NE(nullptr, theme);
        AchievementGroup* group = theme->FindSubGroup("Hunting Series");
        ASSERT_NE(nullptr, group);
        // The open theme's series offers its active mission; the next theme's opens on its
        // first mission not done.
        Achievement* next = nullptr;
        if (nextTheme == m_Case.theme)
            next = group->GetActiveAchievement(0);
        else
            group->ForEachAchievement([&](Achievement* a) {
                if (!next && !a->IsComplete())
                    next = a;
            });
        ASSERT_NE(nullptr, next) << Where() << ": no series mission offered after it";
        EXPECT_EQ(series[nextPlace].name, next->GetMissionName())
            << Where() << ": the theme page offers another mission after it";
    }

    ScriptedHunt& m_Run;
    const WalkCase& m_Case;
    Achievement* m_Mission = nullptr;
    Achievement* m_CardMission = nullptr;
    std::vector<int> m_CardNumbers;  // the goals its card shows
    std::string m_LevelList;         // the level list the contract is played on
    bool m_bAhead = false;           // the card's contract looks a theme ahead
    bool m_bComplete = false;  // the mission as Look last saw it
    int m_Reward = 0;          // its coin reward
    std::string m_Name;
    std::vector<Objective> m_Objectives;
    bool m_bFinalPageHidden = false;
    int m_ThreatSeen = 0;
    PopUpCash m_PopUpCash;
    int m_ThreatShots = 0;
    struct Miss
    {
        int count = 0;  // shots in a row that left it as it was
        int frame = 0;  // the hunt's frame of the last
    };
    static const int kMissMemory = 10 * 30;
    std::map<const void*, Miss> m_Misses;
    int m_Frames = 0;  // the hunt's frames, as Hunt counts them
    int m_CompleteFrame = -1;  // the hunt's frame Look first saw the mission complete at
};

class MissionWalkerTest : public ::testing::TestWithParam<WalkCase>
{
};

/// The board's cards with the documents of the case, as the game deals them from the seed: the
/// board opened through the theme select (the rating offer and the board's tutorial passed).
/// False when the run cannot start.
bool DealtCards(const WalkCase& c, uint64_t seed, std::vector<Achievement*>* cards, std::vector<std::string>* lists,
                std::vector<std::vector<std::string>>* asked)
{
    ScriptedHunt run(seed);
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) { WriteWalkerProgress(documents, c.theme, c.place); }))
        return false;
    int32_t energy = 0;
    OpenTheThemeSelect(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return true;
    KestSceneNode* anchors = &FrontEnd(run)->GetThemeSelectPage().GetAnchors();
    KestSceneNode* board = FindNode(anchors, TypeId('m', 'b', 'o', 'u'));
    for (int frame = 0; frame < 1200 && !(run.TopIs("FrontEndStateBase") && FindButton(board, TypeId('b', 'u', 't', '0')));
         frame += 60)
    {
        if (run.TopIs("RateMyAppState"))
        {
            run.Frames(30);
            run.Tap(&static_cast<NoticeState*>(run.Top())->GetAnchors(), TypeId('l', 'a', 't', 'e'));
        }
        else if (TutorialOf(run) && !TutorialOf(run)->IsDone())
        {
            TutorialState* tutorial = TutorialOf(run);
            const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
            run.TapNode(tutorial->GetFrameButton(last));
        }
        else if (run.TopIs("FrontEndStateBase"))
            run.Tap(anchors, TypeId('b', 'b', 'o', 'a'));
        run.Frames(60);
    }
    for (int slot = 0; slot < 3; ++slot)
    {
        Achievement* card = FrontEnd(run)->GetThemeSelectPage().GetBoard().GetCardMission(slot);
        cards->push_back(card);
        const std::vector<LevelStartCondition*> starts =
            card ? card->GetChildrenOfType<LevelStartCondition>() : std::vector<LevelStartCondition*>();
        lists->push_back(starts.empty() ? "" : starts[0]->GetListDirName());
        asked->emplace_back();
        if (card)
            for (CharacterDeathCondition* condition : card->GetChildrenOfType<CharacterDeathCondition>())
                asked->back().push_back(condition->GetCharacterName() ? condition->GetCharacterName() : "");
    }
    return true;
}

/// The case with the seed and card of the first board, from the case's seed on (every 64th),
/// that offers a contract asking for its predator; a failure when none of a few dozen boards does.
bool FindPredatorCard(WalkCase* c)
{
    for (int tries = 0; tries < 24; ++tries)
    {
        const uint64_t seed = c->seed + uint64_t(tries) * 64u;
        std::vector<Achievement*> cards;
        std::vector<std::string> lists;
        std::vector<std::vector<std::string>> asked;
        if (!DealtCards(*c, seed, &cards, &lists, &asked))
            return false;
        if (::testing::Test::HasFatalFailure())
            return true;
        for (int slot = 0; slot < 3; ++slot)
            if (std::find(asked[size_t(slot)].begin(), asked[size_t(slot)].end(), c->predator) !=
                asked[size_t(slot)].end())
            {
                c->seed = seed;
                c->card = slot;
                c->ahead = lists[size_t(slot)] != "Theme" + std::to_string(c->theme);
                std::cout << c->name << ": card " << slot << " of seed 0x" << std::hex << seed << std::dec
                          << " asks for " << c->predator << "\n";
                return true;
            }
    }
    ADD_FAILURE() << "no board of " << c->name << " offers a contract asking for " << c->predator;
    return true;
}

TEST_P(MissionWalkerTest, TheMissionIsPlayedToItsEndWithTouchesOnly)
{
    WalkCase c = GetParam();
    ASSERT_LE(0, c.theme) << "no series mission was read from the sample's mission table (is the test run from build/?)";
    if (!c.predator.empty())
    {
        if (!FindPredatorCard(&c))
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
        if (HasFailure())
            return;
    }
    ScriptedHunt run(c.seed);
    // Frames step the game without drawing; nothing the walker looks at needs the picture.
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) { WriteWalkerProgress(documents, c.theme, c.place); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    MissionWalk walk(run, c);
    walk.Walk();
    // Every kind of hunt plays without a complaint in the log.
    const std::vector<std::string> complaints = ErrorOrWarnLines(run.Log(), run.LogEntriesBeforeGame());
    EXPECT_TRUE(complaints.empty()) << Lines(c.name + " logged ERROR or WARN lines:", complaints);
    if (HasFatalFailure())
    {
        const std::string folder = FramesFolder("MissionWalker");
        run.SetCapturing(true);
        WritePNG(folder + "/at_the_failure.png", run.Redraw());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMission, MissionWalkerTest, ::testing::ValuesIn(SeriesWalks()),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(BoardContracts, MissionWalkerTest, ::testing::ValuesIn(BoardWalks()),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(PredatorContracts, MissionWalkerTest, ::testing::ValuesIn(PredatorWalks()),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });
}  // namespace MissionWalker
