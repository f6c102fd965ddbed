#pragma once
// The middle class between the framework's game object and the game's own: it owns the
// mission manager and names the game's front-end and game-complete states.

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

/// cGameBase with the game's mission manager.
class cGame : public cGameBase
{
public:
    cGame() {}
    ~cGame() override {}

    TypeId GetFrontEndStateType() override { return TypeName("DabbetHunterFrontEndState").id; }
    TypeId GetGameCompleteStateType() override { return TypeName("DabbetHunterGameCompleteState").id; }
    /// The game's mission manager.
    MissionManager* GetMissionManager() override { return &m_MissionManager; }

protected:
    // The mission manager's part in the first play start, the save game and the attempts.
    bool LoadMissions() override { return m_MissionManager.Load(); }
    void SaveMissionProgress() override { m_MissionManager.SaveProgress(); }
    void WriteAchievements(TiXmlElement* root) override { m_MissionManager.WriteSaveNode(root); }
    void ReadAchievements(const TiXmlElement* root) override { m_MissionManager.ReadSaveNode(root); }
    void RestoreMissionSnapshots() override { m_MissionManager.RestoreActiveProgress(); }
    void RestoreUnsavedMissionProgress() override { m_MissionManager.RestoreUnsavedProgress(); }

    MissionManager m_MissionManager;
};
