#pragma once
// The player stats bar across the top of the front end: the experience level with its XP
// bar, the energy refills as cells with the time to the next refill, and the cash and gold
// balances, which count up rather than jump.
//
// [SECTION] BalanceCounter and the timer text: the bar's arithmetic
// [SECTION] PlayerStatsBarState ("PlayerStatsBarState")
// [SECTION] PlayerStatsBarNode ('psba'): places the bar from a layout

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <cstddef>
#include <cstdint>

class HealthBar;
class PlayerInventory;

// ---------------------------------------------------------------------------
// [SECTION] BalanceCounter and the timer text
// ---------------------------------------------------------------------------

/// A balance on screen that counts towards its target: the first step sets the rate to the
/// whole difference per second; the following steps add rate x dt rounded up, at most to
/// the target (so a decrease shows in full on the second step).
struct BalanceCounter
{
    int32_t shown = -1;
    float rate = -1.0f;

    void Step(int32_t target, float seconds);
};

/// The refill timer "%02d:%02d" of seconds + 0.05 rounded down; false when it would be cut.
bool FormatRefillTimer(double seconds, char* out, size_t outSize);

/// The bar's depth offset for a "BackgroundZDepth": value - 100 rounded half away from zero.
int32_t StatsBarDepthOffset(float backgroundZDepth);

// ---------------------------------------------------------------------------
// [SECTION] PlayerStatsBarState
// ---------------------------------------------------------------------------

class PlayerStatsBarState : public GameState
{
public:
    PlayerStatsBarState();
    ~PlayerStatsBarState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// Refreshes (while playing); 0 once a close was requested.
    int Update() override;
    bool BlocksLowerStates() override { return false; }
    bool DeleteWhenFinished() override { return true; }
    /// The game's filters first; 'down' on 'ener' while allowed opens the out-of-energy offer.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Playing again resets the counters to the current values.
    void Play() override;

    /// Loads "UI/PlayerStatsBarState/", offsets it, binds, resets; active. 1.
    virtual int Setup();
    virtual void RequestClose() { m_bFinished = true; }
    /// Offsets the depth of the bar's render nodes (and of the detached cell template).
    virtual void SetDepthOffset(int32_t offset);
    /// The inventory's level, XP fraction or refills differ from what is shown.
    virtual bool HasChanged();

    /// The cash icon's world position (x, y, z) into out; false without the icon.
    bool GetCashIconPosition(float out[3]);
    /// The cash icon at the uniform scale startScale, springing back to endScale (the icon's
    /// bounce); nothing without the icon or when it cannot bounce.
    void PulseCashIcon(float startScale, float endScale);

    /// One refresh; unforced only while playing. dt is the frame time in seconds.
    void Refresh(bool forced, float dt);
    /// The counters back to the inventory's values, then two forced refreshes.
    void ResetCounters();

    int GetShownLevel() const { return m_ShownLevel; }
    float GetShownFraction() const { return m_ShownFraction; }
    float GetBarFill() const { return m_BarFill; }
    const BalanceCounter& GetCash() const { return m_Cash; }
    const BalanceCounter& GetGold() const { return m_Gold; }
    int32_t GetShownEnergy() const { return m_ShownEnergy; }
    int32_t GetDepthOffset() const { return m_DepthOffset; }
    KestSceneNode* GetCellGrid() const { return m_Grid.Get(); }
    KestFontHandle* GetTimerText() const { return m_Timer.Get(); }
    KestFontHandle* GetLevelText() const { return m_LevelText.Get(); }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    void Bind();
    void RefreshEnergy(PlayerInventory* inventory);
    void RefreshTimerText(PlayerInventory* inventory);
    /// The debug keys (a refill used, the clock advanced); off unless the build asks.
    void HandleDebugKeys(PlayerInventory* inventory);
    /// The XP bar's fill on screen.
    void ApplyBarFill(float fill);

    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_Flash;
    KestWeakRef<KestSceneNode> m_UseText;
    KestWeakRef<KestFontHandle> m_Timer;
    KestWeakRef<KestSceneNode> m_Grid;
    KestStrongRef<KestSceneNode> m_CellTemplate;
    KestWeakRef<KestFontHandle> m_LevelText;
    KestWeakRef<HealthBar> m_Bar;
    KestWeakRef<KestFontHandle> m_CashText;
    KestWeakRef<KestSceneNode> m_CashIcon;
    KestWeakRef<KestFontHandle> m_GoldText;
    KestWeakRef<KestSceneNode> m_GoldIcon;
    int m_ShownLevel;
    float m_ShownFraction;
    float m_BarFill;
    BalanceCounter m_Cash;
    BalanceCounter m_Gold;
    int32_t m_ShownEnergy;
    bool m_bFinished;
    int m_InputFrame;
    int32_t m_DepthOffset;
};

// ---------------------------------------------------------------------------
// [SECTION] PlayerStatsBarNode
// ---------------------------------------------------------------------------

/// The layout node that places the stats bar. The bar is made and pushed at the node's first
/// play, so copies of a layout and parameter dumps make no stray bars. The state list owns the
/// bar; the node only refers to it.
class PlayerStatsBarNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 's', 'b', 'a')

    PlayerStatsBarNode();
    /// Requests the bar's close.
    ~PlayerStatsBarNode() override;

    void VisitProperties(PropertyVisitor* visitor) override;
    /// The first play makes, sets up and pushes the bar at the bottom of the state list.
    void Play() override;
    void Pause() override;

    PlayerStatsBarState* GetStatsBarState() const { return m_State.Get(); }
    float GetBackgroundZDepth() const { return m_BackgroundZDepth; }

private:
    // Weak: the game's state list owns the bar and deletes it when it finishes.
    KestWeakRef<PlayerStatsBarState> m_State;
    bool m_bStateMade;
    float m_BackgroundZDepth;
    int32_t m_PendingOffset;
};
