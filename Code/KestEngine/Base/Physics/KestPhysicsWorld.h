#pragma once
// The game's physics world and the work Box2D refuses while it steps.
//
// [SECTION] PhysicsWorld: owns the Box2D world and counts the live bodies
// [SECTION] Deferred physics work: body and fixture changes queued during a step
//
// The level's world state owns one PhysicsWorld; its Box2D world is the one handed to
// KestPhysicsBaseBody::CreateBody. The stepping by the engine timers, the time-scale
// controls, the game's contact listener and queries belong to that world state.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <box2d/box2d.h>

#include <cstdint>

class KestPhysicsBaseBody;

// ---------------------------------------------------------------------------
// [SECTION] PhysicsWorld
// ---------------------------------------------------------------------------

/// Owns one Box2D world. Exactly one is current at a time: the body hooks it installs count
/// the live bodies of its world by their kind (0 static, 1 dynamic, 2 kinematic).
class PhysicsWorld : public KestNode
{
public:
    /// Gravity in pixels per second squared. Becomes the current physics world and installs
    /// the body hooks.
    PhysicsWorld(float gravityX, float gravityY);
    /// Body objects still holding bodies of the world forget them (the world takes them);
    /// stops being the current physics world.
    ~PhysicsWorld() override;

    /// The type name "PhysicsWorld".
    static const TypeName& GetStaticTypeName();
    const TypeId* GetType() const override { return &GetStaticTypeName().id; }
    /// "Num Static Bodies", "Num Dynamic Bodies" and "Num Kinematic Bodies", shown only.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// The Box2D world to create bodies in.
    b2World* GetBox2DWorld() { return &m_World; }
    /// Live bodies of a kind (0 static, 1 dynamic, 2 kinematic); 0 for other kinds.
    int32_t GetBodyCount(int kind) const;
    /// Steps the Box2D world by dt seconds, then runs the work queued during the step.
    /// False (logged) when called from inside a step.
    bool Step(float dt, int velocityIterations = 3, int positionIterations = 2);

    /// The current physics world, or null.
    static PhysicsWorld* GetCurrent();

private:
    static void OnBodyCreated(const char* tag, KestPhysicsBaseBody* body);
    static void OnBodyDestroyed(const char* tag, KestPhysicsBaseBody* body);

    b2World m_World;
    int32_t m_BodyCounts[3];
};

// ---------------------------------------------------------------------------
// [SECTION] Deferred physics work
// ---------------------------------------------------------------------------

/// Queues the destruction of a body (and its joints) for the end of its world's step.
void KestPhysicsDeferBodyDestruction(b2World* world, b2Body* body);
/// Queues the destruction of a fixture of a body.
void KestPhysicsDeferFixtureDestruction(b2World* world, b2Body* body, b2Fixture* fixture);
/// Queues enabling or disabling a body.
void KestPhysicsDeferEnable(b2World* world, b2Body* body, bool enabled);
/// Drops the queued work of a body that is being destroyed now.
void KestPhysicsForgetBody(b2Body* body);
/// Runs the work queued for a world, in the order it was queued; answers how much was run.
/// PhysicsWorld::Step calls it; whoever steps a Box2D world of its own calls it after the step.
int KestPhysicsRunDeferred(b2World* world);
/// Drops the queued work of a world that is being destroyed.
void KestPhysicsDropDeferred(b2World* world);
/// Queued work of a world.
int KestPhysicsCountDeferred(b2World* world);
