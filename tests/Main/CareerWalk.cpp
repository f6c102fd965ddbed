// One player's whole career in one save, played as a player plays it: the real program on
// data/, headless, a hand-set clock and nothing but touches, from empty documents through the
// tutorial, every series mission of every theme started from the theme page's cards as they are
// offered (a seeded choice among them, so missions are started out of their order), contracts
// of the bounty board taken along the way, guns bought with the coins the hunts earned, the
// program closed and started again between some hunts, to the board after the last theme and a
// few contracts there.
//
// What the hunter reads is partly a player's and partly not. It picks what to aim at from the
// World's list of active characters and range targets (their definition names, health and
// behaviour kinds: dying, gone into the ground, charging, a flock's; whether the kind is a
// predator), where a player would find them on the screen; it takes where each stands on the
// screen from its world position and body box, and leads one that moves by its pace in the
// world. Before it aims it draws the frame with the thing and again with it hidden: the pixels
// that change are where its picture shows (a creature in the dark or behind the foreground
// shows little or nothing, and is not shot at), and it aims at them. It waits for the gun's
// bolt by the gun's stated fire delay and bolt time (the shop shows them). What a shot did is
// read from the HUD's score and tallies, whether the mission is done from the HUD's tallies and
// its "Quota met", the scope from its crosshair and an early press from the HUD's "Wait...".
// Only the frames it aims from are drawn. Each hunt's progress is held against the pause menu's
// once a hunt and against the results, and the coins paid against the reward.
//
// The career is walked in steps that hand the documents on (CTest chains them): the tutorial
// and the first theme, each later theme, then the board after the last one. The whole career
// runs from this program with no filter; KEST_CAREER_SEED picks another career, and
// KEST_CAREER_FOLDER the folder the documents are handed on in.

#include "Main/BoardCardSupport.h"
#include "Main/DrawnTargetSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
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
#include "KestGame/Objects/DisplayNodes/HealthBar.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const int kThemes = 4;
/// Hunts that bring a series mission or a contract no further it is given before the walk stops
/// on it. A hunt that brings on a count over hunts (as the HUD tallies it) is not one of them:
/// such a count may need several hunts at best (the sample's "Five leopards in all" is played
/// where at most two leopards come a hunt). Whatever the hunts bring, a mission is given no
/// more than kTries and the goals of its counts over hunts.
const int kTries = 3;
/// Contracts taken on the board after the last theme.
const int kLastBoardContracts = 3;

/// KEST_CAREER_IN_ORDER=1: the first card always (the series in its order), to tell a fault
/// of the missions started out of order from the others.
bool InOrder()
{
    const char* text = std::getenv("KEST_CAREER_IN_ORDER");
    return text && text[0] == '1';
}

uint64_t CareerSeed()
{
    const char* text = std::getenv("KEST_CAREER_SEED");
    return text && text[0] ? std::strtoull(text, nullptr, 0) : 0xCA4EE401ull;
}

/// The folder the steps hand the documents on in (the documents, and the career's report).
fs::path CareerFolder()
{
    const char* text = std::getenv("KEST_CAREER_FOLDER");
    if (text && text[0])
        return fs::path(text);
    return fs::temp_directory_path() / ("kest-career-" + std::to_string(CareerSeed()));
}

fs::path DocumentsFolder() { return CareerFolder() / "documents"; }

/// A small random walk of its own (the game's numbers are the game's): the career's choices.
class Choices
{
public:
    explicit Choices(uint64_t seed) : m_State(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 7;
        m_State ^= m_State << 17;
        return uint32_t(m_State >> 11);
    }
    int Below(int count) { return count > 0 ? int(Next() % uint32_t(count)) : 0; }

private:
    uint64_t m_State;
};

/// One hunt as the career saw it.
struct HuntRecord
{
    std::string mission;
    std::string kind;       // "tutorial", "series", "contract"
    int card = -1;          // the card it was started from
    int tries = 0;          // hunts it took
    bool complete = false;
    int completeFrame = -1; // the hunt's frame the HUD showed it done at
    int length = 0;         // the hunt's time on the HUD's clock at its start, in frames
    int shots = 0;
    int draws = 0;          // frames drawn to aim from
};

std::string Describe(const HuntRecord& record)
{
    std::ostringstream out;
    out << record.kind << " \"" << record.mission << "\"";
    if (record.card >= 0)
        out << " (card " << record.card + 1 << ")";
    out << ": " << (record.complete ? "complete" : "NOT complete") << " in " << record.tries
        << (record.tries == 1 ? " hunt" : " hunts");
    if (record.completeFrame >= 0)
        out << ", done at frame " << record.completeFrame << " of " << record.length << " (margin "
            << record.length - record.completeFrame << ")";
    out << ", " << record.shots << " shots, " << record.draws << " frames drawn";
    return out.str();
}

/// The career's report, kept beside the documents so that the later steps add to it.
void Note(const std::string& line)
{
    std::cout << "[career] " << line << std::endl;
    std::ofstream out(CareerFolder() / "report.txt", std::ios::app);
    out << line << "\n";
}

/// What the briefing asks for, with the HUD's reading of it.
struct Ask
{
    enum Kind
    {
        kKills,
        kScore,
        kRange,
    } kind = kKills;
    std::string what;   // the creature's name, or the range target's kind
    TypeId id;          // the creature's, or the target kind's
    int goal = 0;
    bool bullseyes = false;
    bool overHunts = false;  // counted over hunts (briefed as what is left of it)
};

/// The numbers of a text as one number ("3,200" gives 3200), or -1 without digits.
int NumberOf(const std::string& text)
{
    std::string digits;
    for (char ch : text)
        if (std::isdigit(static_cast<unsigned char>(ch)))
            digits += ch;
    return digits.empty() ? -1 : std::atoi(digits.c_str());
}

/// The count before the slash of "3/5" or "3,200/5,000" (the whole number without one), or -1.
int CountBeforeSlash(const std::string& text)
{
    return NumberOf(text.substr(0, text.find('/')));
}

/// A predator shows that did not when the sights set out after something else (those that
/// showed then were looked at first): it comes before what they follow.
bool APredatorCameIntoView(const std::set<const void*>& lookedAt, const std::set<const void*>& inView)
{
    for (const void* predator : inView)
        if (!lookedAt.count(predator))
            return true;
    return false;
}

/// Where a creature was looked at with its body cut by the screen's edge, only the part that
/// showed was aimed on: a point near that edge of its body, not its middle. Once the sights have
/// brought it wholly into view it is looked at again before Fire (where it still stands cut,
/// nothing better shows, and the shot goes).
bool LookAgainBeforeTheShot(const ScreenBox& atTheLook, const ScreenBox& now)
{
    const auto cut = [](const ScreenBox& box) { return box.x0 < 0.0f || box.x1 > 480.0f || box.y0 < 0.0f || box.y1 > 320.0f; };
    return cut(atTheLook) && !cut(now);
}

/// What the HUD says of the mission being done, for the report: "Quota met" while it shows;
/// once it has shown (completeFrame, -1 before), that the mission completed then, whatever
/// undid it since; else whether the tallies stand at their goals.
std::string QuotaWords(bool quotaShown, int completeFrame, bool talliesAtGoals)
{
    if (quotaShown)
        return ", \"Quota met\"";
    if (completeFrame >= 0)
        return ", the mission completed at hunt frame " + std::to_string(completeFrame) +
               " (\"Quota met\" showed) and no longer shows so";
    return talliesAtGoals ? ", the tallies at their goals but no \"Quota met\"" : ", no \"Quota met\"";
}

/// How a hunt ended that did not run out its time or reach its results: the screen it ended
/// in, what that means, and when the mission had completed before (completeFrame, -1 if not)
/// that it did and that this undid it.
std::string HowTheHuntEnded(const std::string& endedBy, int completeFrame)
{
    const std::string what = endedBy == "DabbetHunterKilledByAPredatorState" ? "a predator leapt at the hunter"
                             : endedBy == "DabbetHunterKilledADoeState"      ? "a doe was shot"
                                                                              : "";
    std::string words = "the hunt ended in " + endedBy + (what.empty() ? "" : " (" + what + ")");
    if (completeFrame >= 0)
        words += "; the mission had completed at hunt frame " + std::to_string(completeFrame) +
                 " (\"Quota met\" showed), and " + (what.empty() ? "that end" : what) + " undid it";
    return words;
}

// ---------------------------------------------------------------------------------------------
// The career
// ---------------------------------------------------------------------------------------------

class Career
{
public:
    explicit Career(uint64_t seed, int step) : m_Seed(seed), m_Choices(seed + uint64_t(step) * 7919u), m_Step(step) {}
    ~Career()
    {
        if (m_Run)
            m_Run->SetFrameObserver(nullptr);
    }

