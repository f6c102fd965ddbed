/*
 * Passes a particle request on to the game object services and holds the node they return in a
 * strong reference for the caller.
 */
#include "KestGame/Systems/Particle/ParticleCreation.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"

KestStrongRef<KestSceneNode> CreateParticle(const char* path, const Vector3& position, const Vector3& velocity,
                                            const Vector3& acceleration, int value, KestSceneNode* parent,
                                            bool attach)
{
    KestStrongRef<KestSceneNode> particle;
    // A null or empty path gives an empty reference.
    if (!path || !path[0])
        return particle;
    particle.Set(
        GetGameObjectServices()->CreateParticle(path, position, velocity, acceleration, value, parent, attach));
    return particle;
}
