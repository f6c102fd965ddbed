// Collision boxes: mesh text, the body and its fixture, the filter, the decal emitters of the
// platformer game and where projectile hits leave their decals; the touch-stamp Decal.

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/CollisionBox/CollisionBox.h"
#include "KestGame/Objects/Decal.h"
#include "KestGame/Systems/ParticleTestSupport.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "Support/KestTestLog.h"

#include <box2d/box2d.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// Adds to the particle services the answers a collision box asks for: the game type, the level
// flag, the physics world and the touch point. Tests change the fields to steer them.
class BoxServices : public ParticleTestServices
{
public:
    // Any type name other than PlatformerGame is refused, even while m_bPlatformer is set.
    int IsGameOfType(const TypeName& typeName) override { return m_bPlatformer && typeName.id == TypeName("PlatformerGame").id; }
    int GetLevelFlag(Level* level) override
    {
        (void)level;
        return m_LevelFlag;
    }
    b2World* GetPhysicsWorld(World* world) override { return world ? m_Physics : nullptr; }
    int GetHudTouchPoint(Vector2* point) override
    {
        *point = m_Touch;
        return 1;
    }
    bool m_bPlatformer = true;
    int m_LevelFlag = 0;
    b2World* m_Physics = nullptr;
    Vector2 m_Touch;
};

class CollisionBoxTest : public ParticleSystemFixture
{
protected:
    void AfterSetUp() override
    {
        // Runs before the lines below, which pass the base fixture's camera, particles and
        // emitters on to m_Box.
        ParticleSystemFixture::AfterSetUp();
        RegisterGameTypes();
        m_Box.m_Particles = &m_Particles;
        m_Box.m_Emitters = &m_Emitters;
        m_Box.m_Camera = m_Camera;
        m_Box.m_Physics = &m_World;
        // From here on objects ask m_Box and not the services of the base fixture, so its pointers
        // are filled in first.
        SetGameObjectServices(&m_Box);
        // A life of 10 seconds is far longer than any test steps, so a mark does not run out
        // before it is checked.
        WriteParticle("Particles/Mark.xml", "<Life Time=\"10\"/>");
        // Every decal kind gets an emitter file at the path the class itself names, so a changed
        // path is followed here without edits. Each one bursts a single particle.
        for (int i = 0; i < CollisionBox::kDecalEmitterCount; ++i)
            Write(CollisionBox::GetDecalEmitterPath(i),
                  "<Definition><EmitterInfo><ParticleDefinitionList><Particle Filename=\"Particles/Mark.xml\"/>"
                  "</ParticleDefinitionList><Burst BurstAmt=\"1\"/></EmitterInfo></Definition>");
    }
    void BeforeTearDown() override
    {
        // The boxes are released before the base tears down the particle and emitter systems that
        // their decal emitters use.
        m_Boxes.clear();
        ParticleSystemFixture::BeforeTearDown();
    }

    /// A box of the given size at its centre, refreshed in the test's physics world.
    CollisionBox* MakeBox(float centreX, float centreY, int width, int height, const char* mesh = nullptr,
                          bool closed = true)
    {
        // Builds a box the way a level would: size, centre and mesh are set first and Refresh
        // comes last, because Refresh makes the body from them. The fixture keeps the reference
        // and callers borrow the pointer.
        CollisionBox* box = new CollisionBox();
        box->m_bManaged = true;
        box->m_bHeapOwned = true;
        m_Boxes.push_back(KestStrongRef<CollisionBox>(box));
        box->SetDimensions(width, height);
        box->SetCentre(centreX, centreY);
        box->SetPosition(centreX, centreY, 0.0f);
        if (mesh)
            box->SetMeshText(mesh);
        box->SetMeshClosed(closed);
        // A non-null world is needed here, otherwise GetPhysicsWorld answers null and there is
        // nothing to create the body in.
        box->Refresh(WorldStandIn(), nullptr);
        return box;
    }

    static World* WorldStandIn()
    {
        // Storage for an address only. No World is constructed in it, so it must not be read
        // through.
        alignas(16) static char s_World[16];
        return reinterpret_cast<World*>(s_World);
    }

