#pragma once
// The hunt creatures' behaviours: the compass every creature moves by, the behaviour kinds by
// which creatures switch, the base every creature behaviour derives from, and the hunter's
// own behaviour.
//
// A creature always faces one of eight compass directions and shows the scene node prepared
// for it (a direct child of its scene graph named by the direction's FourCC). It moves along
// the direction at its behaviour's speed scaled by its depth in the scene, stays inside the
// level's vertical band and rebuilds its body hit box as its depth scale changes. Rebuilding
// a Box2D fixture is not free, so each behaviour rebuilds only in one frame of every 30, and
// consecutive behaviours take consecutive frames, which spreads the rebuilds of a herd.

#include "KestGame/Objects/Behaviour/Behaviour.h"

#include <cfloat>
#include <cstdint>

class DabbetHunterGameCharacter;
struct PhysicsEntityDefinition;

// ---------------------------------------------------------------------------
// Compass
// ---------------------------------------------------------------------------

/// Compass directions; y grows upwards, so North is up the screen, away from the camera.
enum CompassDirection
{
    kCompassNorth = 0,
    kCompassNorthEast = 1,
    kCompassEast = 2,
    kCompassSouthEast = 3,
    kCompassSouth = 4,
    kCompassSouthWest = 5,
    kCompassWest = 6,
    kCompassNorthWest = 7,
    kCompassNum = 8,
    kCompassInvalid = 9,
};

/// True for the eight real directions (0 to 7).
inline bool IsCompassDirection(int32_t direction)
{
    return direction >= kCompassNorth && direction < kCompassNum;
}
/// The unit vector of a direction, from the engine's fast sine (the diagonals are close to,
/// not exactly, 0.7071); the zero vector for any other value.
const Vector2& GetCompassVector(int32_t direction);
/// The name of the direction's scene node ('nort' ... 'nwes'); the empty id for any other value.
TypeId GetCompassNodeName(int32_t direction);
/// "North" ... "NorthWest", "Num", "Invalid"; null for any other value.
const char* GetCompassDirectionName(int32_t direction);
/// The direction of a name (as the spawn points' "CompassDirection" writes it); Invalid for
/// a name that is none.
int32_t FindCompassDirection(const char* name);
/// Builds the direction table; the start-up registration runs it so no frame pays for it.
bool InitialiseCompassTable();

// ---------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------

/// The kinds the hunt's characters switch by, each built once and shared; callers compare
/// them by id.
namespace HuntKind
{
const TypeName& Run();
const TypeName& RunPanic();
const TypeName& Stampede();
const TypeName& ChargePlayer();
const TypeName& JumpAtPlayer();
const TypeName& FallOffScreenDeath();
const TypeName& Death();
const TypeName& DeathEnter();
const TypeName& Idle();
const TypeName& Breathe();
const TypeName& BreatheNoExit();
const TypeName& PreJump();
const TypeName& Jump();
const TypeName& Fall();
const TypeName& Plant();
const TypeName& JumpOutOfGround();
const TypeName& Pause();
const TypeName& Peek();
const TypeName& Hide();
const TypeName& Look();
const TypeName& IdleEnter();
const TypeName& IdleExit();
const TypeName& DeathFallEnter();
const TypeName& DeathFall();
const TypeName& DabbetPlayer();
const TypeName& RunKnife();
} // namespace HuntKind

// ---------------------------------------------------------------------------
// DabbetBehaviourBase
// ---------------------------------------------------------------------------

