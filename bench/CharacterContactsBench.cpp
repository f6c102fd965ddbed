// Characters on the World's physics: 50 characters with feet and directional sensors walk
// right over a floor of 50 boxes under a row of one-way platforms, at 60 frames a second.
// - BM_CharacterWorldStep: one frame's World step with the game's contact listener (the
//   characters' sensor bookkeeping, pre-solve filter and ground contacts); budget 2 ms;
// - BM_CharacterWorldStepListenerRatio: the same frames stepped with the listener and with
//   the listener removed, per frame, and their ratio.

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Both counts size the level in pixels: the walkers start between x 40 and 40 + 49 * 50 = 2490,
// and the floor reaches from -32 to 3168, so every start is over ground.
const int kCharacters = 50;
const int kBoxes = 50;
const float kBoxWidth = 64.0f;
const float kFrame = 1.0f / 60.0f;

World* WorldToken()
{
    // Only the address matters: it gives a World pointer that is not null, which the services
    // below check for, and nothing here reads through it.
    static char s_Token;
    return reinterpret_cast<World*>(&s_Token);
}

/// The World and its physics for the objects.
class BenchServices : public GameObjectServices
{
public:
    // The services found at construction are put back by the destructor, so nested instances must
    // end in the reverse order of their making, as locals of one block do.
    explicit BenchServices(WorldPhysics* physics) : m_Physics(physics) { m_Previous = SetGameObjectServices(this); }
    ~BenchServices() override { SetGameObjectServices(m_Previous); }
    World* FindWorldState() override { return WorldToken(); }
    b2World* GetPhysicsWorld(World* world) override { return world ? m_Physics->GetBox2DWorld() : nullptr; }
    int RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                       GameObject** hitObject) override
    {
        PhysicsRayCastResult result;
        // A null World or a miss answers 0 and leaves both outputs as they were; callers may read
        // them only after a 1.
        if (!world || !m_Physics->RayCastDefault(&result, from, delta))
            return 0;
        *hitPoint = result.nearestPoint;
        *hitObject = result.nearestObject;
        return 1;
    }

private:
    WorldPhysics* m_Physics;
    GameObjectServices* m_Previous = nullptr;
};

std::string Filter(const char* category, const char* mask, const char* types)
{
    // The category is a bare bit name and gets its element here, while mask and types must come as
    // finished Bit elements; an empty types string gives an empty list.
    return std::string("<CategoryBits><Bit Type='") + category + "'/></CategoryBits><MaskBits>" + mask +
           "</MaskBits><CollisionTypeBits>" + types + "</CollisionTypeBits>";
}

std::string Box(const char* name, float width, float height, float offsetY, const std::string& filter)
{
    return "<Entity Type='Box' Name='" + std::string(name) + "' Width='" + std::to_string(width) + "' Height='" +
           std::to_string(height) + "' OffsetY='" + std::to_string(offsetY) + "' Density='1'>" + filter + "</Entity>";
}

std::string Circle(const char* name, float x, float y, const std::string& filter)
{
    return "<Entity Type='Circle' Name='" + std::string(name) + "' Radius='4' OffsetX='" + std::to_string(x) +
           "' OffsetY='" + std::to_string(y) + "' Density='1'>" + filter + "</Entity>";
}

