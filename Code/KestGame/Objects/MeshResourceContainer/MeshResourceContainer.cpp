/*
 * Binds gameplay parts to a mesh by the names of its bones and animations: emitters, weapon sets,
 * target dummies and damage animations. Init reads those names once, while the target dummies wait
 * for ResetForSpawn. Mesh events and queued hits only record what happened, and Update acts on it
 * afterwards. One key ties a weapon set to its bones, its IK target bone and its target dummy. A
 * set goes from idle through entering to ready and firing; CycleWeaponSets chooses which set
 * starts, UpdateWeaponSlots completes the start, and AimWeapons serves firing sets alone.
 */
#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/SceneObjects/BoardsAndDummies.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/EmitterSystem.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/Systems/WeaponHandleManager.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char kTag[] = "Code/DabbetHunter/KestGame/Objects/MeshResourceContainer";
const int kBaseTrack = 0;
const int kDamageTrack = 4;
// This track is also polled: UpdateWeaponSlots takes an empty animation name here as the sign that
// entering is over.
const int kEnterTrack = 2;
const int kExitTrack = 3;
const int kDummyLayer = 2147483647;
const float kRadiansToDegrees = 180.0f / kPi;

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

/// The order number of an enter animation: the number after the first "_" that follows
/// "Enter"; 0 without one.
int32_t EnterOrder(const std::string& name)
{
    // "Weapon_Gun_Enter_2" gives 2, since the search for "_" starts at "Enter" and skips the
    // earlier ones. "Weapon_Gun_Enter" has no later "_" and gives 0, as does text that is not a
    // number.
    const size_t enter = name.find("Enter");
    const size_t underscore = enter == std::string::npos ? std::string::npos : name.find('_', enter);
    return underscore == std::string::npos ? 0 : int32_t(std::strtol(name.c_str() + underscore + 1, nullptr, 10));
}

/// The player's character (category Character and the game's player).
bool IsPlayerCharacter(GameObject* object)
{
    return object && object->GetCategoryBits() == kCategoryCharacter &&
           object == GetGameObjectServices()->GetPlayerCharacter();
}
}  // namespace

