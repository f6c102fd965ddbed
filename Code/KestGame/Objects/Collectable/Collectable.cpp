/*
 * Carries a pick-up from spawn to collection and registers its two classes with the object and
 * node registries. Properties are read into fields, BindSceneGraph caches the sprite and sound
 * children, Reset picks the starting life state and Play starts the object. After that, Update
 * drives everything: each step runs the homing, then a pending player switch, then the life-state
 * machine. Physics contacts arrive between those steps and go through TouchedBy to SetCollected,
 * which plays the sound, informs the HUD and sets flags. The player switch and the shutting down
 * of the body wait for the next Update.
 */
#include "KestGame/Objects/Collectable/Collectable.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace
{
// The first four ids and kSoundName are child names that BindSceneGraph looks up, while
// kSceneNodeType narrows the search for the main node. kCollectableSender has the same four
// characters as kSoundName but serves as the sender id of level and HUD messages, so the two can
// change independently.
const TypeId kMainName('m', 'a', 'i', 'n');
const TypeId kBodyName('b', 'o', 'd', 'y');
const TypeId kShadowName('s', 'h', 'a', 'd');
const TypeId kEffectName('c', 'e', 'f', 'f');
const TypeId kSoundName('c', 'o', 'l', 'l');
const TypeId kSceneNodeType('s', 'c', 'n', 'n');
const TypeId kCollectableSender('c', 'o', 'l', 'l');
// A homing item starts at 220 and gains 1200 per unit of timer time, so reaching the cap of 12000
// would take (12000 - 220) / 1200, about 9.8 units.
const float kHomingStartSpeed = 220.0f;
const float kHomingAcceleration = 1200.0f;
const float kHomingMaxSpeed = 12000.0f;

const TypeName& TriggerOnName()
{
    static const TypeName s_Name("TriggerOn");
    return s_Name;
}
const TypeName& TriggerOffName()
{
    static const TypeName s_Name("TriggerOff");
    return s_Name;
}

const std::map<std::string, int32_t>& TransitionTable()
{
    static const std::map<std::string, int32_t> s_Table = {
        {"None", kCollectableTransitionNone},
        {"TransitionToHUD", kCollectableTransitionToHUD},
    };
    return s_Table;
}

/// A property id: the interned name of its key.
const TypeId* Key(const char* name)
{
    // Interned once per key: the table lives to the end of the run.
    static std::map<std::string, TypeName> s_Keys;
    std::map<std::string, TypeName>::iterator found = s_Keys.find(name);
    if (found == s_Keys.end())
        found = s_Keys.emplace(name, TypeName(name)).first;
    // The returned pointer stays valid while more keys are added, because inserting into a
    // std::map does not move its existing elements.
    return &found->second.id;
}

// Lets a std::string field pass through a visitor that works on KestString. The current value goes
// out in a temporary and is copied back only when the visitor is reading. A null result becomes an
// empty string, since a std::string must not be assigned from a null pointer.
void VisitText(PropertyVisitor* visitor, const char* key, std::string* value)
{
    KestString text;
    text.Assign(value->c_str());
    visitor->VisitString(Key(key), key, key, &text);
    if (visitor->IsReading())
        *value = text.CStr() ? text.CStr() : "";
}
} // namespace

// The match is exact and case-sensitive. A null, empty or unknown name gives
// kCollectableTransitionNone, so unrecognised data falls back to the plain HUD message.
int32_t GetCollectableTransitionType(const char* name)
{
    if (!name)
        return kCollectableTransitionNone;
    std::map<std::string, int32_t>::const_iterator found = TransitionTable().find(name);
    return found == TransitionTable().end() ? kCollectableTransitionNone : found->second;
}

const TypeName& CollectableInfo::GetStaticTypeName()
{
    static const TypeName s_Name("CollectableInfo");
    return s_Name;
}

// ---------------------------------------------------------------------------
// Collectable
// ---------------------------------------------------------------------------

Collectable::Collectable()
    : m_TransitionType(kCollectableTransitionNone),
      m_bDisableCreateIfLevelComplete(false),
      m_bDisableIfPreviouslyCollected(false),
      m_bIgnoreGravity(true),
      m_SpawnMax(1),
      m_ReSpawnDelay(0.0f),
      m_InitialSpawnDelay(0.0f),
      m_ScoreAmount(1),
      m_SpawnVelX(0.0f),
      m_SpawnVelY(0.0f),
      m_bUseSpinDelay(false),
      m_bIsMagnetic(false),
      m_bCollected(false),
      m_bCollectedCopy(false),
      m_CollectCount(0),
      m_SpawnsLeft(1),
      m_SpawnTimer(0.0f),
      m_SpinTime(0.0f),
      m_SpinDelay(kSpinDelayIdle),
      m_LifeState(0),
      m_MagnetState(0),
      m_TurnRate(0.0f),
      m_bSwitchPending(false),
      m_bCollectorWasPlayer(false),
      m_bInPlay(false)
{
    for (int i = 0; i < 4; ++i)
    {
        m_Tint[i] = 1.0f;
        m_ShadowTint[i] = 1.0f;
    }
    m_ShadowScale[0] = m_ShadowScale[1] = m_ShadowScale[2] = 0.0f;
    // No target is set yet, so this call takes the early return in SetCollected and just clears
    // the two collected flags.
    SetCollected(false);
}

