#pragma once
// The middle class between the framework's game object and the game's own: it owns the
// mission manager and names the game's front-end and game-complete states.

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

/// cGameBase with the game's mission manager.
class cGame : public cGameBase
{
public:
    cGame() : m_pMissionManager(&m_MissionManager) {}
    ~cGame() override {}

    TypeId GetFrontEndStateType() override { return TypeName("DabbetHunterFrontEndState").id; }
    TypeId GetGameCompleteStateType() override { return TypeName("DabbetHunterGameCompleteState").id; }
    /// The game's mission manager: the framework's own, or the one the game installed.
    MissionManager* GetMissionManager() override { return m_pMissionManager; }

protected:
    /// A game with a mission manager of its own class installs it from its constructor (it
    /// keeps the manager alive as long as itself); null goes back to the framework's manager.
    void SetMissionManager(MissionManager* manager) { m_pMissionManager = manager ? manager : &m_MissionManager; }

    // The mission manager's part in the first play start, the save game and the attempts: the
    // installed manager's.
    bool LoadMissions() override { return m_pMissionManager->Load(); }
    // A mission manager that never read the player's files has nothing of his to save.
    int SaveMissionProgress() override
    {
        return !m_pMissionManager->IsLoaded() || m_pMissionManager->WriteProgress() ? 1 : 0;
    }
    void WriteAchievements(TiXmlElement* root) override { m_pMissionManager->WriteSaveNode(root); }
    void ReadAchievements(const TiXmlElement* root) override { m_pMissionManager->ReadSaveNode(root); }
    void RestoreMissionSnapshots() override { m_pMissionManager->RestoreActiveProgress(); }
    void RestoreUnsavedMissionProgress() override { m_pMissionManager->RestoreUnsavedProgress(); }

    MissionManager m_MissionManager;

private:
    MissionManager* m_pMissionManager;
};