    // A placed decal shows as its emitter playing. The state stays set afterwards, so tests that
    // expect no decal use a box whose emitter has not been started yet.
    static bool Playing(CollisionBox* box, int emitter)
    {
        return box->GetDecalEmitter(emitter)->GetState() == kSceneNodePlaying;
    }

    // Declared before m_Boxes and so destroyed after it: a Box2D world frees its bodies when it
    // goes, and the boxes must have let go of theirs by then.
    b2World m_World{b2Vec2(0.0f, -10.0f)};
    BoxServices m_Box;
    std::vector<KestStrongRef<CollisionBox>> m_Boxes;
};

TEST_F(CollisionBoxTest, MeshTextIsReadReplacingTheMeshAndWrittenBackAsRead)
{
    CollisionBox box;
    box.m_bManaged = true;
    EXPECT_TRUE(box.SetMeshText("0,0 64,0 64,-32"));
    ASSERT_EQ(box.GetMesh().size(), 3u);
    // Map text counts y downwards and the mesh upwards, so the -32 in the text is held as 32.
    EXPECT_FLOAT_EQ(box.GetMesh()[2].y, 32.0f);
    EXPECT_TRUE(box.SetMeshText("1,2 3.5,-4"));
    ASSERT_EQ(box.GetMesh().size(), 2u);  // replaced, not appended
    // Writing turns the sign back: 3.5,-4 is held with y = 4 and comes out as 3.50,-4.00, with two
    // decimals for every number.
    EXPECT_EQ(box.GetMeshText(), "1.00,2.00 3.50,-4.00");

    KestTestLog log;
    // The second point, "34", is malformed. The call then leaves the mesh empty: neither the first
    // point of this text nor the mesh from the earlier call remains.
    EXPECT_FALSE(box.SetMeshText("1,2 34"));
    EXPECT_TRUE(box.GetMesh().empty());
    EXPECT_TRUE(log.Contains("has no comma"));
}

TEST_F(CollisionBoxTest, WithoutAMeshTheBoxIsOneRectangleFixture)
{
    CollisionBox* solid = MakeBox(100.0f, 50.0f, 200, 40);
    b2Body* body = solid->GetBox2DBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_staticBody);
    // Box2D works in metres, so the body's position is scaled back to pixels before it is compared
    // with the centre given to MakeBox.
    EXPECT_NEAR(body->GetPosition().x * kPhysicsPixelsPerMetre, 100.0f, 1e-3f);
    ASSERT_NE(body->GetFixtureList(), nullptr);
    // No next fixture means that the rectangle is the only one, so a contact with the box is not
    // reported several times over.
    EXPECT_EQ(body->GetFixtureList()->GetNext(), nullptr);
    EXPECT_EQ(body->GetFixtureList()->GetType(), b2Shape::e_polygon);
    EXPECT_FLOAT_EQ(body->GetFixtureList()->GetFriction(), 0.2f);
    EXPECT_EQ(body->GetFixtureList()->GetFilterData().categoryBits, 2);
    EXPECT_EQ(body->GetFixtureList()->GetFilterData().maskBits, 5355);
    KestPhysicsFixture* fixture = solid->GetBodyNode()->GetFixtures().Begin().Get();
    ASSERT_NE(fixture, nullptr);
    // A plain box carries 18 and a box with top-surface collision carries 4, as checked at the
    // end, so the flag replaces the bits and does not add to them.
    EXPECT_EQ(fixture->GetCollisionTypeBits(), 18);
    // The fixture asks for the pre-solve event but not for begin-contact, so code that needs the
    // first touch cannot rely on the latter.
    EXPECT_TRUE(fixture->HasContactEvent(kContactEventPreSolve));
    EXPECT_FALSE(fixture->HasContactEvent(kContactEventBeginContact));

    CollisionBox* top = new CollisionBox();
    top->m_bManaged = true;
    top->m_bHeapOwned = true;
    m_Boxes.push_back(KestStrongRef<CollisionBox>(top));
    top->SetDimensions(100, 10);
    // Set before Refresh, because the collision bits are given to the fixture while it is being
    // built.
    top->SetTopSurfaceCollision(true);
    top->Refresh(WorldStandIn(), nullptr);
    EXPECT_EQ(top->GetBodyNode()->GetFixtures().Begin().Get()->GetCollisionTypeBits(), 4);
}