Collectable::~Collectable()
{
}

const TypeName& Collectable::GetStaticTypeName()
{
    static const TypeName s_Name("Collectable");
    return s_Name;
}

// Unnamed items share the id of their class, while named ones are told apart by the id of their
// name. NotifyCollected passes this id to the HUD, so naming an item changes which message the HUD
// receives.
TypeId Collectable::GetItemId() const
{
    return m_Name.empty() ? *GetType() : m_NameId.id;
}

void Collectable::VisitProperties(PropertyVisitor* visitor)
{
    DynamicPhysicsGameObject::VisitProperties(visitor);
    const bool reading = visitor->IsReading();
    VisitText(visitor, "Name", &m_Name);
    // The id has to follow the text, because GetItemId tests m_Name but returns m_NameId.
    if (reading)
        m_NameId = m_Name.empty() ? TypeName() : TypeName(m_Name.c_str());
    // An empty text leaves the earlier behaviour id in place; the character name below follows the
    // same rule, and its text and id are replaced together.
    std::string behaviour;
    VisitText(visitor, "CharacterSwitchToBehaviourName", &behaviour);
    if (reading && !behaviour.empty())
        m_CharacterSwitchToBehaviourName = TypeName(behaviour.c_str());
    std::string character = m_CharacterToSwitchTo;
    VisitText(visitor, "CharacterToSwitchTo", &character);
    if (reading && !character.empty())
    {
        m_CharacterToSwitchTo = character;
        m_CharacterToSwitchToId = TypeName(character.c_str());
    }
    visitor->VisitInt32(Key("SpawnMax"), "SpawnMax", "SpawnMax", &m_SpawnMax, m_SpawnMax, 0, 2147483647, 1);
    visitor->VisitFloat(Key("InitialSpawnDelay"), "InitialSpawnDelay", "InitialSpawnDelay", &m_InitialSpawnDelay,
                        m_InitialSpawnDelay, 0.0f, FLT_MAX, 1.0f);
    visitor->VisitFloat(Key("ReSpawnDelay"), "ReSpawnDelay", "ReSpawnDelay", &m_ReSpawnDelay, m_ReSpawnDelay, 0.0f,
                        FLT_MAX, 1.0f);
    visitor->VisitFloat(Key("SpawnVelX"), "SpawnVelX", "SpawnVelX", &m_SpawnVelX, m_SpawnVelX, 0.0f, FLT_MAX, 1.0f);
    visitor->VisitFloat(Key("SpawnVelY"), "SpawnVelY", "SpawnVelY", &m_SpawnVelY, m_SpawnVelY, 0.0f, FLT_MAX, 1.0f);
    std::string transition;
    VisitText(visitor, "TransitionType", &transition);
    // Unlike the two switch names above, an empty text takes effect here: it sets the type to
    // None.
    if (reading)
        m_TransitionType = GetCollectableTransitionType(transition.c_str());
    visitor->VisitInt32(Key("ScoreAmount"), "ScoreAmount", "ScoreAmount", &m_ScoreAmount, m_ScoreAmount, 0,
                        2147483647, 1);
    static const char* const kTintKeys[4] = {"TintRed", "TintGreen", "TintBlue", "TintAlpha"};
    for (int i = 0; i < 4; ++i)
        visitor->VisitFloat(Key(kTintKeys[i]), kTintKeys[i], kTintKeys[i], &m_Tint[i], m_Tint[i], 0.0f, FLT_MAX, 1.0f);
    visitor->VisitBool(Key("IgnoreGravity"), "IgnoreGravity", "IgnoreGravity", &m_bIgnoreGravity, m_bIgnoreGravity,
                       false);
    visitor->VisitBool(Key("IsMagnetic"), "IsMagnetic", "IsMagnetic", &m_bIsMagnetic, m_bIsMagnetic, false);
    visitor->VisitBool(Key("UseSpinDelay"), "UseSpinDelay", "UseSpinDelay", &m_bUseSpinDelay, m_bUseSpinDelay, false);
    visitor->VisitBool(Key("DisableCreateIfLevelComplete"), "DisableCreateIfLevelComplete",
                       "DisableCreateIfLevelComplete", &m_bDisableCreateIfLevelComplete,
                       m_bDisableCreateIfLevelComplete, false);
    visitor->VisitBool(Key("DisableIfPreviouslyCollected"), "DisableIfPreviouslyCollected",
                       "DisableIfPreviouslyCollected", &m_bDisableIfPreviouslyCollected,
                       m_bDisableIfPreviouslyCollected, false);
    VisitText(visitor, "TeleporterName", &m_TeleporterName);
    m_SpawnsLeft = m_SpawnMax;
}