/// The level: a floor of boxes, one-way platforms above it and the walking characters.
class Scene
{
public:
    // The services keep a pointer to the physics World, so m_Physics has to be declared, and thus
    // built, before m_Services.
    Scene() : m_Physics(0.0f, -900.0f), m_Services(&m_Physics)
    {
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        // The mask leaves out Character, so walkers pass through one another and their contacts
        // are with the level only.
        const std::string character = Filter("Character", "<Bit Type='Terrain'/><Bit Type='Platform'/>", "");
        const std::string ground =
            Filter("Terrain", "<Bit Type='Character'/><Bit Type='SurfaceSensor'/>", "<Bit Type='Solid'/>");
        const std::string oneWay =
            Filter("Platform", "<Bit Type='Character'/><Bit Type='SurfaceSensor'/>", "<Bit Type='TopSurface'/>");

        m_Definition.reset(new CharacterDefinition());
        TiXmlDocument document;
        // The feet sit on the box's lower edge at y -20 with radius 4, so they reach down to -24.
        // At x -6, 0 and 6 they overlap and span -10 to 10, exactly the box's width. Fixed
        // rotation keeps the walker upright on them.
        document.Parse(("<Params><Physics><Body FixedRotation='true'>" + Box("BodyBox", 20.0f, 40.0f, 0.0f, character) +
                        Circle("FootCircleLeft", -6.0f, -20.0f, character) +
                        Circle("FootCircleCenter", 0.0f, -20.0f, character) +
                        Circle("FootCircleRight", 6.0f, -20.0f, character) + "</Body></Physics></Params>")
                           .c_str());
        m_Definition->GetBody().Read(document.FirstChildElement("Params"));
        m_Definition->m_bRequiresDirectionalSensors = true;

        for (int i = 0; i < kBoxes; ++i)
        {
            // Centres lie one box width apart, so the edges meet without a gap: box 0 covers -32
            // to 32, box 1 covers 32 to 96. The floor's top is at y 10.
            AddStatic(float(i) * kBoxWidth, 0.0f, Box("Floor", kBoxWidth, 20.0f, 0.0f, ground));
            if (i % 3 == 1)
                AddStatic(float(i) * kBoxWidth, 60.0f, Box("Ledge", kBoxWidth * 2.0f, 8.0f, 0.0f, oneWay));
        }
        for (int i = 0; i < kCharacters; ++i)
        {
            GameCharacter* walker = new GameCharacter();
            // Both flags are set before the first strong reference takes the walker; from then on
            // m_Characters holds it.
            walker->m_bManaged = true;
            walker->m_bHeapOwned = true;
            m_Characters.emplace_back(walker);
            walker->SetParent(&m_Layer);
            const float x = 40.0f + float(i) * 50.0f;
            // Four starting heights, 35, 75, 115 and 155: the lowest has its feet at 35 - 24 = 11,
            // just above the floor, while the upper two start above the ledges' top at 64.
            const float y = 35.0f + float(i % 4) * 40.0f;
            walker->Init("Walker", Vector2(x, y), 0.0f, 1, m_Definition.get(), false, nullptr);
            // The body has to be made before the lines below can place it, activate it and set its
            // gravity scale.
            walker->CreateCharacterBody(Vector2(x, y), nullptr);
            const float xy[2] = {x, y};
            walker->SetPosition2D(xy);
            walker->GetBodyNode()->Activate();
            walker->GetBox2DBody()->SetGravityScale(1.0f);
        }
    }

    ~Scene()
    {
        for (KestStrongRef<GameCharacter>& walker : m_Characters)
        {
            // Walkers leave the follower and the layer while the layer, the definitions and the
            // physics World still exist; only then are the references dropped.
            walker->LeaveFollower();
            walker->SetParent(nullptr);
        }
        m_Characters.clear();
        m_Statics.clear();
    }

