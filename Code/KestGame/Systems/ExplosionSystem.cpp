/*
 * Carries an explosion from its definition to its removal: a definition gives the force and damage
 * ranges, and a live handle deals them to the game objects its body meets. The manager creates the
 * handle, binds it, then places it, sets its owner and starts it playing. From there two paths
 * share the handle's flags: the physics pre-solve callback deals hits, while 'time' messages count
 * ticks, switch the body off and decide when the handle is finished. The manager's flush removes
 * handles by that finished flag.
 */
#include "KestGame/Systems/ExplosionSystem.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/GameSystems.h"

#include <box2d/box2d.h>
#include <tinyxml.h>

#include <cmath>

namespace
{
/// The type of an explosion's hits: the FourCC 'expl' with its text "expl" (a FourCC is no
/// name hash, so the text would not be found from the code alone).
TypeName MakeExplosionHitKind()
{
    TypeName kind;
    kind.id = *ExplosionHandle::StaticType();
    // Four characters of the code and the terminating zero.
    char text[5];
    FourCCToString(kind.id.code, text);
    kind.name = KestStringRef(text);
    return kind;
}

const TypeName& ExplosionHitKind()
{
    // Built once and kept, so the id address and text pointer that OnPreSolve hands to TakeHit
    // come from an object that outlives the call.
    static const TypeName s_Kind = MakeExplosionHitKind();
    return s_Kind;
}
}  // namespace

// ---------------------------------------------------------------------------
// ExplosionInfo
// ---------------------------------------------------------------------------

ExplosionInfo::ExplosionInfo() : m_ForceMin(400.0f), m_ForceMax(600.0f), m_DamageMin(25.0f), m_DamageMax(75.0f)
{
}

const TypeName& ExplosionInfo::GetStaticTypeName()
{
    static const TypeName s_Name("DynamicPhysicsGameObjectInfo");
    return s_Name;
}

int ExplosionInfo::Read(const TiXmlElement* root)
{
    // The base result is dropped: the physics fields are read first, and the "ExplosionInfo"
    // element alone decides the answer.
    PhysicsGameObjectInfo::Read(root);
    const TiXmlElement* info = FindDefinitionElement(root, "ExplosionInfo");
    if (!info)
        return 0;
    // Without this element the constructor's range of 400 to 600 stays; likewise 25 to 75 for the
    // damage.
    if (const TiXmlElement* force = FindDefinitionElement(info, "Force"))
    {
        ReadDefinitionFloat(force, "Min", &m_ForceMin);
        ReadDefinitionFloat(force, "Max", &m_ForceMax);
    }
    if (const TiXmlElement* damage = FindDefinitionElement(info, "DamageIssueAmount"))
    {
        ReadDefinitionFloat(damage, "Min", &m_DamageMin);
        ReadDefinitionFloat(damage, "Max", &m_DamageMax);
    }
    return 1;
}

float ExplosionInfo::GetBlastExtent() const
{
    // Entries 0 and 2 bound the width, 1 and 3 the height: {-50, -20, 50, 20} measures 100 by 40
    // and answers 100. ComputeBlast uses that whole side as its fall-off distance.
    const float* box = m_Body.m_SolidBounds;
    const float width = box[2] - box[0];
    const float height = box[3] - box[1];
    return width > height ? width : height;
}

// ---------------------------------------------------------------------------
// ExplosionHandle
// ---------------------------------------------------------------------------

ExplosionHandle::ExplosionHandle()
    : m_Info(GetInfoAddress()), m_Ticks(0), m_bTouchedOther(false), m_bFinished(false), m_bPlaced(false),
      m_BlastCentre(0.0f, 0.0f)
{
    SetCategoryBits(kCategoryExplosion);
}

ExplosionHandle::~ExplosionHandle()
{
    m_Owner.Reset();
}

const TypeName& ExplosionHandle::GetStaticTypeName()
{
    static const TypeName s_Name("ExplosionHandle");
    return s_Name;
}

