/*
 * A test sets the public fields to choose what the queries answer, then reads m_Calls, where each
 * action appends one line of text and returns 1. Because the constructor installs the object and
 * the destructor puts back the links it displaced, nested instances must be destroyed in reverse
 * order of creation.
 */
#pragma once
// Hunt level links that stand for a hunt level and its HUD: they answer what the test sets
// and record what they are asked to do. Installed for their lifetime.

#include "HuntGame/Objects/HuntLevelLinks.h"

#include <string>
#include <vector>

class RecordingHuntLevelLinks : public HuntLevelLinks
{
public:
    RecordingHuntLevelLinks() { m_Previous = SetHuntLevelLinks(this); }
    ~RecordingHuntLevelLinks() override { SetHuntLevelLinks(m_Previous); }

    int GetPlayMode() override { return m_PlayMode; }
    int CompleteLevel(int first, int second, int third) override
    {
        m_Calls.push_back("CompleteLevel " + Flags(first, second, third));
        return 1;
    }
    int RecordTargetHit(const TypeName& kind, int sector) override
    {
        m_Calls.push_back(std::string("RecordTargetHit ") + kind.name.CStr() + " " + std::to_string(sector));
        return 1;
    }
    int CountCreatureKills(const TypeName& creature) override
    {
        // Kills are counted for this one type name; any other creature answers 0 whatever
        // m_BuckKills holds.
        return std::string(creature.name.CStr()) == "DabbetBuck" ? m_BuckKills : 0;
    }
    int SlideInTopCentre() override
    {
        m_Calls.push_back("SlideInTopCentre");
        return 1;
    }
    int SetControlButtonsActive(int fire, int switchWeapon, int reload) override
    {
        m_Calls.push_back("SetControlButtonsActive " + Flags(fire, switchWeapon, reload));
        return 1;
    }
    int SetInfoPanelsActive(int first, int second, int third) override
    {
        m_Calls.push_back("SetInfoPanelsActive " + Flags(first, second, third));
        return 1;
    }
    int IsZoomCrosshairVisible() override
    {
        // Three answers: -1 without a HUD, checked first so m_bZoomCrosshair is then ignored,
        // otherwise 1 or 0.
        if (!m_bHasHud)
            return -1;
        return m_bZoomCrosshair ? 1 : 0;
    }

    static std::string Flags(int a, int b, int c)
    {
        // The numbers are joined without separators, so 1, 0, 1 reads "101".
        return std::to_string(a) + std::to_string(b) + std::to_string(c);
    }

    int m_PlayMode = 0;
    int m_BuckKills = 0;
    bool m_bZoomCrosshair = false;
    bool m_bHasHud = true;
    std::vector<std::string> m_Calls;

private:
    HuntLevelLinks* m_Previous = nullptr;
};
