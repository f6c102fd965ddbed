#pragma once
// A scene for the hunt object tests: the level-object scene (stepped physics, a level, the
// objects' timer) with services whose terrain ray runs in the scene's physics world.

#include "KestGame/Objects/LevelObjects/LevelObjectTestSupport.h"

/// The level-object services with the terrain ray of the game's services.
class HuntObjectServices : public LevelObjectServices
{
public:
    int RayCastTerrain(World* world, const Vector2& from, const Vector2& delta, bool ignoreWorldBounds,
                       Vector2* hitPoint, GameObject** hitObject) override
    {
        if (!world || world != m_World || !m_WorldPhysics)
            return 0;
        PhysicsRayCastFilter filter;
        filter.categoryMask = kCategoryTerrain;
        filter.ignoreWorldBounds = ignoreWorldBounds;
        PhysicsRayCastResult result;
        if (m_WorldPhysics->RayCast(&result, &filter, from, delta) <= 0)
            return 0;
        *hitPoint = result.nearestPoint;
        *hitObject = result.nearestObject;
        return 1;
    }
};

class HuntObjectScene : public LevelObjectScene
{
public:
    HuntObjectScene()
    {
        m_HuntServices.m_World = m_LevelServices.m_World;
        m_HuntServices.m_Physics = m_LevelServices.m_Physics;
        m_HuntServices.m_WorldPhysics = m_LevelServices.m_WorldPhysics;
        m_HuntServices.m_Level = &m_Level;
    }

    /// One frame: the objects' timer sends 'time', then the physics world steps.
    void Frame(float dt = 1.0f / 60.0f)
    {
        m_Timer.Update(dt);
        m_Physics.Step(dt);
    }

    HuntObjectServices m_HuntServices;
};
