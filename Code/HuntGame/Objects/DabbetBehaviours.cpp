/*
 * Moves the hunt's creatures in eight compass directions and keeps picture, body box and velocity
 * in step with facing and depth. BindSceneNodes takes the direction nodes out of the scene graph
 * and ShowDirection hangs the current one back, so binding must come before a turn. EnterAtSpeed
 * sets up direction, speed and timer; Update then turns creatures back at the band's edges and
 * applies velocity and scale. The direction is stored here and in the hunt character, and entry
 * and turns write both because GetVelocity reads the character's. Start-up registration builds the
 * shared kind names and registers the behaviour classes.
 */
#include "HuntGame/Objects/DabbetBehaviours.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetDogBirdBehaviours.h"
#include "HuntGame/Objects/DabbetPlantBehaviours.h"
#include "HuntGame/Objects/DabbetRestBehaviours.h"
#include "HuntGame/Objects/DabbetRunBehaviours.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------
// Compass
// ---------------------------------------------------------------------------

namespace
{

// The room a creature's picture keeps under the far line of its walks.
const float kFarLineMargin = 4.0f;
// A creature turns back this far over the top of Fire, Load and Gun (its last step may take it
// a few units further).
const float kNearLineMargin = 12.0f;

struct CompassRow
{
    const char* name;
    TypeId node;
    float degrees;  // the direction's angle from North, turning clockwise as negative
};

// The rows stand in the order of CompassDirection, because the enum's value is the index into this
// table and into the vectors built from it. A row moved on its own would give one direction the
// name, node and angle of another.
const CompassRow kCompassRows[kCompassNum] = {
    {"North", TypeId("nort"), 0.0f},        {"NorthEast", TypeId("neas"), -45.0f},
    {"East", TypeId("east"), -90.0f},       {"SouthEast", TypeId("seas"), -135.0f},
    {"South", TypeId("sout"), 180.0f},      {"SouthWest", TypeId("swes"), -225.0f},
    {"West", TypeId("west"), -270.0f},      {"NorthWest", TypeId("nwes"), -315.0f},
};

struct CompassTable
{
    CompassTable()
    {
        for (int i = 0; i < kCompassNum; ++i)
        {
            // The minus on the sine turns clockwise (negative) angles towards positive x. East at
            // -90 degrees gives (-sin(-90), cos(-90)) = (1, 0) and South at 180 gives (0, -1),
            // within the error of the fast functions.
            const float a = kCompassRows[i].degrees * kDegreesToRadians;
            vectors[i] = Vector2(-FastSin(a), FastCos(a));
        }
    }
    Vector2 vectors[kCompassNum];
};

const CompassTable& GetCompassTable()
{
    // Built on the first call, whoever makes it; later calls return the same object, so references
    // handed out by GetCompassVector stay good while the program runs.
    static const CompassTable s_Table;
    return s_Table;
}

// GetCompassVector returns a reference, so its answer for a value outside 0-7 needs an object that
// outlives the call.
const Vector2 kZeroVector(0.0f, 0.0f);

} // namespace

const Vector2& GetCompassVector(int32_t direction)
{
    return IsCompassDirection(direction) ? GetCompassTable().vectors[direction] : kZeroVector;
}

TypeId GetCompassNodeName(int32_t direction)
{
    return IsCompassDirection(direction) ? kCompassRows[direction].node : TypeId();
}

const char* GetCompassDirectionName(int32_t direction)
{
    if (IsCompassDirection(direction))
        return kCompassRows[direction].name;
    if (direction == kCompassNum)
        return "Num";
    if (direction == kCompassInvalid)
        return "Invalid";
    return nullptr;
}

int32_t FindCompassDirection(const char* name)
{
    if (!name)
        return kCompassInvalid;
    // The comparison is exact and case-sensitive: "SouthEast" gives 3, "southeast" gives
    // kCompassInvalid. "Num" gives 8, which is no real direction either, so a result must pass
    // IsCompassDirection before it is used as one; testing for kCompassInvalid alone would let 8
    // through.
    for (int32_t i = 0; i < kCompassNum; ++i)
    {
        if (std::strcmp(name, kCompassRows[i].name) == 0)
            return i;
    }
    return std::strcmp(name, "Num") == 0 ? int32_t(kCompassNum) : int32_t(kCompassInvalid);
}

