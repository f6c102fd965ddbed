// Every screen a player can reach can be left: the real program on data/ (the shell's start-up,
// headless GL, a hand-set clock, a fixed seed, touches only between frames) is walked breadth
// first from its first screen by pressing every button drawn on the frame (a button whose art
// changes the picture in its box), with the touches the screens document besides (the theme
// select's swipes, a hunt played on or left to run out of time, a tutorial step done). Each
// screen reached is reached again by replaying its path from a new start. For each screen the
// crawl checks that something drawn on it leads on within a bounded number of frames and that
// the title menu can be reached again from it; on a screen with a pop-up open, that a swipe
// leaves what lies under the pop-up as it is. The graph found (screen -> touch -> screen) goes
// to "graph.txt" and each screen's picture to a PNG in "ScreenCrawl-<documents>-<width>/" beside
// the test program (build/tests/).

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// Screens deeper than this many touches from the first are reached but not walked on (the
/// test fails on them: none of the sample's screens lies that deep; the first hunt's tutorial
/// alone takes a dozen touches).
const int kCrawlDepth = 24;
/// Frames a screen must stand unchanged to count as reached (loader frames aside).
const int kCrawlSettleFrames = 45;
/// Frames a touch may take to lead on; a hunt left to run out gets its whole time.
const int kCrawlLeadFrames = 600;
const int kCrawlHuntFrames = 140 * 30;
/// The buttons pressed on one screen at most (the test fails on a screen with more).
const size_t kCrawlButtonsPerScreen = 24;
/// Screens walked on at most in one run of the crawl (the test fails on the screens left).
const size_t kCrawlScreens = 80;
/// The touches tried from one screen looking for a way back, and the steps of a way back.
const size_t kCrawlWayBackCandidates = 8;
const int kCrawlWayBackSteps = 24;

enum class CrawlDocuments
{
    kEmpty,
    kSeasoned,
};

/// The series missions of a theme ("Theme N" in the sample's missions), in order.
std::vector<std::string> CrawlSeriesGuids(int theme)
{
    std::vector<std::string> guids;
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return guids;
    const std::string themeName = "Theme " + std::to_string(theme);
    std::function<void(const TiXmlElement*, bool, bool)> walk = [&](const TiXmlElement* element, bool inTheme,
                                                                     bool inSeries) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* group = child->Attribute("GroupName");
            if (group && themeName == group)
                walk(child, true, false);
            else if (group && inTheme && std::string(group) == "Hunting Series")
                walk(child, true, true);
            else if (inSeries && std::string(child->Value()) == "Achievement")
                guids.push_back(child->Attribute("Guid"));
            else if (!group)
                walk(child, inTheme, inSeries);
        }
    };
    walk(document.RootElement(), false, false);
    return guids;
}

/// A seasoned player: every theme open (the series of all but the last theme done, the last
/// theme's first missions), coins, gold and energy to spend.
void WriteASeasonedCrawlPlayer(const std::string& documents)
{
    std::vector<std::string> completed;
    for (int theme = 0; theme < 4; ++theme)
    {
        const std::vector<std::string> guids = CrawlSeriesGuids(theme);
        ASSERT_FALSE(guids.empty()) << "no series missions for theme " << theme;
        const size_t done = theme < 3 ? guids.size() : std::min<size_t>(3, guids.size());
        for (size_t i = 0; i < done; ++i)
            completed.push_back(guids[i]);
    }
    WriteCompletedMissions(documents, completed);
    ASSERT_TRUE(KestWriteFile(
        (fs::path(documents) / "Inventory.xml").string(),
        "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"2\" "
        "PlayerName=\"DabbetHunter\" StartingLives=\"3\" InitialisedInventory=\"true\">"
        "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"50000\"/></coin>"
        "<pcur Name=\"pcur\"><x0 ItemName=\"PremiumCurrency\" ItemCount=\"50\"/></pcur>"
        "<eref Name=\"eref\"><x0 ItemName=\"EnergyRefill\" ItemCount=\"20\"/></eref>"
        "<weap Name=\"weap\"><x0 ItemName=\"SniperRifle\" ItemCount=\"1\" Equipped=\"RightPrimary\"/></weap>"
        "</Inventory></KestXMLDescriptiveNodeFile>\n"));
}

std::string CrawlName(const TypeId& id);

/// The screen as the crawl tells screens apart: the top state's name, with the front end's
/// page (and on the theme select the theme and the kind of hunt shown) or the tutorial's page.
std::string CrawlScreenOf(ScriptedHunt& run)
{
    GameState* top = run.Top();
    if (!top)
        return "(no state)";
    std::string key = top->GetName() ? top->GetName() : "(unnamed)";
    if (key == "FrontEndStateBase" && FrontEnd(run))
    {
        const int page = FrontEnd(run)->GetTopPageId();
        key += " page " + std::to_string(page);
        if (page == kPageThemeSelect)
        {
            key += " theme " + std::to_string(SelectedThemeIndex) + " kind " + std::to_string(SelectedHuntKind);
            // A pop-up open on the page takes every press but its own: a screen of its own.
            const TypeId popUp = FrontEnd(run)->GetThemeSelectPage().GetOpenPopUp();
            if (!(popUp == TypeId('?', '?', '?', '?')))
                key += " pop-up " + CrawlName(popUp);
        }
    }
    else if (key == "LevelWin" && *top->GetType() == *DabbetHunterPostHuntState::StaticType() &&
             static_cast<DabbetHunterPostHuntState*>(top)->GetResultsPhase() < DabbetHunterPostHuntState::kPlacement)
    {
        key += " counting";
    }
    else if (key == "TutorialState")
    {
        key += " " + PageClass(run);
        if (run.Game()->FindWorldState())
            key += " (hunt)";
    }
    return key;
}

