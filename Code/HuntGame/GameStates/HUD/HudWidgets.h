#pragma once
// The small controllers of the hunt HUD: each binds by name to nodes of the HUD layout,
// listens to its button (when it has one) and refreshes its nodes on every 'time' of engine
// timer 2.
//
// [SECTION] HudWidget: the common shape (timer 2, the hunt HUD's opacity, the player's weapons)
// [SECTION] WeaponBox ('gbin' the weapon not in use, 'gbac' the weapon in use)
// [SECTION] SwitchWeaponButton, FireButton, ReloadButton
// [SECTION] LevelTimerBox, ScoreBox
// [SECTION] StatusPanel ('site': out of ammunition, reload progress, quota reward, time up)
// [SECTION] TargetContractGroup ('coun': the hunt's kill and hit tallies and the contract's counters)
//
// The widgets live inside the HUD (by value) and are bound once at the HUD's Init.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Achievement;
class DabbetHunterHUD;
class GameCharacter;
class WeaponHandle;
class World;

// ---------------------------------------------------------------------------
// [SECTION] HudWidget
// ---------------------------------------------------------------------------

/// The parent's direct child of that name when it is exactly a T, else null (also for a
/// null parent): the layout's nodes are taken only as their own class.
template <class T>
T* FindHudChild(KestSceneNode* parent, const TypeId& name)
{
    return parent ? static_cast<T*>(parent->FindChild(name, 0, *T::StaticType())) : nullptr;
}

/// A controller of HUD nodes, stepped by engine timer 2.
class HudWidget : public KestNode
{
public:
    HudWidget();
    ~HudWidget() override;

    /// The current level's HUD when it is exactly the hunt HUD (its variants are not).
    static DabbetHunterHUD* FindHuntHud();
    /// The hunt HUD's overlap opacity onto the node (dirty only on change); nothing without
    /// the hunt HUD or the node.
    static void FollowHudOpacity(KestSceneNode* node);
    /// The game's player character, or null.
    static GameCharacter* GetPlayer();
    /// The first weapon of the group of the player's first weapon slot, or null.
    static WeaponHandle* GetPlayerGroupWeapon(int group);
    /// The player's weapon in use: group 0's first weapon when it plays, else group 1's.
    static WeaponHandle* GetActiveWeapon();
    /// 0 while the active contract takes only its primary weapon; 1 otherwise, also when the
    /// level's HUD is not the hunt HUD.
    static int IsWeaponSwitchAllowed();
    /// This frame's step of engine timer 2 in seconds (0 without an engine).
    static float GetFrameStep();
    /// Two world boxes {min xyz, max xyz} are apart in x or in y.
    static bool AreApart(const float a[6], const float b[6])
    {
        return a[3] < b[0] || b[3] < a[0] || a[4] < b[1] || b[4] < a[1];
    }
    /// The active contract: achievement 0 of the current group's active list, or null.
    static Achievement* GetActiveContract();
    /// Whether a state's message filter (a tutorial blocking input) swallows the message.
    static bool IsFiltered(const TypeId* sender, const TypeId* message);

private:
    KestTimerLink m_Timer;
};

// ---------------------------------------------------------------------------
// [SECTION] WeaponBox
// ---------------------------------------------------------------------------

/// The box of one of the player's two weapons: icon, name and rounds.
class WeaponBox : public HudWidget
{
public:
    KEST_DECLARE_NODE_TYPE('g', 'b', 'o', 'x')
    WeaponBox();
    ~WeaponBox() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// The panel's button child of that name with its 'box ', 'gsce', 'name' and 'ammo';
    /// active 1 for the box of the weapon in use. Whether fully bound.
    bool Bind(KestSceneNode* panel, const TypeId& name, int32_t active);
    /// Nodes present for the box's kind and a weapon shown.
    bool IsBound();
    /// The icons of the player's weapons, the name, the listener, the texts. 0 when not bound.
    virtual int Reset(World* world);
    /// "SELECT", "RELOADING", "%d/%d" or "RELOAD" for the shown weapon.
    virtual void UpdateAmmoText();
    /// The shown slot's icon plays, the other pauses; the shown weapon is remembered.
    virtual void UpdateIcons();

