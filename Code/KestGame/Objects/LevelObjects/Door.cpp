/*
 * Runs a door as a state machine over a sprite, two sounds and a box body. BindSceneGraph finds
 * the sprite and sounds, Refresh builds the body and places the door, OnLevelEnter picks the
 * starting state, and each Update then calls StepDoor. The trigger, read through IsOpenWanted and
 * IsCloseWanted, moves the door between closed, opening, open and closing. Collision changes when
 * a resting state is settled, not when a movement starts.
 */
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <box2d/box2d.h>

#include <cmath>

namespace
{
const char* const kTag = "Code/DabbetHunter/KestGame/Objects/Door";
const TypeId kAnyType('?', '?', '?', '?');

// Index 0 is the string property; 1 to 6 must stay in the order of the switches array in
// VisitProperties.
const TypeName& DoorPropertyName(int index)
{
    static const TypeName s_Names[7] = {TypeName("ResourcePath"),    TypeName("TriggeredOpens"),
                                        TypeName("SnapOpen"),        TypeName("IsCollidable"),
                                        TypeName("AnimControlled"),  TypeName("AllowStateChangeAfterReachingDestination"),
                                        TypeName("HFlipped")};
    return s_Names[index];
}
}  // namespace

Door::Door()
    : TriggeredOpens(true), AnimControlled(false), AllowStateChangeAfterReachingDestination(true), SnapOpen(false),
      IsCollidable(true), HFlipped(false), m_DoorState(kStartClosed), m_bReachedDestination(false)
{
}

Door::~Door()
{
    m_DoorSprite.Reset();
    m_OpenSound.Reset();
    m_CloseSound.Reset();
}

void Door::VisitProperties(PropertyVisitor* visitor)
{
    KinematicPhysicsGameObject::VisitProperties(visitor);
    visitor->VisitString(&DoorPropertyName(0).id, "ResourcePath", "ResourcePath", &ResourcePath);
    bool* switches[6] = {&TriggeredOpens, &SnapOpen, &IsCollidable, &AnimControlled,
                         &AllowStateChangeAfterReachingDestination, &HFlipped};
    for (int i = 0; i < 6; ++i)
    {
        // Switch i pairs with name i + 1: i = 2 is IsCollidable under name 3. The final argument
        // of the visit is true only for HFlipped, at i = 5.
        const TypeName& name = DoorPropertyName(i + 1);
        visitor->VisitBool(&name.id, name.name.CStr(), name.name.CStr(), switches[i], *switches[i], i == 5);
    }
}

void Door::BindSceneGraph()
{
    KinematicPhysicsGameObject::BindSceneGraph();
    KestSceneNode* main = GetMainNode();
    if (!main)
        return;
    KestSpriteHandle* sprite = AsSpriteHandle(main->FindChild(TypeId('d', 'o', 'o', 'r'), 0, kAnyType));
    m_DoorSprite.Set(sprite);
    // The door takes the original size of frame 0, rounded to whole units. Refresh cuts the
    // collision box from these dimensions, so they have to be set before it runs.
    if (SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr)
        SetDimensions(int32_t(std::lround(KestSpriteResource::GetFrameWidth(sheet, 0, kFrameSizeOriginal))),
                      int32_t(std::lround(KestSpriteResource::GetFrameHeight(sheet, 0, kFrameSizeOriginal))));
    // The search is limited to this type because the casts below rely on getting sound nodes.
    static const TypeId sfx('s', 'f', 'x', ' ');
    m_OpenSound.Set(static_cast<KestSfxHandle*>(main->FindChild(TypeId('o', 'p', 'e', 'n'), 0, sfx)));
    m_CloseSound.Set(static_cast<KestSfxHandle*>(main->FindChild(TypeId('c', 'l', 'o', 's'), 0, sfx)));
}

int Door::Refresh(World* world, Level* level)
{
    const int result = KinematicPhysicsGameObject::Refresh(world, level);
    SetCategoryBits(kCategoryTerrain);
    b2World* physics = GetGameObjectServices()->GetPhysicsWorld(world);
    // Without a physics world or body node the door is neither placed nor flipped here.
    if (physics && m_BodyNode)
    {
        if (IsCollidable)
        {
            m_BodyNode->CreateBody(kTag, this, physics, m_CentreX, m_CentreY, m_CurrentRotation);
            // The box takes half extents around the body's centre: a 64 by 128 door passes 32 and
            // 64.
            KestWeakRef<KestPhysicsFixture> fixture = m_BodyNode->CreateBoxFixture(
                0.0f, 0.0f, float(m_DimensionsW) * 0.5f, float(m_DimensionsH) * 0.5f, 0.0f, false, 0.2f, 0.0f, 0.0f, 2, 0);
            if (KestPhysicsFixture* box = fixture.Get())
            {
                b2Filter filter;
                // In Box2D both sides must accept each other, so the listed categories must also
                // have terrain in their own masks. Group 0 leaves the decision to these bits.
                filter.categoryBits = kCategoryTerrain;
                filter.maskBits = kCategorySurfaceSensor | kCategoryCharacter | kCategoryProjectile | kCategoryVehicle;
                filter.groupIndex = 0;
                if (box->GetFixture())
                    box->GetFixture()->SetFilterData(filter);
            }
            // The body's follower carries the door (also when the definition had no body).
            AttachToFollower(GetKinematicBody()->GetFollower(0), false);
            // The follower already supplies the world position, so the local offset is zero; using
            // the centre here would apply it twice. A door without collision has no follower and
            // takes the centre directly.
            SetPosition(0.0f, 0.0f, 47.0f);
        }
        else
        {
            SetPosition(m_CentreX, m_CentreY, 47.0f);
        }
        if (HFlipped)
            SetScale(-1.0f, 1.0f);
    }
    return result;
}

