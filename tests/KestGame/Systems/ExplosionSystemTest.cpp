// Explosions: damage and impulse from the centre to the edge of the blast, the hit delivered
// through a real contact, the body switched off at the first tick (at once after touching
// geometry without a game object), the finished flag, the live limit and the flush.

#include "KestGame/Systems/ExplosionSystem.h"

#include "KestGame/Systems/WeaponTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
/// A definition with one box entity of the size (a sensor when told), colliding with plain
/// objects and terrain, and the "ExplosionInfo" children given.
std::string ExplosionText(float size, const std::string& info = "", bool sensor = false)
{
    return "<Definition><Physics><Body><Entity Type='Box' Width='" + std::to_string(size) + "' Height='" +
           std::to_string(size) + "' Density='1' IsSensor='" + (sensor ? "1" : "0") +
           "'><CategoryBits><Bit Type='Explosion'/></CategoryBits><MaskBits><Bit Type='GameObjectHandle'/>"
           "<Bit Type='Terrain'/></MaskBits></Entity></Body></Physics><ExplosionInfo>" +
           info + "</ExplosionInfo></Definition>";
}

const std::string kTargetText = "<Definition><Physics><Body><Entity Type='Box' Width='20' Height='20'>"
                                "<CategoryBits><Bit Type='GameObjectHandle'/></CategoryBits>"
                                "<MaskBits><Bit Type='Explosion'/></MaskBits></Entity></Body></Physics></Definition>";

class ExplosionSystemTest : public SystemsFixture
{
protected:
    ExplosionManager& Explosions() { return m_Systems->m_ExplosionManager; }

