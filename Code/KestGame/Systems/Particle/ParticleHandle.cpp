/*
 * Runs one particle from the values drawn for it to the end of its destruction graph. Reset draws
 * life, spin, scale, tint and force from the definition; each 'time' message then ages the
 * particle in TestLife and, while it is alive, moves and tints it in Step. Expired and finished
 * are separate states: expiry stops the main graph and starts the destruction graph, and the
 * particle is finished only when that one has ended. Without a Box2D body the particle integrates
 * its own m_Position and copies it to the scene node only while on screen.
 */
#include "KestGame/Systems/Particle/ParticleHandle.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Misc/KestEffectsRandom.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Objects/Colour.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdlib>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
const TypeId kRefreshMessage('r', 'e', 'f', 'r');

const TypeId kBodyName('b', 'o', 'd', 'y');
const TypeId kTextName('t', 'e', 'x', 't');

/// The world camera's orthographic view in world units; false without one.
bool GetCameraView(float* left, float* right, float* bottom, float* top)
{
    // The bounds are relative to the camera, so its position is added: a camera at x 100 with a
    // left bound of -50 sees from world x 50. On false the outputs stay unwritten, so a caller
    // must test the answer before reading them.
    KestCamera* camera = GetGameObjectServices()->GetWorldCamera();
    CameraBounds bounds;
    if (!camera || !camera->GetOrthographic(bounds))
        return false;
    const float* at = camera->GetPosition();
    *left = at[0] + bounds.left;
    *right = at[0] + bounds.right;
    *bottom = at[1] + bounds.bottom;
    *top = at[1] + bounds.top;
    return true;
}
} // namespace

ParticleHandle::ParticleHandle()
    : m_bExpired(false),
      m_bFinished(false),
      m_AccelerationDuration(0.0f),
      m_HeightScale(1.0f, 1.0f),
      m_Rotation(0.0f),
      m_RotationDelta(0.0f),
      m_Age(0.0f),
      m_Life(0.0f),
      m_bOnScreen(true),
      m_ForceEndAge(0.0f)
{
    m_Position[0] = m_Position[1] = m_Position[2] = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        m_InitialColour[i] = 1.0f;
        m_ColourDelta[i] = 0.0f;
        m_Colour[i] = 1.0f;
    }
}

ParticleHandle::~ParticleHandle()
{
    // Must come before the sprite reference is dropped, because the size handed to the emitter is
    // read through it.
    ReleaseForPool();
    m_Text.Reset();
    m_Sprite.Reset();
}

// Hands the emitter this particle's size and position only when it is the emitter's last particle,
// then drops the reference. A second call finds no emitter and does nothing, so pooling, reuse and
// destruction can each call it.
void ParticleHandle::ReleaseForPool()
{
    EmitterHandle* emitter = m_Emitter.Get();
    if (emitter && emitter->GetLastParticle() == this)
        emitter->OnParticleReleased(this, GetReferenceSize(), GetWorldPosition());
    m_Emitter.Reset();
}

// Puts back the constructor's values after letting go of the emitter. m_PooledGraph is left as it
// is, so the particle still knows which graph source it was built from. Sprite, text and sprite
// size stay empty until BindSceneGraph finds them again.
void ParticleHandle::ResetForReuse()
{
    ReleaseForPool();
    m_Sprite.Reset();
    m_Text.Reset();
    m_bExpired = false;
    m_bFinished = false;
    m_Position[0] = m_Position[1] = m_Position[2] = 0.0f;
    m_Acceleration = Vector2();
    m_AccelerationDuration = 0.0f;
    m_Velocity = Vector2();
    m_InitialScale = Vector2();
    m_DestScale = Vector2();
    m_ScaleDelta = Vector2();
    m_HeightScale = Vector2(1.0f, 1.0f);
    m_SpriteSize = Vector2();
    for (int i = 0; i < 4; ++i)
    {
        m_InitialColour[i] = 1.0f;
        m_ColourDelta[i] = 0.0f;
        m_Colour[i] = 1.0f;
    }
    m_Rotation = 0.0f;
    m_RotationDelta = 0.0f;
    m_Age = 0.0f;
    m_Life = 0.0f;
    m_bOnScreen = true;
    m_Force = Vector2();
    m_ForceEndAge = 0.0f;
    ResetObjectFields();
    // Comes after the object's own fields are reset, and matches the bits NewParticle gives a new
    // particle.
    SetCategoryBits(kCategoryParticle);
}