    /// The weapon of group 0 or 1 whose playing state is the box's active flag, or null.
    WeaponHandle* GetShownWeapon();
    /// 0 or 1 for the group shown, 2 for none.
    int GetShownSlot();
    /// The box's button shown while the box shows a gun, hidden while it shows none.
    void ShowWhileAGunIsShown();

    KestButton* GetButton() const { return m_Button.Get(); }
    KestSpriteHandle* GetBox() const { return m_Box.Get(); }
    KestFontHandleBase* GetNameText() const { return m_Name.Get(); }
    KestFontHandleBase* GetAmmoText() const { return m_Ammo.Get(); }
    KestSceneNode& GetIcon(int group) { return m_Icons[group ? 1 : 0]; }

private:
    KestStrongRef<KestButton> m_Button;
    KestStrongRef<KestSpriteHandle> m_Box;
    KestStrongRef<KestSceneNode> m_IconHolder;
    KestSceneNode m_Icons[2];
    KestStrongRef<KestFontHandleBase> m_Name;
    KestStrongRef<KestFontHandleBase> m_Ammo;
    int32_t m_bActive;
    const WeaponHandle* m_LastShown;  // compared only
};

// ---------------------------------------------------------------------------
// [SECTION] SwitchWeaponButton, FireButton, ReloadButton
// ---------------------------------------------------------------------------

/// Selects the player's other weapon group.
class SwitchWeaponButton : public HudWidget
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'b', 'u', 't')
    SwitchWeaponButton() {}
    ~SwitchWeaponButton() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The button child; taken out of the panel while the contract forbids switching. The
    /// hunt HUD learns whether the slot-0 weapon is scoped. Whether the button exists.
    bool Bind(KestSceneNode* panel, const TypeId& name);
    KestButton* GetButton() const { return m_Button.Get(); }

private:
    KestStrongRef<KestButton> m_Button;
};

/// Reloads an empty weapon when fire is pressed; the shot itself is the character's.
class FireButton : public HudWidget
{
public:
    KEST_DECLARE_NODE_TYPE('f', 'b', 'u', 't')
    FireButton() {}
    ~FireButton() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    bool Bind(KestSceneNode* panel, const TypeId& name);
    KestButton* GetButton() const { return m_Button.Get(); }

private:
    KestStrongRef<KestButton> m_Button;
};

/// Reloads the weapon in use; blinks red while it is empty.
class ReloadButton : public HudWidget
{
public:
    KEST_DECLARE_NODE_TYPE('r', 'b', 'u', 't')
    ReloadButton() {}
    ~ReloadButton() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The button and, in its 'box ', 'oute' and 'bul0'..'bul2'. Whether all exist.
    bool Bind(KestSceneNode* panel, const TypeId& name);
    /// White, or red on the odd quarter-seconds of the shared clock while the weapon in use
    /// is empty and not reloading.
    void UpdateBlink();

    KestButton* GetButton() const { return m_Button.Get(); }
    KestSpriteHandle* GetOutline() const { return m_Outline.Get(); }
    KestSpriteHandle* GetBullet(int index) const { return m_Bullets[index].Get(); }
    /// The blink clock every reload button shares.
    static float& BlinkClock();

private:
    KestStrongRef<KestButton> m_Button;
    KestStrongRef<KestSpriteHandle> m_Outline;
    KestStrongRef<KestSpriteHandle> m_Bullets[3];
};

// ---------------------------------------------------------------------------
// [SECTION] LevelTimerBox, ScoreBox
// ---------------------------------------------------------------------------

