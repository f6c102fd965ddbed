/*
 * Holds the small tables and names that start-up fills and the game then reads. The Init functions
 * write them and the Find and Get functions read them, so a mode lookup made before
 * InitLevelModeTables finds nothing. The tables and names sit in function-local statics, built on
 * first use, which frees them from the initialisation order of other source files.
 */
#include "HuntGame/Manager/HuntStartupTables.h"

#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"

#include <cstdio>
#include <cstring>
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
    // The null check on name must come before find, which would build a std::string from it. On
    // any failure the caller's mode keeps its value.
    if (!name || !mode)
        return false;
    ModeTable::const_iterator it = table.find(name);
    if (it == table.end())
        return false;
    *mode = it->second;
    return true;
}

// Lighting mode 1 is both "None" and "Day"; the walk meets "Day" first, so that is the name
// returned. The pointer is into the map's own key and stays valid while the entry exists.
const char* FindModeName(const ModeTable& table, int32_t mode)
{
    for (const ModeTable::value_type& entry : table)
    {
        if (entry.second == mode)
            return entry.first.c_str();
    }
    return nullptr;
}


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

} // namespace

bool InitLevelModeTables()
{
    ModeTable& lighting = LightingModes();
    // The empty check makes a second call harmless.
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
        // The value is the position in the list: "Stampede" is 3 and "SeitanFlockUpperWest" 11,
        // matching HuntPlayMode. Inserting a name in the middle would shift the later ones.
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

// Has no guard against a second call, which would set each marker back to -1 again.
bool InitThemeSelectProgressTable()
{
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
    {
        for (int slot = 0; slot < kFrontEndMarkerCount; ++slot)
            ThemeLevelMarkers[theme][slot] = -1;
    }
    BountyBoardTutorialPlayed = false;
    return true;
}

bool InitHuntNamesAndConstants()
{
    HuntNames& names = Names();
    names.killedADoe = TypeName("KilledADoe");
    names.killedByAPredator = TypeName("KilledByAPredator");
    names.dabbetDoe = TypeName("DabbetDoe");
    return true;
}

bool InitShieldedHeliShieldName()
{
    // Filled by a separate, later start-up step than the other three names.
    Names().shieldedHeliShield = TypeName("ShieldedHeliShield");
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