    /// The program started on the documents handed on (empty ones for the first step).
    void Start(bool fresh)
    {
        if (fresh)
        {
            std::error_code error;
            fs::remove_all(CareerFolder(), error);
            fs::create_directories(DocumentsFolder());
        }
        ASSERT_TRUE(fs::is_directory(DocumentsFolder()))
            << "no documents handed on in " << DocumentsFolder() << " (the step before did not run)";
        ++m_Starts;
        m_Run.reset(new ScriptedHunt(m_Seed + uint64_t(m_Step) * 101u + uint64_t(m_Starts)));
        // The calendar goes on from where the last run closed, a minute later (energy refills
        // by it).
        long long calendar = 0;
        std::ifstream(CareerFolder() / "calendar.txt") >> calendar;
        if (calendar > 0)
            m_Run->SetCalendarStart(time_t(calendar + 60));
        // Only the frames the hunter aims from are drawn, and read back.
        m_Run->CaptureFrames(true);
        m_Run->SetDrawing(false);
        if (!m_Run->Start(
                [&](const std::string& documents) {
                    fs::copy(DocumentsFolder(), documents, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
                },
                m_WindowWidth, m_WindowHeight))
        {
            const bool noGL = m_Run->HeadlessGLMissing();
            const std::string failure = m_Run->StartFailure();
            m_Run.reset();
            // Only a machine without headless GL skips the step, and only at its first start;
            // whatever else keeps the program from starting fails it.
            if (noGL && m_Starts == 1)
            {
                m_bNoGL = true;
                return;
            }
            FAIL() << "the program did not " << (m_Starts == 1 ? "start" : "start again") << ": " << failure;
        }
        int32_t energy = 0;
        PlayFromTheTitleMenu(*m_Run, &energy);
    }

    bool NoGL() const { return m_bNoGL; }

    /// The size of the program's window at its next start (480 x 320 unless set).
    void SetWindow(int width, int height)
    {
        m_WindowWidth = width;
        m_WindowHeight = height;
    }

    /// The program closed (its documents written) and the documents handed on.
    void Close()
    {
        if (!m_Run)
            return;
        m_Run->SetFrameObserver(nullptr);
        const time_t calendar = m_Run->CalendarNow();
        m_Run->Stop();
        std::ofstream(CareerFolder() / "calendar.txt") << (long long)calendar << "\n";
        std::error_code error;
        fs::remove_all(DocumentsFolder(), error);
        fs::create_directories(DocumentsFolder());
        fs::copy(m_Run->Documents(), DocumentsFolder(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        m_Run.reset();
    }

    /// Closed and started again on its own documents, as a player does between hunts.
    void Restart()
    {
        Close();
        Note("  the program closed and started again");
        // A program that does not start again fails the step here (see Start).
        Start(false);
    }

    /// The first play of a new player: the tutorial hunt its 'play' leads to.
    void TheTutorial()
    {
        HuntRecord record;
        record.kind = "tutorial";
        WalkAMission(&record, kTutorial, -1);
    }

    /// Every series mission of the theme, each from a card as offered, with a board contract
    /// now and then, a visit to the shop at its start and a restart now and then.
    void TheTheme(int theme)
    {
        for (int before = 0; before < theme; ++before)
            ASSERT_EQ(0, SeriesLeft(before)) << "the documents handed on have theme " << before << "'s series open";
        ASSERT_LT(0, SeriesLeft(theme)) << "the documents handed on have theme " << theme << "'s series done already";
        const std::vector<std::string> series = SeriesGuidsOf(theme);
        ASSERT_FALSE(series.empty()) << "no series of theme " << theme << " (is the program run from tests/?)";
        Note("Theme " + std::to_string(theme) + ": " + std::to_string(series.size()) + " series missions");
        if (theme > 0)
            BuyGuns();
        if (::testing::Test::HasFatalFailure())
            return;
        int sinceContract = 0;
        int sinceRestart = 0;
        for (int hunt = 0; hunt < int(series.size()) * 2 && SeriesLeft(theme) > 0; ++hunt)
        {
            HuntRecord record;
            record.kind = "series";
            WalkAMission(&record, kSeries, theme);
            if (::testing::Test::HasFatalFailure())
                return;
            // The board opens after the first few series missions.
            if (++sinceContract >= 4 + m_Choices.Below(4) && SeriesDone(0) >= 4)
            {
                sinceContract = 0;
                HuntRecord contract;
                contract.kind = "contract";
                WalkAMission(&contract, kContract, theme);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
            if (++sinceRestart >= 5 + m_Choices.Below(5))
            {
                sinceRestart = 0;
                Restart();
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
        EXPECT_EQ(0, SeriesLeft(theme)) << "theme " << theme << "'s series not done after the walk";
    }

    /// The board after the last theme: a few of its contracts, each played to its end.
    void TheLastBoard()
    {
        for (int theme = 0; theme < kThemes; ++theme)
            ASSERT_EQ(0, SeriesLeft(theme)) << "the documents handed on have theme " << theme << "'s series open";
        BuyGuns();
        for (int i = 0; i < kLastBoardContracts && !::testing::Test::HasFatalFailure(); ++i)
        {
            HuntRecord contract;
            contract.kind = "contract";
            WalkAMission(&contract, kContract, kThemes - 1);
        }
    }

    const std::vector<HuntRecord>& Records() const { return m_Records; }

private:
    enum Road
    {
        kTutorial,
        kSeries,
        kContract,
    };

    PlayerInventory* Inventory() { return m_Run->Game()->GetActiveInventory(); }

    /// The theme's series missions not done, as the mission manager keeps them.
    int SeriesLeft(int theme)
    {
        AchievementGroup* group = SeriesGroup(theme);
        return group ? group->CountAchievements() - group->CountCompletedAchievements() : -1;
    }
    int SeriesDone(int theme)
    {
        AchievementGroup* group = SeriesGroup(theme);
        return group ? group->CountCompletedAchievements() : 0;
    }
    AchievementGroup* SeriesGroup(int theme)
    {
        MissionManager* missions = m_Run && m_Run->Game() ? m_Run->Game()->GetMissionManager() : nullptr;
        AchievementGroup* group = missions ? missions->FindGroup(("Theme " + std::to_string(theme)).c_str()) : nullptr;
        return group ? group->FindSubGroup("Hunting Series") : nullptr;
    }

    // -- The front end -------------------------------------------------------------------

    bool OnTheThemeSelect()
    {
        return m_Run->TopIs("FrontEndStateBase") && FrontEnd(*m_Run) && FrontEnd(*m_Run)->GetTopPageId() == kPageThemeSelect;
    }

    DabbetHunterFrontEndPageThemeSelect& Page() { return FrontEnd(*m_Run)->GetThemeSelectPage(); }

    /// Whatever stands between the player and the theme select passed (at most a minute).
    void ToTheThemeSelect()
    {
        ASSERT_TRUE(m_Run->RunUntil(
            [&]() {
                DeclineTheNoticeRequest(*m_Run);
                PutOffTheRating(*m_Run);
                PassAPopUp(*m_Run, &m_PopUpCash);
                return OnTheThemeSelect() && !Page().IsBusy();
            },
            1800))
            << Lines("the theme select never came up; the top states:", m_Run->TopStates());
        m_Run->Frames(30);
    }

    /// The shop from the theme select: in each category the first gun shown is bought when the
    /// coins the hunts earned pay for it (its price is tapped: a gun owned or too dear leaves
    /// the coins as they were).
    void BuyGuns()
    {
        ToTheThemeSelect();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(m_Run->Tap(&Page().GetAnchors(), TypeId('s', 'h', 'o', 'p'))) << "no shop on the theme select";
        ASSERT_TRUE(m_Run->RunUntil([&]() { return m_Run->TopIs("WeaponShopSelectCategoryState"); }, 120))
            << Lines("the shop never opened; the top states:", m_Run->TopStates());
        m_Run->Frames(30);
        auto* shop = static_cast<WeaponShopSelectCategoryState*>(m_Run->Top());
        const size_t categories = shop->GetCategoryNames().size();
        for (size_t category = 0; category < categories && category < 10; ++category)
        {
            const TypeId button('b', '0', '0', char('0' + category));
            if (!FindButton(shop->GetCategoryGrid(), button))
                continue;
            ASSERT_TRUE(m_Run->Tap(shop->GetCategoryGrid(), button));
            if (!m_Run->RunUntil([&]() { return m_Run->TopIs("WeaponShopState") || m_Run->TopIs("TutorialState"); }, 120))
                continue;
            while (m_Run->TopIs("TutorialState"))
                PassAPopUp(*m_Run, &m_PopUpCash);
            if (!m_Run->TopIs("WeaponShopState"))
                continue;
            m_Run->Frames(30);
            auto* list = static_cast<WeaponShopState*>(m_Run->Top());
            KestSceneNode* stats = FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
            KestSceneNode* price = FindButton(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h'));
            const int32_t before = Inventory()->GetCoins();
            if (price && price->IsWorldVisible() && price->GetState() == kSceneNodePlaying)
            {
                m_Run->TapNode(price);
                m_Run->Frames(30);
                for (int i = 0; i < 4 && PassAPopUp(*m_Run, &m_PopUpCash); ++i)
                {
                }
            }
            if (Inventory()->GetCoins() < before)
                Note("  bought " + shop->GetCategoryNames()[category] + " for " +
                     std::to_string(before - Inventory()->GetCoins()) + " coins (" +
                     std::to_string(Inventory()->GetCoins()) + " left)");
            if (m_Run->TopIs("WeaponShopState"))
            {
                ASSERT_TRUE(m_Run->Tap(&list->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
            }
            ASSERT_TRUE(m_Run->RunUntil([&]() { return m_Run->TopIs("WeaponShopSelectCategoryState"); }, 120))
                << Lines("the gun list was not left; the top states:", m_Run->TopStates());
            m_Run->Frames(30);
        }
        ASSERT_TRUE(m_Run->Tap(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
        ToTheThemeSelect();
    }

    /// The theme page brought to the series or the board, and to the theme, by its tabs and
    /// arrows.
    void ShowTheBoard(bool bounty, int theme)
    {
        for (int tries = 0; tries < 8; ++tries)
        {
            if (OnTheThemeSelect() && (SelectedHuntKind == 1) == bounty && (bounty || SelectedThemeIndex == theme))
                break;
            KestSceneNode* anchors = &Page().GetAnchors();
            if ((SelectedHuntKind == 1) != bounty)
            {
                ASSERT_TRUE(m_Run->Tap(anchors, bounty ? TypeId('b', 'b', 'o', 'a') : TypeId('t', 'h', 'e', 'm')))
                    << "no " << (bounty ? "board" : "series") << " tab";
            }
            else
            {
                ASSERT_TRUE(m_Run->Tap(anchors, SelectedThemeIndex < theme ? TypeId('r', 'i', 'g', 'h') : TypeId('l', 'e', 'f', 't')))
                    << "no arrow toward theme " << theme << " (the page shows theme " << SelectedThemeIndex << ")";
            }
            for (int frame = 0; frame < 120; ++frame)
                if (!PutOffTheRating(*m_Run) && !DeclineTheNoticeRequest(*m_Run) && !PassAPopUp(*m_Run, &m_PopUpCash))
                    m_Run->Frame();
        }
        ASSERT_TRUE((SelectedHuntKind == 1) == bounty && (bounty || SelectedThemeIndex == theme))
            << "the theme page never showed " << (bounty ? "the board" : "theme " + std::to_string(theme) + "'s series");
        m_Run->Frames(30);
    }

    /// The cards the board shows (their slots).
    std::vector<int> OfferedCards(bool bounty)
    {
        std::vector<int> cards;
        KestSceneNode* board = FindNode(&Page().GetAnchors(), bounty ? TypeId('m', 'b', 'o', 'u') : TypeId('m', 't', 'h', 'e'));
        for (int slot = 0; slot < 3; ++slot)
        {
            Achievement* mission = Page().GetBoard().GetCardMission(slot);
            KestSceneNode* button = FindButton(board, TypeId('b', 'u', 't', char('0' + slot)));
            if (mission && !mission->IsComplete() && button && button->IsWorldVisible())
                cards.push_back(slot);
        }
        return cards;
    }

    /// One mission walked: its card chosen (a seeded one of those offered), hunted until it is
    /// done, until kTries hunts brought it no further (see kTries).
    void WalkAMission(HuntRecord* record, Road road, int theme)
    {
        Achievement* mission = nullptr;
        int fruitless = 0;
        m_GoalsOverHunts = 0;
        for (int attempt = 0; fruitless < kTries && attempt < kTries + m_GoalsOverHunts; ++attempt)
        {
            record->tries = attempt + 1;
            if (road != kTutorial || attempt > 0)
            {
                ToTheThemeSelect();
                if (::testing::Test::HasFatalFailure())
                    return;
                const bool bounty = road == kContract;
                ShowTheBoard(bounty, theme);
                if (::testing::Test::HasFatalFailure())
                    return;
                const std::vector<int> cards = OfferedCards(bounty);
                ASSERT_FALSE(cards.empty()) << (bounty ? "the board offers no contract" : "the theme page offers no mission")
                                            << " (theme " << theme << ")";
                int slot = cards[size_t(m_Choices.Below(int(cards.size())))];
                if (InOrder() && !bounty)
                {
                    Achievement* first = nullptr;
                    SeriesGroup(theme)->ForEachAchievement([&](Achievement* a) {
                        if (!first && !a->IsComplete())
                            first = a;
                    });
                    for (int card : cards)
                        if (Page().GetBoard().GetCardMission(card) == first)
                            slot = card;
                }
                if (mission)
                {
                    // The same mission again, from the card it stands on.
                    slot = -1;
                    for (int card : cards)
                        if (Page().GetBoard().GetCardMission(card) == mission)
                            slot = card;
                    ASSERT_LE(0, slot) << "\"" << record->mission << "\" left the board unfinished after "
                                       << attempt << (attempt == 1 ? " hunt" : " hunts");
                }
                mission = Page().GetBoard().GetCardMission(slot);
                record->card = slot;
                record->mission = mission->GetMissionName() ? mission->GetMissionName() : "?";
            }
            // The card tapped (again after a visit to the shop it sent the player to).
            std::function<bool()> tap;
            if (mission)
                tap = [this, mission, road]() {
                    KestSceneNode* board = FindNode(&Page().GetAnchors(), road == kContract ? TypeId('m', 'b', 'o', 'u')
                                                                                          : TypeId('m', 't', 'h', 'e'));
                    for (int slot = 0; slot < 3; ++slot)
                        if (Page().GetBoard().GetCardMission(slot) == mission)
                            return m_Run->TapNode(FindButton(board, TypeId('b', 'u', 't', char('0' + slot))));
                    return false;
                };
            if (tap)
            {
                ASSERT_TRUE(tap()) << "the card of \"" << record->mission << "\" cannot be tapped";
            }
            HuntOutcome outcome;
            HuntOnce(record, mission, tap, &outcome);
            if (::testing::Test::HasFatalFailure())
            {
                Note("STOPPED at " + Describe(*record) + ": " + outcome.where);
                return;
            }
            if (!mission)
                mission = outcome.mission;
            if (outcome.complete)
            {
                record->complete = true;
                break;
            }
            if (!outcome.progressed)
                ++fruitless;
            Note("  " + record->kind + " \"" + record->mission + "\" hunt " + std::to_string(attempt + 1) +
                 " not complete" + (outcome.progressed ? " (its count over hunts came on)" : "") + ": " + outcome.where);
        }
        m_Records.push_back(*record);
        Note(Describe(*record));
        if (!record->complete)
        {
            ADD_FAILURE() << "STOPPED: " << Describe(*record) << "; the last hunt: " << m_LastWhere;
            ::testing::Test::RecordProperty("stopped", record->mission);
            // Nothing after it can count on it: the walk stops here.
            GTEST_FATAL_FAILURE_("the career stops at an unfinished mission");
        }
    }

    // -- One hunt ------------------------------------------------------------------------

    struct HuntOutcome
    {
        Achievement* mission = nullptr;
        bool complete = false;
        bool progressed = false;  // a count over hunts came on, as the HUD tallies it
        std::string where;  // what the HUD showed as it ended
    };

    /// From the card's tap (or the tutorial's first play) to the results and Home.
    void HuntOnce(HuntRecord* record, Achievement* card, const std::function<bool()>& tap, HuntOutcome* outcome)
    {
        m_PopUpCash.Clear();
        ComeToTheHunt(record->mission, tap);
        if (::testing::Test::HasFatalFailure())
            return;
        MissionManager* missions = m_Run->Game()->GetMissionManager();
        Achievement* active = missions->GetCurrentGroup() ? missions->GetCurrentGroup()->GetActiveAchievement(0) : nullptr;
        ASSERT_NE(nullptr, active) << "the hunt has no mission";
        outcome->mission = active;
        if (record->mission.empty())
            record->mission = active->GetMissionName() ? active->GetMissionName() : "?";
        if (card)
        {
            ASSERT_EQ(card, active) << "the card's mission \"" << record->mission << "\" is not the hunt's (\""
                                    << (active->GetMissionName() ? active->GetMissionName() : "?") << "\")";
        }
        ReadTheAsks(active);
        const int32_t coinsBefore = Inventory()->GetCoins();
        const bool wasComplete = active->IsComplete();
        int reward = 0;
        for (auto& entry : active->GetRewards())
            if (CoinAchievementReward* coins = NodeCast<CoinAchievementReward>(entry.second.Get()))
                reward = coins->GetCount();
        Hunt(record);
        outcome->where = m_LastWhere;
        for (size_t i = 0; i < m_Asks.size(); ++i)
            outcome->progressed = outcome->progressed ||
                                  (m_Asks[i].overHunts && m_HuntEndCounts[i] > m_HuntStartCounts[i]);
        if (::testing::Test::HasFatalFailure())
            return;
        DabbetHunterPostHuntState* results = nullptr;
        ToTheResults(&results);
        if (::testing::Test::HasFatalFailure())
            return;
        // The results agree with the HUD: its score, its verdict, the coins paid.
        EXPECT_EQ(m_HudScore, results->GetBaseScore())
            << Where(record) << ": the results' score is not the HUD's" << "; " << m_LastWhere;
        const std::string title = TextOf(results->GetTitle());
        const bool failed = title.find("FAILED") != std::string::npos;
        EXPECT_EQ(m_HudComplete, !failed) << Where(record) << ": the HUD showed the mission "
                                          << (m_HudComplete ? "done" : "not done") << ", the results say \"" << title
                                          << "\"; " << m_LastWhere;
        m_Run->RunUntil([&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kDone; }, 600);
        const int paid = m_HudComplete && !wasComplete ? reward : 0;
        EXPECT_EQ(coinsBefore + paid + results->GetCash() + m_PopUpCash.cash, Inventory()->GetCoins())
            << Where(record) << ": coins before " << coinsBefore << ", reward " << paid << ", the hunt's cash "
            << results->GetCash() << ", the pop-ups' " << m_PopUpCash.cash;
        outcome->complete = m_HudComplete && !failed;
        ASSERT_TRUE(m_Run->TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonHome))) << "no Home on the results";
        ToTheThemeSelect();
    }

    /// The button of that name a player sees: shown and playing (a panel slid out keeps its
    /// buttons, shrunk to nothing), or null.
    static KestSceneNode* ShownButton(KestSceneNode* root, const TypeId& name)
    {
        if (!root)
            return nullptr;
        if (root->GetName() == name && *root->GetType() == *KestButton::StaticType() && root->IsWorldVisible() &&
            root->GetState() == kSceneNodePlaying)
        {
            ScreenBox box;
            if (ScreenBoxOf(root, &box) && box.Width() > 4.0f && box.Height() > 4.0f)
                return root;
        }
        for (int i = 0; i < root->GetChildCount(); ++i)
            if (KestSceneNode* found = ShownButton(root->GetChild(i), name))
                return found;
        return nullptr;
    }

    std::string Where(const HuntRecord* record) const { return record->kind + " \"" + record->mission + "\""; }

    /// From the card's tap through whatever comes between (the rating offer, the notice request,
    /// tutorials, the gun shop a mission sends the player to, where the first gun of its
    /// category is bought) and the briefing into the running hunt.
    void ComeToTheHunt(const std::string& mission, const std::function<bool()>& tap)
    {
        DabbetHunterPreHuntState* briefing = nullptr;
        bool bought = false;
        int sinceTap = 0;
        for (int frame = 0; frame < 6000 && !briefing; ++frame, ++sinceTap)
        {
            if (tap && OnTheThemeSelect() && sinceTap > 300)
            {
                sinceTap = 0;
                m_Run->Frames(30);
                tap();
                continue;
            }
            if (PutOffTheRating(*m_Run) || DeclineTheNoticeRequest(*m_Run))
                continue;
            if (m_Run->TopIs("TutorialState") && !m_Run->Game()->FindWorldState())
            {
                PassAPopUp(*m_Run, &m_PopUpCash);
                continue;
            }
            if (m_Run->TopIs("WeaponShopSelectCategoryState"))
            {
                m_Run->Frames(30);
                auto* shop = static_cast<WeaponShopSelectCategoryState*>(m_Run->Top());
                if (!bought)
                {
                    ASSERT_TRUE(m_Run->Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '1')));
                }
                else
                {
                    ASSERT_TRUE(m_Run->Tap(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
                }
                m_Run->Frames(60);
                continue;
            }
            if (m_Run->TopIs("WeaponShopState"))
            {
                m_Run->Frames(30);
                auto* list = static_cast<WeaponShopState*>(m_Run->Top());
                if (!bought)
                {
                    KestSceneNode* stats =
                        FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
                    const int32_t before = Inventory()->GetCoins();
                    ASSERT_TRUE(m_Run->Tap(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h')))
                        << "\"" << mission << "\" sent the player to the shop, and the gun's price cannot be tapped";
                    bought = true;
                    m_Run->Frames(30);
                    Note("  \"" + mission + "\" sent the player to the shop: a gun bought for " +
                         std::to_string(before - Inventory()->GetCoins()) + " coins");
                }
                ASSERT_TRUE(m_Run->Tap(&list->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
                m_Run->Frames(60);
                continue;
            }
            if (m_Run->TopIs("OutOfEnergyState"))
            {
                // Out of energy: Not now, and the player waits on the theme select for the
                // refill its timer promises (ten minutes of frames, and one to spare).
                m_Run->Frames(30);
                auto* offer = static_cast<OutOfEnergyState*>(m_Run->Top());
                KestSceneNode* layout = offer->GetTimerText(0);
                while (layout && layout->GetParent())
                    layout = layout->GetParent();
                ASSERT_TRUE(m_Run->Tap(layout, TypeId('b', 'a', 'c', 'k'))) << "no Not now on the out-of-energy offer";
                ASSERT_TRUE(m_Run->RunUntil([&]() { return OnTheThemeSelect(); }, 300))
                    << Lines("Not now never came back; the top states:", m_Run->TopStates());
                const bool refilled = m_Run->RunUntil(
                    [&]() {
                        DeclineTheNoticeRequest(*m_Run);
                        return Inventory()->GetEnergyRefills() > 0;
                    },
                    11 * 60 * 30);
                ASSERT_TRUE(refilled) << "\"" << mission << "\": out of energy, and no refill came in eleven minutes";
                Note("  out of energy before \"" + mission + "\": waited for a refill");
                sinceTap = 1000;
                continue;
            }
            if (m_Run->TopIs("DabbetHunterPreHuntState"))
            {
                m_Run->Frames(30);
                briefing = static_cast<DabbetHunterPreHuntState*>(m_Run->Top());
                break;
            }
            m_Run->Frame();
        }
        ASSERT_NE(nullptr, briefing) << "\"" << mission << "\": no briefing (on top: "
                                     << (m_Run->Top() ? m_Run->Top()->GetName() : "nothing") << ")"
                                     << Lines("; the top states:", m_Run->TopStates());
        m_Briefed = BriefingGoals(briefing);
        ASSERT_TRUE(m_Run->Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
        ASSERT_TRUE(m_Run->RunUntil([&]() { return (m_Run->TopIs("World") || m_Run->TopIs("TutorialState")) && Hud(*m_Run); }, 300))
            << "\"" << mission << "\": the briefing led to no hunt" << Lines("; the top states:", m_Run->TopStates());
    }

    /// What the mission asks (its briefing's goals, the same numbers).
    void ReadTheAsks(Achievement* mission)
    {
        m_Asks.clear();
        m_GoalsOverHunts = 0;
        std::vector<int> goals;
        for (CharacterDeathCondition* condition : mission->GetChildrenOfType<CharacterDeathCondition>())
        {
            Ask ask;
            ask.kind = Ask::kKills;
            ask.what = condition->GetCharacterName();
            ask.id = TypeName(condition->GetCharacterName()).id;
            ask.goal = condition->GetTargetCount();
            // A count over hunts is briefed as what is left of it.
            ask.overHunts = condition->IsAccumulative();
            if (ask.overHunts)
                m_GoalsOverHunts += ask.goal;
            goals.push_back(ask.overHunts ? condition->GetRemainingCount() : ask.goal);
            m_Asks.push_back(ask);
        }
        for (LevelScoreCondition* condition : mission->GetChildrenOfType<LevelScoreCondition>())
        {
            Ask ask;
            ask.kind = Ask::kScore;
            ask.what = "score";
            ask.goal = condition->GetScore();
            goals.push_back(ask.goal);
            m_Asks.push_back(ask);
        }
        for (ShootingGalleryTargetHitCondition* condition : mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>())
        {
            Ask ask;
            ask.kind = Ask::kRange;
            ask.what = condition->GetDirName();
            ask.id = condition->GetTargetType().id;
            ask.goal = condition->GetTargetCount();
            ask.bullseyes = condition->IsBullseyeRequired();
            m_Asks.push_back(ask);
        }
        ASSERT_FALSE(m_Asks.empty()) << "\"" << (mission->GetMissionName() ? mission->GetMissionName() : "?")
                                     << "\" asks for nothing a hunter can do";
        for (const Ask& ask : m_Asks)
        {
            EXPECT_LT(0, ask.goal) << "\"" << (mission->GetMissionName() ? mission->GetMissionName() : "?")
                                   << "\" asks for " << ask.goal << " " << ask.what;
        }
        if (mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>().empty())
        {
            EXPECT_EQ(goals, m_Briefed) << "\"" << (mission->GetMissionName() ? mission->GetMissionName() : "?")
                                        << "\": the briefing's goals are not the mission's";
        }
    }

    // -- What the HUD shows --------------------------------------------------------------

    /// The HUD's count of an ask: kills of the creature, hits of the target kind, the score.
    int HudCount(DabbetHunterHUD* hud, const Ask& ask)
    {
        if (ask.kind == Ask::kScore)
        {
            // The tallies' score item counts what the contract counts (a stampede's kinds only).
            const std::string tally = TextOf(hud->GetTallies().GetScoreText());
            return tally.empty() ? NumberOf(TextOf(hud->GetScoreBox().GetCount())) : CountBeforeSlash(tally);
        }
        KestFontHandleBase* text =
            ask.kind == Ask::kKills ? hud->GetTallies().GetCreatureText(ask.id) : hud->GetTallies().GetTargetText(ask.id);
        return CountBeforeSlash(TextOf(text));
    }

    /// The HUD shows "Quota met".
    static bool QuotaShown(DabbetHunterHUD* hud)
    {
        SlideTransitionNode* quota = hud->GetStatusPanel().GetQuotaSlide();
        return quota && quota->IsWorldVisible() && quota->GetState() == kSceneNodePlaying;
    }

    /// Every ask met as the HUD counts this hunt.
    bool HudMeetsTheAsks(DabbetHunterHUD* hud)
    {
        for (const Ask& ask : m_Asks)
            if (HudCount(hud, ask) < ask.goal)
                return false;
        return true;
    }

    /// What the HUD shows, for the messages.
    std::string HudSays(DabbetHunterHUD* hud, int frame)
    {
        std::ostringstream out;
        out << "at hunt frame " << frame << " the HUD showed " << hud->GetTimerBox().GetShownSeconds()
            << " s on the clock, score \"" << TextOf(hud->GetScoreBox().GetCount()) << "\"";
        for (const Ask& ask : m_Asks)
        {
            if (ask.kind == Ask::kScore)
                out << ", the score tally \"" << TextOf(hud->GetTallies().GetScoreText()) << "\" (goal " << ask.goal << ")";
            else
            {
                KestFontHandleBase* text = ask.kind == Ask::kKills ? hud->GetTallies().GetCreatureText(ask.id)
                                                                   : hud->GetTallies().GetTargetText(ask.id);
                out << ", " << ask.what << " \"" << TextOf(text) << "\" (goal " << ask.goal << ")";
            }
        }
        out << QuotaWords(QuotaShown(hud), m_CompleteFrame, HudMeetsTheAsks(hud));
        return out.str();
    }

    /// The hunt is on (a tutorial page over it included).
    bool Hunting() { return HuntIsOn(*m_Run); }

    /// A predator, or a creature charging the hunter: one not shot leaps.
    static bool IsThreat(DabbetHunterGameCharacter* creature)
    {
        return GetDabbetHunterStoryHooks().IsPredator(DefinitionNameOf(creature).c_str()) ||
               creature->IsInKind(HuntKind::ChargePlayer());
    }

    /// The living predators part of which shows on the screen.
    static std::set<const void*> PredatorsInView()
    {
        std::set<const void*> shown;
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            if (Living(creature) && IsThreat(creature) && InsideTheScreen(ShownPartOnHud(creature)))
                shown.insert(creature);
        return shown;
    }

    /// Something the hunter may aim at: a creature (or a vehicle's crew), or a range target.
    struct Candidate
    {
        GameCharacter* character = nullptr;
        DabbetHunterShootingGalleryTarget* target = nullptr;
        bool threat = false;
        bool flockBird = false;  // a bird of a flock crossing the level
        Vector2 near;  // its box's middle on the HUD, for the nearest
        const void* Object() const { return character ? static_cast<const void*>(character) : target; }
    };

    /// What could be worth a shot where the view stands: a predator, or what an unmet ask wants
    /// (anything that scores for a score), not let be for now (unseen or missed).
    std::vector<Candidate> Candidates(DabbetHunterHUD* hud, bool complete)
    {
        std::vector<Candidate> found;
        m_BuriedPlantsOnScreen.clear();
        m_BuriedPlantsWho.clear();
        auto unmet = [&](Ask::Kind kind, const std::string& what) {
            for (const Ask& ask : m_Asks)
                if (ask.kind == kind && (what.empty() || ask.what == what) && HudCount(hud, ask) < ask.goal)
                    return true;
            return false;
        };
        // A score may count only part of the hunt (a stampede's): it is wanted until the HUD
        // shows the quota met.
        bool wantsScore = false;
        for (const Ask& ask : m_Asks)
            wantsScore = wantsScore || (!complete && ask.kind == Ask::kScore);
        // The kinds the HUD's tallies show: when it shows some, a score counts only theirs.
        std::set<TypeId> tallied;
        std::vector<CreatureTally> tallies;
        hud->GetTallies().CollectCreatureTallies(&tallies, 2);
        for (const CreatureTally& tally : tallies)
            if (KestSceneNode* item = hud->GetTallies().GetCreatureItem(tally.creature))
                if (item->IsWorldVisible())
                    tallied.insert(tally.creature);
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
        {
            const std::string name = DefinitionNameOf(creature);
            if (name == "DabbetHunter" || name == "DabbetDoe" || !Living(creature))
                continue;
            const bool threat = IsThreat(creature);
            const bool scores = wantsScore && (tallied.empty() || tallied.count(TypeName(name.c_str()).id));
            if (!threat && (complete || !(scores || unmet(Ask::kKills, name))))
                continue;
            // A carrot gone into the ground shows only its leaves and takes no shot: it is let
            // be until it comes out (the sights elsewhere, as it waits for).
            if (creature->IsInKind(HuntKind::Plant()))
            {
                const Vector2 at = BodyMiddleOnHud(creature);
                if (InsideTheScreen(at))
                {
                    m_BuriedPlantsOnScreen.push_back(at);
                    m_BuriedPlantsWho.push_back(creature);
                }
                continue;
            }
            Candidate candidate;
            candidate.character = creature;
            candidate.threat = threat;
            candidate.flockBird = creature->IsInKind(HuntKind::Stampede()) && name == "SeitanBird";
            // A predator is looked for wherever part of it shows: one low at the screen's edge,
            // nearest the hunter, is the one that leaps.
            candidate.near = threat ? ShownPartOnHud(creature) : BodyMiddleOnHud(creature);
            // A predator is never let be: one not shot leaps.
            if (InsideTheScreen(candidate.near) && (threat || !LetBe(creature)))
                found.push_back(candidate);
        }
        if (wantsScore)
            for (GameCharacter* character : ActiveCharacters())
            {
                World* world = GetGame()->FindWorldState();
                if (NodeCast<DabbetHunterGameCharacter>(character) || character->GetHealth() < 1 ||
                    (world && character == world->GetCharacterMgr().FindPlayerCharacter()))
                    continue;
                Candidate candidate;
                candidate.character = character;
                candidate.near = BodyMiddleOnHud(character);
                if (InsideTheScreen(candidate.near) && !LetBe(character))
                    found.push_back(candidate);
            }
        for (const Ask& ask : m_Asks)
        {
            if (complete || ask.kind == Ask::kKills || HudCount(hud, ask) >= ask.goal)
                continue;
            ForEachLiveObject(TypeId('s', 'g', 't', 'a'), [&](ResourceContainer* resource) {
                auto* target = NodeCast<DabbetHunterShootingGalleryTarget>(resource);
                if (!target || target->GetState() != kSceneNodePlaying ||
                    target->GetTargetState() != DabbetHunterShootingGalleryTarget::kUp || !target->GetInfo())
                    return;
                if (ask.kind == Ask::kRange && ask.what != target->GetInfo()->m_DirName.CStr())
                    return;
                Candidate candidate;
                candidate.target = target;
                candidate.near = RingCentreOnHud(target);
                if (InsideTheScreen(candidate.near) && !LetBe(target))
                    found.push_back(candidate);
            });
        }
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        std::sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) {
            if (a.threat != b.threat)
                return a.threat;
            // A flock passes once: its birds before what stays about the level.
            if (a.flockBird != b.flockBird)
                return a.flockBird;
            const float da = (a.near.x - sights.x) * (a.near.x - sights.x) + (a.near.y - sights.y) * (a.near.y - sights.y);
            const float db = (b.near.x - sights.x) * (b.near.x - sights.x) + (b.near.y - sights.y) * (b.near.y - sights.y);
            return da < db;
        });
        return found;
    }

    /// One the frame did not show, or that shots kept missing, is let be for a while.
    bool LetBe(const void* object) const
    {
        const auto found = m_LetBeUntil.find(object);
        return found != m_LetBeUntil.end() && m_Frame < found->second;
    }

    /// Where the candidate shows on the drawn frame, as an offset in the world from its place
    /// (a range target's rings are painted on it: their centre); false when the frame shows
    /// too little of it (the dark, the spotter's mask, the foreground).
    bool SeenOnTheFrame(const Candidate& candidate, Vector2* offset, int* pixels)
    {
        // Drawn three times: as it stands, without it, and as it stands again.
        m_Draws += 3;
        if (candidate.target)
        {
            const DrawnElement drawn = m_Run->LookFor(candidate.target, nullptr, GetGame()->GetCamera(0));
            *pixels = int(drawn.changed * drawn.pixels);
            const Vector2 ring = RingCentreOnHud(candidate.target);
            const float* position = candidate.target->GetWorldPosition();
            const Vector2 own = GetGame()->WorldToScreen(Vector2(position[0], position[1]));
            const Vector2 right = GetGame()->WorldToScreen(Vector2(position[0] + 100.0f, position[1]));
            const Vector2 up = GetGame()->WorldToScreen(Vector2(position[0], position[1] + 100.0f));
            if (right.x == own.x || up.y == own.y)
                return false;
            *offset = Vector2(100.0f * (ring.x - own.x) / (right.x - own.x), 100.0f * (ring.y - own.y) / (up.y - own.y));
            return *pixels >= kSeenPixels;
        }
        *pixels = 0;
        // Aimed at where the sights can reach it (one at the level's end may stand past their stop).
        ScreenBox reach{0.0f, 0.0f, 480.0f, 320.0f};
        if (DabbetHunterHUD* hud = Hud(*m_Run))
        {
            const Vector2 low = WithinTheSightsReach(hud, Vector2(0.0f, 0.0f));
            const Vector2 high = WithinTheSightsReach(hud, Vector2(480.0f, 320.0f));
            reach = ScreenBox{low.x, low.y, high.x, high.y};
        }
        const bool ok = AimOnThePicture(*m_Run, candidate.character, offset, pixels, false, kSeenDifference, &reach);
        m_LookedAtBox = BodyBoxOnHud(candidate.character);
        return ok && *pixels >= kSeenPixels;
    }

    /// Where the candidate's aimed-at point stands on the HUD now.
    static Vector2 AimPoint(const Candidate& candidate, const Vector2& offset)
    {
        const float* position =
            candidate.character ? candidate.character->GetWorldPosition() : candidate.target->GetWorldPosition();
        return GetGame()->WorldToScreen(Vector2(position[0] + offset.x, position[1] + offset.y));
    }

    static bool StillThere(const Candidate& candidate)
    {
        if (candidate.character)
        {
            for (GameCharacter* character : ActiveCharacters())
                if (character == candidate.character)
                {
                    auto* creature = NodeCast<DabbetHunterGameCharacter>(character);
                    return creature ? Living(creature) : character->GetHealth() >= 1;
                }
            return false;
        }
        bool up = false;
        ForEachLiveObject(TypeId('s', 'g', 't', 'a'), [&](ResourceContainer* resource) {
            up = up || (resource == candidate.target &&
                        candidate.target->GetTargetState() == DabbetHunterShootingGalleryTarget::kUp);
        });
        return up;
    }

    /// A shot lands where the sights stand as its target stands this many frames after the
    /// frame Fire is pressed from.
    static constexpr float kShotLandsAfter = 2.0f;

    /// The sights stand ahead of a bird of a flock, the finger lifted: the view stands still,
    /// and what moves on the screen is the bird. Its pace is read from frame to frame, and true
    /// (Fire now) at the frame from which its aimed-at point lands nearest the sights once the
    /// shot lands, the bolt home; false when it turned away, passed or left (at most half a
    /// second).
    bool AwaitTheBird(DabbetHunterHUD* hud, const Candidate& bird, const Vector2& offset)
    {
        Vector2 was = AimPoint(bird, offset);
        for (int wait = 0; wait < 14 && Hunting() && StillThere(bird); ++wait)
        {
            m_Run->Frame();
            if (!Hunting() || !StillThere(bird))
                return false;
            const Vector2 point = AimPoint(bird, offset);
            const Vector2 pace(point.x - was.x, point.y - was.y);
            was = point;
            Vector2 sights;
            hud->GetCrosshairPosition(&sights, 1);
            // Where the shot finds it if pressed now, and if pressed a frame later.
            const Vector2 now(point.x + kShotLandsAfter * pace.x - sights.x, point.y + kShotLandsAfter * pace.y - sights.y);
            const Vector2 later(now.x + pace.x, now.y + pace.y);
            if (m_GunFrame - m_LastShot >= FramesUntilTheBoltIsHome() && std::fabs(now.x) <= 8.0f &&
                std::fabs(now.y) <= 6.0f && now.x * now.x + now.y * now.y <= later.x * later.x + later.y * later.y)
                return true;
            if (now.x * pace.x > 0.0f)
                return false;
        }
        return false;
    }

    /// The frames between two shots of the gun in the hunter's hands: its fire delay.
    static int FramesBetweenShots()
    {
        World* world = GetGame()->FindWorldState();
        GameCharacter* hunter = world ? world->GetCharacterMgr().FindPlayerCharacter() : nullptr;
        WeaponHandle* weapon = hunter ? hunter->GetWeaponSlot(0).GetActiveWeapon() : nullptr;
        const float delay = weapon ? weapon->GetEffectiveFireDelay() : 1.0f;
        return std::max(6, int(std::ceil(delay * 30.0f)) + 3);
    }

    /// The frames from a shot until the gun in the hunter's hands shoots again at once: its
    /// fire delay and the bolt's reload time, as its stats in the shop give them. A press
    /// sooner is kept and shot once the bolt is home, wherever the sights then stand.
    static int FramesUntilTheBoltIsHome()
    {
        World* world = GetGame()->FindWorldState();
        GameCharacter* hunter = world ? world->GetCharacterMgr().FindPlayerCharacter() : nullptr;
        WeaponHandle* weapon = hunter ? hunter->GetWeaponSlot(0).GetActiveWeapon() : nullptr;
        const WeaponInfo* info = weapon ? weapon->GetWeaponInfo() : nullptr;
        if (!weapon)
            return 31;
        // Each part ends at the first frame its time is reached, a frame past its whole frames
        // (the times add up frame by frame); the shot goes the frame after Fire's press, and a
        // frame to spare.
        const auto frames = [](float seconds) { return seconds > 0.0f ? int(std::floor(seconds * 30.0f)) + 1 : 0; };
        return frames(weapon->GetEffectiveFireDelay()) + frames(info ? info->m_ReloadTime : 0.0f) + 2;
    }

    /// The bolt is home since the last shot, by the gun's stated fire delay and bolt time (worked
    /// while the hunt runs, not under a tutorial page).
    bool BoltIsHome() const { return m_GunFrame - m_LastShot >= FramesUntilTheBoltIsHome(); }

    /// What a shot changed on the screen: the HUD's score and every tally, and the health bar
    /// over what it was fired at when one is shown (a vehicle's, which a hit shortens).
    std::vector<std::string> HudReading(DabbetHunterHUD* hud, const Candidate& aimedAt)
    {
        std::vector<std::string> reading{TextOf(hud->GetScoreBox().GetCount())};
        if (aimedAt.character && StillThere(aimedAt) && aimedAt.character->GetHealthBar().IsWorldVisible())
            reading.push_back(std::to_string(aimedAt.character->GetHealthBar().GetLevel()));
        std::vector<CreatureTally> creatures;
        hud->GetTallies().CollectCreatureTallies(&creatures, 2);
        for (const CreatureTally& tally : creatures)
            reading.push_back(std::to_string(tally.kills));
        reading.push_back(std::to_string(RangeHitsThisHunt(hud)));
        return reading;
    }

    /// The pause menu opened once a hunt, its contract rows held against the HUD's tallies,
    /// and the hunt resumed.
    void ComparePauseMenu(DabbetHunterHUD* hud, const std::string& mission)
    {
        if (!hud->GetPausePanel() || !hud->GetPausePanel()->IsIn() || !m_Run->TopIs("World"))
            return;
        ASSERT_TRUE(m_Run->TapNode(hud->GetPauseButton()));
        ASSERT_TRUE(m_Run->RunUntil([&]() { return m_Run->TopIs("PauseMenu"); }, 30)) << "the pause button opened nothing";
        // The HUD as the hunt stopped under the menu (a shot on its way as Pause was pressed
        // lands on the way there).
        std::map<std::string, int> hudCounts;
        for (const Ask& ask : m_Asks)
            hudCounts[ask.what] = HudCount(hud, ask);
        auto* menu = NodeCast<DabbetHunterPauseMenuState>(m_Run->Top());
        ASSERT_NE(nullptr, menu);
        ASSERT_TRUE(m_Run->RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 90));
        m_Run->Frames(10);
        DabbetHunterContractPane& pane = menu->GetContractPane();
        m_Run->RunUntil([&]() { return !pane.IsAnimating(); }, 120);
        // The rows in the pane's order, by kind: the points row, the creatures' and the
        // targets' in the order the mission asks them.
        std::map<int, std::vector<ContractObjectiveRow*>> rows;
        for (int row = 0; row < DabbetHunterContractPane::kRowCount; ++row)
            if (pane.GetRow(row).IsPresent())
                rows[pane.GetRow(row).GetKind()].push_back(&pane.GetRow(row));
        std::map<int, size_t> used;
        std::ostringstream shown;
        for (const Ask& ask : m_Asks)
        {
            std::vector<int> kinds;
            if (ask.kind == Ask::kKills)
                kinds = {ContractObjectiveRow::kKindCreature};
            else if (ask.kind == Ask::kScore)
                kinds = {ContractObjectiveRow::kKindPoints};
            else
                kinds = {ContractObjectiveRow::kKindNamedTarget, ContractObjectiveRow::kKindDefaultTarget};
            ContractObjectiveRow* line = nullptr;
            for (int kind : kinds)
                if (!line && used[kind] < rows[kind].size())
                    line = rows[kind][used[kind]++];
            EXPECT_NE(nullptr, line) << "\"" << mission << "\": the pause menu shows no row for " << ask.what;
            if (!line)
                continue;
            const std::string text = TextOf(line->GetValueText());
            const int menuCount = CountBeforeSlash(text);
            const int hudCount = hudCounts[ask.what];
            shown << " " << ask.what << " \"" << text << "\"";
            if (line->m_bAccumulative)
            {
                EXPECT_LE(std::min(hudCount, ask.goal), menuCount)
                    << "\"" << mission << "\": the pause menu counts " << ask.what << " \"" << text
                    << "\" over the hunts, fewer than the HUD's " << hudCount << " this hunt";
            }
            else
            {
                EXPECT_EQ(std::min(hudCount, ask.goal), std::min(menuCount, ask.goal))
                    << "\"" << mission << "\": the pause menu shows " << ask.what << " \"" << text << "\", the HUD "
                    << hudCount << " (its score box \"" << TextOf(hud->GetScoreBox().GetCount()) << "\", its score tally \""
                    << TextOf(hud->GetTallies().GetScoreText()) << "\")";
            }
        }
        m_PauseSaw = shown.str();
        ASSERT_TRUE(m_Run->Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y'))) << "no way back from the pause menu";
        ASSERT_TRUE(m_Run->RunUntil([&]() { return m_Run->TopIs("World"); }, 120))
            << Lines("the pause menu never closed; the top states:", m_Run->TopStates());
    }

    /// The hunt played until it ends: the nearest wanted thing the frame shows is aimed at,
    /// fired at, what the shot did read from the HUD; with nothing in view the sights sweep the
    /// level. Done as soon as the HUD shows the mission done, the hunt is let run to its end
    /// (a predator that comes is still shot).
    void Hunt(HuntRecord* record)
    {
        DabbetHunterHUD* hud = Hud(*m_Run);
        ASSERT_NE(nullptr, hud);
        Level* level = m_Run->Game()->GetLevelMgr().GetCurrentLevel();
        DabbetHunterStory* story = level ? NodeCast<DabbetHunterStory>(level) : nullptr;
        ASSERT_NE(nullptr, story);
        const bool flock = story->GetPlayMode() >= 6;
        const bool range = story->GetPlayMode() == 1 || story->GetPlayMode() == 2;
        m_Frame = 0;
        m_LastShot = -1000;
        m_GunFrame = 0;
        m_HuntStartCounts.assign(m_Asks.size(), 0);
        m_HuntEndCounts.assign(m_Asks.size(), 0);
        m_LetBeUntil.clear();
        m_ShotsThatChangedNothing.clear();
        m_bFinalPageHidden = false;
        m_HudComplete = false;
        m_HudScore = 0;
        m_PauseSaw.clear();
        bool paused = false;
        m_CompleteFrame = -1;
        m_Came.clear();
        m_AskedActive.clear();
        m_UnaskedZooms = 0;
        m_EarlyPresses = 0;
        bool zoomed = hud->IsZoomCrosshairVisible();
        const int startSeconds = hud->GetTimerBox().GetShownSeconds();
        const int length = startSeconds > 0 ? startSeconds * 30 : -1;
        // The HUD looked at every frame (its texts, as the eye reads them): the frame the
        // mission shows done is the kill's.
        m_Run->SetFrameObserver([&]() {
            // The hunt's frames: those the hunt runs in (not those under the pause menu).
            DabbetHunterHUD* now = Hud(*m_Run);
            if (now != hud || !Hunting())
                return;
            ++m_Frame;
            // Under a tutorial page the hunt stands still, the gun's bolt too.
            if (m_Run->TopIs("World"))
                ++m_GunFrame;
            for (size_t i = 0; i < m_Asks.size(); ++i)
            {
                m_HuntEndCounts[i] = HudCount(hud, m_Asks[i]);
                if (m_Frame == 1)
                    m_HuntStartCounts[i] = m_HuntEndCounts[i];
            }
            const int score = NumberOf(TextOf(hud->GetScoreBox().GetCount()));
            if (score >= 0)
                m_HudScore = score;
            if (!m_HudComplete && QuotaShown(hud))
            {
                m_HudComplete = true;
                m_CompleteFrame = m_Frame;
            }
            // The scope flips only when a tutorial page asks for the double tap: the hunter's
            // drags are never one.
            const bool nowZoomed = hud->IsZoomCrosshairVisible();
            TutorialState* tutorial = TutorialOf(*m_Run);
            if (nowZoomed != zoomed && !(tutorial && !tutorial->IsDone() && tutorial->GetCurrentPage()))
                ++m_UnaskedZooms;
            zoomed = nowZoomed;
            // The creatures asked for that came into the hunt (each activation once).
            std::set<const void*> active;
            for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            {
                const std::string name = DefinitionNameOf(creature);
                for (const Ask& ask : m_Asks)
                    if (ask.kind == Ask::kKills && ask.what == name)
                    {
                        active.insert(creature);
                        if (!m_AskedActive.count(creature))
                            ++m_Came[name];
                    }
            }
            m_AskedActive.swap(active);
            m_LastWhere = HudSays(hud, m_Frame);
        });
        const int kFrames = 10 * 60 * 30;
        int sweep = 0;
        bool sweepRight = true;
        while (m_Frame < kFrames && Hunting())
        {
            int tutorialFrames = 0;
            if (FollowTheHuntTutorial(*m_Run, hud, &tutorialFrames, &m_bFinalPageHidden))
                continue;
            if (GunIsReloading(hud))
            {
                m_Run->Frame();
                continue;
            }
            if (GunIsEmpty(hud))
            {
                m_Run->TapNode(hud->GetReloadButton().GetButton());
                m_Run->RunUntil([&]() { return !Hunting() || !GunIsReloading(hud); }, 150);
                continue;
            }
            // Once a hunt, after its first kill, the pause menu is held against the HUD.
            if (!paused && m_Run->TopIs("World") && record->shots > 0 && m_Frame > 300)
            {
                paused = true;
                ComparePauseMenu(hud, record->mission);
                if (::testing::Test::HasFatalFailure())
                    break;
                continue;
            }
            std::vector<Candidate> candidates = Candidates(hud, m_HudComplete);
            if (m_HudComplete && candidates.empty())
            {
                // Done: the hunt runs out its time, the hunter on watch.
                m_Run->Frames(10);
                continue;
            }
            Candidate chosen;
            Vector2 offset;
            bool seen = false;
            for (size_t i = 0; i < candidates.size() && i < 3 && !seen; ++i)
            {
                int pixels = 0;
                if (SeenOnTheFrame(candidates[i], &offset, &pixels))
                {
                    chosen = candidates[i];
                    seen = true;
                }
                else
                    m_LetBeUntil[candidates[i].Object()] = m_Frame + 20;
            }
            if (!seen && !m_BuriedPlantsOnScreen.empty())
            {
                // A wanted carrot gone into the ground comes out only while the sights keep
                // away from it: they wait a little way off, beside it on the screen, to shoot
                // it as it runs out again, rather than sweep the view off it.
                // The wait ends as soon as it comes out, or once the view no longer shows it
                // (the sights' move panned the view, or it ran off): it is looked for afresh.
                const Vector2 plant = m_BuriedPlantsOnScreen.front();
                DabbetHunterGameCharacter* const carrot = m_BuriedPlantsWho.front();
                const auto stillPlantedInView = [&]() {
                    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
                        if (creature == carrot)
                            return Living(carrot) && carrot->IsInKind(HuntKind::Plant()) &&
                                   InsideTheScreen(BodyMiddleOnHud(carrot));
                    return false;
                };
                const Vector2 sights = SightsOnHud(hud);
                if (std::fabs(sights.x - plant.x) < kBesideAPlant)
                {
                    const Vector2 aside(plant.x > 240.0f ? plant.x - kBesideAPlant : plant.x + kBesideAPlant,
                                        std::min(std::max(plant.y, 40.0f), 280.0f));
                    DragSightsTo(*m_Run, hud, [&](Vector2* at) {
                        *at = aside;
                        return Hunting() && stillPlantedInView();
                    }, 60);
                }
                int step = 0;
                m_Run->RunUntil([&]() {
                    return !Hunting() || !stillPlantedInView() ||
                           (++step % 6 == 0 && !Candidates(hud, m_HudComplete).empty());
                }, 210);
                continue;
            }
            if (!seen)
            {
                // Nothing in view worth a shot: along the level one way until the view goes no
                // further (its end), then back, now and then higher (flocks) or lower (the
                // ground's near edge). Looked over every few frames.
                // Away from a flock, low first: the ground's near edge, where the creatures of
                // the ground run and come out of it.
                const bool low = !flock;
                const Vector2 side(sweepRight ? 470.0f : 10.0f,
                                   (sweep % 4 < 2) != low ? 160.0f : (flock ? 310.0f : 10.0f));
                ++sweep;
                const Vector2 before = GetGame()->WorldToScreen(Vector2(0.0f, 0.0f));
                SweepTheSightsTo(*m_Run, hud, side, 120, [&]() { return Hunting(); },
                                 [&]() { return !Candidates(hud, m_HudComplete).empty() || !m_BuriedPlantsOnScreen.empty(); }, 6);
                const Vector2 after = GetGame()->WorldToScreen(Vector2(0.0f, 0.0f));
                if (Hunting() && std::fabs(after.x - before.x) < 2.0f)
                    sweepRight = !sweepRight;
                continue;
            }
            // A bird of a flock is shot from a standstill once the bolt is home (see
            // AwaitTheBird): until a few frames before, the sights wait where they are.
            if (chosen.flockBird && m_GunFrame - m_LastShot < FramesUntilTheBoltIsHome() - 8)
            {
                m_Run->RunUntil([&]() { return !Hunting(); }, FramesUntilTheBoltIsHome() - 8 - (m_GunFrame - m_LastShot));
                continue;
            }
            // The finger keeps pace with what it follows (FollowWithTheSights).
            // The shot lands a few frames after Fire: the sights lead the point by as far as it
            // moves on the screen in three frames; ahead of a bird of a flock, which the finger
            // follows from further behind, by six frames of its own flight (not of the view's
            // pan, which stops with the finger), where the sights then wait for it.
            const float lead = chosen.flockBird ? kShotLandsAfter + 4.0f : 3.0f;
            const float reach = chosen.flockBird ? 8.0f : 4.0f;
            bool seenBefore = false;
            Vector2 before;
            // A predator that comes into view comes before what the sights follow.
            const std::set<const void*> predatorsLookedAt = PredatorsInView();
            const auto aPredatorCame = [&]() {
                return !chosen.threat && APredatorCameIntoView(predatorsLookedAt, PredatorsInView());
            };
            const bool onTarget = FollowWithTheSights(*m_Run, hud, [&](Vector2* goal) {
                if (!Hunting() || !StillThere(chosen) || aPredatorCame())
                    return false;
                const Vector2 point = AimPoint(chosen, offset);
                if (!InsideTheScreen(point, -240.0f))
                    return false;
                *goal = point;
                // Its own pace: where it stood a frame ago seen from where the view stands now
                // (the view that pans after the sights would else count as its running or flight,
                // and the lead chase the view's pan back and forth).
                const float* place = chosen.character ? chosen.character->GetWorldPosition() : chosen.target->GetWorldPosition();
                const Vector2 world(place[0] + offset.x, place[1] + offset.y);
                const Vector2 was = GetGame()->WorldToScreen(before);
                if (seenBefore && std::fabs(point.x - was.x) < 12.0f && std::fabs(point.y - was.y) < 12.0f)
                {
                    goal->x += lead * (point.x - was.x);
                    goal->y += lead * (point.y - was.y);
                }
                before = world;
                seenBefore = true;
                return true;
            }, 150, reach, [&]() { return chosen.flockBird || BoltIsHome(); });
            if (!Hunting())
                break;
            const bool ready = chosen.flockBird ? onTarget && AwaitTheBird(hud, chosen, offset) : onTarget;
            if (!ready || !BoltIsHome() || aPredatorCame() || DoeInTheSights(hud))
            {
                m_Run->Frames(2);
                continue;
            }
            // Looked at half out of view, it is looked at again now that it shows whole.
            if (chosen.character && !chosen.flockBird && StillThere(chosen) &&
                LookAgainBeforeTheShot(m_LookedAtBox, BodyBoxOnHud(chosen.character)))
                continue;
            ++record->shots;
            m_LastShot = m_GunFrame;
            const std::vector<std::string> reading = HudReading(hud, chosen);
            m_Run->TapNode(hud->GetFireButton().GetButton());
            // A press while the bolt is worked is kept, and shot once it is home wherever the
            // sights then stand: the HUD says "Wait..." meanwhile.
            KestSceneNode* status = hud->GetStatusText();
            if (status && status->IsWorldVisible() && status->GetState() == kSceneNodePlaying && TextOf(status) == "Wait...")
                ++m_EarlyPresses;
            // The next shot waits for the gun's rhythm, as its stats in the shop give it (the
            // bolt of a rifle is worked; a press meanwhile would be kept and shot wherever the
            // sights then stand); at the range the targets drop at once.
            m_Run->RunUntil([&]() { return !Hunting(); }, range ? 12 : FramesBetweenShots());
            if (!Hunting())
                break;
            // A shot that changed nothing on the HUD missed (or only wounded): after a few such
            // shots the creature is let be for a while.
            if (HudReading(hud, chosen) == reading)
            {
                if (++m_ShotsThatChangedNothing[chosen.Object()] >= 4)
                {
                    m_ShotsThatChangedNothing[chosen.Object()] = 0;
                    m_LetBeUntil[chosen.Object()] = m_Frame + 10 * 30;
                }
            }
            else
                m_ShotsThatChangedNothing.erase(chosen.Object());
        }
        m_Run->SetFrameObserver(nullptr);
        record->completeFrame = m_CompleteFrame;
        record->length = length;
        record->draws += m_Draws;
        m_Draws = 0;
        EXPECT_EQ(0, m_UnaskedZooms) << Where(record) << ": the scope flipped " << m_UnaskedZooms
                                     << " times with no double tap asked for (the hunter's drags made them)";
        EXPECT_EQ(0, m_EarlyPresses) << Where(record) << ": Fire was pressed " << m_EarlyPresses
                                     << " times while the gun's bolt was worked (the HUD said \"Wait...\")";
        ASSERT_FALSE(Hunting()) << Where(record) << ": the hunt never ended within ten minutes of play; " << m_LastWhere;
        m_Run->RunUntil([&]() { return !m_Run->TopIs("MaskScreenState"); }, 300);
        const std::string endedBy = m_Run->Top() ? m_Run->Top()->GetName() : "";
        ASSERT_TRUE(endedBy == "LevelWin" || endedBy == "ExtendLevelTimeState")
            << Where(record) << ": " << HowTheHuntEnded(endedBy, m_CompleteFrame) << "; " << m_LastWhere;
        if (!m_PauseSaw.empty())
            m_LastWhere += "; the pause menu showed" + m_PauseSaw;
        if (!m_Came.empty())
        {
            m_LastWhere += "; came into the hunt:";
            for (const auto& came : m_Came)
                m_LastWhere += " " + came.first + " " + std::to_string(came.second);
        }
    }

    /// The score the hunt's HUD shows, while it shows and the results have not come.
    void ReadTheClosingHudScore()
    {
        DabbetHunterHUD* hud = Hud(*m_Run);
        KestSceneNode* count = hud ? hud->GetScoreBox().GetCount() : nullptr;
        if (!count || !count->IsWorldVisible() || m_Run->Game()->FindStateByName("LevelWin"))
            return;
        const int score = NumberOf(TextOf(count));
        if (score >= 0)
            m_HudScore = score;
    }

    /// The hunt's end to its results counted up: more time declined, pop-ups passed.
    void ToTheResults(DabbetHunterPostHuntState** out)
    {
        *out = nullptr;
        if (m_Run->TopIs("ExtendLevelTimeState"))
        {
            GameState* offer = WaitFor<GameState>(*m_Run, "ExtendLevelTimeState", 30);
            ASSERT_NE(nullptr, offer);
            ASSERT_TRUE(m_Run->TapNode(ShownButton(&static_cast<ExtendLevelTimeState*>(offer)->GetAnchors(), TypeId('b', 'a', 'c', 'k'))))
                << "the offer of more time shows no way on (in its phase "
                << static_cast<ExtendLevelTimeState*>(offer)->GetPhase() << ")";
        }
        DabbetHunterPostHuntState* results = nullptr;
        for (int frame = 0; frame < 3000; ++frame)
        {
            // A creature hit just before the time ran out may fall after it: its points show
            // on the HUD while the hunt closes.
            ReadTheClosingHudScore();
            GameState* shown = m_Run->Game()->FindStateByName("LevelWin");
            if (shown && *shown->GetType() == *DabbetHunterPostHuntState::StaticType())
                results = static_cast<DabbetHunterPostHuntState*>(shown);
            if (results && m_Run->TopIs("LevelWin") && results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement)
                break;
            // More time offered again (the clock ran out once more): declined; its confirmation
            // (time a stray touch bought) is left by its own button, and the hunt runs out.
            if (m_Run->TopIs("ExtendLevelTimeState"))
            {
                m_Run->Frames(30);
                if (m_Run->TopIs("ExtendLevelTimeState"))
                    m_Run->TapNode(ShownButton(&static_cast<ExtendLevelTimeState*>(m_Run->Top())->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
                continue;
            }
            if (!PassAPopUp(*m_Run, &m_PopUpCash))
                m_Run->Frame();
        }
        ASSERT_NE(nullptr, results) << "the hunt never ended in its results (on top: "
                                    << (m_Run->Top() ? m_Run->Top()->GetName() : "nothing")
                                    << (m_Run->TopIs("ExtendLevelTimeState")
                                            ? ", in its phase " + std::to_string(static_cast<ExtendLevelTimeState*>(m_Run->Top())->GetPhase())
                                            : std::string())
                                    << ")"
                                    << Lines("; the top states:", m_Run->TopStates());
        ASSERT_TRUE(m_Run->TopIs("LevelWin") && results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement)
            << Lines("the results never finished counting; the top states:", m_Run->TopStates());
        m_Run->Frames(30);
        *out = results;
    }

    /// A pixel shows the creature where hiding it changes the colour by this much (the sum over
    /// the channels): a spotted coat in the dark is faint, but there.
    static const int kSeenDifference = 8;
    /// Fewer changed pixels than this and the thing is not seen.
    static const int kSeenPixels = 12;

    uint64_t m_Seed;
    Choices m_Choices;
    int m_Step;
    int m_Starts = 0;
    bool m_bNoGL = false;
    int m_WindowWidth = 480;
    int m_WindowHeight = 320;
    std::unique_ptr<ScriptedHunt> m_Run;
    std::vector<HuntRecord> m_Records;
    std::vector<Ask> m_Asks;
    std::vector<int> m_Briefed;
    PopUpCash m_PopUpCash;
    bool m_bFinalPageHidden = false;
    int m_Frame = 0;
    // The HUD's count of each ask at the hunt's first frame and its last.
    std::vector<int> m_HuntStartCounts;
    std::vector<int> m_HuntEndCounts;
    // The goals of the mission's counts over hunts, summed (0 without one).
    int m_GoalsOverHunts = 0;
    int m_LastShot = -1000;  // the gun's frame (m_GunFrame) of the last shot
    int m_GunFrame = 0;      // the hunt's frames the World ran on top (the gun's bolt is worked in them)
    int m_Draws = 0;
    /// The body box on the HUD of the creature last looked at, as it stood then.
    ScreenBox m_LookedAtBox;
    bool m_HudComplete = false;
    int m_CompleteFrame = -1;  // the hunt frame "Quota met" first showed at, -1 before
    int m_UnaskedZooms = 0;    // scope flips no tutorial page asked for, this hunt
    std::map<std::string, int> m_Came;      // the creatures asked for that came into the hunt
    std::set<const void*> m_AskedActive;    // those active at the last frame
    int m_EarlyPresses = 0;    // presses of Fire the HUD answered with "Wait...", this hunt
    int m_HudScore = 0;
    std::string m_LastWhere;
    std::string m_PauseSaw;
    std::map<const void*, int> m_LetBeUntil;
    // Each creature's shots in a row that changed nothing on the HUD.
    std::map<const void*, int> m_ShotsThatChangedNothing;
    // Where wanted plants gone into the ground stand on the screen (as the last look found them).
    std::vector<Vector2> m_BuriedPlantsOnScreen;
    std::vector<DabbetHunterGameCharacter*> m_BuriedPlantsWho;  // who they are
    /// How far across the sights keep from a carrot in the ground for it to come out (it waits
    /// while they stand within 75 of it).
    static constexpr float kBesideAPlant = 110.0f;
};

/// A step of the career: the documents handed on, the walk, the documents handed on again.
template <typename Walk>
void RunStep(int step, bool fresh, const char* what, Walk walk)
{
    const uint64_t seed = CareerSeed();
    // A step walks on from where the one before left the career, and only from there.
    if (step > 0 && !fs::exists(CareerFolder() / ("step" + std::to_string(step - 1) + ".done")))
        GTEST_FAIL() << "step " << step - 1 << " of the career did not finish: nothing to walk on from (in " << CareerFolder() << ")";
    Career career(seed, step);
    career.Start(fresh);
    if (career.NoGL())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    if (::testing::Test::HasFatalFailure())
        return;
    if (fresh)
        Note("Career " + std::to_string(seed) + " from empty documents");
    Note(std::string("Step ") + std::to_string(step) + ": " + what);
    walk(career);
    // The documents are handed on only from a step that held.
    if (!::testing::Test::HasFatalFailure())
    {
        career.Close();
        std::ofstream(CareerFolder() / ("step" + std::to_string(step) + ".done")) << "done\n";
    }
    int tries = 0;
    int thinnest = 1 << 30;
    std::string thinnestHunt;
    for (const HuntRecord& record : career.Records())
    {
        tries += record.tries;
        if (record.completeFrame >= 0 && record.length > 0 && record.length - record.completeFrame < thinnest)
        {
            thinnest = record.length - record.completeFrame;
            thinnestHunt = record.mission;
        }
    }
    Note(std::string("Step ") + std::to_string(step) + ": " + std::to_string(career.Records().size()) + " missions in " +
         std::to_string(tries) + " hunts" +
         (thinnestHunt.empty() ? std::string() : ", thinnest margin " + std::to_string(thinnest) + " frames (\"" + thinnestHunt + "\")"));
}

// The report says a mission the HUD showed done was done, and what undid it, rather than that
// its tallies stood at their goals with no "Quota met".
TEST(CareerWalker, TheReportSaysTheMissionCompletedAndWhatUndidIt)
{
    EXPECT_EQ(", \"Quota met\"", QuotaWords(true, 120, true));
    EXPECT_EQ(", the mission completed at hunt frame 120 (\"Quota met\" showed) and no longer shows so",
              QuotaWords(false, 120, true));
    EXPECT_EQ(", the tallies at their goals but no \"Quota met\"", QuotaWords(false, -1, true));
    EXPECT_EQ(", no \"Quota met\"", QuotaWords(false, -1, false));
    EXPECT_EQ("the hunt ended in DabbetHunterKilledByAPredatorState (a predator leapt at the hunter); the mission had "
              "completed at hunt frame 1900 (\"Quota met\" showed), and a predator leapt at the hunter undid it",
              HowTheHuntEnded("DabbetHunterKilledByAPredatorState", 1900));
    EXPECT_EQ("the hunt ended in DabbetHunterKilledADoeState (a doe was shot)", HowTheHuntEnded("DabbetHunterKilledADoeState", -1));
}

// A creature looked at half out of view is looked at again once it shows whole, before Fire
// (aimed on the part that showed, the shot goes near its edge and can miss); one that showed
// whole, or still stands cut by the edge, is shot as it was looked at.
TEST(CareerWalker, ACreatureLookedAtHalfOutOfViewIsLookedAtAgainOnceItShowsWhole)
{
    const ScreenBox whole{180.0f, 60.0f, 240.0f, 100.0f};
    struct Case
    {
        const char* what;
        ScreenBox atTheLook, now;
        bool again;
    } cases[] = {
        {"cut by the left edge, now whole", {-20.0f, 60.0f, 38.0f, 100.0f}, whole, true},
        {"cut by the right edge, now whole", {450.0f, 60.0f, 508.0f, 100.0f}, whole, true},
        {"cut by the top, now whole", {180.0f, -10.0f, 240.0f, 30.0f}, whole, true},
        {"cut by the bottom, now whole", {180.0f, 300.0f, 240.0f, 340.0f}, whole, true},
        {"whole at the look", whole, whole, false},
        {"cut at the look and still cut", {-20.0f, 60.0f, 38.0f, 100.0f}, {-5.0f, 60.0f, 53.0f, 100.0f}, false},
        {"whole at the look, cut now", whole, {-5.0f, 60.0f, 53.0f, 100.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.again, LookAgainBeforeTheShot(c.atTheLook, c.now)) << c.what;
}

// A predator that comes into view while the sights follow something else ends the follow; one
// that showed when they set out (looked at first, and not seen on the frame) does not.
TEST(CareerWalker, APredatorThatComesIntoViewComesBeforeWhatTheSightsFollow)
{
    int tiger = 0;
    int leopard = 0;
    EXPECT_TRUE(APredatorCameIntoView({}, {&tiger}));
    EXPECT_TRUE(APredatorCameIntoView({&leopard}, {&leopard, &tiger}));
    EXPECT_FALSE(APredatorCameIntoView({&tiger}, {&tiger}));
    EXPECT_FALSE(APredatorCameIntoView({&tiger}, {}));
    EXPECT_FALSE(APredatorCameIntoView({}, {}));
}

// A finger that aims lands where it makes no double tap with the last touch: beside it while
// the double tap's time lasts, anywhere after.
TEST(CareerWalker, AnAimingFingerNeverLandsToMakeADoubleTap)
{
    const std::vector<Vector2> landings{Vector2(240.0f, 160.0f), Vector2(250.0f, 170.0f), Vector2(140.0f, 160.0f)};
    const float tap = 40.0f;
    struct Case
    {
        Vector2 last;
        int64_t framesAgo;
        int landing;
    } cases[] = {
        {Vector2(240.0f, 160.0f), 0, 2},               // the last drag's landing, this frame: well beside it
        {Vector2(240.0f, 160.0f), kDoubleTapFrames - 1, 2},
        {Vector2(240.0f, 160.0f), kDoubleTapFrames, 0}, // the double tap's time passed: the middle again
        {Vector2(420.0f, 40.0f), 1, 0},                // a tap on Fire: far from the middle
        {Vector2(190.0f, 160.0f), 1, -1},              // none clear yet: the frames wait
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.landing, LandingClearOfADoubleTap(landings, c.last, c.framesAgo, tap))
            << "the last touch at (" << c.last.x << ", " << c.last.y << "), " << c.framesAgo << " frames ago";
}

/// The career's folder set aside for a check of its own, and given back after.
class CareerFolderForACheck
{
public:
    explicit CareerFolderForACheck(const std::string& name)
    {
        const char* was = std::getenv("KEST_CAREER_FOLDER");
        m_bHad = was != nullptr;
        m_Was = was ? was : "";
        m_Folder = fs::temp_directory_path() / ("kest-career-check-" + name + "-" + std::to_string(::getpid()));
        setenv("KEST_CAREER_FOLDER", m_Folder.string().c_str(), 1);
    }
    ~CareerFolderForACheck()
    {
        if (m_bHad)
            setenv("KEST_CAREER_FOLDER", m_Was.c_str(), 1);
        else
            unsetenv("KEST_CAREER_FOLDER");
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

private:
    bool m_bHad = false;
    std::string m_Was;
    fs::path m_Folder;
};

/// The failures a stretch of the career recorded (kept from the test's own result).
struct RecordedFailures
{
    ::testing::TestPartResultArray results;
    int Fatal() const
    {
        int fatal = 0;
        for (int i = 0; i < results.size(); ++i)
            fatal += results.GetTestPartResult(i).fatally_failed() ? 1 : 0;
        return fatal;
    }
    std::string Messages() const
    {
        std::string all;
        for (int i = 0; i < results.size(); ++i)
            all += std::string(results.GetTestPartResult(i).message()) + "\n";
        return all;
    }
};

// A program that does not start for any reason but a machine without headless GL fails the
// step, saying why; it is never passed off as a skip (a program whose view cannot be made here).
TEST(CareerStart, AProgramThatCannotStartFailsTheStepRatherThanSkipIt)
{
    if (!KestShellGL().Create())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    CareerFolderForACheck folder("start");
    Career career(CareerSeed(), 0);
    career.SetWindow(0, 0);
    RecordedFailures failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures.results);
        career.Start(true);
    }
    EXPECT_FALSE(career.NoGL()) << "a program whose view could not be made was taken for a machine without GL";
    EXPECT_EQ(1, failures.Fatal()) << failures.Messages();
    EXPECT_NE(std::string::npos, failures.Messages().find("the program's view could not be made (0 x 0)"))
        << failures.Messages();
}

// A restart that does not start the program again stops the step there, rather than walk on
// with no program.
TEST(CareerStart, ARestartThatCannotStartStopsTheStep)
{
    CareerFolderForACheck folder("restart");
    Career career(CareerSeed(), 0);
    career.Start(true);
    if (career.NoGL())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    career.SetWindow(0, 0);
    RecordedFailures failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures.results);
        career.Restart();
    }
    EXPECT_EQ(1, failures.Fatal()) << failures.Messages();
    EXPECT_NE(std::string::npos, failures.Messages().find("did not start again")) << failures.Messages();
}

TEST(CareerWalk, Step0_TheTutorialAndTheFirstTheme)
{
    RunStep(0, true, "the tutorial and the first theme", [](Career& career) {
        career.TheTutorial();
        if (!::testing::Test::HasFatalFailure())
            career.TheTheme(0);
    });
}

TEST(CareerWalk, Step1_TheSecondTheme)
{
    RunStep(1, false, "the second theme", [](Career& career) { career.TheTheme(1); });
}

TEST(CareerWalk, Step2_TheThirdTheme)
{
    RunStep(2, false, "the third theme", [](Career& career) { career.TheTheme(2); });
}

TEST(CareerWalk, Step3_TheFourthTheme)
{
    RunStep(3, false, "the fourth theme", [](Career& career) { career.TheTheme(3); });
}

TEST(CareerWalk, Step4_TheBoardAfterTheLastTheme)
{
    RunStep(4, false, "the board after the last theme", [](Career& career) { career.TheLastBoard(); });
}
}  // namespace
