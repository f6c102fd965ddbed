#pragma once
// The reward and energy pop-ups.
//
// [SECTION] CoinsAwardedState: grants cash, gold or energy refills and announces them
// [SECTION] OutOfEnergyState: the time to the next refill, refills for gold or a video
// [SECTION] ExtendLevelTimeState: 25 seconds for 1 gold, or a video's seconds
// [SECTION] GetCurrencyState: free gold for a video, the "more games" page
// [SECTION] Power-up banners: VehiclePowerUpState, WeaponPowerUpState
//
// Reward kinds: 3 cash, 4 gold, 8 energy refills. Amounts below 1 grant nothing.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <string>
#include <vector>

class PlayerInventory;

/// The reward kinds of CoinsAwardedState::Setup.
enum RewardKind
{
    kRewardCash = 3,
    kRewardGold = 4,
    kRewardEnergyRefills = 8,
};

/// The offer a video reward text belongs to, by its prefix. The offers take their videos from
/// the online services' rewarded-video service at the placements of the game settings'
/// VideoOffers, and a video that cannot start leads to "VideoAdvertsNotAvailableState".
enum VideoRewardKind
{
    kVideoRewardUnknown = 0,
    kVideoRewardEnergy,   // "EnergyRefill_%d"
    kVideoRewardTime,     // "TimeExtend_%d"
    kVideoRewardGold,     // "PremiumCurrency_%d"
};
VideoRewardKind GetVideoRewardKind(const char* text);
/// A reward text an offer of the kind takes: its own kind, or an unknown text.
inline bool IsOwnOrUnknownReward(const char* text, VideoRewardKind own)
{
    const VideoRewardKind kind = GetVideoRewardKind(text);
    return kind == own || kind == kVideoRewardUnknown;
}

/// The energy timer's figure and unit: whole minutes (rounded up) above 60 s, else whole
/// seconds (rounded up); "MINUTE"/"SECOND" with "S" when the figure is above 1.
void FormatEnergyTimer(double seconds, int* figure, char* unit, size_t unitSize);

// ---------------------------------------------------------------------------
// [SECTION] CoinsAwardedState
// ---------------------------------------------------------------------------

class CoinsAwardedState : public GameState
{
public:
    CoinsAwardedState();
    ~CoinsAwardedState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Grants the reward to the active inventory and saves it, loads
    /// "UI/CoinsAwarded/CoinsAwarded", binds, hides the panel, show pending. 1.
    virtual int Setup(int kind, int amount, int counter, bool showBackground);

    int GetGranted() const { return m_Granted; }
    const std::string& GetWord() const { return m_Word; }
    /// The announcement: "<grouped amount> <word>", or the word alone for 0.
    std::string GetAnnouncement() const;
    KestFontHandle* GetText() const { return m_Text.Get(); }
    KestSceneNode* GetPanel() const { return m_Panel.Get(); }

protected:
    void Grant(PlayerInventory* inventory, int kind, int amount, int counter);
    void Bind();
    void Show();

    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_Background;
    KestWeakRef<KestSceneNode> m_Panel;
    KestWeakRef<KestFontHandle> m_Text;
    bool m_bShowPending;
    bool m_bClosing;
    bool m_bBlocks;
    int m_Kind;
    std::string m_Word;
    int m_Granted;
    int m_InputFrame;
    bool m_bDeactivated;
    bool m_bFinished;
    bool m_bShowBackground;
};

// ---------------------------------------------------------------------------
// [SECTION] OutOfEnergyState
// ---------------------------------------------------------------------------

class OutOfEnergyState : public GameState
{
public:
    /// Gold a refill costs and refills it gives.
    static const int kGoldPrice = 5;
    static const int kGoldRefills = 10;
    /// The phase while the refill's pop-up shows above the offer.
    static const int kPhaseAfterRefill = 10;

    OutOfEnergyState();
    ~OutOfEnergyState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Loads "UI/OutOfEnergyState/OutOfEnergyState", binds and shows. 1.
    virtual int Setup();
    /// The energy state: 'eful' when full, else 'enfu' with the time to the next refill; the gold
    /// held, and with too little of it what is missing (the offer's line) and 5 Gold drawn as
    /// unavailable.
    void RefreshTimer();

    int GetPhase() const { return m_Phase; }
    int GetRefillAmount() const { return m_RefillAmount; }
    KestFontHandle* GetTimerText(int index) const { return index >= 0 && index < 3 ? m_Texts[index].Get() : nullptr; }

protected:
    void Bind();
    void Show();
    /// Whether the energy is full (false without an inventory).
    bool IsEnergyFull() const;

