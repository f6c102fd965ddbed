/*
 * Carries out the leap of a predator at the hunter, the deaths and the two ways of resting. An
 * entry chooses the direction and speed through the base behaviour and resets its own counters;
 * Update then steps the owner's timer and either asks the owner for the next kind or deactivates
 * it. The leap and the falling death both move the body away from a ground line held by the owner,
 * keep the shadow on that line and push the body sprite in front of the scene each frame. The leap
 * also drives the world's time scale and the camera focus, and reports a hit to the level.
 * InitialiseConstants has to run before a leap is built or entered.
 */
#include "HuntGame/Objects/DabbetRestBehaviours.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The ground line under the leaping predator sinks this fast at the start and at the end.
const float kGroundSinkStart = 1800.0f;
const float kGroundSinkEnd = 100.0f;
// The leap reaches the hunter when it ends in the lowest share of the view.
const float kScreenHitShare = 0.22f;
// Slow motion while the predator is in the air.
const float kLeapTimeScale = 0.2f;
// The blood over the screen at the hit: at the point and at the four offsets.
const char kScreenHitBlood[] = "Particles/Blood/ScreenHit/Definition.xml";
const float kBloodOffsetX = 150.0f;
const float kBloodOffsetY = 125.0f;
// A shot leaping predator falls this fast.
const float kFallSpeed = -900.0f;
// The draw band whose lowest depth the airborne body is drawn in front of, and by how much.
const int kFrontBand = 6;
const int32_t kFrontDepthOffset = 12;

// Built on the first call, so it does not depend on the order in which static objects of different
// source files are constructed.
const TypeName& KilledByAPredator()
{
    static const TypeName s_Message("KilledByAPredator");
    return s_Message;
}

/// The body sprite's world depth just in front of every scene layer, sorted by it.
void PutBodyInFront(const DabbetBehaviourBase& behaviour)
{
    KestSpriteHandle* sprite = behaviour.GetBodySprite();
    int32_t lowest = 0;
    int32_t highest = 0;
    if (!sprite || !GetLayerDepthRange(kFrontBand, &lowest, &highest))
        return;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    sprite->GetPosition(x, y, z);
    const float worldZ = sprite->GetWorldPosition()[2];
    // The wanted depth is a world depth but the sprite takes a local one, so the difference is
    // added to the local z. With a lowest depth of 100 the target is 88; a sprite at local 5 and
    // world 105 moves to 5 + (88 - 105) = -12. Once it is there the difference is zero, so calling
    // this each frame does not make it drift.
    sprite->SetPosition(x, y, z + (float(lowest - kFrontDepthOffset) - worldZ));
    sprite->SetSortPriorityFromDepth();
}

/// The shadow stays on the ground line while the body is in the air.
void FollowShadow(const DabbetBehaviourBase& behaviour, const Vector2& start)
{
    KestSpriteHandle* shadow = behaviour.GetCurrentShadow();
    DabbetHunterGameCharacter* hunt = behaviour.GetHuntOwner();
    if (!shadow || !hunt)
        return;
    const float ground = hunt->GetYSortPosition().y;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    shadow->GetPosition(x, y, z);
    // The shadow's position is relative to the body, so the height of the body is taken off again.
    // With the ground at 100, the body at 160 and a start y of -5, the shadow goes to -65. It is
    // worked out from the start, not from the current position, or the offset would add up frame
    // by frame.
    shadow->SetPosition(start.x, start.y + (ground - hunt->GetWorldPosition()[1]), z);
}

// Gives (0, 0) without a shadow. It has to be read before FollowShadow moves the shadow, as the
// result is the start that all later offsets are added to.
Vector2 GetShadowPosition(const DabbetBehaviourBase& behaviour)
{
    KestSpriteHandle* shadow = behaviour.GetCurrentShadow();
    Vector2 at(0.0f, 0.0f);
    if (shadow)
        shadow->GetPosition(at.x, at.y);
    return at;
}

/// The character viewer is up and the creature has a direction: it keeps it.
bool KeepsViewerDirection(const DabbetBehaviourBase& behaviour)
{
    DabbetHunterGameCharacter* hunt = behaviour.GetHuntOwner();
    return hunt && hunt->GetDirection() != kCompassInvalid && GetGameObjectServices()->IsCharacterTestStateUp();
}

