/*
 * Finds the parts of a weapon's scene graph, runs its firing states and launches its projectiles.
 * BindSceneGraph fills the part references that Play, SetState, Fire and the time message later
 * start, pause or move. Refresh makes the weapon ready; Fire then enters the firing state and
 * calls Launch, and Step brings the weapon back to ready as time passes. The fire delay, reload
 * wait and cartridge change share one timer, m_StateTimer, so each of them has to start from 0.
 * Damage, blast radius, cartridge size and the delays are looked up at the moment of use, through
 * GetUpgradeLevel and the definition.
 */
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestSpareMemory.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/ProjectileSystem.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
const float kRadiansToDegrees = 180.0f / kPi;
// Seconds of one barrel movement between its two locators; Refresh puts it into m_BarrelDuration.
const float kBarrelMotionTime = 0.5f;

// Default-constructed id given to FindChild as its last argument. Where a part has to be a sprite,
// the code checks that afterwards with AsSpriteHandle.
const TypeId kAnyType;
const TypeId kBodyName('b', 'o', 'd', 'y');
const TypeId kBarrelName('b', 'a', 'r', 'r');
const TypeId kMuzzleEffectName('m', 'u', 'z', 'z');
const TypeId kRecoilEffectName('r', 'e', 'c', 'o');
const TypeId kShellEffectName('s', 'h', 'e', 'l');
const TypeId kReloadWaitName('c', 'h', 'a', 'r');
const TypeId kCartridgeChangeName('c', 'c', 'a', 'r');
const TypeId kFireDelayName('p', 'd', 'i', 'n');

/// The C library's rand() in [0, 1).
float RandomUnit()
{
    return float(double(std::rand()) * (1.0 / 2147483648.0));
}

Vector2 UnitAtDegrees(float degrees)
{
    const float radians = degrees * kDegreesToRadians;
    return Vector2(std::cos(radians), std::sin(radians));
}

// Inverse of UnitAtDegrees up to length: (0, 1) gives 90 and (-1, 0) gives 180. The length of the
// vector does not matter, so an aim direction need not be normalized.
float DegreesOf(const Vector2& direction)
{
    return std::atan2(direction.y, direction.x) * kRadiansToDegrees;
}

KestSceneNode* FindPart(KestSceneNode* under, const TypeId& name)
{
    return under ? under->FindChild(name, 1, kAnyType) : nullptr;
}

/// The sprite's locator node of that name, or null.
KestSceneNode* LocatorOf(KestSceneNode* sprite, const char* name)
{
    KestSpriteHandle* handle = sprite ? AsSpriteHandle(sprite) : nullptr;
    return handle ? handle->GetLocatorNode(name) : nullptr;
}

/// Moves the node under the new parent (it leaves its old parent first).
void MoveUnder(KestSceneNode* node, KestSceneNode* parent)
{
    // Leaving the old parent may drop the last reference to the node; this one keeps it alive
    // until the new parent has it.
    KestStrongRef<KestSceneNode> hold(node);
    if (node->GetParent())
        node->SetParent(nullptr);
    node->SetParent(parent);
}

void PauseIf(KestSceneNode* node)
{
    if (node)
        node->Pause();
}

void RestartIf(KestSceneNode* node)
{
    if (node)
    {
        node->Play();
        node->Reset();
    }
}

void Restart(const KestWeakRef<KestSceneNode>& part)
{
    RestartIf(part.Get());
}

// Gives GetIdentifier something to refer to when no definition is bound. It returns a reference,
// so the empty name has to outlive the call.
const TypeName& EmptyTypeName()
{
    static const TypeName s_Empty;
    return s_Empty;
}

// The pointer belongs to the string passed in and is good only as long as that string lives
// unchanged.
const char* NullWhenEmpty(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}
}  // namespace

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

namespace
{

// Plain operator new guarantees no more than this alignment. A member with a stricter one would
// make the blocks unfit for a weapon, so the build stops here instead.
static_assert(alignof(WeaponHandle) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
              "weapon memory comes from the plain operator new");

/// The memory of deleted weapons, each block with its size, kept for the next weapons.
KestSpareMemory<WeaponHandle::kMaxSpareBlocks> s_SpareWeaponBlocks;

}  // namespace

