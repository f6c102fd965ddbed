/*
 * Steers hunt creatures while they run. An update goes through RunningUpdate, which runs the base
 * step, deals with a creature outside the level, and, as the flags allow, wanders or picks the
 * next action once the timer is spent and the animation is at its last frame. Contacts take a
 * second path: GateContact settles the simple cases, and the rest make the creature turn. Both
 * paths meet in m_Direction and the timer, mostly through helpers that accept a direction only if
 * the creature has a node for it. A stampede returns to a fixed heading until it leaves the level,
 * while a charge aims by its place in the camera view until it can leap.
 */
#include "HuntGame/Objects/DabbetRunBehaviours.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

// The direction triples the running rules pick from.
const int32_t kTripleA[3] = {kCompassNorth, kCompassNorthEast, kCompassEast};
const int32_t kTripleB[3] = {kCompassEast, kCompassSouthEast, kCompassSouth};
const int32_t kTripleC[3] = {kCompassSouth, kCompassSouthWest, kCompassWest};
const int32_t kTripleD[3] = {kCompassNorth, kCompassNorthWest, kCompassWest};
const int32_t kTripleE[3] = {kCompassNorthWest, kCompassNorth, kCompassNorthEast};
// Besides being picked from, this triple is WanderTurn's test for a creature running down the
// level.
const int32_t kTripleF[3] = {kCompassSouthEast, kCompassSouth, kCompassSouthWest};
const int32_t kTripleG[3] = {kCompassNorthEast, kCompassEast, kCompassSouthEast};
// This triple and the one before it are also TurnBack's test for already heading inward, so their
// members must all point to one side.
const int32_t kTripleH[3] = {kCompassSouthWest, kCompassWest, kCompassNorthWest};

// A creature within this distance of a level end is near it.
const float kNearLevelEnd = 250.0f;
// Share of near-end tests that count.
const float kNearLevelEndChance = 0.75f;
// Creatures kept to the upper band turn once further below its top than this share of it.
const float kUpperBandShare = 0.33f;
// A wander turn takes East or West when a draw mod 101 is at most this (75 %).
const uint32_t kEastWestChance = 74;

// The box ahead that a stampede or a charge checks stands this far ahead of the body box.
const float kWayAheadDistance = 8.0f;
// Its filters: fixtures that collide with characters, of the solid categories.
const uint32_t kWayAheadMask = 32;
const uint32_t kWayAheadCategories = 2051;
// A charge leaps once inside this share of the view's width either side of its middle...
const float kLeapViewLeft = 0.15f;
const float kLeapViewRight = 0.85f;
// ... and in its lowest tenth.
const float kLeapViewBottom = 0.1f;
// The share of the view a charge runs South in; East or West of it the diagonals.
const float kChargeSouthLeft = 0.2f;
const float kChargeSouthRight = 0.8f;
// The screen the warning icon is placed on.
const float kScreenWidth = 480.0f;
// A position reaches this scale as a share of the camera view: a share of (0.5, 1) becomes (240,
// 320).
const float kScreenHeight = 320.0f;

const TypeName& NameWorldBounds()
{
    // Built on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static const TypeName s_Name("WorldBounds");
    return s_Name;
}

/// The world camera's view and the owner's point on it; false without a camera.
bool GetViewPoint(const Vector2& world, CameraBounds* view, Vector2* screen)
{
    GameObjectServices* services = GetGameObjectServices();
    KestCamera* camera = services->GetWorldCamera();
    // On failure screen is left as it was, so callers must test the answer before reading it.
    if (!camera || !camera->GetOrthographic(*view))
        return false;
    *screen = services->WorldToScreen(world);
    return true;
}

// Reads exactly three entries, so it must not be given a shorter list.
bool IsIn(int32_t direction, const int32_t* triple)
{
    return direction == triple[0] || direction == triple[1] || direction == triple[2];
}

} // namespace

