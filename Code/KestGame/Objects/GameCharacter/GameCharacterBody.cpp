// The character's body: named fixtures, directional sensors, the pre-solve filter, ground
// contacts, motion and the joint by which one character carries another.

#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{

// CreateCharacterBody builds the Box2D body, hangs the character under the body's follower node,
// caches the named fixtures and then adds the sensors, whose placement reads those cached
// fixtures. From then on the contact callbacks feed two separate stores: begin and end events keep
// per-direction maps of what the sensors touch, while the pre-solve step decides whether a contact
// holds and keeps the ground contacts and the released contacts. Those two sets drive m_bGrounded;
// CountDownContacts ages them, and SetGrounded(false) empties both. Motion builds on the ground
// contacts, because SetVelocity finds moving platforms through them. Lengths here are world pixels
// unless a value is read straight from a b2Body, which works in metres.
const char kBodyTag[] = "KestGame/Objects/GameCharacter";
const float kEpsilon = FLT_EPSILON;  // 1.1920929e-7
const int32_t kCollisionSolid = 2;
const int32_t kCollisionTopSurface = 4;
const int32_t kCollisionClimbable = 16;
const int32_t kFramesIgnoringEdge = 60;
const int32_t kFramesLeavingGround = 5;

// The order must match the BodyFixture enumerators, because FindBodyParts stores the fixture found
// under name i in slot i and the rest of the code reads that slot by enumerator. Swapping two
// names would swap two parts without any error.
const char* const kBodyFixtureNames[GameCharacter::kBodyFixtureCount] = {
    "BodyBox",          "FootCircleLeft",     "FootCircleCenter",    "FootCircleRight",
    "BodyBox2",         "FootCircleLeft2",    "FootCircleCenter2",   "FootCircleRight2",
    "AttacherHand",     "AttacherHandInitialAttach", "AttacherFoot", "RightHeadCircle",
    "RightTorsoCircle", "RightBodyCircle",    "RightThighCircle",    "RightSnorkelBubbleLocator",
    "LeftHeadCircle",   "LeftTorsoCircle",    "LeftBodyCircle",      "LeftThighCircle",
    "LeftSnorkelBubbleLocator",
};

// Each name is built the first time its index is asked for and then kept for the life of the
// program. The index is not checked, so it must lie in 0 to kBodyFixtureCount - 1.
const TypeName& BodyFixtureName(int index)
{
    static const TypeName* s_Names[GameCharacter::kBodyFixtureCount] = {};
    if (!s_Names[index])
        s_Names[index] = new TypeName(kBodyFixtureNames[index]);
    return *s_Names[index];
}

// The key is a function-local static, so it is built on the first call and not during static
// initialisation, where the order between source files is not fixed. The key functions below
// follow the same pattern.
const TypeName& KeyWallGrab()
{
    static const TypeName s_Key("WallGrab");
    return s_Key;
}
const TypeName& KeyWallFlip()
{
    static const TypeName s_Key("WallFlip");
    return s_Key;
}
const TypeName& KeyWallSlideDown()
{
    static const TypeName s_Key("WallSlideDown");
    return s_Key;
}
const TypeName& KeyWallScurry()
{
    static const TypeName s_Key("WallScurry");
    return s_Key;
}
const TypeName& KeyPropelBackwards()
{
    static const TypeName s_Key("PropelBackwards");
    return s_Key;
}
const TypeName& MechName()
{
    static const TypeName s_Name("Mech");
    return s_Name;
}

/// The probe length every character shares once the first one has probed (0: not yet).
float s_LedgeProbeLength = 0.0f;

/// The fixture's centre in world pixels.
Vector2 FixtureWorldCentre(const KestPhysicsFixture* fixture)
{
    b2Fixture* f = fixture ? fixture->GetFixture() : nullptr;
    if (!f)
        return Vector2(0.0f, 0.0f);
    // The fixture centre is local to its body, so the body transform has to rotate and move it
    // first; only the result is scaled from metres to pixels.
    const b2Vec2 at = b2Mul(f->GetBody()->GetTransform(), b2Vec2(fixture->GetCentreX(), fixture->GetCentreY()));
    return Vector2(at.x * kPhysicsPixelsPerMetre, at.y * kPhysicsPixelsPerMetre);
}

/// The game object that owns a fixture, or null.
GameObject* FixtureOwner(const KestPhysicsFixture* fixture)
{
    b2Fixture* f = fixture ? fixture->GetFixture() : nullptr;
    // This relies on the body's user data holding a GameObject pointer or zero. Anything else
    // stored there would be cast blindly.
    return f ? reinterpret_cast<GameObject*>(f->GetBody()->GetUserData().pointer) : nullptr;
}

int32_t CategoryBits(const KestPhysicsFixture* fixture)
{
    b2Fixture* f = fixture ? fixture->GetFixture() : nullptr;
    return f ? int32_t(f->GetFilterData().categoryBits) : 0;
}