TEST_F(CollisionBoxTest, AMeshBecomesALoopOrAChain)
{
    CollisionBox* loop = MakeBox(0.0f, 0.0f, 10, 10, "0,0 64,0 64,-32");
    b2Fixture* fixture = loop->GetBox2DBody()->GetFixtureList();
    ASSERT_NE(fixture, nullptr);
    // Stops the test on a wrong shape type, as the static_cast below would otherwise read a
    // polygon as a chain.
    ASSERT_EQ(fixture->GetType(), b2Shape::e_chain);
    const b2ChainShape* shape = static_cast<const b2ChainShape*>(fixture->GetShape());
    // Box2D closes a loop by storing the first vertex again, so three points give a count of 4;
    // the open chain further down keeps 3.
    EXPECT_EQ(shape->m_count, 4);  // closed: the first point again at the end
    // Any start below 0 works, since the heights are 0, 0, 32 and 0 after the sign has been
    // turned.
    float highest = -1.0f;
    for (int i = 0; i < shape->m_count; ++i)
        highest = std::max(highest, shape->m_vertices[i].y * kPhysicsPixelsPerMetre);
    EXPECT_NEAR(highest, 32.0f, 1e-3f);  // the text's -32, turned up
    // The mesh overrides the 10 by 10 passed in: x runs from 0 to 64 and y from 0 to 32, and those
    // extents become the size.
    EXPECT_EQ(loop->GetDimensionsW(), 64);
    EXPECT_EQ(loop->GetDimensionsH(), 32);

    CollisionBox* chain = MakeBox(0.0f, 0.0f, 10, 10, "0,0 64,0 64,-32", false);
    const b2ChainShape* open = static_cast<const b2ChainShape*>(chain->GetBox2DBody()->GetFixtureList()->GetShape());
    EXPECT_EQ(open->m_count, 3);

    // Too few points for the chain: the rectangle, and a log line.
    KestTestLog log;
    // The mesh is closed by default, and two points cannot enclose anything. The box still gets a
    // body, so a bad mesh does not leave a hole in the level.
    CollisionBox* two = MakeBox(0.0f, 0.0f, 30, 30, "0,0 64,0");
    EXPECT_EQ(two->GetBox2DBody()->GetFixtureList()->GetType(), b2Shape::e_polygon);
    EXPECT_TRUE(log.Contains("needs 3 points"));
}

TEST_F(CollisionBoxTest, AMeshWithAPointOutOfRangeIsRefusedAndTheBoxKeepsItsRectangle)
{
    // 3.4e38 is still a finite float, just under the largest one, and 1e9 is far smaller, so a
    // test for infinity or nan alone would not refuse them all.
    for (const char* mesh : {"0,0 3.4e38,0 0,10", "0,0 10,0 0,-3.4e38", "0,0 inf,0 0,10", "0,0 10,nan 0,10",
                             "0,0 1e9,0 0,10"})
    {
        // A new log for each mesh keeps a message from an earlier round from satisfying the check
        // of a later one.
        KestTestLog log;
        CollisionBox* box = MakeBox(0.0f, 0.0f, 30, 20, mesh);
        EXPECT_TRUE(box->GetMesh().empty()) << mesh;
        EXPECT_TRUE(log.Contains("out of range")) << mesh;
        EXPECT_EQ(box->GetBox2DBody()->GetFixtureList()->GetType(), b2Shape::e_polygon) << mesh;
        // The size stays 30 by 20: a refused mesh must not leave its extents behind, or the
        // fallback rectangle would be built from them.
        EXPECT_EQ(box->GetDimensionsW(), 30) << mesh;
        EXPECT_EQ(box->GetDimensionsH(), 20) << mesh;
    }
}

