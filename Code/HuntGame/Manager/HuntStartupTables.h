#pragma once
// The hunt game's process-wide tables and constants: the level-mode tables that turn the
// mode names of mission files into numbers, the reset of the theme-select progress, a few interned
// names and fixed vectors, and the creatures' direction table.
//
// Each table is built once by its row of the start-up registration (HuntGameRegistration.cpp)
// before the engine starts, and lives until the program exits. A lookup before its table is
// built finds nothing. Main thread only.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>

// -- Level modes ------------------------------------------------------------------------

/// Builds the "LightingMode" table, then the "PlayMode" table; true (also when built already).
bool InitLevelModeTables();
/// The lighting mode of a name ("None" and "Day" 1, "Evening" 2, "Night" 3, "Spotter" 4);
/// false, leaving *mode alone, for any other name.
bool FindLightingMode(const char* name, int32_t* mode);
/// The first name in byte-wise name order whose lighting mode is the number (1 reads "Day");
/// null when none has it.
const char* GetLightingModeName(int32_t mode);
/// The play mode of a name ("Default" 0 ... "SeitanFlockUpperWest" 11); false for any other.
bool FindPlayMode(const char* name, int32_t* mode);
/// The first name in name order whose play mode is the number; null when none has it.
const char* GetPlayModeName(int32_t mode);

// -- Theme-select progress ----------------------------------------------------------------

enum
{
    kHuntThemeCount = 4,
};

/// Sets every theme's card-slot marker (ThemeLevelMarkers, FrontEndValues.h) to -1 and the
/// bounty-board tutorial flag to 0; true.
bool InitThemeSelectProgressTable();

// -- Names and constants ------------------------------------------------------------------

/// Interns the outcome names and the doe's name; true.
bool InitHuntNamesAndConstants();
/// Interns the helicopter shield's name; true.
bool InitShieldedHeliShieldName();
/// "KilledADoe" and "KilledByAPredator": the hunt's two early outcomes.
const TypeName& GetKilledADoeName();
const TypeName& GetKilledByAPredatorName();
/// "DabbetDoe": the doe's definition name.
const TypeName& GetDabbetDoeName();
/// "ShieldedHeliShield".
const TypeName& GetShieldedHeliShieldName();
/// The hunt's jump pair (256, 440), answered by its settings (a constant, valid at any time).
const Vector2& GetHuntJumpPair();