void Collectable::BindSceneGraph()
{
    GameObject::BindSceneGraph();
    KestSceneNode* root = GetSceneGraphRoot();
    KestSceneNode* main = root ? root->FindChild(kMainName, 0, kSceneNodeType) : nullptr;
    // The handles are cleared first, so binding to a graph that lacks one of these children leaves
    // that handle empty instead of pointing into the previous graph.
    m_Body.Reset();
    m_Shadow.Reset();
    m_CollectEffect.Reset();
    m_CollectSound.Reset();
    // Fallback size for an object without a main node or body sprite; the sprite's world bounds
    // replace it below.
    SetDimensions(20, 20);
    if (main)
    {
        static const TypeId s_AnyType;
        if (KestSpriteHandle* body = AsSpriteHandle(main->FindChild(kBodyName, 0, s_AnyType)))
        {
            m_Body.Set(body);
            body->SetTintColour(m_Tint[0], m_Tint[1], m_Tint[2], m_Tint[3]);
            // The size is the rounded distance between two opposite bounds corners in world space.
            // The absolute value is needed because a mirrored sprite swaps the corners: local x
            // from -16 to 16 under a scale of -1.5 gives 24 and -24, hence a width of 48.
            const Matrix4& world = body->GetWorldMatrix();
            const float* low = body->GetBoundsMin();
            const float* high = body->GetBoundsMax();
            Vector4 a, b;
            TransformPoint(a, world, Vector3(low[0], low[1], low[2]));
            TransformPoint(b, world, Vector3(high[0], high[1], high[2]));
            SetDimensions(int32_t(std::lround(std::fabs(b.x - a.x))), int32_t(std::lround(std::fabs(b.y - a.y))));
        }
        if (KestSpriteHandle* shadow = AsSpriteHandle(main->FindChild(kShadowName, 0, s_AnyType)))
        {
            m_Shadow.Set(shadow);
            // Keeps the shadow's scale and tint as they are at binding time; Play writes them back
            // on each start.
            const float* scale = shadow->GetScale();
            const float* tint = shadow->GetTintColour();
            for (int i = 0; i < 3; ++i)
                m_ShadowScale[i] = scale[i];
            for (int i = 0; i < 4; ++i)
                m_ShadowTint[i] = tint[i];
        }
        m_CollectEffect.Set(AsSpriteHandle(main->FindChild(kEffectName, 0, s_AnyType)));
        // The cast below relies on the type passed to this search, so the two must name the same
        // class.
        KestSceneNode* sound = main->FindChild(kSoundName, 0, *KestSfxHandle::StaticType());
        m_CollectSound.Set(sound ? static_cast<KestSfxHandle*>(sound) : nullptr);
    }
    // The object hangs under its body's follower, as the body object's refresh puts it.
    KestPhysicsFollowerNode* follower = GetDynamicBody()->GetFollower(0);
    // GetDynamicBody must return an object by the time the graph is bound. The parent test avoids
    // attaching again when the object already hangs under the follower.
    if (follower && GetParent() != follower)
        AttachToFollower(follower, false);
    if (KestSpriteHandle* body = m_Body.Get())
        body->Pause();
    if (KestSpriteHandle* effect = m_CollectEffect.Get())
        effect->Pause();
}

// With DisableCreateIfLevelComplete set and a completed level, the method returns 0 before the
// base refresh has run. A null level counts as not completed.
int Collectable::Refresh(World* world, Level* level)
{
    if (m_bDisableCreateIfLevelComplete && level && level->IsCompleted())
        return 0;
    DynamicPhysicsGameObject::Refresh(world, level);
    SetCategoryBits(kCategoryCollectable);
    // Reset returns the object to this place when it has no parent to take a position from.
    const float* at = GetWorldPosition();
    m_HomePosition = Vector2(at[0], at[1]);
    return 1;
}