int ExplosionHandle::Load(const char* name)
{
    GameSystems* systems = GetGameObjectServices()->GetGameSystems();
    return systems ? systems->m_ExplosionManager.BindDefinition(KEST_SYSTEM_TAG("KestGame/Systems/ExplosionSystem"),
                                                                name, this)
                   : 0;
}

int ExplosionHandle::Refresh(World* world, Level* level)
{
    // BindDefinition sends 'refr' before the set-up step of CreateExplosion, so clearing m_bPlaced
    // here does not lose the position given there. A handle placed before its refresh would fall
    // back to its world position as the centre.
    DynamicPhysicsGameObject::Refresh(world, level);
    m_Ticks = 0;
    m_bTouchedOther = false;
    m_bFinished = false;
    m_bPlaced = false;
    return 1;
}

void ExplosionHandle::SetPosition2D(const float xy[2])
{
    DynamicPhysicsGameObject::SetPosition2D(xy);
    m_BlastCentre = Vector2(xy[0], xy[1]);
    m_bPlaced = true;
}

Vector2 ExplosionHandle::GetBlastCentre()
{
    if (m_bPlaced)
        return m_BlastCentre;
    const float* own = GetWorldPosition();
    return Vector2(own[0], own[1]);
}

bool ExplosionHandle::TouchesOtherGeometry()
{
    b2Body* body = GetBox2DBody();
    if (!body)
        return false;
    // Box2D also lists contacts whose bounding boxes merely overlap, hence the IsTouching test. A
    // zero user-data pointer marks a body without a game object.
    for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other && edge->other->GetUserData().pointer == 0 && edge->contact->IsTouching())
            return true;
    }
    return false;
}

int ExplosionHandle::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!m_Info.Get() || !message)
        return 0;
    // Handled ahead of the playing test, so a refresh works in whatever state the handle is.
    if (*message == TypeId('r', 'e', 'f', 'r'))
    {
        DynamicPhysicsGameObject::HandleMessage(sender, message);
        return 0;
    }
    if (*message != TypeId('t', 'i', 'm', 'e') || m_State != kSceneNodePlaying)
        return 0;
    // Keeps the handle alive to the end of the tick, should a call below drop the last other
    // reference.
    KestStrongRef<ExplosionHandle> self(this);
    // Geometry without a game object never reaches the pre-solve of the World's listener:
    // the body's own contacts tell.
    if (!m_bTouchedOther && TouchesOtherGeometry())
        m_bTouchedOther = true;
    m_bFinished = IsSubtreeFinished(GetSceneGraphRoot()) != 0;
    // The old count is tested, so it is 0 on the first tick. With no outside geometry touched,
    // that tick leaves the body on and the second, with 1, switches it off; a touch switches it
    // off on the first.
    const int32_t ticksBefore = m_Ticks++;
    if (m_bTouchedOther || ticksBefore >= 1)
    {
        if (HasBody())
            m_BodyNode->Deactivate(true);
        if (m_bFinished)
            Pause();
    }
    else
    {
        // Even if the scene graph has already played, the handle must not count as finished yet,
        // or the flush would remove it while its body is still meant to act.
        m_bFinished = false;
    }
    return 1;
}

