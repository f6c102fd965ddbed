// The physics body definition: entities and their level-of-detail copies, category and
// collision bits, the solid and sensor bounds, the text limits, and the Box2D body and
// fixtures CreateBody makes from it.

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"
#include "Support/KestTestLog.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cfloat>
#include <string>
#include <vector>

namespace
{

// Turns physics XML into body definitions, and those into Box2D bodies, checking the result at
// both stages. The reader tests pass Entity text to ReadInto, which wraps it in a Definition with
// fixed body settings, and then look at the entities, the bounds and the log. The CreateBodyTest
// cases go on to a live physics world, with definitions that were read from text or filled in by
// hand. The physics type names are registered before each test body runs. A parse failure in
// ReadInto ends only the helper, because a fatal gtest assertion just returns from the function it
// stands in.
void ReadInto(PhysicsGameObjectInfo* info, const std::string& body, const std::string& extra = std::string())
{
    // The extra text goes in after the closing Body tag, as a sibling of Body inside Physics. That
    // is the place for a Params element; entities have to come in through the body argument.
    std::string text = "<Definition><Physics><Body GravityScale='0.5' LinearDamping='0.25' FixedRotation='true'>" +
                       body + "</Body>" + extra + "</Physics></Definition>";
    TiXmlDocument document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    EXPECT_EQ(1, info->Read(document.FirstChildElement("Definition")));
}

class PhysicsDefinitionTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterPhysicsTypeNames(); }
};

}  // namespace

// Of the five entities two survive. The type match is case-sensitive, so 'box' is dropped just
// like a missing or unsupported type, and the XML comment between the entities is stepped over.
TEST_F(PhysicsDefinitionTest, OnlyCircleAndBoxEntitiesAreKept)
{
    PhysicsGameObjectInfo info;
    ReadInto(&info, "<Entity Type='box' Width='4' Height='4'/>"
                    "<!-- a comment -->"
                    "<Entity Width='4'/>"
                    "<Entity Type='Polygon'/>"
                    "<Entity Type='Box' Name='Body' Width='20' Height='10' OffsetX='5' Density='2'/>"
                    "<Entity Type='Circle' Radius='3' OffsetY='-2' IsSensor='1'/>");
    const std::vector<PhysicsEntityDefinition*>& entities = info.m_Body.GetEntities();
    ASSERT_EQ(2u, entities.size());
    EXPECT_EQ(kPhysicsShapeBox, entities[0]->m_Shape);
    EXPECT_STREQ("Body", entities[0]->m_Name.CStr());
    EXPECT_EQ(TypeName("Body").id, entities[0]->m_NameId.id);
    // The box is centred on its offset: 5 - 20 / 2 = -5 on the left and 5 + 20 / 2 = 15 on the
    // right.
    EXPECT_FLOAT_EQ(-5.0f, entities[0]->m_LocalMin.x);
    EXPECT_FLOAT_EQ(15.0f, entities[0]->m_LocalMax.x);
    EXPECT_FLOAT_EQ(1.0f, entities[0]->m_LocalMin.z);
    // The text gives no Friction, so this is the default an entity starts with.
    EXPECT_FLOAT_EQ(0.2f, entities[0]->m_Friction);
    EXPECT_FLOAT_EQ(2.0f, entities[0]->m_Density);
    EXPECT_EQ(kPhysicsShapeCircle, entities[1]->m_Shape);
    // The circle spans its offset plus and minus the radius: -2 - 3 = -5 up to -2 + 3 = 1.
    EXPECT_FLOAT_EQ(-5.0f, entities[1]->m_LocalMin.y);
    EXPECT_FLOAT_EQ(1.0f, entities[1]->m_LocalMax.y);

    EXPECT_FLOAT_EQ(0.5f, info.m_Body.m_GravityScale);
    EXPECT_FLOAT_EQ(0.25f, info.m_Body.m_LinearDamping);
    EXPECT_TRUE(info.m_Body.m_bFixedRotation);
    EXPECT_TRUE(info.m_bDisablePhysicsOnTriggerDestroy);

    // Solid bounds from the box, sensor bounds from the circle.
    EXPECT_FLOAT_EQ(-5.0f, info.m_Body.m_SolidBounds[0]);
    // The four values are min x, min y, max x, max y. The box is 10 high with no vertical offset,
    // which gives -5 and 5 here.
    EXPECT_FLOAT_EQ(-5.0f, info.m_Body.m_SolidBounds[1]);
    EXPECT_FLOAT_EQ(15.0f, info.m_Body.m_SolidBounds[2]);
    EXPECT_FLOAT_EQ(5.0f, info.m_Body.m_SolidBounds[3]);
    EXPECT_FLOAT_EQ(-3.0f, info.m_Body.m_SensorBounds[0]);
    EXPECT_FLOAT_EQ(1.0f, info.m_Body.m_SensorBounds[3]);
}

