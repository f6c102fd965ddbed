#pragma once
// Doubles for tests of the graphics system's draw pass: a resource that is always
// ready, a render node bound to it, a render object that records (and may draw) the
// nodes it is asked to draw, and a visitor that records property names.

#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <string>
#include <vector>

/// A resource without data; its load state is whatever the test sets (ready at first).
/// Made with new and held by a strong reference, it dies with its last holder (as a bound one does).
class KestTestDrawResource : public KestResource<int>
{
public:
    KestTestDrawResource()
    {
        SetLoadState(kResourceLoadReady);
        m_bManaged = true;
        m_bHeapOwned = true;
    }
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override { return 1; }

    uint64_t m_Memory = 0;
};

/// A render node that loads nothing by name; tests bind it to a KestTestDrawResource.
class KestTestRenderNode : public RenderNode
{
public:
    int Load(const char*) override { return 0; }
    /// A name for draw logs.
    std::string m_Label;
};

/// Records every node it is asked to draw, with the matrices it was given.
class KestRecordingRenderObject : public RenderObject
{
public:
    void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) override
    {
        m_Drawn.push_back(static_cast<KestTestRenderNode*>(node)->m_Label);
        m_LastClip = clipMatrix;
        m_LastDraw = drawMatrix;
    }
    std::vector<std::string> m_Drawn;
    Matrix4 m_LastClip;
    Matrix4 m_LastDraw;
};

/// Binds the node to the resource, gives it a render object, a layer and a priority, the
/// box (-half..half) around (x, y, z), and plays it.
inline void KestSetUpDrawNode(KestTestRenderNode& node, KestResourceBase* resource, RenderObject* renderObject,
                              const char* label, uint32_t layer, int32_t priority, float x = 0.0f, float y = 0.0f,
                              float z = 1.0f, float half = 1.0f)
{
    node.m_Label = label;
    resource->Bind(&node, "test");
    node.SetRenderObject(renderObject);
    node.SetPosition(x, y, z);
    node.SetBounds(Vector3(-half, -half, -half), Vector3(half, half, half));
    node.SetLayerAndPriority(layer, priority);
    node.Play();
}

/// Records the names (and read-only flags) of the properties visited.
class KestPropertyNameVisitor : public PropertyVisitor
{
public:
    bool IsReading() override { return m_bReading; }
    bool IsReadingBinary() override { return false; }
    void VisitCString(const TypeId* id, const char* name, const char*, char*) override { Add(id, name); }
    void VisitString(const TypeId* id, const char* name, const char*, KestString*) override { Add(id, name); }
    void VisitBool(const TypeId* id, const char* name, const char*, bool* value, bool defaultValue,
                   bool readOnly) override
    {
        Add(id, std::string(name) + (readOnly ? " (ro)" : ""));
        m_BoolDefaultsMatch = m_BoolDefaultsMatch && (defaultValue == *value);
        if (m_bReading)
            *value = !*value;
    }
    void VisitInt8(const TypeId* id, const char* name, const char*, int8_t*, int8_t, int8_t, int8_t, int8_t) override
    {
        Add(id, name);
    }
    void VisitUInt8(const TypeId* id, const char* name, const char*, uint8_t*, uint8_t, uint8_t, uint8_t,
                    uint8_t) override
    {
        Add(id, name);
    }
    void VisitInt32(const TypeId* id, const char* name, const char*, int32_t*, int32_t, int32_t, int32_t,
                    int32_t) override
    {
        Add(id, name);
    }
    void VisitUInt32(const TypeId* id, const char* name, const char*, uint32_t*, uint32_t, uint32_t, uint32_t,
                     uint32_t) override
    {
        Add(id, name);
    }
    void VisitInt64(const TypeId* id, const char* name, const char*, int64_t*, int64_t, int64_t, int64_t,
                    int64_t) override
    {
        Add(id, name);
    }
    void VisitUInt64(const TypeId* id, const char* name, const char*, uint64_t*, uint64_t, uint64_t, uint64_t,
                     uint64_t) override
    {
        Add(id, name);
    }
    void VisitFloat(const TypeId* id, const char* name, const char*, float*, float, float, float, float) override
    {
        Add(id, name);
    }
    void VisitByteCount(const TypeId* id, const char* name, const char*, uint64_t*, uint64_t, uint64_t, uint64_t,
                        uint64_t) override
    {
        Add(id, name);
    }
    void VisitTime(const TypeId* id, const char* name, const char*, int64_t*, int64_t, int64_t, int64_t) override
    {
        Add(id, name);
    }
    void VisitChildNode(const char* elementName, KestNode* node) override
    {
        m_Names.push_back(std::string("child ") + elementName);
        m_Children.push_back(node);
    }
    void VisitReadOnlyCString(const TypeId* id, const char* name, const char*, const char* value) override
    {
        Add(id, std::string(name) + " = " + (value ? value : ""));
    }
    void VisitReadOnlyTime(const TypeId* id, const char* name, const char*, const int64_t*) override { Add(id, name); }
    void VisitReadOnlyByteCount(const TypeId* id, const char* name, const char*, const uint64_t*) override
    {
        Add(id, name);
    }

    std::vector<std::string> m_Names;
    std::vector<TypeId> m_Ids;
    std::vector<KestNode*> m_Children;
    bool m_BoolDefaultsMatch = true;
    /// When set, every bool visited is flipped (as a reader would write it).
    bool m_bReading = false;

private:
    void Add(const TypeId* id, const std::string& name)
    {
        m_Names.push_back(name);
        m_Ids.push_back(id ? *id : TypeId());
    }
};
