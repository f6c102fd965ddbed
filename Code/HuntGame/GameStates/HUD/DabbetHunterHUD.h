#pragma once
// The head-up display of a hunt level, and its two variants.
//
// [SECTION] DabbetHunterHUD: layout binding, ammunition ring and zoom crosshairs, corner
//           panels, pause panel, mission banner, status text, overlap fade of the top box
// [SECTION] DabbetHunterRunnerHUD, DabbetHunterTimedModeHUD: the same HUD under another type
//
// A level names its HUD class; the level creates it through NodeTypeRegistry<HUD> and calls
// Init. The HUD steps on engine timer 6; its widgets (HudWidgets.h) step themselves on
// engine timer 2. Everything in the game that talks to the hunt HUD (the character's "Miss",
// the widgets' opacity, the zoom toggle) asks for exactly "DabbetHunterHUD", so the two
// variants are full HUDs that nobody else drives.

#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include <cstdint>
#include <vector>

class Achievement;
class GameCharacter;
class GameObject;

// ---------------------------------------------------------------------------
// [SECTION] DabbetHunterHUD
// ---------------------------------------------------------------------------

class DabbetHunterHUD : public HUD
{
public:
    enum
    {
        kRingSegmentCount = 36,
    };
    /// Lighting modes of a story level.
    enum
    {
        kLightingNone = 0,
        kLightingDay = 1,
        kLightingEvening = 2,
        kLightingNight = 3,
        kLightingSpotter = 4,
    };

    DabbetHunterHUD();
    ~DabbetHunterHUD() override;

    /// The type name "DabbetHunterHUD".
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// The level's HUD when it is exactly a DabbetHunterHUD, else null.
    static DabbetHunterHUD* FindCurrent();

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void Play() override;
    void Pause() override;
    void Init(int reload) override;
    bool LoadCrosshair() override;
    void OnLevelEnter(World* world) override { ResetHunt(world); }
    void OnLevelRestart(World* world) override { ResetHunt(world); }
    void ResetFlyingItems() override;
    void Tick(World* world) override;
    bool IsTouchClaimed(int touch) override;
    void Hide() override;
    void Show() override;
    Vector2 GetScale() override;
    void GetTargetPosition(const TypeId& key, Vector2* position) override;

    /// The anchors' nodes into the members and the widgets.
    virtual void BindLayout();
    virtual void ShowPauseButton(bool instant);
    virtual void HidePauseButton(bool instant);
    virtual void ShowZoomCrosshair();
    virtual void ShowNormalCrosshair();
    /// A hunt starts: panels, widgets, lighting aids, crosshair and the banner of the contract.
    virtual int ResetHunt(World* world);

    void ShowStatusText(const char* text, const float colour[4]);
    /// The status text goes at once when it shows that text; another stays its time.
    void HideStatusText(const char* text);
    void ShowMissionDetail(Achievement* achievement, int completed);
    void SetControlButtonsActive(int fire, int switchWeapon, int reload);
    void SetInfoPanelsActive(int score, int timer, int weaponBoxes);
    void SlideInTopCentre();
    /// The top centre (the time and the status under it) leaves the screen: what covers the
    /// hunt once it is over (its results) is not drawn under the time.
    void SlideOutTopCentre();
    bool IsZoomCrosshairVisible();
    /// A touch that completes a double tap this frame on no button, with a scoped weapon and no
    /// page blocking zoom: the level's zoom toggle.
    int IsZoomTouch();
    void HideAimOverlays();

    /// At least one "Hunting Series" mission of "Theme 0" completed.
    static bool IsHudUnlocked();
    /// At least two.
    static bool IsPauseButtonUnlocked();

