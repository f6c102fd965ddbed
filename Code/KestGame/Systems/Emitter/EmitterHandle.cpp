/*
 * Runs a live particle emitter: it decides on each frame whether a burst is due, places and
 * launches the particles, and picks the values for the next burst. Binding a definition calls
 * DrawBindingValues, which copies or draws the starting values and leaves the emitter paused; Play
 * then clears the count, age and reference and lets 'time' messages through to UpdateEmission.
 * That method passes a row of gates (state, life, screen, delay, distance or rate) before it makes
 * anything. The last particle made serves as the reference for distance-based emission, so it has
 * to report through OnParticleReleased before it goes. Deleted emitters leave their memory in a
 * shared spare store for later ones.
 */
#include "KestGame/Systems/Emitter/EmitterHandle.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestEffectsRandom.h"
#include "KestEngine/Base/Misc/KestSpareMemory.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Objects/CollisionBox/CollisionBox.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
// A long frame counts as 1/30 s at most: after a 0.1 s hitch the emitter ages by 0.033 s, so its
// age, delay and burst timer run behind the clock rather than jump.
const float kMaxEmitterFrameSeconds = 1.0f / 30.0f;
const TypeId kTimeMessage('t', 'i', 'm', 'e');

/// The engine's last frame in seconds, at most 1/30 s; no timer scales it.
float EmitterFrameSeconds()
{
    EngineCore* engine = GetEngine();
    if (!engine)
        return 0.0f;
    const float seconds = float(engine->TicksToSeconds(engine->GetFrameDeltaTicks()));
    // A negative delta becomes 0, so the timers cannot run backwards.
    return std::min(std::max(seconds, 0.0f), kMaxEmitterFrameSeconds);
}

} // namespace

namespace
{

// The plain operator new promises only the default alignment. A member with a stricter one would
// make this fail at build time instead of misplacing emitters at run time.
static_assert(alignof(EmitterHandle) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "emitter memory comes from the plain operator new");

/// The memory of deleted emitters, each block with its size, kept for the next emitters.
KestSpareMemory<EmitterHandle::kMaxSpareBlocks> s_SpareEmitterBlocks;

}  // namespace

void* EmitterHandle::operator new(size_t size)
{
    return s_SpareEmitterBlocks.TakeOrAllocate(size);
}

// The destructor is virtual, so the size passed here is that of the object's real class. It
// matches the size given to operator new, which lets a block be handed out again by size.
void EmitterHandle::operator delete(void* memory, size_t size)
{
    s_SpareEmitterBlocks.GiveOrFree(memory, size);
}

int EmitterHandle::GetSpareBlockCount()
{
    return s_SpareEmitterBlocks.GetCount();
}

void EmitterHandle::ReleaseSpareBlocks()
{
    s_SpareEmitterBlocks.Free();
}

EmitterHandle::EmitterHandle()
    : m_LastParticle(nullptr),
      m_bHasReference(false),
      m_bHasUpdated(false),
      m_DefinitionIndex(0),
      m_Age(0.0f),
      m_Emitted(0),
      m_Delay(0.0f),
      m_SinceBurst(0.0f),
      m_bVelocityFlip(false),
      m_bAccelerationFlip(false),
      m_bOffsetFlip(false),
      m_RotationMin(0.0f),
      m_RotationMax(0.0f),
      m_Angle(0.0f),
      m_AngleDirection(0.0f),
      m_Life(0.0f),
      m_MaxParticles(0),
      m_Rate(0.0f),
      m_Burst(0),
      m_DistanceThreshold(0.0f),
      m_bWaiting(false)
{
    for (int i = 0; i < 2; ++i)
    {
        m_Velocity[i] = m_VelocityMin[i] = m_VelocityMax[i] = 0.0f;
        m_Acceleration[i] = m_AccelerationCopy[i] = 0.0f;
        m_Offset[i] = m_OffsetWork[i] = m_OffsetMin[i] = m_OffsetMax[i] = 0.0f;
    }
    m_ReferencePosition[0] = m_ReferencePosition[1] = m_ReferencePosition[2] = 0.0f;
    // The fourth component stays 1; later updates of the reference write only the first three.
    m_ReferencePosition[3] = 1.0f;
}

