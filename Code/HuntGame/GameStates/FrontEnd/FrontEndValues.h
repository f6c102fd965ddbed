#pragma once
// The front end's selection values. They take their start values when the program starts
// and again when a hunt game object is made (ResetFrontEndValues), and keep them across that
// game's front ends; the page to open at the next front end is the game object's
// (cGameBase::Get/SetFrontEndPageToOpen).

#include <cstdint>

enum
{
    kFrontEndThemeCount = 4,
    kFrontEndMarkerCount = 4,
};

/// The theme chosen on the theme-select page; -1 = not chosen yet.
extern int32_t SelectedThemeIndex;
/// 0 = the theme's "Hunting Series" missions, 1 = the bounty-board contracts.
extern int32_t SelectedHuntKind;
/// Per theme, the mission indices on the mission board's card slots; -1 = an empty slot.
extern int32_t ThemeLevelMarkers[kFrontEndThemeCount][kFrontEndMarkerCount];
/// The bounty-board contract tutorial has been shown.
extern bool BountyBoardTutorialPlayed;
/// The front end has pushed the disclaimer in this run.
extern bool DisclaimerPushed;

/// Every value above at its start value: a new game begins from them whatever game ran
/// before it in the process (its save then brings back the markers and the tutorial flag).
void ResetFrontEndValues();