    /// The central fifth of the visible crosshair sprite's world box: {min xyz, max xyz}.
    void GetCrosshairBox(float box[6]);
    /// Half the width and half the height of the sights' picture shown (the normal sights, the
    /// night sights or a scope) on the HUD; false when none shows.
    bool GetSightsHalfSize(Vector2* half);
    /// The sights' middle (HUD units) moved as little as it takes off every button that takes
    /// a touch there (the pause, restart, fire, switch and reload buttons shown), with a
    /// fingertip's room around each, staying inside reach {left, bottom, right, top}: a finger
    /// put on the sights drags them, never presses a button. Unmoved where no place in reach
    /// is clear.
    void KeepSightsClearOfButtons(Vector2* sights, const float reach[4]);
    /// The part of the screen the HUD leaves open over the hunt, in HUD units: below the
    /// lowest edge of the boxes along its top (the time and score boxes, the pause button, and
    /// across the whole width the tallies under the pause button and the gun boxes too) and
    /// left of the column down its right side (the score box and the gun boxes; Gun, Fire and
    /// Load lie along the bottom edge, under the ground's top), each taken where it rests once
    /// slid in. False when none of them is shown.
    bool GetOpenView(float* top, float* right, bool acrossTheWidth = false);
    /// The height of the screen under the lowest of the boxes along the top across the whole
    /// width (as GetOpenView), as a share of the screen's height from its bottom edge. False
    /// when none of them is shown.
    bool GetOpenViewShare(float* share);
    /// The height of the top edge of Fire, Load and Gun along the bottom edge (the highest of
    /// those shown, where they rest once slid in), as a share of the screen's height from its
    /// bottom edge. False when none of them is shown.
    bool GetButtonsShare(float* share);

    // -- Night and spotter aids ------------------------------------------------------------
    /// Spotter levels: the spotlight picks a target by itself and glides to it on screen.
    void UpdateSpotlight(World* world);
    /// Night levels: the night-vision node follows the crosshair.
    void UpdateNightVision(World* world);
    /// The off-screen arrows toward the spotlight (Spotter) or the nearest gallery target.
    void UpdateIndicators(World* world);
    /// On a hunt level, whether the character is within margin of the level's left or right
    /// bound; offset := the bounds' centre minus the character's position.
    static bool IsNearLevelSideEdge(GameCharacter* character, float margin, Vector2* offset);
    /// The character's definition is "DabbetDoe".
    static bool IsDoe(GameCharacter* character);
    /// Drops the birds and small creatures (excludeSmall) and the does (excludeDoes), keeping
    /// the order of the rest.
    static void RemoveExcludedSpotlightCandidates(std::vector<GameCharacter*>* list, bool excludeSmall,
                                                  bool excludeDoes);

    enum
    {
        kSpotlightRestart = 0,
        kSpotlightWait = 1,
        kSpotlightPick = 2,
        kSpotlightFollow = 3,
    };
    int32_t GetSpotlightState() const { return m_SpotlightState; }
    GameObject* GetSpotlightTarget() const { return m_SpotlightTarget.Get(); }
    float GetSpotlightTimer() const { return m_SpotlightTimer; }
    int32_t GetSmallCreaturesLit() const { return m_SmallCreaturesLit; }
    int32_t GetDoesLit() const { return m_DoesLit; }
    KestSpriteHandle* GetLeftIndicator() const { return m_LeftIndicator.Get(); }
    KestSpriteHandle* GetRightIndicator() const { return m_RightIndicator.Get(); }
    KestSpriteHandle* GetSpotlightSprite() const { return m_SpotlightSprite.Get(); }

