#include "HuntGame/Manager/HuntStartupTables.h"

#include <cstdio>
#include <cstring>
#include <tinyxml.h>
#include <map>
#include <string>

namespace
{
// Ordered by name (std::string compares byte-wise), so a number lookup finds the first name
// in name order.
typedef std::map<std::string, int32_t> ModeTable;

ModeTable& LightingModes()
{
    static ModeTable s_Table;
    return s_Table;
}

ModeTable& PlayModes()
{
    static ModeTable s_Table;
    return s_Table;
}

bool FindMode(const ModeTable& table, const char* name, int32_t* mode)
{
    if (!name || !mode)
        return false;
    ModeTable::const_iterator it = table.find(name);
    if (it == table.end())
        return false;
    *mode = it->second;
    return true;
}

const char* FindModeName(const ModeTable& table, int32_t mode)
{
    for (const ModeTable::value_type& entry : table)
    {
        if (entry.second == mode)
            return entry.first.c_str();
    }
    return nullptr;
}

ThemeSelectProgress g_ThemeSelectProgress;

struct HuntNames
{
    TypeName killedADoe;
    TypeName killedByAPredator;
    TypeName dabbetDoe;
    TypeName shieldedHeliShield;
};

HuntNames& Names()
{
    static HuntNames s_Names;
    return s_Names;
}

Vector2 g_JumpAtPlayerVelocities[2];
} // namespace

bool InitLevelModeTables()
{
    ModeTable& lighting = LightingModes();
    if (lighting.empty())
    {
        static const struct
        {
            const char* name;
            int32_t mode;
        } kLighting[] = {{"None", 1}, {"Day", 1}, {"Evening", 2}, {"Night", 3}, {"Spotter", 4}};
        for (const auto& row : kLighting)
            lighting[row.name] = row.mode;
    }
    ModeTable& play = PlayModes();
    if (play.empty())
    {
        static const char* const kPlay[] = {"Default",          "TargetsDefault",       "TargetsDabbet",
                                            "Stampede",         "StampedeEast",         "StampedeWest",
                                            "SeitanFlock",      "SeitanFlockEast",      "SeitanFlockWest",
                                            "SeitanFlockUpper", "SeitanFlockUpperEast", "SeitanFlockUpperWest"};
        for (int32_t i = 0; i < int32_t(sizeof(kPlay) / sizeof(kPlay[0])); ++i)
            play[kPlay[i]] = i;
    }
    return true;
}

bool FindLightingMode(const char* name, int32_t* mode)
{
    return FindMode(LightingModes(), name, mode);
}

const char* GetLightingModeName(int32_t mode)
{
    return FindModeName(LightingModes(), mode);
}

bool FindPlayMode(const char* name, int32_t* mode)
{
    return FindMode(PlayModes(), name, mode);
}

const char* GetPlayModeName(int32_t mode)
{
    return FindModeName(PlayModes(), mode);
}

bool InitThemeSelectProgressTable()
{
    for (int theme = 0; theme < kHuntThemeCount; ++theme)
    {
        for (int slot = 0; slot < kThemeLevelMarkerCount; ++slot)
            g_ThemeSelectProgress.m_Markers[theme][slot] = -1;
    }
    g_ThemeSelectProgress.m_bBountyBoardTutorialPlayed = false;
    return true;
}

ThemeSelectProgress& GetThemeSelectProgress()
{
    return g_ThemeSelectProgress;
}

bool WriteThemeSelectElement(TiXmlElement* parent)
{
    if (!parent)
        return false;
    TiXmlElement themeSelect("ThemeSelect");
    for (int theme = 0; theme < kHuntThemeCount; ++theme)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "Theme%d", theme);
        TiXmlElement themeElement(name);
        for (int slot = 0; slot < kThemeLevelMarkerCount; ++slot)
        {
            TiXmlElement marker("LevelMarker");
            marker.SetAttribute("MissionIndex", g_ThemeSelectProgress.m_Markers[theme][slot]);
            themeElement.InsertEndChild(marker);
        }
        themeSelect.InsertEndChild(themeElement);
    }
    TiXmlElement bountyBoard("BountyBoard");
    bountyBoard.SetAttribute("TutorialPlayed", g_ThemeSelectProgress.m_bBountyBoardTutorialPlayed ? 1 : 0);
    themeSelect.InsertEndChild(bountyBoard);
    parent->InsertEndChild(themeSelect);
    return true;
}

bool ReadThemeSelectElement(const TiXmlElement* parent)
{
    const TiXmlElement* themeSelect = parent ? parent->FirstChildElement("ThemeSelect") : nullptr;
    if (!themeSelect)
        return false;
    const TiXmlElement* bountyBoard = themeSelect->FirstChildElement("BountyBoard");
    const char* played = bountyBoard ? bountyBoard->Attribute("TutorialPlayed") : nullptr;
    if (played)
    {
        if (std::strcmp(played, "true") == 0 || std::strcmp(played, "1") == 0)
            g_ThemeSelectProgress.m_bBountyBoardTutorialPlayed = true;
        else if (std::strcmp(played, "false") == 0 || std::strcmp(played, "0") == 0)
            g_ThemeSelectProgress.m_bBountyBoardTutorialPlayed = false;
    }
    for (int theme = 0; theme < kHuntThemeCount; ++theme)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "Theme%d", theme);
        const TiXmlElement* themeElement = themeSelect->FirstChildElement(name);
        int slot = 0;
        for (const TiXmlElement* marker = themeElement ? themeElement->FirstChildElement("LevelMarker") : nullptr;
             marker && slot < kThemeLevelMarkerCount; marker = marker->NextSiblingElement("LevelMarker"), ++slot)
        {
            int index = 0;
            if (marker->QueryIntAttribute("MissionIndex", &index) == TIXML_SUCCESS)
                g_ThemeSelectProgress.m_Markers[theme][slot] = int32_t(index);
        }
    }
    return true;
}

bool InitHuntNamesAndConstants()
{
    HuntNames& names = Names();
    names.killedADoe = TypeName("KilledADoe");
    names.killedByAPredator = TypeName("KilledByAPredator");
    names.dabbetDoe = TypeName("DabbetDoe");
    names.shieldedHeliShield = TypeName("ShieldedHeliShield");
    g_JumpAtPlayerVelocities[0] = Vector2(0.0f, -375.0f);
    g_JumpAtPlayerVelocities[1] = Vector2(0.0f, 300.0f);
    return true;
}

const TypeName& GetKilledADoeName()
{
    return Names().killedADoe;
}

const TypeName& GetKilledByAPredatorName()
{
    return Names().killedByAPredator;
}

const TypeName& GetDabbetDoeName()
{
    return Names().dabbetDoe;
}

const TypeName& GetShieldedHeliShieldName()
{
    return Names().shieldedHeliShield;
}

const Vector2& GetHuntJumpPair()
{
    static const Vector2 s_Pair(256.0f, 440.0f);
    return s_Pair;
}

Vector2 GetJumpAtPlayerVelocity(int index)
{
    return index == 0 || index == 1 ? g_JumpAtPlayerVelocities[index] : Vector2();
}