bool InitialiseCompassTable()
{
    // The returned reference is dropped; the call is made for its side effect of building the
    // static table.
    GetCompassTable();
    return true;
}

// ---------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------

#define HUNT_KIND(Name)                                                                                                \
    const TypeName& Name()                                                                                             \
    {                                                                                                                  \
        static const TypeName s_Kind(#Name);                                                                           \
        return s_Kind;                                                                                                 \
    }

namespace HuntKind
{
// Each line defines one accessor whose kind text is the accessor's own name, so Run() holds the
// name "Run". Renaming an accessor therefore changes the kind's text and with it the id that
// callers compare.
HUNT_KIND(Run)
HUNT_KIND(RunPanic)
HUNT_KIND(Stampede)
HUNT_KIND(ChargePlayer)
HUNT_KIND(JumpAtPlayer)
HUNT_KIND(FallOffScreenDeath)
HUNT_KIND(Death)
HUNT_KIND(DeathEnter)
HUNT_KIND(Idle)
HUNT_KIND(Breathe)
HUNT_KIND(BreatheNoExit)
HUNT_KIND(PreJump)
HUNT_KIND(Jump)
HUNT_KIND(Fall)
HUNT_KIND(Plant)
HUNT_KIND(JumpOutOfGround)
HUNT_KIND(Pause)
HUNT_KIND(Peek)
HUNT_KIND(Hide)
HUNT_KIND(Look)
HUNT_KIND(IdleEnter)
HUNT_KIND(IdleExit)
HUNT_KIND(DeathFallEnter)
HUNT_KIND(DeathFall)
HUNT_KIND(DabbetPlayer)
HUNT_KIND(RunKnife)
} // namespace HuntKind

#undef HUNT_KIND

// ---------------------------------------------------------------------------
// DabbetBehaviourBase
// ---------------------------------------------------------------------------

namespace
{

// Counts the creature behaviours ever built; each takes the frame slot of its count.
uint32_t s_ConstructionCount = 0;

const TypeId kBodyNodeName("body");
const TypeId kShadowNodeName("shad");

/// The definition's body part "BodyBox" when it is a box or a circle, or null.
const PhysicsEntityDefinition* FindBodyBoxPart(const CharacterDefinition* definition)
{
    if (!definition)
        return nullptr;
    for (const PhysicsEntityDefinition* entity : definition->GetBody().GetEntities())
    {
        // The first match wins and null entries are skipped. A "BodyBox" of another shape is
        // passed over, because RebuildHitBox can make boxes and circles but nothing else.
        if (entity && entity->m_NameId.id == DabbetHunterGameCharacter::GetBodyBoxName().id &&
            (entity->m_Shape == kPhysicsShapeBox || entity->m_Shape == kPhysicsShapeCircle))
            return entity;
    }
    return nullptr;
}

/// Equal to within float rounding (sizes in pixels, centres in metres).
bool IsNearly(float value, float expected)
{
    // The tolerance is relative above 1 and absolute below it: an expected 200 allows a difference
    // of 0.002, an expected 0.5 allows 0.00001. Without the floor of 1, an expected 0 would demand
    // an exact match.
    return std::fabs(value - expected) <= 1e-5f * std::max(1.0f, std::fabs(expected));
}

/// The fixture already has the part's geometry at the scale: a rebuild would change nothing.
bool FixtureHasGeometry(KestPhysicsFixture* fixture, const PhysicsEntityDefinition& part, float scale)
{
    // The fixture keeps its centre in metres.
    if (!IsNearly(fixture->GetCentreX(), scale * part.m_OffsetX / kPhysicsPixelsPerMetre) ||
        !IsNearly(fixture->GetCentreY(), scale * part.m_OffsetY / kPhysicsPixelsPerMetre))
        return false;
    // The part's shape decides which cast is tried. A fixture of the other shape yields null and
    // so counts as different, which sends RebuildHitBox on to change it. Full widths and heights
    // are compared here, while the resize and create calls take halves.
    if (part.m_Shape == kPhysicsShapeBox)
    {
        const KestPhysicsBoxFixture* box = fixture->AsBoxFixture();
        return box && IsNearly(box->m_Width, scale * part.GetWidth()) && IsNearly(box->m_Height, scale * part.m_Height);
    }
    const KestPhysicsCircleFixture* circle = fixture->AsCircleFixture();
    return circle && IsNearly(circle->m_Radius, scale * part.GetRadius());
}

} // namespace

DabbetBehaviourBase::DabbetBehaviourBase()
    : m_Direction(kCompassEast),
      m_ShownDirection(-1),
      m_TimeLeft(0.0f),
      m_Duration(0.0f),
      m_SpriteScale(1.0f, 1.0f),
      m_Speed(0.0f, 0.0f),
      m_HitBoxScale(1.0f),
      m_FrameSlot(int32_t(s_ConstructionCount % kRebuildFrameSpread)),
      m_AvailableCount(0)
{
    // The slot was taken from the count in the initialiser list, before this step: the first
    // behaviour gets slot 0, the thirtieth slot 29 and the thirty-first slot 0 again.
    ++s_ConstructionCount;
    for (int32_t i = 0; i < kCompassNum; ++i)
        m_AvailableDirections[i] = kCompassInvalid;
}

DabbetBehaviourBase::~DabbetBehaviourBase()
{
}

void DabbetBehaviourBase::RestartFrameSlots()
{
    // Behaviours that already exist keep the slot they took when built; just those built from now
    // on count from 0.
    s_ConstructionCount = 0;
}

DabbetHunterGameCharacter* DabbetBehaviourBase::GetHuntOwner() const
{
    // The cast below relies on this type test. An owner of another type gives null, and callers
    // then take their fallback, such as a depth scale of 1 or a velocity of zero.
    if (!m_Owner || *m_Owner->GetType() != *DabbetHunterGameCharacter::StaticType())
        return nullptr;
    return static_cast<DabbetHunterGameCharacter*>(m_Owner);
}

float DabbetBehaviourBase::GetOwnerDepthScale() const
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    return hunt ? hunt->GetDepthScale() : 1.0f;
}

