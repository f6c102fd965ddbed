#include "HuntGame/Objects/DabbetHunterAnimals.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <algorithm>

namespace
{
// How far under the HUD's boxes along the top the sheep keeps its target: it weaves about its
// target by about this much.
const float kOpenSkyMargin = 40.0f;
} // namespace

// ---------------------------------------------------------------------------
// DabbetHunterWorm
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterWorm)

DabbetHunterWorm::DabbetHunterWorm() : TypedInfoAccessor<DabbetHunterWormInfo>(GetInfoAddress()) {}

// ---------------------------------------------------------------------------
// Sheep
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(Sheep)

Sheep::Sheep() : TypedInfoAccessor<SheepInfo>(GetInfoAddress()) {}

int Sheep::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact, const b2Manifold* oldManifold)
{
    if (!other || other->GetCategoryBits() != kCategoryCharacter)
        return Enemy::OnPreSolve(other, ownFixture, otherFixture, contact, oldManifold);
    // Only a live sheep asks to die: a sheep already dying would explode and report its
    // kill a second time.
    if (m_LifeState == kLifeAlive)
        m_LifeState = kLifeDeathRequested;
    return 0;
}

// ---------------------------------------------------------------------------
// DabbetHunterSheep
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterSheep)

DabbetHunterSheep::DabbetHunterSheep() : TypedInfoAccessor<DabbetHunterSheepInfo>(GetInfoAddress()) {}

// ---------------------------------------------------------------------------
// DabbetHunterSuperSheep
// ---------------------------------------------------------------------------

DABBET_HUNTER_ENEMY_IDENTITY_DEFINITIONS(DabbetHunterSuperSheep)

DabbetHunterSuperSheep::DabbetHunterSuperSheep()
    : TypedInfoAccessor<DabbetHunterSuperSheepInfo>(GetInfoAddress()),
      m_FlightTarget(0.0f, 0.0f),
      m_ClimbTimer(0.0f),
      m_bClimb(false)
{
}

void DabbetHunterSuperSheep::Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace)
{
    DabbetHunterSheep::Respawn(x, y, facing, behaviourKey, replace);
    if (GameCharacter* player = FindPlayer())
    {
        const float* at = player->GetWorldPosition();
        m_FlightTarget = Vector2(at[0], at[1]);
        // On the ground the sheep aims at the top of the player's body.
        if (player->IsGrounded())
            m_FlightTarget.y += player->GetTopRight().y;
    }
    m_ClimbTimer = 0.0f;
    m_bClimb = true;
    UpdateFlight(true);
}

bool DabbetHunterSuperSheep::Update(World* world)
{
    const bool ran = DabbetHunterSheep::Update(world);
    UpdateFlight(false);
    return ran;
}

void DabbetHunterSuperSheep::UpdateFlight(bool initial)
{
    if (!FindPlayer())
        return;
    GameObjectServices* services = GetGameObjectServices();
    if (World* world = services->FindWorldState())
    {
        const float* at = GetWorldPosition();
        const Vector2 position(at[0], at[1]);
        Vector2 hit;
        GameObject* hitObject = nullptr;
        if (services->RayCastDefault(world, position, Vector2(kLookAhead, 0.0f), &hit, &hitObject))
        {
            // Something ahead: the decision stands, and the climb holds once the way is free.
            m_ClimbTimer = kClimbHold;
        }
        else if (m_ClimbTimer > 0.0f)
        {
            m_bClimb = true;
            m_ClimbTimer -= GetTimerStep();
        }
        else if (services->RayCastDefault(world, position, Vector2(0.0f, kGroundProbe), &hit, &hitObject))
        {
            const float aboveTarget = position.y - GetOpenSkyTarget();
            if (position.y - hit.y < kMinHeight || aboveTarget <= -kHeightBand)
                m_bClimb = true;
            else if (aboveTarget >= kHeightBand)
                m_bClimb = false;
        }
    }
    const Vector2 wanted(kSpeedX, m_bClimb ? kSpeedY : -kSpeedY);
    const Vector2 current = initial ? wanted : GetCharacterVelocity();
    const float f = HalfLifeBlend(kVelocityHalfLife, GetTimerStep());
    Vector2 velocity = current + (wanted - current) * f;
    // Whatever it climbs over, it rises no higher than the open sky under the HUD's boxes allows:
    // there it flies on level until it may come down.
    const float step = GetTimerStep();
    float ceiling = 0.0f;
    float right = 0.0f;
    if (step > 0.0f && velocity.y > 0.0f && FindHuntOpenView(&ceiling, &right, true))
    {
        float height = GetTopRight().y;
        if (behaviour* current = GetCurrentBehaviour())
            height = std::max(height, current->GetBodySize().y);
        const float highest = ceiling - height - kOpenSkyMargin;
        const float* at = GetWorldPosition();
        if (at[1] + velocity.y * step > highest)
            velocity.y = std::max(0.0f, (highest - at[1]) / step);
    }
    SetVelocity(velocity, false, false);
}

float DabbetHunterSuperSheep::GetOpenSkyTarget()
{
    // It crosses the whole view: where a hunt HUD shows, all of it keeps under the boxes along
    // the view's top and down its right side, in sight and where the sights reach.
    float ceiling = 0.0f;
    float right = 0.0f;
    if (!FindHuntOpenView(&ceiling, &right, true))
        return m_FlightTarget.y;
    float height = GetTopRight().y;
    if (behaviour* current = GetCurrentBehaviour())
        height = std::max(height, current->GetBodySize().y);
    return std::min(m_FlightTarget.y, ceiling - height - kOpenSkyMargin);
}