// The animation speed acts as time per frame here: 12 frames at 0.05 give a length of 0.6. A body
// without a sheet counts as one frame, and no body gives 0.
float Collectable::GetAnimationLength() const
{
    KestSpriteHandle* body = m_Body.Get();
    if (!body)
        return 0.0f;
    SpriteInfo* sheet = body->GetSheet();
    const int frames = sheet ? sheet->NumberOfFrames : 1;
    return float(frames) * body->GetAnimationSpeed();
}

void Collectable::Reset()
{
    GameObject::Reset();
    // Half a unit is added to one full animation, so a length of 0.6 gives a spin time of 1.1.
    // Without a body the value is left alone, which is why Play tests for zero before dividing by
    // it.
    if (m_Body.Get())
        m_SpinTime = 0.5f + GetAnimationLength();
    // The parent's current position replaces the stored home, so an item whose parent has moved
    // restarts at the parent's new place.
    if (KestSceneNode* parent = GetParent())
    {
        const float* at = parent->GetWorldPosition();
        m_HomePosition = Vector2(at[0], at[1]);
    }
    const float home[2] = {m_HomePosition.x, m_HomePosition.y};
    SetPosition2D(home);
    m_MagnetState = 0;
    m_Tint[3] = 1.0f;
    m_SpawnTimer = 0.0f;
    m_CollectCount = 0;
    // With an initial delay the machine begins by deactivating the body and waiting; without one,
    // the next Update spawns the item directly.
    m_LifeState = m_InitialSpawnDelay > 0.0f ? 0 : 2;
    SetCollected(false);
}

void Collectable::SetBodyGravityScale(float scale)
{
    if (b2Body* body = GetBox2DBody())
        body->SetGravityScale(scale);
}

void Collectable::Play()
{
    PhysicsGameObject::Play();
    if (b2Body* body = GetBox2DBody())
    {
        // Pause sets the gravity scale to 0, so each start has to choose it again.
        body->SetGravityScale(m_bIgnoreGravity ? 0.0f : 1.0f);
        if (m_bIgnoreGravity)
        {
            // An item that ignores gravity drops any motion left from its last run and sleeps in
            // place. A configured spawn velocity is applied later, when LifeStateStep reaches its
            // spawn state.
            body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            body->SetAngularVelocity(0.0f);
            body->SetAwake(false);
        }
    }
    if (KestSceneNode* main = GetMainNode())
        main->Play();
    if (KestSceneNode* destruction = GetDestructionNode())
        destruction->Pause();
    if (KestSpriteHandle* body = m_Body.Get())
    {
        body->SetTintColour(m_Tint[0], m_Tint[1], m_Tint[2], m_Tint[3]);
        // With a spin delay the animation is not restarted here; LifeStateStep does that when the
        // countdown ends.
        if (m_bUseSpinDelay)
        {
            if (body->GetPlaybackMode() == 3)
                body->SetPlaybackMode(2);
            else if (body->GetPlaybackMode() == 1)
                body->SetPlaybackMode(0);
            // Deriving the first delay from the x position keeps a row of items from spinning in
            // unison. With a spin time of 1.1, x = 400 gives 0.6, and x = 1000 gives 1.5 mod 1.1 =
            // 0.4. The zero test is needed because fmod by zero yields NaN.
            m_SpinDelay = m_SpinTime != 0.0f ? std::fmod(body->GetWorldPosition()[0] * 0.0015f, m_SpinTime) : 0.0f;
        }
        else
        {
            body->RestartAnimation();
        }
    }
    if (KestSpriteHandle* shadow = m_Shadow.Get())
    {
        shadow->SetScale(m_ShadowScale[0], m_ShadowScale[1], m_ShadowScale[2]);
        shadow->SetTintColour(m_ShadowTint[0], m_ShadowTint[1], m_ShadowTint[2], m_ShadowTint[3]);
        shadow->Play();
        shadow->RestartAnimation();
    }
    if (KestSpriteHandle* effect = m_CollectEffect.Get())
        effect->Pause();
    // An item that listens for a trigger is set up in full and then paused until TriggerOn
    // arrives. Returning here skips the step below, so its life state does not advance.
    if (IsListenerAdded() && !IsTriggered())
    {
        Pause();
        return;
    }
    GameObjectServices* services = GetGameObjectServices();
    // One step runs at once, so the spawn velocity, or the deactivation for an initial delay,
    // takes effect without waiting for the next regular Update.
    m_bInPlay = true;
    Update(services->FindWorldState(), services->GetCurrentLevel());
    m_bInPlay = false;
}

// Gravity is switched off as well, so a body that is still active does not gain speed from it
// while the item is paused.
void Collectable::Pause()
{
    PhysicsGameObject::Pause();
    SetBodyGravityScale(0.0f);
}

