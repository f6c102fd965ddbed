/*
 * Reads the physics part of a game object definition from XML and turns it into Box2D bodies. Read
 * collects each Entity element as a shape with its filter, contact events and level-of-detail
 * copies, then works out the solid and sensor bounds over all of them. CreateBody later walks the
 * same list in the same order, either making fixtures anew or reviving those the body node kept.
 * That shared order is what lets kept fixtures be paired with entities, so the loops in
 * CreateBodyInWorld and KeptBodyFits must skip the same shapes.
 */
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include <box2d/box2d.h>

#include <cfloat>    // Required for: FLT_MAX
#include <cstdio>    // Required for: snprintf()
#include <cstring>   // Required for: strlen(), strcmp()
#include <strings.h>  // Required for: strcasecmp()
#include <tinyxml.h>

namespace
{

/// True when the text fits the entity's 255-character fields; logs the refusal otherwise.
bool FitsEntityText(const char* what, const char* text)
{
    if (strlen(text) < size_t(PhysicsEntityDefinition::kTextBytes))
        return true;
    KestLog(3, "ERROR: Physics entity %s longer than %d characters refused: %.64s...", what,
            PhysicsEntityDefinition::kTextBytes - 1, text);
    return false;
}

/// ORs into bits the value of every "Bit" Type under the element's child of the name; bitOf
/// turns a Type into its bit.
template <class BitOf>
void ReadBitList(const TiXmlElement* entity, const char* listName, uint32_t* bits, BitOf bitOf)
{
    const TiXmlElement* list = FindDefinitionElement(entity, listName);
    if (!list)
        return;
    for (const TiXmlElement* bit = list->FirstChildElement("Bit"); bit; bit = bit->NextSiblingElement("Bit"))
    {
        const char* type = bit->Attribute("Type");
        // A bad Type is skipped on its own and the rest of the list still counts. A Type listed
        // twice changes nothing, as the bits are ORed.
        if (!type || !type[0] || !FitsEntityText("Bit Type", type))
            continue;
        *bits |= bitOf(type);
    }
}

// The minimums start at the largest float and the maximums at the lowest, so the first entity
// replaces all four. Starting from zero would wrongly pull the origin into the bounds of a shape
// that lies away from it.
void ResetBounds(float bounds[4])
{
    bounds[0] = FLT_MAX;
    bounds[1] = FLT_MAX;
    bounds[2] = -FLT_MAX;
    bounds[3] = -FLT_MAX;
}

// Works on the entity's local bounds, so ComputeLocalBounds must have run on it before.
void GrowBounds(float bounds[4], const PhysicsEntityDefinition& entity)
{
    if (entity.m_LocalMin.x < bounds[0])
        bounds[0] = entity.m_LocalMin.x;
    if (entity.m_LocalMin.y < bounds[1])
        bounds[1] = entity.m_LocalMin.y;
    if (entity.m_LocalMax.x > bounds[2])
        bounds[2] = entity.m_LocalMax.x;
    if (entity.m_LocalMax.y > bounds[3])
        bounds[3] = entity.m_LocalMax.y;
}

}  // namespace

// ---------------------------------------------------------------------------
// PhysicsEntityDefinition
// ---------------------------------------------------------------------------

PhysicsEntityDefinition::PhysicsEntityDefinition()
    : m_Shape(kPhysicsShapeNone),
      m_LocalMin(0.0f, 0.0f, 0.0f),
      m_LocalMax(0.0f, 0.0f, 0.0f),
      m_OffsetX(0.0f),
      m_OffsetY(0.0f),
      m_RadiusOrWidth(0.0f),
      m_Height(0.0f),
      m_bIsSensor(false),
      m_Rotation(0.0f),
      m_Friction(0.2f),
      m_Restitution(0.0f),
      m_Density(0.0f),
      m_GroupIndex(0),
      m_bBeginContact(true),
      m_bEndContact(true),
      m_bIntersection(true),
      m_bPreSolve(true),
      m_CategoryBits(0),
      m_MaskBits(0),
      m_CollisionTypeBits(0),
      m_LODAmount(1),
      m_LODScaleMin(1.0f),
      m_LODScaleMax(1.0f)
{
}

