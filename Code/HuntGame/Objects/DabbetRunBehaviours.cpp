#include "HuntGame/Objects/DabbetRunBehaviours.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cstdlib>

namespace
{

// The direction triples the running rules pick from.
const int32_t kTripleA[3] = {kCompassNorth, kCompassNorthEast, kCompassEast};
const int32_t kTripleB[3] = {kCompassEast, kCompassSouthEast, kCompassSouth};
const int32_t kTripleC[3] = {kCompassSouth, kCompassSouthWest, kCompassWest};
const int32_t kTripleD[3] = {kCompassNorth, kCompassNorthWest, kCompassWest};
const int32_t kTripleE[3] = {kCompassNorthWest, kCompassNorth, kCompassNorthEast};
const int32_t kTripleF[3] = {kCompassSouthEast, kCompassSouth, kCompassSouthWest};
const int32_t kTripleG[3] = {kCompassNorthEast, kCompassEast, kCompassSouthEast};
const int32_t kTripleH[3] = {kCompassSouthWest, kCompassWest, kCompassNorthWest};

// A creature within this distance of a level end is near it.
const float kNearLevelEnd = 250.0f;
// Share of near-end tests that count.
const float kNearLevelEndChance = 0.75f;
// Creatures kept to the upper band turn once further below its top than this share of it.
const float kUpperBandShare = 0.33f;
// A wander turn takes East or West when a draw mod 101 is at most this (75 %).
const uint32_t kEastWestChance = 74;

/// rand() as a fraction of 2^31, in [0, 1).
float RandFraction()
{
    return float(std::rand()) * (1.0f / 2147483648.0f);
}

bool IsIn(int32_t direction, const int32_t* triple)
{
    return direction == triple[0] || direction == triple[1] || direction == triple[2];
}

} // namespace

// ---------------------------------------------------------------------------
// The running layer
// ---------------------------------------------------------------------------

DabbetRunningBehaviour::DabbetRunningBehaviour(bool chooseNext, bool wanderTurn)
    : m_bChooseNext(chooseNext), m_bWanderTurn(wanderTurn)
{
}

void DabbetRunningBehaviour::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                     bool restartBody, bool fixedRotation, bool faceVelocity)
{
    // The request parameter is not the running speed: each class runs at its own.
    (void)parameter;
    (void)ignoreGravity;
    (void)leaveGround;
    (void)mirrorBody;
    (void)restartBody;
    (void)fixedRotation;
    (void)faceVelocity;
    const float speed = GetSpeed();
    EnterAtSpeed(Vector2(speed, speed));
    UpdateAnimationSpeed();
}

float DabbetRunningBehaviour::GetWalkSpeed() const
{
    const CharacterDefinition* definition = m_Owner ? m_Owner->GetCharacterDefinition() : nullptr;
    return definition ? definition->m_WalkSpeed : 0.0f;
}

float DabbetRunningBehaviour::GetRunSpeed() const
{
    const CharacterDefinition* definition = m_Owner ? m_Owner->GetCharacterDefinition() : nullptr;
    return definition ? definition->m_RunSpeed : 0.0f;
}

float DabbetRunningBehaviour::GetSprintSpeed() const
{
    const CharacterDefinition* definition = m_Owner ? m_Owner->GetCharacterDefinition() : nullptr;
    return definition ? definition->m_SprintSpeed : 0.0f;
}

void DabbetRunningBehaviour::UpdateAnimationSpeed()
{
    KestSpriteHandle* sprite = GetBodySprite();
    SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr;
    const float speed = GetSpeed();
    // Without a speed there is no cycle to pace.
    if (!sheet || !(speed > 0.0f))
        return;
    sprite->SetAnimationSpeed(GetWalkSpeed() * sheet->AnimationSpeed / speed);
}

void DabbetRunningBehaviour::KeepDirection()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (hunt && hunt->GetDirection() != kCompassInvalid)
    {
        m_Direction = hunt->GetDirection();
        return;
    }
    // The hunt spawn point's "CompassDirection" comes between these once that spawn point
    // joins the game.
    m_Direction = int32_t(KestRandom::Next() % kCompassNum);
}

bool DabbetRunningBehaviour::IsKeptToUpperBand() const
{
    return false;
}

bool DabbetRunningBehaviour::IsAtLastFrame() const
{
    KestSpriteHandle* sprite = GetBodySprite();
    if (!sprite)
        return true;
    SpriteInfo* sheet = sprite->GetSheet();
    const int32_t last = (!sheet || sprite->GetFrameStep() == -1) ? 0 : sheet->NumberOfFrames - 1;
    return sprite->GetCurrentFrame() == last;
}

