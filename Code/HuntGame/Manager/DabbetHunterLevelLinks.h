#pragma once
// The hunt game's answers to what its objects, tutorial steps and hunt level ask of it: the
// level half comes from the current level when it is exactly the hunt level, the HUD half
// from that level's HUD when it is exactly the hunt HUD; the hunt level's questions about
// missions and creatures from the game's missions and creature tables.

#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/HuntLevelLinks.h"

class DabbetHunterGame;

class DabbetHunterLevelLinks : public HuntLevelLinks
{
public:
    /// The current level's play mode; 0 when it is no hunt level.
    int GetPlayMode() override;
    /// The hunt level's end-once completion in the current World.
    int CompleteLevel(int first, int second, int third) override;
    int WatchForFinalBuck(float delay) override;
    int RecordTargetHit(const TypeName& kind, int sector) override;
    int CountCreatureKills(const TypeName& creature) override;
    int SlideInTopCentre() override;
    int SetControlButtonsActive(int fire, int switchWeapon, int reload) override;
    int SetInfoPanelsActive(int first, int second, int third) override;
    int IsZoomCrosshairVisible() override;
};

class DabbetHunterStoryAnswers : public DabbetHunterStoryHooks
{
public:
    explicit DabbetHunterStoryAnswers(DabbetHunterGame* game) : m_Game(game) {}

    /// The mission's DabbetHunterLevelAchievementInformation record.
    bool GetMissionModes(Achievement* mission, HuntMissionModes* modes) override;
    /// The game's creature table for the mission.
    bool GetHuntCreatureTypes(Achievement* mission, std::string roster[kHuntRosterSize]) override;
    /// The hunt HUD's zoom: its double tap, its crosshairs, its scoped weapon.
    bool IsZoomToggleRequested(HUD* hud) override;
    void OnZoomChanged(HUD* hud, bool zoomedIn) override;
    bool IsZoomEnabled(HUD* hud) override;
    bool GetSightsHalfSize(HUD* hud, Vector2* half) override;
    void KeepSightsClearOfButtons(HUD* hud, Vector2* sights, const float reach[4]) override;
    bool GetButtonsShare(HUD* hud, float* share) override;
    /// The hunt HUD's sights and dark-hunt aids put away.
    void OnHuntEnding(HUD* hud) override;
    bool IsPredator(const char* creature) override;
    /// The hunt's level-start event to the missions.
    void NotifyHuntStarted(MissionManager* missions, bool stampede) override;
    /// The hunt's briefing and early-end pop-ups, made through the game's screen registry.
    GameState* CreatePreHuntState() override;
    GameState* CreateKilledADoeState() override;
    GameState* CreateKilledByAPredatorState(const TypeName& predator) override;

private:
    DabbetHunterGame* m_Game;
};