void PhysicsEntityDefinition::ComputeLocalBounds()
{
    // The half sizes stay zero for a shape that is neither box nor circle, which leaves a single
    // point at the offset. A box 40 wide and 20 high with OffsetX 10 spans x from -10 to 30 and y
    // from -10 to 10; a circle uses its radius both ways. The entity's rotation takes no part.
    float halfX = 0.0f;
    float halfY = 0.0f;
    if (m_Shape == kPhysicsShapeBox)
    {
        halfX = m_RadiusOrWidth * 0.5f;
        halfY = m_Height * 0.5f;
    }
    else if (m_Shape == kPhysicsShapeCircle)
    {
        halfX = m_RadiusOrWidth;
        halfY = m_RadiusOrWidth;
    }
    m_LocalMin = Vector3(m_OffsetX - halfX, m_OffsetY - halfY, 1.0f);
    m_LocalMax = Vector3(m_OffsetX + halfX, m_OffsetY + halfY, 1.0f);
}

void PhysicsEntityDefinition::SetName(const char* name)
{
    m_Name.Assign(name);
    // An empty name leaves the old id in place. CreateBodyInWorld therefore looks at the length of
    // m_Name before it uses the id.
    if (name && name[0])
        m_NameId = TypeName(name);
}

// ---------------------------------------------------------------------------
// PhysicsBodyDefinition
// ---------------------------------------------------------------------------

PhysicsBodyDefinition::PhysicsBodyDefinition() : m_LinearDamping(0.0f), m_GravityScale(1.0f), m_bFixedRotation(false)
{
    // These zeros remain for a body without entities, because ComputeBounds then returns early.
    for (int i = 0; i < 4; ++i)
    {
        m_SolidBounds[i] = 0.0f;
        m_SensorBounds[i] = 0.0f;
    }
}

PhysicsBodyDefinition::~PhysicsBodyDefinition()
{
    // The definition owns its entities, which AddEntity allocates one by one.
    for (PhysicsEntityDefinition* entity : m_Entities)
        delete entity;
}

const PhysicsBodyDefinition& PhysicsBodyDefinition::GetDefault()
{
    // Built on first use and shared by every caller, hence const. It has no entities, so
    // CreateBodyInWorld makes no body from it.
    static const PhysicsBodyDefinition s_Default;
    return s_Default;
}

PhysicsEntityDefinition* PhysicsBodyDefinition::AddEntity(const PhysicsEntityDefinition& entity)
{
    // The caller's entity is copied, and the returned pointer still belongs to the definition. It
    // stays valid while the list grows, because the vector holds pointers. The body's bounds don't
    // include the new entity until ComputeBounds runs.
    PhysicsEntityDefinition* copy = new PhysicsEntityDefinition(entity);
    m_Entities.push_back(copy);
    return copy;
}

int PhysicsBodyDefinition::Read(const TiXmlElement* root)
{
    const TiXmlElement* body = FindDefinitionElement(FindDefinitionElement(root, "Physics"), "Body");
    if (body)
    {
        ReadDefinitionFloat(body, "GravityScale", &m_GravityScale);
        ReadDefinitionFloat(body, "LinearDamping", &m_LinearDamping);
        ReadDefinitionBool(body, "FixedRotation", &m_bFixedRotation);
        // Entities are appended to those already there; nothing is cleared first.
        for (const TiXmlElement* entity = body->FirstChildElement("Entity"); entity;
             entity = entity->NextSiblingElement("Entity"))
            ReadEntity(entity);
    }
    // Runs once after the loop so that level-of-detail copies are counted too.
    ComputeBounds();
    return 1;
}