const TypeName& ParticleHandle::GetStaticTypeName()
{
    static const TypeName s_Name("ParticleHandle");
    return s_Name;
}

// ---------------------------------------------------------------------------
// Binding and life cycle
// ---------------------------------------------------------------------------

int ParticleHandle::Load(const char* name)
{
    ParticleManager* particles = GetGameObjectServices()->GetParticleManager();
    if (!particles)
        return 0;
    return particles->BindParticle(KEST_SYSTEM_TAG("KestGame/Systems/Particle/ParticleHandle"), name, this, nullptr);
}

int ParticleHandle::Refresh(World* world, Level* level)
{
    // The base class refreshes first, so the values drawn by Reset are the ones that remain.
    DynamicPhysicsGameObject::Refresh(world, level);
    Reset();
    return 1;
}

void ParticleHandle::BindSceneGraph()
{
    GameObject::BindSceneGraph();
    // Dropped first, so that a graph without a main node, sprite or text leaves no reference into
    // the graph bound before.
    m_Sprite.Reset();
    m_Text.Reset();
    KestSceneNode* main = GetMainNode();
    if (!main)
        return;
    KestSpriteHandle* sprite = AsSpriteHandle(main->FindChild(kBodyName, 0, TypeId()));
    if (sprite)
    {
        m_Sprite.Set(sprite);
        // Frame 0 stands for all frames: its size feeds both the bounds box and the emitter's
        // reference size.
        if (const SpriteInfo* sheet = sprite->GetSheet())
            m_SpriteSize = Vector2(KestSpriteResource::GetFrameWidth(sheet, 0, 0),
                                   KestSpriteResource::GetFrameHeight(sheet, 0, 0));
        sprite->SetCullEnabled(false);
    }
    KestSceneNode* text = main->FindChild(kTextName, 0, TypeId());
    if (KestFontHandleBase::AsTextNode(text))
    {
        m_Text.Set(text);
        text->Pause();
    }
}

// Clears state and motion, then draws the start and end values that the updates interpolate
// between. Velocity and acceleration end at zero, so a caller has to set them after this. Without
// a definition nothing is drawn and the old life, scale and colours remain.
void ParticleHandle::Reset()
{
    GameObject::Reset();
    m_bExpired = false;
    m_bFinished = false;
    m_Age = 0.0f;
    m_Acceleration = Vector2(0.0f, 0.0f);
    m_AccelerationDuration = 0.0f;
    m_Velocity = Vector2(0.0f, 0.0f);
    ParticleInfo* info = GetParticleInfo();
    if (!info)
        return;

    m_Life = info->m_bRandomizeLife ? SystemLerp(info->m_MinTime, info->m_MaxTime, SystemRandom()) : info->m_Time;
    const float initial = info->m_bRandomizeRotation
                              ? SystemLerp(info->m_RotationInitialMin, info->m_RotationInitialMax, SystemRandom())
                              : info->m_RotationInitial;
    // fmod keeps the sign, so the angle stays between -360 and 360: 370 becomes 10 and -370
    // becomes -10.
    m_Rotation = std::fmod(initial, 360.0f);
    SetRotation(m_Rotation);
    m_RotationDelta = info->m_bRandomizeRotationDelta
                          ? SystemLerp(info->m_RotationDeltaMin, info->m_RotationDeltaMax, SystemRandom())
                          : info->m_RotationDelta;
    // The low bit of one random number picks the sign, so a spin of 90 becomes 90 or -90.
    if (info->m_bRandomizeRotationDeltaDirection)
        m_RotationDelta *= (KestEffectsRandom::Next() & 1) ? 1.0f : -1.0f;

    m_InitialScale = info->m_ScaleInitial.Draw();
    // Reusing the value already drawn, instead of drawing again, makes the delta zero, so even a
    // randomized scale does not change with age.
    m_DestScale = info->m_bMatchToInitial ? m_InitialScale : info->m_ScaleDest.Draw();

    float destination[4];
    for (int i = 0; i < 4; ++i)
    {
        m_InitialColour[i] = info->m_TintInitial[i];
        destination[i] = info->m_TintDest[i];
    }
    // One palette colour replaces both ends of the tint, so red, green and blue have no delta
    // while alpha still runs from its initial to its destination value.
    if (info->m_bUseRetroTintOnInit)
    {
        float retro[4];
        Colour::GetRandomRetroColour(int(KestEffectsRandom::Next() % Colour::kRetroColourCount), retro);
        for (int i = 0; i < 3; ++i)
            m_InitialColour[i] = destination[i] = retro[i];
    }
    for (int i = 0; i < 4; ++i)
        m_ColourDelta[i] = destination[i] - m_InitialColour[i];

    // Needs the colours and m_Life set above, since the fade may last the whole life. The age is 0
    // here, so this shows the starting colour.
    UpdateColour();
    m_ScaleDelta = Vector2(m_DestScale.x - m_InitialScale.x, m_DestScale.y - m_InitialScale.y);
    SetScale(m_InitialScale.x, m_InitialScale.y);
    m_HeightScale = Vector2(1.0f, 1.0f);
    DrawForce();
}