bool DabbetRunningBehaviour::Pick(const int32_t* candidates, int32_t count, int32_t* picked) const
{
    int32_t usable[kCompassNum];
    int32_t usableCount = 0;
    for (int32_t i = 0; i < count && usableCount < kCompassNum; ++i)
    {
        if (HasDirectionNode(candidates[i]))
            usable[usableCount++] = candidates[i];
    }
    if (usableCount == 0)
        return false;
    *picked = usable[KestRandom::Next() % uint32_t(usableCount)];
    return true;
}

bool DabbetRunningBehaviour::TryTriple(const int32_t* triple, bool resetAnimation, bool restartTimer)
{
    int32_t picked = kCompassInvalid;
    if (!Pick(triple, 3, &picked))
        return false;
    SetDirection(picked, false, resetAnimation, restartTimer);
    return true;
}

bool DabbetRunningBehaviour::TrySingle(int32_t direction, bool restartTimer)
{
    if (!HasDirectionNode(direction))
        return false;
    SetDirection(direction, false, false, restartTimer);
    return true;
}

bool DabbetRunningBehaviour::IsNearLevelEnd(Vector2* offset)
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    Level* level = GetGameObjectServices()->GetCurrentLevel();
    if (!hunt || !level)
        return false;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    level->GetWorldBounds(&top, &bottom, &left, &right);
    const float* position = hunt->GetWorldPosition();
    *offset = Vector2(0.5f * (left + right) - position[0], 0.5f * (top + bottom) - position[1]);
    const float leftEdge = position[0] + hunt->GetBottomLeft().x;
    const float rightEdge = position[0] + hunt->GetTopRight().x;
    if (leftEdge - left >= kNearLevelEnd && right - rightEdge >= kNearLevelEnd)
        return false;
    return RandFraction() <= kNearLevelEndChance;
}

bool DabbetRunningBehaviour::RunningUpdate(World* world)
{
    DabbetBehaviourBase::Update(world);
    if (HandleLevelEnd() != 1)
        return false;
    if (m_bWanderTurn)
        WanderTurn();
    if (m_bChooseNext && m_TimeLeft <= 0.0f && IsAtLastFrame())
        ChooseNextAction();
    return true;
}

void DabbetRunningBehaviour::ChooseNextAction()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    switch (KestRandom::Next() % 3)
    {
    case 0:
        if (!hunt->SwitchToKind(HuntKind::IdleEnter()) && !hunt->SwitchToKind(HuntKind::Idle()))
            hunt->SwitchToKind(HuntKind::Breathe());
        return;
    case 1:
        hunt->SwitchToKind(HuntKind::Breathe());
        return;
    default:
        break;
    }
    if (!hunt->IsInKind(HuntKind::Run()))
    {
        hunt->SwitchToKind(HuntKind::Run());
        return;
    }
    if (KestRandom::Next() & 1)
    {
        RestartTimer();
        return;
    }
    Vector2 offset;
    int32_t picked = kCompassInvalid;
    if (IsNearLevelEnd(&offset))
    {
        if (!Pick(offset.x > 0.0f ? kTripleG : kTripleH, 3, &picked))
            return;
    }
    else
    {
        if (m_AvailableCount == 0)
            return;
        const int32_t index = int32_t(KestRandom::Next() % uint32_t(m_AvailableCount));
        picked = m_AvailableDirections[index];
        if (picked == m_Direction)
            picked = m_AvailableDirections[(index + 1) % m_AvailableCount];
    }
    SetDirection(picked, false, false, true);
}

int DabbetRunningBehaviour::HandleLevelEnd()
{
    TurnBack();
    return 1;
}

void DabbetRunningBehaviour::TurnBack()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt || !(hunt->GetOffLevelTime() > GetLevelEndDelay()))
        return;
    if (hunt->IsOffLeft())
    {
        if (!IsIn(m_Direction, kTripleG))
            TryTriple(kTripleG, false, true);
    }
    else if (!IsIn(m_Direction, kTripleH))
    {
        TryTriple(kTripleH, false, true);
    }
}