void PhysicsBodyDefinition::ReadEntity(const TiXmlElement* element)
{
    const char* type = element->Attribute("Type");
    if (!type || !FitsEntityText("Type", type))
        return;

    // Filled as a local and added only at the end, so a refusal on the way leaves the definition
    // unchanged.
    PhysicsEntityDefinition entity;
    if (strcmp(type, "Circle") == 0)
    {
        entity.m_Shape = kPhysicsShapeCircle;
        // The radius shares its field with a box's width. Code that reads m_RadiusOrWidth must
        // check the shape first, since only the box value is halved.
        ReadDefinitionFloat(element, "Radius", &entity.m_RadiusOrWidth);
    }
    else if (strcmp(type, "Box") == 0)
    {
        entity.m_Shape = kPhysicsShapeBox;
        ReadDefinitionFloat(element, "Width", &entity.m_RadiusOrWidth);
        ReadDefinitionFloat(element, "Height", &entity.m_Height);
    }
    else
    {
        // The comparison is case-sensitive, and an entity of any other Type is dropped without a
        // log entry.
        return;
    }

    const char* name = element->Attribute("Name");
    if (name)
    {
        // A cut name would register the fixture under a different name: the entity is refused.
        if (!FitsEntityText("Name", name))
            return;
        entity.SetName(name);
    }
    ReadDefinitionFloat(element, "OffsetX", &entity.m_OffsetX);
    ReadDefinitionFloat(element, "OffsetY", &entity.m_OffsetY);
    ReadDefinitionBool(element, "IsSensor", &entity.m_bIsSensor);
    ReadDefinitionFloat(element, "Rotation", &entity.m_Rotation);
    ReadDefinitionFloat(element, "Friction", &entity.m_Friction);
    ReadDefinitionFloat(element, "Restitution", &entity.m_Restitution);
    ReadDefinitionFloat(element, "Density", &entity.m_Density);
    ReadDefinitionInt(element, "GroupIndex", &entity.m_GroupIndex);
    ReadDefinitionInt(element, "LODAmount", &entity.m_LODAmount);
    ReadDefinitionFloat(element, "LODScaleMin", &entity.m_LODScaleMin);
    ReadDefinitionFloat(element, "LODScaleMax", &entity.m_LODScaleMax);

    // All four contact events start as true, so an entity without this element reports every kind.
    const TiXmlElement* events = FindDefinitionElement(element, "VolumeOfInterestFunctions");
    if (events)
    {
        ReadDefinitionBool(events, "BeginContact", &entity.m_bBeginContact);
        ReadDefinitionBool(events, "EndContact", &entity.m_bEndContact);
        ReadDefinitionBool(events, "Intersection", &entity.m_bIntersection);
        ReadDefinitionBool(events, "PreSolve", &entity.m_bPreSolve);
    }
    ReadBitList(element, "CategoryBits", &entity.m_CategoryBits, GetGameObjectCategoryBit);
    ReadBitList(element, "MaskBits", &entity.m_MaskBits, GetGameObjectCategoryBit);
    // Collision types have their own lookup, unlike the category and mask lists, which share one.
    // The lambda only casts its result to the unsigned type of the bits.
    ReadBitList(element, "CollisionTypeBits", &entity.m_CollisionTypeBits,
                [](const char* bitType) { return uint32_t(GetCollisionTypeBit(bitType)); });

    // Needs the final offset and size, and must come before AddEntity, which stores a copy.
    entity.ComputeLocalBounds();
    AddEntity(entity);

    // Level-of-detail copies follow the entity, each smaller than the one before. A count no
    // body could use would make the definition allocate without end: it is cut.
    if (entity.m_LODAmount > PhysicsEntityDefinition::kMaxLevelOfDetailVariants)
    {
        KestLog(3, "ERROR: Entity '%s' asks for %d level-of-detail variants; only %d are made",
                entity.m_Name.CStr(), int(entity.m_LODAmount),
                int(PhysicsEntityDefinition::kMaxLevelOfDetailVariants));
        entity.m_LODAmount = PhysicsEntityDefinition::kMaxLevelOfDetailVariants;
    }
    // Starts at 1 because the entity itself is the full-size version. With an amount of 1 the loop
    // doesn't run, so the division by amount minus 1 never meets zero.
    for (int i = 1; i < entity.m_LODAmount; ++i)
    {
        // Goes evenly from the maximum towards the minimum and reaches it at the last copy. With
        // an amount of 3, a maximum of 1 and a minimum of 0.5, the scales are 0.75 and 0.5, so a
        // radius of 40 gives copies of 30 and 20.
        float scale = entity.m_LODScaleMax -
                      (entity.m_LODScaleMax - entity.m_LODScaleMin) * float(i) / float(entity.m_LODAmount - 1);
        PhysicsEntityDefinition variant(entity);
        // The offset shrinks with the size, so the copy keeps its layout relative to the body's
        // origin.
        variant.m_OffsetX *= scale;
        variant.m_OffsetY *= scale;
        variant.m_RadiusOrWidth *= scale;
        if (variant.m_Shape == kPhysicsShapeBox)
            variant.m_Height *= scale;
        // The 16 extra bytes leave room for the number, so an overlong name reaches the length
        // check whole instead of being cut to fit.
        char variantName[PhysicsEntityDefinition::kTextBytes + 16];
        snprintf(variantName, sizeof(variantName), "%s%d", entity.m_Name.CStr(), i);
        // Copies of "Hull" are named "Hull1", "Hull2" and so on. Later numbers are never shorter,
        // so once one name is too long the rest would be as well.
        if (!FitsEntityText("level-of-detail Name", variantName))
            break;
        // The variant began as a copy of the entity, so its name, id and bounds must all be
        // replaced before it is added.
        variant.SetName(variantName);
        variant.ComputeLocalBounds();
        AddEntity(variant);
    }
}