bool DabbetBehaviourBase::IsOwnerPredator() const
{
    const CharacterDefinition* definition = m_Owner ? m_Owner->GetCharacterDefinition() : nullptr;
    // The answer comes from the character's definition, not from the behaviour now running, so a
    // predator counts as one even while it is merely running or idling. No owner or no definition
    // means no predator.
    return definition && definition->HasBehaviour(HuntKind::ChargePlayer().id);
}

void DabbetBehaviourBase::OnEnter(const Vector2& speed, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                  bool restartBody, bool fixedRotation, bool faceVelocity)
{
    // A creature's entry is always the same; the character's request parameter is its speed.
    (void)ignoreGravity;
    (void)leaveGround;
    (void)mirrorBody;
    (void)restartBody;
    (void)fixedRotation;
    (void)faceVelocity;
    EnterAtSpeed(speed);
}

void DabbetBehaviourBase::EnterAtSpeed(const Vector2& speed)
{
    if (DabbetHunterGameCharacter* hunt = GetHuntOwner())
    {
        // The choice comes first because the entry velocity, the hunt character's direction and
        // the behaviour's facing all depend on it.
        ChooseDirection();
        if (!IsCompassDirection(m_Direction))
        {
            const char* className = KestStringRef::FindString(GetType()->code);
            KestLog(3, "%s: direction %d chosen on entry is none of the eight; the creature faces East",
                    className ? className : "DabbetBehaviourBase", int(m_Direction));
            m_Direction = kCompassEast;
        }
        m_Speed = speed;
        // The character must know the direction before movement starts, since GetVelocity reads it
        // from there and not from m_Direction.
        hunt->SetDirection(m_Direction);
        hunt->SetCreatureBehaviour(this);
        const float s = hunt->GetDepthScale();
        const Vector2& unit = GetCompassVector(m_Direction);
        // The velocity is unit vector times speed times depth scale: facing South at speeds (100,
        // 100) and scale 0.5 it is (0, -50). m_Speed itself stays unscaled, because Update applies
        // the depth scale afresh as the creature moves nearer or farther.
        behaviour::OnEnter(Vector2(s * unit.x * speed.x, s * unit.y * speed.y), true, false, false, true, true, true);
    }
    UpdateScale();

    // The list is packed from the front: with nodes for East and West alone it begins 2, 6 and the
    // count is 2. Entries from the count onwards may hold values of an earlier entry, so readers
    // must stay below the count.
    m_AvailableCount = 0;
    for (int32_t d = 0; d < kCompassNum; ++d)
    {
        if (m_DirectionNodes[d])
            m_AvailableDirections[m_AvailableCount++] = d;
    }
    RestartTimer();
}