// Derived weapon classes inherit this operator, so size can be larger than sizeof(WeaponHandle);
// that is why the size travels with the request.
void* WeaponHandle::operator new(size_t size)
{
    return s_SpareWeaponBlocks.TakeOrAllocate(size);
}

// The destructor is virtual, so size is that of the class really deleted, even through a base
// pointer. It therefore matches the size asked for in operator new.
void WeaponHandle::operator delete(void* memory, size_t size)
{
    // The weapon is destroyed by now: its parts, children and holders have gone.
    s_SpareWeaponBlocks.GiveOrFree(memory, size);
}

int WeaponHandle::GetSpareBlockCount()
{
    return s_SpareWeaponBlocks.GetCount();
}

void WeaponHandle::ReleaseSpareBlocks()
{
    s_SpareWeaponBlocks.Free();
}

// Sets the two ownership flags only on weapons made here through the registry. A weapon
// constructed directly, for instance in a caller's memory, does not get them from its constructor.
WeaponHandle* NewWeaponOfType(const TypeId& type)
{
    WeaponHandle* weapon = NodeTypeRegistry<WeaponHandle>::Instance().Create("KestGame/Systems/WeaponSystem", type);
    if (weapon)
    {
        weapon->m_bManaged = true;
        weapon->m_bHeapOwned = true;
    }
    return weapon;
}

// The weapon starts in state 0, which Fire refuses because it lies below kRequestReady. Refresh
// has to run before the first shot, and it also sets the cartridge, launch force and barrel
// duration that are 0 here.
WeaponHandle::WeaponHandle()
    : m_Info(GetInfoAddress()), m_FireState(kFireStateIdle), m_bBarrelForward(true), m_BarrelTime(0.0f),
      m_BarrelDuration(0.0f), m_LaunchForce(0.0f), m_StateTimer(0.0f), m_Ammo(0), m_bSetupDirectionLeft(false)
{
    SetCategoryBits(kWeaponCategory);
}

WeaponHandle::~WeaponHandle()
{
    // The backpack graph may hang under a node outside the weapon, whose parent link would keep it
    // in the scene after m_Backpack lets go. So it is detached first.
    if (KestSceneNode* backpack = m_Backpack.Get())
    {
        if (backpack->GetParent())
            backpack->SetParent(nullptr);
    }
    m_Backpack.Reset();
    m_Owner.Reset();
}

// ---------------------------------------------------------------------------
// Parts
// ---------------------------------------------------------------------------