EmitterHandle::~EmitterHandle()
{
    m_VelocitySource.Reset();
}

const TypeId& EmitterHandle::GetStaticType()
{
    return *StaticType();
}

const TypeName& EmitterHandle::GetStaticTypeName()
{
    static const TypeName s_Name("EmitterHandle");
    return s_Name;
}

void EmitterHandle::VisitProperties(PropertyVisitor* visitor)
{
    ResourceContainer::VisitProperties(visitor);
}

// No emission field changes here, so the age, count and reference outlive a pause. Play is what
// clears them.
void EmitterHandle::Pause()
{
    ResourceContainer::Pause();
}

int EmitterHandle::Load(const char* name)
{
    return GetGameObjectServices()->CreateEmitter(KEST_SYSTEM_TAG("KestGame/Systems/Emitter/EmitterHandle"), name,
                                                  this);
}

// The emitter's own movement plays no part in this; only the attached source counts. A
// velocity-determined rate therefore sees speed 0 when there is no source.
Vector2 EmitterHandle::GetVelocity()
{
    GameObject* source = m_VelocitySource.Get();
    return source ? source->GetVelocity() : Vector2(0.0f, 0.0f);
}

void EmitterHandle::Start()
{
    Play();
}

// Starts a fresh run but draws nothing again: life, particle limit, rate, burst size and angle
// carry on from binding or from the last burst. Clearing m_bHasUpdated lets a definition that
// forces creation do so again on the first update, and clearing m_bWaiting ends the wait after a
// burst.
void EmitterHandle::Play()
{
    if (!GetEmitterInfo())
        return;
    ResetEmission();
    GameObject::Play();
    m_bWaiting = false;
    m_bHasUpdated = false;
    m_SinceBurst = 0.0f;
    m_Age = 0.0f;
}

int EmitterHandle::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (*message == kTimeMessage)
    {
        if (GetState() != kSceneNodePlaying)
            return 0;
        UpdateEmission(EmitterFrameSeconds());
        // Set after the update, because UpdateEmission reads it to recognise the first one.
        m_bHasUpdated = true;
        return 1;
    }
    return GameObject::HandleMessage(sender, message);
}

// ---------------------------------------------------------------------------
// Binding and reference
// ---------------------------------------------------------------------------

void EmitterHandle::DrawBindingValues()
{
    // Runs when a definition has been bound. Values drawn here are the emitter's own, so setters
    // such as SetEmissionLimit can change them without touching the definition.
    EmitterInfo* info = GetEmitterInfo();
    if (!info)
        return;
    for (int i = 0; i < 2; ++i)
    {
        m_VelocityMin[i] = info->m_VelMin[i];
        m_VelocityMax[i] = info->m_VelMax[i];
        m_OffsetMin[i] = info->m_OffsetMin[i];
        m_OffsetMax[i] = info->m_OffsetMax[i];
    }
    m_RotationMin = info->m_RotMin;
    m_RotationMax = info->m_RotMax;
    m_Emitted = 0;
    m_SinceBurst = info->m_Rate;
    m_DefinitionIndex = 0;
    m_Delay = info->m_InitialTriggerDelay;

    // A zero at either end switches the range off and the plain limit applies. Otherwise the upper
    // end is left out: 10 and 14 give a remainder of 0 to 3, so a limit of 10 to 13. Equal ends
    // are taken directly, since their difference of 0 cannot be a divisor.
    if (info->m_MaxParticlesMin == 0 || info->m_MaxParticlesMax == 0)
        m_MaxParticles = uint32_t(info->m_MaxParticles);
    else if (info->m_MaxParticlesMin == info->m_MaxParticlesMax)
        m_MaxParticles = uint32_t(info->m_MaxParticlesMin);
    else
        m_MaxParticles = uint32_t(info->m_MaxParticlesMin) +
                         KestEffectsRandom::Next() %
                             (uint32_t(info->m_MaxParticlesMax) - uint32_t(info->m_MaxParticlesMin));
    m_Life = info->m_bRandomizeLife ? SystemLerp(info->m_MinTime, info->m_MaxTime, SystemRandom()) : info->m_Time;
    DrawBurstValues(false);

    switch (info->m_RotationMode)
    {
    case kEmitterModeRandomize:
        m_Angle = SystemLerp(info->m_RotMin, info->m_RotMax, SystemRandom());
        break;
    case kEmitterModePingPong:
        m_Angle = info->m_StartRot;
        // Ping-pong turns round only in AdvanceAngle's clamp branch, so it needs this flag. The
        // write goes to the definition itself, and any other emitter using that definition sees
        // it.
        info->m_bClampRotMinMax = true;
        break;
    default:
        m_Angle = info->m_StartRot;
        break;
    }
    m_AngleDirection = info->m_InitialRotDir;

    for (int i = 0; i < 2; ++i)
    {
        m_Velocity[i] = m_VelocityMin[i];
        m_Acceleration[i] = m_AccelerationCopy[i] = info->m_AccelerationMin[i];
        // The offset minimum put in m_OffsetWork is what every particle gets when the offset mode
        // is neither random nor ping-pong, as UpdateEmission then never draws it again.
        m_Offset[i] = m_OffsetWork[i] = m_OffsetMin[i];
    }
    Pause();
}