/// The side radius of the sensor rows: 30 x the Box2D radius of the first usable circle.
float FootRadius(KestPhysicsFixture* first, KestPhysicsFixture* second)
{
    KestPhysicsFixture* both[2] = {first, second};
    for (KestPhysicsFixture* fixture : both)
    {
        // A circle in group -1 counts as switched off and is passed over, so the second circle can
        // stand in for the first. A radius of 0.5 m gives 15 pixels; with no usable circle the
        // result is 0 and the sensors are not inset.
        if (fixture && fixture->GetFixture() && fixture->AsCircleFixture() && fixture->GetGroupIndex() != -1)
            return fixture->GetFixture()->GetShape()->m_radius * kPhysicsPixelsPerMetre;
    }
    return 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// CharacterContactSet
// ---------------------------------------------------------------------------

bool CharacterContactSet::insert(const CharacterContact& contact)
{
    iterator at = std::lower_bound(begin(), end(), contact);
    if (at != end() && !(contact < *at))
        return false;
    // The position is kept as an index because moving to the heap changes what begin() points at.
    // The move preserves the order, so the index stays right on both paths.
    const size_t index = size_t(at - begin());
    if (!m_bOnHeap && m_Count == size_t(kReserved))
    {
        // One more than the places hold: every contact moves to the heap, for good.
        m_Heap.reserve(2 * size_t(kReserved));
        for (size_t i = 0; i < m_Count; ++i)
        {
            m_Heap.push_back(m_Places[i]);
            m_Places[i] = CharacterContact();
        }
        // The count describes the fixed places only. Once the heap is in use it stays 0, and the
        // vector's own size takes over.
        m_Count = 0;
        m_bOnHeap = true;
    }
    if (m_bOnHeap)
    {
        m_Heap.insert(m_Heap.begin() + std::ptrdiff_t(index), contact);
        return true;
    }
    // Shifting from the back keeps overlapping elements intact. It needs one free place after the
    // last element, which the move to the heap above guarantees.
    std::move_backward(m_Places + index, m_Places + m_Count, m_Places + m_Count + 1);
    m_Places[index] = contact;
    ++m_Count;
    return true;
}

// Returns the element after the erased one, so a loop can go on from the result without stepping.
// Earlier iterators must not be used afterwards, since the later elements have shifted down.
CharacterContactSet::iterator CharacterContactSet::erase(iterator position)
{
    const size_t index = size_t(position - begin());
    if (m_bOnHeap)
        return m_Heap.data() + (m_Heap.erase(m_Heap.begin() + std::ptrdiff_t(index)) - m_Heap.begin());
    std::move(m_Places + index + 1, m_Places + m_Count, m_Places + index);
    --m_Count;
    // The place left behind holds no weak reference.
    m_Places[m_Count] = CharacterContact();
    return m_Places + index;
}

// Emptying does not bring the set back to the fixed places: m_bOnHeap is left as it is, so a set
// that once grew keeps using its vector.
void CharacterContactSet::clear()
{
    m_Heap.clear();
    for (size_t i = 0; i < m_Count; ++i)
        m_Places[i] = CharacterContact();
    m_Count = 0;
}

CharacterContactSet::iterator CharacterContactSet::find(const CharacterContact& contact)
{
    // The lower bound is the first element not less than the one sought, so it is a match only if
    // the sought one is not less than it either.
    iterator at = std::lower_bound(begin(), end(), contact);
    return at != end() && !(contact < *at) ? at : end();
}

CharacterContactSet::const_iterator CharacterContactSet::find(const CharacterContact& contact) const
{
    const_iterator at = std::lower_bound(begin(), end(), contact);
    return at != end() && !(contact < *at) ? at : end();
}

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------

void GameCharacter::SetPosition2D(const float xy[2])
{
    // Contacts from the old place must not count at the new one, so the ground state is dropped
    // before the move. The character is grounded again when pre-solve next accepts a support.
    SetGrounded(false);
    if (HasBody())
        m_BodyNode->SetTransform(xy[0], xy[1], m_CurrentRotation * kDegreesToRadians);
    else
        KestSceneNode::SetPosition2D(xy);
}

Vector2 GameCharacter::GetBottomLeft()
{
    if (!m_CharacterDefinition)
        return Vector2(0.0f, 0.0f);
    // The bounds are ordered left, bottom, right, top, relative to the character's origin; the
    // other corner getters pick from the same four values. Without a definition they all collapse
    // to the origin.
    const float* b = m_CharacterDefinition->GetBody().m_SolidBounds;
    return Vector2(b[0], b[1]);
}

Vector2 GameCharacter::GetTopLeft()
{
    if (!m_CharacterDefinition)
        return Vector2(0.0f, 0.0f);
    const float* b = m_CharacterDefinition->GetBody().m_SolidBounds;
    return Vector2(b[0], b[3]);
}

Vector2 GameCharacter::GetTopRight()
{
    if (!m_CharacterDefinition)
        return Vector2(0.0f, 0.0f);
    const float* b = m_CharacterDefinition->GetBody().m_SolidBounds;
    return Vector2(b[2], b[3]);
}

Vector2 GameCharacter::GetBottomRight()
{
    if (!m_CharacterDefinition)
        return Vector2(0.0f, 0.0f);
    const float* b = m_CharacterDefinition->GetBody().m_SolidBounds;
    return Vector2(b[2], b[1]);
}

Vector2 GameCharacter::GetBottomCentre()
{
    if (!m_CharacterDefinition)
        return Vector2(0.0f, 0.0f);
    const float* b = m_CharacterDefinition->GetBody().m_SolidBounds;
    return Vector2((b[0] + b[2]) * 0.5f, b[1]);
}

Vector2 GameCharacter::GetCharacterWorldPosition()
{
    // The body is where the follower (and so the character) is once the followers are placed;
    // reading it directly does not wait for the physics timer.
    if (b2Body* body = GetBox2DBody())
        return Vector2(body->GetPosition().x * kPhysicsPixelsPerMetre, body->GetPosition().y * kPhysicsPixelsPerMetre);
    const float* p = GetWorldPosition();
    return Vector2(p[0], p[1]);
}

Vector2 GameCharacter::GetFrontTopCorner()
{
    const Vector2 p = GetCharacterWorldPosition();
    // Only the horizontal edge depends on facing: a positive facing takes the right bound and
    // anything else the left. GetRearTopCorner makes the opposite choice, so the two are always
    // one full width apart.
    const float x = m_Facing > 0 ? GetTopRight().x : GetBottomLeft().x;
    return Vector2(p.x + x, p.y + GetTopRight().y);
}

Vector2 GameCharacter::GetRearTopCorner()
{
    const Vector2 p = GetCharacterWorldPosition();
    const float x = m_Facing > 0 ? GetBottomLeft().x : GetTopRight().x;
    return Vector2(p.x + x, p.y + GetTopRight().y);
}

// The distance from the feet up to the origin. With a bottom bound of -40 it is 40, the height to
// add to a floor position so that the feet rest on it.
float GameCharacter::GetFootOffset()
{
    return -GetBottomLeft().y;
}

Vector2 GameCharacter::GetTopPosition()
{
    const Vector2 p = GetCharacterWorldPosition();
    return Vector2(p.x, p.y + GetTopRight().y);
}

bool GameCharacter::IsMovingFasterThan(float speed) const
{
    // Only horizontal displacement counts, in either direction, and a value equal to the limit is
    // not faster.
    return std::fabs(m_Displacement.x) > speed;
}

// ---------------------------------------------------------------------------
// Body creation and parts
// ---------------------------------------------------------------------------

void GameCharacter::CreateCharacterBody(const Vector2& position, SpawnPoint* spawnPoint)
{
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (!world)
        return;
    m_BodyPosition = position;
    if (spawnPoint && SpawnPointRaycastsOnSpawn())
    {
        Vector2 hit;
        GameObject* hitObject = nullptr;
        // The ray looks straight down for a floor to stand on. A hit at y = 100 with a foot offset
        // of 40 puts the origin at 140; if nothing is hit, the requested position stays.
        if (services->RayCastDefault(world, position, Vector2(0.0f, -10000.0f), &hit, &hitObject))
        {
            m_BodyPosition = hit;
            m_BodyPosition.y += GetFootOffset();
        }
    }
    if (m_CharacterDefinition && m_BodyNode)
        m_CharacterDefinition->GetBody().CreateBody(kBodyTag, world, m_BodyNode, this, m_BodyPosition);
    b2Body* body = GetBox2DBody();
    if (!body)
        return;

    PlaceUnderFollower();
    float* local = GetPosition();
    // The follower now supplies the world position, so the local x and y must be zero or the
    // offset would be applied twice. Only the depth is the character's own.
    SetPosition(0.0f, 0.0f, m_CharacterDefinition ? m_CharacterDefinition->m_ZDepth : local[2]);

    // The body starts switched off and without world gravity. It takes no part in the simulation
    // until it is activated, as WakeBody does.
    m_BodyNode->Deactivate(true);
    body->SetGravityScale(0.0f);
    // This has to come before the sensors are added, because their inset is read from the foot
    // circles cached here.
    FindBodyParts();
    if (m_CharacterDefinition && m_CharacterDefinition->m_bRequiresDirectionalSensors)
    {
        // The sensor maps are keyed by fixture pointers and directions of an earlier body, so they
        // are emptied before new sensors are registered.
        m_SensorDirections.clear();
        m_TouchingFixtures.clear();
        m_TouchingCategories.clear();
        AddDirectionalSensors();
    }
}

void GameCharacter::PlaceUnderFollower()
{
    KestPhysicsFollowerNode* follower = GetDynamicBody()->GetFollower(0);
    if (!follower || GetParent() == follower)
        return;
    if (!follower->GetParent())
    {
        // The follower takes the character's place.
        AttachToFollower(follower, true);
        return;
    }
    // Leaving the old parent may drop the last reference to the character. This one keeps it alive
    // until the follower has taken it.
    KestStrongRef<KestSceneNode> keep(this);
    SetParent(nullptr);
    if (follower->CanAddChild(this))
        follower->AddChild(this);
}

void GameCharacter::FindBodyParts()
{
    // All slots are emptied first, so without a body no slot is left pointing at a fixture of an
    // earlier one.
    for (int i = 0; i < kBodyFixtureCount; ++i)
        m_BodyFixtures[i].Reset();
    if (!HasBody())
        return;
    for (int i = 0; i < kBodyFixtureCount; ++i)
        m_BodyFixtures[i].Set(m_BodyNode->FindNamedFixture(BodyFixtureName(i).id));
}

bool GameCharacter::IsFootFixture(const KestPhysicsFixture* fixture) const
{
    if (!fixture)
        return false;
    const BodyFixture feet[6] = {kFootCircleLeft,  kFootCircleCenter,  kFootCircleRight,
                                 kFootCircleLeft2, kFootCircleCenter2, kFootCircleRight2};
    for (BodyFixture foot : feet)
    {
        if (m_BodyFixtures[foot].Get() == fixture)
            return true;
    }
    return false;
}

void GameCharacter::SelectFacingHitCircles()
{
    const BodyFixture right[4] = {kRightHeadCircle, kRightTorsoCircle, kRightBodyCircle, kRightThighCircle};
    const BodyFixture left[4] = {kLeftHeadCircle, kLeftTorsoCircle, kLeftBodyCircle, kLeftThighCircle};
    // Fixtures that share a negative group never collide with each other in Box2D, while group 0
    // leaves the decision to the category masks. The circles on the facing side get 0 and the
    // others -1; a facing other than 1 selects the left set.
    const int16_t rightGroup = m_Facing == 1 ? 0 : -1;
    const int16_t leftGroup = m_Facing == 1 ? -1 : 0;
    for (int i = 0; i < 4; ++i)
    {
        if (KestPhysicsFixture* fixture = m_BodyFixtures[right[i]].Get())
            fixture->SetGroupIndex(rightGroup);
        if (KestPhysicsFixture* fixture = m_BodyFixtures[left[i]].Get())
            fixture->SetGroupIndex(leftGroup);
    }
}

void GameCharacter::AddDirectionalSensors()
{
    // Half the width is used on both sides, so the sensors lie symmetrically about x = 0.
    const float w = (GetTopRight().x - GetBottomLeft().x) * 0.5f;
    const float top = GetTopRight().y;
    const float bottom = GetBottomLeft().y;
    const float rl = FootRadius(m_BodyFixtures[kFootCircleLeft].Get(), m_BodyFixtures[kFootCircleLeft2].Get());
    const float rr = FootRadius(m_BodyFixtures[kFootCircleRight].Get(), m_BodyFixtures[kFootCircleRight2].Get());
    const float step = 32.0f;

    struct Placement
    {
        float x;
        float y;
        float angle;
        int direction;
    };
    std::vector<Placement> placements;
    // Sides: the first sensor of a row sits at the edge, the others inside the foot circle.
    for (int side = 0; side < 2; ++side)
    {
        const bool right = side == 0;
        bool first = true;
        // Sensors are 32 pixels apart and the last is clamped to 1 pixel below the top. With
        // bottom -40 and top 40 the heights are -39, -7, 25 and then 57 clamped to 39. The limit
        // of top + 31 is just wide enough to let in that one clamped step, and the break ends the
        // row there.
        for (float y = bottom + 1.0f; y < top + 31.0f; y += step)
        {
            const float at = std::fmin(y, top - 1.0f);
            float x = right ? (first ? w : w - rr) : (first ? -w : -w + rl);
            placements.push_back({x, at, right ? kPi * 0.5f : kPi * 1.5f, right ? kSensorRight : kSensorLeft});
            first = false;
            if (at == top - 1.0f)
                break;
        }
    }
    // The top row is drawn in by the foot radius at each end. With w = 20 and both radii 8 it
    // starts at -11, and the next step, 21, is clamped to 11.
    for (float x = -w + 1.0f + rl; x < w + 31.0f - rr; x += step)
    {
        const float at = std::fmin(x, w - 1.0f - rr);
        placements.push_back({at, top, 0.0f, kSensorTop});
        if (at == w - 1.0f - rr)
            break;
    }
    // The bottom row spans the full width less 1 pixel at each end. With w = 20 the positions are
    // -19, 13 and then 45 clamped to 19.
    for (float x = -w + 1.0f; x < w + 31.0f; x += step)
    {
        const float at = std::fmin(x, w - 1.0f);
        placements.push_back({at, bottom, kPi, kSensorBottom});
        if (at == w - 1.0f)
            break;
    }

    // Both events are needed: begin adds a fixture to the touching map and end takes it out.
    // Without the end event a side would stay marked as touched.
    const int32_t events = (1 << kContactEventBeginContact) | (1 << kContactEventEndContact);
    for (const Placement& p : placements)
    {
        KestWeakRef<KestPhysicsFixture> made =
            m_BodyNode->CreateBoxFixture(p.x, p.y, 0.1f, 1.5f, p.angle, true, 0.2f, 0.0f, 0.0f, 0, events);
        KestPhysicsFixture* sensor = made.Get();
        if (!sensor || !sensor->GetFixture())
            continue;
        b2Filter filter;
        filter.categoryBits = uint16_t(kCategorySurfaceSensor);
        // The mask limits the sensors to handles, terrain and platforms. Group 0 makes these masks
        // decide, and the category is what OnBeginContact checks to recognise a sensor.
        filter.maskBits = uint16_t(kCategoryGameObjectHandle | kCategoryTerrain | kCategoryPlatform);
        filter.groupIndex = 0;
        sensor->GetFixture()->SetFilterData(filter);
        m_SensorDirections[sensor] = p.direction;
    }
}

// Returns -1 for a fixture that is not a directional sensor, which the contact callbacks use to
// leave early. The const_cast serves the map's key type only; the fixture is not changed.
int GameCharacter::GetSensorDirection(const KestPhysicsFixture* fixture) const
{
    std::map<KestPhysicsFixture*, int>::const_iterator found =
        m_SensorDirections.find(const_cast<KestPhysicsFixture*>(fixture));
    return found == m_SensorDirections.end() ? -1 : found->second;
}

void GameCharacter::DestroyFixture(KestPhysicsFixture* fixture)
{
    if (!fixture)
        return;
    // The pointer still serves as a map key and is handed to the services after the node has
    // destroyed the fixture, so this reference keeps the object alive until the end.
    KestStrongRef<KestPhysicsFixture> keep(fixture);
    if (m_BodyNode)
        m_BodyNode->DestroyFixture(fixture);
    // The map is keyed by raw address. A leftover entry could give a later fixture at the same
    // address a direction it does not have.
    m_SensorDirections.erase(fixture);
    for (std::map<int, std::map<KestPhysicsFixture*, KestWeakRef<KestPhysicsFixture>>>::iterator it =
             m_TouchingFixtures.begin();
         it != m_TouchingFixtures.end();)
    {
        it->second.erase(fixture);
        // A direction with nothing left is removed, because IsSensorTouching takes the mere
        // presence of an entry as contact on that side.
        if (it->second.empty())
            it = m_TouchingFixtures.erase(it);
        else
            ++it;
    }
    GameObjectServices* services = GetGameObjectServices();
    services->ForgetFixture(services->FindWorldState(), fixture);
}

void GameCharacter::DeactivateBody()
{
    if (m_BodyNode)
        m_BodyNode->Deactivate(true);
}

void GameCharacter::WakeBody()
{
    if (m_BodyNode)
        m_BodyNode->Activate();
    UpdatePickupMagnets();
}

void GameCharacter::RefreshBodyContacts()
{
    // A deactivated body stays off: the refresh only rebuilds the contacts of a live one.
    b2Body* body = GetBox2DBody();
    if (!body || !body->IsEnabled())
        return;
    b2World* world = body->GetWorld();
    // Box2D does not allow a body to be enabled or disabled while the world is stepping, so the
    // pair is queued. It must be off and then on; the other order would leave the body disabled.
    if (world->IsLocked())
    {
        KestPhysicsDeferEnable(world, body, false);
        KestPhysicsDeferEnable(world, body, true);
        return;
    }
    KestPhysicsRebuildContacts(body);
}

// ---------------------------------------------------------------------------
// Contacts
// ---------------------------------------------------------------------------

void GameCharacter::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture,
                                   KestPhysicsFixture* otherFixture, b2Contact* contact)
{
    (void)other;
    (void)contact;
    // Only the directional sensors are recorded here. Ground contacts are not taken from begin
    // events, because they need the contact normal that pre-solve supplies.
    if (!ownFixture || !otherFixture || (CategoryBits(ownFixture) & kCategorySurfaceSensor) == 0)
        return;
    const int direction = GetSensorDirection(ownFixture);
    if (direction < 0)
        return;
    m_TouchingFixtures[direction][otherFixture] = otherFixture;
    m_TouchingCategories[direction] |= CategoryBits(otherFixture);
}

