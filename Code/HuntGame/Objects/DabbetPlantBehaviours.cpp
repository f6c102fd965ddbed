/*
 * Moves three plant creatures through their behaviours, each an object that is entered, updated
 * and left when it asks its owner to switch kind. A carrot runs, jumps, falls, plants itself and
 * jumps out again; a runner bean alternates between running and short pauses; an egg plant runs,
 * panics on screen, hides, peeks and looks round. Decisions rest on the owner's timer step, the
 * crosshair's distance on screen and draws from the shared random source. Direction passes from
 * one behaviour to the next through the owner, with the spawn point as the fallback. A missing
 * owner, timer, HUD or sprite is mostly met with a neutral answer.
 */
#include "HuntGame/Objects/DabbetPlantBehaviours.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <cmath>

namespace
{

// The crosshair is near a carrot or an egg plant within this distance on screen (75 squared).
const float kCrosshairNearSq = 5625.0f;

/// The owner timer's step, 0 without a timer.
float OwnerStep(const GameCharacter* owner)
{
    KestTimer* timer = owner ? owner->GetBoundTimer() : nullptr;
    return timer ? timer->GetStep() : 0.0f;
}

/// The crosshair's raw HUD position; false without a level HUD.
bool GetCrosshair(Vector2* crosshair)
{
    Level* level = GetGameObjectServices()->GetCurrentLevel();
    HUD* hud = level ? level->GetHud() : nullptr;
    if (!hud)
        return false;
    hud->GetCrosshairPosition(crosshair, 1);
    return true;
}

/// The owner's position in the crosshair's screen coordinates.
Vector2 GetScreenPosition(GameCharacter* owner)
{
    const float* position = owner->GetWorldPosition();
    return GetGameObjectServices()->WorldToScreen(Vector2(position[0], position[1]));
}

/// The crosshair is further than 75 from the owner on screen. Without a crosshair nothing
/// watches the creature: it counts as away.
bool IsCrosshairAway(GameCharacter* owner)
{
    Vector2 crosshair;
    if (!owner || !GetCrosshair(&crosshair))
        return true;
    const Vector2 screen = GetScreenPosition(owner);
    const float dx = crosshair.x - screen.x;
    const float dy = crosshair.y - screen.y;
    // Exactly 75 still counts as near: offsets of 60 and 45 give 3600 + 2025 = 5625, which is not
    // greater than the limit.
    return dx * dx + dy * dy > kCrosshairNearSq;
}

/// The side direction: the owner's direction when it has one; else the hunt spawn point's
/// "CompassDirection", or West for a spawn point facing left and East otherwise; without a
/// hunt spawn point the direction stays.
int32_t SideDirection(DabbetHunterGameCharacter* hunt, const DabbetHunterSpawnPoint* spawn, int32_t direction)
{
    if (hunt && IsCompassDirection(hunt->GetDirection()))
        return hunt->GetDirection();
    if (!spawn)
        return direction;
    if (IsCompassDirection(spawn->m_CompassDirection))
        return spawn->m_CompassDirection;
    // Compared exactly, so any spawn direction other than -1 faces East.
    return spawn->GetSpawnDirection() == -1.0f ? int32_t(kCompassWest) : int32_t(kCompassEast);
}

/// East on an odd draw, West on an even one.
int32_t DrawEastOrWest()
{
    return (KestRandom::Next() & 1) ? int32_t(kCompassEast) : int32_t(kCompassWest);
}

/// The owner's direction when it is a hunt character. A creature brought into play straight
/// into a still behaviour (an egg plant peeking out of the ground where its spawn point stands)
/// has none yet: it takes the side direction of its hunt spawn point.
void TakeOwnerDirection(DabbetHunterGameCharacter* hunt, int32_t* direction)
{
    if (!hunt)
        return;
    if (IsCompassDirection(hunt->GetDirection()))
    {
        *direction = hunt->GetDirection();
        return;
    }
    SpawnPoint* spawn = hunt->GetSpawnPoint();
    // The type ids must be equal before the cast, so a spawn point of any other type, even a
    // derived one with its own id, counts as none. The owner has no compass direction at this
    // point, so SideDirection goes straight on to the spawn point.
    const DabbetHunterSpawnPoint* huntSpawn = spawn && *spawn->GetType() == *DabbetHunterSpawnPoint::StaticType()
                                                  ? static_cast<const DabbetHunterSpawnPoint*>(spawn)
                                                  : nullptr;
    *direction = SideDirection(hunt, huntSpawn, hunt->GetDirection());
}

bool IsKind(const TypeId& key, const TypeName& kind)
{
    return key.code == kind.id.code;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared layers
// ---------------------------------------------------------------------------

void DabbetPlantStillBehaviour::ChooseDirection()
{
    TakeOwnerDirection(GetHuntOwner(), &m_Direction);
}

// Any status other than 1 counts as finished. A missing sprite does too, so a behaviour that waits
// for its animation is not held up for good.
bool DabbetPlantStillBehaviour::IsAnimationFinished() const
{
    KestSpriteHandle* sprite = GetBodySprite();
    return !sprite || sprite->GetAnimationStatus() != 1;
}

// A panic is refused in the air so that the jump runs on into the fall, which is what brings the
// carrot back to its ground line. Other kinds are let through.
bool DabbetAirborneBehaviour::CanSwitchTo(const TypeId& key) const
{
    return !IsKind(key, HuntKind::RunPanic());
}

// Records where the shadow stands before FollowShadow first moves it, since later shifts are
// measured from that place.
void DabbetAirborneBehaviour::EnterAirborne()
{
    EnterAtSpeed(Vector2(0.0f, 0.0f));
    if (KestSpriteHandle* shadow = GetCurrentShadow())
    {
        const float* local = shadow->GetPosition();
        m_ShadowStart = Vector2(local[0], local[1]);
        FollowShadow();
    }
    // Height is changed by Rise alone while airborne, so the running speed is taken away.
    if (m_Owner)
        m_Owner->SetVelocity(Vector2(0.0f, 0.0f), false, true);
}

// The shadow moves with its owner, so it is shifted back by the owner's height to stay on the
// ground. With the ground at 100 and the owner at 140 the shift is -40; on the ground it is 0.
void DabbetAirborneBehaviour::FollowShadow()
{
    KestSpriteHandle* shadow = GetCurrentShadow();
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!shadow || !hunt)
        return;
    const float ground = hunt->GetYSortPosition().y;
    shadow->SetPosition(m_ShadowStart.x, m_ShadowStart.y + (ground - hunt->GetWorldPosition()[1]));
}

// A negative dy lowers the owner. m_Owner is not tested here: the updates of the jump and the fall
// return earlier when there is no hunt owner.
void DabbetAirborneBehaviour::Rise(float dy)
{
    const float* position = m_Owner->GetWorldPosition();
    const float xy[2] = {position[0], position[1] + dy};
    m_Owner->SetPosition2D(xy);
}

// ---------------------------------------------------------------------------
// Carrot
// ---------------------------------------------------------------------------

void CarrotRun::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                        bool restartBody, bool fixedRotation, bool faceVelocity)
{
    // The jump stored a ground line for sorting and depth scale. It has to go before the carrot
    // runs, or both would keep to the place of the last jump.
    if (DabbetHunterGameCharacter* hunt = GetHuntOwner())
        hunt->ClearStoredGroundPosition();
    DabbetRunningBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                    faceVelocity);
}

