#pragma once
// The hunt game's game object: the framework's game with the hunt's answers to its hooks,
// the creature tables a hunt is composed from, the hunt's settings and services, the floating
// score and damage numbers, the two extra interface sounds, the early end of a hunt through a
// creature pop-up and the theme-select element of the save.
//
// One instance per process, made by Create on the first frame (the game entry hooks); it
// publishes itself as the game and its settings as the game's settings. Main thread, except
// ReadSave and OnGameLoaded, which the start of play runs on the loading screen's thread.

#include "HuntGame/Manager/DabbetHunterGameSettings.h"
#include "HuntGame/Manager/DabbetHunterContracts.h"
#include "HuntGame/Manager/DabbetHunterLevelLinks.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/Manager/Game/cGame.h"

#include <map>
#include <vector>

class Achievement;

enum
{
    kHuntCreatureCount = 6,
    kHuntTrophyHuntCount = 3,
};

/// The six creature type names of a hunt, in their positions: 1-4 the larger creatures, 5 the
/// bird, 6 a small creature. Empty texts when there is no hunt.
struct HuntCreatureTypes
{
    const char* m_Names[kHuntCreatureCount];
};

/// 1 for "SeitanBird" and the small creatures.
bool IsBirdOrSmallCreature(const TypeName& creature);
/// 1 when the creature's loaded definition has a "ChargePlayer" behaviour (0 without one).
bool IsPredator(const TypeName& creature);
/// A contract may ask for the creature: never a predator; of the birds and small creatures
/// only "Carrot" and "RunnerBean".
bool IsContractTargetCreature(const TypeName& creature);

class DabbetHunterGame : public cGame, public HuntCreatureQueries
{
public:
    static const TypeName& StaticTypeName();
    const TypeId* GetType() const override { return &StaticTypeName().id; }

    /// A new game object; it is the game GetGame() answers from then on.
    static DabbetHunterGame* Create();

    /// Installs the hunt settings as the game's settings.
    DabbetHunterGame();
    ~DabbetHunterGame() override;
    /// Lets the enemies' shared target hint go, then the framework's shutdown.
    void Shutdown() override;

    DabbetHunterGameSettings& GetHuntSettings() { return m_Settings; }

    // -- Hunt composition --------------------------------------------------------------------
    /// The six creatures of the achievement's hunt, by its theme and how far the theme's
    /// series (or its trophy hunts) has come. False, with six empty names, when there is none.
    bool GetHuntCreatureTypes(Achievement* achievement, HuntCreatureTypes* out);
    /// The six creatures' "DefaultScore" summed (0 for a creature without a definition) / 6.
    int GetHuntAverageScore(Achievement* achievement) override;
    /// The same over "DefaultHealth".
    int GetHuntAverageHealth(Achievement* achievement) override;

    // -- What contract generation asks of the hunt's creatures ---------------------------------
    void GetHuntCreatureTypes(Achievement* achievement, TypeName out[6]) override;
    bool IsContractTargetCreature(const TypeName& type) override { return ::IsContractTargetCreature(type); }
    bool IsBirdOrSmallCreature(const TypeName& type) override { return ::IsBirdOrSmallCreature(type); }
    bool IsPredator(const TypeName& type) override { return ::IsPredator(type); }