void DabbetBehaviourBase::RestartTimer()
{
    // GetDuration is virtual and is asked once per restart, so a derived class may return a
    // different length each time; both fields take the same answer.
    m_Duration = GetDuration();
    m_TimeLeft = m_Duration;
}

void DabbetBehaviourBase::Update(World* world)
{
    behaviour::Update(world);
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;

    bool atTop = false;
    bool atBottom = false;
    GetBandContact(&atTop, &atBottom);
    // A creature already facing South is refused by SetDirection, so touching the top for many
    // frames turns it once and does not restart the timer in each of them.
    if (atTop)
        SetDirection(kCompassSouth, false, false, true);
    // Predators may leave through the bottom, towards the player.
    if (atBottom && !IsOwnerPredator())
        SetDirection(kCompassNorth, false, false, true);

    KestTimer* timer = owner->GetBoundTimer();
    // Without a bound timer the step is 0 and the countdown stands still. The value is not clamped
    // and may fall below zero; this class takes no action when it runs out. With the default
    // FLT_MAX duration an ordinary frame step is lost in rounding, so the time left does not
    // shrink.
    m_TimeLeft -= timer ? timer->GetStep() : 0.0f;

    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    const bool moving = hunt && IsMoving();
    const bool scaling = UpdatesScaleEachFrame();
    // Leaving here spares a behaviour that neither moves nor scales the level query for the depth
    // scale.
    if (!moving && !scaling)
        return;
    // The depth scale costs a level query: one a frame serves both.
    const float s = hunt ? hunt->GetDepthScale() : 1.0f;
    if (moving)
    {
        // GetVelocity is virtual and gives the speed at scale 1; the depth scale is applied here,
        // so an override must not include it.
        const Vector2 velocity = GetVelocity();
        owner->SetVelocity(Vector2(s * velocity.x, s * velocity.y), false, false);
    }
    if (scaling)
        ApplyScale(s);
}

bool DabbetBehaviourBase::SetDirection(int32_t direction, bool unused, bool resetAnimation, bool restartTimer)
{
    (void)unused;
    if (!IsCompassDirection(direction))
    {
        KestLog(3, "DabbetBehaviourBase::SetDirection: direction %d is none of the eight; ignored", int(direction));
        return false;
    }
    // Being asked for the current direction counts as a refusal, which keeps repeated requests
    // from restarting the animation or the timer. A direction without a bound node is refused
    // because there would be nothing to show for it.
    if (direction == m_Direction || !m_DirectionNodes[direction])
        return false;
    bool atTop = false;
    bool atBottom = false;
    GetBandContact(&atTop, &atBottom);
    // At the top South is the one turn accepted, even over SouthEast or SouthWest; at the bottom
    // it is North, except for predators, who may turn freely there. Nothing has been written yet,
    // so a refusal leaves the creature as it was.
    if (atTop && direction != kCompassSouth)
        return false;
    if (atBottom && direction != kCompassNorth && !IsOwnerPredator())
        return false;

    m_Direction = direction;
    // Both components take the same figure, as the unit vector picks the axis: 80 facing East
    // gives a velocity of about (80, 0). The speed passed on entry is lost at the first turn, and
    // a class that keeps the base GetSpeed of 0 stands still from then on.
    const float speed = GetSpeed();
    m_Speed = Vector2(speed, speed);
    if (DabbetHunterGameCharacter* hunt = GetHuntOwner())
        hunt->SetDirection(direction);
    // The picture is swapped before the scale is applied and the timer restarted, so a GetDuration
    // override already sees the new direction, speed and body sprite.
    ShowDirection(resetAnimation);
    UpdateScale();
    if (restartTimer)
        RestartTimer();
    return true;
}