void CarrotRun::ChooseDirection()
{
    m_Direction = SideDirection(GetHuntOwner(), GetHuntSpawnPoint(), m_Direction);
}

float CarrotRun::GetDuration()
{
    return 2.0f + 2.0f * RandFraction();
}

void CarrotRun::ChooseNextAction()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    // An even draw leads to a jump, an odd one to running on or turning. The return keeps the
    // carrot from doing both.
    if ((KestRandom::Next() & 1) == 0)
    {
        hunt->SwitchToKind(HuntKind::PreJump());
        return;
    }
    // A carrot does not look for the level's ends when it turns.
    RunOnOrTurn(false);
}

void CarrotStampede::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                             bool restartBody, bool fixedRotation, bool faceVelocity)
{
    if (DabbetHunterGameCharacter* hunt = GetHuntOwner())
        hunt->ClearStoredGroundPosition();
    DabbetStampede::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                            faceVelocity);
}

void CarrotStampede::ChooseDirection()
{
    m_Direction = SideDirection(GetHuntOwner(), GetHuntSpawnPoint(), m_Direction);
}

void CarrotPreJump::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (hunt && m_TimeLeft <= 0.0f)
        hunt->SwitchToKind(HuntKind::Jump());
}

// The entry arguments go unused because a jump starts from standstill whatever speed the caller
// passes.
void CarrotJump::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                         bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)parameter;
    (void)ignoreGravity;
    (void)leaveGround;
    (void)mirrorBody;
    (void)restartBody;
    (void)fixedRotation;
    (void)faceVelocity;
    m_bApexReached = false;
    m_HangTime = 0.0f;
    // Sorting and the depth scale keep to the ground line while the carrot is in the air.
    if (DabbetHunterGameCharacter* hunt = GetHuntOwner())
    {
        const float* position = hunt->GetWorldPosition();
        hunt->StoreGroundPosition(Vector2(position[0], position[1]));
    }
    // The ground has to be stored first, because this call places the shadow from the Y-sort
    // position.
    EnterAirborne();
}