void DabbetRunningBehaviour::WanderTurn()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    Level* level = hunt && IsKeptToUpperBand() ? GetGameObjectServices()->GetCurrentLevel() : nullptr;
    if (!level || !IsIn(m_Direction, kTripleF))
        return;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    level->GetWorldBounds(&top, &bottom, &left, &right);
    if (!(top - hunt->GetWorldPosition()[1] > kUpperBandShare * (top - bottom)))
        return;
    if (HasDirectionNode(kCompassEast) && HasDirectionNode(kCompassWest) && KestRandom::Next() % 101 <= kEastWestChance)
    {
        SetDirection((KestRandom::Next() & 1) ? kCompassWest : kCompassEast, false, false, true);
        return;
    }
    TryTriple(kTripleE, false, true);
}

bool DabbetRunningBehaviour::KeepContact(const PhysicsContactRecord& contact)
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return true;
    const Vector2& normal = contact.ownNormal;
    const Vector2 velocity = hunt->GetCharacterVelocity();
    const float e = FLT_EPSILON;
    // Only what the creature moves into turns it.
    const float n[2] = {normal.x, normal.y};
    const float v[2] = {velocity.x, velocity.y};
    for (int axis = 0; axis < 2; ++axis)
    {
        if (n[axis] > e && !(v[axis] > e))
            return false;
        if (n[axis] < -e && !(v[axis] < -e))
            return false;
    }
    const b2Fixture* other = contact.otherFixture ? contact.otherFixture->GetFixture() : nullptr;
    if (other && (other->GetFilterData().categoryBits & kCategoryCharacter))
        return true;
    TurnAway(normal);
    return false;
}

void DabbetRunningBehaviour::TurnAway(const Vector2& n)
{
    const float e = FLT_EPSILON;
    bool tested = false;
    bool near = false;
    Vector2 offset(0.0f, 0.0f);
    // The near-end test draws from rand(): only the rows that ask for it run it, once.
    auto isNear = [&]() {
        if (!tested)
        {
            near = IsNearLevelEnd(&offset);
            tested = true;
        }
        return near;
    };

    if (n.x > e)
    {
        if (n.y > e)
        {
            if (isNear() && offset.x > 0.0f ? TrySingle(kCompassSouth, false) : TryTriple(kTripleC, false, false))
                return;
        }
        else if (n.y >= -e)
        {
            if ((!isNear() || offset.x < 0.0f) && TryTriple(kTripleH, false, false))
                return;
            if (TrySingle(kCompassNorth, false) || TrySingle(kCompassSouth, false))
                return;
        }
        else if (isNear() && offset.x > 0.0f ? TrySingle(kCompassNorth, false) : TryTriple(kTripleD, false, false))
        {
            return;
        }
    }
    else if (n.x < -e)
    {
        if (n.y > e)
        {
            if (isNear() && offset.x < 0.0f ? TrySingle(kCompassSouth, false) : TryTriple(kTripleB, false, false))
                return;
        }
        else if (n.y >= -e)
        {
            if ((!isNear() || offset.x > 0.0f) && TryTriple(kTripleG, false, false))
                return;
            if (TrySingle(kCompassNorth, false) || TrySingle(kCompassSouth, false))
                return;
        }
        else if (isNear() && offset.x < 0.0f ? TrySingle(kCompassNorth, false) : TryTriple(kTripleA, false, false))
        {
            return;
        }
    }

    if (n.y > e)
    {
        if (isNear())
        {
            const bool east = offset.x > 0.0f;
            if (!TrySingle(east ? kCompassEast : kCompassWest, false))
                TrySingle(east ? kCompassSouthEast : kCompassSouthWest, false);
            return;
        }
        if (!TryTriple(kTripleF, false, false) && !TrySingle(kCompassEast, false))
            TrySingle(kCompassWest, false);
    }
    else if (n.y < -e)
    {
        if (isNear())
        {
            const bool east = offset.x > 0.0f;
            if (!TrySingle(east ? kCompassEast : kCompassWest, false))
                TrySingle(east ? kCompassNorthEast : kCompassNorthWest, false);
            return;
        }
        if (!TryTriple(kTripleE, false, false) && !TrySingle(kCompassEast, false))
            TrySingle(kCompassWest, false);
    }
}

// ---------------------------------------------------------------------------
// The four-legged creatures' running classes
// ---------------------------------------------------------------------------

float DabbetRun::GetDuration()
{
    return 2.0f + 2.0f * RandFraction();
}

void DabbetRunPanic::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                             bool restartBody, bool fixedRotation, bool faceVelocity)
{
    if (!GetHuntOwner())
        return;
    DabbetRunningBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                    faceVelocity);
}

void DabbetRunPanic::ChooseDirection()
{
    if (DabbetHunterGameCharacter* hunt = GetHuntOwner())
        m_Direction = hunt->GetDirection();
}