/// A screen on its way to the next by itself: a mask closing over the screen, a loading
/// screen, results still counting up.
bool CrawlIsPassing(const std::string& screen)
{
    return screen == "MaskScreenState" || screen == "LoadingScreen" || screen == "LevelWin counting";
}

/// The title menu: the front end's first page, where every way back leads.
bool CrawlIsTitleMenu(const std::string& screen) { return screen == "FrontEndStateBase page 1"; }

/// Every screen's anchors as the engine offers them to its debug menu (from the loader thread
/// too), held weakly: the roots of what the screens draw.
class CrawlAnchorMenu : public KestDebugMenu
{
public:
    int AddNode(const char* name, KestNode* node) override
    {
        // The game offers itself as "KestGame"; everything else is a screen's anchor.
        if (!node || (name && std::string(name) == "KestGame"))
            return 1;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Anchors.emplace_back(static_cast<KestSceneNode*>(node));
        return 1;
    }
    /// The anchors still alive.
    std::vector<KestSceneNode*> Anchors()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<KestSceneNode*> alive;
        std::vector<KestWeakRef<KestSceneNode>> kept;
        for (KestWeakRef<KestSceneNode>& anchor : m_Anchors)
            if (anchor.Get())
            {
                alive.push_back(anchor.Get());
                kept.push_back(anchor);
            }
        m_Anchors.swap(kept);
        return alive;
    }

private:
    std::mutex m_Mutex;
    std::vector<KestWeakRef<KestSceneNode>> m_Anchors;
};

CrawlAnchorMenu* g_CrawlAnchors = nullptr;

/// A button that shows on the screen: named by its own name and its place among the visible
/// buttons of that name ("home#0").
struct CrawlButton
{
    std::string id;
    KestSceneNode* node = nullptr;
    ScreenBox box;
};