// Speed and apex height both carry the depth scale, so it cancels out and a distant carrot takes
// as long to rise as a near one. Once the apex is reached the rise stops and the height test keeps
// holding, which lets the hang time add up, starting with the very step that reached the apex.
void CarrotJump::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    const float step = OwnerStep(hunt);
    const float s = hunt->GetDepthScale();
    if (!m_bApexReached)
    {
        Rise(s * kRiseSpeed * step);
        FollowShadow();
    }
    if (hunt->GetWorldPosition()[1] - hunt->GetYSortPosition().y >= s * kApexHeight)
    {
        m_bApexReached = true;
        m_HangTime += step;
        if (m_HangTime >= kHangTime)
            hunt->SwitchToKind(HuntKind::Fall());
    }
}

// Unlike the jump, the fall stores no ground position. The carrot is in the air at this moment,
// and its present height would become the ground line it is meant to fall to.
void CarrotFall::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                         bool restartBody, bool fixedRotation, bool faceVelocity)
{
    (void)parameter;
    (void)ignoreGravity;
    (void)leaveGround;
    (void)mirrorBody;
    (void)restartBody;
    (void)fixedRotation;
    (void)faceVelocity;
    EnterAirborne();
}

void CarrotFall::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    Rise(-hunt->GetDepthScale() * kFallSpeed * OwnerStep(hunt));
    FollowShadow();
    const Vector2 ground = hunt->GetYSortPosition();
    // The last step may overshoot, so the carrot is put exactly on the ground line. With the
    // ground at 100, a carrot at 103 that drops 8 lands at 95 and is set back to 100. The shadow
    // is then moved again to bring its shift to 0.
    if (ground.y >= hunt->GetWorldPosition()[1])
    {
        const float xy[2] = {ground.x, ground.y};
        hunt->SetPosition2D(xy);
        FollowShadow();
        hunt->SwitchToKind(HuntKind::Plant());
    }
}

void CarrotPlant::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                          bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetBehaviourBase::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                 faceVelocity);
}

void CarrotPlant::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    // The end of the time is not enough: a carrot stays planted for as long as the crosshair is
    // near it. Without a HUD the crosshair counts as away and the carrot comes out on time.
    if (hunt && m_TimeLeft <= 0.0f && IsCrosshairAway(hunt))
        hunt->SwitchToKind(HuntKind::JumpOutOfGround());
}

