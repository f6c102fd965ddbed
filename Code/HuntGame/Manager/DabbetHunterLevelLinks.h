#pragma once
// The hunt game's answers to what its objects and tutorial steps ask of the running hunt:
// the HUD half comes from the current level's HUD when it is exactly the hunt HUD.

#include "HuntGame/Objects/HuntLevelLinks.h"

class DabbetHunterLevelLinks : public HuntLevelLinks
{
public:
    int RecordTargetHit(const TypeName& kind, int sector) override;
    int CountCreatureKills(const TypeName& creature) override;
    int SlideInTopCentre() override;
    int SetControlButtonsActive(int fire, int switchWeapon, int reload) override;
    int SetInfoPanelsActive(int first, int second, int third) override;
    int IsZoomCrosshairVisible() override;
};