Vector2 DabbetBehaviourBase::GetVelocity()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return Vector2(0.0f, 0.0f);
    // The result leaves out the depth scale, which Update multiplies in.
    const Vector2& unit = GetCompassVector(hunt->GetDirection());
    return Vector2(unit.x * m_Speed.x, unit.y * m_Speed.y);
}

void DabbetBehaviourBase::GetBandContact(bool* atTop, bool* atBottom) const
{
    *atTop = false;
    *atBottom = false;
    GameCharacter* owner = m_Owner;
    Level* level = owner ? GetGameObjectServices()->GetCurrentLevel() : nullptr;
    if (!level)
        return;
    // The band works from a box: a creature whose body fixture is missing or is a circle reports
    // no contact and is not turned back.
    KestPhysicsFixture* fixture = owner->GetBodyFixture(GameCharacter::kBodyBox);
    KestPhysicsBoxFixture* box = fixture ? fixture->AsBoxFixture() : nullptr;
    const b2Fixture* box2d = box ? box->GetFixture() : nullptr;
    // A creature whose body does not meet the terrain is never held in the band.
    if (!box2d || !(box2d->GetFilterData().maskBits & kCategoryTerrain))
        return;
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    level->GetWorldBounds(&top, &bottom, &left, &right);
    // The owner's position is in pixels but the fixture keeps its centre in metres, hence the
    // conversion before they are added. With a top of 600, a centre at 590 and a height of 40, the
    // box spans 570 to 610 and is at the top. A box wholly past the line, say 610 to 650, does not
    // straddle it and is not in contact.
    const float centre = owner->GetWorldPosition()[1] + box->GetCentreY() * kPhysicsPixelsPerMetre;
    const float low = centre - 0.5f * box->m_Height;
    const float high = centre + 0.5f * box->m_Height;
    *atTop = low < top && top < high;
    *atBottom = low < bottom && bottom < high;
    // Where the hunt's HUD shows, the far end of the band stops where the picture would reach
    // under the boxes along the top: from there, as at the band's top, only South is taken.
    KestSpriteHandle* body = m_BodySprite.Get();
    float farLine = 0.0f;
    // Index 4 is the picture's upper edge and index 1, used below, its lower edge. With the far
    // line at 400 the contact begins once the upper edge reaches 396.
    if (!*atTop && body && FindHuntFarLine(&farLine))
        *atTop = body->GetWorldBounds()[4] + kFarLineMargin >= farLine;
    // Likewise the near end stops where the picture would reach down among Fire, Load and Gun
    // along the bottom edge: from there only North is taken (a predator charging the hunter
    // still goes on down).
    float nearLine = 0.0f;
    // With the near line at 100 the contact begins once the picture's lower edge comes down to
    // 112.
    if (!*atBottom && body && FindHuntNearLine(&nearLine))
        *atBottom = body->GetWorldBounds()[1] - kNearLineMargin <= nearLine;
}

void DabbetBehaviourBase::BindSceneNodes()
{
    // Everything from an earlier binding is let go first, so after an early return below there are
    // no nodes, every turn is refused and nothing is shown.
    m_BodySprite.Reset();
    m_CurrentShadow.Reset();
    m_ShownDirection = -1;
    for (int32_t d = 0; d < kCompassNum; ++d)
    {
        m_DirectionNodes[d].Reset();
        m_BodySprites[d].Reset();
        m_ShadowSprites[d].Reset();
    }
    KestSceneNode* root = m_Owner ? m_Owner->GetSceneGraphRoot() : nullptr;
    // A root that is the owner itself is treated as no scene graph; the same test guards
    // ShowDirection and ApplyScale, which would otherwise rearrange or scale the character node.
    if (!root || root == m_Owner)
        return;
    for (int32_t d = 0; d < kCompassNum; ++d)
    {
        KestSceneNode* node = root->FindChild(kCompassRows[d].node, 0, TypeId());
        if (!node)
            continue;
        // Held here before it leaves the root, whose child list held it.
        m_DirectionNodes[d].Set(node);
        m_BodySprites[d].Set(AsSpriteHandle(node->FindChild(kBodyNodeName, 0, TypeId())));
        m_ShadowSprites[d].Set(AsSpriteHandle(node->FindChild(kShadowNodeName, 0, TypeId())));
        // Nodes leave the root paused, and from here the strong references keep them. Since the
        // search goes through the root's children, a node taken out is not found by another
        // binding unless it has been hung back.
        node->Pause();
        node->SetParent(nullptr);
    }
}