// The end is stored as an age, not as a countdown: drawn at age 2 with a duration of 0.5, the
// force lasts until age 2.5.
void ParticleHandle::DrawForce()
{
    ParticleInfo* info = GetParticleInfo();
    if (!info)
        return;
    m_Force = info->m_Force.Draw();
    const float duration = info->m_bRandomizeForceTime ? SystemLerp(info->m_ForceModifierTimeMin,
                                                                    info->m_ForceModifierTimeMax, SystemRandom())
                                                       : info->m_ForceModifierTime;
    m_ForceEndAge = m_Age + duration;
}

void ParticleHandle::Play()
{
    PhysicsGameObject::Play();
    if (KestSpriteHandle* sprite = m_Sprite.Get())
    {
        sprite->SetCurrentFrame(0);
        sprite->RestartAnimation();
    }
}

void ParticleHandle::SetEmitter(EmitterHandle* emitter)
{
    m_Emitter.Set(emitter);
}

EmitterHandle* ParticleHandle::GetEmitter() const
{
    return m_Emitter.Get();
}

// m_Position has to follow the centre, because Step integrates m_Position and writes it to the
// node. Left behind, it would pull the particle back to its old place on the next step.
void ParticleHandle::SetCentre(float x, float y)
{
    GameObject::SetCentre(x, y);
    m_Position[0] = x;
    m_Position[1] = y;
}

// Also sets the starting angle and the body's motion. It belongs after Reset, which clears the
// velocity and draws the m_RotationDelta used here as the body's spin.
void ParticleHandle::SetVelocity(const Vector2& velocity)
{
    m_Velocity = velocity;
    ParticleInfo* info = GetParticleInfo();
    if (info && info->m_bInitRotBasedOnDirection)
    {
        // Taking off a quarter turn makes 0 degrees mean straight up: velocity (0, 1) gives 90 -
        // 90 = 0 and (1, 0) gives -90.
        m_Rotation = std::fmod((std::atan2(velocity.y, velocity.x) - kPi * 0.5f) * 180.0f / kPi, 360.0f);
        SetRotation(m_Rotation);
    }
    b2Body* body = GetBox2DBody();
    if (!body)
        return;
    GameObjectServices* services = GetGameObjectServices();
    const float factor = services->GetWorldTimeFactor(services->FindWorldState());
    // The body's speed is in metres and in the world's scaled time: with a divisor of 50, a speed
    // of 100 becomes 2. A time factor of 0 makes the divisor 0, and the body then gets no linear
    // velocity instead of an infinite one.
    const float divisor = kPhysicsPixelsPerMetre * factor;
    const b2Vec2 linear = divisor != 0.0f ? b2Vec2(velocity.x / divisor, velocity.y / divisor) : b2Vec2(0.0f, 0.0f);
    // The spin is kept in degrees, while Box2D takes radians: 180 becomes pi.
    const float angular = m_RotationDelta * kPi / 180.0f;
    body->SetLinearVelocity(linear);
    body->SetAngularVelocity(angular);
    if (linear.x != 0.0f || linear.y != 0.0f || angular != 0.0f)
        body->SetAwake(true);
}

