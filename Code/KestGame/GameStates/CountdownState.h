#pragma once
// The count-in at the start of play ("Countdown"): nothing for a second, then "3", "2", "1"
// with the tick sound and "GO!" with the start sound, a second apart; "GO!" resumes the
// World's time control and ends the blocking; a second later the current level is told
// ('comp', from "Countdown"). No time passes while the state is inactive.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

class CountdownState : public GameState
{
public:
    CountdownState();
    ~CountdownState() override;
    /// The type name "Countdown".
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// Removes all children.
    void OnLastStrongRelease() override { RemoveAllChildren(); }
    /// ('GMAN','dact') pauses the state's node, ('GMAN','ract') plays it; 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Counts while active; 0 after telling the level.
    int Update() override;
    bool BlocksLowerStates() override { return m_Remaining > 0.0f; }
    bool DeleteWhenFinished() override { return true; }

    /// LoadUI (0), BindNodes, Reset. 1.
    virtual int Setup();
    virtual void LoadUI(int reload);
    virtual void BindNodes();
    virtual void Reset();

    float GetRemaining() const { return m_Remaining; }
    bool IsGoShown() const { return m_bGoShown; }
    KestSceneNode* GetCountText() const { return m_Text.Get(); }
    /// The last count shown ("" before the first).
    const char* GetShownCount() const { return m_Shown; }

protected:
    /// The level is told the count is complete.
    virtual void NotifyLevel();

    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Page;
    KestStrongRef<KestSceneNode> m_Text;
    KestStrongRef<KestSceneNode> m_Tick;
    KestStrongRef<KestSceneNode> m_Start;
    float m_Remaining;
    bool m_bFinished;
    bool m_bGoShown;
    char m_Shown[16];
};