TEST_F(CollisionBoxTest, MapPropertiesSetTheMeshAndTheCategory)
{
    struct Case
    {
        const char* category;
        uint32_t bits;
    } cases[] = {{"Platform", 16}, {"Nonsense", 1}, {"", 2}};
    // Platform gives 16, an unknown word gives 1 and a missing attribute leaves the box at 2, so a
    // misspelt category is not the same as none.
    for (const Case& c : cases)
    {
        AttributeMap map;
        SetAttribute(&map, KestStringRef("CollisionMesh"), "0,0 64,0 64,-32");
        SetAttribute(&map, KestStringRef("CollisionMeshClosed"), "true");
        // For the empty case the attribute is left out altogether, so that row tests a missing
        // property and not an empty one.
        if (c.category[0])
            SetAttribute(&map, KestStringRef("CategoryType"), c.category);
        AttributeReader reader(&map);
        CollisionBox* box = new CollisionBox();
        box->m_bManaged = true;
        box->m_bHeapOwned = true;
        m_Boxes.push_back(KestStrongRef<CollisionBox>(box));
        box->VisitProperties(&reader);
        EXPECT_EQ(box->GetCategoryBits(), c.bits) << c.category;
        EXPECT_EQ(box->GetMesh().size(), 3u);
        EXPECT_TRUE(box->IsMeshClosed());
        box->Refresh(WorldStandIn(), nullptr);
        // The bits are checked again on the Box2D filter, because reading the properties changes
        // only the box and Refresh has to carry them over.
        EXPECT_EQ(box->GetBox2DBody()->GetFixtureList()->GetFilterData().categoryBits, c.bits) << c.category;
    }
}

TEST_F(CollisionBoxTest, DecalEmittersBindOnlyInThePlatformerGame)
{
    CollisionBox* platformer = MakeBox(0.0f, 0.0f, 100, 10);
    // Switched between the two boxes: the emitters are bound while a box is refreshed, so the
    // first keeps its definitions and the second gets none.
    m_Box.m_bPlatformer = false;
    CollisionBox* other = MakeBox(0.0f, 0.0f, 100, 10);
    for (int i = 0; i < CollisionBox::kDecalEmitterCount; ++i)
    {
        EXPECT_NE(platformer->GetDecalEmitter(i)->GetEmitterInfo(), nullptr) << i;
        EXPECT_EQ(other->GetDecalEmitter(i)->GetEmitterInfo(), nullptr) << i;
    }
    // A box without bound emitters takes the call and simply starts nothing, so callers need not
    // ask about the game type first.
    other->PlaceDecal(Vector2(50.0f, 5.0f), TypeName("DecalBullet"));
    EXPECT_FALSE(Playing(other, CollisionBox::kBullet));
}