// Finds where something leaving origin at constant speed meets a target of constant velocity. On
// false, intercept is left untouched; it may be null when only the answer matters. Example: speed
// 10 from (0,0), target (30,0) moving at (-5,0): a = -75, b = -300, c = 900, the root is 600, the
// times are 2 and -6, so they meet at (20,0) after 2.
bool ComputeInterceptPoint(const Vector2& origin, float speed, const Vector2& target, const Vector2& velocity,
                           Vector2* intercept)
{
    // |target + v t - origin| = speed t: a t^2 + b t + c = 0 for the earliest t > 0.
    const Vector2 d(target.x - origin.x, target.y - origin.y);
    const float a = velocity.x * velocity.x + velocity.y * velocity.y - speed * speed;
    const float b = 2.0f * (d.x * velocity.x + d.y * velocity.y);
    const float c = d.x * d.x + d.y * d.y;
    float t = -1.0f;
    // With equal speeds the square term vanishes and dividing by 2a would blow up, so the linear
    // rest b t + c = 0 is solved. When b is near zero too, t stays -1 and the test below rejects
    // it.
    if (std::fabs(a) < 1e-6f)
    {
        if (std::fabs(b) > 1e-6f)
            t = -c / b;
    }
    else
    {
        const float discriminant = b * b - 4.0f * a * c;
        // No real root means that the target outruns the shot at every time.
        if (discriminant < 0.0f)
            return false;
        const float root = std::sqrt(discriminant);
        const float t1 = (-b - root) / (2.0f * a);
        const float t2 = (-b + root) / (2.0f * a);
        // The roots are sorted because a negative a swaps them: in the example above t1 is 2 and
        // t2 is -6. The smaller one wins if it lies in the future, otherwise the larger is tried.
        const float low = std::min(t1, t2);
        const float high = std::max(t1, t2);
        t = low > 0.0f ? low : high;
    }
    // Written as a negation so that a NaN time is rejected as well.
    if (!(t > 0.0f))
        return false;
    if (intercept)
        *intercept = Vector2(target.x + velocity.x * t, target.y + velocity.y * t);
    return true;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

MeshResourceContainer::MeshResourceContainer(GameObject* owner, KestMesh2DHandle* mesh, bool singleIkTarget)
    : m_CycleState(0), m_CycleIndex(-1), m_bSingleIkTarget(singleIkTarget), m_bAutoCycle(true),
      m_bStopAllOnVolleyEnd(false)
{
    // Both references have to be set before Init, which reads the bones through the mesh and hands
    // the owner to emitters and weapons.
    m_Owner.Set(owner);
    m_Mesh.Set(mesh);
    Init();
}

// Dummies are taken out of the world's object system when there is a world, and leave their
// follower either way. The callbacks must go while m_Mesh is still set: the mesh was given this
// container as user data, and a later event would reach a destroyed object.
MeshResourceContainer::~MeshResourceContainer()
{
    World* world = GetGameObjectServices()->FindWorldState();
    for (TargetMap::iterator it = m_Targets.begin(); it != m_Targets.end(); ++it)
    {
        TargetDummy* dummy = it->second.dummy.Get();
        if (!dummy)
            continue;
        if (world)
            world->GetGameObjectSystem().RemoveGameObject(dummy, kDummyLayer);
        dummy->LeaveFollower();
    }
    if (KestMesh2DHandle* mesh = m_Mesh.Get())
        mesh->UnregisterEventCallbacks();
    m_Targets.clear();
    m_WeaponSets.clear();
    m_Emitters.clear();
    m_AimTargetObject.Reset();
    m_Mesh.Reset();
    m_Owner.Reset();
}

GameObject* MeshResourceContainer::GetOwner() const
{
    return m_Owner.Get();
}

// Static entry point for mesh events; user is the container that Init registered. The event's
// string value is the emitter key, and SetEmittersActive copes with a null one.
void MeshResourceContainer::OnEmitterEvent(void* user, const char* eventName, const char* stringValue, int intValue,
                                           float floatValue)
{
    (void)intValue;
    (void)floatValue;
    MeshResourceContainer* container = static_cast<MeshResourceContainer*>(user);
    if (!container || !eventName)
        return;
    if (std::strcmp(eventName, "ActivateEmitter") == 0)
        container->OnActivateEmitter(stringValue);
    else if (std::strcmp(eventName, "DeactivateEmitter") == 0)
        container->OnDeactivateEmitter(stringValue);
}

// Without a mesh nothing is registered or built, and the maps stay empty, so the per-frame loops
// have nothing to visit.
void MeshResourceContainer::Init()
{
    KestMesh2DHandle* mesh = m_Mesh.Get();
    if (!mesh)
        return;
    mesh->RegisterEventCallback(this, "ActivateEmitter", &OnEmitterEvent);
    mesh->RegisterEventCallback(this, "DeactivateEmitter", &OnEmitterEvent);
    {
        ScopedLoadingEnabled loading(true);
        GameObjectServices* services = GetGameObjectServices();
        GameObject* owner = GetOwner();
        mesh->CollectBones("EmitterLocator_", m_EmitterBones);
        for (BoneInfoMap::const_iterator it = m_EmitterBones.begin(); it != m_EmitterBones.end(); ++it)
        {
            if (it->second.empty())
                continue;
            std::vector<MeshLocatorEmitter>& list = m_Emitters[it->first];
            for (const KestMesh2DBoneInfo& bone : it->second)
            {
                EmitterHandle* emitter = new EmitterHandle();
                emitter->m_bManaged = true;
                emitter->m_bHeapOwned = true;
                MeshLocatorEmitter entry;
                entry.emitter.Set(emitter);
                services->CreateEmitter(kTag, bone.tag.c_str(), emitter);
                if (owner)
                    emitter->SetParent(owner);
                // Read only after CreateEmitter has had its chance to set up the handle, and
                // checked because there may be no info. A burst rate that depends on velocity
                // takes the owner's.
                EmitterInfo* info = emitter->GetEmitterInfo();
                if (info && info->m_bVelocityDeterminedBurstRate)
                    emitter->SetVelocitySource(owner);
                entry.boneIndex = it->second.front().boneIndex;  // every emitter of a key at its first bone
                list.push_back(entry);
            }
        }
    }
    m_DamageAnimations = BuildDamageAnimations(mesh->FindAnimationNames("Damage_"));
    SetUpWeaponSets();
    // Only the bones are gathered here. SetupTargets spawns the dummies from them later, when it
    // can place them against the owner's bounds and joint them to its body.
    mesh->CollectBones("Targets_", m_TargetBones);
    m_CycleState = 0;
    m_CycleIndex = -1;
}

// Splits names at the first "-". An animation "Damage_Arm-2" gets the name "Damage_Arm", and one
// without a dash keeps its full name. An event "arm-spark" adds the particle "spark"; events
// without a dash add none, so particleNames can be shorter than eventNames and ThrowDebris has to
// skip the same events.
std::vector<MeshDamageAnimation> MeshResourceContainer::BuildDamageAnimations(
    const std::vector<std::string>& names) const
{
    std::vector<MeshDamageAnimation> animations;
    KestMesh2DHandle* mesh = m_Mesh.Get();
    for (const std::string& name : names)
    {
        MeshDamageAnimation animation;
        animation.fullName = name;
        animation.name = name.substr(0, name.find('-'));
        if (mesh)
            animation.eventNames = mesh->GetAnimationEventNames(name.c_str());
        for (const std::string& event : animation.eventNames)
        {
            const size_t dash = event.find('-');
            if (dash != std::string::npos)
                animation.particleNames.push_back(event.substr(dash + 1));
        }
        animations.push_back(animation);
    }
    return animations;
}

// ---------------------------------------------------------------------------
// Placement helpers
// ---------------------------------------------------------------------------

Vector2 MeshResourceContainer::MeshScale() const
{
    // A missing mesh gives the neutral scale 1, so callers can multiply without a check.
    KestMesh2DHandle* mesh = m_Mesh.Get();
    if (!mesh)
        return Vector2(1.0f, 1.0f);
    const float* scale = mesh->GetScale();
    return Vector2(scale[0], scale[1]);
}

Vector2 MeshResourceContainer::OwnerBase() const
{
    GameObject* owner = GetOwner();
    return owner ? owner->GetBasePosition() : Vector2(0.0f, 0.0f);
}

// Scales the bone position first and then adds the unscaled offset: bone (10,20), scale (2,2) and
// offset (1,1) give (21,41). The owner's base is not added, unlike for weapon locators, as Init
// makes the owner the emitter's parent. A missing mesh or bone yields the offset alone.
Vector2 MeshResourceContainer::BonePosition(int32_t boneIndex) const
{
    float x = 0.0f;
    float y = 0.0f;
    KestMesh2DHandle* mesh = m_Mesh.Get();
    if (!mesh || !mesh->GetBoneWorldPosition(boneIndex, &x, &y))
        return m_EmitterOffset;
    const Vector2 scale = MeshScale();
    return Vector2(x * scale.x + m_EmitterOffset.x, y * scale.y + m_EmitterOffset.y);
}

// ---------------------------------------------------------------------------
// Per frame
// ---------------------------------------------------------------------------

void MeshResourceContainer::Update()
{
    // Weapons advance only while the owner is playing, slots before the cycle so that the cycle
    // sees sets that have just become ready. Emitters and hits are handled in any state, so the
    // damage animations of a dead owner still get played.
    GameObject* owner = GetOwner();
    if (owner && owner->GetState() == kSceneNodePlaying)
    {
        UpdateWeaponSlots();
        CycleWeaponSets();
    }
    UpdateEmitters();
    ProcessHits();
}

// Puts the cycle back before its first order number; the index is raised before use, so -1 leads
// to 0.
void MeshResourceContainer::ResetForSpawn()
{
    m_CycleState = 0;
    m_CycleIndex = -1;
    SetupTargets();
}

// Without restart, a name already on the base track is left running rather than begun again. With
// restart, the emitters are switched off first, because the animation being cut short may never
// reach its DeactivateEmitter event.
void MeshResourceContainer::PlayAnimation(const char* name, bool restart)
{
    KestMesh2DHandle* mesh = m_Mesh.Get();
    if (!mesh || !name || !*name)
        return;
    if (restart)
    {
        for (EmitterMap::iterator it = m_Emitters.begin(); it != m_Emitters.end(); ++it)
        {
            for (MeshLocatorEmitter& entry : it->second)
            {
                entry.active = false;
                EmitterHandle* emitter = entry.emitter.Get();
                // Paused here and not just flagged, so the emitter does not run on until the next
                // UpdateEmitters.
                if (emitter && emitter->GetState() == kSceneNodePlaying)
                    emitter->Pause();
            }
        }
    }
    else if (mesh->GetAnimationName(kBaseTrack) == name)
    {
        return;
    }
    mesh->SetAnimation(name, true, kBaseTrack);
}

// Hits are only stored here; ProcessHits turns them into damage animations during Update and then
// empties the list.
void MeshResourceContainer::QueueHit(const Vector2& position, const Vector2& direction, int32_t damage)
{
    m_PendingHits.push_back(MeshPendingHit{position, direction, damage});
}

// Changes flags only; UpdateEmitters does the starting and pausing. A null key is looked up as an
// empty string, and an unknown key is ignored.
void MeshResourceContainer::SetEmittersActive(const char* key, bool active)
{
    EmitterMap::iterator found = m_Emitters.find(key ? key : "");
    if (found == m_Emitters.end())
        return;
    for (MeshLocatorEmitter& emitter : found->second)
        emitter.active = active;
}

void MeshResourceContainer::OnActivateEmitter(const char* key)
{
    SetEmittersActive(key, true);
}

void MeshResourceContainer::OnDeactivateEmitter(const char* key)
{
    SetEmittersActive(key, false);
}

// Brings each emitter in line with its flag. The state is compared first, so Start and Pause are
// called on a change and not every frame, while an active emitter is moved to its bone on each
// call.
void MeshResourceContainer::UpdateEmitters()
{
    for (EmitterMap::iterator it = m_Emitters.begin(); it != m_Emitters.end(); ++it)
    {
        for (MeshLocatorEmitter& entry : it->second)
        {
            EmitterHandle* emitter = entry.emitter.Get();
            if (!emitter)
                continue;
            if (entry.active)
            {
                if (emitter->GetState() != kSceneNodePlaying)
                    emitter->Start();
                const Vector2 at = BonePosition(entry.boneIndex);
                emitter->SetPosition(at.x, at.y);
            }
            else if (emitter->GetState() == kSceneNodePlaying)
            {
                emitter->Pause();
            }
        }
    }
}

void MeshResourceContainer::ProcessHits()
{
    for (size_t i = 0; i < m_PendingHits.size(); ++i)
    {
        // The two lowest random bits are both zero in one case out of four, so a hit has about a
        // 25% chance of playing a damage animation.
        if ((KestRandom::Next() & 3u) == 0)
            PlayRandomDamageAnimation();
    }
    m_PendingHits.clear();
    GameObject* owner = GetOwner();
    if (owner && owner->GetHealth() == 0)
    {
        // Ends because each successful call removes one animation from the list. At zero health
        // the finale is no longer held back, so this plays whatever is left.
        while (PlayRandomDamageAnimation())
        {
        }
    }
}

// Picks a damage animation at random, removes it so that it cannot play twice, and starts it with
// its debris. False means that nothing was played, either because the list is empty or because the
// rest is being kept for the owner's death.
bool MeshResourceContainer::PlayRandomDamageAnimation()
{
    if (m_DamageAnimations.empty())
        return false;
    const uint32_t count = uint32_t(m_DamageAnimations.size());
    uint32_t index = KestRandom::Next() % count;
    GameObject* owner = GetOwner();
    if (owner && owner->GetHealth() > 0)
    {
        // While the owner lives the finale waits, and the last animation is kept for its death.
        if (count == 1)
            return false;
        // The redraw loop below ends only if something other than the finale remains. Several
        // entries can share the name "Damage_Finale", since the part after "-" is cut off, so a
        // count above 1 is not proof enough.
        bool otherThanFinale = false;
        for (const MeshDamageAnimation& animation : m_DamageAnimations)
            otherThanFinale = otherThanFinale || animation.name != "Damage_Finale";
        if (!otherThanFinale)
            return false;
        while (m_DamageAnimations[index].name == "Damage_Finale")
            index = KestRandom::Next() % count;
    }
    // Copied before the erase, which would leave a reference into the vector invalid.
    MeshDamageAnimation animation = m_DamageAnimations[index];
    m_DamageAnimations.erase(m_DamageAnimations.begin() + long(index));
    animation.played = true;
    if (KestMesh2DHandle* mesh = m_Mesh.Get())
        mesh->AddAnimation(animation.fullName.c_str(), false, 0.0f, kDamageTrack);
    ThrowDebris(animation);
    return true;
}

// Walks the events in the order and with the dash test of BuildDamageAnimations, which keeps the
// particle index in step. Events "arm-spark", "hit", "leg-smoke" pair arm with particle 0 and leg
// with particle 1.
void MeshResourceContainer::ThrowDebris(const MeshDamageAnimation& animation)
{
    KestMesh2DHandle* mesh = m_Mesh.Get();
    GameObjectServices* services = GetGameObjectServices();
    ParticleManager* particles = services->GetParticleManager();
    size_t particle = 0;
    for (const std::string& event : animation.eventNames)
    {
        const size_t dash = event.find('-');
        if (dash == std::string::npos)
            continue;
        // The index moves on even if no sprite can be made below; otherwise the later events would
        // take the wrong particle.
        const std::string& particleName = animation.particleNames[particle++];
        KestStrongRef<KestSpriteHandle> sprite(new KestSpriteHandle());
        sprite->m_bManaged = true;
        sprite->m_bHeapOwned = true;
        // The event names the slot whose attachment flies off, then the particle.
        if (!mesh || !mesh->CreateSpriteFromSlot(event.substr(0, dash).c_str(), sprite.Get()))
            continue;
        sprite->SetRenderLayer(0);
        sprite->SetSortPriorityFromDepth();
        // The sprite's place becomes the start of the particle, and the sprite itself is set back
        // to zero so that the offset is not counted twice.
        const float* at = sprite->GetPosition();
        const Vector2 position(at[0], at[1]);
        sprite->SetPosition(0.0f, 0.0f);
        const float u = SystemRandom();
        const float v = SystemRandom();
        // Maps the random values onto 100 to 250 across and 400 to 800 upwards: 0.5 for both gives
        // (175, 600).
        const Vector2 velocity(100.0f + (250.0f - 100.0f) * u, 400.0f + (800.0f - 400.0f) * v);
        if (particles)
            CreateParticle(*particles, particleName.c_str(), position, velocity, Vector2(100.0f, 400.0f), 0.0f,
                           nullptr, sprite.Get());
    }
}

// ---------------------------------------------------------------------------
// Targets
// ---------------------------------------------------------------------------

void MeshResourceContainer::SetupTargets()
{
    // Makes one entry per target key, from the key's first bone. Keys that already have an entry
    // are skipped, so a second spawn adds no duplicates. The entry is stored even if no dummy
    // could be spawned, which is why other code checks the dummy before using it.
    KestMesh2DHandle* mesh = m_Mesh.Get();
    if (!mesh)
        return;
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    GameObjectSystem* system = world ? &world->GetGameObjectSystem() : nullptr;
    GameObject* owner = GetOwner();
    const Vector2 scale = MeshScale();
    for (BoneInfoMap::const_iterator it = m_TargetBones.begin(); it != m_TargetBones.end(); ++it)
    {
        if (it->second.empty() || m_Targets.find(it->first) != m_Targets.end())
            continue;
        const KestMesh2DBoneInfo& bone = it->second.front();
        MeshTargetEntry entry;
        entry.damageAnimations = BuildDamageAnimations(mesh->FindAnimationNames((it->first + "_Damage_").c_str()));
        const float halfOwner = owner ? (owner->GetTopRight().y - owner->GetBottomLeft().y) * 0.5f : 0.0f;
        const float x = bone.worldX * scale.x;
        float y = bone.worldY * scale.y - halfOwner;
        TargetDummy* dummy = TargetDummy::Spawn(system, world, x, y, bone.tag.c_str());
        if (dummy)
        {
            dummy->SetTargetKey(it->first.c_str());
            // The dummy's height is known only after spawning, so the position is corrected here.
            // With scale 1, bone y 80, an owner 100 high and a dummy 40 high: 80 - 50 + 20 = 50.
            y += (dummy->GetTopRight().y - dummy->GetBottomLeft().y) * 0.5f * scale.y;
            const float xy[2] = {x, y};
            dummy->SetPosition2D(xy);
            PhysicsGameObject* ownerBody = owner ? owner->AsPhysicsObject() : nullptr;
            b2Body* a = dummy->GetBox2DBody();
            b2Body* b = ownerBody ? ownerBody->GetBox2DBody() : nullptr;
            if (a && b && world)
            {
                b2MassData mass;
                a->GetMassData(&mass);
                // Only the mass is replaced; centre and inertia stay as read. So light a body
                // hardly disturbs the owner it is jointed to.
                mass.mass = 0.01f;
                a->SetMassData(&mass);
                b2RevoluteJointDef joint;
                joint.bodyA = a;
                joint.bodyB = b;
                // The anchor is the dummy's body origin, so the dummy must already be at its final
                // position. Expressing this one point in both bodies' local space, with the
                // present angle difference as reference, lets the joint start at rest instead of
                // snapping the bodies together.
                const b2Vec2 anchor = a->GetPosition();
                joint.localAnchorA = a->GetLocalPoint(anchor);
                joint.localAnchorB = b->GetLocalPoint(anchor);
                joint.referenceAngle = b->GetAngle() - a->GetAngle();
                joint.collideConnected = false;
                dummy->Attach(owner, services->CreateRevoluteJoint(world, joint));
            }
            entry.dummy.Set(dummy);
        }
        m_Targets[it->first] = entry;
    }
    // Covers dummies from earlier spawns too, so every spawn begins with the targets paused until
    // StartWeaponSet plays the one for its key.
    for (TargetMap::iterator it = m_Targets.begin(); it != m_Targets.end(); ++it)
    {
        if (TargetDummy* dummy = it->second.dummy.Get())
            dummy->Pause();
    }
}

// ---------------------------------------------------------------------------
// Weapon sets
// ---------------------------------------------------------------------------

void MeshResourceContainer::SetUpWeaponSets()
{
    // Init calls this after checking the mesh, so the handle is used without a check. The set key
    // is the text between the first two underscores: "Weapon_Gun_Attack" gives "Gun", and names
    // with fewer than two are skipped.
    KestMesh2DHandle* mesh = m_Mesh.Get();
    mesh->CollectBones("Weapon_", m_WeaponBones);
    for (const std::string& name : mesh->FindAnimationNames("Weapon_"))
    {
        const size_t first = name.find('_');
        const size_t second = first == std::string::npos ? std::string::npos : name.find('_', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string key = name.substr(first + 1, second - first - 1);
        BoneInfoMap::const_iterator bones = m_WeaponBones.find(key);
        // A set comes into being with its Attack name, given one slot per bone. Enter and Exit
        // names are recorded only once the set exists, so they have to follow the Attack name in
        // the list.
        if (bones != m_WeaponBones.end() && Contains(name, "Attack"))
            m_WeaponSets[key] = std::vector<WeaponSetSlot>(bones->second.size());
        WeaponSetMap::iterator set = m_WeaponSets.find(key);
        if (set == m_WeaponSets.end() || set->second.empty())
            continue;
        // The first slot holds the animation names and the order number for the whole set; later
        // code reads them from there.
        WeaponSetSlot& head = set->second.front();
        if (Contains(name, "Enter"))
        {
            head.enterName = name;
            head.order = EnterOrder(name);
        }
        else if (Contains(name, "Attack"))
        {
            head.attackName = name;
        }
        else if (Contains(name, "Exit"))
        {
            head.exitName = name;
        }
    }
    CreateWeapons();
}

void MeshResourceContainer::CreateWeapons()
{
    // Gives each slot a locator node and a weapon. Slots that already have a weapon are passed
    // over. The loop stops at the shorter of the slot and bone lists, so bones[i] stays in range.
    ScopedLoadingEnabled loading(true);
    GameObjectServices* services = GetGameObjectServices();
    GameSystems* systems = services->GetGameSystems();
    GameObject* owner = GetOwner();
    const Vector2 base = OwnerBase();
    const Vector2 scale = MeshScale();
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        const std::vector<KestMesh2DBoneInfo>& bones = m_WeaponBones[it->first];
        for (size_t i = 0; i < it->second.size() && i < bones.size(); ++i)
        {
            WeaponSetSlot& slot = it->second[i];
            const KestMesh2DBoneInfo& bone = bones[i];
            if (bone.name.empty() || slot.weapon)
                continue;
            // The locator is placed before the weapon is set up, since SetupWeapon receives it.
            KestSceneNode* locator = new KestSceneNode();
            locator->m_bManaged = true;
            locator->m_bHeapOwned = true;
            slot.locator.Set(locator);
            locator->SetPosition(base.x + bone.worldX * scale.x, base.y + bone.worldY * scale.y, 0.0f);
            WeaponHandleManagerHandle* weapon = services->NewWeaponHandleManager();
            if (!weapon)
                continue;
            slot.weapon.Set(weapon);
            // The bone's tag names the weapon definition, which is bound before SetupWeapon runs.
            if (systems)
                systems->m_WeaponHandleManagerManager.BindDefinition(kTag, bone.tag.c_str(), weapon);
            // Degrees to radians. The direction follows the bone and keeps its scaled length:
            // rotation 90, length 10 and scale 1 give about (0,10).
            const float r = bone.rotation * 0.017453292f;
            const Vector2 direction(std::cos(r) * bone.length * scale.x, std::sin(r) * bone.length * scale.y);
            weapon->SetupWeapon(owner, direction, locator, 2, true);
        }
    }
}

// Returns the keys that SetActiveComponents and StartWeaponSetExclusive accept.
std::vector<std::string> MeshResourceContainer::GetComponentNames() const
{
    std::vector<std::string> names;
    for (WeaponSetMap::const_iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
        names.push_back(it->first);
    return names;
}

// The first slot speaks for the set, as the slots of a set change their firing flag together.
// Unknown keys and empty sets count as not firing.
bool MeshResourceContainer::IsSetFiring(const std::string& key) const
{
    WeaponSetMap::const_iterator found = m_WeaponSets.find(key);
    return found != m_WeaponSets.end() && !found->second.empty() && found->second.front().firing;
}

// A null object updates position and velocity but keeps the object set before; SetAimPoint is the
// call that clears it. AimWeapons leads the target only while an object is set.
void MeshResourceContainer::SetAimTarget(GameObject* object, const Vector2& position, const Vector2& velocity)
{
    m_AimTarget = position;
    m_AimTargetVelocity = velocity;
    if (object)
        m_AimTargetObject.Set(object);
}

// Dropping the object makes AimWeapons aim straight at the point, without an intercept.
void MeshResourceContainer::SetAimPoint(const Vector2& position)
{
    m_AimTarget = position;
    m_AimTargetVelocity = Vector2(0.0f, 0.0f);
    m_AimTargetObject.Reset();
}

// Silences the sets directly, without the exit animations or dummy pauses of StopWeaponSet. The
// slots must be idle before the last call, because StartWeaponSet moves only idle slots on to
// entering.
void MeshResourceContainer::StartWeaponSetExclusive(const char* key)
{
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        for (WeaponSetSlot& slot : it->second)
        {
            if (slot.locator)
                slot.locator->Pause();
            if (slot.weapon)
                slot.weapon->Pause();
            slot.state = WeaponSetSlot::kIdle;
            slot.firing = false;
        }
    }
    SetActiveComponents(std::vector<std::string>(1, key ? key : ""), 1);
}

// Mode 0 makes the list exclusive among firing sets: with "Gun" firing and only "Bow" named, Gun
// stops and Bow starts. In other modes Gun keeps firing beside Bow. A set that is still entering
// does not count as firing, so leaving it out of the list does not stop it.
void MeshResourceContainer::SetActiveComponents(const std::vector<std::string>& keys, int mode)
{
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        if (it->second.empty())
            continue;
        const bool named = std::find(keys.begin(), keys.end(), it->first) != keys.end();
        if (it->second.front().firing && mode == 0)
        {
            if (named)
            {
                // Named again while firing: every weapon of the set starts its cycle over.
                for (WeaponSetSlot& slot : it->second)
                {
                    if (slot.weapon)
                    {
                        slot.weapon->Reset();
                        slot.weapon->Play();
                    }
                }
            }
            else
            {
                StopWeaponSet(it->first);
            }
        }
        else if (named)
        {
            StartWeaponSet(it->first);
        }
    }
}