void EmitterHandle::DrawBurstValues(bool afterBurst)
{
    EmitterInfo* info = GetEmitterInfo();
    // After a burst the rate is left alone, because UpdateEmission has just chosen it and a draw
    // here would overwrite a velocity-determined one.
    if (!afterBurst)
        m_Rate = info->m_bRandomizeRate ? SystemLerp(info->m_RateMin, info->m_RateMax, SystemRandom()) : info->m_Rate;
    if (info->m_bRandomizeBurst)
    {
        // Equal bounds skip the remainder, whose divisor would be 0.
        if (info->m_BurstAmtMin == info->m_BurstAmtMax)
            m_Burst = info->m_BurstAmtMin;
        else
            m_Burst = info->m_BurstAmtMin + int32_t(KestEffectsRandom::Next()) % (info->m_BurstAmtMax - info->m_BurstAmtMin);
    }
    else
    {
        m_Burst = info->m_BurstAmt;
    }
    m_DistanceThreshold = info->m_bRandomizeDistPastParticle
                              ? SystemLerp(info->m_DistPastParticleMin, info->m_DistPastParticleMax, SystemRandom())
                              : info->m_DistToGenerateParticle;
}

// Clears m_bHasReference as well, so distance-based emission falls back to the rate until a new
// particle exists. OnParticleReleased differs: it keeps the flag, and distance is then measured
// from the saved position.
void EmitterHandle::ReleaseReference()
{
    if (ParticleHandle* particle = m_LastParticle)
    {
        m_ReferenceSize = particle->GetReferenceSize();
        const float* at = particle->GetWorldPosition();
        m_ReferencePosition[0] = at[0];
        m_ReferencePosition[1] = at[1];
        m_ReferencePosition[2] = at[2];
        m_LastParticle = nullptr;
    }
    m_bHasReference = false;
}

void EmitterHandle::ResetEmission()
{
    ReleaseReference();
    m_Emitted = 0;
    EmitterInfo* info = GetEmitterInfo();
    m_Delay = info ? info->m_InitialTriggerDelay : 0.0f;
}

void EmitterHandle::OnParticleReleased(ParticleHandle* particle, const Vector2& size, const float position[3])
{
    // Older particles may go at any time without effect; only the newest one is the reference.
    // Dropping the raw pointer here keeps later updates from reading a dead particle.
    if (m_LastParticle != particle)
        return;
    m_ReferenceSize = size;
    m_ReferencePosition[0] = position[0];
    m_ReferencePosition[1] = position[1];
    m_ReferencePosition[2] = position[2];
    m_LastParticle = nullptr;
}

// ---------------------------------------------------------------------------
// Emission
// ---------------------------------------------------------------------------

bool EmitterHandle::IsOnScreen()
{
    KestCamera* camera = GetGameObjectServices()->GetWorldCamera();
    // Without a world camera the emitter counts as visible, so it is not paused for being off
    // screen.
    if (!camera)
        return true;
    const float* at = GetWorldPosition();
    return camera->SphereInFrustum(Vector3(at[0], at[1], at[2]), GetEmitterInfo()->m_Radius) != 0.0f;
}