void ParticleHandle::SetText(const char* text)
{
    KestSceneNode* node = m_Text.Get();
    // Printed through "%s", so that a percent sign in the text is not read as a format.
    if (node && text)
        KestFontHandleBase::SetText(node, "%s", text);
}

int ParticleHandle::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                               b2Contact* contact, const b2Manifold* oldManifold)
{
    (void)other;
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    (void)oldManifold;
    // Only sets the flag, because Box2D calls its pre-solve step while the world is locked and
    // bodies may not be destroyed. The next 'time' message finds the flag in TestLife and ends the
    // particle.
    ParticleInfo* info = GetParticleInfo();
    if (info && info->m_bDestroyOnContact)
    {
        m_bExpired = true;
        return 0;
    }
    return 1;
}

// Walks up from the emitter's parent to the nearest projectile that has a target, and that target
// decides; a projectile without one is passed over. Terrain gives 1, but the object named
// WorldBounds gives 0 even with a terrain fixture. With no emitter or no such projectile the
// answer is 1.
int ParticleHandle::CanRayCastForYSort()
{
    static const TypeId kProjectile('p', 'r', 'o', 'j');
    static const TypeName s_WorldBounds("WorldBounds");
    EmitterHandle* emitter = m_Emitter.Get();
    for (KestSceneNode* node = emitter ? emitter->GetParent() : nullptr; node; node = node->GetParent())
    {
        if (!(*node->GetType() == kProjectile))
            continue;
        GameObject* target = static_cast<GameObject*>(node)->GetTarget();
        if (!target)
            continue;
        return (target->HasTerrainFixture() && !(target->GetNameId().id == s_WorldBounds.id)) ? 1 : 0;
    }
    return 1;
}

Vector2 ParticleHandle::GetReferenceSize() const
{
    if (m_Sprite.Get() && m_Sprite->GetSheet())
        return m_SpriteSize;
    return Vector2(float(GetDimensionsW()), float(GetDimensionsH()));
}

// ---------------------------------------------------------------------------
// Updates
// ---------------------------------------------------------------------------

float ParticleHandle::GetAnimationLength() const
{
    KestSpriteHandle* sprite = m_Sprite.Get();
    SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr;
    if (!sheet)
        return 0.0f;
    // The speed counts as time per frame: 0.1 with 8 frames gives a length of 0.8.
    return sprite->GetAnimationSpeed() * float(sheet->NumberOfFrames);
}

// Turns the age into a fraction t of a duration, the first that applies of: ScaleTime, the
// definition's time left after ScaleStartTime, the animation length, the definition's whole time.
// With a time of 4 and a start of 1, age 2.5 gives 1.5 / 3 = 0.5.
void ParticleHandle::UpdateScale()
{
    ParticleInfo* info = GetParticleInfo();
    if (!info)
        return;
    float duration;
    if (info->m_ScaleTime != 0.0f)
        duration = info->m_ScaleTime;
    else if (info->m_ScaleStartTime > 0.0f)
        duration = std::max(info->m_Time - info->m_ScaleStartTime, 0.0f);
    else if (info->m_bAnimDetermined)
        duration = GetAnimationLength();
    else
        duration = info->m_Time;
    // A duration of 0 holds the scale at its start and avoids the division.
    float t = duration == 0.0f ? 0.0f : std::max(m_Age - info->m_ScaleStartTime, 0.0f) / duration;
    // A distance, when given, replaces the timed fraction. It is measured from the object's
    // centre, which Step does not move, and compared squared: 50 units away with ScaleDistSq 10000
    // gives 2500 / 10000 = 0.25, so a scale going from 1 to 3 stands at 1.5.
    if (info->m_ScaleDistSq > 0.0f)
    {
        const float* at = GetPosition();
        const float dx = at[0] - GetCentreX();
        const float dy = at[1] - GetCentreY();
        t = (dx * dx + dy * dy) / info->m_ScaleDistSq;
    }
    t = std::min(std::max(t, 0.0f), 1.0f);
    SetScale((m_InitialScale.x + t * m_ScaleDelta.x) * m_HeightScale.x,
             (m_InitialScale.y + t * m_ScaleDelta.y) * m_HeightScale.y);
}

