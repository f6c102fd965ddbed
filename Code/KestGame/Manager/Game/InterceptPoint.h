#pragma once
// Aiming ahead: where a projectile fired now meets a target moving at a constant velocity.

#include "KestEngine/Base/Misc/KestMath.h"

/// Solves (|velocity|^2 - speed^2) t^2 + 2 (velocity . (target - shooter)) t + |target - shooter|^2 = 0
/// for the earliest positive time t (by the engine's fast square root) and writes
/// target + t x velocity. 1 when there is such a time; 0 (out untouched) when the projectile
/// can never meet the target: both roots negative or zero, or no real root at all.
int ComputeInterceptPoint(const Vector3& target, const Vector3& velocity, const Vector3& shooter, float speed,
                          Vector3* out);
/// The same in the plane (z taken as 0); writes x and y.
int ComputeInterceptPoint2D(const Vector2& target, const Vector2& velocity, const Vector2& shooter, float speed,
                            Vector2* out);
/// The time ComputeInterceptPoint chooses (0 when it answers 0); for the aiming code's leads.
float ComputeInterceptTime(const Vector3& target, const Vector3& velocity, const Vector3& shooter, float speed);