// An owner that is missing or has no definition counts as not having the kind.
bool OwnerHasBehaviour(const GameCharacter* owner, const TypeName& kind)
{
    const CharacterDefinition* definition = owner ? owner->GetCharacterDefinition() : nullptr;
    return definition && definition->HasBehaviour(kind.id);
}

// Zero without an owner or a bound timer, so whatever counts with it stands still instead of
// failing.
float GetOwnerStep(GameCharacter* owner)
{
    KestTimer* timer = owner ? owner->GetBoundTimer() : nullptr;
    return timer ? timer->GetStep() : 0.0f;
}

/// The hunt level when it is current, else null.
DabbetHunterStory* GetHuntStory()
{
    return AsDabbetHunterStory(GetGameObjectServices()->GetCurrentLevel());
}

} // namespace

// kCompassInvalid when the owner is not a hunt character; callers pass it on unchecked.
int32_t GetOwnerDirection(const DabbetBehaviourBase& behaviour)
{
    DabbetHunterGameCharacter* hunt = behaviour.GetHuntOwner();
    return hunt ? hunt->GetDirection() : int32_t(kCompassInvalid);
}

float DrawRestDuration()
{
    // Whole milliseconds on top of half a second: a remainder of 1250 gives 1.75 s, the largest,
    // 1999, gives 2.499 s.
    return 0.5f + float(KestRandom::Next() % 2000) / 1000.0f;
}

// A missing sprite counts as over, so a behaviour that waits for its animation cannot wait for
// ever. Status 1 is the one value taken as still playing.
bool IsBodyAnimationOver(const behaviour& behaviour)
{
    KestSpriteHandle* sprite = behaviour.GetBodySprite();
    return !sprite || sprite->GetAnimationStatus() != 1;
}

void DabbetStillBehaviour::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                   bool restartBody, bool fixedRotation, bool faceVelocity)
{
    // The request's parameter is the velocity the creature had; it stands still here.
    (void)parameter;
    (void)ignoreGravity;
    (void)leaveGround;
    (void)mirrorBody;
    (void)restartBody;
    (void)fixedRotation;
    (void)faceVelocity;
    EnterAtSpeed(Vector2(0.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// The leap
// ---------------------------------------------------------------------------

// The leap rises at its start and falls at its end, over 0.72 s.
Vector2 DabbetJumpAtPlayer::s_LeapStartVelocity;
Vector2 DabbetJumpAtPlayer::s_LeapEndVelocity;

// The constructor and OnEnter both copy the start velocity, and Update blends the two, so these
// values must be set before the first leap.
void DabbetJumpAtPlayer::InitialiseConstants()
{
    s_LeapStartVelocity = Vector2(0.0f, 300.0f);
    s_LeapEndVelocity = Vector2(0.0f, -375.0f);
}

DabbetJumpAtPlayer::DabbetJumpAtPlayer()
    : DabbetRunningBehaviour(false, false),
      m_LeapVelocity(s_LeapStartVelocity),
      m_ShadowStart(0.0f, 0.0f),
      m_bReachedPlayer(false)
{
}

bool DabbetJumpAtPlayer::CanSwitchTo(const TypeId& key) const
{
    // A shot or a charge cannot break off a leap in the air. This check lets other kinds through,
    // the deaths among them.
    return key.code != HuntKind::RunPanic().id.code && key.code != HuntKind::ChargePlayer().id.code;
}

void DabbetJumpAtPlayer::RequestCameraFocus()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    DabbetHunterStory* story = hunt ? GetHuntStory() : nullptr;
    if (!story)
        return;
    const float* position = hunt->GetWorldPosition();
    const Vector2 low = hunt->GetBottomLeft();
    const Vector2 high = hunt->GetTopRight();
    HuntCameraFocus& focus = story->GetCameraFocusState();
    focus.focusRequested = true;
    // The corners are offsets from the owner's position, and the focus is the middle between them:
    // at x 400 with corners at -30 and 50 it is 410.
    focus.focusPoint = Vector2(position[0] + 0.5f * (low.x + high.x), position[1] + 0.5f * (low.y + high.y));
}

void DabbetJumpAtPlayer::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    // Reset on each entry as well as in the constructor: with m_bReachedPlayer left set, a second
    // leap by the same object would return from Update at once.
    m_LeapVelocity = s_LeapStartVelocity;
    m_bReachedPlayer = false;
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    // Sorting and the shadow keep to where the leap left the ground.
    if (hunt && !hunt->IsGroundPositionStored())
    {
        const float* position = hunt->GetWorldPosition();
        hunt->StoreGroundPosition(Vector2(position[0], position[1]));
    }
    DabbetRunningBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                    faceVelocity);
    PutBodyInFront(*this);
    if (GetCurrentShadow())
    {
        m_ShadowStart = GetShadowPosition(*this);
        FollowShadow(*this, m_ShadowStart);
    }
    if (World* world = GetGameObjectServices()->FindWorldState())
        world->SetTargetTimeScale(kLeapTimeScale);
    // Set after the running entry, so that the leap's velocity replaces the one that entry may
    // have given the owner.
    if (m_Owner)
        m_Owner->SetVelocity(m_LeapVelocity, false, false);
    RequestCameraFocus();
}