float RandFraction()
{
    // The factor is 2 to the power -31, which spans 0 to 1 where RAND_MAX is 2147483647. The
    // highest draws round up in float, so 1.0 itself can come out and callers must allow for it.
    return float(std::rand()) * (1.0f / 2147483648.0f);
}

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
    // One speed serves both axes here, and the same GetSpeed() paces the animation afterwards, so
    // a class changes both by overriding that one method.
    const float speed = GetSpeed();
    EnterAtSpeed(Vector2(speed, speed));
    UpdateAnimationSpeed();
}

float DabbetRunningBehaviour::GetWalkSpeed() const
{
    // Without an owner or a definition the speed is 0. A class that runs at such a speed gets no
    // animation pacing, because UpdateAnimationSpeed returns before dividing by it.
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
    // The value falls as the speed rises: at walking speed the sheet's own value is set, and with
    // a walk of 100 and a run of 200 it is half of that.
    sprite->SetAnimationSpeed(GetWalkSpeed() * sheet->AnimationSpeed / speed);
}

// Tries three sources in order: the direction the owner already has, the one its spawn point
// gives, and last a random one. An owner already under way therefore keeps its course when the
// behaviour changes.
void DabbetRunningBehaviour::KeepDirection()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (hunt && hunt->GetDirection() != kCompassInvalid)
    {
        m_Direction = hunt->GetDirection();
        return;
    }
    const DabbetHunterSpawnPoint* spawn = GetHuntSpawnPoint();
    if (spawn && IsCompassDirection(spawn->m_CompassDirection))
    {
        m_Direction = spawn->m_CompassDirection;
        return;
    }
    // This draw covers the whole compass and is not checked against the creature's direction
    // nodes, unlike the draws made through Pick.
    m_Direction = int32_t(KestRandom::Next() % kCompassNum);
}

const DabbetHunterSpawnPoint* DabbetRunningBehaviour::GetHuntSpawnPoint() const
{
    GameCharacter* owner = GetOwner();
    // The exact type is compared before the static_cast, which would be undefined for another kind
    // of spawn point. Callers get null for those and must handle it.
    SpawnPoint* spawn = owner ? owner->GetSpawnPoint() : nullptr;
    return spawn && *spawn->GetType() == *DabbetHunterSpawnPoint::StaticType()
               ? static_cast<const DabbetHunterSpawnPoint*>(spawn)
               : nullptr;
}

bool DabbetRunningBehaviour::IsKeptToUpperBand() const
{
    const DabbetHunterSpawnPoint* spawn = GetHuntSpawnPoint();
    return spawn && spawn->m_bRestrictEnvironmentMovement;
}

// Lets a change of action wait for the end of an animation cycle. Without a sprite the answer is
// true, since otherwise the wait would never end.
bool DabbetRunningBehaviour::IsAtLastFrame() const
{
    KestSpriteHandle* sprite = GetBodySprite();
    if (!sprite)
        return true;
    SpriteInfo* sheet = sprite->GetSheet();
    // An animation stepping backwards ends on frame 0. For a sheet of 12 frames the last one is 11
    // forwards and 0 backwards.
    const int32_t last = (!sheet || sprite->GetFrameStep() == -1) ? 0 : sheet->NumberOfFrames - 1;
    return sprite->GetCurrentFrame() == last;
}

// Collects the candidates the creature has a node for and draws evenly among them. When none is
// usable it returns false, leaves picked untouched and makes no draw.
bool DabbetRunningBehaviour::Pick(const int32_t* candidates, int32_t count, int32_t* picked) const
{
    int32_t usable[kCompassNum];
    int32_t usableCount = 0;
    for (int32_t i = 0; i < count && usableCount < kCompassNum; ++i)
    {
        if (HasDirectionNode(candidates[i]))
            usable[usableCount++] = candidates[i];
    }
    // Must come before the draw, which would otherwise take a remainder by zero.
    if (usableCount == 0)
        return false;
    *picked = usable[KestRandom::Next() % uint32_t(usableCount)];
    return true;
}

// The answer says whether a direction was set, which lets TurnAway chain calls from the best
// choice down to the fallbacks.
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