void GameCharacter::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                 b2Contact* contact)
{
    (void)other;
    (void)contact;
    if (!ownFixture || !otherFixture)
        return;
    // This runs for whichever of the character's fixtures parted, before the sensor check below
    // can return. It also ends a released pair that was waiting for the two fixtures to separate.
    if ((otherFixture->GetCollisionTypeBits() & (kCollisionSolid | kCollisionTopSurface)) != 0)
        RemoveGroundContact(CharacterContact(ownFixture, otherFixture));

    const int direction = GetSensorDirection(ownFixture);
    if (direction < 0)
        return;
    std::map<int, std::map<KestPhysicsFixture*, KestWeakRef<KestPhysicsFixture>>>::iterator touching =
        m_TouchingFixtures.find(direction);
    if (touching == m_TouchingFixtures.end())
        return;
    touching->second.erase(otherFixture);
    if (touching->second.empty())
    {
        m_TouchingFixtures.erase(touching);
        m_TouchingCategories.erase(direction);
        return;
    }
    // The bits are gathered again from what still touches, not just cleared: with two terrain
    // fixtures on one side, the loss of one must leave the terrain bit set. A fixture that has
    // died adds 0.
    int32_t categories = 0;
    for (const auto& each : touching->second)
        categories |= CategoryBits(each.second.Get());
    m_TouchingCategories[direction] = categories;
}