void DabbetJumpAtPlayer::Update(World* world)
{
    GameCharacter* owner = m_Owner;
    // The hit is shown once; the hunt level ends the hunt from here.
    if (!owner || m_bReachedPlayer)
        return;
    RequestCameraFocus();

    const float duration = m_Duration > 0.0f ? m_Duration : GetDuration();
    // A smooth blend from 0 at the start to 1 at the end: a quarter of the way gives about 0.15,
    // half way 0.5. It uses the time left before this frame's step is taken off, so the first
    // frame runs at exactly 0.
    const float b = (FastSin((1.0f - m_TimeLeft / duration) * kPi - 0.5f * kPi) + 1.0f) * 0.5f;
    const float step = GetOwnerStep(owner);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (hunt)
    {
        // The ground line sinks with the leap, fast at first, so the body draws over the scene.
        const Vector2 ground = hunt->GetYSortPosition();
        // The line is lowered from where it stood last frame, so the sinking adds up. At b = 0.5
        // the speed is 950 units a second, which is 9.5 units for a step of 0.01 s.
        hunt->StoreGroundPosition(
            Vector2(ground.x, ground.y - (kGroundSinkStart * (1.0f - b) + kGroundSinkEnd * b) * step));
        FollowShadow(*this, m_ShadowStart);
    }
    m_TimeLeft = std::min(std::max(m_TimeLeft - step, 0.0f), duration);

    // At b = 0.5 this is 150 - 187.5 = -37.5, so the body is already falling half way through; it
    // turns at b of about 0.44.
    m_LeapVelocity = s_LeapStartVelocity * (1.0f - b) + s_LeapEndVelocity * b;
    if (UpdatesScaleEachFrame())
        UpdateScale();
    owner->SetVelocity(m_LeapVelocity, false, false);

    GameObjectServices* services = GetGameObjectServices();
    const float* position = owner->GetWorldPosition();
    const Vector2 screen = services->WorldToScreen(Vector2(position[0], position[1]));
    PutBodyInFront(*this);

    KestCamera* camera = services->GetWorldCamera();
    CameraBounds view;
    // The share is measured from the bottom of the view: with bottom 0 and top 600 the hit needs a
    // y of 132 or less. Unequal edges keep the division from being by zero. If the body is still
    // too high when the timer runs out, the time left stays at 0 and b goes to 1, so it keeps
    // falling at the end velocity and is tested again each frame.
    if (m_TimeLeft <= 0.0f && camera && camera->GetOrthographic(view) && view.top != view.bottom &&
        (screen.y - view.bottom) / (view.top - view.bottom) <= kScreenHitShare)
    {
        ReachPlayer(world, screen);
        return;
    }
    // The World eases back to normal time unless asked every frame.
    if (world)
        world->SetTargetTimeScale(kLeapTimeScale);
}