// Ping-pong returns the minimum and maximum in turn, both axes together, and is the only mode that
// changes the flip flag. Random draws each axis separately, so the result can lie anywhere in the
// rectangle between the bounds. Any other mode gives the minimum.
void EmitterHandle::DrawModeValue(int32_t mode, const float minimum[2], const float maximum[2], bool* flip,
                                  float out[2])
{
    switch (mode)
    {
    case kEmitterModePingPong:
        for (int i = 0; i < 2; ++i)
            out[i] = *flip ? maximum[i] : minimum[i];
        *flip = !*flip;
        break;
    case kEmitterModeRandomize:
        for (int i = 0; i < 2; ++i)
            out[i] = SystemLerp(minimum[i], maximum[i], SystemRandom());
        break;
    default:
        out[0] = minimum[0];
        out[1] = minimum[1];
        break;
    }
}

// Called after m_Emitted has been raised, so the new angle applies to the next particle.
void EmitterHandle::AdvanceAngle()
{
    EmitterInfo* info = GetEmitterInfo();
    switch (info->m_RotationMode)
    {
    case kEmitterModeRandomize:
        m_Angle = SystemLerp(info->m_RotMin, info->m_RotMax, SystemRandom());
        break;
    case kEmitterModeChangeDirOnBurst:
        // With a burst of 4, a start of 0, a step of 10 and no clamp, particles 1 to 4 leave at 0,
        // 10, 20 and 30. The fourth flips the direction without a step, so particles 5 to 8 leave
        // at 30, 20, 10 and 0. The test for 0 guards the remainder.
        if (m_Burst != 0 && m_Emitted % uint32_t(m_Burst) == 0)
            m_AngleDirection = -m_AngleDirection;
        else
            m_Angle += m_AngleDirection * info->m_RotDelta;
        break;
    default:
        m_Angle += m_AngleDirection * info->m_RotDelta;
        break;
    }
    // Stops at the limit and turns back. With limits -20 and 20 and a step of 15 from 0, the angle
    // goes 15, 20, 5, -10, -20, -5. The direction is tested too, so only the limit being
    // approached can turn it.
    if (info->m_bClampRotMinMax)
    {
        if (m_AngleDirection > 0.0f && m_Angle >= info->m_RotMax)
        {
            m_Angle = info->m_RotMax;
            m_AngleDirection = -m_AngleDirection;
        }
        else if (m_AngleDirection <= 0.0f && m_Angle <= info->m_RotMin)
        {
            m_Angle = info->m_RotMin;
            m_AngleDirection = -m_AngleDirection;
        }
    }
    else if (m_Angle >= 360.0f)
    {
        // Takes off one full turn: 350 plus a step of 20 becomes 10.
        m_Angle -= 360.0f;
    }
    else if (m_Angle <= -360.0f)
    {
        m_Angle += 360.0f;
    }
}

void EmitterHandle::PlaceTerrainDecal()
{
    EmitterInfo* info = GetEmitterInfo();
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (!info->m_bHasTerrainDecal || !world)
        return;
    // The ray starts at the emitter, not at the particle's offset position, so particles of one
    // burst share the same start.
    const float* at = GetWorldPosition();
    Vector2 hit;
    GameObject* object = nullptr;
    if (!services->RayCastDefault(world, Vector2(at[0], at[1]), Vector2(0.0f, -10000.0f), &hit, &object))
        return;
    // The type is compared first because static_cast makes no check of its own.
    if (object && *object->GetType() == *CollisionBox::StaticType())
        static_cast<CollisionBox*>(object)->PlaceDecal(hit, info->m_TerrainDecal);
}

