#pragma once
// The hunt game's process-wide tables and constants: the level-mode tables that turn the
// mode names of mission files into numbers, the theme-select progress table, a few interned
// names and fixed vectors, and the creatures' direction table.
//
// Each table is built once by its row of the start-up registration (HuntGameRegistration.cpp)
// before the engine starts, and lives until the program exits. A lookup before its table is
// built finds nothing. Main thread only.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>

class TiXmlElement;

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
    kThemeLevelMarkerCount = 4,
};

/// The front end's memory of the card slot each theme's levels were shown in (-1: none yet),
/// and whether the bounty board's tutorial has been played.
struct ThemeSelectProgress
{
    int32_t m_Markers[kHuntThemeCount][kThemeLevelMarkerCount];
    bool m_bBountyBoardTutorialPlayed;
};

/// Sets every marker to -1 and the tutorial flag to 0; true.
bool InitThemeSelectProgressTable();
ThemeSelectProgress& GetThemeSelectProgress();
/// Appends a new "ThemeSelect" element to the parent: "Theme0"-"Theme3" with four
/// "LevelMarker" "MissionIndex" each, then "BountyBoard" "TutorialPlayed". False without a parent.
bool WriteThemeSelectElement(TiXmlElement* parent);
/// Reads the parent's "ThemeSelect" child into the table: markers fill the slots in document
/// order (one without a readable index keeps its slot; a fifth and later are ignored). False,
/// changing nothing, when there is no such child.
bool ReadThemeSelectElement(const TiXmlElement* parent);

// -- Names and constants ------------------------------------------------------------------

/// Interns the outcome names and the doe's and shield's names, and sets the jump velocities; true.
bool InitHuntNamesAndConstants();
/// "KilledADoe" and "KilledByAPredator": the hunt's two early outcomes.
const TypeName& GetKilledADoeName();
const TypeName& GetKilledByAPredatorName();
/// "DabbetDoe": the doe's definition name.
const TypeName& GetDabbetDoeName();
/// "ShieldedHeliShield".
const TypeName& GetShieldedHeliShieldName();
/// The hunt's jump pair (256, 440), answered by its settings (a constant, valid at any time).
const Vector2& GetHuntJumpPair();
/// The two velocities of a creature jumping at the player: 0 (0, -375), 1 (0, 300); (0, 0) otherwise.
Vector2 GetJumpAtPlayerVelocity(int index);