void GameCharacter::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture,
                                   KestPhysicsFixture* otherFixture, b2Contact* contact)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
}

// Returns 1 to keep the contact and 0 to reject it. If there is no contact, no own fixture or no
// record, the contact is kept.
int GameCharacter::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                              b2Contact* contact, const b2Manifold* oldManifold)
{
    (void)other;
    (void)otherFixture;
    (void)oldManifold;
    if (!contact || !ownFixture)
        return 1;
    PhysicsContactRecord record;
    // Box2D gives no promise about which side is fixture A, so the record is told whether A is the
    // character's own and can present its normal from the character's view.
    if (!MakePhysicsContactRecord(contact, ownFixture->Wraps(contact->GetFixtureA()), &record))
        return 1;
    const bool keep = OnPreSolveContact(record);
    // The record is written back because the decision may have changed it, for example by zeroing
    // the tangent speed.
    ApplyPhysicsContactRecord(record);
    return keep ? 1 : 0;
}

bool GameCharacter::OnPreSolveContact(PhysicsContactRecord& record)
{
    KestPhysicsFixture* own = record.ownFixture;
    KestPhysicsFixture* other = record.otherFixture;
    if (!own || !other)
        return true;
    const int32_t otherBits = other->GetCollisionTypeBits();
    if ((otherBits & (kCollisionSolid | kCollisionTopSurface)) == 0)
        return true;

    // Foot circles count only while they exist and are in group 0. As soon as one does, the
    // character's other fixtures are refused floor contacts, so the feet alone carry it.
    const bool isFoot = IsFootFixture(own);
    bool footed = false;
    const BodyFixture feet[6] = {kFootCircleLeft,  kFootCircleCenter,  kFootCircleRight,
                                 kFootCircleLeft2, kFootCircleCenter2, kFootCircleRight2};
    for (BodyFixture foot : feet)
    {
        KestPhysicsFixture* fixture = m_BodyFixtures[foot].Get();
        if (fixture && fixture->AsCircleFixture() && fixture->GetFixture() && fixture->GetGroupIndex() == 0)
            footed = true;
    }

    const Vector2 n = record.otherNormal;  // from the other fixture towards the character
    // The other fixture lies under the character.
    const bool up = !(std::fabs(n.x) > std::fabs(n.y)) && n.y >= 0.0f;
    if (footed && up && !isFoot)
        return false;

    CharacterContact pair(own, other);
    // A released pair is ignored until its countdown ends or, at -1, until the fixtures part.
    // Otherwise a surface the character is passing through or has just left would catch it again.
    if (m_ReleasedContacts.count(pair))
        return false;

    // Flat means a normal that points straight up to within float precision. A slight slope or the
    // corner of a box does not qualify.
    const bool flat = std::fabs(n.y - 1.0f) <= kEpsilon;
    b2Body* body = GetBox2DBody();
    const float vy = body ? body->GetLinearVelocity().y : 0.0f;

    if (!m_GroundContacts.count(pair))
    {
        // A top surface holds only from above. It is refused if the normal is tilted or if the
        // character rises faster than 0.01 m/s.
        if ((otherBits & kCollisionTopSurface) != 0 && (!flat || vy > 0.01f))
        {
            if (up)
                return false;
            // Coming from the side or from below, the pair is remembered with countdown -1 so that
            // it stays ignored for the whole passage. A contact from above is refused for this
            // step only and judged afresh in the next.
            if (record.pointCount == 1 || record.pointCount == 2)
            {
                pair.pointCount = record.pointCount;
                pair.points[0] = record.points[0];
                pair.points[1] = record.points[1];
                pair.countdown = -1;
                m_ReleasedContacts.insert(pair);
            }
            return false;
        }
        // A support the character is leaving holds nothing up: without this, a jump from the
        // ground would land again in its first step, while its feet still touch the floor.
        b2Body* otherBody = other->GetFixture() ? other->GetFixture()->GetBody() : nullptr;
        // The speed is taken relative to the support. Rising at 3 m/s from a still floor gives 3
        // and is not a landing, while standing on a lift that rises at 3 m/s gives 0 and is.
        const float separating = vy - (otherBody ? otherBody->GetLinearVelocity().y : 0.0f);
        if (flat && !(up && separating > 0.01f))
        {
            pair.pointCount = record.pointCount;
            pair.points[0] = record.points[0];
            pair.points[1] = record.points[1];
            AddGroundContact(pair);
            record.tangentSpeed = 0.0f;
        }
    }
    // The lookup is repeated because the pair may have been added just above. A pair already held
    // whose normal is no longer flat, as when a foot rolls over a corner, stops being support.
    if (m_GroundContacts.count(pair))
    {
        if (flat)
            record.tangentSpeed = 0.0f;
        else
            RemoveGroundContact(pair);
    }

    const bool wall = std::fabs(n.x - 1.0f) <= kEpsilon || std::fabs(n.x + 1.0f) <= kEpsilon;
    // The wall decision is made only for a foot, in the air, against a vertical climbable face and
    // while moving sideways in the character's own frame.
    if ((otherBits & kCollisionClimbable) != 0 && !m_bGrounded && isFoot && wall &&
        std::fabs(GetCharacterVelocity().x) > kEpsilon)
        DecideWall();

    // A foot keeps only level floors and upright walls. A normal of (0.6, 0.8) is refused, so a
    // corner cannot push the foot aside, while (1, 0) is kept.
    if (!flat && isFoot && !wall)
        return false;
    return true;
}