    bool IsScopedWeapon() const { return m_bScopedWeapon; }
    void SetScopedWeapon(bool scoped) { m_bScopedWeapon = scoped; }
    float GetOpacity() const { return m_Opacity; }
    float GetBannerTime() const { return m_BannerTime; }
    bool IsBannerPending() const { return m_bBannerPending; }
    int32_t GetLightingMode() const { return m_LightingMode; }
    SlideTransitionNode* GetCornerPanel(int index) const;
    SlideTransitionNode* GetPausePanel() const { return m_PausePanel.Get(); }
    SlideTransitionNode* GetMissionDetailPanel() const { return m_MissionDetailPanel.Get(); }
    KestButton* GetPauseButton() const { return m_PauseButton.Get(); }
    KestButton* GetRestartButton() const { return m_RestartButton.Get(); }
    KestFontHandleBase* GetStatusText() const { return m_StatusText.Get(); }
    KestSpriteHandle* GetTopBox() const { return m_TopBox.Get(); }
    KestPrimitiveHandle* GetTopEdge(int index) const { return m_TopEdges[index].Get(); }
    const std::vector<KestStrongRef<KestSpriteHandle>>& GetRingSegments() const { return m_RingSegments; }
    KestSceneNode* GetCrosshairNormal() const { return m_CrosshairNormal.Get(); }
    KestSpriteHandle* GetCrosshairNormalSprite() const { return m_CrosshairNormalSprite.Get(); }
    KestSpriteHandle* GetCrosshairNightSprite() const { return m_CrosshairNightSprite.Get(); }
    KestSceneNode* GetZoomCrosshair() const { return m_ZoomCrosshair.Get(); }
    KestSceneNode* GetZoomTorchCrosshair() const { return m_ZoomTorchCrosshair.Get(); }
    KestSceneNode* GetSpotlight() const { return m_Spotlight.Get(); }
    KestSceneNode* GetNightVision() const { return m_NightVision.Get(); }
    WeaponBox& GetWeaponBox(int index) { return m_WeaponBoxes[index ? 1 : 0]; }
    SwitchWeaponButton& GetSwitchButton() { return m_SwitchButton; }
    FireButton& GetFireButton() { return m_FireButton; }
    ReloadButton& GetReloadButton() { return m_ReloadButton; }
    LevelTimerBox& GetTimerBox() { return m_TimerBox; }
    ScoreBox& GetScoreBox() { return m_ScoreBox; }
    StatusPanel& GetStatusPanel() { return m_StatusPanel; }
    TargetContractGroup& GetTallies() { return m_Tallies; }

protected:
    /// The story level's LightingMode; 0 for any other level.
    virtual int32_t GetLevelLightingMode();
    /// The story level's aiming control scheme index; -1 for any other level.
    virtual int32_t GetLevelAimingScheme();

    void HideBanners();
    void UpdateMissionDetail(float step);
    void UpdateStatusText(float step);
    void UpdateAmmunitionRing();
    void UpdateOverlapFade(float step);
    /// The spotlight's pick among the gallery targets and soy-milk pickups, or the creatures.
    void PickSpotlightTarget(World* world);
    void PickSpotlightCreature(World* world);
    /// The spotlight's step toward its target; true when the target is done with.
    bool FollowSpotlightTarget(float step);
    /// The top of the band an indicator may stand in: HUD height less the top box and half
    /// the indicator.
    float GetIndicatorCeiling(KestSpriteHandle* indicator);
    /// The lowest an off-screen arrow's middle goes: half its height above the screen's bottom.
    float GetIndicatorFloor(KestSpriteHandle* indicator);
    /// This frame's step of the HUD's timer (engine timer 6).
    static float GetFrameStep();