// Three variants between scale 1.0 and 0.5 are spaced (1.0 - 0.5) / (3 - 1) = 0.25 apart. The
// first variant is the entity itself under its own name; the copies append their index to it.
TEST_F(PhysicsDefinitionTest, LevelOfDetailCopiesFollowTheEntityScaledDown)
{
    PhysicsGameObjectInfo info;
    ReadInto(&info, "<Entity Type='Box' Name='X' Width='40' Height='20' OffsetX='8' OffsetY='4' "
                    "LODAmount='3' LODScaleMin='0.5' LODScaleMax='1.0'/>"
                    "<Entity Type='Circle' Name='C' Radius='10'/>");
    const std::vector<PhysicsEntityDefinition*>& entities = info.m_Body.GetEntities();
    ASSERT_EQ(4u, entities.size());
    struct Expected
    {
        const char* name;
        float scale;
    } expected[] = {{"X", 1.0f}, {"X1", 0.75f}, {"X2", 0.5f}};
    for (int i = 0; i < 3; ++i)
    {
        // The copies stand directly behind their entity, so indexes 0 to 2 are the X family and
        // the circle is pushed back to index 3.
        const PhysicsEntityDefinition& e = *entities[i];
        EXPECT_STREQ(expected[i].name, e.m_Name.CStr());
        // The name id has to be made again for each copy. If it were carried over from the first
        // entity, a lookup by id could not tell the variants apart.
        EXPECT_EQ(TypeName(expected[i].name).id, e.m_NameId.id);
        EXPECT_FLOAT_EQ(40.0f * expected[i].scale, e.GetWidth());
        EXPECT_FLOAT_EQ(20.0f * expected[i].scale, e.m_Height);
        EXPECT_FLOAT_EQ(8.0f * expected[i].scale, e.m_OffsetX);
        EXPECT_FLOAT_EQ(4.0f * expected[i].scale, e.m_OffsetY);
        // Size and offset shrink together, and the bounds follow the scaled values: the right edge
        // is 28 at full scale, 21 at 0.75 and 14 at 0.5.
        EXPECT_FLOAT_EQ((8.0f + 20.0f) * expected[i].scale, e.m_LocalMax.x);
    }
    EXPECT_STREQ("C", entities[3]->m_Name.CStr());
}

TEST_F(PhysicsDefinitionTest, AHugeLevelOfDetailCountIsCutAndLogged)
{
    // Two thousand million variants would allocate until the process dies.
    KestTestLog log;
    PhysicsGameObjectInfo info;
    ReadInto(&info, "<Entity Type='Box' Name='X' Width='40' Height='20' LODAmount='2000000000' LODScaleMin='0.5'/>");
    const std::vector<PhysicsEntityDefinition*>& entities = info.m_Body.GetEntities();
    ASSERT_EQ(size_t(PhysicsEntityDefinition::kMaxLevelOfDetailVariants), entities.size());
    // Indexes start at 0 for the plain name, so X31 at the end means 32 variants were made.
    EXPECT_STREQ("X31", entities.back()->m_Name.CStr());
    // The last copy has reached the minimum scale, 40 * 0.5 = 20. The scale steps are therefore
    // spread over the count after the cut; spread over the requested count, variant 31 would still
    // be almost 40 wide.
    EXPECT_FLOAT_EQ(20.0f, entities.back()->GetWidth());
    EXPECT_TRUE(log.Contains("level-of-detail variants"));
}