    /// One frame: every character walks on (wrapping round at the end), then the step.
    double Frame()
    {
        for (KestStrongRef<GameCharacter>& walker : m_Characters)
        {
            const Vector2 v = walker->GetCharacterVelocity();
            // Only the sideways speed is forced; the vertical speed is handed back unchanged so
            // that falling goes on from frame to frame.
            walker->SetVelocity(Vector2(90.0f, v.y), false, true);
            b2Body* body = walker->GetBox2DBody();
            // Body positions are in physics units of 30 pixels. The limit is 48 * 64 = 3072
            // pixels, short of the floor's end at 3168; the second test catches a walker that has
            // dropped more than 200 pixels below zero.
            if (body->GetPosition().x * 30.0f > float(kBoxes - 2) * kBoxWidth || body->GetPosition().y < -200.0f / 30.0f)
            {
                // This point is above the first ledge, which spans x 0 to 128, so a returning
                // walker comes down from above it.
                const float xy[2] = {40.0f, 120.0f};
                walker->SetPosition2D(xy);
            }
            walker->CountDownContacts();
        }
        // The clock starts after the walker loop, so the result holds the World step alone,
        // without the velocity changes and the wrapping.
        const auto start = std::chrono::steady_clock::now();
        m_Physics.Step(kFrame);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    WorldPhysics& GetPhysics() { return m_Physics; }
    /// Characters standing, and sensor sides touching something, over all characters.
    void Count(int* grounded, int* touchingSides)
    {
        *grounded = 0;
        *touchingSides = 0;
        for (KestStrongRef<GameCharacter>& walker : m_Characters)
        {
            *grounded += walker->IsGrounded() ? 1 : 0;
            // Each side counts once however many categories touch it, so a walker adds at most 4
            // and the whole scene at most 200.
            for (int side = 0; side < 4; ++side)
                *touchingSides += walker->GetTouchingCategories(side) != 0 ? 1 : 0;
        }
    }

private:
    void AddStatic(float x, float y, const std::string& entity)
    {
        std::unique_ptr<PhysicsBodyDefinition> definition(new PhysicsBodyDefinition());
        TiXmlDocument document;
        document.Parse(("<Params><Physics><Body>" + entity + "</Body></Physics></Params>").c_str());
        definition->Read(document.FirstChildElement("Params"));
        std::unique_ptr<StaticPhysicsGameObject> object(new StaticPhysicsGameObject());
        definition->CreateBodyInWorld("bench", m_Physics.GetBox2DWorld(), object->GetBodyNode(), object.get(),
                                      Vector2(x, y));
        // Moving the pointers into the vectors leaves the object and its definition at their
        // addresses, so what the body was given stays valid as the vectors grow.
        m_Statics.push_back(std::move(object));
        m_BodyDefinitions.push_back(std::move(definition));
    }

    // Members are destroyed from the last to the first, so bodies and objects go before their
    // definitions, and the physics World goes last.
    WorldPhysics m_Physics;
    BenchServices m_Services;
    KestSceneNode m_Layer;
    std::unique_ptr<CharacterDefinition> m_Definition;
    std::vector<std::unique_ptr<PhysicsBodyDefinition>> m_BodyDefinitions;
    std::vector<std::unique_ptr<StaticPhysicsGameObject>> m_Statics;
    std::vector<KestStrongRef<GameCharacter>> m_Characters;
};

void BM_CharacterWorldStep(benchmark::State& state)
{
    Scene scene;
    // One simulated second, run before the measured loop so that the landing is not part of the
    // result.
    for (int i = 0; i < 60; ++i)
        scene.Frame();  // settled on the ground
    double stepMs = 0.0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        // The benchmark's own time covers the whole frame, walker loop included; step_ms is the
        // figure to hold against the budget.
        stepMs += scene.Frame();
        ++frames;
    }
    state.counters["step_ms"] = frames ? stepMs / double(frames) : 0.0;
    int grounded = 0;
    int touching = 0;
    // A snapshot after the last frame, not an average; it shows whether the walkers really stood
    // and touched things.
    scene.Count(&grounded, &touching);
    state.counters["grounded"] = grounded;
    state.counters["touching_sides"] = touching;
    state.counters["budget_ms"] = 2.0;
}
BENCHMARK(BM_CharacterWorldStep)->Unit(benchmark::kMicrosecond);

void BM_CharacterWorldStepListenerRatio(benchmark::State& state)
{
    double with = 0.0;
    double without = 0.0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        Scene listening;
        Scene silent;
        // Switched off before the first frame, so this scene settles without the listener too.
        silent.GetPhysics().SetContactListenerEnabled(false);
        for (int i = 0; i < 60; ++i)
        {
            listening.Frame();
            silent.Frame();
        }
        for (int i = 0; i < 300; ++i)
        {
            // The two scenes take turns frame by frame, so a change in the machine's load falls on
            // both sums about equally.
            with += listening.Frame();
            without += silent.Frame();
            ++frames;
        }
    }
    state.counters["with_listener_ms"] = frames ? with / double(frames) : 0.0;
    state.counters["without_listener_ms"] = frames ? without / double(frames) : 0.0;
    state.counters["ratio"] = without > 0.0 ? with / without : 0.0;
}
// Three runs of 300 measured frames give 900 frames a side. The reported time also includes
// building and settling both scenes, so the counters carry the comparison.
BENCHMARK(BM_CharacterWorldStepListenerRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
