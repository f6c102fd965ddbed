#pragma once
// Graphics placed as game objects by a level map or a node file.
//
// [SECTION] KestGameSprite ('pgsp'): one sprite sheet at the object's position, with an
//           offset, a depth, an alpha and an animation timer of its own
// [SECTION] KestGameSceneNode ('pgsn'): a dynamic physics object showing its definition's
//           scene graph, switched on and off by "Enable" and "Disable"
//
// Neither is ever a target of the searches for the nearest object or the aim target.

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectInfo.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/SceneObjects/TypedInfoAccessor.h"

#include "KestEngine/Base/Misc/KestString.h"

#include <cstdint>

class KestSpriteHandle;

// ---------------------------------------------------------------------------
// [SECTION] KestGameSprite
// ---------------------------------------------------------------------------

/// The game sprite's definition record (type name "KestGameSpriteInfo"): a GameObjectInfo.
class KestGameSpriteInfo : public GameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

/// A sprite sheet shown as a game object (type 'pgsp', type name "KestGameSprite").
class KestGameSprite : public GameObject, public TypedInfoAccessor<KestGameSpriteInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'g', 's', 'p')
    typedef KestGameSpriteInfo InfoType;

    /// No sheet, offset 0, depth 40, alpha 1, timer 3; the sprite handle is the first child.
    KestGameSprite();
    ~KestGameSprite() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// GameObject's properties, then "Filename", "ZDepth", "Alpha", "OffsetX", "OffsetY", "TimerId".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// GameObject's refresh; with a Filename the sheet is loaded into the sprite, placed at the
    /// world position plus the offset at ZDepth, tinted, timed and played, and the object's
    /// dimensions become frame 0's size. 1.
    int Refresh(World* world, Level* level) override;
    int CanBeTargeted() const override { return 0; }

    KestSpriteHandle* GetSprite() const { return m_Sprite.Get(); }
    const char* GetFilename() const { return m_Filename.CStr(); }
    void SetFilename(const char* name) { m_Filename.Assign(name); }
    void SetOffset(float x, float y)
    {
        m_OffsetX = x;
        m_OffsetY = y;
    }
    void SetZDepth(float z) { m_ZDepth = z; }
    void SetAlpha(float alpha) { m_Alpha = alpha; }
    void SetSpriteTimerId(int32_t id) { m_TimerId = id; }

private:
    KestStrongRef<KestSpriteHandle> m_Sprite;
    KestString m_Filename;
    float m_OffsetX;
    float m_OffsetY;
    float m_ZDepth;
    float m_Alpha;
    int32_t m_TimerId;
};

// ---------------------------------------------------------------------------
// [SECTION] KestGameSceneNode
// ---------------------------------------------------------------------------

/// The game scene node's definition record (type name "KestGameSceneNodeInfo").
class KestGameSceneNodeInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

/// A definition's scene graph on a dynamic body (type 'pgsn', type name "KestGameSceneNode").
class KestGameSceneNode : public DynamicPhysicsGameObject, public TypedInfoAccessor<KestGameSceneNodeInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'g', 's', 'n')
    typedef KestGameSceneNodeInfo InfoType;

    KestGameSceneNode();
    ~KestGameSceneNode() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// "Enable": Play, 1; "Disable": Pause, 1; anything else: GameObject's handling.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int CanBeTargeted() const override { return 0; }
};

/// The message ids "Enable" and "Disable".
const TypeName& EnableMessage();
const TypeName& DisableMessage();
