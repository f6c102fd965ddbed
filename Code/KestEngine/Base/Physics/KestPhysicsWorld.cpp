/*
 * Drives a Box2D world from engine messages, counts its live bodies by kind and carries out work
 * that had to wait for the end of a step. A 'time' message becomes a scaled time step for Step,
 * which runs Box2D, then the queued entries of that world, then OnStepped. The counts come from
 * body hooks that serve a single current world, the one constructed last. One queue serves all
 * worlds and holds raw Box2D pointers, so an entry has to leave it before its body or world is
 * freed another way.
 */
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include <climits>
#include <vector>

namespace
{
PhysicsWorld* s_CurrentWorld = nullptr;

const TypeId kNumStaticBodiesId('n', 's', 't', 'b');
const TypeId kNumDynamicBodiesId('n', 'd', 'y', 'b');
const TypeId kNumKinematicBodiesId('n', 'k', 'i', 'b');

enum DeferredKind
{
    kDeferredDestroyFixture,
    kDeferredEnable,
    kDeferredDisable,
    kDeferredDestroyBody,
};

// One postponed operation. It owns nothing: the pointers must stay valid until the entry is run or
// removed.
struct DeferredWork
{
    // Selects the entries to run or drop, since worlds share the queue.
    b2World* world;
    b2Body* body;
    // Set for kDeferredDestroyFixture only; null for the other kinds.
    b2Fixture* fixture;
    DeferredKind kind;
};

std::vector<DeferredWork>& DeferredQueue()
{
    static std::vector<DeferredWork> s_Queue;
    return s_Queue;
}

void Queue(b2World* world, b2Body* body, b2Fixture* fixture, DeferredKind kind)
{
    // Entries without a world or body are dropped here, so the code that runs the queue uses both
    // pointers unchecked.
    if (!world || !body)
        return;
    DeferredWork work = {world, body, fixture, kind};
    DeferredQueue().push_back(work);
}
} // namespace

// ---------------------------------------------------------------------------
// PhysicsWorld
// ---------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(float gravityX, float gravityY)
    : m_World(b2Vec2(gravityX / kPhysicsPixelsPerMetre, gravityY / kPhysicsPixelsPerMetre)), m_LastTimeStep(0.0f)
{
    m_BodyCounts[0] = 0;
    m_BodyCounts[1] = 0;
    m_BodyCounts[2] = 0;
    // A newer world takes over the counting from an older one. The hooks are static functions, so
    // they find their world through this pointer.
    s_CurrentWorld = this;
    SetBodyCreatedHook(&PhysicsWorld::OnBodyCreated);
    SetBodyDestroyedHook(&PhysicsWorld::OnBodyDestroyed);
}

PhysicsWorld::~PhysicsWorld()
{
    // A newer world may have taken over; then it stays current. Cleared before the bodies are
    // told, so a hook called from here on finds no world to count in.
    if (s_CurrentWorld == this)
        s_CurrentWorld = nullptr;
    // The Box2D world takes its bodies with it; their owners must not reach for them later.
    const int forgotten = KestPhysicsBaseBody::ForgetWorld(&m_World);
    if (forgotten > 0)
        KestLog(1, "PhysicsWorld: %d bodies still live when the world went; they lose their Box2D bodies", forgotten);
    // Entries still point at bodies that m_World frees when it is destroyed, right after this
    // destructor body ends.
    KestPhysicsDropDeferred(&m_World);
}

const TypeName& PhysicsWorld::GetStaticTypeName()
{
    static const TypeName s_Name("PhysicsWorld");
    return s_Name;
}

void PhysicsWorld::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    // Counts for the debug menu: step 0, never edited.
    visitor->VisitInt32(&kNumStaticBodiesId, "Num Static Bodies", "Live static bodies", &m_BodyCounts[0],
                        m_BodyCounts[0], 0, INT32_MAX, 0);
    visitor->VisitInt32(&kNumDynamicBodiesId, "Num Dynamic Bodies", "Live dynamic bodies", &m_BodyCounts[1],
                        m_BodyCounts[1], 0, INT32_MAX, 0);
    visitor->VisitInt32(&kNumKinematicBodiesId, "Num Kinematic Bodies", "Live kinematic bodies", &m_BodyCounts[2],
                        m_BodyCounts[2], 0, INT32_MAX, 0);
}