void WeaponHandle::BindSceneGraph()
{
    // The base class binds first, since GetMainNode below is asked for the graph in which the
    // parts are searched.
    GameObject::BindSceneGraph();
    WeaponInfo* info = m_Info.Get();
    if (!info)
        return;
    // On a second binding the earlier backpack copy is detached before the new one replaces it;
    // otherwise the old copy would stay in the scene beside the new one.
    if (KestSceneNode* old = m_Backpack.Get())
    {
        if (old->GetParent())
            old->SetParent(nullptr);
    }
    // Each weapon takes its own copy, as weapons with the same definition must be able to attach
    // and play their backpacks separately. The local reference holds the copy until m_Backpack has
    // it.
    KestStrongRef<KestSceneNode> backpack = info->GetBackpack()->Copy();
    m_Backpack.Set(backpack.Get());

    KestSceneNode* main = GetMainNode();
    if (!main)
        return;
    KestSceneNode* body = main->FindChild(kBodyName, 0, kAnyType);
    // The grips and the other locators come from a sprite, so a body node that is no sprite counts
    // as no body. The remaining parts are then searched from the main node.
    if (body && !AsSpriteHandle(body))
        body = nullptr;
    m_Body.Set(body);
    KestSceneNode* base = body ? body : main;

    m_PrimaryGrip.Set(LocatorOf(body, "PrimaryGrip"));
    m_SecondaryGrip.Set(LocatorOf(body, "SecondaryGrip"));

    KestSceneNode* barrel = FindPart(base, kBarrelName);
    m_Barrel.Set(barrel);
    // These four are cleared because they are set again only under conditions. Without this, a
    // graph with no barrel would keep the locators of the previous binding.
    m_MuzzleLocator.Reset();
    m_RecoilLocator.Reset();
    m_BarrelStart.Reset();
    m_BarrelEnd.Reset();
    if (barrel)
    {
        KestSceneNode* barrelBody = barrel->FindChild(kBodyName, 0, kAnyType);
        if (barrelBody && AsSpriteHandle(barrelBody))
        {
            m_MuzzleLocator.Set(LocatorOf(barrelBody, "Muzzle"));
            m_RecoilLocator.Set(LocatorOf(barrelBody, "Recoil"));
        }
        // The two ends of the barrel's travel are locators of the body, not of the barrel, so they
        // do not move along with it. The barrel is placed at the start at once.
        m_BarrelStart.Set(LocatorOf(body, "BarrelStart"));
        m_BarrelEnd.Set(LocatorOf(body, "BarrelEnd"));
        if (KestSceneNode* start = m_BarrelStart.Get())
        {
            float x, y;
            start->GetPosition(x, y);
            barrel->SetPosition(x, y);
        }
    }
    // Locators on the barrel's own sprite win, so that muzzle and recoil follow the moving barrel.
    // The body's locators of the same names serve when the barrel has none or there is no barrel.
    if (body && !m_MuzzleLocator.Get())
        m_MuzzleLocator.Set(LocatorOf(body, "Muzzle"));
    if (body && !m_RecoilLocator.Get())
        m_RecoilLocator.Set(LocatorOf(body, "Recoil"));

    KestSceneNode* muzzle = FindPart(base, kMuzzleEffectName);
    m_MuzzleEffect.Set(muzzle);
    if (muzzle)
    {
        // Under the locator the effect moves with it. Without a locator it stays where the graph
        // put it, and GetMuzzlePosition can still use the effect itself as the muzzle.
        if (KestSceneNode* locator = m_MuzzleLocator.Get())
            MoveUnder(muzzle, locator);
        muzzle->Pause();
    }
    KestSceneNode* recoil = FindPart(base, kRecoilEffectName);
    m_RecoilEffect.Set(recoil);
    if (recoil)
    {
        if (KestSceneNode* locator = m_RecoilLocator.Get())
            MoveUnder(recoil, locator);
        recoil->Pause();
    }
    KestSceneNode* shell = FindPart(base, kShellEffectName);
    m_ShellEffect.Set(shell);
    if (shell)
    {
        if (KestSceneNode* casing = LocatorOf(body, "ShellCasing"))
            MoveUnder(shell, casing);
        shell->Pause();
    }
    m_ReloadWaitPart.Set(FindPart(base, kReloadWaitName));
    m_CartridgeChangePart.Set(FindPart(base, kCartridgeChangeName));
    for (KestSceneNode* part : {m_ReloadWaitPart.Get(), m_CartridgeChangePart.Get()})
    {
        if (part)
        {
            // Reset comes before Pause, so the part waits at its beginning until SetState restarts
            // it.
            part->Reset();
            part->Pause();
        }
    }
    m_FireDelayPart.Set(FindPart(base, kFireDelayName));
    PauseIf(m_FireDelayPart.Get());
}