void GameCharacter::DecideWall()
{
    bool wallAhead = false;
    bool ledgeFound = false;
    Vector2 ledge;
    // The probe reports a wall or a ledge, never both. A wall that may not be grabbed therefore
    // ends at the ledge check below without a request.
    ProbeLedge(&wallAhead, &ledgeFound, &ledge);
    wallAhead = wallAhead && GetGameObjectServices()->AllowsWallGrab() != 0;
    const bool free =
        !IsInBehaviourKey(KeyWallGrab()) && !IsInBehaviourKey(KeyWallSlideDown()) && !IsInBehaviourKey(KeyWallScurry());
    const bool propelling = IsSwitchPending(KeyPropelBackwards());
    CharacterDefinition* definition = m_CharacterDefinition;
    const bool canGrab = definition && definition->CanAffordBehaviour(KeyWallGrab().id, m_Energy);
    if (wallAhead && canGrab)
    {
        if (free && !propelling)
            RequestCharacterState(KeyWallGrab(), GetCharacterVelocity());
        // Returns even if no request was made, so a wall that can be grabbed never turns into a
        // flip while the character is already on it or about to propel.
        return;
    }
    if (!ledgeFound)
        return;
    if (definition && definition->CanAffordBehaviour(KeyWallFlip().id, m_Energy))
    {
        if (!IsInBehaviourKey(KeyWallFlip()))
        {
            // The target is set first, so it is in place by the time the state request is handled.
            SetClimbTarget(ledge);
            RequestCharacterState(KeyWallFlip(), GetCharacterVelocity());
        }
    }
    else if (free && !propelling)
    {
        RequestCharacterState(KeyWallGrab(), GetCharacterVelocity());
    }
}