// Begins the entry only; no weapon plays yet. UpdateWeaponSlots makes the slots ready once the
// enter track is empty, which for a set without an enter animation can be at the next update.
void MeshResourceContainer::StartWeaponSet(const std::string& key)
{
    WeaponSetMap::iterator set = m_WeaponSets.find(key);
    if (set == m_WeaponSets.end() || set->second.empty())
        return;
    KestMesh2DHandle* mesh = m_Mesh.Get();
    const std::string& enter = set->second.front().enterName;
    if (mesh && !enter.empty())
        mesh->AddAnimation(enter.c_str(), false, 0.0f, kEnterTrack);
    for (WeaponSetSlot& slot : set->second)
    {
        // Slots that are already ready keep their state, so starting a firing set again does not
        // interrupt it.
        if (slot.state == WeaponSetSlot::kIdle)
            slot.state = WeaponSetSlot::kEntering;
    }
    TargetMap::iterator target = m_Targets.find(key);
    if (target != m_Targets.end() && target->second.dummy)
        target->second.dummy->Play();
}

// The dummy is paused before the set is looked up, so a key that has a target but no weapon set is
// still handled. Slots go idle at once, without waiting for the exit animation.
void MeshResourceContainer::StopWeaponSet(const std::string& key)
{
    TargetMap::iterator target = m_Targets.find(key);
    if (target != m_Targets.end() && target->second.dummy)
        target->second.dummy->Pause();
    WeaponSetMap::iterator set = m_WeaponSets.find(key);
    if (set == m_WeaponSets.end() || set->second.empty())
        return;
    KestMesh2DHandle* mesh = m_Mesh.Get();
    const std::string& exit = set->second.front().exitName;
    if (mesh && !exit.empty())
        mesh->AddAnimation(exit.c_str(), false, 0.0f, kExitTrack);
    for (WeaponSetSlot& slot : set->second)
    {
        if (slot.locator)
            slot.locator->Pause();
        if (slot.weapon)
            slot.weapon->Pause();
        slot.state = WeaponSetSlot::kIdle;
        slot.firing = false;
    }
}

