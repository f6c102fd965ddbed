#pragma once
// The live particle (type 'part', type name "ParticleHandle"): a dynamic physics object that
// shows its definition's scene graph and moves by its own integrator (or its body when the
// definition gives it one), spins, scales and tints over its life, and finishes when its
// life is over, it leaves the screen or world on a clipped side, or it touches something.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Systems/ParticleSystem.h"

class EmitterHandle;
class KestFontHandleBase;

class ParticleHandle : public DynamicPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'a', 'r', 't')
    typedef ParticleInfo InfoType;

    ParticleHandle();
    /// An emitter whose last particle this is keeps its size and position as its reference.
    ~ParticleHandle() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    ParticleInfo* GetParticleInfo() const { return static_cast<ParticleInfo*>(m_Definition); }

    /// 'time' while playing steps the particle; see the life, scale and colour updates.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Draws life, rotation, spin, scale, colours and force from the definition.
    void Reset() override;
    /// Plays, and restarts the sprite's animation at its first frame.
    void Play() override;
    /// Binds the named definition through the game's particle system; 0 without one.
    int Load(const char* name) override;
    /// DynamicPhysicsGameObject::Refresh, then Reset.
    int Refresh(World* world, Level* level) override;
    /// 0 (contact disabled, the particle expired) with "DestroyOnContact", else 1.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;
    /// The object's centre and the particle's own position.
    void SetCentre(float x, float y) override;
    /// 1, unless a projectile among the emitter's ancestors aims at a target that is not terrain.
    int CanRayCastForYSort() override;
    /// The game object's binding, then 'main' > 'body' (sprite, culling off) and 'text'.
    void BindSceneGraph() override;

    /// Velocity (units per second); the body's velocity too when the particle has one.
    void SetVelocity(const Vector2& velocity);
    /// Prints the text into the particle's text node, when it has one.
    void SetText(const char* text);
    /// The bounds radius's box around the particle's centre.
    void GetBoundsBox(Vector2* minimum, Vector2* maximum);
    /// The sprite's frame-0 size, else the object's dimensions.
    Vector2 GetReferenceSize() const;

    // -- Set up by CreateParticle ---------------------------------------------------------
    void SetEmitter(EmitterHandle* emitter);
    EmitterHandle* GetEmitter() const;
    void SetAcceleration(const Vector2& acceleration, float duration)
    {
        m_Acceleration = acceleration;
        m_AccelerationDuration = duration;
    }
    void SetHeightScale(const Vector2& scale) { m_HeightScale = scale; }
    const Vector2& GetHeightScale() const { return m_HeightScale; }
    void SetParticlePosition(float x, float y)
    {
        m_Position[0] = x;
        m_Position[1] = y;
    }
    /// The scale update of the current age.
    void UpdateScale();
    /// The colour update of the current age.
    void UpdateColour();

    // -- State ------------------------------------------------------------------------------
    bool IsExpired() const { return m_bExpired; }
    bool IsFinished() const { return m_bFinished; }
    /// Finished without being shown: made only to be kept for a later one.
    void SetFinished() { m_bFinished = true; }
    bool IsOnScreen() const { return m_bOnScreen; }
    float GetAge() const { return m_Age; }
    float GetLife() const { return m_Life; }
    const float* GetParticlePosition() const { return m_Position; }
    Vector2 GetParticleVelocity() const { return m_Velocity; }
    float GetParticleRotation() const { return m_Rotation; }
    float GetRotationDelta() const { return m_RotationDelta; }
    Vector2 GetInitialScale() const { return m_InitialScale; }
    Vector2 GetDestScale() const { return m_DestScale; }
    Vector2 GetForce() const { return m_Force; }
    float GetForceEndAge() const { return m_ForceEndAge; }
    /// The colour of the last colour update (RGBA).
    const float* GetColour() const { return m_Colour; }
    KestSpriteHandle* GetSprite() const { return m_Sprite.Get(); }
    KestSceneNode* GetTextNode() const { return m_Text.Get(); }

    // -- Reuse ----------------------------------------------------------------------------
    /// The scene graph the particle's manager keeps it with.
    PooledSceneGraph& GetPooledSceneGraph() { return m_PooledGraph; }
    /// Kept by its manager for reuse: lets go of its emitter as its destruction would.
    void ReleaseForPool();
    /// Taken up again: the particle's own fields as a new particle has them.
    void ResetForReuse();

private:
    /// The life test of one tick (age advanced by dt): true when the particle expired.
    bool TestLife(float dt);
    /// The sprite's animation length (speed x frame count), 0 without a sprite.
    float GetAnimationLength() const;
    /// The step of one 'time' message while alive.
    void Step(float dt);
    /// The force-modifier draw at the current age.
    void DrawForce();
    /// The life is over and the scene graph has finished.
    bool IsLifeOver() const;

    KestWeakRef<KestSpriteHandle> m_Sprite;
    KestWeakRef<KestSceneNode> m_Text;
    KestWeakRef<EmitterHandle> m_Emitter;
    bool m_bExpired;
    bool m_bFinished;
    float m_Position[3];
    Vector2 m_Acceleration;
    float m_AccelerationDuration;  // kept only
    Vector2 m_Velocity;
    Vector2 m_InitialScale;
    Vector2 m_DestScale;
    Vector2 m_ScaleDelta;
    Vector2 m_HeightScale;
    Vector2 m_SpriteSize;
    float m_InitialColour[4];
    float m_ColourDelta[4];
    float m_Colour[4];
    float m_Rotation;
    float m_RotationDelta;
    float m_Age;
    float m_Life;
    bool m_bOnScreen;
    Vector2 m_Force;
    float m_ForceEndAge;
    PooledSceneGraph m_PooledGraph;
};