// Answers whether a level end should influence the turn, and fills offset with the way from the
// creature to the middle of the level. A positive offset.x means the middle lies to the East.
// Offset is filled even when the answer is false, but not when the owner or the level is missing.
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
    // Measured from the edges of the body, not its centre. With a level starting at 0, a left edge
    // at 100 is near. A creature already outside has a negative distance and counts as near too.
    if (leftEdge - left >= kNearLevelEnd && right - rightEdge >= kNearLevelEnd)
        return false;
    // Reached only near an end, so creatures further in use up no rand() draw. About one time in
    // four the end is ignored.
    return RandFraction() <= kNearLevelEndChance;
}

bool DabbetRunningBehaviour::RunningUpdate(World* world)
{
    DabbetBehaviourBase::Update(world);
    // Any answer but 1 means the creature has left the hunt. Callers must then stop too, which is
    // why false is passed on.
    if (HandleLevelEnd() != 1)
        return false;
    if (m_bWanderTurn)
        WanderTurn();
    // Both conditions are needed: the timer sets the shortest run, and the frame test holds the
    // change back until the animation cycle is complete.
    if (m_bChooseNext && m_TimeLeft <= 0.0f && IsAtLastFrame())
        ChooseNextAction();
    return true;
}

// Gives equal chances to an idle rest, a breathing rest and running on.
void DabbetRunningBehaviour::ChooseNextAction()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    switch (KestRandom::Next() % 3)
    {
    case 0:
        // Each switch is tried only if the one before was refused: first the entry to the idle,
        // then the idle itself, then breathing.
        if (!hunt->SwitchToKind(HuntKind::IdleEnter()) && !hunt->SwitchToKind(HuntKind::Idle()))
            hunt->SwitchToKind(HuntKind::Breathe());
        return;
    case 1:
        hunt->SwitchToKind(HuntKind::Breathe());
        return;
    default:
        RunOnOrTurn(true);
        return;
    }
}

void DabbetRunningBehaviour::RunOnOrTurn(bool turnFromLevelEnd)
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    // A creature in another kind is first brought back to Run, and turns are left to a later
    // choice.
    if (!hunt->IsInKind(HuntKind::Run()))
    {
        hunt->SwitchToKind(HuntKind::Run());
        return;
    }
    // Half the time the creature keeps its direction for another stretch.
    if (KestRandom::Next() & 1)
    {
        RestartTimer();
        return;
    }
    Vector2 offset;
    int32_t picked = kCompassInvalid;
    if (turnFromLevelEnd && IsNearLevelEnd(&offset))
    {
        // Near an end the pick leads towards the middle: East of the creature for a positive
        // offset.x, otherwise West. If no direction is usable the timer is not restarted, so
        // RunningUpdate can choose again soon.
        if (!Pick(offset.x > 0.0f ? kTripleG : kTripleH, 3, &picked))
            return;
    }
    else if (!PickOtherAvailable(&picked))
    {
        return;
    }
    SetDirection(picked, false, false, true);
}

// Draws one of the available directions, and moves on to the next in the list if that is the
// current one. With a single available direction the current one comes back, so the result is not
// guaranteed to differ.
bool DabbetRunningBehaviour::PickOtherAvailable(int32_t* picked) const
{
    if (m_AvailableCount == 0)
        return false;
    const int32_t index = int32_t(KestRandom::Next() % uint32_t(m_AvailableCount));
    *picked = m_AvailableDirections[index];
    // The remainder wraps the list: with four directions and index 3 current, index 0 is taken.
    if (*picked == m_Direction)
        *picked = m_AvailableDirections[(index + 1) % m_AvailableCount];
    return true;
}

// The answer 1 lets RunningUpdate go on. An override returns something else once it has taken the
// creature out of play.
int DabbetRunningBehaviour::HandleLevelEnd()
{
    TurnBack();
    return 1;
}

