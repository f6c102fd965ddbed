#pragma once
// The physics body of a game-object type and the definition record that carries it.
//
// [SECTION] PhysicsEntityDefinition: one fixture of "Physics" > "Body" > "Entity"
// [SECTION] PhysicsBodyDefinition: the body's fixtures and settings, and the body they make
// [SECTION] PhysicsGameObjectInfo: GameObjectInfo with a body
//
// Positions and sizes are in pixels, rotations in degrees; the engine's body node turns
// them into Box2D metres and radians.

#include "KestGame/Objects/GameObject/GameObjectInfo.h"

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>
#include <vector>

class b2Body;
class b2World;
class GameObject;
class KestPhysicsBaseBody;
class TiXmlElement;
class World;

// ---------------------------------------------------------------------------
// [SECTION] PhysicsEntityDefinition
// ---------------------------------------------------------------------------

/// Shapes of an entity.
enum PhysicsEntityShape
{
    kPhysicsShapeNone = 0,
    kPhysicsShapeCircle = 1,
    kPhysicsShapeBox = 2,
};

/// One fixture of a body definition.
struct PhysicsEntityDefinition
{
    /// Bytes of an entity's Type and Name texts and of a "Bit" Type: at most 255 characters.
    enum
    {
        kTextBytes = 256,
    };
    /// Most level-of-detail variants an entity makes (itself included); a larger "LODAmount"
    /// is cut to it.
    static constexpr int32_t kMaxLevelOfDetailVariants = 32;

    /// Friction 0.2, level-of-detail 1 between scales 1 and 1, every contact event on, the rest 0.
    PhysicsEntityDefinition();

    /// Local bounds from the shape: box offset +- half size, circle offset +- radius (z 1).
    void ComputeLocalBounds();
    /// Name and name id (an empty name leaves the id at its default).
    void SetName(const char* name);

    float GetRadius() const { return m_RadiusOrWidth; }
    float GetWidth() const { return m_RadiusOrWidth; }

    int32_t m_Shape;
    Vector3 m_LocalMin;  // z 1.0
    Vector3 m_LocalMax;  // z 1.0
    KestString m_Name;
    TypeName m_NameId;
    float m_OffsetX;
    float m_OffsetY;
    float m_RadiusOrWidth;  // circle radius, or full box width
    float m_Height;         // full box height
    bool m_bIsSensor;
    float m_Rotation;  // degrees
    float m_Friction;
    float m_Restitution;
    float m_Density;
    int32_t m_GroupIndex;  // used as 16 bits
    bool m_bBeginContact;
    bool m_bEndContact;
    bool m_bIntersection;
    bool m_bPreSolve;
    uint32_t m_CategoryBits;  // used as 16 bits
    uint32_t m_MaskBits;      // used as 16 bits
    uint32_t m_CollisionTypeBits;
    int32_t m_LODAmount;
    float m_LODScaleMin;
    float m_LODScaleMax;
};

// ---------------------------------------------------------------------------
// [SECTION] PhysicsBodyDefinition
// ---------------------------------------------------------------------------

/// The body a physics object of a type gets: its fixtures in file order (level-of-detail
/// copies right after their entity) and the Box2D body settings.
class PhysicsBodyDefinition
{
public:
    /// No entities, gravity scale 1, everything else 0.
    PhysicsBodyDefinition();
    /// Frees the entities.
    ~PhysicsBodyDefinition();

    /// Reads "Physics" > "Body" of the root (settings and entities), then recomputes the bounds
    /// when there are entities. Answers 1.
    int Read(const TiXmlElement* root);

    /// Creates the body node's Box2D body and fixtures in the World's physics world at the
    /// position (pixels), turned by the object's rotation; the object is the body's user data.
    /// A body the node keeps switched off (KestPhysicsBaseBody::KeepBodySwitchedOff) whose
    /// fixtures are exactly the ones the entities make is switched on again in the new body's
    /// place and state instead; any other kept body is destroyed.
    /// Null (nothing made) without a world, a body node, a physics world or entities.
    b2Body* CreateBody(const char* tag, World* world, KestPhysicsBaseBody* bodyNode, GameObject* object,
                       const Vector2& position) const;
    /// The same in a given Box2D world.
    b2Body* CreateBodyInWorld(const char* tag, b2World* world, KestPhysicsBaseBody* bodyNode, GameObject* object,
                              const Vector2& position) const;

    /// Appends an entity (the definition owns it) and answers it.
    PhysicsEntityDefinition* AddEntity(const PhysicsEntityDefinition& entity);
    const std::vector<PhysicsEntityDefinition*>& GetEntities() const { return m_Entities; }
    /// Solid and sensor bounds from the entities (entities named "Attacher" left out); nothing
    /// without entities.
    void ComputeBounds();

    /// The shared stand-in of objects without a definition.
    static const PhysicsBodyDefinition& GetDefault();

    float m_LinearDamping;
    float m_GravityScale;
    bool m_bFixedRotation;
    float m_SolidBounds[4];   // min x, min y, max x, max y
    float m_SensorBounds[4];  // min x, min y, max x, max y

private:
    PhysicsBodyDefinition(const PhysicsBodyDefinition&) = delete;
    PhysicsBodyDefinition& operator=(const PhysicsBodyDefinition&) = delete;

    /// Reads one "Entity" element and appends it with its level-of-detail copies.
    void ReadEntity(const TiXmlElement* element);
    /// Whether the node's kept body lives in the world (not stepping) and holds exactly, in
    /// order, the fixtures the entities make, while the node has no other body.
    bool KeptBodyFits(b2World* world, KestPhysicsBaseBody* bodyNode) const;

    std::vector<PhysicsEntityDefinition*> m_Entities;
};

// ---------------------------------------------------------------------------
// [SECTION] PhysicsGameObjectInfo
// ---------------------------------------------------------------------------

/// GameObjectInfo with a physics body (type name "PhysicsGameObjectInfo").
class PhysicsGameObjectInfo : public GameObjectInfo
{
public:
    PhysicsGameObjectInfo();
    ~PhysicsGameObjectInfo() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// GameObjectInfo::Read, the body, then "Physics" > "Params" DisablePhysicsOnTriggerDestroy.
    int Read(const TiXmlElement* root) override;

    PhysicsBodyDefinition m_Body;
    bool m_bDisablePhysicsOnTriggerDestroy;
};
