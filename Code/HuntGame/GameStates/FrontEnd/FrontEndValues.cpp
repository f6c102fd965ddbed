/*
 * Keeps the front end's choices in globals for the whole process; the reset repeats the start
 * values of the definitions, so the two must be changed together.
 */
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"

int32_t SelectedThemeIndex = -1;
int32_t SelectedHuntKind = 0;
int32_t ThemeLevelMarkers[kFrontEndThemeCount][kFrontEndMarkerCount] = {
    {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
bool BountyBoardTutorialPlayed = false;
bool DisclaimerPushed = false;

void ResetFrontEndValues()
{
    SelectedThemeIndex = -1;
    SelectedHuntKind = 0;
    for (auto& markers : ThemeLevelMarkers)
        for (int32_t& marker : markers)
            marker = -1;
    BountyBoardTutorialPlayed = false;
    DisclaimerPushed = false;
}
