#pragma once
// "AchievementNotificationState": the self-closing banner naming an achievement that has
// just been completed. Its hold node ('main', type 'tasn') slides the 'slid' panel in, holds
// it and slides it out by itself; the banner finishes once the panel is hidden.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

class Achievement;

class AchievementNotificationState : public GameState
{
public:
    AchievementNotificationState();
    ~AchievementNotificationState() override;
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// Only ('GMAN', ...) messages act; every message is handled (1).
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// 1 while the panel shows and the banner is not covered; 0 (finished) otherwise.
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }

    /// Keeps the achievement, loads and binds the layout, shows the banner. 1.
    int Setup(Achievement* achievement);
    Achievement* GetAchievement() const { return m_Achievement; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

private:
    void Show();

    Achievement* m_Achievement;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Hold;
    KestStrongRef<KestSceneNode> m_Panel;
    KestStrongRef<KestSceneNode> m_Description;
    bool m_bBlocks;
    bool m_bDeactivated;
    bool m_bBlocked;
};