    int m_Phase;
    ScreenAlignedNodes m_Anchors;
    std::vector<KestSceneNode*> m_Pages;
    KestWeakRef<KestSceneNode> m_MainPage;
    KestWeakRef<KestSceneNode> m_Full;
    KestWeakRef<KestSceneNode> m_NotFull;
    KestWeakRef<KestFontHandle> m_Texts[3];
    /// The offer's line ('offe') and the layout's words on it, which too little gold replaces with
    /// what is missing.
    KestWeakRef<KestFontHandle> m_OfferLine;
    std::string m_OfferText;
    bool m_bBlocks;
    int m_InputFrame;
    bool m_bDeactivated;
    bool m_bPushing;
    bool m_bBackPressed;
    int m_RefillAmount;
    bool m_bVideoReward;
};

// ---------------------------------------------------------------------------
// [SECTION] ExtendLevelTimeState
// ---------------------------------------------------------------------------

class ExtendLevelTimeState : public GameState
{
public:
    /// Seconds one gold buys (and the confirmation always names).
    static const int kSecondsForGold = 25;

    ExtendLevelTimeState();
    ~ExtendLevelTimeState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Loads "UI/ExtendLevelTimeState/ExtendLevelTimeState", binds, resets. 1.
    virtual int Setup();
    /// Adds seconds + 0.99 to a timed level's remaining time and reports "ExtendLevelTime"
    /// with "ExtendMethod" "Gold" or "Video".
    void ExtendLevelTime(int seconds, bool byGold);
    /// A granted video reward's seconds ("TimeExtend_%d", 25 for an unknown text); another
    /// offer's reward is refused (false). Seconds below 1 or above the settings' cap are taken
    /// (true) and grant nothing.
    bool GrantVideoReward(const char* text);
    /// Hides 'page' and 'vcom' at once; blocks; phase 0; no video reward.
    void Reset() override;

    int GetPhase() const { return m_Phase; }
    /// The offer or its confirmation has come to rest on the screen: only then do its buttons
    /// take presses.
    bool IsPanelAtRest() const;
    KestFontHandle* GetConfirmationText() const { return m_Text.Get(); }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    /// The current level's remaining time in seconds; -1 without a time limit or a level.
    float GetLevelRemainingTime();
    /// Gives the current level the remaining time (its limit becomes the elapsed time plus it).
    void SetLevelRemainingTime(float seconds);

    int m_Phase;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_Page;
    KestWeakRef<KestSceneNode> m_Confirmation;
    KestWeakRef<KestFontHandle> m_Text;
    bool m_bBlocks;
    int m_InputFrame;
    bool m_bDeactivated;
    bool m_bVideoReward;
};

// ---------------------------------------------------------------------------
// [SECTION] GetCurrencyState
// ---------------------------------------------------------------------------

class GetCurrencyState : public GameState
{
public:
    GetCurrencyState();
    ~GetCurrencyState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    virtual int Setup();
    virtual void LoadLayout(int reload);
    virtual void BindNodes();
    virtual void Show();
    virtual void Resume();
    /// A granted video reward ("PremiumCurrency_%d"): a positive amount with an inventory
    /// leads to the gold pop-up; another offer's reward is refused (false).
    bool GrantVideoReward(const char* text);

    int GetPhase() const { return m_Phase; }
    int GetGoldAmount() const { return m_GoldAmount; }
    static const char* GetPlacementName() { return "get_currency"; }

protected:
    int m_Phase;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_MainPage;
    std::vector<KestSceneNode*> m_Pages;
    bool m_bBlocks;
    bool m_bBackPressed;
    int m_InputFrame;
    bool m_bDeactivated;
    bool m_bPauseOnDeactivation;
    int m_GoldAmount;
};

// ---------------------------------------------------------------------------
// [SECTION] Power-up banners
// ---------------------------------------------------------------------------

/// A banner that slides in, holds and slides itself out; never blocks, takes no input.
class PowerUpState : public GameState
{
public:
    PowerUpState(const char* name, const char* layout);
    ~PowerUpState() override {}

    void OnLastStrongRelease() override {}
    /// 1 while inactive or until the banner is hidden; 0 without a banner.
    int Update() override;
    bool BlocksLowerStates() override { return false; }
    bool DeleteWhenFinished() override { return true; }

    virtual int Setup();
    virtual void LoadLayout(int reload);
    virtual void BindNodes();
    virtual void Show();

    KestSceneNode* GetBanner() const { return m_Banner.Get(); }

protected:
    const char* m_Layout;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_Banner;
};

class VehiclePowerUpState : public PowerUpState
{
public:
    VehiclePowerUpState() : PowerUpState("VehiclePowerUpState", "UI/VehiclePowerUpState/") {}
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
};

class WeaponPowerUpState : public PowerUpState
{
public:
    WeaponPowerUpState() : PowerUpState("WeaponPowerUpState", "UI/WeaponPowerUpState/") {}
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
};
