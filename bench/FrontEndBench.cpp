// The hunt's front end.
// - BM_FrontEndIdleFrame: a steady frame (the engine's frame and the state list's update) of
//   the hunt front end with its root, title menu and theme select open and nothing happening.
//   Budget 50 µs a frame; a steady frame allocates nothing (allocs_per_frame).
// - BM_ThemeSelectBoardRefreshBounty: the theme select's mission board rebuilt in bounty mode
//   with three contract cards (each a copy of its template with its picture, a one-kill body
//   with its badge and title, and its pin). Budget 3 ms.

#include "BenchSupport.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace
{
// Returns one element as text. Without children it is self-closing and has no numc; otherwise numc
// is the number of list entries, not of elements inside them. Each entry must therefore hold
// exactly one element: two entries give numc="2", but two elements joined into one string would be
// counted as one. Names are inserted without escaping.
std::string Node(const char* type, const char* name, std::initializer_list<std::string> children = {})
{
    std::string inner;
    for (const std::string& child : children)
        inner += child;
    if (children.size() == 0)
        return std::string("<") + type + " Name=\"" + name + "\"/>";
    return std::string("<") + type + " Name=\"" + name + "\" numc=\"" + std::to_string(children.size()) + "\">" +
           inner + "</" + type + ">";
}

// The missions differ only in their guid, which also appears in the category, as in "Mission 301".
// Condition and reward are the same throughout, so each card costs similar work.
std::string Mission(unsigned guid)
{
    return "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(guid) + "\" MissionCategory=\"Mission " +
           std::to_string(guid) +
           "\"><Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"3\" CharacterName=\"Sheep\" />"
           "<AchievementReward Name=\"CoinAchievementReward\" IconSceneGraphFileName=\"\" ItemCount=\"1500\" />"
           "</Achievement>";
}

// The children are inserted as finished text, so groups can be nested: the theme group takes two
// finished groups as its content.
std::string Group(unsigned guid, const char* name, const std::string& children)
{
    return "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(guid) + "\" GroupName=\"" + name +
           "\">" + children + "</AchievementGroup>";
}

/// A folder with the theme select's layout (series card, three contract cards with pictures,
/// one-kill bodies, badge and title sets) and a mission table of one theme with eight series
/// missions and three contracts.
struct Platform : BenchPlatform
{
    Platform() : BenchPlatform("KestFrontEndBench")
    {
        // The platform is started and the types registered before the files are written. If the
        // folders cannot be made, WriteFiles is not called and ok stays false, which the
        // benchmarks check first.
        Start();
        RegisterHuntGameTypes();
        ok = MakeFolders({"UI/FrontEnd/Pages", "Missions"}) && WriteFiles();
    }

    bool WriteFiles()
    {
        std::string series;
        // Guids 301 to 308 for the series and 401 to 403 for the contracts, so no two missions
        // share one. The three contracts are what the bounty benchmark expects to find on the
        // board.
        for (unsigned guid = 301; guid <= 308; ++guid)
            series += Mission(guid);
        std::string contracts;
        for (unsigned guid = 401; guid <= 403; ++guid)
            contracts += Mission(guid);
        bool written = WriteText(root + "/Missions/Missions.xml",
                                 "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" +
                                     Group(10, "Theme 0",
                                           Group(11, "Hunting Series", series) +
                                               Group(12, "Contract Hunt 1/2", contracts)) +
                                     "</MissionManager></KestXMLDescriptiveNodeFile>");
        // Node names in this layout are four characters long, and shorter ones are padded with
        // spaces. The padding is part of the name, so "pin " must not be trimmed.
        const std::string pins =
            Node("scnn", "pin ", {Node("scnn", "yell"), Node("scnn", "red "), Node("scnn", "gree"), Node("scnn", "blue")});
        const std::string variants = Node("scnn", "the0", {Node("scnn", "0   "), Node("scnn", "1   "), Node("scnn", "2   ")});
        std::string bounty;
        // Three contract cards, each with its own name and a picture node nested inside another of
        // the same name, which holds the variants.
        for (const char* name : {"mas0", "mas1", "mas2"})
            bounty += Node("scnn", name,
                           {Node("scnn", "rotz", {Node("scnn", "pict", {Node("scnn", "pict", {variants})})}),
                            Node("butt", "butt"), Node("scnn", "rewa", {Node("scnn", "text")}),
                            Node("scnn", "llev", {Node("scnn", "text")}), pins,
                            Node("scnn", "icon", {Node("scnn", "dabb"), Node("scnn", "scor"), Node("scnn", "targ")})});
        // These three bodies share one name, so only their order in the grid tells them apart.
        for (int i = 0; i < 3; ++i)
            bounty += Node("scnn", "mck1",
                           {Node("scnn", "rotz", {Node("scnn", "dab0", {Node("scnn", "icon"), Node("scnn", "imag")})}),
                            Node("scnn", "btex"), Node("scnn", "titl"), Node("scnn", "ecou")});
        // The badge set and the title set follow as one element each. With three cards and three
        // bodies that makes 3 + 3 + 1 + 1 = 8, the number written by hand as numc of the "mbou"
        // grid below; adding an element here means changing it there.
        bounty += Node("scnn", "mckb", {Node("scnn", "kb0 "), Node("scnn", "kb1 "), Node("scnn", "kb2 ")});
        bounty += Node("scnn", "mk1t", {Node("scnn", "t0  "), Node("scnn", "t1  ")});
        // A file name prefix, not a folder: adding "TopCenter.xml" gives ThemeSelectTopCenter.xml.
        const std::string base = root + "/UI/FrontEnd/Pages/ThemeSelect";
        const std::string page = Node("scnn", "tpag");
        // Each write is tried only if the earlier ones succeeded, so the first failure skips the
        // rest and is what the method returns.
        written = written &&
                  WriteText(base + "TopCenter.xml",
                            NodeFile(Node("scnn", "page",
                                          {Node("scnn", "tnam", {Node("scnn", "name")}),
                                           Node("scnn", "indi", {Node("scnn", "pma0"), Node("scnn", "pmi0")}),
                                           Node("scnn", "lock"), Node("scnn", "comp"),
                                           "<grid Name=\"mthe\" numc=\"2\">" +
                                               Node("scnn", "larg", {Node("butt", "butt"), pins}) +
                                               Node("scnn", "smal") + "</grid>",
                                           "<grid Name=\"mbou\" numc=\"8\">" + bounty + "</grid>",
                                           Node("drag", "tdra", {Node("grid", "tgri", {page, page, page, page, page, page})})})));
        written = written && WriteText(base + "BottomCenter.xml",
                                       NodeFile(Node("sion", "slid", {Node("drag", "tdra"), Node("butt", "left"),
                                                                      Node("butt", "righ"), Node("scnn", "ppan")})));
        written = written && WriteText(base + "BottomRight.xml",
                                       NodeFile(Node("sion", "slid", {Node("butt", "play"), Node("butt", "shop")})));
        written = written && WriteText(base + "BottomLeft.xml",
                                       NodeFile(Node("sion", "slid", {Node("butt", "them"), Node("butt", "bboa")})));
        written = written && WriteText(root + "/UI/FrontEnd/Pages/MainMenuBottomCenter.xml",
                                       NodeFile(Node("sion", "slid", {Node("butt", "play")})));
        return written;
    }

    bool ok = false;
};

// The first call builds the platform and writes the files; later calls return the same object. A
// failed setup is therefore not retried, and both benchmarks see it through ok.
Platform& GetPlatform()
{
    // Never destroyed: the engine stays installed to the end of the program.
    static Platform* s_Platform = new Platform();
    return *s_Platform;
}

/// The framework's game (its front end is the hunt's) with the missions loaded and the hunt
/// front end open on the theme select over the title menu.
struct BenchFrontEnd : BenchGameHost<cGame>
{
    // Needs the platform's files, so callers check GetPlatform().ok first. Failures are collected
    // in ok rather than thrown, and the benchmark decides what to do with them.
    BenchFrontEnd()
    {
        ok = game->GetMissionManager()->Load();
        // These values are set anew for each host because the benchmarks share one process and one
        // of them changes SelectedHuntKind. They and the page to open are in place before the
        // screen is created.
        DisclaimerPushed = true;
        SelectedThemeIndex = 0;
        SelectedHuntKind = 0;
        game->SetFrontEndPageToOpen(kPageThemeSelect);
        // The result can be null if the created screen is not the hunt's front end, hence the test
        // before PushState and in ok.
        frontEnd = NodeCast<DabbetHunterFrontEndState>(CreateGameScreen(game->GetFrontEndStateType(), "Bench", nullptr));
        ok = ok && frontEnd;
        if (frontEnd)
            game->PushState(frontEnd, kPlaceTop);
        // The pages are given 40 frames to open before they are counted. The three expected are
        // the root, the title menu and the theme select.
        Frames(GetPlatform().engine.get(), 40);
        ok = ok && frontEnd && frontEnd->GetActivePages().size() == 3;
    }
    // Runs before the base class is destroyed, so game is still there to have its page setting put
    // back to 0.
    ~BenchFrontEnd() { game->SetFrontEndPageToOpen(0); }

    DabbetHunterFrontEndState* frontEnd = nullptr;
    bool ok = false;
};

void BM_FrontEndIdleFrame(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("could not write the bench files");
        return;
    }
    BenchFrontEnd bench;
    if (!bench.ok)
    {
        state.SkipWithError("the front end did not open its three pages");
        return;
    }
    // Taken after the front end has opened and run its frames, so only allocations inside the loop
    // are counted.
    const uint64_t allocationsBefore = KestAllocationCount();
    for (auto _ : state)
    {
        // One frame is the engine's tick followed by the game's state update; both are inside the
        // measured time and the allocation count.
        GetPlatform().engine->Tick();
        bench.game->UpdateStates();
    }
    const uint64_t allocations = KestAllocationCount() - allocationsBefore;
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    // Checked once after the loop: if a page opened or closed on the way, the frames were not
    // idle, and the run is reported as an error instead of a time.
    if (bench.frontEnd->GetActivePages().size() != 3 || bench.frontEnd->GetTopPageId() != kPageThemeSelect)
        state.SkipWithError("the page stack changed");
}
BENCHMARK(BM_FrontEndIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_ThemeSelectBoardRefreshBounty(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("could not write the bench files");
        return;
    }
    BenchFrontEnd bench;
    if (!bench.ok)
    {
        state.SkipWithError("the front end did not open its three pages");
        return;
    }
    // Switched only after the front end has opened with kind 0, so the opening frames are not run
    // in bounty mode. No refresh is called by hand before the loop, so the first pass is timed
    // too.
    SelectedHuntKind = 1;
    // A reference into a page of the front end, valid only while bench is alive.
    ThemeSelectBoard& board = bench.frontEnd->GetThemeSelectPage().GetBoard();
    for (auto _ : state)
        board.Refresh();
    // Counts the slots that ended up with a mission, outside the timed loop. Anything other than
    // the three contracts in the mission table means that a different board was measured.
    int cards = 0;
    for (int slot = 0; slot < ThemeSelectBoard::kSlotCount; ++slot)
        cards += board.GetCardMission(slot) ? 1 : 0;
    state.counters["cards"] = cards;
    // Put back before the check below, so the shared setting is restored whether or not the run is
    // reported as an error.
    SelectedHuntKind = 0;
    if (cards != 3)
        state.SkipWithError("the board did not show three contracts");
}
BENCHMARK(BM_ThemeSelectBoardRefreshBounty)->Unit(benchmark::kMillisecond);
}  // namespace