/// The level's remaining time as "m:ss", red and counted down aloud in the last five seconds.
class LevelTimerBox : public HudWidget
{
public:
    KEST_DECLARE_NODE_TYPE('l', 't', 'b', 'o')
    LevelTimerBox();
    ~LevelTimerBox() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    bool Bind(KestSceneNode* panel, const TypeId& name);
    /// Hides the timer of a level without a limit; the shown seconds from the level. A bounce
    /// still running from the last hunt's countdown ends: the count stands at its layout's size.
    virtual int Reset();
    virtual void Update();

    KestSceneNode* GetNode() const { return m_Node.Get(); }
    ColourCycleBounceNode* GetText() const { return m_Text.Get(); }
    int32_t GetShownSeconds() const { return m_ShownSeconds; }

private:
    KestStrongRef<KestSceneNode> m_Node;
    KestStrongRef<ColourCycleBounceNode> m_Text;
    int32_t m_ShownSeconds;
    float m_TextScale;  // the count's scale as the layout gives it
};

/// The level's score with digit grouping.
class ScoreBox : public HudWidget
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'b', 'o', 'x')
    ScoreBox() {}
    ~ScoreBox() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    bool Bind(KestSceneNode* panel, const TypeId& name);
    bool IsBound() const { return m_Node.Get() && m_Label.Get() && m_Count.Get(); }
    virtual int Reset();
    virtual void Update();

    KestSceneNode* GetNode() const { return m_Node.Get(); }
    KestFontHandleBase* GetCount() const { return m_Count.Get(); }

private:
    KestStrongRef<KestSceneNode> m_Node;
    KestStrongRef<KestFontHandleBase> m_Label;
    KestStrongRef<KestFontHandleBase> m_Count;
};

// ---------------------------------------------------------------------------
// [SECTION] StatusPanel
// ---------------------------------------------------------------------------

/// The top-centre message, one at a time: the weapon is empty, how far its reload has come,
/// the contract's quota has just been met (with its coin reward), the level's time is up.
class StatusPanel : public HudWidget
{
public:
    KEST_DECLARE_NODE_TYPE('s', 't', 'e', 'x')
    enum State
    {
        kIdle = 0,
        kEmptyOpening = 1,
        kEmpty = 2,
        kReloadStarted = 3,
        kReloading = 4,
        kRewardStarting = 5,
        kRewardShown = 6,
        kTimeUp = 8,
    };
    enum
    {
        kPipCount = 9,
    };

    StatusPanel();
    ~StatusPanel() override;

    /// 'time' steps the display; ('levl', "LevelTimeUp") shows "Time up" until the next hunt, or
    /// until time is added to the level's clock.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The panel's child of that name (any type) and its parts. Whether it exists.
    bool Bind(KestSceneNode* panel, const TypeId& name);
    /// Idle, no reward shown yet this hunt, full opacity.
    void Reset();

    int32_t GetState() const { return m_State; }
    int32_t GetRewardAmount() const { return m_RewardAmount; }
    float GetOpacity() const { return m_Opacity; }
    KestSceneNode* GetSite() const { return m_Site.Get(); }
    KestFontHandleBase* GetText() const { return m_Text.Get(); }
    KestFontHandleBase* GetRewardText() const { return m_RewardText.Get(); }
    SlideTransitionNode* GetRewardSlide() const { return m_RewardSlide.Get(); }
    SlideTransitionNode* GetQuotaSlide() const { return m_QuotaSlide.Get(); }
    PanelSizeTransitionNode* GetBonusPanel() const { return m_BonusPanel.Get(); }
    PanelSizeTransitionNode* GetOutOfAmmoPanel() const { return m_OutOfAmmoPanel.Get(); }
    KestSceneNode* GetReloadPanel() const { return m_ReloadPanel.Get(); }
    KestSceneNode* GetPip(int index) const { return index >= 0 && index < m_PipCount ? m_Pips[index].Get() : nullptr; }
    int GetPipCount() const { return m_PipCount; }

private:
    void UpdateOverlapFade();
    /// The active contract just completed (a replayed one: this hunt's tallies just met its
    /// goals): the level's quota-met time is recorded the moment it is first seen (whether or
    /// not the panel can show it: no site, no weapon, time up); the quota is shown once per
    /// hunt, with the coins only when the contract pays them.
    void CheckQuota();
    void Step(WeaponHandle* weapon);
    /// The empty or reloading weapon's check of states 1 and 2.
    void CheckEmpty(WeaponHandle* weapon);
    void GoIdle();
    /// Site reset and played with the panels and slides it does not show paused.
    void ShowSite();
    void PauseDisplays();