void DabbetRunningBehaviour::TurnBack()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    // The creature may stay outside for the delay before it is turned, so brief steps over the
    // edge change nothing.
    if (!hunt || !(hunt->GetOffLevelTime() > GetLevelEndDelay()))
        return;
    if (hunt->IsOffLeft())
    {
        // A creature already heading inward is left alone. Without this test a new direction would
        // be drawn on each update until it was back inside.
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
    // The level stays null for creatures that are not kept to the upper band, so the single test
    // below covers a missing owner, a free creature and a missing level.
    Level* level = hunt && IsKeptToUpperBand() ? GetGameObjectServices()->GetCurrentLevel() : nullptr;
    if (!level || !IsIn(m_Direction, kTripleF))
        return;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    level->GetWorldBounds(&top, &bottom, &left, &right);
    // With a top of 300 and a bottom of 0 the band is 99 deep, so a creature heading down turns
    // once its position is below 201.
    if (!(top - hunt->GetWorldPosition()[1] > kUpperBandShare * (top - bottom)))
        return;
    // Both side directions must exist before the chance is drawn. Otherwise, or when the draw
    // fails, the turn goes upwards. Either result leaves the downward triple, so the turn is not
    // repeated on the next update.
    if (HasDirectionNode(kCompassEast) && HasDirectionNode(kCompassWest) && KestRandom::Next() % 101 <= kEastWestChance)
    {
        SetDirection((KestRandom::Next() & 1) ? kCompassWest : kCompassEast, false, false, true);
        return;
    }
    TryTriple(kTripleE, false, true);
}

// Sorts a contact for the KeepContact methods: 1 keeps it, 0 drops it, and -1 leaves it to the
// caller, which then turns the creature.
int DabbetRunningBehaviour::GateContact(const PhysicsContactRecord& contact)
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return 1;
    const Vector2& normal = contact.ownNormal;
    const Vector2 velocity = hunt->GetCharacterVelocity();
    const float e = FLT_EPSILON;
    // Only what the creature moves into turns it.
    const float n[2] = {normal.x, normal.y};
    const float v[2] = {velocity.x, velocity.y};
    for (int axis = 0; axis < 2; ++axis)
    {
        // The normal points from the creature towards the obstacle, so moving into it means a
        // velocity of the same sign. A normal of (1, 0) with velocity (-50, 0) is dropped. A
        // slanted normal needs both axes to agree.
        if (n[axis] > e && !(v[axis] > e))
            return 0;
        if (n[axis] < -e && !(v[axis] < -e))
            return 0;
    }
    const b2Fixture* other = contact.otherFixture ? contact.otherFixture->GetFixture() : nullptr;
    // Characters keep their contact and cause no turn.
    if (other && (other->GetFilterData().categoryBits & kCategoryCharacter))
        return 1;
    return -1;
}

bool DabbetRunningBehaviour::KeepContact(const PhysicsContactRecord& contact)
{
    const int gate = GateContact(contact);
    if (gate >= 0)
        return gate == 1;
    // The contact is dropped after the turn, so the new direction, not the collision, takes the
    // creature away from the obstacle.
    TurnAway(contact.ownNormal);
    return false;
}

// Tests a box of the body's size, shifted a short way along the direction. It answers 1 for
// blocked, 0 for free and -1 when there is no world or owner, so callers must not read the answer
// as a bool.
int DabbetRunningBehaviour::QueryWayAhead(World* world, int32_t direction, bool allowWorldBounds)
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!world || !hunt)
        return -1;
    const Vector2 low = hunt->GetBottomLeft();
    const Vector2 high = hunt->GetTopRight();
    const Vector2& unit = GetCompassVector(direction);
    const float* position = hunt->GetWorldPosition();
    // The corners are offsets from the position and need not be symmetrical, hence their mean is
    // added. At position (100, 50) with corners (-20, 0) and (20, 30) and a unit of (1, 0), the
    // centre is (108, 65).
    const Vector2 centre(position[0] + 0.5f * (low.x + high.x) + kWayAheadDistance * unit.x,
                         position[1] + 0.5f * (low.y + high.y) + kWayAheadDistance * unit.y);
    const Vector2 half(0.5f * (high.x - low.x), 0.5f * (high.y - low.y));
    std::vector<GameObject*> found;
    world->QueryBox(&found, Vector2(centre.x - half.x, centre.y - half.y), Vector2(centre.x + half.x, centre.y + half.y),
                    kWayAheadMask, kWayAheadCategories);
    if (found.empty())
        return 0;
    // The level's bounds are forgiven only when they are the sole object found. Anything else
    // beside them still blocks.
    if (allowWorldBounds && found.size() == 1 && found[0]->GetNameId().id == NameWorldBounds().id)
        return 0;
    return 1;
}

