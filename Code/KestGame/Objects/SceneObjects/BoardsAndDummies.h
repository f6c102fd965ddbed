#pragma once
// Small objects that stand in levels and in the scene graphs of objects.
//
// [SECTION] TutorialBoard ('tboa'): a game scene node showing a tutorial panel; one that
//           illustrates gesture controls shows only to a player who uses gesture control
// [SECTION] TargetDummy ('tadu'): a hit target a mesh container joints to its owner
// [SECTION] HoldTimeNode ('pahs'): a sprite that counts the real time it has been shown

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/SceneObjects/KestGameSprite.h"
#include "KestGame/Objects/SceneObjects/TypedInfoAccessor.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestString.h"

class GameObjectSystem;
class b2Joint;

// ---------------------------------------------------------------------------
// [SECTION] TutorialBoard
// ---------------------------------------------------------------------------

/// The tutorial board's definition record (type name "TutorialBoardInfo").
class TutorialBoardInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

/// A tutorial panel in a level (type 'tboa', type name "TutorialBoard").
class TutorialBoard : public KestGameSceneNode, public TypedInfoAccessor<TutorialBoardInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'b', 'o', 'a')
    typedef TutorialBoardInfo InfoType;

    TutorialBoard();
    ~TutorialBoard() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    // Both accessors read the one definition pointer; the board's own is the typed one.
    using TypedInfoAccessor<TutorialBoardInfo>::GetTypedInfo;
    using TypedInfoAccessor<TutorialBoardInfo>::SetTypedInfo;

    /// GameObject's properties, then "ShowsGestureControls".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// True unless the board shows gesture controls and the player does not use gesture control.
    int CanPlay() override;

    bool ShowsGestureControls() const { return m_bShowsGestureControls; }
    void SetShowsGestureControls(bool on) { m_bShowsGestureControls = on; }

private:
    bool m_bShowsGestureControls;
};

// ---------------------------------------------------------------------------
// [SECTION] TargetDummy
// ---------------------------------------------------------------------------

/// The target dummy's definition record (type name "TargetDummyInfo"): the physics record,
/// then "TargetDummyInfo" > "Params" (no keys of its own).
class TargetDummyInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    int Read(const TiXmlElement* root) override;
};

/// A hit target jointed to an owner (type 'tadu', type name "TargetDummy").
class TargetDummy : public DynamicPhysicsGameObject, public TypedInfoAccessor<TargetDummyInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'a', 'd', 'u')
    typedef TargetDummyInfo InfoType;

    TargetDummy();
    ~TargetDummy() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// A new dummy "TargetDummy_<n>" of the definition at (x, y), made by the system on layer
    /// 2147483647 (the system's current layer is put back), with resource loading switched on;
    /// n counts every spawn of the program. Null without a system or a path.
    static TargetDummy* Spawn(GameObjectSystem* system, World* world, float x, float y, const char* definitionPath);
    /// The number the next spawned dummy's name carries (the game's count).
    static int GetSpawnCount();

    /// Keeps the owner it has been jointed to (weakly: the owner holds the container that
    /// holds the dummy). Nothing unless both are given.
    void Attach(GameObject* owner, b2Joint* joint);
    /// The physics kill, Pause, then the owner is told.
    void Kill() override;

    const char* GetTargetKey() const { return m_TargetKey.CStr(); }
    void SetTargetKey(const char* key) { m_TargetKey.Assign(key); }
    GameObject* GetOwner() const { return m_Owner.Get(); }

private:
    KestString m_TargetKey;
    KestWeakRef<GameObject> m_Owner;
};

// ---------------------------------------------------------------------------
// [SECTION] HoldTimeNode
// ---------------------------------------------------------------------------

/// A sprite that is finished once its animation has stopped and it has been shown for its
/// hold time of real frame time (type 'pahs').
class HoldTimeNode : public KestSpriteHandle
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'a', 'h', 's')

    HoldTimeNode();
    ~HoldTimeNode() override;

    /// 'time' while playing and not finished: elapsed grows by the engine's real frame time;
    /// 1 for 'time' (never passed on). Other messages go to the sprite; 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The sprite's properties, then "Hold Time".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The scene node's reset, then elapsed := 0.
    void Reset() override;
    /// False while playing with the animation running or the hold time not reached; true otherwise.
    virtual bool IsFinished();

    float GetHoldTime() const { return m_HoldTime; }
    void SetHoldTime(float seconds) { m_HoldTime = seconds; }
    float GetElapsed() const { return m_Elapsed; }

private:
    float m_HoldTime;
    float m_Elapsed;
};