TEST_F(CollisionBoxTest, DecalsKeepTheirMarginsAndCratersSnapToTheGrid)
{
    // 640 wide from x = 0, top at y = 100.
    CollisionBox* box = MakeBox(320.0f, 50.0f, 640, 100);
    // The margin at the edge is exclusive: 60 pixels from the left leaves no mark, 61 does. The
    // refused call comes first, while the emitter has not yet played.
    box->PlaceDecal(Vector2(60.0f, 100.0f), TypeName("DecalBullet"));
    EXPECT_FALSE(Playing(box, CollisionBox::kBullet));
    box->PlaceDecal(Vector2(61.0f, 100.0f), TypeName("DecalBullet"));
    EXPECT_TRUE(Playing(box, CollisionBox::kBullet));
    EXPECT_TRUE(Playing(box, CollisionBox::kBulletPixelParticles));
    // A bullet mark stays at the exact hit position, unlike the craters below, which are moved to
    // set places.
    EXPECT_FLOAT_EQ(box->GetDecalEmitter(CollisionBox::kBullet)->GetPosition()[0], 61.0f);

    box->PlaceDecal(Vector2(300.0f, 100.0f), TypeName("TerrainEdgeCraterMid"));
    EXPECT_TRUE(Playing(box, CollisionBox::kFrontEdgeCrater1));
    // The hit at x = 300 is moved to 290, and the height goes from the surface at 100 down to 52.
    EXPECT_FLOAT_EQ(box->GetDecalEmitter(CollisionBox::kFrontEdgeCrater1)->GetPosition()[0], 290.0f);
    EXPECT_FLOAT_EQ(box->GetDecalEmitter(CollisionBox::kFrontEdgeCrater1)->GetPosition()[1], 52.0f);
    EXPECT_TRUE(Playing(box, CollisionBox::kCraterParticles));

    // At x = 20 the hit is too near the left end for an edge crater. The corner crater is used
    // instead, at a fixed 50 and not at the 20 that was hit.
    box->PlaceDecal(Vector2(20.0f, 100.0f), TypeName("TerrainEdgeCraterLarge"));
    EXPECT_FALSE(Playing(box, CollisionBox::kFrontEdgeCrater2));
    EXPECT_TRUE(Playing(box, CollisionBox::kLeftCornerCrater));
    EXPECT_FLOAT_EQ(box->GetDecalEmitter(CollisionBox::kLeftCornerCrater)->GetPosition()[0], 50.0f);
    EXPECT_FLOAT_EQ(box->GetDecalEmitter(CollisionBox::kLeftCornerCrater)->GetPosition()[1], 52.0f);

    // With the level flag set explosions and craters leave nothing; bullets still do.
    CollisionBox* flagged = MakeBox(320.0f, 50.0f, 640, 100);
    // The flag is raised after the box has been refreshed and still takes effect, so it is looked
    // up at each placing and not stored in the box.
    m_Box.m_LevelFlag = 1;
    flagged->PlaceDecal(Vector2(300.0f, 100.0f), TypeName("DecalExplosion"));
    flagged->PlaceDecal(Vector2(300.0f, 100.0f), TypeName("TerrainEdgeCraterMid"));
    EXPECT_FALSE(Playing(flagged, CollisionBox::kExplosion));
    EXPECT_FALSE(Playing(flagged, CollisionBox::kFrontEdgeCrater1));
    flagged->PlaceDecal(Vector2(300.0f, 100.0f), TypeName("DecalBullet"));
    EXPECT_TRUE(Playing(flagged, CollisionBox::kBullet));
}

TEST_F(CollisionBoxTest, OnlyFastProjectilesOnTheTopLeaveTheirKindOfDecal)
{
    Write("Projectiles/Rocket.xml", "<Definition><ProjectileInfo Name=\"Rocket\"/></Definition>");
    Write("Projectiles/Pellet.xml", "<Definition><ProjectileInfo Name=\"Pellet\"/></Definition>");
    ProjectileManager projectiles;
    // The speed has to be above 300, not equal to it, as the first two rows show. A normal of 0.98
    // is refused while 0.995 passes, so only a nearly level surface counts as the top.
    struct Case
    {
        const char* definition;
        float speed;
        float normalY;
        int emitter;
        bool placed;
    } cases[] = {
        {"Projectiles/Pellet.xml", 300.0f, 1.0f, CollisionBox::kBullet, false},
        {"Projectiles/Pellet.xml", 300.5f, 1.0f, CollisionBox::kBullet, true},
        {"Projectiles/Pellet.xml", 400.0f, 0.98f, CollisionBox::kBullet, false},  // not the top side
        {"Projectiles/Rocket.xml", 400.0f, 0.995f, CollisionBox::kExplosion, true},
    };
    for (const Case& c : cases)
    {
        // A fresh box for each row, since an emitter started by an earlier row would still be
        // playing and hide a missing decal.
        CollisionBox* box = MakeBox(320.0f, 50.0f, 640, 100);
        KestStrongRef<ProjectileHandle> shot(new ProjectileHandle());
        shot->m_bManaged = true;
        shot->m_bHeapOwned = true;
        ASSERT_EQ(projectiles.BindDefinition("test", c.definition, shot.Get()), 1);
        shot->SetCategoryBits(kCategoryProjectile);
        // The velocity is a property of the Box2D body, so the body has to exist before the next
        // line sets it.
        ASSERT_NE(shot->GetBodyNode()->CreateBody("test", shot.Get(), &m_World, 300.0f, 120.0f, 0.0f), nullptr);
        // The table gives pixels per second and Box2D takes metres per second; the minus sign
        // sends the shot down onto the box.
        shot->GetBox2DBody()->SetLinearVelocity(b2Vec2(0.0f, -c.speed / kPhysicsPixelsPerMetre));
        box->ReactToProjectile(shot.Get(), Vector2(0.0f, c.normalY), Vector2(300.0f, 100.0f));
        EXPECT_EQ(Playing(box, c.emitter), c.placed) << c.definition << " " << c.speed << " " << c.normalY;
        // The body is given back by hand at the end of each row, while the world it was made in is
        // certainly still there.
        shot->GetBodyNode()->DestroyBox2DBody();
    }
}