// A planted carrot cannot be panicked into running; its own way out is the jump out of the ground.
bool CarrotPlant::CanSwitchTo(const TypeId& key) const
{
    return !IsKind(key, HuntKind::RunPanic());
}

float CarrotPlant::GetDuration()
{
    return 4.0f + RandFraction();
}

// Picks the way out from the directions the carrot has: with 2 available, a draw of 7 gives index
// 1. The count is tested first because the remainder by 0 is undefined, and without directions the
// one set at entry stays.
void CarrotJumpOutOfGround::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                    bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetBehaviourBase::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                 faceVelocity);
    // The directions a carrot has are known only once the entry has bound them.
    if (m_AvailableCount > 0)
        SetDirection(m_AvailableDirections[KestRandom::Next() % uint32_t(m_AvailableCount)], false, false, false);
}

void CarrotJumpOutOfGround::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (hunt && IsAnimationFinished())
        hunt->SwitchToKind(HuntKind::Run());
}

// ---------------------------------------------------------------------------
// Runner bean
// ---------------------------------------------------------------------------

namespace
{

/// The bean direction: a draw between East and West for a creature that has a direction;
/// else the side direction.
int32_t BeanDirection(DabbetHunterGameCharacter* hunt, const DabbetHunterSpawnPoint* spawn, int32_t direction)
{
    // A bean that already has a direction draws a new one, so it may come out of a pause running
    // the other way.
    if (hunt && IsCompassDirection(hunt->GetDirection()))
        return DrawEastOrWest();
    return SideDirection(hunt, spawn, direction);
}

} // namespace

void RunnerBeanRun::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                            bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetRunningBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                    faceVelocity);
    // Drawn afresh at each entry, so a bean back from a pause has to run for a while before it can
    // pause again. A draw of 0.5 gives 2.5.
    m_PauseCountdown = 1.0f + 3.0f * RandFraction();
}

void RunnerBeanRun::Update(World* world)
{
    if (!RunningUpdate(world))
        return;
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    // Once run out, the countdown stays at or below zero, so the crosshair is tested at every
    // further update until the bean pauses.
    m_PauseCountdown -= OwnerStep(hunt);
    // A bean sees sideways only.
    if (m_PauseCountdown > 0.0f || (m_Direction != kCompassEast && m_Direction != kCompassWest))
        return;
    Vector2 crosshair;
    if (!GetCrosshair(&crosshair))
        return;
    const Vector2 screen = GetScreenPosition(hunt);
    if (crosshair.x - screen.x <= kPauseReachX && crosshair.y - screen.y <= kPauseReachY)
        hunt->SwitchToKind(HuntKind::Pause());
}

void RunnerBeanRun::ChooseDirection()
{
    m_Direction = BeanDirection(GetHuntOwner(), GetHuntSpawnPoint(), m_Direction);
}

float RunnerBeanRun::GetDuration()
{
    return 3.0f + 2.0f * RandFraction();
}

// Taking the spare draw out would shift what later users of the shared random source receive.
void RunnerBeanRun::ChooseNextAction()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    // The draw that chooses a carrot's jump is drawn here too, and goes unused.
    KestRandom::Next();
    RunOnOrTurn(false);
}

void RunnerBeanStampede::ChooseDirection()
{
    m_Direction = BeanDirection(GetHuntOwner(), GetHuntSpawnPoint(), m_Direction);
}

void RunnerBeanRunPanic::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                                 bool restartBody, bool fixedRotation, bool faceVelocity)
{
    if (!GetHuntOwner())
        return;
    RunnerBeanRun::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                           faceVelocity);
}

// Keeps the owner's direction where the plain run would draw a new one, so a panic does not turn
// the bean by chance.
void RunnerBeanRunPanic::ChooseDirection()
{
    TakeOwnerDirection(GetHuntOwner(), &m_Direction);
}