void DabbetJumpAtPlayer::ReachPlayer(World* world, const Vector2& screen)
{
    // From now on Update returns at its first test, so the blood, the message and the predator
    // type are not repeated, and slow motion is not asked for again after the reset below.
    m_bReachedPlayer = true;
    GameObjectServices* services = GetGameObjectServices();
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    const float offsets[5][2] = {{0.0f, 0.0f},
                                 {-kBloodOffsetX, kBloodOffsetY},
                                 {-kBloodOffsetX, -kBloodOffsetY},
                                 {kBloodOffsetX, kBloodOffsetY},
                                 {kBloodOffsetX, -kBloodOffsetY}};
    // The points are screen positions, not world ones: a hit at (400, 300) puts one of the four
    // outer splashes at (250, 425).
    for (const float* offset : offsets)
        services->CreateParticle(kScreenHitBlood, Vector3(screen.x + offset[0], screen.y + offset[1], 0.0f), zero,
                                 zero, 0, nullptr, false);
    if (world)
        world->ResetTimeScale();
    // The owner is not tested here because Update returns without one before it gets this far. The
    // predator type is stored before the message goes out, so it is already there for whoever
    // handles the message.
    const CharacterDefinition* definition = m_Owner->GetCharacterDefinition();
    if (DabbetHunterStory* story = GetHuntStory())
        story->SetPredatorType(definition ? definition->GetNameId() : TypeName());
    services->SendLevelMessage(KilledByAPredator().id, *StaticType());
}

// ---------------------------------------------------------------------------
// Deaths
// ---------------------------------------------------------------------------

float DabbetFallOffScreenDeath::GetSpeed()
{
    // Zero without a definition. The fall does not read this value: OnEnter and Update set
    // kFallSpeed themselves.
    const CharacterDefinition* definition = m_Owner ? m_Owner->GetCharacterDefinition() : nullptr;
    return definition ? definition->m_RunSpeed : 0.0f;
}

// OnEnter calls this directly, so the kill is reported when the fall begins and not when the body
// lands.
bool DabbetFallOffScreenDeath::OnSequenceEnd()
{
    if (m_Owner)
        m_Owner->OnKilled();
    return true;
}

void DabbetFallOffScreenDeath::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                       bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)parameter;
    (void)ignoreGravity;
    (void)leaveGround;
    (void)mirrorBody;
    (void)restartBody;
    (void)fixedRotation;
    (void)faceVelocity;
    EnterAtSpeed(Vector2(0.0f, kFallSpeed));
    PutBodyInFront(*this);
    if (m_Owner)
        m_Owner->SetVelocity(Vector2(0.0f, kFallSpeed), false, false);
    if (GetCurrentShadow() && GetHuntOwner())
    {
        m_ShadowStart = GetShadowPosition(*this);
        FollowShadow(*this, m_ShadowStart);
    }
    OnSequenceEnd();
}

void DabbetFallOffScreenDeath::Update(World* world)
{
    (void)world;
    GameCharacter* owner = m_Owner;
    if (!owner || !owner->IsActive())
        return;
    if (UpdatesScaleEachFrame())
        UpdateScale();
    owner->SetVelocity(Vector2(0.0f, kFallSpeed), false, false);
    FollowShadow(*this, m_ShadowStart);
    PutBodyInFront(*this);
    // A frame can carry the body past the line, so it is tested with less or equal: at 900 units a
    // second a step of 0.02 s moves it 18 units.
    if (owner->GetWorldPosition()[1] <= owner->GetYSortPosition().y)
        owner->DeactivateOnDeath();
}

// The kill is reported as this animation starts. DabbetDeath leaves the report out for an owner
// that has this kind, or one death would be reported twice.
void DabbetDeathEnter::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                               bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetStillBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                  faceVelocity);
    if (m_Owner)
        m_Owner->OnKilled();
}

void DabbetDeathEnter::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    // Asked for after the base update, on the first frame that finds the animation over, and again
    // each frame until the owner has switched.
    if (m_Owner && IsBodyAnimationOver(*this))
        m_Owner->RequestCharacterState(HuntKind::Death(), Vector2(0.0f, 0.0f));
}

