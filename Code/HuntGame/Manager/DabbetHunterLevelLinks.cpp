#include "HuntGame/Manager/DabbetHunterLevelLinks.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"

#include <vector>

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
    return hud && hud->IsZoomCrosshairVisible() ? 1 : 0;
}