// Chooses a way off an obstacle lying in the direction of n. Directions leading away from it are
// tried first, then those along it, and near a level end the ones that lead further out are
// avoided. The timer is not restarted, so a bump does not put off the next choice.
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
            // An obstacle to the North-East leaves South to West. If the near end is the western
            // one, West would lead out of the level, so South alone is tried.
            if (isNear() && offset.x > 0.0f ? TrySingle(kCompassSouth, false) : TryTriple(kTripleC, false, false))
                return;
        }
        else if (n.y >= -e)
        {
            // Turning back West is skipped when the western end is near. The creature then slips
            // along the obstacle, North before South.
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
        // The mirror image of the branch above, for an obstacle to the West: the eastern
        // directions are preferred, unless the eastern end is near.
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

    // Reached by purely vertical normals, and by slanted ones for which nothing usable was found
    // above. A purely horizontal normal matches neither branch below and keeps its direction.
    if (n.y > e)
    {
        // Runs along the obstacle towards the middle of the level, and slants away from it if that
        // is not possible. It returns even when neither exists, since the general choice could
        // lead to the level end.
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
        // The same choice for an obstacle below, with the slants pointing up.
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
    // Gives 2 to 4 seconds: a fraction of 0.25 makes 2.5. Each call draws again, so two calls do
    // not give the same length.
    return 2.0f + 2.0f * RandFraction();
}

void DabbetRunPanic::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                             bool restartBody, bool fixedRotation, bool faceVelocity)
{
    // Without a hunt owner nothing is entered at all, neither speed nor animation pacing.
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

// ---------------------------------------------------------------------------
// Stampede
// ---------------------------------------------------------------------------

void DabbetStampede::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                             bool restartBody, bool fixedRotation, bool faceVelocity)
{
    // A herd heads where its spawn point points, West when it points nowhere.
    const DabbetHunterSpawnPoint* spawn = GetHuntSpawnPoint();
    // Set before the running entry, and read later by Update to end a detour, by HandleLevelEnd to
    // let the creature leave, and by KeepContact.
    m_Heading = spawn && IsCompassDirection(spawn->m_CompassDirection) ? spawn->m_CompassDirection
                                                                       : int32_t(kCompassWest);
    DabbetRunningBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                    faceVelocity);
}

bool DabbetStampede::CanSwitchTo(const TypeId& key) const
{
    // Compares codes and refuses just these two, so a stampeding creature can still be switched to
    // other kinds, its death among them.
    return key.code != HuntKind::RunPanic().id.code && key.code != HuntKind::ChargePlayer().id.code;
}

void DabbetStampede::Update(World* world)
{
    // False means HandleLevelEnd has deactivated the creature, so nothing more may be done with
    // it.
    if (!RunningUpdate(world))
        return;
    if (m_TimeLeft > 0.0f || !IsAtLastFrame())
        return;
    // Once a detour's time is over, the way along the heading is tested. If blocked, the present
    // direction gets another stretch. With no answer (-1) nothing changes and the next update asks
    // again. The level's bounds do not block, since a herd is meant to run out through them.
    const int ahead = QueryWayAhead(world, m_Heading, true);
    if (ahead == 0)
        SetDirection(m_Heading, false, false, true);
    else if (ahead == 1)
        RestartTimer();
}