// Picks the duration in the same order as UpdateScale, but from the drawn m_Life, so a fade fits a
// randomized life. Later sources overwrite earlier ones: first the plain fade, then the transition
// nodes, then the retro tint.
void ParticleHandle::UpdateColour()
{
    ParticleInfo* info = GetParticleInfo();
    if (!info)
        return;
    float duration;
    if (info->m_TintTime != 0.0f)
        duration = info->m_TintTime;
    else if (info->m_TintStartTime > 0.0f)
        duration = std::max(m_Life - info->m_TintStartTime, 0.0f);
    else if (info->m_bAnimDetermined)
        duration = GetAnimationLength();
    else
        duration = m_Life;
    const float t = duration == 0.0f ? 0.0f : std::max(m_Age - info->m_TintStartTime, 0.0f) / duration;
    for (int i = 0; i < 4; ++i)
        m_Colour[i] = SystemLerp(m_InitialColour[i], m_InitialColour[i] + m_ColourDelta[i], t);

    const ParticleInfo::TransitionList& nodes = info->m_TransitionNodes;
    const size_t count = nodes.size();
    // Finds the two nodes around t, which needs the list in rising order of time. With times 0,
    // 0.5 and 1, t = 0.6 picks the second and third nodes, and t = 1 picks the last node for both
    // ends. A single node has no effect.
    if (count >= 2)
    {
        size_t lo = 0;
        size_t hi = 1;
        for (size_t i = 1; i < count; ++i)
        {
            if (t >= nodes[i].m_Time)
            {
                lo = hi;
                hi = std::min(hi + 1, count - 1);
            }
        }
        const TintTransitionNode& from = nodes[lo];
        const TintTransitionNode& to = nodes[hi];
        const float toColour[4] = {to.m_R, to.m_G, to.m_B, to.m_A};
        // Snap shows the later node's colour as soon as the pair is chosen, without waiting for
        // that node's time.
        if (from.m_Type == kTintTransitionSnap)
        {
            for (int i = 0; i < 4; ++i)
                m_Colour[i] = toColour[i];
        }
        else
        {
            const float fromColour[4] = {from.m_R, from.m_G, from.m_B, from.m_A};
            const float span = to.m_Time - from.m_Time;
            const float into = t - from.m_Time;
            // With t = 0.6 between nodes at 0.5 and 1, u is 0.1 / 0.5 = 0.2. When both ends are
            // the last node the span is 0, and u = 0 gives that node's colour without dividing by
            // zero.
            const float u = (span == 0.0f || into == 0.0f) ? 0.0f : into / span;
            for (int i = 0; i < 4; ++i)
                m_Colour[i] = SystemLerp(fromColour[i], toColour[i], u);
        }
    }
    // Draws a new palette colour at each update and keeps the alpha worked out above.
    if (info->m_bUseRetroTintOnUpdate)
    {
        float retro[4];
        Colour::GetRandomRetroColour(int(KestEffectsRandom::Next() % Colour::kRetroColourCount), retro);
        for (int i = 0; i < 3; ++i)
            m_Colour[i] = retro[i];
    }

    // Alpha goes to the main node's opacity, while the sprite's tint keeps the alpha it had, so
    // the fade is not written in both places.
    if (KestSceneNode* main = GetMainNode())
    {
        if (main->GetOpacity() != m_Colour[3])
            main->SetOpacity(m_Colour[3]);
    }
    if (KestSpriteHandle* sprite = m_Sprite.Get())
        sprite->SetTintColour(m_Colour[0], m_Colour[1], m_Colour[2], sprite->GetTintColour()[3]);
}

// With AnimDetermined the age plays no part: life ends when the sprite's animation status is no
// longer 1. Without a sprite that never happens, and the particle can expire only by clipping or
// contact.
bool ParticleHandle::IsLifeOver() const
{
    ParticleInfo* info = GetParticleInfo();
    if (info && info->m_bAnimDetermined)
    {
        KestSpriteHandle* sprite = m_Sprite.Get();
        return sprite && sprite->GetAnimationStatus() != 1;
    }
    return m_Age >= m_Life;
}

