#pragma once
// Nodes, property visitors and node-type registries.
//
// [SECTION] KestNode: the base of every data-driven engine object
// [SECTION] PropertyVisitor: the one road by which node data moves
// [SECTION] NodeTypeRegistry and node factories: creating nodes by type id
// [SECTION] NodeCast: checked casts by exact type id
//
// A node class lists its persistent properties once, in VisitProperties, in a fixed
// order; readers, writers, the documentation and the debug menu all follow that order.

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestRefCounted.h"
#include "KestEngine/Base/Misc/KestTypeId.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>

class KestString;
class PropertyVisitor;

#define KEST_NODE_STR2(x) #x
#define KEST_NODE_STR(x) KEST_NODE_STR2(x)
/// Allocation tag naming the creating source file and line, as text.
#define KEST_ALLOC_TAG __FILE__ "(" KEST_NODE_STR(__LINE__) ")"

/// Declares a node class's static type id {FourCC, 0} and its GetType.
#define KEST_DECLARE_NODE_TYPE(c0, c1, c2, c3)                                                                         \
    static const TypeId* StaticType()                                                                                  \
    {                                                                                                                  \
        static const TypeId s_Type(c0, c1, c2, c3);                                                                    \
        return &s_Type;                                                                                                \
    }                                                                                                                  \
    const TypeId* GetType() const override { return StaticType(); }

// ---------------------------------------------------------------------------
// [SECTION] KestNode
// ---------------------------------------------------------------------------

/// Reference-counted engine object with a weak listener, a name id and its properties.
class KestNode : public RefCounted
{
public:
    KestNode() {}
    /// Releases the listener.
    ~KestNode() override;

    /// The class's static type id ('node' here).
    static const TypeId* StaticType()
    {
        static const TypeId s_Type('n', 'o', 'd', 'e');
        return &s_Type;
    }
    /// The type id of the object's own class.
    virtual const TypeId* GetType() const { return StaticType(); }
    /// Presents every persistent property to the visitor in a fixed order; none here.
    virtual void VisitProperties(PropertyVisitor* visitor) { (void)visitor; }

    /// Points the weak listener at the given object (null clears it).
    void SetListener(RefCounted* listener);
    /// The listener, or null (also once the listener has been destroyed).
    RefCounted* GetListener() const { return m_Listener.object; }

    const TypeId& GetName() const { return m_Name; }
    void SetName(const TypeId& name) { m_Name = name; }

protected:
    RefHolder m_Listener;  // weak
    TypeId m_Name;
};

// ---------------------------------------------------------------------------
// [SECTION] PropertyVisitor
// ---------------------------------------------------------------------------

/// Visits node properties. Each value call gets the property's FourCC id, name and
/// description, the member's address, and its default, minimum, maximum and step
/// (step 0: the debug menu may not edit it). Readers overwrite the member, writers read it.
class PropertyVisitor : public KestNode
{
public:
    /// True for visitors that fill properties.
    virtual bool IsReading() = 0;
    /// True only for the binary node reader.
    virtual bool IsReadingBinary() = 0;

    /// A caller's character buffer.
    virtual void VisitCString(const TypeId* id, const char* name, const char* description, char* value) = 0;
    virtual void VisitString(const TypeId* id, const char* name, const char* description, KestString* value) = 0;
    /// readOnly: the debug menu may not change it.
    virtual void VisitBool(const TypeId* id, const char* name, const char* description, bool* value,
                           bool defaultValue, bool readOnly) = 0;
    virtual void VisitInt8(const TypeId* id, const char* name, const char* description, int8_t* value,
                           int8_t defaultValue, int8_t minimum, int8_t maximum, int8_t step) = 0;
    virtual void VisitUInt8(const TypeId* id, const char* name, const char* description, uint8_t* value,
                            uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t step) = 0;
    virtual void VisitInt32(const TypeId* id, const char* name, const char* description, int32_t* value,
                            int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t step) = 0;
    virtual void VisitUInt32(const TypeId* id, const char* name, const char* description, uint32_t* value,
                             uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t step) = 0;
    virtual void VisitInt64(const TypeId* id, const char* name, const char* description, int64_t* value,
                            int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t step) = 0;
    virtual void VisitUInt64(const TypeId* id, const char* name, const char* description, uint64_t* value,
                             uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) = 0;
    virtual void VisitFloat(const TypeId* id, const char* name, const char* description, float* value,
                            float defaultValue, float minimum, float maximum, float step) = 0;
    /// A 64-bit byte count.
    virtual void VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                                uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step) = 0;
    /// 64-bit clock ticks; no step.
    virtual void VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                           int64_t defaultValue, int64_t minimum, int64_t maximum) = 0;
    /// A child element; node is null when a reader is to create it.
    virtual void VisitChildNode(const char* elementName, KestNode* node) = 0;
    /// Shown and written, never read back.
    virtual void VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                                      const char* value) = 0;
    virtual void VisitReadOnlyTime(const TypeId* id, const char* name, const char* description,
                                   const int64_t* value) = 0;
    virtual void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                        const uint64_t* value) = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] NodeTypeRegistry and node factories
