#pragma once
// Points scored in the current level, as every kill scores them.

#include <cstdint>

/// Adds the points to the current level's score and, with a player character, tells the
/// missions the level's new score and the player's accuracy; nothing without a level.
void AddToLevelScore(int32_t points);