// The position is set after Play, so the step that Play runs, and the first spin delay, still use
// the old place. m_HomePosition is left unchanged.
void Collectable::ActivateAt(const Vector2& position)
{
    Play();
    const float xy[2] = {position.x, position.y};
    SetPosition2D(xy);
}

int Collectable::HandleMessage(const TypeId* sender, const TypeId* message)
{
    GameObject::HandleMessage(sender, message);
    if (*message == TriggerOnName().id)
    {
        // Repeated TriggerOn messages neither restart an item in play nor bring back a collected
        // one; Reset must clear the collected flag first.
        if (!m_bCollectedCopy && GetState() != kSceneNodePlaying)
            Play();
    }
    else if (*message == TriggerOffName().id)
    {
        Pause();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Steps
// ---------------------------------------------------------------------------

float Collectable::GetStep() const
{
    // Without a bound timer the step is 0: delays stop counting and homing gains no speed, though
    // the state machines still move between states that need no time.
    KestTimer* timer = GetBoundTimer();
    return timer ? timer->GetStep() : 0.0f;
}

// The order matters on a spawn step: LifeStateStep runs last, so its spawn velocity replaces a
// homing velocity that MagnetStep set just before.
int Collectable::Update(World* world, Level* level)
{
    PhysicsGameObject::Update(world, level);
    const float dt = GetStep();
    MagnetStep(dt);
    SwitchStep();
    LifeStateStep(dt);
    return 1;
}

// Steers the body towards m_CollectTarget, which TouchedBy sets when a magnet volume touches the
// item. States 0 and 1 wait for a target, 2 launches and 3 homes. Collection ends the steering at
// once, whatever the state.
void Collectable::MagnetStep(float dt)
{
    if (m_bCollected)
        return;
    GameObject* target = m_CollectTarget.Get();
    switch (m_MagnetState)
    {
    case 0:
        m_MagnetState = target ? 2 : 1;
        return;
    case 1:
        if (target)
            m_MagnetState = 2;
        return;
    case 2:
        // The launch heads straight for the target at the starting speed, with no turn rate built
        // up. Control then leaves the switch, so the first homing step happens in the same call.
        if (target)
        {
            const float* to = target->GetWorldPosition();
            const float* at = GetWorldPosition();
            Vector2 direction(to[0] - at[0], to[1] - at[1]);
            direction.Normalise();
            m_HomingVelocity = Vector2(direction.x * kHomingStartSpeed, direction.y * kHomingStartSpeed);
            m_TurnRate = 0.0f;
        }
        m_MagnetState = 3;
        break;
    case 3:
        break;
    default:
        return;
    }
    // A target lost in flight sends the machine back to waiting. The body's velocity is not
    // touched, so the item keeps the motion it had.
    if (!target)
    {
        m_MagnetState = 1;
        return;
    }
    // The gain is added along the current direction, so it changes the speed and not the heading:
    // at dt = 0.02 the first step goes from 220 to 244.
    Vector2 u = m_HomingVelocity;
    u.Normalise();
    m_HomingVelocity = Vector2(m_HomingVelocity.x + dt * kHomingAcceleration * u.x,
                               m_HomingVelocity.y + dt * kHomingAcceleration * u.y);
    const float* to = target->GetWorldPosition();
    const float* at = GetWorldPosition();
    Vector2 toTarget(to[0] - at[0], to[1] - at[1]);
    toTarget.Normalise();
    // The turn takes the opposite sign to g, since SignedAngleTo and the rotation below count
    // angles in opposite directions. The turn rate grows by 1080 per unit of time up to 3000, so
    // the curve tightens the longer the chase lasts. At dt = 0.02 the first step has a rate of
    // 21.6 and turns by 0.432.
    const float g = m_HomingVelocity.SignedAngleTo(toTarget);
    m_TurnRate = std::min(std::max(m_TurnRate + dt * 1080.0f, 0.0f), 3000.0f);
    float a = dt * m_TurnRate * (g > 0.0f ? -1.0f : 1.0f);
    // Stops the turn from overshooting: if the target is 0.3 off and the step allows 0.432, the
    // turn is exactly 0.3 and the item points at the target.
    if (std::fabs(a) > std::fabs(g))
        a = -g;
    const float speed = std::sqrt(m_HomingVelocity.x * m_HomingVelocity.x + m_HomingVelocity.y * m_HomingVelocity.y);
    // The cap is applied to the speed after the gain, and the rotated unit vector is then scaled
    // by it, so limiting the speed does not disturb the heading.
    const float w = std::min(speed, kHomingMaxSpeed);
    const float c = FastCos(a);
    const float s = FastSin(a);
    m_HomingVelocity = Vector2((c * u.x - s * u.y) * w, (s * u.x + c * u.y) * w);
    if (m_BodyNode)
    {
        const float velocity[2] = {m_HomingVelocity.x, m_HomingVelocity.y};
        m_BodyNode->SetLinearVelocity(velocity);
    }
}

// Carries out the character or behaviour change that SetCollected requested. The flag is cleared
// first, so one collection leads to one attempt, even if the switch fails.
void Collectable::SwitchStep()
{
    if (!m_bSwitchPending)
        return;
    m_bSwitchPending = false;
    if (!m_bCollectorWasPlayer)
        return;
    GameObjectServices* services = GetGameObjectServices();
    // A default TypeName stands for a name that was not configured.
    static const TypeName s_Default;
    if (!(m_CharacterToSwitchToId.id == s_Default.id) && !services->IsPlayerCharacterNamed(m_CharacterToSwitchToId))
    {
        const float* at = GetWorldPosition();
        // The level and the HUD are told only after a successful switch. A player who already is
        // the wanted character does not get this far.
        if (services->SwitchPlayerCharacter(m_CharacterToSwitchTo.c_str(), m_CharacterToSwitchToId,
                                            Vector2(at[0], at[1]), m_CharacterSwitchToBehaviourName))
        {
            static const TypeName s_PlayerSwitched("PlayerSwitched");
            static const TypeName s_UpdatePlayerIcon("UpdatePlayerIcon");
            services->SendLevelMessage(s_PlayerSwitched.id, kCollectableSender);
            services->SendLevelHudMessage(s_UpdatePlayerIcon.id, kCollectableSender);
        }
    }
    // Tested separately from the character, so an item can change just the behaviour. After a
    // character switch the request is made as well, although the behaviour was also passed to the
    // switch.
    if (!(m_CharacterSwitchToBehaviourName.id == s_Default.id))
        services->RequestPlayerBehaviour(m_CharacterSwitchToBehaviourName);
}

// Moves the item through waiting (0, 1), spawning (2), play (4), shutdown (5), collect effect (6,
// 7) and rest (8). Most changes of state take effect on the next Update, except where a case falls
// through. Without a body sprite the machine stands still.
void Collectable::LifeStateStep(float dt)
{
    KestSpriteHandle* body = m_Body.Get();
    if (!body)
        return;
    switch (m_LifeState)
    {
    case 0:
        if (m_BodyNode && HasBody())
            m_BodyNode->Deactivate(true);
        m_LifeState = 1;
        // The wait starts at once.
        [[fallthrough]];
    case 1:
        // With a delay of 1.0 and steps of 0.25, the fourth step reaches the limit and the
        // following one spawns the item.
        m_SpawnTimer += dt;
        if (m_SpawnTimer >= m_InitialSpawnDelay)
            m_LifeState = 2;
        break;
    case 2:
    {
        // Play runs this step itself: an object that cannot play must not recurse.
        if (GetState() != kSceneNodePlaying && !m_bInPlay)
            Play();
        // If Play was called just above, its own Update may already have run this case. Repeating
        // it sets the same velocity and the same state.
        if (m_BodyNode && HasBody())
        {
            const float velocity[2] = {m_SpawnVelX, m_SpawnVelY};
            m_BodyNode->SetLinearVelocity(velocity);
        }
        m_SpawnTimer = 0.0f;
        m_LifeState = 4;
        break;
    }
    case 3:
        m_LifeState = 4;
        break;
    case 4:
        // The countdown runs while the animation status is not 1. The first delay comes from Play;
        // later ones start from 0.5, so at steps of 0.25 the spin restarts on the second step.
        if (m_bUseSpinDelay && body->GetAnimationStatus() != 1)
        {
            if (m_SpinDelay == kSpinDelayIdle)
                m_SpinDelay = 0.5f;
            m_SpinDelay -= dt;
            if (m_SpinDelay <= 0.0f)
            {
                m_SpinDelay = kSpinDelayIdle;
                body->ResetFrame();
                body->RestartAnimation();
            }
        }
        break;
    // Entered through SetCollected. The body is deactivated here and not in the contact callback,
    // because Box2D locks its world while such callbacks run.
    case 5:
        body->Pause();
        if (KestSpriteHandle* shadow = m_Shadow.Get())
            shadow->Pause();
        if (m_BodyNode && HasBody())
            m_BodyNode->Deactivate(true);
        SetBodyGravityScale(0.0f);
        // Without a collect effect the two effect states are skipped.
        m_LifeState = m_CollectEffect.Get() ? 6 : 8;
        break;
    case 6:
    {
        KestSpriteHandle* effect = m_CollectEffect.Get();
        effect->SetCurrentFrame(0);
        effect->Play();
        effect->RestartAnimation();
        m_LifeState = 7;
        // The effect is watched from this step on.
        [[fallthrough]];
    }
    // A missing effect counts as finished, so losing the sprite cannot hold the item in this
    // state.
    case 7:
    {
        KestSpriteHandle* effect = m_CollectEffect.Get();
        if (!effect || effect->GetAnimationStatus() != 1)
        {
            if (effect)
                effect->Pause();
            m_LifeState = 8;
        }
        break;
    }
    // The state stays at 8 and Pause is repeated on each Update until Reset chooses a new starting
    // state.
    case 8:
        Pause();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Contacts and collection
// ---------------------------------------------------------------------------

void Collectable::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                 b2Contact* contact)
{
    (void)ownFixture;
    (void)contact;
    // The touching fixture's bits are needed as well as the object's, because a magnet volume is
    // one fixture of a larger object. Without a fixture the bits are 0 and the contact counts as a
    // direct touch.
    const b2Fixture* fixture = otherFixture ? otherFixture->GetFixture() : nullptr;
    TouchedBy(other, fixture ? fixture->GetFilterData().categoryBits : 0u);
}

// Leaving a magnet volume has no effect: the target is kept and an item that has begun to home
// carries on.
void Collectable::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                               b2Contact* contact)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
}

// Handled in the same way as a contact, so overlapping a magnet volume or a collector reported by
// this route has the same result.
void Collectable::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                 b2Contact* contact)
{
    OnBeginContact(other, ownFixture, otherFixture, contact);
}