// The combined category bits give a quick refusal before any fixture is looked at. With solidOnly,
// at least one live fixture on that side must also have the solid type bit.
bool GameCharacter::IsSensorTouching(uint32_t categoryMask, int direction, bool solidOnly) const
{
    std::map<int, std::map<KestPhysicsFixture*, KestWeakRef<KestPhysicsFixture>>>::const_iterator touching =
        m_TouchingFixtures.find(direction);
    if (touching == m_TouchingFixtures.end() || (categoryMask & uint32_t(GetTouchingCategories(direction))) == 0)
        return false;
    if (!solidOnly)
        return true;
    for (const auto& each : touching->second)
    {
        const KestPhysicsFixture* fixture = each.second.Get();
        if (fixture && (fixture->GetCollisionTypeBits() & kCollisionSolid) != 0)
            return true;
    }
    return false;
}

int32_t GameCharacter::GetTouchingCategories(int direction) const
{
    std::map<int, int32_t>::const_iterator found = m_TouchingCategories.find(direction);
    return found == m_TouchingCategories.end() ? 0 : found->second;
}

// ---------------------------------------------------------------------------
// Ground
// ---------------------------------------------------------------------------

void GameCharacter::SetGrounded(bool flag)
{
    if (flag)
    {
        m_bGrounded = true;
        // Landing usually comes through pre-solve, before the solver stops the fall, so the
        // velocity still shows the impact. A fall at -30 shakes the camera and one at -20 does
        // not.
        if (m_bPlayerControlled && GetNameId().id == MechName().id && GetCharacterVelocity().y <= -25.0f)
        {
            CameraShake shake;
            shake.amplitude[0] = 3.0f;
            shake.amplitude[1] = 3.0f;
            shake.period[0] = 0.14f;
            shake.period[1] = 0.12f;
            shake.amplitudeStep[0] = -0.05f;
            shake.amplitudeStep[1] = -0.045f;
            shake.periodStep[0] = 0.002f;
            shake.periodStep[1] = 0.003f;
            shake.amplitudeFloor[0] = 3.5f;
            shake.amplitudeFloor[1] = 3.5f;
            shake.elapsed = 0.0f;
            GetGameObjectServices()->ShakeWorldCamera(shake);
        }
        return;
    }
    // The refresh comes before the sets are emptied, because end events it raises can reach
    // RemoveGroundContact and add released pairs. Clearing afterwards removes those too.
    RefreshBodyContacts();
    m_GroundContacts.clear();
    m_ReleasedContacts.clear();
    m_bGrounded = false;
}

bool GameCharacter::AddGroundContact(const CharacterContact& record)
{
    if (m_GroundContacts.count(record))
        return false;
    m_GroundContacts.insert(record);
    SetGrounded(true);
    // A new support cancels a pending departure; otherwise the old countdown would unground a
    // character that is standing again.
    m_LeaveGroundCountdown = -1;
    return true;
}