void RunnerBeanPause::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt || m_TimeLeft > 0.0f)
        return;
    // A pause returns to the kind it interrupted: a panicking bean goes on panicking, and one from
    // any other kind runs.
    hunt->SwitchToKind(IsKind(hunt->GetPreviousKey().id, HuntKind::RunPanic()) ? HuntKind::RunPanic()
                                                                                : HuntKind::Run());
}

float RunnerBeanPause::GetDuration()
{
    return 0.45f + 0.25f * RandFraction();
}

// ---------------------------------------------------------------------------
// Egg plant
// ---------------------------------------------------------------------------

int32_t EggPlantRun::AwayFromCrosshair() const
{
    // A crosshair at x 200 with the plant at 320 sends it East, one at 400 sends it West. Without
    // a crosshair or an owner the direction stays.
    Vector2 crosshair;
    if (!m_Owner || !GetCrosshair(&crosshair))
        return m_Direction;
    return crosshair.x < GetScreenPosition(m_Owner).x ? int32_t(kCompassEast) : int32_t(kCompassWest);
}

void EggPlantRun::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                          bool restartBody, bool fixedRotation, bool faceVelocity)
{
    m_TurnCooldown = 0.0f;
    m_OnScreenTime = 0.0f;
    m_OffScreenTime = 0.0f;
    // The owner's on-screen time is kept as a starting mark, so that the hide threshold measures
    // from this entry. With a mark of 4 and a threshold of 5 the plant hides when the owner's time
    // reaches 9.
    m_OnScreenAtEntry = m_Owner ? m_Owner->GetOnScreenTime() : 0.0f;
    m_HideThreshold = 3.0f + 3.0f * RandFraction();
    DabbetRunningBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                                    faceVelocity);
}

void EggPlantRun::ChooseDirection()
{
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    // East is the value SideDirection hands back when there is neither an owner's direction nor a
    // hunt spawn point.
    m_Direction = kCompassEast;
    if (!hunt || !IsCompassDirection(hunt->GetDirection()))
    {
        m_Direction = SideDirection(hunt, GetHuntSpawnPoint(), m_Direction);
        return;
    }
    // Out of a panic it keeps running away from the crosshair.
    m_Direction = IsKind(hunt->GetPreviousKey().id, HuntKind::RunPanic()) ? AwayFromCrosshair() : DrawEastOrWest();
}

// Update also uses this value as the time a panicking plant must spend off screen before it calms
// down.
float EggPlantRun::GetDuration()
{
    return 99.0f + 4.0f * RandFraction();
}

// The outcomes are tried in a fixed order, calming down, then hiding, then turning, and the first
// that applies ends the update. A plant due to hide therefore does not turn away first.
void EggPlantRun::Update(World* world)
{
    if (!RunningUpdate(world))
        return;
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (!hunt)
        return;
    const float step = OwnerStep(hunt);
    m_TurnCooldown -= step;

    // The same test as the character's own on-screen time: its bounds widened by the body
    // box's diagonal.
    const Vector2 low = hunt->GetBottomLeft();
    const Vector2 high = hunt->GetTopRight();
    // A body box of 30 by 40 gives a margin of 50 on both axes.
    const float d = std::sqrt((high.x - low.x) * (high.x - low.x) + (high.y - low.y) * (high.y - low.y));
    const float extra[3] = {d, d, 0.0f};
    if (GetGameObjectServices()->IsNodeOnScreen(hunt, extra))
    {
        m_OnScreenTime += step;
        m_OffScreenTime = 0.0f;
    }
    else
    {
        m_OffScreenTime += step;
        m_OnScreenTime = 0.0f;
        // The mark from the entry is dropped together with the run's own on-screen count, and the
        // hide threshold then stands alone.
        m_OnScreenAtEntry = 0.0f;
    }

    // A panicking egg plant calms down once it has been off screen for its duration.
    if (m_OffScreenTime >= m_Duration)
    {
        if (hunt->IsInKind(HuntKind::RunPanic()))
            hunt->SwitchToKind(HuntKind::Run());
        // A plant that is already calm returns too: its on-screen time is 0 here, so no turn could
        // be due.
        return;
    }
    if (hunt->GetOnScreenTime() >= m_HideThreshold + m_OnScreenAtEntry)
    {
        hunt->SwitchToKind(HuntKind::Hide());
        return;
    }
    if (m_OnScreenTime > kTurnAfter && m_TurnCooldown <= 0.0f)
    {
        // The turn comes before the switch because a panic takes up its owner's direction on
        // entry.
        SetDirection(AwayFromCrosshair(), false, false, false);
        if (!hunt->IsInKind(HuntKind::RunPanic()))
            hunt->SwitchToKind(HuntKind::RunPanic());
        // Spaces out the turns, so that a crosshair moving to and fro across the plant does not
        // flip it at every update. A draw of 0.5 gives 1.1.
        m_TurnCooldown = 0.5f + 1.2f * RandFraction();
    }
}

