#pragma once
// A game's particle, emitter and camera-shake systems for tests: the managers, a world camera
// with an orthographic view, and a services table that answers through them. Particles and
// emitters step on engine timer 3 and the engine's frame time, which the tests advance.

#include "KestEngine/Base/Misc/KestEffectsRandom.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/CameraShake/CameraShakeNode.h"
#include "KestGame/Systems/CameraShakeSystem.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/EmitterSystem.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "Support/KestGameObjectTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

/// The services of a game with the three systems, a world camera and optional world bounds.
class ParticleTestServices : public GameObjectServices
{
public:
    ParticleManager* GetParticleManager() override { return m_Particles; }
    KestCamera* GetWorldCamera() override { return m_Camera; }
    int CreateEmitter(const char* tag, const char* path, EmitterHandle* emitter) override
    {
        return m_Emitters ? m_Emitters->BindDefinition(tag, path, emitter) : 0;
    }
    int CreateCameraShake(const char* tag, const char* name, ResourceContainer* node) override
    {
        return m_Shakes ? m_Shakes->BindDefinition(tag, name, node) : 0;
    }
    int IsBoxOnScreen(const Vector3& minimum, const Vector3& maximum) override
    {
        if (!m_bUseCameraForScreen)
            return 1;
        return (maximum.x >= m_ViewLeft && minimum.x <= m_ViewRight && maximum.y >= m_ViewBottom &&
                minimum.y <= m_ViewTop)
                   ? 1
                   : 0;
    }
    int GetLevelWorldBounds(Level* level, float* left, float* right) override
    {
        (void)level;
        if (!m_bHasWorldBounds)
            return 0;
        *left = m_WorldLeft;
        *right = m_WorldRight;
        return 1;
    }
    World* FindWorldState() override { return m_World; }
    float GetWorldTimeFactor(World* world) override
    {
        (void)world;
        return m_TimeFactor;
    }
    int RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                       GameObject** hitObject) override
    {
        m_RayFrom = from;
        m_RayDelta = delta;
        ++m_RayCasts;
        if (!m_RayHitObject)
            return 0;
        (void)world;
        *hitPoint = m_RayHitPoint;
        *hitObject = m_RayHitObject;
        return 1;
    }

    ParticleManager* m_Particles = nullptr;
    EmitterManager* m_Emitters = nullptr;
    CameraShakeManager* m_Shakes = nullptr;
    KestCamera* m_Camera = nullptr;
    bool m_bUseCameraForScreen = false;
    float m_ViewLeft = 0.0f, m_ViewRight = 320.0f, m_ViewBottom = 0.0f, m_ViewTop = 480.0f;
    bool m_bHasWorldBounds = false;
    float m_WorldLeft = 0.0f, m_WorldRight = 0.0f;
    World* m_World = nullptr;
    float m_TimeFactor = 1.0f;
    Vector2 m_RayFrom, m_RayDelta, m_RayHitPoint;
    GameObject* m_RayHitObject = nullptr;
    int m_RayCasts = 0;
};

/// The particle manager, keeping the particles it bound in the order they were made.
class RecordingParticleManager : public ParticleManager
{
public:
    std::vector<ParticleHandle*> m_Made;

protected:
    void AfterBind(GameObject* object) override { m_Made.push_back(static_cast<ParticleHandle*>(object)); }
};

/// An engine over a temporary folder with the three systems installed as the game's.
class ParticleSystemFixture : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        srand(1);
        KestEffectsRandom::Seed(1);
        // The camera looks at x 0..320, y 0..480 from its position at the origin.
        m_Camera = new KestCamera();
        m_Camera->m_bManaged = true;
        m_Camera->m_bHeapOwned = true;
        m_CameraRef.Set(m_Camera);
        m_Camera->SetOrthographic(0.0f, 320.0f, 0.0f, 480.0f);
        m_Services.m_Particles = &m_Particles;
        m_Services.m_Emitters = &m_Emitters;
        m_Services.m_Shakes = &m_Shakes;
        m_Services.m_Camera = m_Camera;
        m_Previous = SetGameObjectServices(&m_Services);
        Write("Graphs/Plain.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\"/></KestXMLNodeFile>");
        Write("Graphs/WithDest.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\"/>"
                                     "<scnn Name=\"dest\"/></KestXMLNodeFile>");
    }
    void BeforeTearDown() override
    {
        m_Particles.ClearInstances();
        SetGameObjectServices(m_Previous);
    }

    /// A particle definition of the scene graph with the given "ParticleInfo" content.
    void WriteParticle(const std::string& name, const std::string& info, const std::string& attributes = "",
                       const std::string& graph = "Graphs/Plain.xml")
    {
        Write(name, "<Definition><ComponentInfo><Params SceneGraphPath=\"" + graph + "\"/></ComponentInfo>"
                    "<ParticleInfo " + attributes + ">" + info + "</ParticleInfo></Definition>");
    }

    /// One frame: the engine's frame time and timer 3 (the particles' and emitters' timer).
    void Step(float seconds)
    {
        m_Engine->SetFrameDeltaTicks(m_Engine->SecondsToTicks(double(seconds)));
        m_Engine->GetTimer(3)->Update(seconds);
    }

    ParticleHandle* Make(const char* path, const Vector2& at = Vector2(100.0f, 100.0f),
                         const Vector2& velocity = Vector2(0.0f, 0.0f))
    {
        return CreateParticle(m_Particles, path, at, velocity, Vector2(0.0f, 0.0f), 0.0f, nullptr, nullptr).Get();
    }

    RecordingParticleManager m_Particles;
    EmitterManager m_Emitters;
    CameraShakeManager m_Shakes;
    KestCamera* m_Camera = nullptr;
    KestStrongRef<KestCamera> m_CameraRef;
    ParticleTestServices m_Services;
    GameObjectServices* m_Previous = nullptr;
};