    /// A new explosion of the definition text at the position; the newest live one.
    ExplosionHandle* Explode(const std::string& path, const std::string& text, const Vector2& at,
                             GameObject* owner = nullptr)
    {
        if (!text.empty())
            Write(path, text);
        std::vector<GameObject*> before;
        for (auto& entry : Explosions().GetLiveObjects().GetObjects())
            before.push_back(entry.first);
        Explosions().CreateExplosion(path.c_str(), at, owner);
        for (auto& entry : Explosions().GetLiveObjects().GetObjects())
        {
            if (std::find(before.begin(), before.end(), entry.first) == before.end())
                return static_cast<ExplosionHandle*>(entry.first);
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(ExplosionSystemTest, DamageAndImpulseFallFromTheCentreToTheEdge)
{
    ExplosionHandle* blast = Explode("Explosions/Blast.xml", ExplosionText(100.0f), Vector2(0.0f, 0.0f));
    ASSERT_NE(nullptr, blast);
    EXPECT_FLOAT_EQ(100.0f, blast->GetExplosionInfo()->GetBlastExtent());
    struct Case
    {
        Vector2 at;
        int32_t damage;
        Vector2 impulse;
    };
    const Case cases[] = {
        {{50.0f, 0.0f}, 50, {500.0f, 0.0f}},   // half the extent
        {{0.0f, 0.0f}, 75, {0.0f, 0.0f}},      // the centre
        {{100.0f, 0.0f}, 25, {400.0f, 0.0f}},  // the extent
        {{0.0f, -300.0f}, 25, {0.0f, -400.0f}},
    };
    for (const Case& c : cases)
    {
        int32_t damage = -1;
        Vector2 impulse;
        blast->ComputeBlast(c.at, &damage, &impulse);
        EXPECT_EQ(c.damage, damage) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(c.impulse.x, impulse.x, 1e-3f);
        EXPECT_NEAR(c.impulse.y, impulse.y, 1e-3f);
    }

    // The definition's own values.
    ExplosionHandle* tuned = Explode("Explosions/Tuned.xml",
                                     ExplosionText(100.0f, "<Force Min='100' Max='200'/><DamageIssueAmount Max='10'/>"),
                                     Vector2(0.0f, 0.0f));
    int32_t damage = 0;
    Vector2 impulse;
    tuned->ComputeBlast(Vector2(50.0f, 0.0f), &damage, &impulse);
    EXPECT_EQ(17, damage);  // 10 x 0.5 + 25 x 0.5, truncated
    EXPECT_NEAR(150.0f, impulse.x, 1e-3f);

    // A body without solid entities has an empty box: every object gets the centre values.
    ExplosionHandle* hollow = Explode("Explosions/Hollow.xml", ExplosionText(100.0f, "", true), Vector2(0.0f, 0.0f));
    hollow->ComputeBlast(Vector2(80.0f, 0.0f), &damage, &impulse);
    EXPECT_EQ(75, damage);
    EXPECT_NEAR(600.0f, impulse.x, 1e-3f);
    // A definition without a body has no extent: the edge values, also at the centre.
    ExplosionHandle* missing = Explode("Explosions/Missing.xml", "", Vector2(0.0f, 0.0f));
    ASSERT_NE(nullptr, missing);
    missing->ComputeBlast(Vector2(0.0f, 0.0f), &damage, &impulse);
    EXPECT_EQ(25, damage);
    EXPECT_FLOAT_EQ(0.0f, impulse.x);
}

TEST_F(ExplosionSystemTest, TouchingObjectsTakeTheHitAndTheBodyGoesQuiet)
{
    HitRecorder* near = MakeStatic("Targets/Crate.xml", kTargetText, 40.0f, 0.0f);
    HitRecorder* far = MakeStatic("Targets/Crate.xml", "", 400.0f, 0.0f);
    KestStrongRef<GameObject> owner(MakeStatic("Targets/Crate.xml", "", -500.0f, 0.0f, kCategoryCharacter));
    m_Services->m_Player = owner.Get();
    ExplosionHandle* blast = Explode("Explosions/Blast.xml", ExplosionText(100.0f), Vector2(0.0f, 0.0f), owner.Get());
    ASSERT_NE(nullptr, blast);
    EXPECT_EQ(8192u, blast->GetCategoryBits());
    EXPECT_EQ(1, blast->IsBodyActive());

    m_WorldPhysics->Step(1.0f / 60.0f);
    ASSERT_FALSE(near->m_Hits.empty());
    const HitRecorder::Hit& hit = near->m_Hits[0];
    EXPECT_EQ(TypeId('e', 'x', 'p', 'l'), hit.kind);
    EXPECT_EQ("expl", hit.source);
    EXPECT_EQ(0, hit.instant);
    EXPECT_EQ(55, hit.damage);  // 40 of an extent of 100
    EXPECT_NEAR(520.0f, hit.direction.x, 1e-2f);
    EXPECT_EQ(1, hit.fromPlayer);
    EXPECT_FLOAT_EQ(-500.0f, hit.attackerPosition.x);
    EXPECT_NEAR(0.0f, hit.hitPosition.x, 1e-3f);
    EXPECT_TRUE(far->m_Hits.empty());
    // The contact never pushes: the explosion's answer disables it.
    EXPECT_EQ(0, blast->OnPreSolve(near, nullptr, nullptr, nullptr, nullptr));

    // The first tick keeps the body (nothing but game objects touched), the second ends it.
    Tick(0.1f);
    EXPECT_EQ(1, blast->IsBodyActive());
    EXPECT_FALSE(blast->IsFinished());
    Tick(0.1f);
    EXPECT_EQ(0, blast->IsBodyActive());
    // Its graph (none) is finished: flagged on the second tick and paused.
    EXPECT_TRUE(blast->IsFinished());
    EXPECT_EQ(kSceneNodePaused, blast->GetState());
    KestWeakRef<GameObject> held(blast);
    EXPECT_EQ(1, Explosions().FlushDead());
    EXPECT_EQ(nullptr, held.Get());
    m_Services->m_Player = nullptr;
}

TEST_F(ExplosionSystemTest, TheBlastCentreIsWhereTheExplosionWasCreated)
{
    // Away from the origin, so that a body or node left anywhere else shows as a push.
    HitRecorder* centre = MakeStatic("Targets/Crate.xml", kTargetText, 300.0f, 200.0f);
    HitRecorder* right = MakeStatic("Targets/Crate.xml", "", 340.0f, 200.0f);
    ExplosionHandle* blast = Explode("Explosions/Blast.xml", ExplosionText(100.0f), Vector2(300.0f, 200.0f));
    ASSERT_NE(nullptr, blast);
    EXPECT_NEAR(300.0f, blast->GetWorldPosition()[0], 1e-3f);
    EXPECT_NEAR(200.0f, blast->GetWorldPosition()[1], 1e-3f);

    m_WorldPhysics->Step(1.0f / 60.0f);
    ASSERT_EQ(1u, centre->m_Hits.size());
    EXPECT_EQ(75, centre->m_Hits[0].damage);
    EXPECT_EQ(0.0f, centre->m_Hits[0].direction.x);
    EXPECT_EQ(0.0f, centre->m_Hits[0].direction.y);
    EXPECT_NEAR(300.0f, centre->m_Hits[0].hitPosition.x, 1e-3f);
    EXPECT_NEAR(200.0f, centre->m_Hits[0].hitPosition.y, 1e-3f);
    // Both type arguments carry 'expl': the id and its text.
    EXPECT_EQ(TypeId('e', 'x', 'p', 'l'), centre->m_Hits[0].kind);
    EXPECT_EQ("expl", centre->m_Hits[0].source);
    ASSERT_EQ(1u, right->m_Hits.size());
    EXPECT_EQ(55, right->m_Hits[0].damage);
    EXPECT_NEAR(520.0f, right->m_Hits[0].direction.x, 1e-2f);
    EXPECT_NEAR(0.0f, right->m_Hits[0].direction.y, 1e-3f);
}

TEST_F(ExplosionSystemTest, AnObjectAtTheCentreTakesNoPushWhereverTheBlastIs)
{
    // The body keeps positions in physics units: at most of these the node comes back a little
    // off the position given, which must not turn into a push at full force.
    const Vector2 positions[] = {{300.0f, 200.0f},   {1000.0f, 1000.0f}, {123.4f, 567.8f},
                                 {-2048.7f, 3001.3f}, {7777.0f, -4321.0f}, {-999.9f, -0.1f}};
    int offNode = 0;
    Write("Explosions/Blast.xml", ExplosionText(100.0f));
    for (const Vector2& at : positions)
    {
        HitRecorder* centre = MakeStatic("Targets/Crate.xml", kTargetText, at.x, at.y);
        ExplosionHandle* blast = Explode("Explosions/Blast.xml", "", at);
        ASSERT_NE(nullptr, blast);
        m_WorldPhysics->Step(1.0f / 60.0f);
        const float* node = blast->GetWorldPosition();
        offNode += node[0] != at.x || node[1] != at.y ? 1 : 0;
        ASSERT_FALSE(centre->m_Hits.empty()) << at.x << ", " << at.y;
        const HitRecorder::Hit& hit = centre->m_Hits[0];
        EXPECT_EQ(75, hit.damage) << at.x << ", " << at.y;
        EXPECT_EQ(0.0f, hit.direction.x) << at.x << ", " << at.y;
        EXPECT_EQ(0.0f, hit.direction.y) << at.x << ", " << at.y;
        EXPECT_EQ(at.x, hit.hitPosition.x);
        EXPECT_EQ(at.y, hit.hitPosition.y);
    }
    // The table keeps positions whose trip through physics units is inexact.
    EXPECT_GT(offNode, 0);
}

TEST_F(ExplosionSystemTest, GeometryWithoutAGameObjectEndsTheBodyAtTheFirstTick)
{
    b2BodyDef definition;
    definition.position.Set(1.0f, 0.0f);
    b2Body* rock = m_WorldPhysics->GetBox2DWorld()->CreateBody(&definition);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.filter.categoryBits = kCategoryTerrain;
    fixture.filter.maskBits = kCategoryExplosion;
    rock->CreateFixture(&fixture);

    ExplosionHandle* blast = Explode("Explosions/Blast.xml", ExplosionText(100.0f), Vector2(0.0f, 0.0f));
    m_WorldPhysics->Step(1.0f / 60.0f);
    Tick(0.1f);
    EXPECT_TRUE(blast->HasTouchedOther());
    EXPECT_EQ(0, blast->IsBodyActive());
    EXPECT_TRUE(blast->IsFinished());  // its graph (none) has played: nothing waits for a second tick
    EXPECT_EQ(1, blast->OnPreSolve(nullptr, nullptr, nullptr, nullptr, nullptr));  // no game object: kept

    // Other messages have no effect.
    const TypeId other('a', 'b', 'c', 'd');
    EXPECT_EQ(0, blast->HandleMessage(&other, &other));
    EXPECT_EQ(1, blast->GetTicks());
    m_WorldPhysics->GetBox2DWorld()->DestroyBody(rock);
}

TEST_F(ExplosionSystemTest, TheLiveLimitHoldsUntilAFlush)
{
    Write("Explosions/Puff.xml", "<Definition><ExplosionInfo/></Definition>");
    ExplosionHandle* first = Explode("Explosions/Puff.xml", "", Vector2(0.0f, 0.0f));
    while (Explosions().GetLiveObjects().GetCount() < ExplosionManager::kMaxLiveExplosions)
        Explosions().CreateExplosion("Explosions/Puff.xml", Vector2(0.0f, 0.0f), nullptr);
    Explosions().CreateExplosion("Explosions/Puff.xml", Vector2(0.0f, 0.0f), nullptr);
    EXPECT_EQ(ExplosionManager::kMaxLiveExplosions, Explosions().GetLiveObjects().GetCount());

    Tick(0.1f);
    EXPECT_FALSE(first->IsFinished());
    Tick(0.1f);
    EXPECT_TRUE(first->IsFinished());
    EXPECT_EQ(int(ExplosionManager::kMaxLiveExplosions), Explosions().FlushDead());
    Explosions().CreateExplosion("Explosions/Puff.xml", Vector2(0.0f, 0.0f), nullptr);
    EXPECT_EQ(1u, Explosions().GetLiveObjects().GetCount());
    Explosions().ClearInstances();
    EXPECT_EQ(0u, Explosions().GetLiveObjects().GetCount());
}