// Decides between attraction and collection. A magnet volume merely sets the homing target, while
// any other fixture of a character or vehicle collects the item. The first test makes a second
// touch in the same life do nothing.
void Collectable::TouchedBy(GameObject* other, uint32_t otherFixtureBits)
{
    if (GetState() != kSceneNodePlaying || !other || m_bCollectedCopy)
        return;
    // The bits are compared as whole values, not as a mask, so an object that combines the
    // character bit with another category is turned away.
    const uint32_t bits = other->GetCategoryBits();
    if (bits != kCategoryCharacter && bits != kCategoryVehicle)
        return;
    if (otherFixtureBits & kCategoryPickupMagnetVolume)
    {
        if (m_CollectTarget.Get() != other)
            m_CollectTarget.Set(other);
        return;
    }
    // The target must be set before the call, since SetCollected finds the collector through it.
    m_CollectTarget.Set(other);
    SetCollected(true);
}

// Turns the collected state on or off. A vehicle can collect, but collector is then null, so there
// is no sound, no pickup report and no HUD message. Turning the state off also drops the homing
// target.
void Collectable::SetCollected(bool collected)
{
    GameObject* target = m_CollectTarget.Get();
    GameObject* collector = target && target->GetCategoryBits() == kCategoryCharacter ? target : nullptr;
    GameObjectServices* services = GetGameObjectServices();
    // The services pointer is not used unless there is a collector, so the call from the
    // constructor does not depend on it.
    const bool byPlayer = collector && collector == services->GetPlayerCharacter();
    if (collected)
    {
        char text[512];
        // snprintf cuts a long name to fit, leaving at most 511 characters and the terminator.
        snprintf(text, sizeof(text), "Collected : %s", m_Name.c_str());
        services->LogOnlineDiagnostic(text);
        if (collector)
        {
            KestSfxHandle* sound = m_CollectSound.Get();
            KestCamera* camera = services->GetWorldCamera();
            const float* at = collector->GetWorldPosition();
            const float point[4] = {at[0], at[1], 0.0f, 1.0f};
            if (sound && camera && camera->IsPointVisible(point))
            {
                sound->Stop(0.0f);
                sound->Play(0.0f, true);
            }
        }
        if (byPlayer)
        {
            static const TypeName s_Empty("");
            const TypeId* type = GetType();
            // Plain collectables are reported with the empty name; an object of any other type is
            // reported under the HUD collectable's registry name.
            services->ReportCollectablePickup(*type == *Collectable::StaticType() ? s_Empty
                                                                                  : TransitionToHUDCollectable::GetRegistryName());
        }
        ++m_CollectCount;
    }
    else
    {
        if (!target)
        {
            m_bCollected = false;
            m_bCollectedCopy = false;
            return;
        }
        m_CollectTarget.Reset();
    }
    // The two flags must change together: MagnetStep reads the first, while TouchedBy and
    // HandleMessage read the copy.
    m_bCollected = collected;
    m_bCollectedCopy = collected;
    if (collected)
    {
        // Whether the collector was the player is recorded now, so SwitchStep does not depend on
        // the target still being there at the next Update.
        m_bSwitchPending = true;
        m_bCollectorWasPlayer = byPlayer;
        if (byPlayer)
            NotifyCollected();
        m_LifeState = 5;
    }
}