TEST_F(PhysicsDefinitionTest, AnAttacherIsLeftOutOfTheBounds)
{
    PhysicsGameObjectInfo info;
    ReadInto(&info, "<Entity Type='Box' Width='10' Height='10'/>"
                    "<Entity Type='Circle' Name='ATTACHER' Radius='50' IsSensor='true'/>");
    // The only sensor is the ATTACHER, so nothing widens the sensor bounds and they stay inverted,
    // with the minimum above the maximum. Code that reads them must expect this state and not take
    // it for a real box.
    EXPECT_FLOAT_EQ(FLT_MAX, info.m_Body.m_SensorBounds[0]);
    EXPECT_FLOAT_EQ(FLT_MAX, info.m_Body.m_SensorBounds[1]);
    EXPECT_FLOAT_EQ(-FLT_MAX, info.m_Body.m_SensorBounds[2]);
    EXPECT_FLOAT_EQ(-FLT_MAX, info.m_Body.m_SensorBounds[3]);
    EXPECT_FLOAT_EQ(5.0f, info.m_Body.m_SolidBounds[2]);

    // Without entities the bounds keep their values.
    PhysicsGameObjectInfo empty;
    // The inverted start values are set only when there is at least one entity. An empty body
    // leaves the bounds at the zeros they were built with.
    ReadInto(&empty, "");
    EXPECT_FLOAT_EQ(0.0f, empty.m_Body.m_SolidBounds[0]);
    EXPECT_FLOAT_EQ(0.0f, empty.m_Body.m_SensorBounds[2]);
}

TEST_F(PhysicsDefinitionTest, CategoryMaskAndCollisionBitsAreOredFromTheirNames)
{
    PhysicsGameObjectInfo info;
    ReadInto(&info, "<Entity Type='Box' Width='1' Height='1'>"
                    "<CategoryBits><Bit Type='Terrain'/><!-- x --><Bit Type='Platform'/></CategoryBits>"
                    "<MaskBits><Bit Type='Character'/><Bit Type='NoSuchCategory'/><Bit Type=''/></MaskBits>"
                    "<CollisionTypeBits><Bit Type='Solid'/><Bit Type='Climbable'/></CollisionTypeBits>"
                    "<VolumeOfInterestFunctions BeginContact='false' PreSolve='0'/>"
                    "</Entity>");
    ASSERT_EQ(1u, info.m_Body.GetEntities().size());
    const PhysicsEntityDefinition& e = *info.m_Body.GetEntities()[0];
    // Terrain is 2 and Platform is 16, so the two together give 18.
    EXPECT_EQ(18u, e.m_CategoryBits);
    // Character gives 32. The extra 1 comes from the two entries that name no category, so such an
    // entry does not simply count as zero.
    EXPECT_EQ(33u, e.m_MaskBits);
    EXPECT_EQ(2u | 16u, e.m_CollisionTypeBits);
    EXPECT_FALSE(e.m_bBeginContact);
    // Events that the element does not mention stay on; only the two attributes given switch
    // theirs off, and 'false' and '0' mean the same.
    EXPECT_TRUE(e.m_bEndContact);
    EXPECT_TRUE(e.m_bIntersection);
    EXPECT_FALSE(e.m_bPreSolve);
}

// The limit is 255 characters: a name of exactly that length is kept whole, and one of 256 costs
// the entity its place in the list. Cutting a name instead could make two different names equal.
TEST_F(PhysicsDefinitionTest, TypesAndNamesOverTheLimitAreRefusedNotCut)
{
    KestTestLog log;
    std::string longName(256, 'n');
    std::string fitting(255, 'f');
    PhysicsGameObjectInfo info;
    ReadInto(&info, "<Entity Type='Box' Width='1' Height='1' Name='" + longName + "'/>"
                    "<Entity Type='Box" + std::string(300, 'x') + "'/>"
                    "<Entity Type='Box' Width='2' Height='2' Name='" + fitting + "'>"
                    "<CategoryBits><Bit Type='" + std::string(256, 'T') + "'/><Bit Type='Vehicle'/></CategoryBits>"
                    "</Entity>");
    ASSERT_EQ(1u, info.m_Body.GetEntities().size());
    EXPECT_EQ(fitting, info.m_Body.GetEntities()[0]->m_Name.CStr());
    // Only Vehicle is left in the value. The overlong bit type is skipped completely and does not
    // even add the 1 that an unknown name does.
    EXPECT_EQ(1024u, info.m_Body.GetEntities()[0]->m_CategoryBits);
    EXPECT_TRUE(log.Contains("Physics entity Name longer than 255 characters refused"));
    EXPECT_TRUE(log.Contains("Physics entity Type longer than 255 characters refused"));
    EXPECT_TRUE(log.Contains("Physics entity Bit Type longer than 255 characters refused"));
}

