/*
 * Connects game objects, tutorial steps and the hunt level to the hunt's level, HUD, missions and
 * pop-ups. The first class looks up the current level or HUD afresh on each call and returns a
 * fixed fallback value when there is none, so callers may ask outside a hunt. The second is handed
 * its HUD or mission by the caller, casts a HUD to the hunt's own class first, and turns a failed
 * cast into false or no action. Neither keeps a level or HUD pointer between calls.
 */
#include "HuntGame/Manager/DabbetHunterLevelLinks.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterOutcomePopUps.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <vector>

namespace
{
/// The current level when it is exactly the hunt level.
DabbetHunterStory* FindHuntLevel()
{
    // The type must match exactly, which is what makes the static_cast valid; a level of a class
    // derived from DabbetHunterStory would give null here.
    Level* level = GetGameObjectServices()->GetCurrentLevel();
    return level && level->GetType() == DabbetHunterStory::StaticType() ? static_cast<DabbetHunterStory*>(level)
                                                                        : nullptr;
}
} // namespace

int DabbetHunterLevelLinks::GetPlayMode()
{
    DabbetHunterStory* level = FindHuntLevel();
    return level ? level->GetPlayMode() : 0;
}

int DabbetHunterLevelLinks::CompleteLevel(int first, int second, int third)
{
    // The hunt level's own ending decides the outcome; the flags are the completion's.
    (void)first;
    (void)second;
    (void)third;
    // EndHuntOnce runs only when both the level and the World are found. The result is 1 only if
    // that call itself reports true, so 0 can mean no hunt level, no World or a refused ending.
    DabbetHunterStory* level = FindHuntLevel();
    World* world = GetGameObjectServices()->FindWorldState();
    return level && world && level->EndHuntOnce(world) ? 1 : 0;
}

int DabbetHunterLevelLinks::WatchForFinalBuck(float delay)
{
    DabbetHunterStory* level = FindHuntLevel();
    if (!level)
        return 0;
    level->WatchForFinalBuck(delay);
    return 1;
}

// Here and in the HUD methods below that return 1, the result says only that a hunt HUD was there
// to take the request, not what the request changed.
int DabbetHunterLevelLinks::RecordTargetHit(const TypeName& kind, int sector)
{
    DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
    if (!hud)
        return 0;
    hud->GetTallies().RecordTargetHit(kind.id, sector);
    return 1;
}

int DabbetHunterLevelLinks::CountCreatureKills(const TypeName& creature)
{
    DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
    if (!hud)
        return 0;
    // The tallies are collected into a local list on each call and searched by type id. A creature
    // without a tally gives 0, the same answer as a missing HUD.
    std::vector<CreatureTally> tallies;
    hud->GetTallies().CollectCreatureTallies(&tallies, 2);
    for (const CreatureTally& tally : tallies)
    {
        if (tally.creature == creature.id)
            return tally.kills;
    }
    return 0;
}

int DabbetHunterLevelLinks::SlideInTopCentre()
{
    DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
    if (!hud)
        return 0;
    hud->SlideInTopCentre();
    return 1;
}

int DabbetHunterLevelLinks::SetControlButtonsActive(int fire, int switchWeapon, int reload)
{
    DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
    if (!hud)
        return 0;
    hud->SetControlButtonsActive(fire, switchWeapon, reload);
    return 1;
}

int DabbetHunterLevelLinks::SetInfoPanelsActive(int first, int second, int third)
{
    DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
    if (!hud)
        return 0;
    hud->SetInfoPanelsActive(first, second, third);
    return 1;
}

