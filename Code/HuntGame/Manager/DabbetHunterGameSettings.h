#pragma once
// The hunt game's settings: the framework's settings node with the hunt's defaults (heavier
// gravity, narrow tilt ranges, no gesture particles, the fixed movement and launch vectors)
// and the hunt's answers to the player behaviours' queries. The property list is the
// framework's; the hunt adds only the gravity of runner levels.

#include "KestGame/Manager/Game/GameSettings.h"

class DabbetHunterGameSettings : public GameSettings
{
public:
    /// The framework's defaults, then the hunt's values. Loads no file.
    DabbetHunterGameSettings();

    /// RunnerGravity while a runner level is being played, else the "Gravity" property.
    float GetGravity() override;
    /// The constant pair (256, 440).
    void GetJumpPair(float* first, float* second) override;
    bool RunnerJumpOnce() override { return true; }
    /// Only gestures damp the run's entry.
    bool DampRunEntry() override;
    bool IsRunnerQuery() override;
    bool WallControlsEnabled() override;
    bool AllowsWallGrab() override;
    bool KnockBackOnHit() override { return false; }
    bool UseTakeHitVolumes() override { return true; }

    /// The gravity of runner levels.
    float RunnerGravity;
};