int32_t PhysicsWorld::GetBodyCount(int kind) const
{
    return kind >= 0 && kind < 3 ? m_BodyCounts[kind] : 0;
}

bool PhysicsWorld::Step(float dt, int velocityIterations, int positionIterations)
{
    // Box2D is locked while its callbacks run, so a nested call is refused before it touches the
    // world or the queue.
    if (m_World.IsLocked())
    {
        LogError("PhysicsWorld::Step: called from inside a step");
        return false;
    }
    m_World.Step(dt, velocityIterations, positionIterations);
    // Must follow the Box2D step, whose end releases the lock; with the lock held nothing would be
    // run. OnStepped therefore sees the world with the queued work done.
    KestPhysicsRunDeferred(&m_World);
    OnStepped();
    return true;
}

void PhysicsWorld::BindEngineTimer()
{
    // Without an engine nothing is bound, and the call has to be repeated once one exists.
    if (!GetEngine())
        return;
    m_TimerLink.BindEngineTimer(1, this);
    m_TimeControl.SetAffectsTimer(1, true);
}

// Answers 0 for every message, the handled ones included.
int PhysicsWorld::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message)
        return 0;
    static const TypeId s_Deactivate('d', 'a', 'c', 't');
    static const TypeId s_Reactivate('r', 'a', 'c', 't');
    static const TypeId s_Time('t', 'i', 'm', 'e');
    if (*message == s_Deactivate)
        m_TimeControl.Pause();
    else if (*message == s_Reactivate)
        m_TimeControl.Resume();
    else if (*message == s_Time)
    {
        // Reset first, so a frame without a step leaves 0 here and not the previous frame's value.
        m_LastTimeStep = 0.0f;
        if (IsStepAllowed())
        {
            EngineCore* engine = GetEngine();
            const float realSeconds = engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
            // For example, 0.02 real seconds at factor 0.5 give a step of 0.01. Without an engine
            // the step is 0 seconds, but Step still runs and so does the queued work.
            m_LastTimeStep = realSeconds * m_TimeControl.GetFactor();
            Step(m_LastTimeStep, 3, 2);
        }
        // Comes after IsStepAllowed and GetFactor were read, so it cannot alter the step of this
        // message.
        m_TimeControl.Resume();
    }
    return 0;
}

PhysicsWorld* PhysicsWorld::GetCurrent()
{
    return s_CurrentWorld;
}

void PhysicsWorld::OnBodyCreated(const char* tag, KestPhysicsBaseBody* body)
{
    (void)tag;
    PhysicsWorld* current = s_CurrentWorld;
    if (!current || !body || body->GetWorld() != &current->m_World)
        return;
    // GetKind and not GetBox2DType: the two number dynamic and kinematic the other way round, and
    // m_BodyCounts follows GetKind.
    const int32_t kind = body->GetKind();
    if (kind >= 0 && kind < 3)
        ++current->m_BodyCounts[kind];
}

// The body must still answer its old world from GetWorld when this hook is called; otherwise the
// count stays one too high.
void PhysicsWorld::OnBodyDestroyed(const char* tag, KestPhysicsBaseBody* body)
{
    (void)tag;
    PhysicsWorld* current = s_CurrentWorld;
    if (!current || !body || body->GetWorld() != &current->m_World)
        return;
    const int32_t kind = body->GetKind();
    if (kind >= 0 && kind < 3)
        --current->m_BodyCounts[kind];
}

// ---------------------------------------------------------------------------
// Deferred physics work
// ---------------------------------------------------------------------------

void KestPhysicsDeferBodyDestruction(b2World* world, b2Body* body)
{
    Queue(world, body, nullptr, kDeferredDestroyBody);
}

void KestPhysicsDeferFixtureDestruction(b2World* world, b2Body* body, b2Fixture* fixture)
{
    if (fixture)
        Queue(world, body, fixture, kDeferredDestroyFixture);
}

// Requests are not merged. Disable followed by enable in one step queues two entries, run in that
// order, and the body ends up enabled.
void KestPhysicsDeferEnable(b2World* world, b2Body* body, bool enabled)
{
    Queue(world, body, nullptr, enabled ? kDeferredEnable : kDeferredDisable);
}