int DabbetHunterLevelLinks::IsZoomCrosshairVisible()
{
    DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
    // The -1 keeps a missing HUD apart from a hidden crosshair, which is 0. A caller testing the
    // result as a plain truth value would take -1 for visible.
    if (!hud)
        return -1;
    return hud->IsZoomCrosshairVisible() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// DabbetHunterStoryAnswers
// ---------------------------------------------------------------------------

bool DabbetHunterStoryAnswers::GetMissionModes(Achievement* mission, HuntMissionModes* modes)
{
    if (!mission || !modes)
        return false;
    std::vector<DabbetHunterLevelAchievementInformation*> records =
        mission->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
    if (records.empty())
        return false;
    // Only the first record counts if a mission carries several. On the false returns above, modes
    // is left untouched, so the caller's earlier values stay.
    const DabbetHunterLevelAchievementInformation* record = records.front();
    modes->lightingMode = record->GetLightingMode();
    modes->playMode = record->GetPlayMode();
    modes->characterToUse = record->GetCharacterToUse() ? record->GetCharacterToUse() : "";
    return true;
}

bool DabbetHunterStoryAnswers::GetHuntCreatureTypes(Achievement* mission, std::string roster[kHuntRosterSize])
{
    HuntCreatureTypes names;
    const bool found = m_Game->GetHuntCreatureTypes(mission, &names);
    // The loop stops at the smaller of the two sizes, so neither array is overrun. Missing names
    // become empty strings, because a std::string must not be assigned from null. The roster is
    // written even when the lookup returns false.
    for (int i = 0; i < kHuntRosterSize && i < kHuntCreatureCount; ++i)
        roster[i] = names.m_Names[i] ? names.m_Names[i] : "";
    return found;
}

bool DabbetHunterStoryAnswers::IsPredator(const char* creature)
{
    // The null test comes before the TypeName is built. The leading :: picks the free function,
    // since the plain name would find this member.
    return creature && ::IsPredator(TypeName(creature));
}

void DabbetHunterStoryAnswers::NotifyHuntStarted(MissionManager* missions, bool stampede)
{
    DispatchLevelStart(missions, stampede);
}

bool DabbetHunterStoryAnswers::IsZoomToggleRequested(HUD* hud)
{
    DabbetHunterHUD* hunt = NodeCast<DabbetHunterHUD>(hud);
    return hunt && hunt->IsZoomTouch() == 1;
}

void DabbetHunterStoryAnswers::OnZoomChanged(HUD* hud, bool zoomedIn)
{
    // A HUD of another kind casts to null and the zoom change is ignored. Otherwise one of the two
    // crosshair calls is made for either direction, so the HUD's sights follow the level's zoom
    // state.
    DabbetHunterHUD* hunt = NodeCast<DabbetHunterHUD>(hud);
    if (!hunt)
        return;
    if (zoomedIn)
        hunt->ShowZoomCrosshair();
    else
        hunt->ShowNormalCrosshair();
}

void DabbetHunterStoryAnswers::OnHuntEnding(HUD* hud)
{
    if (DabbetHunterHUD* hunt = NodeCast<DabbetHunterHUD>(hud))
        hunt->HideAimOverlays();
}

bool DabbetHunterStoryAnswers::IsZoomEnabled(HUD* hud)
{
    DabbetHunterHUD* hunt = NodeCast<DabbetHunterHUD>(hud);
    return hunt && hunt->IsScopedWeapon();
}

bool DabbetHunterStoryAnswers::GetSightsHalfSize(HUD* hud, Vector2* half)
{
    DabbetHunterHUD* hunt = NodeCast<DabbetHunterHUD>(hud);
    return hunt && hunt->GetSightsHalfSize(half);
}

void DabbetHunterStoryAnswers::KeepSightsClearOfButtons(HUD* hud, Vector2* sights, const float reach[4])
{
    if (DabbetHunterHUD* hunt = NodeCast<DabbetHunterHUD>(hud))
        hunt->KeepSightsClearOfButtons(sights, reach);
}

bool DabbetHunterStoryAnswers::GetButtonsShare(HUD* hud, float* share)
{
    DabbetHunterHUD* hunt = NodeCast<DabbetHunterHUD>(hud);
    return hunt && hunt->GetButtonsShare(share);
}

GameState* DabbetHunterStoryAnswers::CreatePreHuntState()
{
    return CreateGameScreen(*DabbetHunterPreHuntState::StaticType(), "DabbetHunterStory", nullptr);
}

GameState* DabbetHunterStoryAnswers::CreateKilledADoeState()
{
    return CreateGameScreen(*DabbetHunterKilledADoeState::StaticType(), "DabbetHunterStory", nullptr);
}

GameState* DabbetHunterStoryAnswers::CreateKilledByAPredatorState(const TypeName& predator)
{
    // This pop-up has its own Create because it must be told which predator ended the hunt; the
    // two screens above need only their type and the level's name.
    return DabbetHunterKilledByAPredatorState::Create("DabbetHunterStory", predator);
}