bool WeaponHandle::GetMuzzlePosition(Vector4* position)
{
    // The result is the node's current world position, so it changes as the barrel moves and the
    // carrier turns. Ask again for each shot instead of keeping it.
    KestSceneNode* node = m_MuzzleLocator.Get();
    if (!node)
        node = m_MuzzleEffect.Get();
    if (!node || !position)
        return false;
    const float* at = node->GetWorldPosition();
    *position = Vector4(at[0], at[1], at[2], at[3]);
    return true;
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

int WeaponHandle::Load(const char* name)
{
    return GetGameObjectServices()->CreateWeapon(KEST_SYSTEM_TAG("KestGame/Systems/WeaponSystem"), name, this,
                                                 nullptr);
}

// The cartridge is filled through GetCartridgeSize, which counts the player's upgrade only if the
// owner is already set. Call SetOwner first, or the weapon starts with the base size. Without a
// definition, ammo, launch force and facing keep their old values.
int WeaponHandle::Refresh(World* world, Level* level)
{
    GameObject::Refresh(world, level);
    m_StateTimer = 0.0f;
    m_bBarrelForward = true;
    m_BarrelTime = 0.0f;
    m_BarrelDuration = kBarrelMotionTime;
    m_FireState = kFireStateReady;
    if (WeaponInfo* info = m_Info.Get())
    {
        m_Ammo = GetCartridgeSize();
        m_LaunchForce = info->m_LaunchForce;
        m_bSetupDirectionLeft = info->m_bSetupDirectionIsLeft;
    }
    return 1;
}

void WeaponHandle::Play()
{
    WeaponInfo* info = m_Info.Get();
    if (!info)
        return;
    // The base class starts the weapon first; the pauses below then stop the parts that should
    // wait for a shot or a cartridge change. In the other order the base call could start them
    // again.
    GameObject::Play();
    if (KestSceneNode* backpack = m_Backpack.Get())
        backpack->Play();
    PauseIf(m_MuzzleEffect.Get());
    PauseIf(m_RecoilEffect.Get());
    PauseIf(m_ShellEffect.Get());
    if (KestSceneNode* reloadWait = m_ReloadWaitPart.Get())
    {
        // States 6 to 9, ready and firing, play this part; in the empty, cartridge change and
        // reload wait states it is paused here.
        if (m_FireState >= kRequestReady && m_FireState <= kFireStateFiring)
            reloadWait->Play();
        else
            reloadWait->Pause();
    }
    PauseIf(m_CartridgeChangePart.Get());
    PauseIf(m_FireDelayPart.Get());
    if (!info->m_bWeaponSpriteEnableAllowed)
        PauseIf(m_Body.Get());
}

void WeaponHandle::Pause()
{
    GameObject::Pause();
    PauseIf(m_Backpack.Get());
    PauseIf(GetSceneGraphRoot());
}

int WeaponHandle::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // From here on Step may use the definition without a check of its own.
    if (!m_Info.Get() || !message)
        return 0;
    if (*message != TypeId('t', 'i', 'm', 'e'))
        return GameObject::HandleMessage(sender, message);

    // Update may lead to the last outside reference being dropped. This one keeps the weapon alive
    // to the end of the message.
    KestStrongRef<WeaponHandle> self(this);
    GameObjectServices* services = GetGameObjectServices();
    World* world = services->FindWorldState();
    if (m_State == kSceneNodePlaying)
        Update(world, services->GetCurrentLevel());
    KestTimer* timer = GetBoundTimer();
    const float dt = timer ? timer->GetStep() : 0.0f;
    // The firing timers depend on the world being active, not on the weapon playing. A paused
    // weapon therefore still finishes its fire delay or cartridge change, while effects and barrel
    // motion below need it to be playing.
    if (services->IsWorldStateActive(world))
        Step(dt);
    if (m_State == kSceneNodePlaying)
    {
        for (KestSceneNode* effect : {m_MuzzleEffect.Get(), m_RecoilEffect.Get(), m_ShellEffect.Get()})
        {
            // A finished effect is paused so that it rests until Fire restarts it; effects still
            // running are left alone.
            if (effect && effect->GetState() == kSceneNodePlaying && IsSubtreeFinished(effect))
                effect->Pause();
        }
        KestSceneNode* barrel = m_Barrel.Get();
        KestSceneNode* start = m_BarrelStart.Get();
        KestSceneNode* end = m_BarrelEnd.Get();
        if (barrel && start && end && m_BarrelDuration > 0.0f)
        {
            m_BarrelTime += dt;
            // Share of the way covered, held to 0..1 so a long step cannot carry the barrel past
            // its end. With a duration of 0.5 and a time of 0.125, f is 0.25: three quarters of
            // the starting point plus one quarter of the goal.
            float f = m_BarrelTime / m_BarrelDuration;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            float sx, sy, ex, ey;
            start->GetPosition(sx, sy);
            end->GetPosition(ex, ey);
            if (m_bBarrelForward)
                barrel->SetPosition(f * ex + (1.0f - f) * sx, f * ey + (1.0f - f) * sy);
            else
                barrel->SetPosition(f * sx + (1.0f - f) * ex, f * sy + (1.0f - f) * ey);
            if (m_BarrelTime >= m_BarrelDuration)
            {
                m_bBarrelForward = false;
                m_BarrelTime = 0.0f;
            }
        }
    }
    return 1;
}