void EggPlantRunPanic::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                               bool restartBody, bool fixedRotation, bool faceVelocity)
{
    if (!GetHuntOwner())
        return;
    EggPlantRun::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation, faceVelocity);
}

void EggPlantRunPanic::ChooseDirection()
{
    TakeOwnerDirection(GetHuntOwner(), &m_Direction);
}

void EggPlantPeek::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    if (hunt && IsAnimationFinished())
        hunt->SwitchToKind(HuntKind::Look());
}

void EggPlantHide::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    // All three must hold: the hiding animation has played out, the time is up and the crosshair
    // is away. Keeping the sights on the spot keeps the plant hidden.
    if (hunt && IsAnimationFinished() && m_TimeLeft <= 0.0f && IsCrosshairAway(hunt))
        hunt->SwitchToKind(HuntKind::Peek());
}

// A hidden egg plant cannot be panicked into running; it comes back through the peek.
bool EggPlantHide::CanSwitchTo(const TypeId& key) const
{
    return !IsKind(key, HuntKind::RunPanic());
}

float EggPlantHide::GetDuration()
{
    return 3.0f + RandFraction();
}

void EggPlantLook::OnEnter(const Vector2& parameter, bool ignoreGravity, bool leaveGround, bool mirrorBody,
                           bool restartBody, bool fixedRotation, bool faceVelocity)
{
    DabbetPlantStillBehaviour::OnEnter(parameter, ignoreGravity, leaveGround, mirrorBody, restartBody,
                                       fixedRotation, faceVelocity);
    // The frames of a look are set by hand, so the animation is stopped and put back to its start
    // once the entry is done.
    if (KestSpriteHandle* sprite = GetBodySprite())
    {
        sprite->SetAnimationStatus(0);
        sprite->ResetFrame();
    }
    m_bLookedRound = false;
}

// A look has two views of one timer run each: the starting frame, then the sheet's last one. The
// first time the timer ends, the frame changes and the timer starts again; the second time, the
// plant decides.
void EggPlantLook::Update(World* world)
{
    DabbetBehaviourBase::Update(world);
    DabbetHunterGameCharacter* hunt = GetHuntOwner();
    KestSpriteHandle* sprite = GetBodySprite();
    if (!hunt || !sprite || m_TimeLeft > 0.0f)
        return;
    if (!m_bLookedRound)
    {
        SpriteInfo* sheet = sprite->GetSheet();
        // Frames count from 0, so a sheet of 8 ends at 7. A missing or empty sheet falls back to
        // frame 0.
        sprite->SetCurrentFrame(sheet && sheet->NumberOfFrames > 0 ? sheet->NumberOfFrames - 1 : 0);
        RestartTimer();
        m_bLookedRound = true;
        return;
    }
    // With the crosshair near, the plant goes back into hiding; with it away, or with no HUD at
    // all, it runs.
    hunt->SwitchToKind(IsCrosshairAway(hunt) ? HuntKind::Run() : HuntKind::Hide());
}

// Covers one view only, as Update starts the timer again for the second.
float EggPlantLook::GetDuration()
{
    return 0.35f + 0.15f * RandFraction();
}