void DabbetBehaviourBase::ShowDirection(bool resetAnimation)
{
    GameCharacter* owner = m_Owner;
    KestSceneNode* root = owner ? owner->GetSceneGraphRoot() : nullptr;
    if (root && root != owner)
    {
        // The root is paused while its child is exchanged and played again afterwards, so the node
        // just attached starts along with the rest of the graph.
        root->Pause();
        // With nothing shown the index is -1, for which GetDirectionNode gives null. The parent is
        // checked as well, so a node that has since moved elsewhere is not pulled out of its new
        // place.
        if (KestSceneNode* shown = GetDirectionNode(m_ShownDirection))
        {
            if (shown->GetParent() == root)
                shown->SetParent(nullptr);
        }
        m_ShownDirection = -1;
        KestSceneNode* node = GetDirectionNode(m_Direction);
        if (node)
        {
            node->SetParent(root);
            // The direction counts as shown once the node really hangs under the root. Otherwise
            // the index stays -1, the current body and shadow become null and the owner's
            // hit-tested sprites are cleared.
            if (node->GetParent() == root)
                m_ShownDirection = m_Direction;
        }
        const bool shown = m_ShownDirection >= 0;
        m_BodySprite.Set(shown ? m_BodySprites[m_ShownDirection].Get() : nullptr);
        m_CurrentShadow.Set(shown ? m_ShadowSprites[m_ShownDirection].Get() : nullptr);
        root->Play();
        // The owner's hit-tested sprites are those of the direction shown.
        if (shown)
            owner->RebuildMaskedSprites(node);
        else
            owner->ClearMaskedSprites();
    }
    KestSpriteHandle* sprite = m_BodySprite.Get();
    if (!sprite)
        return;
    // The order matters: the frame is reset and the frame time adapted to the speed before the
    // animation restarts, so it restarts with both in place.
    if (resetAnimation)
        sprite->ResetFrame();
    UpdateAnimationSpeed();
    if (sprite->IsAutoAnimate())
        sprite->RestartAnimation();
}

void DabbetBehaviourBase::UpdateScale()
{
    ApplyScale(GetOwnerDepthScale());
}

// Scales the picture on each call but rebuilds the body box in one play frame out of 30: slot 7
// acts in frames 7, 37 and 67. Between those frames the box may lag slightly behind the picture.
void DabbetBehaviourBase::ApplyScale(float scale)
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    KestSceneNode* root = owner->GetSceneGraphRoot();
    if (root && root != owner)
        root->SetScale(scale * m_SpriteScale.x, scale * m_SpriteScale.y);
    // The hunt's own frames: the engine's count also holds every frame the loads took, as
    // many as the loader thread needed, and the loader enters the creatures while the main
    // thread moves it on.
    if (GetGameObjectServices()->GetPlayFrame() % kRebuildFrameSpread == m_FrameSlot)
        RebuildHitBox(scale);
}

