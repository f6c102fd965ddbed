/*
 * Writes the level, mission and layout files the theme select needs, loads the levels and missions
 * into the test game and opens the page over them. The layout text is composed from the inside
 * out: LayoutNode turns each node into a string, and its parents take that string as a child.
 * AfterSetUp prepares the default data, and WriteMissions and WriteLayout take arguments through
 * which a test substitutes its own contracts. Open then pushes the front end and keeps it in
 * m_FrontEnd, which Named reads. The theme markers and the tutorial flag are globals shared by all
 * tests, so the fixture saves them first and puts them back at the end.
 */
#pragma once
// The theme select's fixture: a layout with every node the page and its mission board bind,
// a mission table of two themes (theme 0: eight series missions and three contracts; theme 1:
// two series missions) and helpers to open the page and read the board.

#include "FrontEndTestSupport.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"

#include <cstring>
#include <initializer_list>

/// One node of a layout file: type, name and children (the child count written for the reader).
inline std::string LayoutNode(const char* type, const char* name, std::initializer_list<std::string> children = {})
{
    std::string inner;
    for (const std::string& child : children)
        inner += child;
    // A childless node is written self-closing and without a numc; CountTop recognises this form
    // by the slash before the closing bracket.
    if (children.size() == 0)
        return std::string("<") + type + " Name=\"" + name + "\"/>";
    // The count covers direct children only: a node given two children gets numc="2" however deep
    // those children nest. An argument holding several nodes joined in one string would count as
    // one.
    return std::string("<") + type + " Name=\"" + name + "\" numc=\"" + std::to_string(children.size()) + "\">" +
           inner + "</" + type + ">";
}

/// The first text a text node holds ("" for another node or none).
inline std::string PrintedText(KestSceneNode* node)
{
    KestFontHandleBase* text = KestFontHandleBase::AsTextNode(node);
    // A null font handle or a node with no print commands ends here, so reading command 0 below
    // stays in range.
    if (!text || text->GetNumPrintCommands() < 1)
        return "";
    const TextPrintCommand* command = text->GetPrintCommand(0);
    // The string is built from the command's own length, so it does not depend on a terminator
    // after the text.
    return std::string(command->text, size_t(command->length));
}

// The id is made from exactly the first four characters, so a name must have at least four.
// Shorter names are padded with spaces, as in "pin " or "0   ". A null root gives null.
inline KestSceneNode* FindNamed(KestSceneNode* root, const char* name)
{
    return root ? root->FindChild(TypeId(name[0], name[1], name[2], name[3]), 1, TypeId()) : nullptr;
}

class ThemeSelectTest : public FrontEndTest
{
protected:
    void AfterSetUp() override
    {
        FrontEndTest::AfterSetUp();
        // The save has to come before the loop below overwrites the globals. The size is that of
        // m_Markers, so both arrays must keep the same dimensions.
        std::memcpy(m_Markers, ThemeLevelMarkers, sizeof(m_Markers));
        m_bTutorialPlayed = BountyBoardTutorialPlayed;
        // Each marker starts at -1 whatever an earlier test left there, so results do not depend
        // on the order the tests run in.
        for (auto& theme : ThemeLevelMarkers)
            for (int32_t& marker : theme)
                marker = -1;
        BountyBoardTutorialPlayed = false;
        RegisterTestLevelClass();
        Write("Levels/Levels.xml", FrontEndLevelsXml());
        // A failed ASSERT returns from AfterSetUp at once, so neither the missions nor the layout
        // are written after a failed level load.
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        WriteMissions();
        WriteLayout();
    }
    void BeforeTearDown() override
    {
        // The base teardown runs before the globals are restored, so nothing it changes in them
        // can leak into the next test.
        FrontEndTest::BeforeTearDown();
        std::memcpy(ThemeLevelMarkers, m_Markers, sizeof(m_Markers));
        BountyBoardTutorialPlayed = m_bTutorialPlayed;
        // Unlike the two globals above, this one is not saved; it is set to 0 whatever it held
        // before the test.
        SelectedHuntKind = 0;
    }