int DabbetStampede::HandleLevelEnd()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt || !(hunt->GetOffLevelTime() > GetLevelEndDelay()))
        return 1;
    // Leaving counts on the side the heading points to: West on the left, East otherwise. With any
    // other heading the creature stays in play, and unlike other runners it is not turned back.
    const bool headingOut = hunt->IsOffLeft() ? m_Heading == kCompassWest : m_Heading == kCompassEast;
    if (!headingOut)
        return 1;
    hunt->Deactivate(true);
    return 0;
}

bool DabbetStampede::KeepContact(const PhysicsContactRecord& contact)
{
    const int gate = GateContact(contact);
    if (gate >= 0)
        return gate == 1;
    const b2Manifold* manifold = contact.contact ? contact.contact->GetManifold() : nullptr;
    if (!manifold)
        return false;
    const float e = FLT_EPSILON;
    const b2Vec2& m = manifold->localNormal;
    // The absolute value accepts either sign, because the manifold's normal may belong to either
    // of the two shapes. A hit on a side face sends the creature North or South, and Update brings
    // it back to its heading later.
    if (std::fabs(std::fabs(m.x) - 1.0f) <= e)
    {
        static const int32_t s_NorthSouth[2] = {kCompassNorth, kCompassSouth};
        int32_t picked = kCompassInvalid;
        if (Pick(s_NorthSouth, 2, &picked))
            SetDirection(picked, false, false, true);
    }
    else if (std::fabs(std::fabs(m.y) - 1.0f) <= e && m_Heading == kCompassWest && HasDirectionNode(kCompassWest))
    {
        // A hit on a top or bottom face matters just for a herd heading West, which is set back on
        // course. Others keep the direction they have.
        SetDirection(kCompassWest, false, false, true);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Charge
// ---------------------------------------------------------------------------

void DabbetChargePlayer::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    if (!GetHuntOwner())
        return;
    DabbetRunningBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                    faceVelocity);
}

// Aims by where the creature stands across the view. For a view from 100 to 500, a screen x of 140
// is a share of 0.1 and gives South-East, 300 gives South, and 460 gives South-West. Beyond the
// view it runs in sideways. Invalid means no camera, no owner or a blocked way.
int32_t DabbetChargePlayer::ComputeChargeDirection(World* world, bool pathTest)
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return kCompassInvalid;
    const float* position = hunt->GetWorldPosition();
    CameraBounds view;
    Vector2 screen;
    if (!GetViewPoint(Vector2(position[0], position[1]), &view, &screen))
        return kCompassInvalid;
    const float f = (screen.x - view.left) / (view.right - view.left);
    int32_t direction = kCompassInvalid;
    if (f >= kChargeSouthLeft && f <= kChargeSouthRight)
        direction = kCompassSouth;
    else if (f < 0.0f)
        direction = kCompassEast;
    else if (f >= 0.0f && f < kChargeSouthLeft)
        direction = kCompassSouthEast;
    else if (f > 1.0f)
        direction = kCompassWest;
    else if (f > kChargeSouthRight && f <= 1.0f)
        direction = kCompassSouthWest;
    // East and West are not tested for obstacles. An unanswered query (-1) does not count as
    // blocked.
    if (pathTest && (direction == kCompassSouthEast || direction == kCompassSouth || direction == kCompassSouthWest) &&
        QueryWayAhead(world, direction, false) == 1)
        return kCompassInvalid;
    return direction;
}

void DabbetChargePlayer::ChooseDirection()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    World* world = GetGameObjectServices()->FindWorldState();
    // The first call serves as the test of the way. If it fails, the creature keeps its present
    // direction instead of running into the obstacle.
    if (ComputeChargeDirection(world, true) == kCompassInvalid)
    {
        m_Direction = hunt->GetDirection();
        return;
    }
    m_Direction = ComputeChargeDirection(world, false);
}