    bool m_bScopedWeapon;
    KestStrongRef<SlideTransitionNode> m_MissionDetailPanel;
    KestStrongRef<SlideTransitionNode> m_TopLeftPanel;
    KestStrongRef<SlideTransitionNode> m_TopRightPanel;
    KestStrongRef<SlideTransitionNode> m_BottomLeftPanel;
    KestStrongRef<SlideTransitionNode> m_BottomRightPanel;
    KestStrongRef<SlideTransitionNode> m_PausePanel;
    KestStrongRef<KestButton> m_PauseButton;
    KestStrongRef<KestButton> m_RestartButton;
    KestStrongRef<KestFontHandleBase> m_StatusText;
    float m_StatusTextTime;
    KestStrongRef<KestFontHandleBase> m_BannerTitle;
    KestStrongRef<KestFontHandleBase> m_BannerLine0;
    KestStrongRef<KestFontHandleBase> m_BannerLine1;
    KestStrongRef<KestFontHandleBase> m_BannerTarget;
    KestStrongRef<KestSpriteHandle> m_BannerAchieved;
    KestStrongRef<KestSpriteHandle> m_BannerUnachieved;
    KestStrongRef<KestSpriteHandle> m_BannerIcon;
    KestStrongRef<KestSpriteHandle> m_LeftIndicator;
    KestStrongRef<KestSpriteHandle> m_RightIndicator;
    float m_BannerTime;
    bool m_bBannerPending;
    KestStrongRef<KestSceneNode> m_CrosshairNormal;
    KestStrongRef<KestSpriteHandle> m_CrosshairNormalSprite;
    KestStrongRef<KestSpriteHandle> m_CrosshairNightSprite;
    KestSceneNode m_RingRoot;
    std::vector<KestStrongRef<KestSpriteHandle>> m_RingSegments;
    KestStrongRef<KestSceneNode> m_ZoomCrosshair;
    KestStrongRef<KestSpriteHandle> m_ZoomCrosshairSprite;
    KestStrongRef<KestSceneNode> m_ZoomTorchCrosshair;
    KestStrongRef<KestSpriteHandle> m_ZoomTorchCrosshairSprite;
    KestStrongRef<KestSceneNode> m_Spotlight;
    KestStrongRef<KestSpriteHandle> m_SpotlightSprite;
    KestStrongRef<KestSceneNode> m_NightVision;
    /// Weak: a target that leaves the World while lit leaves the spotlight with none.
    KestWeakRef<GameObject> m_SpotlightTarget;
    float m_SpotlightTimer;
    int32_t m_SpotlightState;
    int32_t m_LightingMode;
    bool m_bCoverClosed = false;  // the hunt is over: the dark cover stays, its circle out of the view
    bool m_bButtonsPutAway = false;  // Hide slid the bottom-right panel (Fire, Gun, Load) out of sight
    int32_t m_SmallCreaturesLit;
    int32_t m_DoesLit;
    /// The creature pick's scratch lists, kept between picks so a pick allocates nothing.
    std::vector<GameCharacter*> m_SpotlightCandidates;
    std::vector<GameCharacter*> m_SpotlightPool;
    WeaponBox m_WeaponBoxes[2];
    SwitchWeaponButton m_SwitchButton;
    FireButton m_FireButton;
    ReloadButton m_ReloadButton;
    LevelTimerBox m_TimerBox;
    ScoreBox m_ScoreBox;
    TargetContractGroup m_Tallies;
    StatusPanel m_StatusPanel;
    KestStrongRef<KestSpriteHandle> m_TopBox;
    KestStrongRef<KestPrimitiveHandle> m_TopEdges[4];
    float m_TargetOpacity;
    float m_Opacity;

private:
    /// The buttons that take touches now (shown and playing) into out; their count.
    int CollectTouchButtons(KestButton* out[5]);
    /// The sights' picture shown now (day, night, scope or scope with torch), or none.
    KestSpriteHandle* GetShownSightsSprite();
    DabbetHunterHUD(const DabbetHunterHUD&) = delete;
    DabbetHunterHUD& operator=(const DabbetHunterHUD&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] DabbetHunterRunnerHUD, DabbetHunterTimedModeHUD
// ---------------------------------------------------------------------------

/// The hunt HUD under the type "DabbetHunterRunnerHUD".
class DabbetHunterRunnerHUD : public DabbetHunterHUD
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
};

/// The hunt HUD under the type "DabbetHunterTimedModeHUD".
class DabbetHunterTimedModeHUD : public DabbetHunterHUD
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
};

/// The HUD class in NodeTypeRegistry<HUD> (a level names it) and in the node registry; false
/// when either refused it.
template <class T>
bool RegisterHuntHudType()
{
    const bool huds = RegisterNodeType<T, HUD>();
    const bool nodes = RegisterSceneNodeType<T>();
    return huds && nodes;
}