// Returns true when the fixture was reshaped or replaced. The checks run first and the new fixture
// is made before the old one goes, so a refusal on the way leaves the creature with the hit box it
// had.
bool DabbetBehaviourBase::RebuildHitBox(float scale)
{
    GameCharacter* owner = m_Owner;
    KestPhysicsBaseBody* bodyNode = owner ? owner->GetBodyNode() : nullptr;
    b2Body* body = bodyNode ? bodyNode->GetBody() : nullptr;
    // Box2D's world is locked while it steps (this may be a contact callback).
    if (!body || body->GetWorld()->IsLocked())
        return false;
    KestPhysicsFixture* old = bodyNode->FindNamedFixture(DabbetHunterGameCharacter::GetBodyBoxName().id);
    b2Fixture* oldBox2d = old ? old->GetFixture() : nullptr;
    const PhysicsEntityDefinition* part = FindBodyBoxPart(owner->GetCharacterDefinition());
    if (!oldBox2d || !part)
        return false;
    // A level whose depth scales reach 0 or below would make a degenerate Box2D shape.
    if (!(scale > 0.0f) || !std::isfinite(scale))
    {
        KestLog(3, "Hunt character %s: depth scale %g leaves no hit box; the old one is kept",
                owner->GetNameId().name.CStr(), double(scale));
        return false;
    }
    // Nothing needs building, but the scale is still recorded; the answer is false because the
    // fixture stays untouched.
    if (FixtureHasGeometry(old, *part, scale))
    {
        m_HitBoxScale = scale;
        return false;
    }

    // Sizes are derived from the definition's part, not from the current fixture, so rounding does
    // not build up over many rebuilds. A part 100 wide and 60 high at scale 0.5 is passed as half
    // extents 25 and 15.
    const float x = scale * part->m_OffsetX;
    const float y = scale * part->m_OffsetY;
    // Reshaped in place when the fixture has the part's shape: the creature keeps its fixture
    // and contacts, and a steady hunt allocates nothing for it.
    const bool reshaped =
        part->m_Shape == kPhysicsShapeBox
            ? bodyNode->ResizeBoxFixture(old, x, y, scale * part->GetWidth() * 0.5f, scale * part->m_Height * 0.5f)
            : bodyNode->ResizeCircleFixture(old, x, y, scale * part->GetRadius());
    if (reshaped)
    {
        // The owner looks its body parts up again after a reshape as well as after a replacement,
        // so both paths end in the same state.
        owner->FindBodyParts();
        m_HitBoxScale = scale;
        return true;
    }

    // The old fixture's settings are copied out here because it is destroyed further down, and the
    // replacement should collide just as it did, including changes made since the creature was
    // created.
    const b2Filter filter = oldBox2d->GetFilterData();
    const float density = oldBox2d->GetDensity();
    const float friction = oldBox2d->GetFriction();
    const float restitution = oldBox2d->GetRestitution();
    const bool sensor = oldBox2d->IsSensor();
    const int32_t events = old->GetContactEvents();
    const int32_t types = old->GetCollisionTypeBits();
    // Made before the old one goes, so a refusal leaves the creature its hit box.
    KestWeakRef<KestPhysicsFixture> made =
        part->m_Shape == kPhysicsShapeBox
            ? bodyNode->CreateBoxFixture(x, y, scale * part->GetWidth() * 0.5f, scale * part->m_Height * 0.5f, 0.0f,
                                         sensor, friction, restitution, density, types, events)
            : bodyNode->CreateCircleFixture(x, y, scale * part->GetRadius(), 0.0f, sensor, friction, restitution,
                                            density, types, events);
    KestPhysicsFixture* fixture = made.Get();
    if (!fixture || !fixture->GetFixture())
        return false;
    // The filter is not among the creation arguments, so it is carried over separately.
    // GetBandContact reads its mask: without the terrain bit the creature would no longer be held
    // in the band.
    fixture->GetFixture()->SetFilterData(filter);
    // The old fixture goes before the new one is registered under the same name, so the two do not
    // share it. The old pointers must not be used after this call.
    owner->DestroyFixture(old);
    bodyNode->AddNamedFixture(part->m_NameId.id, part->m_NameId.name, fixture);
    owner->FindBodyParts();
    m_HitBoxScale = scale;
    return true;
}

// ---------------------------------------------------------------------------
// DabbetPlayerBehaviour
// ---------------------------------------------------------------------------