// ---------------------------------------------------------------------------

/// Creates nodes of one class deriving from Base.
template <class Base>
class NodeFactoryBase
{
public:
    virtual ~NodeFactoryBase() {}
    /// Constructs a node in memory (at least GetNodeSize() bytes, suitably aligned) or, when
    /// memory is null, on the heap; managed is set, heap-owned exactly when it allocated.
    /// The tag names the caller's source line; it is not used.
    virtual Base* Create(const char* tag, void* memory) = 0;
    /// Bytes a caller's memory must offer.
    virtual size_t GetNodeSize() const = 0;
};

/// The factory of class T (default-constructible, deriving from Base).
template <class T, class Base = KestNode>
class NodeFactory : public NodeFactoryBase<Base>
{
public:
    Base* Create(const char* tag, void* memory) override
    {
        (void)tag;
        T* node = memory ? new (memory) T() : new T();
        node->m_bManaged = true;
        node->m_bHeapOwned = (memory == nullptr);
        return node;
    }
    size_t GetNodeSize() const override { return sizeof(T); }
};

/// One registry per base class, mapping type ids to factories. Filled by explicit
/// registration functions at start-up and only read afterwards, so it takes no lock.
template <class Base>
class NodeTypeRegistry
{
public:
    typedef std::map<TypeId, NodeFactoryBase<Base>*> FactoryMap;

    virtual ~NodeTypeRegistry() {}

    /// The registry of Base, built on first use.
    static NodeTypeRegistry& Instance()
    {
        static NodeTypeRegistry s_Instance;
        return s_Instance;
    }

    /// Adds the factory under the id; a taken id logs an error and keeps the first factory.
    bool Register(NodeFactoryBase<Base>* factory, const TypeId& id)
    {
        if (!factory)
        {
            LogError("NodeTypeRegistry::Register: no factory given");
            return false;
        }
        if (!m_Factories.insert(typename FactoryMap::value_type(id, factory)).second)
        {
            LogError("ERROR: Attempting to register a node type with the name of an existing node!");
            return false;
        }
        return true;
    }

    /// A new node of the registered type, in memory when given; null for an unknown id.
    Base* Create(const char* tag, const TypeId& id, void* memory = nullptr) const
    {
        NodeFactoryBase<Base>* factory = Find(id);
        return factory ? factory->Create(tag, memory) : nullptr;
    }

    /// The factory registered under the id, or null.
    NodeFactoryBase<Base>* Find(const TypeId& id) const
    {
        typename FactoryMap::const_iterator found = m_Factories.find(id);
        return found == m_Factories.end() ? nullptr : found->second;
    }

    /// Every registration, in id order (for the parameter documentation).
    const FactoryMap& GetFactories() const { return m_Factories; }

private:
    NodeTypeRegistry() {}
    NodeTypeRegistry(const NodeTypeRegistry&) = delete;
    NodeTypeRegistry& operator=(const NodeTypeRegistry&) = delete;

    FactoryMap m_Factories;
};

/// Registers class T under its static type id in the registry of Base, with the class's
/// one factory object. Call from a start-up registration function, never from a static
/// initialiser (a static library drops unreferenced initialisers).
template <class T, class Base = KestNode>
bool RegisterNodeType()
{
    static NodeFactory<T, Base> s_Factory;
    return NodeTypeRegistry<Base>::Instance().Register(&s_Factory, *T::StaticType());
}

/// The same under an explicit id (ids that differ only in extra are different keys).
template <class T, class Base = KestNode>
bool RegisterNodeType(const TypeId& id)
{
    static NodeFactory<T, Base> s_Factory;
    return NodeTypeRegistry<Base>::Instance().Register(&s_Factory, id);
}

// ---------------------------------------------------------------------------
// [SECTION] NodeCast
// ---------------------------------------------------------------------------

/// The node as a T when both words of its type id equal T's static id; never a derived type.
template <class T>
T* NodeCast(KestNode* node)
{
    if (!node || *node->GetType() != *T::StaticType())
        return nullptr;
    return static_cast<T*>(node);
}

template <class T>
const T* NodeCast(const KestNode* node)
{
    if (!node || *node->GetType() != *T::StaticType())
        return nullptr;
    return static_cast<const T*>(node);
}