// Ends the contacts of a body and searches its pairs afresh, without disabling it. A body that has
// no contacts is left alone, so no new pairs are searched for it.
void KestPhysicsRebuildContacts(b2Body* body)
{
    if (!body || !body->GetContactList())
        return;
    b2World* world = body->GetWorld();
    if (world->IsLocked())
    {
        LogError("KestPhysicsRebuildContacts: the world is stepping; the contacts were kept");
        return;
    }
    // Box2D hands its contact manager out read-only, but ending contacts and searching pairs
    // are its public operations, the ones b2Body::SetEnabled uses.
    b2ContactManager& contacts = const_cast<b2ContactManager&>(world->GetContactManager());
    // Only a fixture that has a contact has pairs to find again (a sensor row mostly has
    // none). Its refilter queues its proxies for the pair search; the contacts it flags go
    // next.
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
        {
            if (edge->contact->GetFixtureA() == fixture || edge->contact->GetFixtureB() == fixture)
            {
                fixture->Refilter();
                // One refilter covers all proxies of the fixture, so the first matching contact is
                // enough.
                break;
            }
        }
    }
    // Destroy unlinks and frees the contact together with its edges, so the list head is read
    // again each time instead of following next. Touching contacts report EndContact here.
    while (b2ContactEdge* edge = body->GetContactList())
        contacts.Destroy(edge->contact);
    // At once: re-enabling would search at the start of the next step, before it collides.
    contacts.FindNewContacts();
}

// Removes the entries of a body without running them; a queued destruction is cancelled too.
void KestPhysicsForgetBody(b2Body* body)
{
    std::vector<DeferredWork>& queue = DeferredQueue();
    for (size_t i = 0; i < queue.size();)
    {
        // The index moves on only past a kept entry, because erase shifts the next one into its
        // place. Forgetting A in A, B, A: erase at 0, keep B, erase at 1, leaving B.
        if (queue[i].body == body)
            queue.erase(queue.begin() + long(i));
        else
            ++i;
    }
}

// Answers how many entries were run. While the world is locked it answers 0 and the entries stay
// queued.
int KestPhysicsRunDeferred(b2World* world)
{
    if (!world || world->IsLocked())
        return 0;
    // Taken out first: the work may queue nothing new (the world is not stepping), but a
    // destruction listener may still call back into the bodies.
    std::vector<DeferredWork> mine;
    std::vector<DeferredWork>& queue = DeferredQueue();
    for (size_t i = 0; i < queue.size();)
    {
        if (queue[i].world == world)
        {
            // Copied in queue order, so a fixture queued before its body is destroyed while that
            // body still exists.
            mine.push_back(queue[i]);
            queue.erase(queue.begin() + long(i));
        }
        else
        {
            ++i;
        }
    }
    for (size_t i = 0; i < mine.size(); ++i)
    {
        DeferredWork& work = mine[i];
        switch (work.kind)
        {
        case kDeferredDestroyFixture:
            work.body->DestroyFixture(work.fixture);
            break;
        case kDeferredEnable:
            work.body->SetEnabled(true);
            break;
        case kDeferredDisable:
            work.body->SetEnabled(false);
            break;
        case kDeferredDestroyBody:
            // DestroyBody would remove the joints itself, but would report each to the destruction
            // listener; removed here, they go without that call. DestroyJoint unlinks the edge, so
            // the loop ends with an empty list.
            while (b2JointEdge* edge = work.body->GetJointList())
                world->DestroyJoint(edge->joint);
            world->DestroyBody(work.body);
            // Later entries cannot name it: nothing refers to a body once its destruction is queued.
            break;
        }
    }
    return int(mine.size());
}

// Compares world addresses only and never reads the queued bodies or fixtures.
void KestPhysicsDropDeferred(b2World* world)
{
    std::vector<DeferredWork>& queue = DeferredQueue();
    for (size_t i = 0; i < queue.size();)
    {
        if (queue[i].world == world)
            queue.erase(queue.begin() + long(i));
        else
            ++i;
    }
}

int KestPhysicsCountDeferred(b2World* world)
{
    int count = 0;
    for (const DeferredWork& work : DeferredQueue())
        count += work.world == world ? 1 : 0;
    return count;
}
