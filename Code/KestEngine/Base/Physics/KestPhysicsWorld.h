#pragma once
// The game's physics world and the work Box2D refuses while it steps.
//
// [SECTION] PhysicsWorld: owns the Box2D world and counts the live bodies
// [SECTION] Deferred physics work: body and fixture changes queued during a step
//
// The level's world state owns one PhysicsWorld; its Box2D world is the one handed to
// KestPhysicsBaseBody::CreateBody. Bound to engine timer 1 (BindEngineTimer) it steps
// itself on that timer's 'time' by the real frame time scaled by its own time-scale control,
// which 'dact' pauses and 'ract' resumes. The game's contact listener and queries belong to
// the world state.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"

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
    /// Steps the Box2D world by dt seconds, then runs the work queued during the step and
    /// OnStepped. False (logged) when called from inside a step.
    bool Step(float dt, int velocityIterations = 3, int positionIterations = 2);

    /// Binds the world to engine timer 1 (its 'time' steps the world) and makes the time
    /// control affect that timer; nothing without an engine.
    void BindEngineTimer();
    /// 'dact' pauses the time control, 'ract' resumes it; 'time' steps the world by the
    /// engine's real frame time x the control's factor with 3 velocity and 2 position
    /// iterations (unless IsStepAllowed says no), then resumes the control. Answers 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The control whose factor scales the 'time' step (0 while paused).
    TimeScaleControl& GetTimeControl() { return m_TimeControl; }
    const KestTimerLink& GetTimerLink() const { return m_TimerLink; }
    /// The step length the last 'time' message used (seconds; 0 when it did not step).
    float GetLastTimeStep() const { return m_LastTimeStep; }

    /// The current physics world, or null.
    static PhysicsWorld* GetCurrent();

protected:
    /// Whether a 'time' message may step the world now (a game holds it while it loads).
    virtual bool IsStepAllowed() { return true; }
    /// Runs after every completed Step.
    virtual void OnStepped() {}

private:
    static void OnBodyCreated(const char* tag, KestPhysicsBaseBody* body);
    static void OnBodyDestroyed(const char* tag, KestPhysicsBaseBody* body);

    b2World m_World;
    int32_t m_BodyCounts[3];
    KestTimerLink m_TimerLink;
    TimeScaleControl m_TimeControl;
    float m_LastTimeStep;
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
/// Rebuilds the contacts of a body as setting it inactive and active again does: every
/// contact ends (EndContact for a touching one) and its pairs are found again, so those still
/// touching begin anew at the next step. The body's proxies stay where they are in the broad
/// phase. The world must not be stepping; a body without contacts has nothing to rebuild.
void KestPhysicsRebuildContacts(b2Body* body);
/// Drops the queued work of a body that is being destroyed now.
void KestPhysicsForgetBody(b2Body* body);
/// Runs the work queued for a world, in the order it was queued; answers how much was run.
/// PhysicsWorld::Step calls it; whoever steps a Box2D world of its own calls it after the step.
int KestPhysicsRunDeferred(b2World* world);
/// Drops the queued work of a world that is being destroyed.
void KestPhysicsDropDeferred(b2World* world);
/// Queued work of a world.
int KestPhysicsCountDeferred(b2World* world);
