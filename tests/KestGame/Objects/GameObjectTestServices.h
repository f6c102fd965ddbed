#pragma once
// Doubles for the game-object tests: a services table whose answers the test sets and whose
// calls it reads back, a definition resource that binds objects the way their manager does,
// and small scene-graph helpers.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"

#include <box2d/box2d.h>
#include <tinyxml.h>

#include <string>
#include <vector>

/// A World pointer for tests: the objects only pass it back to the services table.
inline World* TestWorldToken()
{
    static char s_Token;
    return reinterpret_cast<World*>(&s_Token);
}

/// The services table of the tests: installed for its lifetime.
class TestGameObjectServices : public GameObjectServices
{
public:
    struct Event
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> pairs;
    };

    TestGameObjectServices() { m_Previous = SetGameObjectServices(this); }
    ~TestGameObjectServices() override { SetGameObjectServices(m_Previous); }

    World* FindWorldState() override { return m_World; }
    GameObject* GetPlayerCharacter() override { return m_Player; }
    int IsNotLeftOfScreen(GameObject*, const float*) override { return m_bOnScreen ? 1 : 0; }
    int IsNodeOnScreen(GameObject*, const float*) override { return m_bOnScreen ? 1 : 0; }
    int IsBoxOnScreen(const Vector3&, const Vector3&) override { return m_bOnScreen ? 1 : 0; }
    int UseTakeHitVolumes() override { return m_bUseTakeHitVolumes ? 1 : 0; }
    void ReportObjectDestroyed(uint32_t typeNameHash) override { m_Destroyed.push_back(typeNameHash); }
    Level* GetCurrentLevel() override { return m_Level; }
    /// Makes the empty level the current one.
    void UseEmptyLevel() { m_Level = &m_EmptyLevel; }
    void GetLevelIndices(int32_t* themeIndex, int32_t* levelIndex) override
    {
        *themeIndex = m_Theme;
        *levelIndex = m_LevelIndex;
    }
    int GetScaleForWorldPosY(Level* level, float, float, float, float* scale) override
    {
        if (!level)
            return 0;
        *scale = m_DepthScale;
        return 1;
    }
    b2World* GetPhysicsWorld(World* world) override { return world && world == m_World ? m_Physics : nullptr; }
    /// The real overlap test of the fixture's shape with the circle (pixels).
    int FixtureOverlapsCircle(World* world, KestPhysicsFixture* fixture, const Vector2& centre, float radius) override
    {
        if (!world || !fixture || !fixture->GetFixture())
            return 0;
        b2CircleShape circle;
        circle.m_radius = radius / kPhysicsPixelsPerMetre;
        b2Transform at;
        at.Set(b2Vec2(centre.x / kPhysicsPixelsPerMetre, centre.y / kPhysicsPixelsPerMetre), 0.0f);
        b2Fixture* f = fixture->GetFixture();
        return b2TestOverlap(f->GetShape(), 0, &circle, 0, f->GetBody()->GetTransform(), at) ? 1 : 0;
    }
    void LogAnalyticsEvent(const char* name, const char* const* keys, const char* const* values, int count) override
    {
        Event event;
        event.name = name;
        for (int i = 0; i < count; ++i)
            event.pairs.emplace_back(keys[i], values[i]);
        m_Events.push_back(event);
    }

    World* m_World = nullptr;
    b2World* m_Physics = nullptr;
    Level* m_Level = nullptr;
    /// A level with nothing loaded and no HUD, for objects that only need to be in a level.
    Level m_EmptyLevel;
    GameObject* m_Player = nullptr;
    bool m_bOnScreen = true;
    bool m_bUseTakeHitVolumes = false;
    int32_t m_Theme = -1;
    int32_t m_LevelIndex = -1;
    float m_DepthScale = 1.0f;
    std::vector<Event> m_Events;
    std::vector<uint32_t> m_Destroyed;

private:
    GameObjectServices* m_Previous = nullptr;
};

/// One definition record as a resource; Bind hangs a copy of the prototype under the object
/// the way the type's manager does. Made with new: the bound objects own it.
template <class Info>
class TestDefinition : public KestResource<Info>
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override { return 1; }

    /// Reads the record from a definition document's text.
    void ReadXml(const char* text)
    {
        TiXmlDocument document;
        document.Parse(text);
        this->m_Info.Read(document.FirstChildElement("Definition"));
    }

    int Bind(ResourceContainer* handle, const char* tag) override
    {
        KestResource<Info>::Bind(handle, tag);
        GameObject* object = static_cast<GameObject*>(handle);
        KestSceneNode* prototype = this->m_Info.GetPrototype();
        if (prototype->GetChildCount() > 0)
        {
            KestStrongRef<KestSceneNode> copy = prototype->Copy();
            object->SetSceneGraphRoot(copy.Get());
            object->BindSceneGraph();
            copy->SetParent(object);
        }
        return 1;
    }

private:
    uint64_t m_Memory = 0;
};

/// A heap node of type T named name under parent (the parent's child list owns it).
template <class T = KestSceneNode>
T* AddTestNode(KestSceneNode* parent, const char* name)
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    TypeId id;
    id.FourCCFromString(name);
    node->SetName(id);
    node->SetParent(parent);
    return node;
}

/// Builds the usual prototype: 'main', 'dest' > 'fx', 'thit' > 'a', 'b'.
inline void BuildTestPrototype(KestSceneNode* prototype)
{
    AddTestNode(prototype, "main");
    AddTestNode(AddTestNode(prototype, "dest"), "fx");
    KestSceneNode* takeHit = AddTestNode(prototype, "thit");
    AddTestNode(takeHit, "a");
    AddTestNode(takeHit, "b");
}