void DabbetPlayerBehaviour::OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                    bool restartBody, bool fixedRotation, bool faceVelocity)
{
    GameCharacter* owner = GetOwner();
    const CharacterDefinition* definition = owner ? owner->GetCharacterDefinition() : nullptr;
    // Either source is enough: a request that leaves gravity on is overruled by the definition,
    // while a request to ignore it holds whatever the definition says. The other arguments pass
    // through unchanged.
    const bool noGravity = ignoreGravity || (definition && definition->m_bAlwaysIgnoreGravity);
    behaviour::OnEnter(velocity, noGravity, leaveGround, mirrorBody, restartBody, fixedRotation, faceVelocity);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

const BehaviourRegistration kHuntBehaviours[] = {
    &RegisterBehaviourType<DabbetBehaviourBase>,
    &RegisterBehaviourType<DabbetPlayerBehaviour>,
    &RegisterBehaviourType<DabbetRun>,
    &RegisterBehaviourType<DabbetRunPanic>,
    &RegisterBehaviourType<DabbetStampede>,
    &RegisterBehaviourType<DabbetChargePlayer>,
    &RegisterBehaviourType<DabbetJumpAtPlayer>,
    &RegisterBehaviourType<DabbetFallOffScreenDeath>,
    &RegisterBehaviourType<DabbetDeath>,
    &RegisterBehaviourType<DabbetDeathEnter>,
    &RegisterBehaviourType<DabbetIdle>,
    &RegisterBehaviourType<DabbetBreathe>,
    &RegisterBehaviourType<DabbetBreatheNoExit>,
    &RegisterBehaviourType<CarrotRun>,
    &RegisterBehaviourType<CarrotStampede>,
    &RegisterBehaviourType<CarrotPreJump>,
    &RegisterBehaviourType<CarrotJump>,
    &RegisterBehaviourType<CarrotFall>,
    &RegisterBehaviourType<CarrotPlant>,
    &RegisterBehaviourType<CarrotJumpOutOfGround>,
    &RegisterBehaviourType<RunnerBeanRun>,
    &RegisterBehaviourType<RunnerBeanStampede>,
    &RegisterBehaviourType<RunnerBeanRunPanic>,
    &RegisterBehaviourType<RunnerBeanPause>,
    &RegisterBehaviourType<EggPlantRun>,
    &RegisterBehaviourType<EggPlantRunPanic>,
    &RegisterBehaviourType<EggPlantPeek>,
    &RegisterBehaviourType<EggPlantHide>,
    &RegisterBehaviourType<EggPlantLook>,
    &RegisterBehaviourType<DabbetDogRun>,
    &RegisterBehaviourType<DabbetDogIdle>,
    &RegisterBehaviourType<DabbetDogIdleEnter>,
    &RegisterBehaviourType<DabbetDogIdleExit>,
    &RegisterBehaviourType<DabbetDogBreathe>,
    &RegisterBehaviourType<DabbetDogDeath>,
    &RegisterBehaviourType<DabbetDogDeathEnter>,
    &RegisterBehaviourType<SeitanBirdFly>,
    &RegisterBehaviourType<SeitanBirdFlyPanic>,
    &RegisterBehaviourType<SeitanBirdStampede>,
    &RegisterBehaviourType<SeitanBirdDeathFallEnter>,
    &RegisterBehaviourType<SeitanBirdDeathFall>,
    &RegisterBehaviourType<SeitanBirdDeath>,
    nullptr,
};

bool RegisterHuntBehaviours()
{
    // The kinds the behaviours switch by are built here, at start-up, not in the first frame
    // that asks for one.
    const TypeName& (*const kinds[])() = {
        &HuntKind::Run,          &HuntKind::RunPanic,  &HuntKind::Stampede,           &HuntKind::ChargePlayer,
        &HuntKind::JumpAtPlayer, &HuntKind::Death,     &HuntKind::FallOffScreenDeath, &HuntKind::DeathEnter,
        &HuntKind::Idle,         &HuntKind::Breathe,   &HuntKind::BreatheNoExit,      &HuntKind::PreJump,
        &HuntKind::Jump,         &HuntKind::Fall,      &HuntKind::Plant,              &HuntKind::JumpOutOfGround,
        &HuntKind::Pause,        &HuntKind::Peek,      &HuntKind::Hide,               &HuntKind::Look,
        &HuntKind::IdleEnter,    &HuntKind::IdleExit,  &HuntKind::DeathFallEnter,     &HuntKind::DeathFall,
        &HuntKind::DabbetPlayer, &HuntKind::RunKnife,
    };
    // Calling an accessor once builds its static name; the result is not needed. A new kind left
    // out of the list still works, but is built at its first use during play.
    for (const TypeName& (*kind)() : kinds)
        kind();
    // The table has no count and is ended by its null row, so a new behaviour class must be listed
    // above that row.
    return RegisterBehaviourTypes(kHuntBehaviours);
}