void PhysicsBodyDefinition::ComputeBounds()
{
    if (m_Entities.empty())
        return;
    ResetBounds(m_SolidBounds);
    ResetBounds(m_SensorBounds);
    for (const PhysicsEntityDefinition* entity : m_Entities)
    {
        // An entity of this name, in any case, doesn't count towards either bounds, though
        // CreateBodyInWorld still makes its fixture.
        if (strcasecmp(entity->m_Name.CStr(), "Attacher") == 0)
            continue;
        // Each entity grows just one of the two bounds. A group that gets no entity keeps the
        // reversed start values.
        GrowBounds(entity->m_bIsSensor ? m_SensorBounds : m_SolidBounds, *entity);
    }
}

b2Body* PhysicsBodyDefinition::CreateBody(const char* tag, World* world, KestPhysicsBaseBody* bodyNode,
                                          GameObject* object, const Vector2& position) const
{
    if (!world || !bodyNode)
        return nullptr;
    // Turns the World into its Box2D world; the tag, node, object and position pass through
    // unchanged.
    b2World* physicsWorld = GetGameObjectServices()->GetPhysicsWorld(world);
    if (!physicsWorld)
        return nullptr;
    return CreateBodyInWorld(tag, physicsWorld, bodyNode, object, position);
}

b2Body* PhysicsBodyDefinition::CreateBodyInWorld(const char* tag, b2World* world, KestPhysicsBaseBody* bodyNode,
                                                 GameObject* object, const Vector2& position) const
{
    // With no entities a kept body can't be matched any more, so it is let go. This comes before
    // the early return so that it happens even without a world.
    if (bodyNode && m_Entities.empty())
        bodyNode->DestroyKeptBody();
    if (!world || !bodyNode || m_Entities.empty())
        return nullptr;

    // Game rotation is in degrees and Box2D angles are in radians; without an object the body
    // starts unturned.
    float angle = object ? object->GetRotation() * kDegreesToRadians : 0.0f;
    // The body the node kept from its object's last life comes back when it is the one these
    // entities make; otherwise it goes and a new one is made.
    const bool revive = KeptBodyFits(world, bodyNode);
    b2Body* body = revive ? bodyNode->ReviveKeptBody(tag, object, position.x, position.y, angle)
                          : bodyNode->CreateBody(tag, object, world, position.x, position.y, angle);
    if (!body)
        return nullptr;
    // Set on new and revived bodies alike, so the values of this definition replace whatever a
    // kept body had.
    body->SetLinearDamping(m_LinearDamping);
    body->SetFixedRotation(m_bFixedRotation);  // recomputes the mass data
    body->SetGravityScale(m_GravityScale);

    for (const PhysicsEntityDefinition* entity : m_Entities)
    {
        float fixtureAngle = entity->m_Rotation * kDegreesToRadians;
        KestWeakRef<KestPhysicsFixture> made;
        // KeptBodyFits skips the same shapes. If the two tests differed, revived fixtures would be
        // paired with the wrong entities.
        if (entity->m_Shape != kPhysicsShapeBox && entity->m_Shape != kPhysicsShapeCircle)
            continue;
        // No size or offset is passed here: KeptBodyFits has already matched each kept fixture to
        // its entity in this order. What it didn't compare, such as friction, restitution and
        // density, is handed over anew.
        if (revive)
            made = bodyNode->ReviveKeptFixture(entity->m_bIsSensor, entity->m_Friction, entity->m_Restitution,
                                               entity->m_Density, int32_t(entity->m_CollisionTypeBits), 0);
        else if (entity->m_Shape == kPhysicsShapeBox)
            made = bodyNode->CreateBoxFixture(entity->m_OffsetX, entity->m_OffsetY, entity->m_RadiusOrWidth * 0.5f,
                                              entity->m_Height * 0.5f, fixtureAngle, entity->m_bIsSensor,
                                              entity->m_Friction, entity->m_Restitution, entity->m_Density,
                                              int32_t(entity->m_CollisionTypeBits), 0);
        else
            made = bodyNode->CreateCircleFixture(entity->m_OffsetX, entity->m_OffsetY, entity->m_RadiusOrWidth,
                                                 fixtureAngle, entity->m_bIsSensor, entity->m_Friction,
                                                 entity->m_Restitution, entity->m_Density,
                                                 int32_t(entity->m_CollisionTypeBits), 0);
        KestPhysicsFixture* fixture = made.Get();
        if (!fixture)
            continue;

        if (fixture->GetFixture())
        {
            b2Filter filter;
            // The Box2D filter fields are 16 bits wide, so only the low half of each value gets
            // through. The group index keeps its sign: -1 becomes 0xFFFF and then -1 again.
            filter.categoryBits = uint16_t(entity->m_CategoryBits & 0xFFFFu);
            filter.maskBits = uint16_t(entity->m_MaskBits & 0xFFFFu);
            filter.groupIndex = int16_t(uint16_t(uint32_t(entity->m_GroupIndex) & 0xFFFFu));
            fixture->GetFixture()->SetFilterData(filter);
        }
        // Tests the full category bits, not the narrowed filter value. The flag is only ever
        // raised here, so one terrain entity is enough to mark the object.
        if ((entity->m_CategoryBits & kCategoryTerrain) && object)
            object->SetTerrainFixture(true);
        fixture->SetContactEvents(entity->m_bBeginContact, entity->m_bEndContact, entity->m_bIntersection,
                                  entity->m_bPreSolve);
        // This is how a fixture can be found by name later, as PhysicsGameObject does with its
        // take-hit volume. The name and its id were set together in SetName.
        if (entity->m_Name.Length() > 0)
            bodyNode->AddNamedFixture(entity->m_NameId.id, entity->m_NameId.name, fixture);
    }
    return body;
}

