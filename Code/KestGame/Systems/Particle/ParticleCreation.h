#pragma once
// Making a particle from its definition: the particle system of the game object creates it,
// places it and keeps it alive while it plays, so the caller may let the answer go at once.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

/// A particle of the definition at the position, moving with velocity and acceleration,
/// under parent when given (attached as the definition says with attach); empty when the
/// game's particle system made none.
KestStrongRef<KestSceneNode> CreateParticle(const char* path, const Vector3& position, const Vector3& velocity,
                                            const Vector3& acceleration, int value, KestSceneNode* parent,
                                            bool attach);
