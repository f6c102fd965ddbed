#pragma once
// "CurrentAchievementState": the current contract (the first active achievement of the
// mission manager's current group). A completed contract turns into "Contract complete",
// its rewards are granted, the progress saved and the next contract is brought in; 'cont'
// closes the screen.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

class Achievement;

class CurrentAchievementState : public GameState
{
public:
    CurrentAchievementState();
    ~CurrentAchievementState() override;
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// 'cont' released once the page and the continue panel have arrived: phase 12.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// One step while active; 0 once finished.
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }

    /// Keeps the background switch, loads "UI/CurrentAchievementState/" (resource loading on
    /// meanwhile), binds the panels and starts. 1.
    virtual int Setup(int showBackground);

    int GetPhase() const { return m_Phase; }
    Achievement* GetAchievement() const { return m_Achievement; }
    bool IsComplete() const { return m_bComplete; }

protected:
    /// The contract into the item's nodes (category, mission name, markers).
    void FillItem(KestSceneNode* item, Achievement* achievement);
    void Start();
    int Step();

    int m_Phase;
    float m_TimeInPhase;
    bool m_bBlocks;
    Achievement* m_Achievement;
    bool m_bShowBackground;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Background;
    KestStrongRef<KestSceneNode> m_Page;
    KestStrongRef<KestSceneNode> m_Current;
    KestStrongRef<KestSceneNode> m_CurrentItem;
    KestStrongRef<KestSceneNode> m_Next;
    KestStrongRef<KestSceneNode> m_NextItem;
    bool m_bComplete;
    KestStrongRef<KestSceneNode> m_Continue;
};