std::string CrawlName(const TypeId& id)
{
    std::string name;
    for (int shift = 0; shift <= 24; shift += 8)
    {
        const char c = char((id.code >> shift) & 0xff);
        name += (c >= 32 && c < 127) ? c : '?';
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

void CrawlCollectButtons(KestSceneNode* node, std::set<KestSceneNode*>* seen, std::vector<KestSceneNode*>* out)
{
    if (!node || !seen->insert(node).second || !node->IsVisible())
        return;
    if (*node->GetType() == *KestButton::StaticType())
        out->push_back(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        CrawlCollectButtons(node->GetChild(i), seen, out);
}

/// The visible buttons with a box on the screen, top state first, each with its id.
std::vector<CrawlButton> CrawlVisibleButtons(ScriptedHunt& run)
{
    std::vector<KestSceneNode*> nodes;
    std::set<KestSceneNode*> seen;
    if (!run.Game())
        return {};
    const GameStateList::StateStack& states = run.Game()->GetStates();
    for (auto it = states.rbegin(); it != states.rend(); ++it)
        CrawlCollectButtons(*it, &seen, &nodes);
    if (DabbetHunterHUD* hud = Hud(run))
        CrawlCollectButtons(hud, &seen, &nodes);
    if (g_CrawlAnchors)
        for (KestSceneNode* anchor : g_CrawlAnchors->Anchors())
            CrawlCollectButtons(anchor, &seen, &nodes);
    KestGraphics* graphics = GetEngineGraphics();
    const float width = float(graphics->GetScreenWidth(5));
    const float height = float(graphics->GetScreenHeight(5));
    std::map<std::string, int> counts;
    std::vector<CrawlButton> buttons;
    for (KestSceneNode* node : nodes)
    {
        CrawlButton button;
        if (!node->IsWorldVisible() || !run.ScreenBoxOf(node, &button.box))
            continue;
        if (button.box.x1 <= 0.0f || button.box.y1 <= 0.0f || button.box.x0 >= width || button.box.y0 >= height ||
            button.box.Width() < 2.0f || button.box.Height() < 2.0f)
            continue;
        const std::string name = CrawlName(node->GetName());
        button.id = name + "#" + std::to_string(counts[name]++);
        button.node = node;
        buttons.push_back(button);
    }
    return buttons;
}

/// The frames read back from GL while it stands (the crawl plays on without them).
class CrawlLooking
{
public:
    explicit CrawlLooking(ScriptedHunt& run) : m_Run(run) { m_Run.SetCapturing(true); }
    ~CrawlLooking() { m_Run.SetCapturing(false); }

private:
    ScriptedHunt& m_Run;
};

/// The buttons drawn on the frame: hiding one changes a share of its box.
std::vector<CrawlButton> CrawlDrawnButtons(ScriptedHunt& run)
{
    CrawlLooking looking(run);
    std::vector<CrawlButton> drawn;
    for (const CrawlButton& button : CrawlVisibleButtons(run))
    {
        const DrawnElement found = run.LookFor(button.node);
        if (found.onScreen && found.changed >= 0.02)
            drawn.push_back(button);
    }
    return drawn;
}

/// One crawl: the program from the documents at one window size.
class ScreenCrawl
{
public:
    ScreenCrawl(CrawlDocuments documents, int width, int height)
        : m_Documents(documents), m_Width(width), m_Height(height)
    {
        m_Folder = FramesFolder(std::string("ScreenCrawl-") + (documents == CrawlDocuments::kEmpty ? "empty" : "seasoned") +
                                "-" + std::to_string(width));
    }

    struct Edge
    {
        std::string action;
        std::string to;
    };
    struct Screen
    {
        std::string key;
        std::vector<std::string> path;     // the touches from the first screen
        std::vector<std::string> along;    // the screens passed on the way
        int depth = 0;
        /// Every press gathered on it was made.
        bool walked = false;
        bool replayFailed = false;
        int retries = 0;
        /// Its presses were gathered (the buttons drawn and the touches it documents).
        bool gathered = false;
        /// The presses gathered and not made yet, in order; and those made.
        std::vector<std::string> untried;
        size_t pressed = 0;
        std::vector<Edge> edges;
    };

    /// Walks on at most this many screens (a walk taken up again counts again).
    void SetMostWalks(size_t walks) { m_MostWalks = walks; }
    /// For the crawl's own check: asked before each press on a screen, with the presses made on
    /// it so far; true loses the way back to the screen there, as a replay that comes elsewhere.
    void SetWayLost(const std::function<bool(const std::string& key, size_t pressed)>& lost) { m_WayLost = lost; }

    /// The crawl; false when the machine has no headless GL context.
    bool Run()
    {
        if (!Restart())
            return false;
        Screen first;
        first.key = m_At;
        m_Screens[m_At] = first;
        m_Queue.push_back(m_At);
        Shoot(m_At);
        size_t walked = 0;
        while (!m_Queue.empty() && !::testing::Test::HasFatalFailure())
        {
            if (walked >= m_MostWalks)
            {
                m_Faults.push_back("the walk stopped at " + std::to_string(m_MostWalks) + " screens with " +
                                   std::to_string(m_Queue.size()) + " still to walk on");
                break;
            }
            // Breadth first, a kind of screen not walked on yet (not one more theme of the
            // theme select) before the others.
            auto next = m_Queue.begin();
            for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it)
                if (!m_WalkedKinds.count(KindOf(*it)))
                {
                    next = it;
                    break;
                }
            const std::string key = *next;
            m_Queue.erase(next);
            m_WalkedKinds.insert(KindOf(key));
            if (m_Screens[key].depth >= kCrawlDepth)
            {
                m_Faults.push_back("\"" + key + "\" lies deeper than " + std::to_string(kCrawlDepth) +
                                   " touches: not walked on");
                continue;
            }
            const auto began = std::chrono::steady_clock::now();
            Walk(key);
            ++walked;
            std::printf("crawl: walked \"%s\" in %.1f s\n", key.c_str(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        }
        SeekWaysBack();
        m_Run.reset();
        g_CrawlAnchors = nullptr;
        WriteGraph();
        return true;
    }

    /// The screens walked on where nothing drawn led on, each with its path.
    std::vector<std::string> DeadEnds(const std::set<std::string>& known, std::vector<std::string>* knownFound) const
    {
        std::vector<std::string> found;
        for (const auto& entry : m_Screens)
        {
            const Screen& screen = entry.second;
            if (!screen.walked)
                continue;
            bool leadsOn = false;
            for (const Edge& edge : screen.edges)
                leadsOn = leadsOn || (edge.to != screen.key && edge.to != "(not found)");
            if (leadsOn)
                continue;
            std::string line = screen.key + "  (path: " + PathText(screen) + "; tried:";
            for (const Edge& edge : screen.edges)
                line += " " + edge.action;
            line += ")";
            (known.count(screen.key) ? *knownFound : found).push_back(line);
        }
        return found;
    }

    /// The screens walked on from which no touch found leads back to the title menu.
    std::vector<std::string> NoWayBack(const std::set<std::string>& known, std::vector<std::string>* knownFound) const
    {
        const std::set<std::string> reaches = ReachingTheFrontEnd();
        std::vector<std::string> found;
        for (const auto& entry : m_Screens)
        {
            // A screen not walked on is listed by Unwalked; the first screen, before the title
            // menu was ever shown, is not asked to go back to it.
            if (!entry.second.walked || reaches.count(entry.first) || entry.first == "DisclaimerState")
                continue;
            const std::string line = entry.first + "  (path: " + PathText(entry.second) + ")";
            (known.count(entry.first) ? *knownFound : found).push_back(line);
        }
        return found;
    }

    /// The screens from which the edges found lead to the title menu.
    std::set<std::string> ReachingTheFrontEnd() const
    {
        std::set<std::string> reaches;
        for (const auto& entry : m_Screens)
            if (CrawlIsTitleMenu(entry.first))
                reaches.insert(entry.first);
        for (bool grew = true; grew;)
        {
            grew = false;
            for (const auto& entry : m_Screens)
            {
                if (reaches.count(entry.first))
                    continue;
                for (const Edge& edge : entry.second.edges)
                    if (reaches.count(edge.to))
                    {
                        reaches.insert(entry.first);
                        grew = true;
                        break;
                    }
            }
        }
        return reaches;
    }

    /// The screens found that were not walked on, each with why; and the bounds the crawl ran
    /// into (a bound is never left silently).
    std::vector<std::string> Unwalked() const
    {
        std::vector<std::string> found = m_Faults;
        for (const auto& entry : m_Screens)
        {
            const Screen& screen = entry.second;
            if (screen.walked)
                continue;
            std::string why = screen.replayFailed ? "its path did not lead there again" : "not walked on";
            if (!screen.untried.empty())
                why = "the way back to it was lost with " + std::to_string(screen.untried.size()) +
                      " presses untried:" + Listed(screen.untried);
            found.push_back(entry.first + "  (path: " + PathText(screen) + "; " + why + ")");
        }
        return found;
    }

    /// The swipes that changed the screen under an open pop-up, each with where it led.
    const std::vector<std::string>& MovedUnderPopUps() const { return m_MovedUnderPopUps; }

    size_t ScreenCount() const { return m_Screens.size(); }
    bool Reached(const std::function<bool(const std::string&)>& test) const
    {
        for (const auto& entry : m_Screens)
            if (test(entry.first))
                return true;
        return false;
    }
    const std::vector<std::string>& Notes() const { return m_Notes; }
    std::string Folder() const { return m_Folder; }

private:
    /// The screen without the theme shown.
    static std::string KindOf(const std::string& key)
    {
        const size_t theme = key.find(" theme ");
        return theme == std::string::npos ? key : key.substr(0, theme);
    }

    static std::string Listed(const std::vector<std::string>& items)
    {
        std::string text;
        for (const std::string& item : items)
            text += " \"" + item + "\"";
        return text;
    }

    /// The screen with no pop-up open on it.
    static std::string UnderPopUp(const std::string& key)
    {
        const size_t popUp = key.find(" pop-up ");
        return popUp == std::string::npos ? key : key.substr(0, popUp);
    }

    /// A pop-up open on the page takes every touch but its own: a swipe across the screen may
    /// at most close it (passing over its Close), never change what lies under it.
    void JudgeUnderPopUp(const std::string& key, const std::string& action, const std::string& to)
    {
        if (UnderPopUp(key) == key || (action != "swipe left" && action != "swipe right") || to == "(not found)")
            return;
        if (UnderPopUp(to) != UnderPopUp(key))
            m_MovedUnderPopUps.push_back("\"" + key + "\" > " + action + " > \"" + to + "\"  (path: " +
                                         PathText(m_Screens[key]) + ")");
    }

    static std::string PathText(const Screen& screen)
    {
        std::string text;
        for (size_t i = 0; i < screen.path.size(); ++i)
            text += (i ? " > " : "") + screen.path[i];
        return text.empty() ? "start" : text;
    }

    /// A new start of the program from the documents, to its first settled screen.
    bool Restart()
    {
        m_Run.reset();
        m_Run.reset(new ScriptedHunt());
        m_Run->CaptureFrames(true);
        m_Menu.reset(new CrawlAnchorMenu());
        g_CrawlAnchors = m_Menu.get();
        m_Run->UseDebugMenu(m_Menu.get());
        const CrawlDocuments documents = m_Documents;
        if (!m_Run->Start(
                [documents](const std::string& folder) {
                    if (documents == CrawlDocuments::kSeasoned)
                        WriteASeasonedCrawlPlayer(folder);
                },
                m_Width, m_Height))
            return false;
        m_Run->SetCapturing(false);
        // Only the looks at the screen draw it.
        m_Run->SetDrawing(false);
        m_At = Settle();
        return true;
    }

    /// Frames until the screen has stood for a while (frames while the loader builds a hunt do
    /// not count); the screen then.
    std::string Settle(int frames = kCrawlLeadFrames)
    {
        ScriptedHunt& run = *m_Run;
        std::string screen = CrawlScreenOf(run);
        int stood = 0;
        int free = kFreeLoadingFrames;
        for (int i = 0; i < frames && stood < kCrawlSettleFrames; ++i)
        {
            const bool loading = run.LoaderIsBuilding();
            run.Frame();
            const std::string now = CrawlScreenOf(run);
            if (now != screen)
            {
                screen = now;
                stood = 0;
            }
            else if (!loading && !CrawlIsPassing(now))
                ++stood;
            if (loading && free > 0)
            {
                --i;
                --free;
            }
        }
        return screen;
    }

    /// The touches a screen documents besides its buttons.
    std::vector<std::string> DocumentedTouches(const std::string& screen)
    {
        std::vector<std::string> touches;
        if (screen.find("page " + std::to_string(kPageThemeSelect)) != std::string::npos)
            touches = {"swipe left", "swipe right", "swipe onto a card"};
        else if (screen == "World")
            touches = {"play on", "let the time run out"};
        else if (screen.rfind("TutorialState", 0) == 0 && screen.find("(hunt)") != std::string::npos)
            touches = {"do the step"};
        return touches;
    }

    /// Carries out the touch; false when what it presses is not on the screen.
    bool Touch(std::string action)
    {
        for (const std::string suffix : {" (on the way back)", " (on a replay)"})
            if (action.size() > suffix.size() && action.compare(action.size() - suffix.size(), suffix.size(), suffix) == 0)
                action.erase(action.size() - suffix.size());
        ScriptedHunt& run = *m_Run;
        KestGraphics* graphics = GetEngineGraphics();
        const float width = float(graphics->GetScreenWidth(5));
        const float height = float(graphics->GetScreenHeight(5));
        if (action.rfind("tap ", 0) == 0)
        {
            const std::string id = action.substr(4);
            for (const CrawlButton& button : CrawlVisibleButtons(run))
                if (button.id == id)
                {
                    run.TapAt(button.box.CentreX(), button.box.CentreY());
                    return true;
                }
            return false;
        }
        if (action == "swipe left" || action == "swipe right")
        {
            const float from = action == "swipe left" ? 0.75f : 0.25f;
            run.Drag(width * from, height * 0.5f, width * (1.0f - from), height * 0.5f, 10);
            return true;
        }
        if (action == "swipe onto a card")
        {
            // From the right edge to the middle of the drawn button nearest the screen's
            // middle: a swipe by its length, ending on what lies there.
            const CrawlButton* nearest = nullptr;
            const std::vector<CrawlButton> drawn = CrawlDrawnButtons(run);
            for (const CrawlButton& button : drawn)
                if (!nearest || std::fabs(button.box.CentreX() - width * 0.5f) + std::fabs(button.box.CentreY() - height * 0.5f) <
                                    std::fabs(nearest->box.CentreX() - width * 0.5f) +
                                        std::fabs(nearest->box.CentreY() - height * 0.5f))
                    nearest = &button;
            if (!nearest)
                return false;
            run.Drag(width * 0.95f, nearest->box.CentreY(), nearest->box.CentreX(), nearest->box.CentreY(), 10);
            return true;
        }
        if (action == "let the time run out")
        {
            run.RunUntil([&]() { return CrawlScreenOf(run) != "World"; }, kCrawlHuntFrames);
            return true;
        }
        if (action == "play on")
        {
            for (int i = 0; i < 60 && CrawlScreenOf(run) == "World"; ++i)
            {
                if (DabbetHunterHUD* hud = Hud(run))
                    AimAndFire(run, hud);
                else
                    run.Frames(30);
            }
            return true;
        }
        if (action == "do the step")
        {
            DabbetHunterHUD* hud = Hud(run);
            TutorialState* tutorial = TutorialOf(run);
            const std::string page = PageClass(run);
            if (!hud || !tutorial || !tutorial->GetCurrentPage())
                return false;
            if (page == "DabbetHunterTutorialDragControls")
            {
                auto* drag = static_cast<DabbetHunterTutorialStep*>(tutorial->GetCurrentPage());
                const Vector2 spawn = drag->GetTargetPosition();
                DragSightsTo(
                    run, hud, [&](Vector2* at) { *at = GetGame()->WorldToScreen(spawn); return true; }, 900,
                    [&]() { return PageClass(run) != page; });
            }
            else if (page == "DabbetHunterDoubleTapZoomIn" || page == "DabbetHunterDoubleTapZoomOut")
                DoubleTap(run);
            else if (page == "DabbetHunterPressReload")
                run.TapNode(hud->GetReloadButton().GetButton());
            else if (page.find("Fire") != std::string::npos)
            {
                for (int i = 0; i < 8 && PageClass(run) == page; ++i)
                    AimAndFire(run, hud);
            }
            else
            {
                // A page without a goal passes by its frame's button.
                const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) ==
                                  tutorial->GetTutorials().GetCount();
                return run.TapNode(tutorial->GetFrameButton(last));
            }
            return true;
        }
        return false;
    }

    /// The program at the screen: as it stands, or started anew and the screen's path replayed.
    bool Reach(const std::string& key)
    {
        if (m_Run && m_At == key)
            return true;
        if (m_Run && Return(key))
            return true;
        Screen& screen = m_Screens[key];
        if (!Restart())
            return false;
        const std::vector<std::string> path = screen.path;
        const std::vector<std::string> along = screen.along;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const std::string from = m_At;
            if (!Touch(path[i]))
            {
                m_At = "(replay lost)";
                break;
            }
            m_At = Settle(path[i] == "let the time run out" ? kCrawlHuntFrames : kCrawlLeadFrames);
            const std::string expected = i + 1 < path.size() ? along[i + 1] : key;
            // The rating offer comes by the real time: unasked for, it is declined; asked for
            // and not there, the path goes on from where the program stands.
            if (m_At != expected && m_At == "RateMyAppState" && Touch("tap no#0"))
                m_At = Settle();
            // A front-end tutorial page shows the first time its screen comes in a player's
            // program: the screen was first reached in a program that had passed it, so a
            // replay from a new start meets it on the way. Read and passed by its button.
            if (m_At != expected && m_At.rfind("TutorialState", 0) == 0 && m_At.find("(hunt)") == std::string::npos)
                if (TutorialState* tutorial = TutorialOf(*m_Run))
                {
                    const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) ==
                                      tutorial->GetTutorials().GetCount();
                    if (m_Run->TapNode(tutorial->GetFrameButton(last)))
                        m_At = Settle();
                }
            if (m_At != expected)
            {
                size_t resumed = path.size() + 1;
                for (size_t j = i + 2; j <= path.size() && resumed > path.size(); ++j)
                    if ((j < path.size() ? along[j] : key) == m_At && along[i + 1] == "RateMyAppState")
                        resumed = j;
                if (resumed <= path.size())
                {
                    i = resumed - 1;
                    continue;
                }
            }
            if (m_At != expected)
            {
                // Another way than the first time (a pop-up shown once): a screen of its own.
                if (!m_Screens.count(m_At))
                {
                    Screen found;
                    found.key = m_At;
                    found.path.assign(path.begin(), path.begin() + long(i) + 1);
                    found.along.assign(along.begin(), along.begin() + long(i) + 1);
                    found.depth = int(i) + 1;
                    m_Screens[m_At] = found;
                    m_Queue.push_back(m_At);
                    Shoot(m_At);
                }
                m_Screens[from].edges.push_back(Edge{path[i] + " (on a replay)", m_At});
                break;
            }
        }
        // A replay that came elsewhere (a screen that shows once in a program, by its history)
        // goes on from there by the touches found so far.
        if (m_At != key && m_At != "(replay lost)" && Return(key))
            m_Notes.push_back("the replay of \"" + key + "\" came there by the touches found");
        if (m_At != key)
        {
            m_Notes.push_back("the replay of \"" + key + "\" came to \"" + m_At + "\"");
            m_Screens[key].replayFailed = true;
            return false;
        }
        return true;
    }

    /// From where the program stands to the screen by the touches found so far (a few at
    /// most, none that lets a hunt run out); false when that is not how it went.
    bool Return(const std::string& key)
    {
        std::map<std::string, std::pair<std::string, std::string>> cameBy;  // screen -> (from, touch)
        std::deque<std::string> open = {m_At};
        cameBy[m_At] = {"", ""};
        for (int hops = 0; !open.empty() && !cameBy.count(key); ++hops)
        {
            std::deque<std::string> next;
            for (const std::string& from : open)
            {
                auto found = m_Screens.find(from);
                if (found == m_Screens.end() || hops >= 3)
                    continue;
                for (const Edge& edge : found->second.edges)
                    if (edge.to != from && edge.to != "(not found)" && !cameBy.count(edge.to) &&
                        edge.action.find("let the time run out") == std::string::npos &&
                        edge.action.find("play on") == std::string::npos)
                    {
                        cameBy[edge.to] = {from, edge.action};
                        next.push_back(edge.to);
                    }
            }
            open.swap(next);
        }
        if (!cameBy.count(key))
            return false;
        std::vector<std::pair<std::string, std::string>> steps;  // (touch, screen expected)
        for (std::string at = key; at != m_At; at = cameBy[at].first)
            steps.insert(steps.begin(), {cameBy[at].second, at});
        for (const auto& step : steps)
        {
            if (!Touch(step.first))
                return false;
            m_At = Settle();
            if (m_At != step.second)
                return false;
        }
        return m_At == key;
    }

    /// Every button drawn on the screen and every touch it documents, one by one from the
    /// screen; each screen reached that is new goes into the queue. The screen counts as walked
    /// on once every press was made: when the way back to it is lost midway, it goes into the
    /// queue again with the presses left (a few times; then Unwalked names them).
    void Walk(const std::string& key)
    {
        if (!Reach(key))
        {
            // The way there may hold a pop-up offered by the real time (the rating offer): tried
            // again later.
            if (m_Screens[key].retries++ < 2)
                m_Queue.push_back(key);
            return;
        }
        if (!m_Screens[key].gathered)
        {
            std::vector<std::string>& actions = m_Screens[key].untried;
            const std::vector<CrawlButton> drawn = CrawlDrawnButtons(*m_Run);
            for (const CrawlButton& button : drawn)
                if (actions.size() < kCrawlButtonsPerScreen)
                    actions.push_back("tap " + button.id);
            if (drawn.size() > kCrawlButtonsPerScreen)
                m_Faults.push_back("\"" + key + "\" draws " + std::to_string(drawn.size()) + " buttons: only " +
                                   std::to_string(kCrawlButtonsPerScreen) + " were pressed");
            for (const std::string& touch : DocumentedTouches(key))
                actions.push_back(touch);
            m_Screens[key].gathered = true;
        }
        // The touches made on the screen that left the program on it (a shot that missed, a
        // reload): what they changed is part of the way to the screens found after them.
        std::vector<std::string> stayed;
        while (!m_Screens[key].untried.empty())
        {
            const bool lost = m_WayLost && m_WayLost(key, m_Screens[key].pressed);
            if (m_At != key)
                stayed.clear();
            if (lost || !Reach(key))
            {
                m_Notes.push_back("the way back to \"" + key + "\" was lost with " +
                                  std::to_string(m_Screens[key].untried.size()) + " presses untried");
                if (lost)
                    m_At = "(way lost)";
                if (m_Screens[key].retries++ < 2)
                    m_Queue.push_back(key);
                return;
            }
            const std::string action = m_Screens[key].untried.front();
            m_Screens[key].untried.erase(m_Screens[key].untried.begin());
            ++m_Screens[key].pressed;
            std::string to = "(not found)";
            if (Touch(action))
                to = Settle();
            m_At = to == "(not found)" ? key : to;
            m_Screens[key].edges.push_back(Edge{action, to});
            JudgeUnderPopUp(key, action, to);
            if (to != "(not found)" && !m_Screens.count(to))
            {
                Screen next;
                next.key = to;
                next.path = m_Screens[key].path;
                next.along = m_Screens[key].along;
                for (const std::string& touch : stayed)
                {
                    next.path.push_back(touch);
                    next.along.push_back(key);
                }
                next.path.push_back(action);
                next.along.push_back(key);
                next.depth = m_Screens[key].depth + 1;
                m_Screens[to] = next;
                m_Queue.push_back(to);
                Shoot(to);
            }
            if (to == key)
                stayed.push_back(action);
        }
        m_Screens[key].walked = true;
    }

    /// For the screens walked on that the edges found do not lead back to the title menu, the
    /// deepest first: from the screen, the way a player looks for (a button that closes or
    /// goes home, else the touch the screen documents, else the first button drawn), a few
    /// steps; each step found becomes an edge of the graph.
    void SeekWaysBack()
    {
        static const char* const kWaysBack[] = {"home", "back", "clos", "wclo", "done", "okay",
                                                "cont", "canc", "next", "hide", "paus"};
        std::set<std::string>& sought = m_Sought;
        for (;;)
        {
            const std::set<std::string> reaches = ReachingTheFrontEnd();
            std::string deepest;
            for (const auto& entry : m_Screens)
                if (entry.second.walked && !reaches.count(entry.first) && !sought.count(entry.first) &&
                    entry.first != "DisclaimerState" &&
                    (deepest.empty() || entry.second.depth > m_Screens[deepest].depth))
                    deepest = entry.first;
            if (deepest.empty() || ::testing::Test::HasFatalFailure())
                return;
            sought.insert(deepest);
            if (!Reach(deepest))
                continue;
            for (int step = 0; step < kCrawlWayBackSteps && !CrawlIsTitleMenu(m_At); ++step)
            {
                const std::string from = m_At;
                std::vector<std::string> candidates;
                const std::vector<CrawlButton> drawn = CrawlDrawnButtons(*m_Run);
                for (const char* way : kWaysBack)
                    for (const CrawlButton& button : drawn)
                        if (button.id.rfind(std::string(way) + "#", 0) == 0)
                            candidates.push_back("tap " + button.id);
                for (const std::string& touch : DocumentedTouches(from))
                    candidates.push_back(touch);
                for (const CrawlButton& button : drawn)
                    candidates.push_back("tap " + button.id);
                // The first that leads on, of a few.
                bool moved = false;
                for (size_t i = 0; i < candidates.size() && i < kCrawlWayBackCandidates && !moved; ++i)
                {
                    if (!Touch(candidates[i]))
                        continue;
                    m_At = Settle();
                    if (!m_Screens.count(m_At))
                    {
                        Screen seen;
                        seen.key = m_At;
                        seen.depth = m_Screens[from].depth + 1;
                        m_Screens[m_At] = seen;
                        Shoot(m_At);
                    }
                    m_Screens[from].edges.push_back(Edge{candidates[i] + " (on the way back)", m_At});
                    moved = m_At != from;
                }
                if (!moved)
                    break;
            }
        }
    }

    static std::string FileName(const std::string& key)
    {
        std::string name;
        for (char c : key)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + ".png";
    }

    void Shoot(const std::string& key)
    {
        CrawlLooking looking(*m_Run);
        WritePNG((fs::path(m_Folder) / FileName(key)).string(), m_Run->Redraw());
    }

    void WriteGraph() const
    {
        std::ofstream out((fs::path(m_Folder) / "graph.txt").string());
        out << "# screen -> touch -> screen; a screen's picture is <screen>.png beside this file\n";
        for (const auto& entry : m_Screens)
        {
            const Screen& screen = entry.second;
            out << entry.first << "  [" << FileName(entry.first) << ", depth " << screen.depth
                << (screen.walked            ? ""
                    : !screen.untried.empty() ? ", presses untried:" + Listed(screen.untried)
                    : screen.replayFailed     ? ", not reached again"
                                              : ", not walked on")
                << "]\n";
            for (const Edge& edge : screen.edges)
                out << "    " << edge.action << " -> " << edge.to << "\n";
        }
        for (const std::string& note : m_Notes)
            out << "# " << note << "\n";
    }

    CrawlDocuments m_Documents;
    int m_Width;
    int m_Height;
    std::string m_Folder;
    std::unique_ptr<CrawlAnchorMenu> m_Menu;  // outlives the run whose engine offers it nodes
    std::unique_ptr<ScriptedHunt> m_Run;
    std::string m_At;
    std::map<std::string, Screen> m_Screens;
    std::deque<std::string> m_Queue;
    std::vector<std::string> m_Notes;
    /// The bounds the crawl ran into.
    std::vector<std::string> m_Faults;
    size_t m_MostWalks = kCrawlScreens;
    std::function<bool(const std::string& key, size_t pressed)> m_WayLost;
    /// The screens from which a way back was looked for (the others reach the title menu by
    /// the edges found, or were left by the time bound).
    std::set<std::string> m_Sought;
    std::set<std::string> m_WalkedKinds;
    std::vector<std::string> m_MovedUnderPopUps;
};

/// Screens a player can reach today that the crawl finds trapping them, each with why.
const std::set<std::string> kCrawlKnownDeadEnds = {};
const std::set<std::string> kCrawlKnownNoWayBack = {};

void CrawlFrom(CrawlDocuments documents, int width, int height)
{
    ScreenCrawl crawl(documents, width, height);
    if (!crawl.Run())
        GTEST_SKIP() << "no headless GL context";
    std::printf("crawl: %zu screens; the graph and pictures are in %s\n", crawl.ScreenCount(), crawl.Folder().c_str());
    for (const std::string& note : crawl.Notes())
        std::printf("crawl note: %s\n", note.c_str());
    EXPECT_TRUE(crawl.Reached(CrawlIsTitleMenu)) << "the crawl never reached the title menu";
    const std::vector<std::string> unwalked = crawl.Unwalked();
    EXPECT_TRUE(unwalked.empty()) << Lines("screens found but not walked on (so not judged):", unwalked);
    std::vector<std::string> knownDeadEnds;
    std::vector<std::string> knownNoWayBack;
    const std::vector<std::string> deadEnds = crawl.DeadEnds(kCrawlKnownDeadEnds, &knownDeadEnds);
    const std::vector<std::string> noWayBack = crawl.NoWayBack(kCrawlKnownNoWayBack, &knownNoWayBack);
    for (const std::string& line : knownDeadEnds)
        std::printf("crawl: known dead end: %s\n", line.c_str());
    for (const std::string& line : knownNoWayBack)
        std::printf("crawl: known screen without a way back: %s\n", line.c_str());
    EXPECT_TRUE(deadEnds.empty()) << Lines("screens where nothing drawn leads on:", deadEnds);
    EXPECT_TRUE(noWayBack.empty()) << Lines("screens from which the title menu was not reached again:", noWayBack);
    EXPECT_TRUE(crawl.MovedUnderPopUps().empty())
        << Lines("swipes that changed the screen under an open pop-up:", crawl.MovedUnderPopUps());
}
}  // namespace