void MeshResourceContainer::UpdateWeaponSlots()
{
    KestMesh2DHandle* mesh = m_Mesh.Get();
    GameObject* owner = GetOwner();
    const Vector2 base = OwnerBase();
    const Vector2 scale = MeshScale();
    const float z = owner ? owner->GetWorldPosition()[2] - 1.0f : -1.0f;
    // The track is shared, so sets entering at the same time become ready together. Without a mesh
    // this is false and slots stay in entering.
    const bool enterEnded = mesh && mesh->GetAnimationName(kEnterTrack).empty();
    bool becameReady = false;
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        const std::vector<KestMesh2DBoneInfo>& bones = m_WeaponBones[it->first];
        for (size_t i = 0; i < it->second.size(); ++i)
        {
            WeaponSetSlot& slot = it->second[i];
            // Locators follow their bones in every slot state, so a weapon is already in place
            // when its set starts firing.
            if (slot.weapon && slot.locator && i < bones.size())
                slot.locator->SetPosition(base.x + bones[i].worldX * scale.x, base.y + bones[i].worldY * scale.y, z);
            if (slot.state == WeaponSetSlot::kEntering && enterEnded)
            {
                slot.state = WeaponSetSlot::kReady;
                slot.firing = true;
                becameReady = true;
            }
        }
    }
    // Aimed before the loop below plays any weapon, so that a new set does not start with an old
    // direction.
    if (becameReady)
        AimWeapons();
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        const bool firing = !it->second.empty() && it->second.front().firing;
        for (WeaponSetSlot& slot : it->second)
        {
            WeaponHandleManagerHandle* weapon = slot.weapon.Get();
            if (!weapon)
                continue;
            if (firing && weapon->IsFiringManuallyControlled())
            {
                // Reset and Play run only when the weapon is not playing yet; doing so every frame
                // would keep restarting its cycle.
                if (weapon->GetState() != kSceneNodePlaying)
                {
                    weapon->Reset();
                    weapon->Play();
                }
            }
            else if (weapon->GetState() == kSceneNodePlaying)
            {
                weapon->Pause();
            }
        }
    }
}