// Runs during SetCollected, before the shutdown state pauses the body sprite. The HUD gets either
// a flying item or the plain message from here, not both. A body without a resource passes an
// empty picture name.
void Collectable::NotifyCollected()
{
    GameObjectServices* services = GetGameObjectServices();
    KestSpriteHandle* body = m_Body.Get();
    // A fly-to-HUD item needs the body's picture, place and scale: without a body the HUD
    // gets the plain message.
    if (m_TransitionType == kCollectableTransitionToHUD && body)
    {
        const float* at = body->GetWorldPosition();
        const float* scale = body->GetScale();
        KestResourceBase* resource = body->GetResource();
        services->AddHudFlyingItem(services->GetPlayerCharacter(), resource ? resource->GetName() : "", m_Tint,
                                   GetItemId(), Vector2(at[0], at[1]), Vector2(scale[0], scale[1]), m_ScoreAmount);
        return;
    }
    services->SendLevelHudMessage(GetItemId(), kCollectableSender);
}

// ---------------------------------------------------------------------------
// TransitionToHUDCollectable and registration
// ---------------------------------------------------------------------------

const TypeName& TransitionToHUDCollectable::GetRegistryName()
{
    static const TypeName s_Name("TransitionToHUDCollectable");
    return s_Name;
}

// The type id is the registry name's own id, so this class needs one registration key where
// Collectable needs two.
const TypeId* TransitionToHUDCollectable::StaticType()
{
    return &GetRegistryName().id;
}

