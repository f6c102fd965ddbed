#pragma once
// What the benchmarks share: an engine on the Linux platform pieces with a fresh folder under
// /tmp as bundle and documents root, a renderer-less graphics, frames of a fixed length, a
// silent log, the node-file and text writers; and for the enemy scenes a physics World seen
// through the object services, a static floor and the enemy behaviours.

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Enemy/EnemyBehaviours.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// The engine
// ---------------------------------------------------------------------------

class BenchQuietSink : public EngineLogSink
{
public:
    int Write(const char*, int) override { return 1; }
};

/// Graphics without a renderer, of a fixed screen size.
class BenchGraphics : public KestGraphics
{
public:
    BenchGraphics(int width, int height) : m_Width(width), m_Height(height) {}
    void OnLastStrongRelease() override {}
    int Update(float) override { return 1; }
    int ReleaseTextures() override { return 1; }
    int DumpTextureUsage() override { return 1; }
    int GetScreenWidth(int) override { return m_Width; }
    int GetScreenHeight(int) override { return m_Height; }

private:
    int m_Width;
    int m_Height;
};

/// An engine whose frames are 1/32 s long whatever the wall clock says.
class BenchEngine : public EngineCore
{
public:
    BenchEngine(KestGraphics* graphics, KestFileSystem* files, KestFileSystem* memory, LinuxThreadFactories* threads)
        : EngineCore(nullptr, graphics, nullptr, files, &m_Clock, nullptr, nullptr, threads, memory, nullptr, nullptr,
                     nullptr, nullptr)
    {
        m_Clock.Init();
    }
    void OnLastStrongRelease() override {}
    bool Init(int width, int height) override { return EngineCore::Init(width, height); }
    bool Tick() override
    {
        m_FrameDeltaTicks = SecondsToTicks(1.0 / 32.0);
        BeginFrame();
        return true;
    }

    LinuxClock m_Clock;
};

/// The platform pieces and the engine, installed; a new folder /tmp/<name>.XXXXXX (/tmp itself
/// when none can be made) is the bundle and documents root, and the folder goes with the
/// platform.
class BenchPlatform
{
public:
    explicit BenchPlatform(const char* name, int screenWidth = 480, int screenHeight = 320)
        : graphics(screenWidth, screenHeight)
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        memory.Init();
        SetMemFileSystem(&memory);
        std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
        m_bMadeRoot = mkdtemp(&pattern[0]) != nullptr;
        root = m_bMadeRoot ? pattern : "/tmp";
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        engine.reset(new BenchEngine(&graphics, &files, &memory, &factories));
    }
    ~BenchPlatform()
    {
        if (m_bMadeRoot)
            std::system(("rm -rf '" + root + "'").c_str());
    }

    /// A running engine with a silent log (Init seeds the random generators from the clock)
    /// and the engine's and the framework's types registered.
    void Start()
    {
        SetLogSink(&sink);
        engine->Init(0, 0);
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
    }
    /// The folders, relative to the root; false when one could not be made.
    bool MakeFolders(const std::vector<std::string>& folders) const
    {
        std::string command = "mkdir -p";
        for (const std::string& folder : folders)
            command += " '" + root + "/" + folder + "'";
        return std::system(command.c_str()) == 0;
    }

    BenchQuietSink sink;
    LinuxThreadFactories factories;
    IPhoneFileSystem files;
    MemFileSystem memory;
    BenchGraphics graphics;
    std::unique_ptr<BenchEngine> engine;
    std::string root;

private:
    bool m_bMadeRoot;
};

/// A game of the class with settings of its own installed while it lives and its HUD camera
/// on a 480 x 320 screen.
template <class Game>
struct BenchGameHost
{
    BenchGameHost()
    {
        previous = SetGameSettings(&settings);
        game.reset(new Game());
        game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    }
    ~BenchGameHost()
    {
        game->RemoveAllStates();
        game.reset();
        SetGameSettings(previous);
    }
    /// n frames of the engine, each followed by the state list's update.
    void Frames(EngineCore* engine, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            engine->Tick();
            game->UpdateStates();
        }
    }

    GameSettings settings;
    GameSettings* previous = nullptr;
    std::unique_ptr<Game> game;
};