// Builds a square whose half side is half the diagonal of the scaled size, so turning the particle
// about its centre never takes it outside: 30 by 40 gives a radius of 25 and a box of 50 by 50.
void ParticleHandle::GetBoundsBox(Vector2* minimum, Vector2* maximum)
{
    Vector2 centre;
    if (GetBox2DBody())
    {
        const float* at = GetWorldPosition();
        centre = Vector2(at[0], at[1]);
    }
    else
    {
        // Uses m_Position because Step does not update the node while the particle is off screen;
        // a box built from the node would stay off screen for good. The position is relative to
        // the parent, so the parent's world position is added.
        centre = Vector2(m_Position[0], m_Position[1]);
        if (KestSceneNode* parent = GetParent())
        {
            const float* at = parent->GetWorldPosition();
            centre = Vector2(centre.x + at[0], centre.y + at[1]);
        }
    }
    // Stays in use when neither sprite, text nor scene graph gives a usable size.
    Vector2 size(5.0f, 5.0f);
    KestSceneNode* root = GetSceneGraphRoot();
    if (m_Sprite.Get() && m_Sprite->GetSheet())
        size = m_SpriteSize;
    else if (KestFontHandleBase* text = KestFontHandleBase::AsTextNode(m_Text.Get()))
    {
        // The printed text's own box at the text's scale. (The scene node's bounds are its
        // children's, and a text has none: that box was empty, the particle's box endless,
        // and the particle, never found on the screen, was never moved.)
        Vector3 low, high;
        text->GetTextBounds(-1, low, high);
        const float* textScale = text->GetScale();
        const float w = (high.x - low.x) * std::fabs(textScale[0]);
        const float h = (high.y - low.y) * std::fabs(textScale[1]);
        if (w >= 0.0f && h >= 0.0f && std::isfinite(w) && std::isfinite(h))
            size = Vector2(w, h);
    }
    else if (root)
    {
        // A graph with nothing to bound answers inverted bounds: it keeps the small size too.
        Vector3 low, high;
        root->CalculateBounds(low, high);
        const float w = high.x - low.x;
        const float h = high.y - low.y;
        if (w >= 0.0f && h >= 0.0f && std::isfinite(w) && std::isfinite(h))
            size = Vector2(w, h);
    }
    const float* scale = GetScale();
    const float w = size.x * scale[0];
    const float h = size.y * scale[1];
    const float radius = 0.5f * std::sqrt(w * w + h * h);
    *minimum = Vector2(centre.x - radius, centre.y - radius);
    *maximum = Vector2(centre.x + radius, centre.y + radius);
}

// Latches m_bExpired: once it is set, the age stands still and the answer stays true until the
// particle is reset.
bool ParticleHandle::TestLife(float dt)
{
    if (m_bExpired)
        return true;
    m_Age += dt;
    // The end of life alone is not enough: the particle also waits for its scene graph to finish,
    // and can still be clipped meanwhile.
    if (IsLifeOver() && IsSubtreeFinished(GetSceneGraphRoot()))
    {
        m_bExpired = true;
        return true;
    }
    // Used without a null test because HandleMessage turns away a particle without a definition
    // before calling this.
    ParticleInfo* info = GetParticleInfo();
    Vector2 low, high;
    GetBoundsBox(&low, &high);
    float left, right, bottom, top;
    if (GetCameraView(&left, &right, &bottom, &top))
    {
        // The whole box has to be past the edge: with the bottom at 0, a box whose top is at 1
        // stays and one whose top is at -1 expires.
        if (info->m_bClipIfOffScreenBottom && high.y < bottom)
            m_bExpired = true;
        else if (info->m_bClipIfOffScreenLeft && high.x < left)
            m_bExpired = true;
    }
    if (!m_bExpired && (info->m_bClipIfOutsideWorldBoundsLeft || info->m_bClipIfOutsideWorldBoundsRight))
    {
        GameObjectServices* services = GetGameObjectServices();
        float worldLeft = 0.0f, worldRight = 0.0f;
        if (services->GetLevelWorldBounds(services->GetCurrentLevel(), &worldLeft, &worldRight))
        {
            if ((info->m_bClipIfOutsideWorldBoundsLeft && high.x < worldLeft) ||
                (info->m_bClipIfOutsideWorldBoundsRight && low.x > worldRight))
                m_bExpired = true;
        }
    }
    return m_bExpired;
}

