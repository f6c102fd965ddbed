/*
 * Fires a weapon in a timed cycle: a definition read from XML supplies delays and flags, and each
 * 'time' message moves the handle through them by one step. SetupWeapon has to run before anything
 * can fire, since it creates and binds the weapon that the shots go through. Construction alone
 * does not start the cycle: Reset or Refresh must first set the restart phase, from which the next
 * step loads the first node. Under manual control the step goes no further than that, and shots
 * come from FireManually. Phase, countdown and node index form the shared state and are restarted
 * together.
 */
#include "KestGame/Systems/WeaponHandleManager.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <tinyxml.h>

// ---------------------------------------------------------------------------
// WeaponHandleManagerInfo
// ---------------------------------------------------------------------------

WeaponHandleManagerInfo::WeaponHandleManagerInfo()
    : m_bLoopFireNodesEnabled(true), m_bFiringIsManuallyControlled(false), m_bLaunchFromRestingDirection(false)
{
}

int WeaponHandleManagerInfo::Read(const TiXmlElement* root)
{
    // Done ahead of the early return, so a root without the element ends with an empty cycle,
    // while the path and the flags keep the values they had.
    m_FireNodes.clear();
    GameObjectInfo::Read(root);
    const TiXmlElement* info = FindDefinitionElement(root, "WeaponHandleManagerInfo");
    if (!info)
        return 0;
    if (const char* path = info->Attribute("WeaponHandleDefinitionPath"))
        m_WeaponHandleDefinitionPath = path;
    ReadDefinitionBool(info, "LoopFireNodesEnabled", &m_bLoopFireNodesEnabled);
    ReadDefinitionBool(info, "FiringIsManuallyControlled", &m_bFiringIsManuallyControlled);
    ReadDefinitionBool(info, "LaunchFromRestingDirection", &m_bLaunchFromRestingDirection);
    if (const TiXmlElement* nodes = FindDefinitionElement(info, "FireNodes"))
    {
        for (const TiXmlElement* node = nodes->FirstChildElement("Node"); node;
             node = node->NextSiblingElement("Node"))
        {
            // A fresh node starts at a delay of 1 second with firing on, so nothing carries over
            // from the node before it.
            WeaponFireNode fireNode;
            ReadDefinitionFloat(node, "FireDelay", &fireNode.m_FireDelay);
            ReadDefinitionBool(node, "CanFire", &fireNode.m_bCanFire);
            m_FireNodes.push_back(fireNode);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// WeaponHandleManagerHandle
// ---------------------------------------------------------------------------

WeaponHandleManagerHandle* NewWeaponHandleManagerOfType(const TypeId& type)
{
    WeaponHandleManagerHandle* handle =
        NodeTypeRegistry<WeaponHandleManagerHandle>::Instance().Create("KestGame/Systems/WeaponHandleManager", type);
    if (handle)
    {
        handle->m_bManaged = true;
        handle->m_bHeapOwned = true;
    }
    return handle;
}

WeaponHandleManagerHandle::WeaponHandleManagerHandle()
    : m_Info(GetInfoAddress()), m_Phase(kPhaseStart), m_Countdown(0.0f), m_NodeIndex(0), m_bManualFire(false)
{
}

WeaponHandleManagerHandle::~WeaponHandleManagerHandle()
{
    m_Weapon.Reset();
}

const TypeName& WeaponHandleManagerHandle::GetStaticTypeName()
{
    static const TypeName s_Name("WeaponHandleManagerHandle");
    return s_Name;
}

// The unchecked cast holds because SetupWeapon is the one place that fills m_Weapon, and it stores
// a WeaponHandle. Null until then.
WeaponHandle* WeaponHandleManagerHandle::GetWeapon() const
{
    return static_cast<WeaponHandle*>(m_Weapon.Get());
}

// The countdown can stay at 0 here because Step loads the first node's delay when it meets the
// restart phase.
void WeaponHandleManagerHandle::RestartCycle()
{
    m_Countdown = 0.0f;
    m_NodeIndex = 0;
    m_bManualFire = false;
    m_Phase = kPhaseRestart;
}

void WeaponHandleManagerHandle::Reset()
{
    GameObject::Reset();
    if (WeaponHandle* weapon = GetWeapon())
        weapon->Reset();
    RestartCycle();
}

int WeaponHandleManagerHandle::Refresh(World* world, Level* level)
{
    GameObject::Refresh(world, level);
    if (WeaponHandle* weapon = GetWeapon())
        weapon->Reset();
    RestartCycle();
    return 1;
}

void WeaponHandleManagerHandle::Play()
{
    GameObject::Play();
    if (WeaponHandle* weapon = GetWeapon())
        weapon->Play();
}

void WeaponHandleManagerHandle::Pause()
{
    GameObject::Pause();
    if (WeaponHandle* weapon = GetWeapon())
        weapon->Pause();
}

// The result reports the bind alone: play, parent, depth and resting direction are applied even
// when the bind returns 0.
int WeaponHandleManagerHandle::SetupWeapon(GameObject* owner, const Vector2& restingDirection, KestSceneNode* parent,
                                           int32_t depth, bool play)
{
    WeaponHandleManagerInfo* info = m_Info.Get();
    if (!info)
        return 0;
    GameObjectServices* services = GetGameObjectServices();
    WeaponHandle* weapon = services->NewWeaponHandle();
    // Stored before the null test, so a failed creation also lets go of the weapon from an earlier
    // setup.
    m_Weapon.Set(weapon);
    // No weapon class registered: nothing to bind.
    if (!weapon)
        return 0;
    const int bound = services->CreateWeapon(KEST_SYSTEM_TAG("KestGame/Systems/WeaponHandleManager"),
                                             info->m_WeaponHandleDefinitionPath.c_str(), weapon, owner);
    if (play)
        weapon->Play();
    if (parent && parent->CanAddChild(weapon))
    {
        // Holds a reference of its own while the weapon moves from one parent to another.
        KestStrongRef<KestSceneNode> hold(weapon);
        if (weapon->GetParent())
            weapon->SetParent(nullptr);
        weapon->SetParent(parent);
    }
    if (KestSceneNode* root = weapon->GetSceneGraphRoot())
        root->SetDepth(depth);
    m_RestingDirection = restingDirection;
    return bound;
}

int WeaponHandleManagerHandle::IsFiringManuallyControlled() const
{
    WeaponHandleManagerInfo* info = m_Info.Get();
    return info && info->m_bFiringIsManuallyControlled ? 1 : 0;
}

// With three nodes, a finished cycle that does not loop leaves the index at 3, which counts as
// non-firing.
int WeaponHandleManagerHandle::IsCurrentNodeNonFiring() const
{
    WeaponHandleManagerInfo* info = m_Info.Get();
    if (!info)
        return 0;
    if (m_NodeIndex < 0 || size_t(m_NodeIndex) >= info->m_FireNodes.size())
        return 1;
    return info->m_FireNodes[size_t(m_NodeIndex)].m_bCanFire ? 0 : 1;
}

void WeaponHandleManagerHandle::FireWeapon(const Vector2& direction)
{
    WeaponHandle* weapon = GetWeapon();
    if (!weapon)
        return;
    // Keeps the weapon alive through Fire and the owner's callback, even if m_Weapon is replaced
    // meanwhile.
    KestStrongRef<WeaponHandle> hold(weapon);
    GameObject* owner = weapon->GetOwner();
    if (weapon->Fire(owner, direction, m_TargetPosition) && owner)
        owner->OnWeaponFired(weapon);
}

// The flag is raised first and lowered after the shot, so a refused call leaves
// IsManualFirePending true until a later call gets through or the cycle restarts. Node delays are
// not consulted.
void WeaponHandleManagerHandle::FireManually()
{
    m_bManualFire = true;
    WeaponHandleManagerInfo* info = m_Info.Get();
    if (!info || m_Phase != kPhaseCycling || !info->m_bFiringIsManuallyControlled)
        return;
    FireWeapon(m_AimDirection);
    m_bManualFire = false;
}

int WeaponHandleManagerHandle::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // Step uses the definition without a null test and relies on this one.
    if (!m_Info.Get() || !message)
        return 0;
    if (*message != TypeId('t', 'i', 'm', 'e'))
        return GameObject::HandleMessage(sender, message);
    if (m_State != kSceneNodePlaying)
        return 0;
    KestStrongRef<WeaponHandleManagerHandle> self(this);
    GameObjectServices* services = GetGameObjectServices();
    // While the world state is inactive the message counts as handled, but the countdown stands
    // still.
    if (!services->IsWorldStateActive(services->FindWorldState()))
        return 1;
    KestTimer* timer = GetBoundTimer();
    Step(timer ? timer->GetStep() : 0.0f);
    return 1;
}

// At most one node fires per call, and time left over is dropped. With delays 0.5 and 0.2 and
// steps of 0.3, the countdown goes 0.2, then -0.1 and fires; it is then set to 0.2, and the third
// step fires the second node.
void WeaponHandleManagerHandle::Step(float dt)
{
    WeaponHandleManagerInfo* info = m_Info.Get();
    const std::vector<WeaponFireNode>& nodes = info->m_FireNodes;
    switch (m_Phase)
    {
    case kPhaseStart:
        m_Countdown = 0.0f;
        m_Phase = kPhaseIdle;
        return;
    case kPhaseRestart:
        // An empty cycle has nothing to step through: it stays at its first node, silent.
        if (nodes.empty())
            return;
        m_NodeIndex = 0;
        m_Countdown = nodes[0].m_FireDelay;
        m_Phase = kPhaseCycling;
        // Goes on to the countdown, so the step that restarts the cycle also counts towards the
        // first delay.
        break;
    case kPhaseCycling:
        break;
    default:
        return;
    }
    // Tested after the switch because FireManually needs the cycling phase, which is entered
    // there.
    if (info->m_bFiringIsManuallyControlled)
        return;
    if (nodes.empty())
        return;
    m_Countdown -= dt;
    if (m_Countdown > 0.0f)
        return;
    if (m_NodeIndex >= 0 && size_t(m_NodeIndex) < nodes.size() && nodes[size_t(m_NodeIndex)].m_bCanFire)
        FireWeapon(info->m_bLaunchFromRestingDirection ? m_RestingDirection : m_AimDirection);
    // A node that cannot fire still uses up its delay, so it works as a pause in the cycle.
    ++m_NodeIndex;
    if (size_t(m_NodeIndex) >= nodes.size())
        m_Phase = info->m_bLoopFireNodesEnabled ? kPhaseRestart : kPhaseStopped;
    else
        m_Countdown = nodes[size_t(m_NodeIndex)].m_FireDelay;
}

// ---------------------------------------------------------------------------
// WeaponHandleManagerManager
// ---------------------------------------------------------------------------

const SystemListFormat WeaponHandleManagerManager::kListFormat = {
    "Weapons//WeaponManagers.xml", "WeaponManagerList", "WeaponManagerDefinition", "WeaponList",
    KEST_SYSTEM_TAG("KestGame/Systems/WeaponHandleManager")};