// Returns true if the pair was a ground contact. A released pair that waited at -1 is forgotten
// even when the result is false, which is how passing through a surface ends. While other supports
// remain, the ground state is unchanged.
bool GameCharacter::RemoveGroundContact(const CharacterContact& record)
{
    int32_t frames = kFramesIgnoringEdge;
    CharacterContactSet::iterator released = m_ReleasedContacts.find(record);
    if (released != m_ReleasedContacts.end())
    {
        // A running countdown is copied, so the other feet can be ignored for the same remaining
        // time. At -1 the pair is parting now, so its entry goes and the default of 60 applies.
        frames = released->countdown;
        if (frames == -1)
        {
            m_ReleasedContacts.erase(released);
            frames = kFramesIgnoringEdge;
        }
    }
    CharacterContactSet::iterator found = m_GroundContacts.find(record);
    if (found == m_GroundContacts.end())
        return false;
    m_GroundContacts.erase(found);
    if (!m_GroundContacts.empty())
        return true;

    // The last support went: beyond the edge of a box the character drops at once.
    KestPhysicsFixture* other = record.otherRef.Get();
    GameObject* owner = FixtureOwner(other);
    KestPhysicsBoxFixture* box = other ? other->AsBoxFixture() : nullptr;
    if (owner && owner->AsPhysicsObject() && box)
    {
        const float half = box->m_Width * 0.5f;
        const float h = FixtureWorldCentre(record.own).x;
        const float l = FixtureWorldCentre(other).x;
        // A box 100 wide centred at x = 200 spans 150 to 250. A fixture centred at 180 is still
        // over it and gets the short grace period; one at 260 is past the edge and drops at once.
        if (l - half < h && h < l + half)
        {
            m_LeaveGroundCountdown = kFramesLeavingGround;
            return true;
        }
        // The flag is cleared directly because SetGrounded(false) would also empty the released
        // set that is filled next, and would refresh the body's contacts.
        m_bGrounded = false;
        const BodyFixture feet[6] = {kFootCircleLeft,  kFootCircleCenter,  kFootCircleRight,
                                     kFootCircleLeft2, kFootCircleCenter2, kFootCircleRight2};
        for (BodyFixture foot : feet)
        {
            KestPhysicsFixture* fixture = m_BodyFixtures[foot].Get();
            if (!fixture)
                continue;
            CharacterContact ignored(fixture, other);
            // A foot that already ignores this box keeps its own countdown.
            if (m_ReleasedContacts.count(ignored))
                continue;
            ignored.countdown = frames;
            m_ReleasedContacts.insert(ignored);
        }
        return true;
    }
    // Support other than a physics object's box has no edge test, so the character stays grounded
    // for up to five countdown steps, which bridges a brief loss of contact between neighbouring
    // floor pieces.
    m_LeaveGroundCountdown = kFramesLeavingGround;
    return true;
}

bool GameCharacter::IsGroundContact(KestPhysicsFixture* own, KestPhysicsFixture* other) const
{
    return m_GroundContacts.count(CharacterContact(own, other)) != 0;
}

// Returns -2 if the pair is not released, -1 if it is ignored until it separates, and otherwise
// the remaining count.
int32_t GameCharacter::GetReleasedCountdown(KestPhysicsFixture* own, KestPhysicsFixture* other) const
{
    CharacterContactSet::const_iterator found = m_ReleasedContacts.find(CharacterContact(own, other));
    return found == m_ReleasedContacts.end() ? -2 : found->countdown;
}