// Blends linearly from the maximum at the centre to the minimum at the extent. With the default
// ranges and an extent of 100, an object 50 to the right has t = 0.5, so it gets damage 50 and
// impulse (500, 0). Either output may be null; without a definition both stay untouched.
void ExplosionHandle::ComputeBlast(const Vector2& at, int32_t* damage, Vector2* impulse)
{
    ExplosionInfo* info = m_Info.Get();
    if (!info)
        return;
    const Vector2 centre = GetBlastCentre();
    Vector2 d(at.x - centre.x, at.y - centre.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // At the exact centre there is no direction: d stays (0, 0), which avoids a division by zero
    // and makes the impulse zero whatever the force.
    if (length > 0.0f)
        d = Vector2(d.x / length, d.y / length);
    const float extent = info->GetBlastExtent();
    // A blast without extent gives every object its edge values (also one at the centre).
    float t = extent == 0.0f ? 1.0f : length / extent;
    // Objects beyond the extent get the minimum. Unclamped, a distance of 200 over an extent of
    // 100 would turn the default damage into 75 * -1 + 25 * 2 = -25.
    if (t > 1.0f)
        t = 1.0f;
    // The cast drops the fraction: t = 0.25 with the defaults gives 62.5, dealt as 62.
    if (damage)
        *damage = int32_t(info->m_DamageMax * (1.0f - t) + info->m_DamageMin * t);
    if (impulse)
    {
        const float force = info->m_ForceMax * (1.0f - t) + info->m_ForceMin * t;
        *impulse = Vector2(force * d.x, force * d.y);
    }
}

int ExplosionHandle::OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                                b2Contact* contact, const b2Manifold* oldManifold)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    (void)oldManifold;
    if (!other || !m_Info.Get())
    {
        // The same flag TouchesOtherGeometry raises, so the next handled tick switches the body
        // off.
        m_bTouchedOther = true;
        return 1;
    }
    GameObject* owner = m_Owner.Get();
    const bool ownerIsPlayer = owner && owner->GetCategoryBits() == kCategoryCharacter &&
                               owner == GetGameObjectServices()->GetPlayerCharacter();
    const float* at = other->GetWorldPosition();
    int32_t damage = 0;
    Vector2 impulse;
    ComputeBlast(Vector2(at[0], at[1]), &damage, &impulse);
    const Vector2 hitPosition = GetBlastCentre();
    // Without an owner, or once the weakly held owner is gone, the hit is reported as coming from
    // the blast centre.
    Vector2 sourcePosition = hitPosition;
    if (owner)
    {
        const float* source = owner->GetWorldPosition();
        sourcePosition = Vector2(source[0], source[1]);
    }
    // The hit may lead to the target's release, so it is held until TakeHit has returned.
    KestStrongRef<GameObject> hold(other);
    other->TakeHit(owner, &ExplosionHitKind().id, ExplosionHitKind().name.CStr(), 0, damage, ownerIsPlayer ? 1 : 0,
                   &sourcePosition, &hitPosition, &impulse, 0, nullptr, nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// ExplosionManager
// ---------------------------------------------------------------------------

const SystemListFormat ExplosionManager::kListFormat = {
    "Explosions//Explosions.xml", "ExplosionList", "ExplosionDefinition", "ExplosionList",
    KEST_SYSTEM_TAG("KestGame/Systems/ExplosionSystem")};

void ExplosionManager::CreateExplosion(const char* path, const Vector2& position, GameObject* owner)
{
    // The set-up runs inside this call, after the bind's refresh and before Play, so capturing the
    // arguments by reference is enough. The returned weak reference is ignored because the live
    // set owns the explosion.
    CreateLiveObject<ExplosionHandle>(KEST_SYSTEM_TAG("KestGame/Systems/ExplosionSystem"), path,
                                      [&](ExplosionHandle* explosion) {
                                          const float xy[2] = {position.x, position.y};
                                          explosion->SetPosition2D(xy);
                                          explosion->SetOwner(owner);
                                      });
}

int ExplosionManager::IsLiveObjectFinished(GameObject* object)
{
    // The cast is unchecked, so this manager's live set must hold ExplosionHandle objects and
    // nothing else.
    return static_cast<ExplosionHandle*>(object)->IsFinished() ? 1 : 0;
}

int ExplosionManager::FlushDead()
{
    // Uses the same test as the flush below, so the objects it removes have already left their
    // followers; otherwise follower and explosion would keep each other alive after the set let
    // go.
    LeaveFollowers(m_Live, [this](GameObject* object) { return IsLiveObjectFinished(object) != 0; });
    return GameSystemManager<ExplosionResource>::FlushDead();
}

void ExplosionManager::ClearInstances()
{
    // Picks finished and unfinished explosions alike, since the whole set is emptied next.
    LeaveFollowers(m_Live, [](GameObject*) { return true; });
    m_Live.Clear(false);
}
