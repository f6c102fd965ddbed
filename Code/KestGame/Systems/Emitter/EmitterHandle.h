#pragma once
// The live particle emitter (type 'emit'): a game object bound to an emitter definition,
// played and paused like any scene node. Its state is 2 while it emits and 1 once it has
// been paused or has reached its emission limit. What it emits, and how it draws its next
// interval from the definition, belongs to the emitter's update in the game systems.

#include "KestGame/Objects/GameObject/GameObject.h"

#include <cstdint>

/// A live emitter.
class EmitterHandle : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('e', 'm', 'i', 't')

    /// Unbound, stopped, interval 0.1 s, no emission limit.
    EmitterHandle();
    ~EmitterHandle() override;

    /// The type id 'emit' (extra 0), built once.
    static const TypeId& GetStaticType();

    /// Resets the emission state (count and time to the next emission), then plays.
    void Play() override;
    /// Plays the emitter from the start through Play; nothing without a bound definition.
    virtual void Start();

    /// Seconds between emissions.
    float GetEmissionInterval() const { return m_EmissionInterval; }
    void SetEmissionInterval(float seconds) { m_EmissionInterval = seconds; }
    /// Emissions before the emitter pauses itself; 0 for no limit.
    int32_t GetEmissionLimit() const { return m_EmissionLimit; }
    void SetEmissionLimit(int32_t limit) { m_EmissionLimit = limit; }
    int32_t GetEmissionCount() const { return m_EmissionCount; }
    /// Seconds until the next emission.
    float GetEmissionTimer() const { return m_EmissionTimer; }
    /// The emission starts over: no particle emitted yet, the next one due at once.
    void ResetEmission()
    {
        m_EmissionCount = 0;
        m_EmissionTimer = 0.0f;
    }

protected:
    float m_EmissionInterval;
    int32_t m_EmissionLimit;
    int32_t m_EmissionCount;
    float m_EmissionTimer;
};