bool DabbetDeath::HasDeathEnter() const
{
    return OwnerHasBehaviour(m_Owner, HuntKind::DeathEnter());
}

void DabbetDeath::ChooseDirection()
{
    // A body that went through "DeathEnter" lies the way that animation faced, so there is no jump
    // between the two; without it the body faces south-east.
    m_Direction = HasDeathEnter() ? GetOwnerDirection(*this) : int32_t(kCompassSouthEast);
}

bool DabbetDeath::OnSequenceEnd()
{
    // The counterpart of DabbetDeathEnter::OnEnter: this reports the kill only where no entering
    // animation has done so.
    if (m_Owner && !HasDeathEnter())
        m_Owner->OnKilled();
    return true;
}

void DabbetDeath::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                          bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetStillBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                  faceVelocity);
    OnSequenceEnd();
    m_TimeSinceEntry = 0.0f;
}

void DabbetDeath::Update(World* world)
{
    GameCharacter* owner = m_Owner;
    if (!owner || !owner->IsActive())
        return;
    DabbetBehaviourBase::Update(world);
    m_TimeSinceEntry += GetOwnerStep(owner);
    if (KestSpriteHandle* sprite = GetBodySprite())
    {
        // Shrinks in a straight line from full height to kFlatHeight over kFlattenTime. If the
        // flat height were 0.2, half the time would give 1 - 0.5 * 0.8 = 0.6. The clamp below
        // holds the last frame at the flat height when the step overshoots.
        const float height = 1.0f - (m_TimeSinceEntry / kFlattenTime) * (1.0f - kFlatHeight);
        sprite->SetScale(1.0f, std::min(std::max(height, kFlatHeight), 1.0f));
    }
    // Outside the sprite test, so a body without a sprite is deactivated after the same time.
    if (m_TimeSinceEntry >= kFlattenTime)
        owner->DeactivateOnDeath();
}

// ---------------------------------------------------------------------------
// Rest
// ---------------------------------------------------------------------------

namespace
{

// Start and end are shares of the frame count between 0 and 1, with the start below the end; the
// name has to match the creature's exactly.
struct IdleLoop
{
    const char* creature;
    float start;
    float end;
};

// The share of the idle animation where each creature's loop starts and ends.
const IdleLoop kIdleLoops[] = {
    {"DabbetUnicorn", 0.25f, 0.9f},
    {"DabbetFourHornedGoat", 0.4f, 0.75f},
    {"DabbetOryx", 0.25f, 0.85f},
    {"DabbetBoar", 0.4f, 0.75f},
};
// Used for a creature that is not in the table.
const float kIdleLoopStart = 0.25f;
const float kIdleLoopEnd = 0.75f;

} // namespace

// Rounds both down: 30 frames with the default shares give 7 and 22. A sheet of one frame gives 0
// and 0, a loop with no frames, which Update has to allow for. Both pointers are written without a
// test.
void DabbetIdle::GetLoopFrames(const TypeName& creature, int32_t frameCount, int32_t* start, int32_t* end)
{
    float fs = kIdleLoopStart;
    float fe = kIdleLoopEnd;
    const char* name = creature.name.CStr();
    for (const IdleLoop& loop : kIdleLoops)
    {
        if (std::strcmp(name, loop.creature) == 0)
        {
            fs = loop.start;
            fe = loop.end;
            break;
        }
    }
    *start = int32_t(std::floor(fs * float(frameCount)));
    *end = int32_t(std::floor(fe * float(frameCount)));
}

float DabbetIdle::GetDuration()
{
    return DrawRestDuration();
}

void DabbetIdle::ChooseDirection()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    // Out of "IdleEnter" the creature keeps facing the way its idle began.
    if (hunt && (KeepsViewerDirection(*this) || OwnerHasBehaviour(hunt, HuntKind::IdleEnter())))
        m_Direction = hunt->GetDirection();
    else
        m_Direction = int32_t(KestRandom::Next() % kCompassNum);
}

void DabbetIdle::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                         bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetStillBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                  faceVelocity);
    // Each idle starts with the intro again, whatever phase the last one ended in.
    m_Phase = kPhaseIntro;
}

