// The decision events of the game states: where in the game flow the player decided.

#include "KestGame/GameStates/GameState.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "Platform/PlatformAnalytics.h"

#include <string>

void GameState::LogDecision(const char* stateName, const char* decision)
{
    if (!stateName || !decision)
        return;
    // A state that has no owner yet falls back to the global game; without either, theme and level
    // are both reported as 0.
    cGameBase* game = m_Owner ? m_Owner : GetGame();
    int theme = 0;
    int level = 0;
    if (game)
    {
        LevelMgr& levels = game->GetLevelMgr();
        theme = levels.GetCurrentListIndex();
        Level* current = levels.GetCurrentLevel();
        level = current ? levels.GetLevelIndex(current) : 0;
    }
    // This is text, not a decimal number: theme 2 with level 10 gives "2.10", which stays distinct
    // from "2.1" for level 1.
    const std::string themeLevel = std::to_string(theme) + "." + std::to_string(level);
    PlatformAnalytics& analytics = GetPlatformAnalytics();
    // The first event carries the position in its name, the second keeps the plain state name and
    // puts the position in parameters.
    analytics.LogEvent((std::string(stateName) + " " + themeLevel).c_str(), "Decision", decision);
    PlatformAnalytics::Parameters parameters;
    parameters.push_back(std::make_pair(std::string("ThemeLevelIndex"), themeLevel));
    parameters.push_back(std::make_pair(std::string("ThemeIndex"), std::to_string(theme)));
    parameters.push_back(std::make_pair(std::string("Decision"), std::string(decision)));
    analytics.LogEvent(stateName, parameters);
}