void EmitterHandle::UpdateEmission(float dt)
{
    EmitterInfo* info = GetEmitterInfo();
    if (!info || m_bWaiting || GetState() != kSceneNodePlaying || info->m_ParticlePaths.empty())
        return;
    // Checked before the gates so that a limit of 0, or a life already spent, pauses the emitter
    // without making a particle.
    if (m_Age >= m_Life || m_Emitted >= m_MaxParticles)
    {
        Pause();
        return;
    }

    float correction[2] = {0.0f, 0.0f};
    // A forced first update skips the screen test, ageing, delay, distance and rate. The trigger
    // delay is not used up by it and still runs afterwards.
    const bool forced = info->m_bForceCreationOnFirstUpdate && !m_bHasUpdated;
    if (!forced)
    {
        if (!IsOnScreen())
        {
            if (info->m_bDisableIfOffScreen)
            {
                // The emitter does not resume by itself when it comes back into view; it needs to
                // be played again.
                Pause();
                ReleaseReference();
                return;
            }
        }
        else if (info->m_bOffScreenCreationOnly)
        {
            // Leaves before the timers, so age, delay and burst time stand still while the emitter
            // is visible.
            return;
        }
        // FLT_MAX means no time limit, and the age then stays where it is.
        if (m_Life != FLT_MAX)
            m_Age += dt;
        // The frame that uses up the delay still makes nothing, and burst time does not build up
        // meanwhile. A delay of 0.05 s at 0.033 s a frame holds back two updates.
        if (m_Delay > 0.0f)
        {
            m_Delay -= dt;
            return;
        }
        m_SinceBurst += dt;
        // Distance replaces the rate only once there is a reference, so the first particle after
        // Play still comes by rate or by force.
        if (info->m_bDistanceGeneratedParticle && m_bHasReference)
        {
            const float* reference = m_LastParticle ? m_LastParticle->GetWorldPosition() : m_ReferencePosition;
            const float* at = GetWorldPosition();
            const float d[2] = {at[0] - reference[0], at[1] - reference[1]};
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
            const Vector2 size = m_LastParticle ? m_LastParticle->GetReferenceSize() : m_ReferenceSize;
            // Height is looked at before width and wins if both are set. A particle 40 high with a
            // threshold of 25 needs 65 when the threshold is added, and 40 when it is not.
            float needed = m_DistanceThreshold;
            if (info->m_bDistanceBasedOnParticleHeight)
                needed = size.y + (info->m_bAddDistPastParticleToHeight ? m_DistanceThreshold : 0.0f);
            else if (info->m_bDistanceBasedOnParticleWidth)
                needed = size.x + (info->m_bAddDistPastParticleToWidth ? m_DistanceThreshold : 0.0f);
            if (length < needed)
                return;
            if (length > 0.0f)
            {
                // Pulls the new particle back along the path by the overshoot, so spacing does not
                // depend on frame rate. With the reference at x 0, the emitter at 70 and 65
                // needed, the correction is -5. The length test above guards the division.
                correction[0] = -(length - needed) * d[0] / length;
                correction[1] = -(length - needed) * d[1] / length;
            }
        }
        else if (m_SinceBurst < m_Rate)
        {
            return;
        }
    }

    // Time beyond the rate is dropped, not carried over, and an update makes one burst at most. A
    // rate of 0.05 s at 0.033 s a frame therefore bursts every second frame.
    m_SinceBurst = 0.0f;
    GameObjectServices* services = GetGameObjectServices();
    ParticleManager* particles = services->GetParticleManager();
    // The definition's default burst size is the largest int; such a burst ends through the
    // particle limit or a refused particle.
    for (int32_t i = 0; i < m_Burst; ++i)
    {
        DrawModeValue(info->m_VelocityMode, m_VelocityMin, m_VelocityMax, &m_bVelocityFlip, m_Velocity);
        DrawModeValue(info->m_AccelerationMode, info->m_AccelerationMin, info->m_AccelerationMax,
                      &m_bAccelerationFlip, m_Acceleration);
        if (info->m_OffsetMode == kEmitterModeRandomize || info->m_OffsetMode == kEmitterModePingPong)
            DrawModeValue(info->m_OffsetMode, m_OffsetMin, m_OffsetMax, &m_bOffsetFlip, m_OffsetWork);
        m_Offset[0] = m_OffsetWork[0];
        m_Offset[1] = m_OffsetWork[1];

        // Turns velocity and acceleration by the emission angle: at 90 degrees (1, 0) becomes (0,
        // 1). The offset is turned only if the definition allows it.
        const float radians = m_Angle * kDegreesToRadians;
        const float c = FastCos(radians);
        const float s = FastSin(radians);
        float velocity[2] = {c * m_Velocity[0] - s * m_Velocity[1], s * m_Velocity[0] + c * m_Velocity[1]};
        float acceleration[2] = {c * m_Acceleration[0] - s * m_Acceleration[1],
                                 s * m_Acceleration[0] + c * m_Acceleration[1]};
        float offset[2] = {m_Offset[0] + correction[0], m_Offset[1] + correction[1]};
        if (!info->m_bIgnoreRotation)
        {
            const float x = offset[0];
            offset[0] = c * x - s * offset[1];
            offset[1] = s * x + c * offset[1];
        }

        // Elements 12 and 13 hold the emitter's position, 0 and 1 its x axis, 4 and 5 its y axis.
        // Velocity and acceleration below use the axes alone, since a direction must not be moved.
        const float* m = GetWorldMatrix().m;
        const Vector2 position(m[12] + offset[0] * m[0] + offset[1] * m[4], m[13] + offset[0] * m[1] + offset[1] * m[5]);
        if (!info->m_bIgnoreLocalToWorldVel)
        {
            const float vx = velocity[0];
            velocity[0] = vx * m[0] + velocity[1] * m[4];
            velocity[1] = vx * m[1] + velocity[1] * m[5];
        }
        if (!info->m_bIgnoreLocalToWorldAcc)
        {
            const float ax = acceleration[0];
            acceleration[0] = ax * m[0] + acceleration[1] * m[4];
            acceleration[1] = ax * m[1] + acceleration[1] * m[5];
        }

        // Cannot be 0 here, as an empty list has already ended the update; both remainders rely on
        // that.
        const int32_t count = int32_t(info->m_ParticlePaths.size());
        if (info->m_ParticleOrder == kEmitterOrderRandomize)
            m_DefinitionIndex = int32_t(KestEffectsRandom::Next() % uint32_t(count));
        else
            m_DefinitionIndex = (m_DefinitionIndex + 1) % count;

        KestWeakRef<ParticleHandle> particle;
        if (particles)
            particle = CreateParticle(*particles, info->m_ParticlePaths[size_t(m_DefinitionIndex)].c_str(), position,
                                      Vector2(velocity[0], velocity[1]), Vector2(acceleration[0], acceleration[1]),
                                      info->m_AccelerationDuration, this, nullptr);
        if (particle)
        {
            m_LastParticle = particle.Get();
            m_bHasReference = true;
        }
        // A refused particle still gets its decal, counts towards the limit and turns the angle;
        // the burst ends just after.
        PlaceTerrainDecal();
        ++m_Emitted;
        AdvanceAngle();
        if (m_Age >= m_Life || m_Emitted >= m_MaxParticles)
        {
            Pause();
            return;
        }
        // A refused particle ends the burst: the particle system is full.
        if (!particle)
            break;
    }

    // Further updates return at once until Play clears this.
    if (info->m_bPauseAndWaitForEnableAfterBurst)
        m_bWaiting = true;
    if (info->m_bRandomizeRate)
    {
        m_Rate = SystemLerp(info->m_RateMin, info->m_RateMax, SystemRandom());
    }
    else if (info->m_bVelocityDeterminedBurstRate)
    {
        // With speeds 100 to 300, a source at 200 gives t = 100 / 200 = 0.5, the middle of RateMin
        // and RateMax. Speeds outside the range count as its nearest end, and an empty range gives
        // t = 0. The random term varies the interval a little; a result of 0 or less makes the
        // next burst due at once.
        const float v = GetVelocity().x;
        const float numerator =
            std::min(std::max(v, info->m_BurstRateVelMin), info->m_BurstRateVelMax) - info->m_BurstRateVelMin;
        const float denominator = info->m_BurstRateVelMax - info->m_BurstRateVelMin;
        const float t = (numerator == 0.0f || denominator == 0.0f) ? 0.0f : numerator / denominator;
        m_Rate = SystemLerp(info->m_RateMin, info->m_RateMax, t) + (0.3f * SystemRandom() - 0.15f);
    }
    DrawBurstValues(true);
}