void Door::OnLevelEnter(World* world, Level* level)
{
    KinematicPhysicsGameObject::OnLevelEnter(world, level);
    // A door that opens on its trigger starts closed; one that closes on its trigger starts open.
    m_DoorState = TriggeredOpens ? kStartClosed : kSnapOpen;
    m_bReachedDestination = false;
    // Stepping at once sets the pose and collision before the first Update.
    StepDoor();
}

int Door::Update(World* world, Level* level)
{
    KinematicPhysicsGameObject::Update(world, level);
    StepDoor();
    return 1;
}

// With TriggeredOpens a trigger value of 1 asks for open, without it 0 does. Any value other than
// 0 or 1 asks for neither opening nor closing, so the door keeps its course.
bool Door::IsOpenWanted() const
{
    const int t = IsTriggered();
    return (t == 1 && TriggeredOpens) || (t == 0 && !TriggeredOpens);
}

bool Door::IsCloseWanted() const
{
    const int t = IsTriggered();
    return (t == 0 && TriggeredOpens) || (t == 1 && !TriggeredOpens);
}

bool Door::IsAnimationRunning() const
{
    KestSpriteHandle* sprite = m_DoorSprite.Get();
    // Without a sprite this is false, so an animation-controlled door does not wait for an
    // animation it lacks.
    return sprite && sprite->GetAnimationStatus() == 1;
}

void Door::SetCollision(bool on)
{
    // Refresh creates no body for a door that is not collidable, so there is nothing to switch.
    if (!IsCollidable || !m_BodyNode)
        return;
    if (on)
        m_BodyNode->Activate();
    else
        m_BodyNode->Deactivate(true);
}

void Door::Snap()
{
    KestSpriteHandle* sprite = m_DoorSprite.Get();
    if (!sprite)
        return;
    sprite->Play();
    SpriteInfo* sheet = sprite->GetSheet();
    // Jumps to the last frame: with 12 frames that is frame 11.
    sprite->SetCurrentFrame(sheet ? sheet->NumberOfFrames - 1 : 0);
}

void Door::PlaySound(KestSfxHandle* sound)
{
    if (sound)
        sound->Play(0.0f, true);
}

// Advances by one state per call, except that the two starting states set up the pose and fall
// through to test the trigger in the same call.
void Door::StepDoor()
{
    KestSpriteHandle* sprite = m_DoorSprite.Get();
    switch (m_DoorState)
    {
    case kStartClosed:
        if (sprite)
        {
            sprite->SetPlaybackMode(0);
            sprite->Play();
            sprite->ResetFrame();
        }
        SetCollision(true);
        m_DoorState = kClosed;
        // fall through
    case kClosed:
        if (IsBlocked() || !IsOpenWanted())
            break;
        if (sprite)
        {
            sprite->SetPlaybackMode(0);
            sprite->RestartAnimation();
        }
        // Snapping skips the opening state and its sound; the collision is dropped on the next
        // step, in kSnapOpen.
        if (SnapOpen)
        {
            Snap();
            m_DoorState = kSnapOpen;
        }
        else
        {
            PlaySound(m_OpenSound.Get());
            m_DoorState = kOpening;
        }
        break;
    case kOpening:
        // With AnimControlled the door stays solid until the animation ends. Without it, opening
        // lasts a single step and the body goes while the sprite may still be moving.
        if (AnimControlled && IsAnimationRunning())
        {
            // Turning back midway changes only the playback mode, with no RestartAnimation as from
            // rest. The sprite cannot be null here, since IsAnimationRunning was true.
            if (IsCloseWanted())
            {
                sprite->SetPlaybackMode(2);
                m_DoorState = kClosing;
            }
            break;
        }
        SetCollision(false);
        // The destination is the state the trigger leads to: open with TriggeredOpens, closed
        // without it. The flag is therefore set here or in kClosing, never in both for one
        // setting.
        if (TriggeredOpens)
            m_bReachedDestination = true;
        m_DoorState = kOpen;
        break;
    case kSnapOpen:
        Snap();
        SetCollision(false);
        m_DoorState = kOpen;
        // fall through
    case kOpen:
        if (IsBlocked() || !IsCloseWanted())
            break;
        if (sprite)
        {
            sprite->SetPlaybackMode(2);
            sprite->RestartAnimation();
        }
        PlaySound(m_CloseSound.Get());
        // Collision stays off until closing has finished, so the doorway can still be passed
        // meanwhile.
        m_DoorState = kClosing;
        break;
    case kClosing:
        if (AnimControlled && IsAnimationRunning())
        {
            if (IsOpenWanted())
            {
                sprite->SetPlaybackMode(0);
                m_DoorState = kOpening;
            }
            break;
        }
        SetCollision(true);
        if (!TriggeredOpens)
            m_bReachedDestination = true;
        m_DoorState = kClosed;
        break;
    default:
        break;
    }
}