    KestStrongRef<KestSceneNode> m_Site;
    KestStrongRef<KestFontHandleBase> m_Text;
    KestStrongRef<SlideTransitionNode> m_RewardSlide;
    KestStrongRef<SlideTransitionNode> m_QuotaSlide;
    KestStrongRef<KestFontHandleBase> m_RewardText;
    KestStrongRef<PanelSizeTransitionNode> m_BonusPanel;
    KestStrongRef<PanelSizeTransitionNode> m_OutOfAmmoPanel;
    KestStrongRef<KestSceneNode> m_ReloadPanel;
    KestStrongRef<KestSceneNode> m_ReloadGrid;
    KestStrongRef<KestFontHandleBase> m_TutorialText;
    KestStrongRef<KestSceneNode> m_Pips[kPipCount];
    int m_PipCount;
    float m_Opacity;
    float m_TargetOpacity;
    int32_t m_State;
    float m_Timer;
    int32_t m_RewardAmount;
    bool m_bRewardSlideStarted;
    bool m_bQuotaSlideStarted;
    bool m_bRewardShown;
    bool m_bFirstFullLevel;
    bool m_bQuotaRecorded;  // the level's quota-met time is this hunt's
    float m_TimeUpLimit;    // the level's time limit when its time ran out
};

// ---------------------------------------------------------------------------
// [SECTION] TargetContractGroup
// ---------------------------------------------------------------------------

/// The kills of one creature kind in the running hunt.
struct CreatureTally
{
    TypeId creature;
    int32_t kills;
    int32_t defaultScore;
};

/// The hits of one shooting-gallery target kind, per sector (3 the centre).
struct ShootingTargetTally
{
    int32_t scores[4];
    int32_t hits[4];
    std::string dirName;
    std::string displayName;
    TypeName kind;
};

/// The hunt's tallies: a counter per hunted creature kind and per target kind (shown when the
/// active contract asks for them, kept hidden otherwise), and the contract's accuracy and
/// score requirements.
class TargetContractGroup : public HudWidget
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'c', 'g', 'r')
    TargetContractGroup();
    ~TargetContractGroup() override;

    /// 'time': the items follow the hunt HUD's opacity.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The panel's 'coun' grid and its templates 'item', 'scor', 'accu', 'targ' (hidden).
    /// Bound when the grid and 'item' exist.
    bool Bind(KestSceneNode* panel, const TypeId& name);
    bool IsBound() const { return m_Grid.Get() && m_CreatureTemplate.Get(); }
    /// Rebuilds the entries and items for a hunt; 0 when not bound or without a World.
    int Reset(World* world);

    /// One creature spawn point of the level: an entry for the kind it creates unless it is
    /// the player's or a doe.
    void AddSpawnedCreature(const char* uniqueName, const char* createName, bool isPlayer);
    /// One shooting-gallery target kind of the level with its sector scores (default,
    /// sector 3, 2, 1), unless it has an entry already.
    void AddShootingTarget(const char* dirName, const char* displayName, const int32_t scores[4]);

    /// A creature died: its kind's kills + 1 when the kind has an entry.
    void RecordKill(GameCharacter* character);
    /// A target was hit in a sector 0..3: that sector's hits + 1 when the kind has an entry.
    void RecordTargetHit(const TypeId& kind, int sector);
    /// Appends the creature tallies: filter 0 birds and small creatures, 1 the others, 2 all.
    int CollectCreatureTallies(std::vector<CreatureTally>* out, int filter);
    /// Appends the target tallies: filter 0 only "Target", 1 the others, 2 all.
    int CollectTargetTallies(std::vector<ShootingTargetTally>* out, int filter);

    /// This hunt's tallies alone meet every goal of the contract: each death condition's kills,
    /// each hit condition's hits (centre hits when bullseyes are required), the score and
    /// accuracy of its score condition. False without a contract, without conditions, or with a
    /// condition the tallies do not count.
    bool MeetsContract(Achievement* contract) const;

    /// The item's count text of a creature kind, or null.
    KestFontHandleBase* GetCreatureText(const TypeId& creature) const;
    KestSceneNode* GetCreatureItem(const TypeId& creature) const;
    KestFontHandleBase* GetTargetText(const TypeId& kind) const;
    KestFontHandleBase* GetAccuracyText() const { return m_Accuracy.item.count.Get(); }
    KestFontHandleBase* GetScoreText() const { return m_Score.item.count.Get(); }
    KestSceneNode* GetGrid() const { return m_Grid.Get(); }