    /// Theme 0: series 301-308 (301 rewards 100 coins) and contracts 401-403; theme 1: series
    /// 501-502. Every group has its first mission active.
    void WriteMissions(const std::string& contracts = "")
    {
        std::string series;
        // Only the first of the eight missions carries a reward, which leaves 302 to 308 as cases
        // without one.
        for (unsigned guid = 301; guid <= 308; ++guid)
            series += MissionXml(guid, "", guid == 301 ? "<AchievementReward Name=\"CoinAchievementReward\" "
                                                         "IconSceneGraphFileName=\"\" ItemCount=\"100\" />"
                                                       : "");
        // Text passed in replaces the whole contract group instead of adding to it; without it the
        // group gets 401 to 403.
        std::string bounty = contracts;
        if (bounty.empty())
            for (unsigned guid = 401; guid <= 403; ++guid)
                bounty += MissionXml(guid, "");
        // The group names are also the lookup keys used by Group, Series and Contracts, so
        // renaming one here means renaming it there.
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" +
                  GroupXml(10, "Theme 0",
                           GroupXml(11, "Hunting Series", series) + GroupXml(12, "Contract Hunt 1/2", bounty)) +
                  GroupXml(20, "Theme 1", GroupXml(21, "Hunting Series", MissionXml(501, "") + MissionXml(502, ""))) +
                  "</MissionManager></KestXMLDescriptiveNodeFile>");
        // The ASSERT leaves only this function: when it is called from AfterSetUp, the layout is
        // still written after a failure, though the test is already marked as failed.
        ASSERT_TRUE(m_Game->GetMissionManager()->Load());
        // The result of Group is used without a null check, so these names must match the file
        // written above exactly.
        for (const char* theme : {"Theme 0", "Theme 1"})
            Group(theme, "Hunting Series")->SetActive(true, 1);
        Group("Theme 0", "Contract Hunt 1/2")->SetActive(true, 1);
    }

    /// The page's layout; the contract cards and bodies as given (default: one of each kind);
    /// with contractPane, the contract pane under 'slid' → 'kill' (two objective rows, the
    /// information grid and the reward button, each with its pop-up).
    void WriteLayout(const std::string& contractTemplates = "", bool contractPane = false)
    {
        const std::string base = "UI//FrontEnd//Pages//ThemeSelect";
        // One string serves the series card and the three mas cards, so a change to the pins
        // reaches all of them.
        const std::string pins = LayoutNode("scnn", "pin ", {LayoutNode("scnn", "yell"), LayoutNode("scnn", "red "),
                                                             LayoutNode("scnn", "gree"), LayoutNode("scnn", "blue")});
        const std::string seriesCard = LayoutNode(
            "scnn", "larg",
            {LayoutNode("scnn", "rotz",
                        {LayoutNode("scnn", "pict",
                                    {LayoutNode("scnn", "the0", {LayoutNode("scnn", "0   "), LayoutNode("scnn", "1   ")}),
                                     LayoutNode("scnn", "the1", {LayoutNode("scnn", "0   ")})})}),
             LayoutNode("butt", "butt"), LayoutNode("scnn", "rewa", {LayoutNode("font", "text")}),
             LayoutNode("scnn", "llev", {LayoutNode("font", "text")}), pins,
             LayoutNode("scnn", "gun ", {LayoutNode("scnn", "mgun"), LayoutNode("scnn", "snip")}),
             LayoutNode("scnn", "icon", {LayoutNode("scnn", "dabb"), LayoutNode("scnn", "scor")})});
        // Templates passed in replace the full default set, so a test that needs one of the
        // default cards as well must include it.
        std::string contracts = contractTemplates;
        if (contracts.empty())
        {
            // These cards nest one "pict" inside another before the theme nodes, whereas the
            // series card has a single level.
            for (const char* name : {"mas0", "mas1", "mas2"})
                contracts += LayoutNode(
                    "scnn", name,
                    {LayoutNode("scnn", "rotz",
                                {LayoutNode("scnn", "pict",
                                            {LayoutNode("scnn", "pict",
                                                        {LayoutNode("scnn", "the0", {LayoutNode("scnn", "0   ")}),
                                                         LayoutNode("scnn", "the1", {LayoutNode("scnn", "0   ")})})})}),
                     LayoutNode("butt", "butt"), pins});
            contracts += LayoutNode("scnn", "mck1",
                                    {LayoutNode("scnn", "rotz", {LayoutNode("scnn", "dab0", {LayoutNode("scnn", "icon")})}),
                                     LayoutNode("scnn", "btex"), LayoutNode("scnn", "titl"),
                                     LayoutNode("scnn", "ecou", {LayoutNode("font", "tex0")})});
            contracts += LayoutNode(
                "scnn", "mcsc",
                {LayoutNode("scnn", "rotz",
                            {LayoutNode("scnn", "scor", {LayoutNode("font", "ite0"), LayoutNode("font", "ite1"),
                                                         LayoutNode("font", "ite2"), LayoutNode("font", "ite3")})}),
                 LayoutNode("scnn", "btex")});
            contracts += LayoutNode("scnn", "mckb", {LayoutNode("scnn", "kb0 "), LayoutNode("scnn", "kb1 ")});
            contracts += LayoutNode("scnn", "mcsb", {LayoutNode("scnn", "sb0 ")});
            // This completes the default set of eight top-level nodes: mas0 to mas2, mck1, mcsc,
            // mckb, mcsb and mk1t.
            contracts += LayoutNode("scnn", "mk1t", {LayoutNode("scnn", "t0  ")});
        }
        const std::string page = LayoutNode("scnn", "tpag");
        // The "mbou" grid is written by hand because its children arrive as one joined string,
        // which LayoutNode would count as a single child. CountTop supplies the real number, 8 for
        // the default set.
        WriteAnchor(base, "TopCenter",
                    LayoutNode("scnn", "page",
                               {LayoutNode("scnn", "tnam", {LayoutNode("font", "name"), LayoutNode("font", "boun")}),
                                LayoutNode("scnn", "indi", {LayoutNode("scnn", "pma0"), LayoutNode("scnn", "pmi0"),
                                                            LayoutNode("scnn", "pma1"), LayoutNode("scnn", "pmi1")}),
                                LayoutNode("scnn", "lock"), LayoutNode("scnn", "comp"),
                                "<grid Name=\"mthe\" numc=\"2\">" + seriesCard + LayoutNode("scnn", "smal") + "</grid>",
                                "<grid Name=\"mbou\" numc=\"" + std::to_string(CountTop(contracts)) + "\">" +
                                    contracts + "</grid>",
                                LayoutNode("drag", "tdra",
                                           {LayoutNode("grid", "tgri", {page, page, page, page, page, page})})}));
        WriteAnchor(base, "BottomCenter",
                    LayoutNode("sion", "slid",
                               {LayoutNode("drag", "tdra"), LayoutNode("butt", "left"), LayoutNode("butt", "righ"),
                                LayoutNode("scnn", "ppan", {LayoutNode("font", "text")})}));
        WriteAnchor(base, "BottomRight", LayoutNode("sion", "slid", {LayoutNode("butt", "play"), LayoutNode("butt", "shop")}));
        WriteAnchor(base, "BottomLeft", LayoutNode("sion", "slid", {LayoutNode("butt", "them"), LayoutNode("butt", "bboa")}));
        // The contract pane is placed ahead of "entr" as a sibling, so without it the anchor holds
        // only the entry grid.
        WriteAnchor(base, "MiddleRightColCenter",
                    (contractPane ? ContractPaneLayout() : std::string()) +
                    LayoutNode("scnn", "entr",
                               {LayoutNode("grid", "grid",
                                           {LayoutNode("butt", "rb00",
                                                       {LayoutNode("scnn", "pup ",
                                                                   {LayoutNode("butt", "mwea"), LayoutNode("butt", "shop"),
                                                                    LayoutNode("butt", "okay"),
                                                                    LayoutNode("butt", "vhun")})})})}));
    }
    /// 'slid' → 'kill': the contract pane with two objective rows, the information grid's item
    /// template and the reward button, each with its pop-up.
    static std::string ContractPaneLayout()
    {
        // Both objective rows reuse this string, so they have the same open state and differ only
        // in their own names.
        const std::string open = LayoutNode(
            "scnn", "open", {LayoutNode("font", "titl"), LayoutNode("scnn", "icon"), LayoutNode("scnn", "pass"),
                             LayoutNode("scnn", "fail"), LayoutNode("scnn", "prog"), LayoutNode("font", "text")});
        const std::string popUp = LayoutNode(
            "scnn", "pup ", {LayoutNode("font", "ite0"), LayoutNode("font", "ite1"), LayoutNode("font", "ite2")});
        // The reward button gets an empty "pup " of its own, while the one inside the grid's item
        // has the three text lines.
        return LayoutNode(
            "sion", "slid",
            {LayoutNode("scnn", "kill",
                        {LayoutNode("font", "titl"), LayoutNode("font", "stit"),
                         LayoutNode("grid", "cite",
                                    {LayoutNode("scnn", "it00", {open, LayoutNode("scnn", "clos")}),
                                     LayoutNode("scnn", "it01", {open, LayoutNode("scnn", "clos")})}),
                         LayoutNode("grid", "aigr", {LayoutNode("butt", "item", {LayoutNode("scnn", "icon"), popUp})}),
                         LayoutNode("butt", "rewa",
                                    {LayoutNode("scnn", "icon"), LayoutNode("font", "text"), LayoutNode("scnn", "pup ")})})});
    }
    /// The number of top-level elements of a run of layout nodes.
    static int CountTop(const std::string& nodes)
    {
        // Depth is the number of elements still open. For "<a><b/></a><c/>", a is counted at depth
        // 0, b is skipped at depth 1, the closing tag returns the depth to 0 and c makes the count
        // 2.
        int depth = 0, count = 0;
        // Comparing i + 1 with the size keeps the look at the next character in range and makes an
        // empty string return 0, where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
        {
            if (nodes[i] != '<')
                continue;
            if (nodes[i + 1] == '/')
            {
                --depth;
                continue;
            }
            // The tag is taken to end at the next closing bracket, so attribute values must not
            // contain one.
            const size_t end = nodes.find('>', i);
            const bool selfClosing = end != std::string::npos && nodes[end - 1] == '/';
            // The count is taken before the depth rises, so an element is judged by its parents
            // and not by itself.
            if (depth == 0)
                ++count;
            if (!selfClosing)
                ++depth;
        }
        return count;
    }

    // The search goes in two steps, theme and then subgroup, because both themes have a subgroup
    // called "Hunting Series". An unknown theme gives null.
    AchievementGroup* Group(const char* theme, const char* name)
    {
        AchievementGroup* group = m_Game->GetMissionManager()->FindGroup(theme);
        return group ? group->FindSubGroup(name) : nullptr;
    }
    // Any theme number other than 0 selects theme 1.
    AchievementGroup* Series(int theme = 0) { return Group(theme == 0 ? "Theme 0" : "Theme 1", "Hunting Series"); }
    AchievementGroup* Contracts() { return Group("Theme 0", "Contract Hunt 1/2"); }

    /// The front end opened on the theme select (over the title menu), one frame on so that the
    /// page takes input.
    DabbetHunterFrontEndPageThemeSelect* Open()
    {
        m_FrontEnd = PushFrontEnd(kPageThemeSelect);
        Frames(2);
        // The pointer refers to the page inside the front end state, so it must not be used once
        // that state is gone.
        return m_FrontEnd ? &m_FrontEnd->GetThemeSelectPage() : nullptr;
    }
    KestSceneNode* Named(const char* name) { return m_FrontEnd ? FindNamed(&m_FrontEnd->GetThemeSelectPage(), name) : nullptr; }
    /// The mission indices the board shows on its three slots (-1 for an empty slot).
    std::vector<int> CardIndices(DabbetHunterFrontEndPageThemeSelect* page)
    {
        std::vector<int> indices;
        for (int slot = 0; slot < ThemeSelectBoard::kSlotCount; ++slot)
        {
            // An empty slot leaves the group null, so the loop below never runs and -1 stands.
            Achievement* mission = page->GetBoard().GetCardMission(slot);
            AchievementGroup* group = mission ? mission->GetGroup() : nullptr;
            int found = -1;
            // The index is the position within the mission's own group: 303 in the default series
            // gives 2. A contract and a series mission can therefore give the same number.
            for (int i = 0; group && i < group->CountAchievements(); ++i)
                if (group->GetAchievement(i) == mission)
                    found = i;
            indices.push_back(found);
        }
        return indices;
    }
    template <class T>
    T* AddActivation(Achievement* mission, T* activation)
    {
        // Both flags are set before the mission receives the activation, so it is never handed
        // over unmarked. The same pointer comes back with its concrete type, so a test can go on
        // using it without a cast.
        activation->m_bManaged = true;
        activation->m_bHeapOwned = true;
        mission->AddActivation(activation);
        return activation;
    }
    Level* Story(const char* list, const char* name)
    {
        return m_Game->GetLevelMgr().FindLevel(list, TypeName("Story").id, name);
    }
    // This is a reference to the game's own list and not a copy, so a test comparing before and
    // after must keep the earlier size or contents itself.
    const std::vector<TypeId>& Sounds() { return Game()->m_ButtonSounds; }

    // Null until Open has run; Named returns null until then.
    DabbetHunterFrontEndState* m_FrontEnd = nullptr;
    // Holds no meaningful values until AfterSetUp fills it, and BeforeTearDown copies it back over
    // the global.
    int32_t m_Markers[kFrontEndThemeCount][kFrontEndMarkerCount];
    bool m_bTutorialPlayed = false;
};