TEST_F(CollisionBoxTest, AnEmittersTerrainDecalLandsOnTheBoxBelow)
{
    CollisionBox* box = MakeBox(320.0f, 50.0f, 640, 100);
    Write("Particles/Emitters/Scorch.xml",
          "<Definition><EmitterInfo><ParticleDefinitionList TerrainDecalOnParticleCreation=\"DecalBullet\">"
          "<Particle Filename=\"Particles/Mark.xml\"/></ParticleDefinitionList><Burst BurstAmt=\"1\"/>"
          "</EmitterInfo></Definition>");
    KestStrongRef<EmitterHandle> emitter(new EmitterHandle());
    emitter->m_bManaged = true;
    emitter->m_bHeapOwned = true;
    ASSERT_EQ(emitter->Load("Particles/Emitters/Scorch.xml"), 1);
    emitter->SetPosition(200.0f, 300.0f, 0.0f);
    m_Box.m_World = WorldStandIn();
    // The ray's answer is scripted, so the test does not depend on the physics: whatever is cast
    // reports this box, hit at (200, 100).
    m_Box.m_RayHitObject = box;
    m_Box.m_RayHitPoint = Vector2(200.0f, 100.0f);
    emitter->Start();
    // One short step is enough for the burst to create its single particle, and creating it
    // triggers the one ray cast counted below.
    Step(1.0f / 32.0f);
    EXPECT_EQ(m_Box.m_RayCasts, 1);
    EXPECT_TRUE(Playing(box, CollisionBox::kBullet));
    // The decal is placed where the ray hit. The emitter itself stands at height 300, 200 pixels
    // above the top of the box.
    EXPECT_FLOAT_EQ(box->GetDecalEmitter(CollisionBox::kBullet)->GetPosition()[0], 200.0f);
    // The pointers are cleared so that no later ray cast can answer with a box the fixture is
    // about to release.
    m_Box.m_RayHitObject = nullptr;
    m_Box.m_World = nullptr;
}

// ---------------------------------------------------------------------------
// Decal
// ---------------------------------------------------------------------------

