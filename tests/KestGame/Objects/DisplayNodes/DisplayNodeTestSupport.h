#pragma once
// A fixture for the display and transition node tests: an engine whose graphics system
// gives out default primitives (unless told to refuse), the game's node types registered,
// the raw frame time under the test's control and a 'time' message to send.

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestGame/KestGameRegistration.h"
#include "Support/KestGameObjectTestSupport.h"

#include <cstdint>

/// A primitive resource that is ready once built.
class KestReadyPrimitive : public KestPrimitiveResource
{
public:
    int BuildData(int) override
    {
        SetLoadState(kResourceLoadReady);
        return 1;
    }
};

/// Test graphics that create the default primitive, or refuse it when told.
class KestNodeTestGraphics : public KestTestGraphics
{
public:
    int CreateDefaultPrimitive(const char* tag, ResourceContainer* handle) override
    {
        ++m_PrimitiveRequests;
        if (m_bRefusePrimitive)
            return KestTestGraphics::CreateDefaultPrimitive(tag, handle);
        return m_Primitives.CreateObject(tag, kDefaultPrimitiveName, handle) ? 1 : 0;
    }

    bool m_bRefusePrimitive = false;
    int m_PrimitiveRequests = 0;
    GameObjectResourceManager<KestReadyPrimitive> m_Primitives{"PrimitiveManager", KestResourceManager::kKeyName};
};

class KestDisplayNodeFixture : public KestEngineFixture<KestNodeTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        RegisterEngineTypes();
        RegisterGameTypes();
    }

    /// The raw frame time every node reads (the engine's last frame delta).
    void SetFrame(double seconds) { m_Engine->SetFrameDeltaTicks(int64_t(seconds * 1e9 + 0.5)); }

    /// Sends 'time' to the node as its timer would.
    static int Tick(KestNode& node)
    {
        static const TypeId time('t', 'i', 'm', 'e'), sender('t', 'e', 's', 't');
        return node.HandleMessage(&sender, &time);
    }
    static int Send(KestNode& node, const char (&message)[5])
    {
        static const TypeId sender('t', 'e', 's', 't');
        const TypeId id(message);
        return node.HandleMessage(&sender, &id);
    }

    /// A node of the type, created through the node registry as a node file would.
    template <class T>
    KestStrongRef<T> Make()
    {
        KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *T::StaticType());
        return KestStrongRef<T>(NodeCast<T>(node));
    }

    /// Reads a one-node XML node file into a fresh root; answers the root's first child as T.
    template <class T>
    T* Load(KestSceneNode& root, const std::string& name, const std::string& xml)
    {
        Write(name, "<KestXMLNodeFile Version=\"1\">" + xml + "</KestXMLNodeFile>");
        if (root.LoadXml(name.c_str()) != 1)
            return nullptr;
        return NodeCast<T>(root.GetChild(root.GetChildCount() - 1));
    }
};
