#pragma once
// The live particle emitter (type 'emit', type name "EmitterHandle"): an invisible game
// object that makes particles from its definition's list, in bursts at a rate or each time it
// has moved a set distance from its last particle, turning its emission angle as it goes.
// The objects that attach it start it; 'time' messages drive it.

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Systems/EmitterSystem.h"

#include <cstdint>

class ParticleHandle;

/// A live emitter.
class EmitterHandle : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('e', 'm', 'i', 't')
    typedef EmitterInfo InfoType;

    /// Unbound, stopped, every field zero.
    EmitterHandle();
    ~EmitterHandle() override;

    /// Emitters come and go with the characters and objects that carry them: the memory of a
    /// deleted one (destroyed whole: nothing of it is left but memory) waits, a bounded number
    /// at most, for the next emitter of its size.
    static constexpr int kMaxSpareBlocks = 32;
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);
    static void* operator new(size_t, void* memory) { return memory; }
    static void operator delete(void*, void*) {}
    /// Emitter memory waiting for the next emitter; frees it.
    static int GetSpareBlockCount();
    static void ReleaseSpareBlocks();

    /// The type id 'emit' (extra 0), built once.
    static const TypeId& GetStaticType();
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    EmitterInfo* GetEmitterInfo() const { return static_cast<EmitterInfo*>(m_Definition); }

    /// 'time' while playing: one update, 1; 'time' otherwise 0; the rest to the game object.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    /// With a definition: the emission reset, the game object's play, then a fresh start.
    void Play() override;
    void Pause() override;
    /// Binds the named definition through the game's emitter system; 0 without one.
    int Load(const char* name) override;
    /// The velocity source's velocity, (0, 0) without one.
    Vector2 GetVelocity() override;
    /// Plays the emitter through Play; nothing without a bound definition.
    virtual void Start();

    /// The values drawn from the definition at binding; the emitter pauses.
    void DrawBindingValues();
    /// Releases the reference particle and restarts the count and the trigger delay.
    void ResetEmission();
    /// One update: the emission of one frame of dt seconds.
    void UpdateEmission(float dt);

    /// The particle made last is going away: it leaves its size and position as reference.
    void OnParticleReleased(ParticleHandle* particle, const Vector2& size, const float position[3]);
    /// The object whose x speed drives a velocity-determined rate (weak).
    void SetVelocitySource(GameObject* source) { m_VelocitySource.Set(source); }

    // -- What the attaching objects tune -----------------------------------------------------
    /// Seconds between bursts.
    float GetEmissionInterval() const { return m_Rate; }
    void SetEmissionInterval(float seconds) { m_Rate = seconds; }
    /// Particles per play before the emitter pauses itself.
    uint32_t GetEmissionLimit() const { return m_MaxParticles; }
    void SetEmissionLimit(uint32_t limit) { m_MaxParticles = limit; }
    uint32_t GetEmissionCount() const { return m_Emitted; }

    // -- State ---------------------------------------------------------------------------------
    float GetAngle() const { return m_Angle; }
    float GetAngleDirection() const { return m_AngleDirection; }
    int32_t GetBurst() const { return m_Burst; }
    float GetLife() const { return m_Life; }
    float GetAge() const { return m_Age; }
    bool HasReference() const { return m_bHasReference; }
    bool IsWaiting() const { return m_bWaiting; }
    int32_t GetDefinitionIndex() const { return m_DefinitionIndex; }
    ParticleHandle* GetLastParticle() const { return m_LastParticle; }

private:
    /// Releases the reference particle, keeping its size and position.
    void ReleaseReference();
    /// A draw of a two-axis value by mode between minimum and maximum (flip: ping-pong state).
    static void DrawModeValue(int32_t mode, const float minimum[2], const float maximum[2], bool* flip, float out[2]);
    /// The angle's advance after one particle.
    void AdvanceAngle();
    /// Rate, burst size and distance threshold drawn again after a burst.
    void DrawBurstValues(bool afterBurst);
    /// The decal under a new particle: a ray straight down from the emitter.
    void PlaceTerrainDecal();
    /// The world camera sees the emitter's sphere.
    bool IsOnScreen();

    KestWeakRef<GameObject> m_VelocitySource;
    ParticleHandle* m_LastParticle;  // cleared by the particle as it goes
    bool m_bHasReference;
    Vector2 m_ReferenceSize;
    float m_ReferencePosition[4];
    bool m_bHasUpdated;
    int32_t m_DefinitionIndex;
    float m_Age;
    uint32_t m_Emitted;
    float m_Delay;
    float m_SinceBurst;
    bool m_bVelocityFlip;
    bool m_bAccelerationFlip;
    bool m_bOffsetFlip;
    float m_Velocity[2];
    float m_VelocityMin[2];
    float m_VelocityMax[2];
    float m_RotationMin;
    float m_RotationMax;
    float m_Angle;
    float m_AngleDirection;
    float m_Acceleration[2];
    float m_AccelerationCopy[2];
    float m_Offset[2];
    float m_OffsetWork[2];
    float m_OffsetMin[2];
    float m_OffsetMax[2];
    float m_Life;
    uint32_t m_MaxParticles;
    float m_Rate;
    int32_t m_Burst;
    float m_DistanceThreshold;
    bool m_bWaiting;
};
