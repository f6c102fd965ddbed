#pragma once
// Doubles for tests of the game-object managers and the game object system: a definition
// record that counts its reads, a managed test object type that records the messages it
// gets, and an engine fixture whose main file system is a temporary folder the test writes
// definition and scene-graph files into.

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectInfo.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestTestEngine.h"

#include <string>
#include <vector>

/// The definition record of the test types: GameObjectInfo's, counting its reads.
class KestCountingInfo : public GameObjectInfo
{
public:
    int Read(const TiXmlElement* root) override
    {
        ++s_Reads;
        return GameObjectInfo::Read(root);
    }
    static inline int s_Reads = 0;
};

/// A managed game-object type ('tcrt', "TestCrate") that keeps the messages it was sent.
class KestTestCrate : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'c', 'r', 't')
    typedef KestCountingInfo InfoType;

    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("TestCrate");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        m_Messages.push_back(*message);
        m_Senders.push_back(*sender);
        return GameObject::HandleMessage(sender, message);
    }

    /// How often the message arrived.
    int Count(const TypeId& message) const
    {
        int count = 0;
        for (const TypeId& id : m_Messages)
            count += id == message ? 1 : 0;
        return count;
    }

    std::vector<TypeId> m_Messages;
    std::vector<TypeId> m_Senders;
};

/// A second managed type ('tbar', "TestBarrel").
class KestTestBarrel : public KestTestCrate
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'b', 'a', 'r')
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("TestBarrel");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

/// An engine (threading on, the resource tracker, timers) over a temporary folder.
class KestGameObjectFixture : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        RegisterEngineTypes();  // the scene-node types the scene-graph files name
        KestCountingInfo::s_Reads = 0;
    }

    /// A definition file with the "Params" attributes given (as XML attribute text).
    void WriteDefinition(const std::string& name, const std::string& params)
    {
        Write(name, "<Definition><ComponentInfo><Params " + params + "/></ComponentInfo></Definition>");
    }

    /// A scene-graph file whose root holds the parts 'main', 'dest' and 'thit'.
    void WritePartsSceneGraph(const std::string& name)
    {
        Write(name, "<KestXMLNodeFile Version=\"1\">"
                    "<scnn Name=\"main\"><scnn Name=\"body\"/></scnn><scnn Name=\"dest\"/><scnn Name=\"thit\"/>"
                    "</KestXMLNodeFile>");
    }
};