TEST_F(PhysicsDefinitionTest, DisablePhysicsOnTriggerDestroyIsReadFromPhysicsParams)
{
    PhysicsGameObjectInfo info;
    // The capitalised 'False' is accepted as well. The body is empty here, so the flag is read
    // even when there are no entities.
    ReadInto(&info, "", "<Params DisablePhysicsOnTriggerDestroy='False'/>");
    EXPECT_FALSE(info.m_bDisablePhysicsOnTriggerDestroy);
    EXPECT_EQ(PhysicsGameObjectInfo::GetStaticTypeName().id, info.GetTypeNameId().id);
}

// ---------------------------------------------------------------------------
// CreateBody
// ---------------------------------------------------------------------------

class CreateBodyTest : public PhysicsDefinitionTest
{
protected:
    // As a fixture member the world outlives the body nodes, which are locals of the test
    // functions and are destroyed when those return. Box2D frees its bodies together with their
    // world, so this order matters.
    PhysicsWorld m_Physics{0.0f, 0.0f};
};

// Follows one named box and one unnamed sensor circle from text to Box2D. Lengths are divided by
// 30 on the way and degrees become radians.
TEST_F(CreateBodyTest, TheBodyTakesTheObjectsRotationTheSettingsAndEveryFixture)
{
    PhysicsGameObjectInfo info;
    ReadInto(&info, "<Entity Type='Box' Name='Hull' Width='60' Height='30' Rotation='90' Density='1' "
                    "Friction='0.5' Restitution='0.1'>"
                    "<CategoryBits><Bit Type='Terrain'/></CategoryBits>"
                    "<MaskBits><Bit Type='Character'/></MaskBits>"
                    "<CollisionTypeBits><Bit Type='Solid'/></CollisionTypeBits>"
                    "<VolumeOfInterestFunctions EndContact='false'/></Entity>"
                    "<Entity Type='Circle' Radius='15' OffsetX='30' IsSensor='1' Density='1'/>");
    GameObject object;
    object.SetRotation(90.0f);
    KestPhysicsDynamicBody body;
    b2Body* made =
        info.m_Body.CreateBodyInWorld("test", m_Physics.GetBox2DWorld(), &body, &object, Vector2(60.0f, 90.0f));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, body.GetBody());
    EXPECT_FLOAT_EQ(90.0f * 0.017453292f, made->GetAngle());
    // The position passed in is (60, 90), so at 30 units per metre the body stands at (2, 3).
    EXPECT_FLOAT_EQ(2.0f, made->GetPosition().x);
    EXPECT_FLOAT_EQ(3.0f, made->GetPosition().y);
    // The body's user data is the address of the game object itself, so a cast back to any other
    // type would be wrong.
    EXPECT_EQ(&object, reinterpret_cast<GameObject*>(made->GetUserData().pointer));
    EXPECT_FLOAT_EQ(0.25f, made->GetLinearDamping());
    EXPECT_FLOAT_EQ(0.5f, made->GetGravityScale());
    EXPECT_TRUE(made->IsFixedRotation());
    // The flag on the object comes from the Terrain category of the hull; making the body writes
    // to the object as well as to the physics world.
    EXPECT_TRUE(object.HasTerrainFixture());

    KestPhysicsFixture* hull = body.FindNamedFixture(TypeName("Hull").id);
    ASSERT_NE(nullptr, hull);
    b2Fixture* fixture = hull->GetFixture();
    EXPECT_EQ(2, fixture->GetFilterData().categoryBits);
    EXPECT_EQ(32, fixture->GetFilterData().maskBits);
    EXPECT_FLOAT_EQ(0.5f, fixture->GetFriction());
    EXPECT_EQ(2, hull->GetCollisionTypeBits());
    EXPECT_TRUE(hull->HasContactEvent(kContactEventBeginContact));
    EXPECT_FALSE(hull->HasContactEvent(kContactEventEndContact));
    ASSERT_NE(nullptr, hull->AsBoxFixture());
    // The fixture keeps the width in scene units and as the text gives it: the entity's rotation
    // of 90 does not swap it with the height, and it is not divided by 30.
    EXPECT_FLOAT_EQ(60.0f, hull->AsBoxFixture()->m_Width);

    int count = 0;
    bool sensor = false;
    // Box2D keeps fixtures in a linked list and promises no order that the test could use, so it
    // counts them and looks for a sensor anywhere.
    for (b2Fixture* f = made->GetFixtureList(); f; f = f->GetNext(), ++count)
        sensor = sensor || f->IsSensor();
    EXPECT_EQ(2, count);
    EXPECT_TRUE(sensor);
    // Two fixtures but one entry: the circle has no name and so cannot be found through the named
    // list.
    EXPECT_EQ(1u, body.GetNamedFixtures().size());
}