inline bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

inline std::string NodeFile(const std::string& elements)
{
    return "<KestXMLNodeFile Version=\"1\">" + elements + "</KestXMLNodeFile>";
}

// ---------------------------------------------------------------------------
// The enemy scenes
// ---------------------------------------------------------------------------

/// What the scenes pass for the World: their services answer for it; nothing reads it.
inline World* WorldToken()
{
    static char s_Token;
    return reinterpret_cast<World*>(&s_Token);
}

/// The object services of a scene without a World state: its physics World, its player and a
/// count of the rays cast.
class BenchPhysicsServices : public GameObjectServices
{
public:
    explicit BenchPhysicsServices(WorldPhysics* physics) : m_Physics(physics)
    {
        m_Previous = SetGameObjectServices(this);
    }
    ~BenchPhysicsServices() override { SetGameObjectServices(m_Previous); }
    World* FindWorldState() override { return WorldToken(); }
    GameObject* GetPlayerCharacter() override { return m_Player; }
    b2World* GetPhysicsWorld(World* world) override { return world ? m_Physics->GetBox2DWorld() : nullptr; }
    int RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                       GameObject** hitObject) override
    {
        ++m_Rays;
        PhysicsRayCastResult result;
        if (!world || !m_Physics->RayCastDefault(&result, from, delta))
            return 0;
        *hitPoint = result.nearestPoint;
        *hitObject = result.nearestObject;
        return 1;
    }

    GameObject* m_Player = nullptr;
    int64_t m_Rays = 0;

protected:
    WorldPhysics* m_Physics;

private:
    GameObjectServices* m_Previous = nullptr;
};

/// The filters of a character's body and of the terrain.
const char kBenchCharacterFilter[] = "<CategoryBits><Bit Type='Character'/></CategoryBits>"
                                     "<MaskBits><Bit Type='Terrain'/></MaskBits>";
const char kBenchTerrainFilter[] = "<CategoryBits><Bit Type='Terrain'/></CategoryBits>"
                                   "<MaskBits><Bit Type='Character'/></MaskBits>"
                                   "<CollisionTypeBits><Bit Type='Solid'/></CollisionTypeBits>";

/// A static floor block whose definition the scene keeps.
class BenchFloorDefinition : public KestResource<PhysicsGameObjectInfo>
{
public:
    /// A solid block width x 20.
    explicit BenchFloorDefinition(int width)
    {
        TiXmlDocument document;
        document.Parse(("<Definition><Physics><Body><Entity Type='Box' Name='Block' Width='" + std::to_string(width) +
                        "' Height='20'>" + kBenchTerrainFilter + "</Entity></Body></Physics></Definition>")
                           .c_str());
        m_Info.Read(document.FirstChildElement("Definition"));
    }
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override { return 1; }

private:
    uint64_t m_Memory = 0;
};

/// The floor of the definition (made with the same width) under layer, its left end at x 0 and
/// its middle at y 0, in the physics World; holder keeps it.
inline void MakeBenchFloor(BenchFloorDefinition* definition, int width, KestSceneNode* layer,
                           KestStrongRef<PhysicsGameObject>* holder)
{
    StaticPhysicsGameObject* floor = new StaticPhysicsGameObject();
    floor->m_bManaged = true;
    floor->m_bHeapOwned = true;
    holder->Set(floor);
    floor->SetParent(layer);
    floor->SetPosition(0.5f * float(width), 0.0f);
    floor->SetDimensions(width, 20);
    definition->Bind(floor, "bench");
    floor->Refresh(WorldToken(), nullptr);
    floor->OnLevelEnter(WorldToken(), nullptr);
}

/// The engine's types, the physics type names and the enemy behaviours, registered once.
inline void RegisterEnemyBenchTypes()
{
    if (!AreEngineTypesRegistered())
        RegisterEngineTypes();
    RegisterPhysicsTypeNames();
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        RegisterBehaviourTypes(kEnemyBehaviours);
    }
}
