#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"

#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdio>
#include <tinyxml.h>

namespace
{
const char kElement[] = "ThemeSelect";

void ThemeElementName(int theme, char* out, size_t size)
{
    std::snprintf(out, size, "Theme%u", unsigned(theme));
}
}  // namespace

bool DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(TiXmlElement* parent)
{
    if (!parent)
    {
        LogError("ThemeSelect: no save element to write under");
        return false;
    }
    // Anew: an element left from an earlier write is replaced, not doubled.
    while (TiXmlElement* old = parent->FirstChildElement(kElement))
        parent->RemoveChild(old);
    TiXmlElement* element = new TiXmlElement(kElement);
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
    {
        char name[16];
        ThemeElementName(theme, name, sizeof(name));
        TiXmlElement* themeElement = new TiXmlElement(name);
        for (int slot = 0; slot < kFrontEndMarkerCount; ++slot)
        {
            TiXmlElement* marker = new TiXmlElement("LevelMarker");
            marker->SetAttribute("MissionIndex", ThemeLevelMarkers[theme][slot]);
            themeElement->LinkEndChild(marker);
        }
        element->LinkEndChild(themeElement);
    }
    TiXmlElement* bounty = new TiXmlElement("BountyBoard");
    bounty->SetAttribute("TutorialPlayed", BountyBoardTutorialPlayed ? 1 : 0);
    element->LinkEndChild(bounty);
    parent->LinkEndChild(element);
    return true;
}

bool DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(const TiXmlElement* parent)
{
    const TiXmlElement* element = parent ? parent->FirstChildElement(kElement) : nullptr;
    if (!element)
        return false;
    if (const TiXmlElement* bounty = element->FirstChildElement("BountyBoard"))
        GetXmlAttributeBool(bounty, "TutorialPlayed", &BountyBoardTutorialPlayed);
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
    {
        char name[16];
        ThemeElementName(theme, name, sizeof(name));
        const TiXmlElement* themeElement = element->FirstChildElement(name);
        int slot = 0;
        for (const TiXmlElement* marker = themeElement ? themeElement->FirstChildElement("LevelMarker") : nullptr;
             marker && slot < kFrontEndMarkerCount; marker = marker->NextSiblingElement("LevelMarker"), ++slot)
        {
            int index = 0;
            if (marker->QueryIntAttribute("MissionIndex", &index) == TIXML_SUCCESS)
                ThemeLevelMarkers[theme][slot] = index;
        }
    }
    return true;
}