TEST_F(CollisionBoxTest, ADecalStampsACopyOfATemplateAtEachPress)
{
    // The two tpl nodes are taken as templates by name and 'boun' is not, which gives the template
    // count of 2 below.
    Write("Graphs/Decal.xml", "<KestXMLNodeFile Version=\"1\"><deca Name=\"stmp\" numc=\"3\"><scnn Name=\"tpl1\"/>"
                              "<scnn Name=\"tpl2\"/><scnn Name=\"boun\"/></deca></KestXMLNodeFile>");
    KestStrongRef<KestSceneNode> graph(new KestSceneNode());
    graph->m_bManaged = true;
    graph->m_bHeapOwned = true;
    ASSERT_EQ(graph->LoadXml("Graphs/Decal.xml"), 1);
    Decal* decal = NodeCast<Decal>(graph->GetChild(0));
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(decal->GetTemplateCount(), 2);
    // 'boun' stays a child; the templates left the drawn scene; the button got its 'idle'.
    EXPECT_NE(decal->FindChild(TypeId('b', 'o', 'u', 'n'), 0, TypeId()), nullptr);
    EXPECT_EQ(decal->FindChild(TypeId('t', 'p', 'l', '1'), 0, TypeId()), nullptr);
    EXPECT_NE(decal->GetVisual(KestButton::kIdle), nullptr);
    // The two children are 'boun' and the 'idle' that the button added, so the templates were
    // taken out and not merely hidden.
    EXPECT_EQ(decal->GetChildCount(), 2);

    m_Box.m_Touch = Vector2(40.0f, 70.0f);
    for (int i = 0; i < 3; ++i)
    {
        // Going down and back to idle makes a full press. Without the return the second pass would
        // set a state the button already has.
        decal->SetButtonState(KestButton::kDown);
        decal->SetButtonState(KestButton::kIdle);
    }
    EXPECT_EQ(decal->GetCopyCount(), 3);
    // Keeps Begin from being read on an empty list when the count check above has failed, since an
    // EXPECT does not end the test.
    if (decal->GetCopyCount() > 0)
    {
        // The copies are read under the list's own lock, which is released at the end of this
        // block and so before Pause empties the list.
        KestScopedLock lock(decal->GetCopies().GetLock());
        KestSceneNode* copy = decal->GetCopies().Begin().Get();
        EXPECT_FLOAT_EQ(copy->GetPosition()[0], 40.0f);
        EXPECT_FLOAT_EQ(copy->GetPosition()[1], 70.0f);
        EXPECT_EQ(copy->GetState(), kSceneNodePlaying);
    }
    // Pausing drops all the stamped copies, not just their playback, so nothing stays on screen
    // from an earlier visit.
    decal->Pause();
    EXPECT_EQ(decal->GetCopyCount(), 0);

    // Reading the properties again (a copy of the node) neither makes 'idle' a template nor
    // adds a second 'idle'.
    KestStrongRef<KestSceneNode> copy = decal->Copy();
    Decal* second = NodeCast<Decal>(copy.Get());
    ASSERT_NE(second, nullptr);
    // The templates had already left the original's children, so the copy finds none, and the
    // 'idle' it does find must not be taken for one.
    EXPECT_EQ(second->GetTemplateCount(), 0);
    int idles = 0;
    for (int i = 0; i < second->GetChildCount(); ++i)
        idles += second->GetChild(i)->GetName() == TypeId('i', 'd', 'l', 'e') ? 1 : 0;
    EXPECT_EQ(idles, 1);
}
} // namespace

namespace
{
// The particle reaches its target along a chain: its emitter, the projectile that is the emitter's
// parent, and the projectile's target. Each step below changes only one property of that target.
TEST_F(CollisionBoxTest, AParticleOfAProjectilesEmitterRayCastsOnlyTowardsTerrainTargets)
{
    KestStrongRef<ProjectileHandle> shot(new ProjectileHandle());
    shot->m_bManaged = true;
    shot->m_bHeapOwned = true;
    KestStrongRef<EmitterHandle> emitter(new EmitterHandle());
    emitter->m_bManaged = true;
    emitter->m_bHeapOwned = true;
    ASSERT_EQ(emitter->Load(CollisionBox::GetDecalEmitterPath(CollisionBox::kBullet)), 1);
    emitter->SetParent(shot.Get());
    ParticleHandle* particle = CreateParticle(m_Particles, "Particles/Mark.xml", Vector2(0.0f, 0.0f),
                                              Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), 0.0f, emitter.Get(), nullptr)
                                   .Get();
    ASSERT_NE(particle, nullptr);
    // Without a target there is nothing to rule the ray cast out, so the answer is yes.
    EXPECT_EQ(particle->CanRayCastForYSort(), 1);  // no target

    GameObject* ground = MakeBox(0.0f, 0.0f, 100, 10);
    ground->SetTerrainFixture(true);
    shot->SetTarget(ground);
    EXPECT_EQ(particle->CanRayCastForYSort(), 1);
    // The name alone turns the answer round, since the object still has its terrain fixture.
    ground->SetInstanceName("WorldBounds");
    EXPECT_EQ(particle->CanRayCastForYSort(), 0);
    // The ordinary name is put back first, so the refusal below can come only from the missing
    // terrain fixture.
    ground->SetInstanceName("Ground");
    ground->SetTerrainFixture(false);
    EXPECT_EQ(particle->CanRayCastForYSort(), 0);
    shot->SetTarget(nullptr);
    // The emitter the particle was made with is a local of this test, so the instances are dropped
    // while it still exists.
    m_Particles.ClearInstances();
}
} // namespace
