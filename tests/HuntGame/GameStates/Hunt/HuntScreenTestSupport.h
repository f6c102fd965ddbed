#pragma once
// The running hunt game around the hunt's pop-up screens: the hunt HUD fixture (game object,
// mission manager, a World on the state list, the current level with its hunt HUD) plus
// writers for the screens' layouts and a contract in the current group.

#include "HuntGame/GameStates/HUD/HuntHudTestSupport.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"

#include <string>

class HuntScreenTest : public HuntHudTest
{
protected:
    /// Engine frames of 1/32 s, each followed by one update of the state list.
    void StateFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Frames(1, 1.0 / 32.0);
            m_Game->UpdateStates();
        }
    }
    /// Frames until done() holds; the frames taken, or -1 after limit frames.
    template <class Done>
    int FramesUntil(Done done, int limit = 200)
    {
        for (int frames = 0;; ++frames)
        {
            if (done())
                return frames;
            if (frames == limit)
                return -1;
            StateFrames(1);
        }
    }
    bool OnStack(GameState* state)
    {
        for (GameState* each : m_Game->GetStates())
            if (each == state)
                return true;
        return false;
    }

    /// "Theme 0" / "Hunting Series" with the missions given (their XML children), the series
    /// the current group; answers the series.
    AchievementGroup* LoadSeries(const std::vector<std::string>& missions)
    {
        std::string items;
        for (size_t i = 0; i < missions.size(); ++i)
            items += "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(100 + i) +
                     "\" MissionCategory=\"Hunt\" MissionName=\"Mission " + std::to_string(i + 1) + "\">" +
                     missions[i] + "</Achievement>";
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
              "<AchievementGroup Name=\"AchievementGroup\" Guid=\"10\" GroupName=\"Theme 0\">"
              "<AchievementGroup Name=\"AchievementGroup\" Guid=\"11\" GroupName=\"Hunting Series\">" +
                  items + "</AchievementGroup></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");
        EXPECT_TRUE(m_Game->m_Missions.Load());
        AchievementGroup* theme = m_Game->m_Missions.FindGroup("Theme 0");
        AchievementGroup* series = theme ? theme->FindSubGroup("Hunting Series") : nullptr;
        EXPECT_NE(nullptr, series);
        m_Game->m_Missions.SetCurrentGroup(series);
        return series;
    }
    Achievement* Contract() { return m_Game->m_Missions.GetCurrentGroup()->GetActiveAchievement(0); }

    /// Creature definitions the death conditions name.
    void WriteCreatures(const std::vector<std::string>& names)
    {
        std::string catalogue;
        for (const std::string& name : names)
        {
            Write("Character/" + name + "/Definition.xml",
                  "<Definition><Params DefaultScore=\"25\"/></Definition>");
            Write("Character/" + name + "/Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
            catalogue += "<Definition Name=\"" + name + "\" DirPath=\"Character/" + name + "/\"/>";
        }
        Write("Character/CharacterDefinitions.xml", "<CharacterDefinitions>" + catalogue + "</CharacterDefinitions>");
        EXPECT_EQ(1, m_Game->LoadResidentAssets());
        m_Game->GetCharacterResourceManager().LoadDefinitions(names, false);
    }

    static std::string Text(const char* name) { return HudText(name); }
    static std::string Node(const char* type, const char* name, const std::string& children = "", int count = -1)
    {
        std::string element = std::string("<") + type + " Name=\"" + name + "\"";
        if (count > 0)
            element += " numc=\"" + std::to_string(count) + "\"";
        return element + ">" + children + "</" + type + ">";
    }
public:
    /// The contract pane's layout: title texts, info panel, six rows, info grid, reward button.
    static std::string PaneLayout()
    {
        std::string rows;
        for (int i = 0; i < 6; ++i)
        {
            const std::string open = Node("scnn", "open",
                                          Text("titl") + Node("scnn", "icon") + Node("scnn", "pass") +
                                              Node("scnn", "fail") + Node("scnn", "prog") + Text("text"),
                                          6);
            rows += Node("scnn", ("it0" + std::to_string(i)).c_str(), open + Node("scnn", "clos"), 2);
        }
        const std::string info = Node("scnn", "info", Text("ite0") + Text("ite1") + Text("ite2"), 3);
        const std::string item =
            Node("butt", "item", Node("scnn", "icon") + Node("scnn", "pup ", Text("ite0") + Text("ite1") + Text("ite2"), 3), 2);
        const std::string reward = Node("butt", "rewa", Node("scnn", "icon") + Text("text") + Node("scnn", "pup "), 3);
        return Text("titl") + Text("stit") + Text("scor") + info + Node("grid", "cite", rows, 6) +
               Node("grid", "aigr", item, 1) + reward + Node("butt", "skip");
    }
    static int PaneLayoutCount() { return 8; }

protected:
};