bool PhysicsBodyDefinition::KeptBodyFits(b2World* world, KestPhysicsBaseBody* bodyNode) const
{
    b2Body* kept = bodyNode->GetKeptBody();
    // A kept body can be reused only in the world that made it and with the same body type, and
    // not while the node already has a live body. Box2D locks the world during a step, and bodies
    // must not be changed then.
    if (!kept || kept->GetWorld() != world || world->IsLocked() || bodyNode->GetBody() ||
        kept->GetType() != b2BodyType(bodyNode->GetBox2DType()))
        return false;
    // Every entity that makes a fixture has its kept fixture, in order, of its very shape; the
    // Box2D body has those and no others.
    RefList<KestPhysicsFixture>& fixtures = bodyNode->GetKeptFixtures();
    // Held until the method returns, so the list can't change while it is compared.
    KestScopedLock lock(fixtures.GetLock());
    RefList<KestPhysicsFixture>::Iterator it = fixtures.Begin();
    int matched = 0;
    for (const PhysicsEntityDefinition* entity : m_Entities)
    {
        if (entity->m_Shape != kPhysicsShapeBox && entity->m_Shape != kPhysicsShapeCircle)
            continue;
        // More entities than kept fixtures, so the definition has grown and a new body is needed.
        if (it.AtEnd())
            return false;
        KestPhysicsFixture* fixture = it.Get();
        // Only the geometry is compared, because the other values can be set again on a revived
        // fixture. A circle's rotation is left out, as turning it doesn't change its shape.
        const bool same =
            entity->m_Shape == kPhysicsShapeBox
                ? fixture->IsBoxOf(entity->m_OffsetX, entity->m_OffsetY, entity->m_RadiusOrWidth * 0.5f,
                                   entity->m_Height * 0.5f, entity->m_Rotation * kDegreesToRadians)
                : fixture->IsCircleOf(entity->m_OffsetX, entity->m_OffsetY, entity->m_RadiusOrWidth);
        // A matching shape is not enough: the fixture must also still belong to the kept body.
        if (!same || fixture->GetFixture()->GetBody() != kept)
            return false;
        ++matched;
        it.Next();
    }
    // Fixtures left over mean the kept body was made from more entities than there are now.
    if (!it.AtEnd())
        return false;
    // Counts the fixtures Box2D itself holds, which catches any the node's list doesn't know. With
    // three matched entities and four fixtures in the body the result is false, since the fourth
    // would come back to life with it.
    int inBody = 0;
    for (b2Fixture* each = kept->GetFixtureList(); each; each = each->GetNext())
        ++inBody;
    return inBody == matched;
}

// ---------------------------------------------------------------------------
// PhysicsGameObjectInfo
// ---------------------------------------------------------------------------

PhysicsGameObjectInfo::PhysicsGameObjectInfo() : m_bDisablePhysicsOnTriggerDestroy(true)
{
}

PhysicsGameObjectInfo::~PhysicsGameObjectInfo()
{
}

const TypeName& PhysicsGameObjectInfo::GetStaticTypeName()
{
    static const TypeName s_Name("PhysicsGameObjectInfo");
    return s_Name;
}

int PhysicsGameObjectInfo::Read(const TiXmlElement* root)
{
    // The general definition is read first, then the body, both from the same root element.
    GameObjectInfo::Read(root);
    m_Body.Read(root);
    // "Params" sits next to "Body" under "Physics". The flag read from it decides whether
    // PhysicsGameObject::Kill deactivates the body of a destroyed object, and it stays true when
    // the element is absent.
    const TiXmlElement* params = FindDefinitionElement(FindDefinitionElement(root, "Physics"), "Params");
    if (params)
        ReadDefinitionBool(params, "DisablePhysicsOnTriggerDestroy", &m_bDisablePhysicsOnTriggerDestroy);
    return 1;
}