void MeshResourceContainer::CycleWeaponSets()
{
    // State 0 picks the next sets and state 1 waits for their volley to end. Without auto cycling
    // the state still moves on to 1, with nothing picked.
    if (m_CycleState == 0)
    {
        const int32_t count = int32_t(m_WeaponSets.size());
        if (m_bAutoCycle && count > 0)
        {
            // Order numbers 0 to the number of sets take part; one pass over them at most.
            for (int32_t pass = 0; pass <= count; ++pass)
            {
                // Wraps after count, not count - 1, because order numbers may start at 0 or 1. Two
                // sets with orders 1 and 2, starting from -1: index 0 finds none, 1 starts the
                // first set, the next pick takes 2, then 0 is passed over and 1 comes again.
                m_CycleIndex = m_CycleIndex < count ? m_CycleIndex + 1 : 0;
                std::vector<std::string> selected;
                for (WeaponSetMap::const_iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
                {
                    if (!it->second.empty() && it->second.front().order == m_CycleIndex)
                        selected.push_back(it->first);
                }
                if (!selected.empty())
                {
                    SetActiveComponents(selected, 0);
                    break;
                }
            }
        }
        m_CycleState = 1;
    }
    // A volley is over when the first weapon of a firing set has stopped. The next pick then
    // happens on the following update. The empty list in mode 0 stops all firing sets, so there is
    // nothing left to look at after it.
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        if (it->second.empty() || !it->second.front().firing)
            continue;
        WeaponHandleManagerHandle* weapon = it->second.front().weapon.Get();
        if (weapon && weapon->GetPhase() == WeaponHandleManagerHandle::kPhaseStopped)
        {
            m_CycleState = 0;
            if (m_bStopAllOnVolleyEnd)
            {
                SetActiveComponents(std::vector<std::string>(), 0);
                break;
            }
        }
    }
}