void ParticleHandle::Step(float dt)
{
    ParticleInfo* info = GetParticleInfo();
    UpdateScale();
    UpdateColour();
    // The physics world moves a particle that has a body; the integration below would compete with
    // it.
    if (GetBox2DBody())
        return;
    GameObjectServices* services = GetGameObjectServices();
    if (info->m_bGravityAffected)
    {
        float gravity = 850.0f;
        Vector2 direction(0.0f, -1.0f);
        services->GetGravity(&gravity, &direction);
        // Velocity changes before position does, so a step already moves at the new speed: from
        // rest, gravity 850 straight down at scale 1 with dt 0.1 gives a speed of 85 and a move of
        // 8.5.
        const float amount = gravity * info->m_ParticleGravityScale * dt;
        m_Velocity = Vector2(m_Velocity.x + direction.x * amount, m_Velocity.y + direction.y * amount);
    }
    m_Velocity = Vector2(m_Velocity.x + m_Acceleration.x * dt, m_Velocity.y + m_Acceleration.y * dt);
    // The wind is still: a wind-affected particle gains nothing from it.
    if (m_Age >= m_ForceEndAge)
    {
        // A newly drawn force first acts on the next step, since this branch adds none. Without
        // ResetAtTimeComplete the force stays off from here on.
        if (info->m_bResetAtTimeComplete)
            DrawForce();
    }
    else
    {
        m_Velocity = Vector2(m_Velocity.x + m_Force.x * dt, m_Velocity.y + m_Force.y * dt);
    }
    m_Position[0] += m_Velocity.x * dt;
    m_Position[1] += m_Velocity.y * dt;
    if (m_RotationDelta != 0.0f)
        m_Rotation = std::fmod(m_Rotation + m_RotationDelta * dt, 360.0f);

    Vector2 low, high;
    GetBoundsBox(&low, &high);
    m_bOnScreen = services->IsBoxOnScreen(Vector3(low.x, low.y, 0.0f), Vector3(high.x, high.y, 0.0f)) != 0;
    // Off screen only the node is left alone. Position and angle have already advanced in the
    // fields, so the particle comes back into view where it should be.
    if (!m_bOnScreen)
        return;
    KestSceneNode::SetPosition(m_Position[0], m_Position[1]);
    if (m_RotationDelta != 0.0f)
    {
        SetRotationDegrees(m_Rotation);
        SetRotation(m_Rotation);
    }
}

// Answers 1 only for a 'time' message taken while playing. A 'refr' message goes to GameObject and
// is answered with 0, as is any other.
int ParticleHandle::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!GetParticleInfo())
        return 0;
    if (*message == kRefreshMessage)
    {
        GameObject::HandleMessage(sender, message);
        return 0;
    }
    if (!(*message == kTimeMessage) || GetState() != kSceneNodePlaying)
        return 0;
    // Without a timer the step is 0, so the particle neither ages nor moves.
    KestTimer* timer = GetBoundTimer();
    const float dt = timer ? timer->GetStep() : 0.0f;
    if (TestLife(dt))
    {
        KestSceneNode* main = GetMainNode();
        KestSceneNode* destruction = GetDestructionNode();
        // Runs once, on the first tick after expiry, because the main graph is paused here. Later
        // ticks skip it and only wait for the destruction graph.
        if (main && main->GetState() == kSceneNodePlaying)
        {
            if (m_BodyNode)
                m_BodyNode->Deactivate(true);
            main->Pause();
            if (destruction)
                destruction->Play();
        }
        // The particle itself has to keep playing while the destruction graph runs, since 'time'
        // is ignored in any other state. Once finished it pauses, and ParticleManager::FlushDead
        // can collect it.
        m_bFinished = IsSubtreeFinished(destruction) != 0;
        if (m_bFinished)
            Pause();
        return 1;
    }
    Step(dt);
    return 1;
}