namespace
{
/// The manager of a collectable class, entered under its type id and registry name.
template <class T>
void RegisterCollectableManager(const TypeName& name)
{
    ResourceManagerRegistry& registry = ResourceManagerRegistry::Instance();
    const TypeId& type = *T::StaticType();
    // A class that is already entered is left alone, so calling the registration again creates no
    // second manager.
    if (registry.Find(ResourceManagerRegistry::kObjectTypes, type))
        return;
    const std::string managerName = std::string(name.name.CStr()) + "Manager";
    // All the entries below refer to this one manager, so it has to live as long as the registry
    // uses them; it is handed to KeepObjectManager before the first entry is made.
    GameObjectManager<CollectableInfo>* manager = new GameObjectManager<CollectableInfo>(managerName.c_str());
    KeepObjectManager(manager);
    IGameObjectResourceManager* access = manager;
    registry.Set(ResourceManagerRegistry::kObjectTypes, type, access);
    registry.Set(ResourceManagerRegistry::kCreatableTypes, type, access);
    registry.Set(ResourceManagerRegistry::kResourceTypes, GetGameObjectResourceTypeName().id, access);
    registry.Set(ResourceManagerRegistry::kManagerTypes, *manager->GetType(), access);
    registry.Set(ResourceManagerRegistry::kObjectTypes, name.id, access);
    registry.Set(ResourceManagerRegistry::kCreatableTypes, name.id, access);
}
} // namespace

bool RegisterCollectableTypes()
{
    // In the lines below each registration call stands before the && operator, so it runs even
    // after an earlier failure. The result is true only if all of them succeeded.
    bool registered = true;
    // The result is not used; the call builds the transition table now instead of at the first
    // property read.
    GetCollectableTransitionType("None");
    // The collectable: 'coll' (node files, NodeTypeRegistry<Collectable>) and "Collectable".
    RegisterCollectableManager<Collectable>(Collectable::GetStaticTypeName());
    registered = RegisterNodeType<Collectable, Collectable>(*Collectable::StaticType()) && registered;
    registered = RegisterSceneNodeType<Collectable>() && registered;
    registered = RegisterNodeType<Collectable, GameObject>(Collectable::GetStaticTypeName().id) && registered;
    ResourceManagerRegistry::Instance().SetCreatorName(*Collectable::StaticType(), Collectable::GetStaticTypeName().id);
    // The collectable that flies to the HUD, by its interned name everywhere.
    const TypeName& hud = TransitionToHUDCollectable::GetRegistryName();
    RegisterCollectableManager<TransitionToHUDCollectable>(hud);
    registered = RegisterNodeType<TransitionToHUDCollectable, Collectable>(hud.id) && registered;
    registered = RegisterSceneNodeType<TransitionToHUDCollectable>(hud.id) && registered;
    registered = RegisterNodeType<TransitionToHUDCollectable, GameObject>(hud.id) && registered;
    return registered;
}