    // -- Framework hooks -----------------------------------------------------------------------
    /// The framework's start-up, then a tap may travel 40 (times the display scale).
    int Init(int firstTime) override;
    int OnStateFinished(GameState* state) override;
    /// 'play' on the results: the level the game flow names after this one ("OnLevelExit"),
    /// else the next level of the hunt's level set, or the theme select when there is none
    /// that may be played (the themes are separate series, not one chain of levels).
    void GoToNextLevel() override;
    TypeId GetCharacterTestStateType() override { return TypeName("DabbetHunterCharacterTestState").id; }
    TypeId GetSpawnPointType() override { return TypeId('d', 'h', 's', 'p'); }
    TypeId GetPlayerCharacterType() override { return TypeId('p', 'g', 'c', 'h'); }
    /// One weapon carried, no hand slot chosen, weapons follow the inventory: 1 each.
    int GetGameSwitch(int index) override { return index >= 0 && index <= kGameSwitchRefreshWeaponsFromInventory ? 1 : 0; }
    TypeId GetWeaponType() override { return TypeId('d', 'h', 'w', 'h'); }
    /// The framework's resident assets, then the mission-denied and sniper-shot sounds.
    int LoadResidentAssets() override;
    /// Character definitions and asset groups 1-3 stay loaded on the way to the front end.
    int GetFrontEndUnloadSwitch(int index) override { (void)index; return 0; }
    int GetTuningCount() override { return 1; }
    float GetRewardFactor() override { return 2.0f; }
    int GetExperienceBase() override { return 20; }
    /// The pause gate: 0 while a "TutorialState" is on the stack or the current level has shown
    /// a tutorial page.
    int IsPauseAllowed() override;
    /// The framework's answer, and 0 under either creature pop-up.
    int CanShowPlayerStats() override;
    /// The hunt front end shows its import page.
    bool IsFrontEndOnImportPage() override;
    /// "Particles/Score/Definition.xml" (negative: "Particles/NegativeScore/Definition.xml")
    /// rising at (0, 120) slowed by (0, -50), showing the score. A number that would touch one
    /// still rising (two kills close together) starts just above it instead, so the two read
    /// apart. The scale is the framework's and is not used by the hunt.
    int SpawnScoreParticle(const Vector2& position, int score, float scale) override;
    /// "Particles/Damage/Definition.xml" leaving on the next of the fanned velocities, showing
    /// "%dHP" of the negated damage.
    int SpawnDamageParticle(const Vector2& position, int damage, float scale) override;
    /// 'deca' nothing, 'gsho' the sniper shot, 'mden' mission denied; else the framework's.
    void PlayButtonSound(const TypeId& buttonId = TypeId()) override;
    int GetSecondSwitch() override { return 1; }
    int GetCharacterSwitch1() override { return 1; }
    int GetCharacterSwitch3() override { return 0; }
    /// 35 below level 2, else level * 1.25 * the experience per hunt, rounded.
    int GetXpForLevel(int level) override;
    /// The weapon-incentive gate by the first theme's series progress.
    int IsMissionProgressShown() override;
    int GetFrontEndPageAfterLevel() override { return 11; }
    /// The framework's elements, then "ThemeSelect".
    void WriteSave(TiXmlElement* root) override;
    /// The framework's elements, then "ThemeSelect" (a failed half is logged; both run).
    void ReadSave(const TiXmlElement* root) override;
    /// The active inventory's category 0 holds "Player1".
    void OnGameLoaded() override;
    /// Pushes the hunt's loading screen for the destination at the top; 1.
    int GoTo(int destination) override;
    /// The hunt's threaded loading screen, a first screen when GoTo found none made before.
    LoadingScreen* CreateLoadingScreen() override;

    // -- The hunt's own operations ----------------------------------------------------------
    // The next control method (saved) and the shop item's analytics events are the
    // framework's NextControlMethod(1) and LogShopItemEvent.
    /// Rebuilds the control methods, selects Gesture, then VirtualPad, neither saved.
    virtual void ResetToVirtualPad();

    /// Whether the last loading screen GoTo made was the process's first.
    bool WasLastLoadingScreenFirst() const { return m_bLastScreenFirst; }

protected:
    GameObjectServices* CreateObjectServices() override;
    /// Plays one of the game's sounds with fade 0 and restart.
    virtual void PlayHuntSound(KestSfxHandle* sound);

    KestSfxHandle m_MissionDeniedSound;
    KestSfxHandle m_SniperShotSound;
    DabbetHunterGameSettings m_Settings;
    /// What the hunt's objects ask of the running hunt level and its HUD.
    DabbetHunterLevelLinks m_LevelLinks;
    /// The hunt's missions: the series, the contracts and the hunt's own events.
    DabbetHunterMissionManager m_HuntMissions;
    /// What the hunt level asks of the game's missions and creature tables.
    DabbetHunterStoryAnswers m_StoryAnswers;

private:
    struct Band
    {
        int m_Low;
        const char* const* m_Names;
    };
    typedef std::map<int, Band> BandMap;  // by the band's highest series position

    /// The average over the six creatures' "DefaultHealth" (health) or "DefaultScore".
    int AverageOverCreatures(Achievement* achievement, bool health);

    std::vector<BandMap> m_HuntCreatureTypes;
    std::vector<std::vector<int> > m_TrophyHuntMissionIndex;
    GameSettings* m_PreviousSettings;
    HuntLevelLinks* m_PreviousLevelLinks;
    HuntCreatureQueries* m_PreviousCreatureQueries;
    DabbetHunterStoryHooks* m_PreviousStoryHooks;
    bool m_bLastScreenFirst;
    /// A loading screen has been made: only the game's first shows the splash layout, also
    /// after the game has been shut down and initialised again.
    bool m_bLoadingScreenMade = false;
    /// The last damage number's velocity: successive numbers fan out from it.
    Vector2 m_DamageVelocity{-80.0f, 100.0f};
    /// The score numbers made lately (gone ones are dropped as new ones come): a new number is
    /// put clear of those still rising.
    std::vector<KestWeakRef<KestSceneNode>> m_ScoreTexts;
};