// Aims first so that the shots use the current target. Update does not call this; manual fire is
// up to the caller.
void MeshResourceContainer::UpdateWeapons()
{
    AimWeapons();
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        if (it->second.empty() || !it->second.front().firing)
            continue;
        for (WeaponSetSlot& slot : it->second)
        {
            if (slot.weapon)
                slot.weapon->FireManually();
        }
    }
}

// Leaves state and firing flags alone, since ResumeFiringSlots relies on them to know what to play
// again.
void MeshResourceContainer::PauseAll()
{
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        for (WeaponSetSlot& slot : it->second)
        {
            if (slot.weapon)
                slot.weapon->Pause();
            if (slot.locator)
                slot.locator->Pause();
        }
    }
    for (TargetMap::iterator it = m_Targets.begin(); it != m_Targets.end(); ++it)
    {
        if (it->second.dummy)
            it->second.dummy->Pause();
    }
}

// Calls Play without the Reset used when a set starts, as this takes up a volley that PauseAll
// interrupted.
void MeshResourceContainer::ResumeFiringSlots()
{
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        for (WeaponSetSlot& slot : it->second)
        {
            if (!slot.firing)
                continue;
            if (slot.weapon)
                slot.weapon->Play();
            if (slot.locator)
                slot.locator->Play();
        }
    }
}

