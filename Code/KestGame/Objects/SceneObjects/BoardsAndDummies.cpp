/*
 * Implements three level objects: a board that can be tied to one control method, a physics dummy
 * spawned at run time that reports its death to an owner, and a sprite that stays unfinished until
 * a hold time has passed. Spawn makes the dummy through the game object system, Attach gives it
 * its owner, and Kill tells that owner. The sprite's message handler adds up frame time, which
 * IsFinished compares with the hold time and Reset clears.
 */
#include "KestGame/Objects/SceneObjects/BoardsAndDummies.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <tinyxml.h>

#include <cfloat>
#include <cstdio>

// ---------------------------------------------------------------------------
// TutorialBoard
// ---------------------------------------------------------------------------

const TypeName& TutorialBoardInfo::GetStaticTypeName()
{
    static const TypeName s_Name("TutorialBoardInfo");
    return s_Name;
}

const TypeName& TutorialBoard::GetStaticTypeName()
{
    static const TypeName s_Name("TutorialBoard");
    return s_Name;
}

TutorialBoard::TutorialBoard()
    : TypedInfoAccessor<TutorialBoardInfo>(GetInfoAddress()), m_bShowsGestureControls(false)
{
}

TutorialBoard::~TutorialBoard()
{
}

void TutorialBoard::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeName s_Shows("ShowsGestureControls");
    KestGameSceneNode::VisitProperties(visitor);
    visitor->VisitBool(&s_Shows.id, "ShowsGestureControls", "ShowsGestureControls", &m_bShowsGestureControls,
                       m_bShowsGestureControls, false);
}

int TutorialBoard::CanPlay()
{
    // An unflagged board can play under every control method; a flagged one needs the gesture
    // method at the moment of the call.
    if (!m_bShowsGestureControls)
        return 1;
    return GetGameObjectServices()->GetControlMethod() == kControlGesture ? 1 : 0;
}

// ---------------------------------------------------------------------------
// TargetDummy
// ---------------------------------------------------------------------------

namespace
{
const int kDummyLayer = 2147483647;
}  // namespace

const TypeName& TargetDummyInfo::GetStaticTypeName()
{
    static const TypeName s_Name("TargetDummyInfo");
    return s_Name;
}

int TargetDummyInfo::Read(const TiXmlElement* root)
{
    PhysicsGameObjectInfo::Read(root);
    // "TargetDummyInfo" > "Params" carries no keys of the dummy's own.
    FindDefinitionElement(FindDefinitionElement(root, "TargetDummyInfo"), "Params");
    return 1;
}

const TypeName& TargetDummy::GetStaticTypeName()
{
    static const TypeName s_Name("TargetDummy");
    return s_Name;
}

TargetDummy::TargetDummy() : TypedInfoAccessor<TargetDummyInfo>(GetInfoAddress())
{
}

TargetDummy::~TargetDummy()
{
    m_Owner.Reset();
}

int TargetDummy::GetSpawnCount()
{
    return GetGameObjectServices()->GetTargetDummyCount();
}

TargetDummy* TargetDummy::Spawn(GameObjectSystem* system, World* world, float x, float y, const char* definitionPath)
{
    (void)world;
    // Checked before a dummy number is taken, so a refused call uses none up.
    if (!system || !definitionPath)
        return nullptr;
    ScopedLoadingEnabled loading(true);
    char name[32];
    // Number 7 gives "TargetDummy_7"; the 12-character prefix, an 11-character int at most and the
    // terminator need 24 bytes of the 32.
    snprintf(name, sizeof(name), "TargetDummy_%d", GetGameObjectServices()->TakeTargetDummyNumber());
    AttributeMap attributes;
    SetAttribute(&attributes, KestStringRef("Name"), name);
    SetAttribute(&attributes, KestStringRef("DefinitionPath"), definitionPath);
    AttributeReader reader(&attributes);
    // The current layer is state of the whole system, so it is saved here and put back right after
    // the creation; otherwise later objects would be created with the dummy's layer.
    const int layer = system->GetCurrentLayer();
    system->SetCurrentLayer(kDummyLayer);
    GameObject* made = system->CreateGameObject(GetStaticTypeName().id, GetGameObjectServices()->GetCurrentLevel(), x,
                                                y, 0, 0, &reader, false, false);
    system->SetCurrentLayer(layer);
    return NodeCast<TargetDummy>(made);
}

void TargetDummy::Attach(GameObject* owner, b2Joint* joint)
{
    // The joint is only tested, not kept. A call lacking either argument leaves an earlier owner
    // in place.
    if (owner && joint)
        m_Owner.Set(owner);
}

void TargetDummy::Kill()
{
    // Holds the dummy until this function returns, since the base Kill or the owner's callback may
    // let go of other references to it.
    KestStrongRef<TargetDummy> self(this);
    DynamicPhysicsGameObject::Kill();
    Pause();
    // The owner hears of it last, when the dummy has already been killed and paused; a dummy
    // without an owner dies unreported.
    if (GameObject* owner = m_Owner.Get())
        owner->OnTargetDummyKilled(this);
}

// ---------------------------------------------------------------------------
// HoldTimeNode
// ---------------------------------------------------------------------------

HoldTimeNode::HoldTimeNode() : m_HoldTime(0.0f), m_Elapsed(0.0f)
{
}

HoldTimeNode::~HoldTimeNode()
{
}

bool HoldTimeNode::IsFinished()
{
    if (GetState() != kSceneNodePlaying)
        return true;
    // Both conditions must end. With a hold of 2.0, an elapsed 1.5 is unfinished whatever the
    // animation status; from 2.0 on only status 1 keeps it unfinished.
    return !(GetAnimationStatus() == 1 || m_Elapsed < m_HoldTime);
}

int HoldTimeNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (message && *message == TypeId('t', 'i', 'm', 'e'))
    {
        // Time stops adding up once the node is finished or not playing, so m_Elapsed passes the
        // hold time by less than one frame's step.
        if (GetState() == kSceneNodePlaying && !IsFinished())
        {
            // Real frame time: the hold is not stretched by the timer's scale.
            if (EngineCore* engine = GetEngine())
                m_Elapsed += float(engine->TicksToSeconds(engine->GetFrameDeltaTicks()));
        }
        return 1;
    }
    KestSpriteHandle::HandleMessage(sender, message);
    return 0;
}

void HoldTimeNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId s_HoldTime('h', 't', 'i', 'm');
    KestSpriteHandle::VisitProperties(visitor);
    visitor->VisitFloat(&s_HoldTime, "Hold Time", "Hold Time", &m_HoldTime, m_HoldTime, -FLT_MAX, FLT_MAX, 0.0f);
}

void HoldTimeNode::Reset()
{
    KestSceneNode::Reset();
    // Without this, a node played again would begin with its hold already used up.
    m_Elapsed = 0.0f;
}