// Box2D stores category, mask and group in 16 bits each, while the definition holds wider values.
// Only the low half survives: 0x30004 becomes 0x0004, and 0x1FFFF becomes 0xFFFF, which is -1 when
// signed.
TEST_F(CreateBodyTest, FilterValuesAreCutTo16Bits)
{
    PhysicsBodyDefinition definition;
    PhysicsEntityDefinition entity;
    entity.m_Shape = kPhysicsShapeCircle;
    entity.m_RadiusOrWidth = 5.0f;
    entity.m_Density = 1.0f;
    entity.m_CategoryBits = 0x30004u;
    entity.m_MaskBits = 0xFFFF0001u;
    entity.m_GroupIndex = 0x1FFFF;  // -1 in 16 bits
    definition.AddEntity(entity);
    KestPhysicsStaticBody body;
    // There is no game object here, which is allowed; the angle is then 0.
    b2Body* made = definition.CreateBodyInWorld("test", m_Physics.GetBox2DWorld(), &body, nullptr, Vector2());
    ASSERT_NE(nullptr, made);
    EXPECT_FLOAT_EQ(0.0f, made->GetAngle());
    const b2Filter& filter = made->GetFixtureList()->GetFilterData();
    EXPECT_EQ(0x0004, filter.categoryBits);
    EXPECT_EQ(0x0001, filter.maskBits);
    EXPECT_EQ(-1, filter.groupIndex);
}

// Each call lacks exactly one thing, so each null result has one cause. The same body node goes
// through the calls, and the checks at the end show that none of them attached a body to it or
// left one in the world.
TEST_F(CreateBodyTest, NoBodyWithoutEntitiesAWorldOrABodyNode)
{
    PhysicsBodyDefinition empty;
    KestPhysicsDynamicBody body;
    EXPECT_EQ(nullptr, empty.CreateBodyInWorld("test", m_Physics.GetBox2DWorld(), &body, nullptr, Vector2()));
    EXPECT_EQ(nullptr, body.GetBody());

    PhysicsBodyDefinition one;
    PhysicsEntityDefinition entity;
    entity.m_Shape = kPhysicsShapeBox;
    entity.m_RadiusOrWidth = 2.0f;
    entity.m_Height = 2.0f;
    one.AddEntity(entity);
    EXPECT_EQ(nullptr, one.CreateBodyInWorld("test", nullptr, &body, nullptr, Vector2()));
    EXPECT_EQ(nullptr, one.CreateBodyInWorld("test", m_Physics.GetBox2DWorld(), nullptr, nullptr, Vector2()));
    // The World form needs a World, and a physics world behind it.
    EXPECT_EQ(nullptr, one.CreateBody("test", nullptr, &body, nullptr, Vector2()));
    EXPECT_EQ(nullptr, body.GetBody());
    EXPECT_EQ(0, m_Physics.GetBodyCount(1));
}