// The animation plays from its start into the loop, is set back at the loop's end while time is
// left, then plays out before the creature runs. The timer is looked at only at the loop's end, so
// the rest lasts longer than its drawn duration.
void DabbetIdle::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    GameCharacter* owner = m_Owner;
    if (!owner)
        return;
    KestSpriteHandle* sprite = GetBodySprite();
    SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr;
    int32_t start = 0;
    int32_t end = 0;
    GetLoopFrames(owner->GetNameId(), sheet ? sheet->NumberOfFrames : 1, &start, &end);
    // Without a sprite the frame count is 1, so start and end are both 0 and the frame counts as
    // having reached the end. The branch that sets a frame needs end > start, so it is not entered
    // with a null sprite.
    const int32_t frame = sprite ? sprite->GetCurrentFrame() : end;
    // The phases are tested one after the other, not as alternatives, so one update can pass
    // through several of them.
    if (m_Phase == kPhaseIntro && frame >= start)
        m_Phase = kPhaseLoop;
    if (m_Phase == kPhaseLoop && frame >= end)
    {
        if (m_TimeLeft <= 0.0f)
            m_Phase = kPhaseOutro;
        else if (end > start)  // a loop of no frames (a one-frame sheet) just waits for the timer
            sprite->SetCurrentFrame(start + (frame - start) % (end - start));
    }
    if (m_Phase == kPhaseOutro && (!sprite || sprite->GetAnimationStatus() != 1))
        owner->RequestCharacterState(HuntKind::Run(), Vector2(0.0f, 0.0f));
}

float DabbetBreathe::GetDuration()
{
    return DrawRestDuration();
}

// Chooses like DabbetIdle but without its "IdleEnter" case: outside the character viewer the
// direction is drawn at random.
void DabbetBreathe::ChooseDirection()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (hunt && KeepsViewerDirection(*this))
        m_Direction = hunt->GetDirection();
    else
        m_Direction = int32_t(KestRandom::Next() % kCompassNum);
}

void DabbetBreathe::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                            bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetStillBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                  faceVelocity);
    // The breath is the only motion: the body holds its frame.
    KestSceneNode* root = m_Owner ? m_Owner->GetSceneGraphRoot() : nullptr;
    // Left alone when the owner is its own scene root; a separate root has all the animations
    // below it stopped.
    if (root && root != m_Owner)
        root->StopSpriteAnimationsRecursive();
}

void DabbetBreathe::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    float elapsed = m_Duration - m_TimeLeft;
    // OnSequenceEnd is called first and so on every update, not just when the time is up; an
    // override has to bear that. A false result keeps the creature breathing by starting the timer
    // again.
    if (!OnSequenceEnd() && m_TimeLeft <= 0.0f)
    {
        RestartTimer();
        // The elapsed time belonged to the timer that has just run out; from zero the next breath
        // starts at normal height.
        elapsed = 0.0f;
    }
    // While time is left, a restarted timer included, this returns before the request to run
    // below.
    if (m_TimeLeft > 0.0f)
    {
        // Only the height changes. It swings by kBreathDepth either side of 1, and is tallest a
        // quarter of the way through each cycle.
        if (KestSpriteHandle* sprite = GetBodySprite())
            sprite->SetScale(1.0f, 1.0f + kBreathDepth * std::sin(elapsed * 2.0f * kPi * kBreathRate));
        return;
    }
    if (m_Owner)
        m_Owner->RequestCharacterState(HuntKind::Run(), Vector2(0.0f, 0.0f));
}

void DabbetBreatheNoExit::ChooseDirection()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    // The condition groups as (hunt and viewer direction) before the choice, so a missing hunt
    // owner gives south-east and is not dereferenced. Unlike DabbetBreathe, nothing is drawn at
    // random.
    m_Direction = hunt && KeepsViewerDirection(*this) ? hunt->GetDirection() : int32_t(kCompassSouthEast);
}

bool DabbetBreatheNoExit::CanSwitchTo(const TypeId& key) const
{
    // Neither a panic nor a charge can end this rest; this check does not hold back other kinds.
    return key.code != HuntKind::RunPanic().id.code && key.code != HuntKind::ChargePlayer().id.code;
}