void GameCharacter::CountDownContacts()
{
    // Set to 5, the countdown ungrounds the character on the fifth call. This is done before the
    // loop takes its iterator, because SetGrounded(false) empties the set the loop walks.
    if (m_LeaveGroundCountdown > 0)
    {
        const int32_t was = m_LeaveGroundCountdown--;
        if (was == 1)
            SetGrounded(false);
    }
    for (CharacterContactSet::iterator it = m_ReleasedContacts.begin(); it != m_ReleasedContacts.end();)
    {
        // Entries at -1 are skipped here and wait for the end of contact. An expired one is erased
        // and the loop goes on from the returned iterator, so no neighbour is missed.
        if (it->countdown > 0)
        {
            const int32_t was = it->countdown--;
            if (was == 1)
            {
                it = m_ReleasedContacts.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void GameCharacter::RecordGroundedPosition(const Vector2& position)
{
    const uint32_t n = m_PositionCount;
    // Once the ring is full, slot n % 16 holds the oldest position. If that equals the new one,
    // nothing is recorded, so the ring stops turning once a resting character has filled it.
    if (n > 15 && m_PositionRing[n % 16] == position)
        return;
    m_PositionRing[n % 16] = position;
    m_PositionCount = n + 1;
    // After the write, the next slot is the oldest. The 16th record goes into slot 15, the count
    // becomes 16 and slot 0 is taken, so a respawn uses a place from 15 records earlier and not
    // the spot just reached.
    if (m_PositionCount >= 16)
        m_RespawnPosition = m_PositionRing[m_PositionCount % 16];
}

// ---------------------------------------------------------------------------
// Ledges
// ---------------------------------------------------------------------------

float GameCharacter::GetLedgeProbeLength()
{
    return s_LedgeProbeLength;
}

void GameCharacter::ResetLedgeProbeLength()
{
    s_LedgeProbeLength = 0.0f;
}

// Returns true if either ray finds something. The first runs level from the top centre towards the
// facing side; only if it is clear does the second look down from its end for a ledge.
bool GameCharacter::ProbeLedge(bool* wallAhead, bool* ledgeFound, Vector2* ledgePoint)
{
    *wallAhead = false;
    *ledgeFound = false;
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (!world)
        return false;
    const Vector2 start = GetTopPosition();
    // Half the width plus 16 pixels, so 36 for a character 40 wide. The value then holds for every
    // character until ResetLedgeProbeLength sets it back to 0.
    if (s_LedgeProbeLength <= 0.0f)
        s_LedgeProbeLength = std::fabs(GetFrontTopCorner().x - GetRearTopCorner().x) * 0.5f + 16.0f;
    const float reach = float(m_Facing) * s_LedgeProbeLength;

    Vector2 hit;
    GameObject* hitObject = nullptr;
    if (services->RayCastDefault(world, start, Vector2(reach, 0.0f), &hit, &hitObject))
    {
        *wallAhead = true;
        return true;
    }
    hitObject = nullptr;
    if (services->RayCastDefault(world, Vector2(start.x + reach, start.y), Vector2(0.0f, -128.0f), &hit,
                                 &hitObject) &&
        hitObject)
    {
        // A body without a game object tells nothing about a ledge.
        const float* at = hitObject->GetWorldPosition();
        *ledgePoint = Vector2(at[0] - float(hitObject->GetDimensionsW()) * 0.5f + 16.0f,
                              at[1] + float(hitObject->GetDimensionsH()) * 0.5f);
        *ledgeFound = true;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Motion
// ---------------------------------------------------------------------------

void GameCharacter::ApplyImpulse(const Vector2& impulse)
{
    b2Body* body = GetBox2DBody();
    // Only a dynamic body responds to impulses. The impulse is given in pixel units and scaled
    // down to metres, and a sleeping body is woken.
    if (!body || body->GetType() != b2_dynamicBody)
        return;
    body->ApplyLinearImpulseToCenter(b2Vec2(impulse.x / kPhysicsPixelsPerMetre, impulse.y / kPhysicsPixelsPerMetre),
                                     true);
}

void GameCharacter::SetVelocity(const Vector2& velocity, bool blend, bool immediate)
{
    // Moving platforms: the distinct physics objects under the character that move.
    std::vector<GameObject*> platforms;
    for (const CharacterContact& contact : m_GroundContacts)
    {
        GameObject* owner = FixtureOwner(contact.otherRef.Get());
        if (!owner || !owner->AsPhysicsObject() || owner == this)
            continue;
        bool seen = false;
        // Several feet can rest on one platform. Each owner is taken once, or its velocity would
        // be added once per contact.
        for (GameObject* each : platforms)
            seen = seen || each == owner;
        if (!seen && owner->GetVelocity() != Vector2(0.0f, 0.0f))
            platforms.push_back(owner);
    }
    m_PlatformVelocity = Vector2(0.0f, 0.0f);
    m_DesiredVelocity = velocity;

    Vector2 u = velocity;
    // With immediate set the velocity applies at once, whatever blend or the current behaviour
    // says. Otherwise only a fraction of the gap is closed in this step.
    if (!immediate && (blend || (m_CurrentBehaviour && m_CurrentBehaviour->BlendsVelocity())))
    {
        const Vector2 c = GetCharacterVelocity();
        u = c + (velocity - c) * HalfLifeBlend(0.25f, GetTimerStep());
    }

    if (!platforms.empty())
    {
        // The sum starts at -50 vertically to press the character onto the platform. With a
        // platform at (30, 0) and a wanted velocity of (100, 0), the body gets (130, -50).
        Vector2 sum(0.0f, -50.0f);
        for (GameObject* platform : platforms)
            sum = sum + platform->GetVelocity();
        m_PlatformVelocity = sum;
        const float v[2] = {u.x + sum.x, u.y + sum.y};
        if (m_BodyNode)
            m_BodyNode->SetLinearVelocity(v);
        m_bOnMovingPlatform = true;
        return;
    }
    const float v[2] = {u.x, u.y};
    if (m_BodyNode)
        m_BodyNode->SetLinearVelocity(v);
    m_bOnMovingPlatform = false;
}

Vector2 GameCharacter::GetCharacterVelocity()
{
    if (!GetBox2DBody())
        return Vector2(0.0f, 0.0f);
    Vector2 v = m_BodyNode->GetLinearVelocity();
    // The platform share, including the downward press, is taken off again, so callers see the
    // character's own motion: (130, -50) less (30, -50) gives (100, 0).
    if (m_bOnMovingPlatform)
        v = v - m_PlatformVelocity;
    return v;
}

// ---------------------------------------------------------------------------
// Joints
// ---------------------------------------------------------------------------

void GameCharacter::AttachWithJoint(GameCharacter* other, bool lighten)
{
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (!world)
        return;
    b2Body* own = GetBox2DBody();
    b2Body* carried = other ? other->GetBox2DBody() : nullptr;
    // Without both bodies no joint can be made, and the mass stays as it is.
    if (!own || !carried || own == carried)
        return;
    // The mass is read before it is lightened, since it is needed both for undoing a failed
    // attempt and for ReleaseJoint.
    const float mass = own->GetMass();
    if (lighten)
    {
        b2MassData data;
        own->GetMassData(&data);
        // At 0.01 the character's own body hardly weighs on the partner it is joined to.
        data.mass = 0.01f;
        own->SetMassData(&data);
    }
    b2RevoluteJointDef definition;
    // Both local anchors come from the same world point, the partner's centre of mass, and the
    // reference angle is the present difference. The joint therefore starts out satisfied and does
    // not jerk the bodies together.
    const b2Vec2 anchor = carried->GetWorldCenter();
    definition.bodyA = own;
    definition.bodyB = carried;
    definition.localAnchorA = own->GetLocalPoint(anchor);
    definition.localAnchorB = carried->GetLocalPoint(anchor);
    definition.referenceAngle = carried->GetAngle() - own->GetAngle();
    definition.enableLimit = false;
    definition.enableMotor = false;
    // The joined bodies overlap or touch, so contacts between them are turned off; otherwise
    // collision would push against the joint.
    definition.collideConnected = false;
    // The physics world tells the owner when a body takes the joint with it.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(static_cast<GameObject*>(this));
    b2Joint* joint = services->CreateRevoluteJoint(world, definition);
    if (!joint)
    {
        // Nothing carries: the mass that was given up comes back.
        if (lighten)
        {
            b2MassData data;
            own->GetMassData(&data);
            data.mass = mass;
            own->SetMassData(&data);
        }
        return;
    }
    m_JointPartner.Set(other);
    m_Joint = joint;
    m_SavedMass = mass;
}

// Asks the services to destroy the joint and leaves m_Joint set; ReleaseJoint clears the pointer
// afterwards. Without a joint it does nothing.
void GameCharacter::DestroyJoint()
{
    if (!m_Joint)
        return;
    GameObjectServices* services = GetGameObjectServices();
    services->DestroyJoint(services->FindWorldState(), m_Joint);
}

// Pass false if the joint is already being destroyed elsewhere, so that it is only forgotten and
// not destroyed twice. The partner and pointer are cleared in both cases.
void GameCharacter::ReleaseJoint(bool destroy)
{
    b2Body* body = GetBox2DBody();
    // Only a mass that a joint took is given back (a body that never carried keeps its own).
    if (body && m_SavedMass > 0.0f)
    {
        b2MassData data;
        body->GetMassData(&data);
        data.mass = m_SavedMass;
        body->SetMassData(&data);
        // Zero marks the mass as given back, so a second release leaves the body's mass alone.
        m_SavedMass = 0.0f;
    }
    // This must come before m_Joint is cleared, because DestroyJoint reads the pointer and does
    // nothing when it is null.
    if (destroy)
        DestroyJoint();
    m_JointPartner.Reset();
    m_Joint = nullptr;
}
