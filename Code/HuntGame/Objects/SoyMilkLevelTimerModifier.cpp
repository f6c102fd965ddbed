/*
 * Moves a pickup through a small state machine: up from a hidden point, a wait, then down again
 * until it pauses itself. OnLevelEnter must run first, since it derives both end points that Play
 * and Step use. Play arms the machine, and 'time' messages received while the node plays advance
 * it through Step. The physics body does the actual moving, so Step sets a velocity, watches for
 * an end point being passed and then snaps to it.
 */
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"

#include "HuntGame/Objects/HuntGroundSort.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

SoyMilkLevelTimerModifier::SoyMilkLevelTimerModifier()
    : m_PickupState(kDone), m_StateTime(0.0f), m_bSinkStarted(false)
{
}

bool SoyMilkLevelTimerModifier::RegisterType()
{
    return RegisterGameObjectCreators<SoyMilkLevelTimerModifier>();
}

int SoyMilkLevelTimerModifier::HandleMessage(const TypeId* sender, const TypeId* message)
{
    const int handled = LevelTimerModifier::HandleMessage(sender, message);
    // m_State is the node's play state, separate from m_PickupState, which tracks the rise and
    // sink.
    if (message && *message == TypeId('t', 'i', 'm', 'e') && m_State == kSceneNodePlaying)
    {
        KestTimer* timer = GetBoundTimer();
        Step(timer ? timer->GetStep() : 0.0f);
    }
    return handled;
}

void SoyMilkLevelTimerModifier::Play()
{
    LevelTimerModifier::Play();
    MoveTo(m_HiddenPosition);
    m_RiseVelocity = Vector2(0.0f, kRiseSpeed);
    // No velocity is set here; the kStart case does that on the next step.
    m_PickupState = kStart;
}

void SoyMilkLevelTimerModifier::OnLevelEnter(World* world, Level* level)
{
    const Vector2 map(GetCentreX(), GetCentreY());
    MoveTo(map);
    // Taken while the object still stands at its map position, before it is lowered out of sight.
    m_YSortPosition = FindGroundSortPosition(this, GetCurrentPosition());
    LevelTimerModifier::OnLevelEnter(world, level);
    const float height = GetTopRight().y - GetBottomLeft().y;
    m_HiddenPosition = Vector2(map.x, map.y - height);
    MoveTo(m_HiddenPosition);
    // With a map y of 100 and a height of 80, the hidden y is 20 and the shown y is 20 + 60 = 80.
    m_ShownPosition = Vector2(map.x, m_HiddenPosition.y + 0.75f * height);
}

void SoyMilkLevelTimerModifier::Kill()
{
    LevelTimerModifier::Kill();
    // Sinking can begin partway up, because its end is found by position and not by elapsed time.
    m_PickupState = kStartSinking;
}

void SoyMilkLevelTimerModifier::Step(float dt)
{
    const Vector2 sinking(-m_RiseVelocity.x, -m_RiseVelocity.y);
    switch (m_PickupState)
    {
    case kStart:
        MoveTo(m_HiddenPosition);
        SetBodyVelocity(m_RiseVelocity);
        m_PickupState = kRising;
        // fall through
    case kRising:
        if (HasPassedPoint(GetCurrentPosition(), m_HiddenPosition, m_ShownPosition))
        {
            SetBodyVelocity(Vector2());
            MoveTo(m_ShownPosition);
            m_StateTime = 0.0f;
            m_PickupState = kUp;
        }
        return;
    case kUp:
        m_StateTime += dt;
        if (m_StateTime >= kUpTime)
            m_PickupState = kStartSinking;
        return;
    case kStartSinking:
        // A pickup whose destruction plays shows it before it goes down.
        if (!IsDestructionPlaying())
            SetBodyVelocity(sinking);
        m_bSinkStarted = false;
        m_StateTime = 0.0f;
        m_PickupState = kSinking;
        // fall through
    case kSinking:
        m_StateTime += dt;
        // The delayed start: m_bSinkStarted lets the velocity be set once, after more than
        // kSinkDelay seconds of the destruction playing.
        if (IsDestructionPlaying() && !m_bSinkStarted && m_StateTime > kSinkDelay)
        {
            SetBodyVelocity(sinking);
            m_bSinkStarted = true;
        }
        if (HasPassedPoint(GetCurrentPosition(), m_ShownPosition, m_HiddenPosition))
        {
            SetBodyVelocity(Vector2());
            MoveTo(m_HiddenPosition);
            Pause();
            // kDone lands in the default case, so further steps do nothing until Play or Kill sets
            // another state.
            m_PickupState = kDone;
        }
        return;
    default:
        return;
    }
}

void SoyMilkLevelTimerModifier::MoveTo(const Vector2& position)
{
    const float xy[2] = {position.x, position.y};
    SetPosition2D(xy);
}

void SoyMilkLevelTimerModifier::SetBodyVelocity(const Vector2& velocity)
{
    if (!HasBody())
        return;
    const float xy[2] = {velocity.x, velocity.y};
    m_BodyNode->SetLinearVelocity(xy);
}

Vector2 SoyMilkLevelTimerModifier::GetCurrentPosition()
{
    // The body's followers catch up with it on their own timer; the body itself is current.
    if (b2Body* body = GetBox2DBody())
        return Vector2(body->GetPosition().x * kPhysicsPixelsPerMetre, body->GetPosition().y * kPhysicsPixelsPerMetre);
    const float* position = GetWorldPosition();
    return Vector2(position[0], position[1]);
}

bool SoyMilkLevelTimerModifier::IsDestructionPlaying() const
{
    KestSceneNode* destruction = GetDestructionNode();
    return destruction && destruction->GetState() == kSceneNodePlaying;
}