void MeshResourceContainer::AimWeapons()
{
    // For each weapon of a firing set this finds the origin, chooses an aim point and direction,
    // turns the locator and moves the IK target bone. The steps build on each other in that order.
    KestMesh2DHandle* mesh = m_Mesh.Get();
    GameObject* owner = GetOwner();
    const Vector2 target = m_AimTarget;
    const Vector2 targetVelocity(m_AimTargetVelocity.x, 0.0f);  // only the horizontal velocity leads
    const Vector2 base = OwnerBase();
    const Vector2 scale = MeshScale();
    const bool playerHands = m_bSingleIkTarget && IsPlayerCharacter(owner);
    for (WeaponSetMap::iterator it = m_WeaponSets.begin(); it != m_WeaponSets.end(); ++it)
    {
        if (it->second.empty() || !it->second.front().firing)
            continue;
        const std::vector<KestMesh2DBoneInfo>& bones = m_WeaponBones[it->first];
        for (size_t i = 0; i < it->second.size(); ++i)
        {
            WeaponSetSlot& slot = it->second[i];
            WeaponHandle* weapon = slot.weapon ? slot.weapon->GetWeapon() : nullptr;
            if (!weapon)
                continue;
            Vector2 origin;
            Vector4 muzzle;
            // The origin is refined in steps, later ones replacing earlier: the weapon's own
            // position or its muzzle, then with an owner the slot's bone, and for the player with
            // a single IK target the "r_hands" bone if the mesh has it.
            if (weapon->GetMuzzlePosition(&muzzle))
                origin = Vector2(muzzle.x, muzzle.y);
            else
                origin = Vector2(weapon->GetWorldPosition()[0], weapon->GetWorldPosition()[1]);
            if (owner)
            {
                KestMesh2DBoneInfo hands;
                const KestMesh2DBoneInfo* bone = i < bones.size() ? &bones[i] : nullptr;
                if (playerHands && mesh && mesh->GetBoneInfoByName(&hands, "r_hands"))
                    bone = &hands;
                if (bone)
                    origin = Vector2(base.x + bone->worldX * scale.x, base.y + bone->worldY * scale.y);
            }
            const bool left = weapon->IsSetupDirectionLeft();
            Vector2 aim = target;
            Vector2 direction;
            bool inverseKinematics = true;
            // The target is behind a weapon that may not fire backwards, for example facing left
            // at x 10 with the target at 15. The direction is then fixed and the IK bone stays
            // where it was.
            if (weapon->IsFireBehindDisabled() && ((left && origin.x <= target.x) || (!left && origin.x >= target.x)))
            {
                direction = Vector2(1.0f, 0.0f);
                inverseKinematics = false;
            }
            else
            {
                direction = Vector2(aim.x - origin.x, aim.y - origin.y);
                if (m_AimTargetObject)
                {
                    // The owner's horizontal velocity is added to the launch force: 3 and 20 make
                    // 23. If no intercept exists, the direct aim from above stays.
                    const float speed = (owner ? owner->GetVelocity().x : 0.0f) + weapon->GetLaunchForce();
                    Vector2 intercept;
                    if (ComputeInterceptPoint(origin, speed, target, targetVelocity, &intercept))
                    {
                        aim = intercept;
                        direction = Vector2(aim.x - origin.x, aim.y - origin.y);
                    }
                }
                // Leading or a target on the right can turn a left-facing weapon's aim to positive
                // x; it is then held at vertical.
                if (left && direction.x > 0.0f)
                    direction = Vector2(0.0f, 1.0f);
            }
            direction.Normalise();
            slot.weapon->SetAimDirection(direction);
            slot.weapon->SetTarget(aim);
            // Direction (0,1) is 90 degrees and gives 180, or 360 for a left-facing weapon; the
            // two offsets differ by half a turn.
            if (slot.locator)
                slot.locator->SetRotationDegrees(std::atan2(direction.y, direction.x) * kRadiansToDegrees +
                                                 (left ? 270.0f : 90.0f));
            if (!inverseKinematics || !mesh)
                continue;
            // Bone positions are in mesh space, so aim and owner base both go through the inverse
            // matrix, and their difference is added to the root bone. Root (0,50), aim (120,80)
            // and base (20,10) give (100,120).
            Matrix4 inverse = mesh->GetWorldMatrix();
            inverse.Invert();
            Vector4 localAim, localBase;
            TransformPoint(localAim, inverse, Vector3(aim.x, aim.y, 0.0f));
            TransformPoint(localBase, inverse, Vector3(base.x, base.y, 0.0f));
            KestMesh2DBoneInfo root;
            mesh->GetBoneInfoByName(&root, "root");
            float x = root.worldX + (localAim.x - localBase.x);
            float y = root.worldY + (localAim.y - localBase.y);
            // Keeps the arm of a left-facing weapon from reaching past the owner's base to the
            // side it may not fire at.
            if (weapon->IsFireBehindDisabled() && left && x > localBase.x)
                x = localBase.x;
            // A flipped root mirrors its children, so the coordinate is negated to land on the
            // intended side.
            if (root.worldFlipX)
                x = -x;
            if (root.worldFlipY)
                y = -y;
            // The slot's IK target bone, named without a heap string (this runs every frame).
            char bone[64] = "IK_Target_Weapon";
            // For key "Gun", slot 0 moves "IK_Target_Gun" and slot 1 "IK_Target_Gun1". With a
            // single IK target all slots write the same bone, and the last one handled decides.
            if (!m_bSingleIkTarget)
            {
                const int length = i > 0 ? snprintf(bone, sizeof(bone), "IK_Target_%s%d", it->first.c_str(), int(i))
                                         : snprintf(bone, sizeof(bone), "IK_Target_%s", it->first.c_str());
                // snprintf returns the length the full name needs, so 64 or more means it was cut;
                // a negative value is an error.
                if (length < 0 || size_t(length) >= sizeof(bone))
                    continue;  // a cut name would move another bone
            }
            mesh->SetBonePosition(bone, x, y);
        }
    }
}