// The crawl's own check: when the way back to a screen is lost midway through its presses,
// the presses left are not dropped. The screen is walked on again; one whose way stays lost is
// named with the presses it never made.
TEST(ScreenCrawlLostWay, AScreenLeftMidwayIsNamedWithThePressesItsWalkDidNotMake)
{
    ScreenCrawl crawl(CrawlDocuments::kEmpty, 480, 320);
    crawl.SetMostWalks(4);
    // Lost for good after the first press on the first screen that has a second one.
    std::string lostAt;
    crawl.SetWayLost([&lostAt](const std::string& key, size_t pressed) {
        if (lostAt.empty() && pressed == 1)
            lostAt = key;
        return key == lostAt && pressed >= 1;
    });
    if (!crawl.Run())
        GTEST_SKIP() << "no headless GL context";
    ASSERT_FALSE(lostAt.empty()) << "no screen with a second press was walked on";
    const std::vector<std::string> unwalked = crawl.Unwalked();
    bool named = false;
    for (const std::string& line : unwalked)
        named = named || (line.rfind(lostAt + "  (", 0) == 0 && line.find("presses untried: \"") != std::string::npos);
    EXPECT_TRUE(named) << Lines("\"" + lostAt + "\", left midway, is not named with its untried presses among:", unwalked);
}

TEST(ScreenCrawlEmptyDocuments, At480x320) { CrawlFrom(CrawlDocuments::kEmpty, 480, 320); }
TEST(ScreenCrawlEmptyDocuments, At960x640) { CrawlFrom(CrawlDocuments::kEmpty, 960, 640); }
TEST(ScreenCrawlSeasonedDocuments, At480x320) { CrawlFrom(CrawlDocuments::kSeasoned, 480, 320); }
TEST(ScreenCrawlSeasonedDocuments, At960x640) { CrawlFrom(CrawlDocuments::kSeasoned, 960, 640); }