// Adds the step to the shared timer and leaves the state once its time is reached. Time beyond the
// limit is not carried over: a fire delay of 0.3 with steps of 0.125 ends on the third step, at
// 0.375. Ready and empty have no case, as nothing runs out in them.
void WeaponHandle::Step(float dt)
{
    WeaponInfo* info = m_Info.Get();
    switch (m_FireState)
    {
    case kFireStateFiring:
    {
        m_StateTimer += dt;
        KestSceneNode* delayPart = m_FireDelayPart.Get();
        // Play and BindSceneGraph pause this part, so it is started again here if the weapon is
        // still within its fire delay.
        if (delayPart && delayPart->GetState() == kSceneNodePaused)
            delayPart->Play();
        if (m_StateTimer >= GetEffectiveFireDelay())
        {
            PauseIf(delayPart);
            // A reload time of 0 skips the wait state and makes the weapon ready within the same
            // step.
            if (info->m_ReloadTime != 0.0f)
                SetState(kRequestReloadWait);
            else
                m_FireState = kFireStateReady;
        }
        break;
    }
    case kFireStateReloadWait:
        m_StateTimer += dt;
        if (m_StateTimer >= info->m_ReloadTime)
            m_FireState = kFireStateReady;
        break;
    case kFireStateChangingCartridge:
        m_StateTimer += dt;
        if (m_StateTimer >= GetEffectiveCartridgeChangeTime())
        {
            // The rounds arrive only when the change is complete; until then GetAmmo gives the old
            // count.
            m_Ammo = GetCartridgeSize();
            m_FireState = kFireStateReady;
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------

void WeaponHandle::SetState(int32_t request)
{
    const bool plays = m_State == kSceneNodePlaying;
    switch (request)
    {
    case kFireStateIdle:
        m_StateTimer = 0.0f;
        m_FireState = kFireStateEmpty;
        break;
    case kRequestCartridgeChange:
        m_StateTimer = 0.0f;
        m_FireState = kFireStateChangingCartridge;
        if (plays)
            RestartIf(m_CartridgeChangePart.Get());
        break;
    case kRequestReloadWait:
        m_StateTimer = 0.0f;
        m_FireState = kFireStateReloadWait;
        if (plays)
            RestartIf(m_ReloadWaitPart.Get());
        break;
    case kRequestReady:
        m_FireState = kFireStateReady;
        break;
    case kRequestFire:
    {
        m_StateTimer = 0.0f;
        // HandleMessage skips the barrel motion while the duration is 0; Refresh sets it again.
        m_BarrelDuration = 0.0f;
        m_FireState = kFireStateFiring;
        KestSceneNode* delayPart = m_FireDelayPart.Get();
        if (delayPart && delayPart->GetState() == kSceneNodePaused)
            RestartIf(delayPart);
        break;
    }
    default:
        // Any other value is stored as it is, with no timer reset and no part started. Passing an
        // odd state such as 7 sets that state directly.
        m_FireState = request;
        break;
    }
}

// The ammo rises only at the end of a change, so a call during a running change starts its time
// from 0 again.
void WeaponHandle::Reload()
{
    if (m_Ammo < GetCartridgeSize())
        SetState(kRequestCartridgeChange);
}

// Meaningful only while the cartridge is being changed, because the same timer also counts fire
// delay and reload wait. With a change time of 2 and a timer of 1.5 it gives 0.5; past the end it
// gives 0.
float WeaponHandle::GetCartridgeChangeTimeRemaining()
{
    const float remaining = GetEffectiveCartridgeChangeTime() - m_StateTimer;
    return remaining > 0.0f ? remaining : 0.0f;
}

// ---------------------------------------------------------------------------
// Firing
// ---------------------------------------------------------------------------

bool WeaponHandle::Fire(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget)
{
    if (m_FireState < kRequestReady || m_FireState > kFireStateFiring)
        return false;
    // This resets the timer, so a ready weapon passes the next check whatever time was left over
    // from an earlier state.
    if (m_FireState == kFireStateReady)
        SetState(kRequestFire);
    // A timer above 0 means a step has already counted time since the shot, so the fire delay is
    // running and the call is refused.
    if (m_StateTimer != 0.0f)
        return false;
    Restart(m_MuzzleEffect);
    Restart(m_RecoilEffect);
    Restart(m_ShellEffect);
    // Launch comes after the change to the firing state, since it may replace that state with
    // empty or cartridge change when the last round goes.
    return Launch(owner, aimDirection, aimTarget);
}

// Damage and blast radius are read here, so an upgrade affects projectiles made after it and not
// those already flying. The result is a plain pointer taken from a weak reference; callers put it
// into a strong one at once.
GameObject* WeaponHandle::CreateProjectile(const char* path, GameObject* owner, const Vector2& position,
                                           const Vector2& direction, const Vector2& velocity, const Vector2& target)
{
    GameSystems* systems = GetGameObjectServices()->GetGameSystems();
    if (!systems)
        return nullptr;
    // The owner's velocity is passed apart from the projectile's own; a shot without an owner
    // counts as fired from rest.
    const Vector2 ownerVelocity = owner ? owner->GetVelocity() : Vector2(0.0f, 0.0f);
    KestWeakRef<GameObject> made = systems->m_ProjectileManager.CreateProjectile(
        path, owner, position, direction, velocity, ownerVelocity, target, ProjectileManager::kKeepGravityScale,
        GetEffectiveDamageAmt(), GetEffectiveBlastRadius());
    return made.Get();
}

bool WeaponHandle::Launch(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget)
{
    WeaponInfo* info = m_Info.Get();
    if (!info)
        return false;
    const char* path = info->GetProjectilePath();
    // A weapon without a projectile path still counts as fired, but uses no round.
    if (!path[0])
        return true;
    const float* world = GetWorldPosition();
    Vector2 position(world[0], world[1]);
    Vector4 muzzle;
    // The weapon's own position is the fallback when the graph has neither muzzle locator nor
    // muzzle effect.
    if (GetMuzzlePosition(&muzzle))
        position = Vector2(muzzle.x, muzzle.y);

    const int32_t amount = info->m_LaunchAmount;
    if (amount <= 0)
        return true;
    const float range = info->m_SpreadRange;
    // The shots fan out evenly over the spread range, centred on the aim. With 3 shots, a range of
    // 30 and an aim of 90 degrees, first is 75 and step is 15, giving 75, 90 and 105. A single
    // shot has no gaps to divide by, so its step is 0.
    const float first = DegreesOf(aimDirection) - range * 0.5f;
    const float step = amount >= 2 ? range / float(amount - 1) : 0.0f;
    for (int32_t i = 0; i < amount; ++i)
    {
        const Vector2 direction = UnitAtDegrees(first + step * float(i));
        // Uses the weapon's m_LaunchForce and not the definition's, so a value given to
        // SetLaunchForce takes effect.
        const Vector2 velocity(direction.x * m_LaunchForce, direction.y * m_LaunchForce);
        // Holds the projectile through RecordShot and the OnProjectileLaunched hook, either of
        // which may run code that lets go of it.
        KestStrongRef<GameObject> projectile(CreateProjectile(path, owner, position, direction, velocity, aimTarget));
        if (projectile)
        {
            // One round per projectile, not per call of Fire. The count stops at 0 and a
            // projectile that could not be made costs nothing.
            m_Ammo = m_Ammo <= 1 ? 0 : m_Ammo - 1;
            RecordShot(projectile.Get(), owner);
            OnProjectileLaunched(projectile.Get(), owner, position, direction, velocity, aimTarget);
        }
        // An empty cartridge ends the volley early: with 2 rounds and a launch amount of 3, two
        // projectiles go and the third is dropped. The new state replaces the firing state set by
        // Fire, so no fire delay follows.
        if (m_Ammo == 0)
        {
            if (info->m_bCartridgeChangeAutomatic)
                SetState(kRequestCartridgeChange);
            else
            {
                m_StateTimer = 0.0f;
                m_FireState = kFireStateEmpty;
            }
            return true;
        }
    }
    return true;
}

// The cast is unchecked, so an override of Launch's steps must pass only a ProjectileHandle.
// Without an owner nothing is recorded.
void WeaponHandle::RecordShot(GameObject* projectile, GameObject* owner)
{
    if (!owner || !projectile)
        return;
    if (static_cast<ProjectileHandle*>(projectile)->GetKills() > 0)
        owner->RecordHit();
    else
        owner->RecordMiss();
}

// The extra shots go straight through CreateProjectile, so they use no rounds, are not recorded
// for the owner and do not call this method again.
int WeaponHandle::OnProjectileLaunched(GameObject* projectile, GameObject* owner, const Vector2& position,
                                       const Vector2& direction, const Vector2& velocity, const Vector2& target)
{
    (void)projectile;
    (void)velocity;
    WeaponInfo* info = m_Info.Get();
    if (!info || info->m_ShotPerProjectile == 0)
        return 0;
    const char* path = info->GetProjectilePath();
    if (!path[0])
        return 1;
    GameSystems* systems = GetGameObjectServices()->GetGameSystems();
    ProjectileInfo* projectileInfo = systems ? systems->m_ProjectileManager.FindProjectileInfo(path) : nullptr;
    const float width = info->m_ShotSpreadRangeInDegrees;
    const float angle = DegreesOf(direction);
    for (int32_t n = 0; n < info->m_ShotPerProjectile; ++n)
    {
        // Each extra shot takes a random angle within the width, centred on the main projectile's
        // direction: with a width of 20 around 90 degrees, it lies between 80 and 100.
        const Vector2 shot = UnitAtDegrees(angle + RandomUnit() * width - width * 0.5f);
        const Vector2 shotVelocity(shot.x * m_LaunchForce, shot.y * m_LaunchForce);
        Vector2 at = position;
        Vector2 shotTarget = target;
        // Projectiles of this kind start at their target, so the scatter has to move the target as
        // well as the direction. With distances from 10 to 30, a random value of 0.5 puts the shot
        // 20 away from the original target.
        if (projectileInfo && projectileInfo->m_bCreateAtTargetPos)
        {
            const float distance =
                info->m_ShotSpreadDistMin + RandomUnit() * (info->m_ShotSpreadDistMax - info->m_ShotSpreadDistMin);
            const Vector2 offset = UnitAtDegrees(RandomUnit() * width);
            shotTarget = Vector2(target.x + offset.x * distance, target.y + offset.y * distance);
            at = shotTarget;
        }
        KestStrongRef<GameObject> extra(CreateProjectile(path, owner, at, shot, shotVelocity, shotTarget));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Effective stats
// ---------------------------------------------------------------------------

InventoryItemWeapon* WeaponHandle::GetPlayerInventoryItem()
{
    WeaponInfo* info = m_Info.Get();
    GameObject* owner = m_Owner.Get();
    // The category has to equal the character bit exactly; an owner with further bits set does not
    // qualify. A stopped owner does not either, so its weapon falls back to the base values.
    if (!info || !owner || owner->GetState() == kSceneNodeStopped || owner->GetCategoryBits() != kCategoryCharacter)
        return nullptr;
    GameObjectServices* services = GetGameObjectServices();
    if (owner != services->GetPlayerCharacter())
        return nullptr;
    PlayerInventory* inventory = services->GetPlayerInventory();
    InventoryCategory* weapons = inventory ? inventory->GetCategory(9) : nullptr;
    // Only a weapon item has upgrade tracks.
    return NodeCast<InventoryItemWeapon>(weapons ? weapons->FindItem(info->m_Identifier.id) : nullptr);
}

// Looked up anew on each call, so a bought upgrade or a change of owner counts from the next use.
// Negative levels all become -1, the value that stands for no upgrade.
int WeaponHandle::GetUpgradeLevel(int stat)
{
    InventoryItemWeapon* item = GetPlayerInventoryItem();
    const InventoryItemUpgrade* track = item ? item->GetTrack(stat) : nullptr;
    if (!track)
        return -1;
    const int level = track->GetEffectiveLevel();
    return level < 0 ? -1 : level;
}

// Can grow while the weapon is in use, when an upgrade is gained or the owner set. The ammo does
// not follow by itself; Reload then sees a cartridge that is not full.
int32_t WeaponHandle::GetCartridgeSize()
{
    WeaponInfo* info = m_Info.Get();
    return info ? info->GetCartridgeSize(GetUpgradeLevel(kWeaponUpgradeAmmo)) : 0;
}

float WeaponHandle::GetEffectiveCartridgeChangeTime()
{
    WeaponInfo* info = m_Info.Get();
    return info ? info->GetCartridgeChangeTime(GetUpgradeLevel(kWeaponUpgradeReloadSpeed)) : 0.0f;
}

float WeaponHandle::GetEffectiveFireDelay()
{
    WeaponInfo* info = m_Info.Get();
    return info ? info->GetFireDelay(GetUpgradeLevel(kWeaponUpgradeFireRate)) : 0.0f;
}

int32_t WeaponHandle::GetEffectiveDamageAmt()
{
    WeaponInfo* info = m_Info.Get();
    return info ? info->GetDamageAmt(GetUpgradeLevel(kWeaponUpgradeDamage)) : 0;
}

float WeaponHandle::GetEffectiveBlastRadius()
{
    WeaponInfo* info = m_Info.Get();
    return info ? info->GetBlastRadius(GetUpgradeLevel(kWeaponUpgradeBlastRadius)) : 0.0f;
}

// ---------------------------------------------------------------------------
// Definition pass-throughs
// ---------------------------------------------------------------------------

const TypeName& WeaponHandle::GetIdentifier() const
{
    WeaponInfo* info = m_Info.Get();
    return info ? info->m_Identifier : EmptyTypeName();
}

// Gives an empty text without a definition, whereas GetWeaponName and GetIconSceneGraphPath give
// null both then and when the text is empty. Callers of those two must check for null.
const char* WeaponHandle::GetIdentifierText() const
{
    WeaponInfo* info = m_Info.Get();
    return info ? info->GetIdentifierText() : "";
}

const char* WeaponHandle::GetWeaponName() const
{
    WeaponInfo* info = m_Info.Get();
    return info ? NullWhenEmpty(info->m_Name) : nullptr;
}

const char* WeaponHandle::GetIconSceneGraphPath() const
{
    WeaponInfo* info = m_Info.Get();
    return info ? NullWhenEmpty(info->m_IconSceneGraphPath) : nullptr;
}

// A result of 0 can mean a cost of 0 or no definition, here and in the number getters below. Ask
// GetWeaponInfo when the difference matters.
int32_t WeaponHandle::GetCost() const
{
    return m_Info ? m_Info->m_Cost : 0;
}

int32_t WeaponHandle::GetPremiumCost() const
{
    return m_Info ? m_Info->m_PremiumCost : 0;
}

int32_t WeaponHandle::GetRentalUsageAmount() const
{
    return m_Info ? m_Info->m_RentalUsageAmount : 0;
}

int32_t WeaponHandle::GetRentalCost() const
{
    return m_Info ? m_Info->m_RentalCost : 0;
}

int32_t WeaponHandle::GetRentalPremiumCost() const
{
    return m_Info ? m_Info->m_RentalPremiumCost : 0;
}

int32_t WeaponHandle::GetImportCost() const
{
    return m_Info ? m_Info->m_ImportCost : 0;
}

int32_t WeaponHandle::GetImportPremiumCost() const
{
    return m_Info ? m_Info->m_ImportPremiumCost : 0;
}

float WeaponHandle::GetImportTime() const
{
    return m_Info ? m_Info->m_ImportTime : 0.0f;
}

bool WeaponHandle::IsFireBehindDisabled() const
{
    return m_Info ? m_Info->m_bFireBehindDisabled : false;
}

bool WeaponHandle::IsTwoHanded() const
{
    return m_Info ? m_Info->m_bTwoHanded : false;
}

bool WeaponHandle::IsScoped() const
{
    return m_Info ? m_Info->m_bIsScoped : false;
}

// Without a definition this is a default-constructed id, the neutral value for a type.
TypeId WeaponHandle::GetArmType() const
{
    return m_Info ? m_Info->m_ArmType : TypeId();
}