void DabbetChargePlayer::Update(World* world)
{
    if (!RunningUpdate(world))
        return;
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    if (m_TimeLeft <= 0.0f)
    {
        const int32_t direction = ComputeChargeDirection(world, true);
        // With the way blocked or the aim unchanged, the timer is renewed without setting a
        // direction, so the next aim comes after another full duration.
        if (direction == kCompassInvalid || direction == m_Direction)
        {
            m_Duration = GetDuration();
            m_TimeLeft = m_Duration;
        }
        else
        {
            SetDirection(direction, false, false, true);
        }
    }

    const float* position = hunt->GetWorldPosition();
    CameraBounds view;
    Vector2 screen;
    // A view without width or height is refused here because the shares below divide by both.
    if (!GetViewPoint(Vector2(position[0], position[1]), &view, &screen) || view.right == view.left ||
        view.top == view.bottom)
        return;
    KestSceneNode& icon = hunt->GetWarningIcon();
    // Off screen the icon shows where the predator comes from.
    if (hunt->GetOnScreenTime() <= 0.0f)
    {
        // The icon follows a point half a body height above the position, not the position itself.
        const float halfHeight = 0.5f * (hunt->GetTopRight().y - hunt->GetBottomLeft().y);
        Vector2 top;
        CameraBounds unused;
        GetViewPoint(Vector2(position[0], position[1] + halfHeight), &unused, &top);
        // Clamping keeps the icon on the edge of the picture nearest the predator: at a share of
        // -0.3 it sits at 0, and at 1.4 it sits at the far edge.
        const float fx = std::min(std::max((top.x - view.left) / (view.right - view.left), 0.0f), 1.0f);
        const float fy = std::min(std::max((top.y - view.bottom) / (view.top - view.bottom), 0.0f), 1.0f);
        if (icon.GetState() == kSceneNodePaused)
            icon.Play();
        hunt->PlaceWarningIcon(Vector2(fx * kScreenWidth, fy * kScreenHeight), true);
    }
    else if (icon.GetState() == kSceneNodePlaying)
    {
        icon.Pause();
    }

    // These shares are not clamped, so a predator already below the view's lower edge also passes
    // the height test. A place at (0.5, 0.08) starts the leap, and (0.1, 0.08) is too far left.
    const float fx = (screen.x - view.left) / (view.right - view.left);
    const float fy = (screen.y - view.bottom) / (view.top - view.bottom);
    if (fx >= kLeapViewLeft && fx <= kLeapViewRight && fy <= kLeapViewBottom)
    {
        // The icon must be stopped before the switch, because the leap has its own update and this
        // one no longer runs to do it.
        if (icon.GetState() == kSceneNodePlaying)
            icon.Pause();
        hunt->SwitchToKind(HuntKind::JumpAtPlayer());
    }
}

bool DabbetChargePlayer::KeepContact(const PhysicsContactRecord& contact)
{
    const int gate = GateContact(contact);
    if (gate >= 0)
        return gate == 1;
    const b2Manifold* manifold = contact.contact ? contact.contact->GetManifold() : nullptr;
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!manifold || !hunt)
        return false;
    const float e = FLT_EPSILON;
    const b2Vec2& m = manifold->localNormal;
    // Against a side face the creature runs on South along the obstacle. The timer is left
    // running, so the next aim is not delayed.
    if (std::fabs(std::fabs(m.x) - 1.0f) <= e)
    {
        SetDirection(kCompassSouth, false, false, false);
    }
    else if (std::fabs(std::fabs(m.y) - 1.0f) <= e)
    {
        // Against a top or bottom face it goes round on the side nearer the middle of the view:
        // for a view from 0 to 480, a screen x of 100 gives East. The timer restarts, so the
        // detour lasts a full stretch before the next aim.
        const float* position = hunt->GetWorldPosition();
        CameraBounds view;
        Vector2 screen;
        if (GetViewPoint(Vector2(position[0], position[1]), &view, &screen))
            SetDirection(screen.x < 0.5f * (view.left + view.right) ? kCompassEast : kCompassWest, false, false, true);
    }
    return false;
}
