// The World's physics step: 300 dynamic boxes resting on a terrain floor and 100 pairs of
// intersecting sensors, all owned by game objects, at 60 frames a second.
// - BM_WorldStep: one frame: the step with the World's contact listener, contact filter and
//   destruction listener, then the intersection dispatch;
// - BM_PlainStep: the same bodies stepped by Box2D with its default listener and filter;
// - BM_WorldStepRatio: both per frame in turn and their ratio (counter "ratio", target 1.5).

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/GameObject/GameObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
const int kBoxes = 300;
const int kSensorPairs = 100;
const float kFrame = 1.0f / 60.0f;
const int32_t kEventsIntersection = 1 << kContactEventIntersection;

/// A game object that counts its intersections.
class CountingObject : public GameObject
{
public:
    void OnIntersection(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override { ++m_Count; }
    int m_Count = 0;
};

/// The scene on one physics world: the floor, the boxes on it, the sensor pairs.
struct Scene
{
    explicit Scene(WorldPhysics* physics) : physics(physics)
    {
        b2World* world = physics->GetBox2DWorld();
        // Resting boxes stay awake, so that every frame solves their contacts.
        world->SetAllowSleeping(false);
        objects.reserve(kBoxes + 2 * kSensorPairs + 1);
        bodies.reserve(kBoxes + 2 * kSensorPairs + 1);
        Add(new KestPhysicsStaticBody(), world, 0.0f, -20.0f)
            ->CreateBoxFixture(0.0f, 0.0f, 12000.0f, 20.0f, 0.0f, false, 0.5f, 0.0f, 1.0f, 0, 0);
        for (int i = 0; i < kBoxes; ++i)
            Add(new KestPhysicsDynamicBody(), world, float(i % 150) * 40.0f, 10.0f + float(i / 150) * 20.0f)
                ->CreateBoxFixture(0.0f, 0.0f, 9.5f, 9.5f, 0.0f, false, 0.5f, 0.0f, 1.0f, 0, 0);
        for (int i = 0; i < kSensorPairs; ++i)
        {
            for (int side = 0; side < 2; ++side)
            {
                // A pair needs one moving body: the second side floats (no gravity).
                KestPhysicsBaseBody* body =
                    side == 0 ? static_cast<KestPhysicsBaseBody*>(new KestPhysicsStaticBody()) : new KestPhysicsDynamicBody();
                Add(body, world, float(i) * 60.0f + float(side) * 5.0f, 400.0f);
                body->CreateBoxFixture(0.0f, 0.0f, 10.0f, 10.0f, 0.0f, true, 0.0f, 0.0f, 1.0f, 0, kEventsIntersection);
                if (side == 1)
                    body->GetBody()->SetGravityScale(0.0f);
            }
        }
        // Let the boxes come to rest and the sensor pairs meet.
        for (int i = 0; i < 120; ++i)
            physics->Step(kFrame);
    }
    ~Scene()
    {
        for (std::unique_ptr<KestPhysicsBaseBody>& body : bodies)
            body->DestroyBox2DBody();
    }
    KestPhysicsBaseBody* Add(KestPhysicsBaseBody* body, b2World* world, float x, float y)
    {
        CountingObject* object = new CountingObject();
        objects.emplace_back(object);
        bodies.emplace_back(body);
        body->CreateBody("bench", object, world, x, y, 0.0f);
        return body;
    }

    WorldPhysics* physics;
    std::vector<std::unique_ptr<CountingObject>> objects;
    std::vector<std::unique_ptr<KestPhysicsBaseBody>> bodies;
};

void FrameWithWorld(WorldPhysics& physics)
{
    physics.Step(kFrame);
    physics.DispatchIntersections();
}

void FramePlain(WorldPhysics& physics)
{
    physics.GetBox2DWorld()->Step(kFrame, 3, 2);
}

void BM_WorldStep(benchmark::State& state)
{
    RegisterEngineTypes();
    WorldPhysics physics(0.0f, -850.0f);
    Scene scene(&physics);
    for (auto _ : state)
        FrameWithWorld(physics);
    state.counters["intersections"] = double(physics.GetIntersections().size());
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMicrosecond);

void BM_PlainStep(benchmark::State& state)
{
    RegisterEngineTypes();
    WorldPhysics physics(0.0f, -850.0f);
    Scene scene(&physics);
    physics.SetContactListenerEnabled(false);
    for (auto _ : state)
        FramePlain(physics);
}
BENCHMARK(BM_PlainStep)->Unit(benchmark::kMicrosecond);

void BM_WorldStepRatio(benchmark::State& state)
{
    RegisterEngineTypes();
    WorldPhysics physics(0.0f, -850.0f);
    Scene scene(&physics);
    double withWorld = 0.0;
    double plain = 0.0;
    for (auto _ : state)
    {
        physics.SetContactListenerEnabled(true);
        auto a = std::chrono::steady_clock::now();
        FrameWithWorld(physics);
        auto b = std::chrono::steady_clock::now();
        physics.SetContactListenerEnabled(false);
        FramePlain(physics);
        auto c = std::chrono::steady_clock::now();
        withWorld += std::chrono::duration<double>(b - a).count();
        plain += std::chrono::duration<double>(c - b).count();
    }
    physics.SetContactListenerEnabled(true);
    state.counters["ratio"] = plain > 0.0 ? withWorld / plain : 0.0;
}
BENCHMARK(BM_WorldStepRatio)->Unit(benchmark::kMicrosecond);
} // namespace