private:
    struct Item
    {
        KestStrongRef<KestSceneNode> node;
        KestStrongRef<KestSpriteHandle> box;
        KestStrongRef<KestSceneNode> icon;
        KestStrongRef<KestFontHandleBase> count;
        KestStrongRef<KestFontHandleBase> title;
        float countScale[2] = {1.0f, 1.0f};  // the count's own size, as the template has it
        float countX = 0.0f;                 // the count's own place across the box
        std::string shown;                   // the count's text as last set
    };
    struct CreatureEntry
    {
        int32_t kills = 0;
        int32_t defaultScore = 0;
        TypeId nameId;
        std::string name;
        Item item;
    };
    struct TargetEntry
    {
        bool bullseyeRequired = false;
        int32_t scores[4] = {0, 0, 0, 0};
        int32_t hits[4] = {0, 0, 0, 0};
        std::string dirName;
        std::string displayName;
        TypeName kind;
        Item item;
    };
    struct RequirementItem
    {
        Item item;
        int32_t required = 0;
    };

    /// A copy of the template, shown, with its 'box ', 'icon', 'coun' and 'titl'.
    bool MakeItem(KestSceneNode* templ, Item* item);
    /// Loads the icon file into the item's icon node, playing it as the item plays.
    void LoadItemIcon(const Item& item, const char* path);
    void AddToGrid(KestSceneNode* item);
    void AddCreatureItem(CreatureEntry* entry, const char* name);
    void UpdateCreatureText(CreatureEntry& entry);
    void UpdateTargetText(TargetEntry& entry);
    void UpdateAccuracyText();
    /// The score item: the hunt's score so far against the required score, tinted green once met.
    void UpdateScoreText();
    /// Every shown count again from where it is kept (the contract's conditions, the level's
    /// score): set only where the text changes.
    void RefreshCounts();
    /// The hunt's score: the level's own, which every kill, hit and wreck adds to and the score
    /// box and the mission's score condition read.
    int32_t TallyScore() const;
    /// Sets the item's count text, printed a size smaller at a time (down to half its own) until
    /// it lies inside its box; unchanged text is left as it is.
    static void SetCountText(Item& item, const char* text);
    void AddRequirementItems();

    std::map<TypeId, CreatureEntry> m_Creatures;
    /// The active contract's play mode and character to use, read at each Reset: flock and
    /// stampede contracts count only their own kinds.
    int32_t m_ContractPlayMode = 0;
    std::string m_CharacterToUse;
    std::map<TypeId, TargetEntry> m_Targets;
    RequirementItem m_Accuracy;
    RequirementItem m_Score;
    KestStrongRef<KestSceneNode> m_Grid;
    KestStrongRef<KestSceneNode> m_CreatureTemplate;
    KestStrongRef<KestSceneNode> m_ScoreTemplate;
    KestStrongRef<KestSceneNode> m_AccuracyTemplate;
    KestStrongRef<KestSceneNode> m_TargetTemplate;
};