/// The base of every creature behaviour (class "DabbetBehaviourBase", kind "Run").
class DabbetBehaviourBase : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetBehaviourBase, "Run")

    /// Rebuilds spread over this many frames.
    static const int32_t kRebuildFrameSpread = 30;

    /// Facing East; takes the next frame slot.
    DabbetBehaviourBase();
    /// The next behaviour built takes frame slot 0 again, as the first of a run does: a new
    /// game in the process spreads its creatures' rebuilds as a first game does.
    static void RestartFrameSlots();
    ~DabbetBehaviourBase() override;

    // -- behaviour operations ------------------------------------------------------------
    /// The entry with the request parameter as the speeds (see EnterAtSpeed).
    void OnEnter(const Vector2& speed, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
    /// The common prologue, the band, the timer, the velocity and the scale.
    void Update(World* world) override;
    /// Takes the direction nodes out of the scene graph (see BindSceneNodes).
    void FindBodyAndSockets() override { BindSceneNodes(); }
    /// Shows the current direction; the creatures never mirror.
    void ResetBodySprite(bool mirror, bool restart) override
    {
        (void)mirror;
        ShowDirection(restart);
    }

    // -- The creatures' own operations -----------------------------------------------------
    /// Turns to the direction; false (nothing changed) when the band, a missing node or a
    /// value outside 0-7 refuses it, or when it is the direction already. The second
    /// argument has no effect. The velocity follows at the next Update.
    virtual bool SetDirection(int32_t direction, bool unused, bool resetAnimation, bool restartTimer);
    /// The direction's vector times the speeds; (0, 0) without a hunt character owner.
    virtual Vector2 GetVelocity();
    /// Called first on entry to pick the direction; keeps it here.
    virtual void ChooseDirection() {}
    /// While true the owner's velocity is set from GetVelocity each frame.
    virtual bool IsMoving() const { return true; }
    /// While true UpdateScale runs each frame.
    virtual bool UpdatesScaleEachFrame() const { return true; }
    /// The timer's length, read on entry and at each restart.
    virtual float GetDuration() { return FLT_MAX; }
    /// The speed taken on direction changes.
    virtual float GetSpeed() { return 0.0f; }
    /// Adapts the body sprite's frame time to the speed; nothing here.
    virtual void UpdateAnimationSpeed() {}
    /// The depth scale onto the scene graph, and the hit box rebuilt in this behaviour's frame.
    virtual void UpdateScale();

    /// The direction nodes (direct children of the owner's scene-graph root named by the
    /// directions' FourCCs) with their 'body' and 'shad' sprites, each paused and detached.
    void BindSceneNodes();
    /// The current direction's node under the owner's scene-graph root, its sprites current;
    /// with resetAnimation the body sprite starts from its first frame.
    void ShowDirection(bool resetAnimation);
    /// Rebuilds the owner's "BodyBox" at the scale now, reshaping the fixture in place when it
    /// has the part's shape (else a new one replaces it); false when it was kept (no fixture or
    /// body part, the world stepping, or a scale that is not positive).
    bool RebuildHitBox(float scale);
    /// Whether the owner's body box straddles the top or the bottom of the level's band; where
    /// the hunt's HUD shows, a body sprite that reaches up to the walks' far line (clear of the
    /// boxes along the top) is at the top too.
    void GetBandContact(bool* atTop, bool* atBottom) const;
    /// The owner is a predator: its behaviour set has "ChargePlayer".
    bool IsOwnerPredator() const;
    /// The owner as the hunt's character, or null.
    DabbetHunterGameCharacter* GetHuntOwner() const;
    /// Duration and time left := GetDuration.
    void RestartTimer();

    int32_t GetDirection() const { return m_Direction; }
    bool HasDirectionNode(int32_t direction) const
    {
        return IsCompassDirection(direction) && m_DirectionNodes[direction].Get() != nullptr;
    }
    KestSceneNode* GetDirectionNode(int32_t direction) const
    {
        return IsCompassDirection(direction) ? m_DirectionNodes[direction].Get() : nullptr;
    }
    KestSpriteHandle* GetCurrentShadow() const { return m_CurrentShadow.Get(); }
    float GetTimeLeft() const { return m_TimeLeft; }
    float GetTimerDuration() const { return m_Duration; }
    const Vector2& GetSpeeds() const { return m_Speed; }
    float GetHitBoxScale() const { return m_HitBoxScale; }
    int32_t GetFrameSlot() const { return m_FrameSlot; }
    /// The directions that have a node, in increasing order, as collected on entry.
    int32_t GetAvailableDirectionCount() const { return m_AvailableCount; }
    int32_t GetAvailableDirection(int32_t index) const { return m_AvailableDirections[index]; }

protected:
    /// The entry at the speeds: with a hunt owner the direction is chosen (a choice outside
    /// 0-7 keeps East), the common entry runs with the depth-scaled velocity, without gravity,
    /// facing the velocity and without rotation; then the scale, the available directions
    /// and the timer.
    void EnterAtSpeed(const Vector2& speed);
    /// The scene-graph scale at the depth scale, and the rebuild when this is its frame.
    void ApplyScale(float scale);
    /// The owner's depth scale; 1 without a hunt owner.
    float GetOwnerDepthScale() const;

    int32_t m_Direction;
    KestStrongRef<KestSceneNode> m_DirectionNodes[kCompassNum];
    KestStrongRef<KestSpriteHandle> m_BodySprites[kCompassNum];
    KestStrongRef<KestSpriteHandle> m_ShadowSprites[kCompassNum];
    KestStrongRef<KestSpriteHandle> m_CurrentShadow;
    int32_t m_ShownDirection;  // the direction whose node hangs under the root; -1 none
    float m_TimeLeft;          // seconds
    float m_Duration;          // seconds
    Vector2 m_SpriteScale;
    Vector2 m_Speed;
    float m_HitBoxScale;
    int32_t m_FrameSlot;
    int32_t m_AvailableDirections[kCompassNum];
    int32_t m_AvailableCount;
};

// ---------------------------------------------------------------------------
// DabbetPlayerBehaviour
// ---------------------------------------------------------------------------

/// The hunter's only behaviour: the framework's entry, input, aiming and firing.
class DabbetPlayerBehaviour : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetPlayerBehaviour, "DabbetPlayer")

    /// The framework's entry, gravity off as well when the owner's definition sets
    /// "AlwaysIgnoreGravity": the hunter keeps no contact (he stands on nothing), so a hunter
    /// his definition keeps out of gravity stays where he was put.
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override;
};

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

/// The hunt's behaviour classes in start-up order, ending at the null row.
extern const BehaviourRegistration kHuntBehaviours[];
/// Registers kHuntBehaviours in both behaviour registries; false when one was refused.
bool RegisterHuntBehaviours();
