#pragma once
// Doubles for tests of resource managers, resource containers and render nodes: a
// resource kind that counts its loads and destructions, handles that load through a
// manager the test names, and a property visitor that writes into (or reads from) a
// map of texts.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// The info record of the test kind.
struct KestTestInfo
{
    int value = 7;
};

/// A resource kind whose load costs a chosen number of bytes; names starting "fail" fail.
class KestTestResource : public KestResource<KestTestInfo>
{
public:
    KestTestResource() { ++s_Created; }
    ~KestTestResource() override { ++s_Destroyed; }

    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char* tag, const char* name, int mode) override
    {
        (void)tag;
        m_LastMode = mode;
        ++s_Loads;
        if (s_OnLoad)
            s_OnLoad();
        int delay = s_LoadDelayMicroseconds.load();
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
        if (name && std::strncmp(name, "fail", 4) == 0)
            return 0;
        m_Memory = CostOf(name ? name : "");
        SetLoadState(kResourceLoadReady);
        return 1;
    }
    int LoadFromMemory(const char* tag, const void* address, int size, int mode) override
    {
        (void)tag;
        (void)address;
        (void)mode;
        ++s_Loads;
        m_Memory = uint64_t(size);
        return 1;
    }
    int Play(ResourceContainer* handle) override
    {
        (void)handle;
        return m_PlayAnswer;
    }
    int Pause(ResourceContainer* handle) override
    {
        (void)handle;
        return m_PauseAnswer;
    }
    void Stop(ResourceContainer* handle) override
    {
        ++m_Stops;
        KestResource<KestTestInfo>::Stop(handle);
    }
    void OnLastStrongRelease() override
    {
        if (s_OnLastRelease)
            s_OnLastRelease(this);
        KestResource<KestTestInfo>::OnLastStrongRelease();
    }

    /// Bytes a load of the name costs: the chosen figure, else 100.
    static uint64_t CostOf(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(CostMutex());
        std::map<std::string, uint64_t>::const_iterator found = Costs().find(name);
        return found == Costs().end() ? 100 : found->second;
    }
    static void SetCost(const std::string& name, uint64_t bytes)
    {
        std::lock_guard<std::mutex> lock(CostMutex());
        Costs()[name] = bytes;
    }
    static void ResetCounters()
    {
        s_Loads = 0;
        s_Created = 0;
        s_Destroyed = 0;
        s_LoadDelayMicroseconds = 0;
        s_OnLoad = nullptr;
        s_OnLastRelease = nullptr;
        std::lock_guard<std::mutex> lock(CostMutex());
        Costs().clear();
    }

    uint64_t m_Memory = 0;
    int m_PlayAnswer = 1;
    int m_PauseAnswer = 1;
    std::atomic<int> m_Stops{0};  // handles on several threads stop at once
    int m_LastMode = -1;

    static inline std::atomic<int> s_Loads{0};
    static inline std::atomic<int> s_Created{0};
    static inline std::atomic<int> s_Destroyed{0};
    static inline std::atomic<int> s_LoadDelayMicroseconds{0};
    /// Called by every load from a name (single-threaded tests only).
    static inline std::function<void()> s_OnLoad;
    /// Called at the start of a last strong release, before the resource leaves its manager
    /// (single-threaded tests only).
    static inline std::function<void(KestTestResource*)> s_OnLastRelease;

private:
    static std::mutex& CostMutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::map<std::string, uint64_t>& Costs()
    {
        static std::map<std::string, uint64_t> s_Costs;
        return s_Costs;
    }
};

typedef GameObjectResourceManager<KestTestResource> KestTestResourceManager;

/// The manager the test handles load through (set by the test).
inline KestTestResourceManager*& KestTestHandleManager()
{
    static KestTestResourceManager* s_Manager = nullptr;
    return s_Manager;
}

/// A resource container that keeps its resource's info record and loads through the test manager.
class KestTestHandle : public ResourceContainer, public IResourceInfoAccess
{
public:
    int Load(const char* name) override
    {
        ++m_Loads;
        m_LastLoadName = name ? name : "";
        KestTestResourceManager* manager = KestTestHandleManager();
        return manager ? manager->CreateObject(KEST_ALLOC_TAG, name, this) : 0;
    }
    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return &m_Info; }
    void SetInfo(void* info) override { m_Info = info; }

    void* m_Info = nullptr;
    int m_Loads = 0;
    std::string m_LastLoadName;
};

/// A render node that loads through the test manager.
class KestTestRenderHandle : public RenderNode
{
public:
    int Load(const char* name) override
    {
        ++m_Loads;
        KestTestResourceManager* manager = KestTestHandleManager();
        return manager ? manager->CreateObject(KEST_ALLOC_TAG, name, this) : 0;
    }
    int m_Loads = 0;
};

/// Writes every property into a map of texts (writing), or reads from one (reading): a name
/// missing from the map leaves the member as it is. Child nodes are listed by name.
class KestMapVisitor : public PropertyVisitor
{
public:
    explicit KestMapVisitor(bool reading = false) : m_bReading(reading) {}

    bool IsReading() override { return m_bReading; }
    bool IsReadingBinary() override { return false; }

    void VisitCString(const TypeId*, const char* name, const char*, char* value) override
    {
        if (Read(name))
            std::snprintf(value, 256, "%s", m_Values[name].c_str());
        else
            Write(name, value);
    }
    void VisitString(const TypeId*, const char* name, const char*, KestString* value) override
    {
        if (Read(name))
            value->Assign(m_Values[name].c_str());
        else
            Write(name, value->CStr());
    }
    void VisitBool(const TypeId*, const char* name, const char*, bool* value, bool, bool) override
    {
        Number(name, value);
    }
    void VisitInt8(const TypeId*, const char* name, const char*, int8_t* value, int8_t, int8_t, int8_t, int8_t) override
    {
        Number(name, value);
    }
    void VisitUInt8(const TypeId*, const char* name, const char*, uint8_t* value, uint8_t, uint8_t, uint8_t,
                    uint8_t) override
    {
        Number(name, value);
    }
    void VisitInt32(const TypeId*, const char* name, const char*, int32_t* value, int32_t, int32_t, int32_t,
                    int32_t) override
    {
        Number(name, value);
    }
    void VisitUInt32(const TypeId*, const char* name, const char*, uint32_t* value, uint32_t, uint32_t, uint32_t,
                     uint32_t) override
    {
        Number(name, value);
    }
    void VisitInt64(const TypeId*, const char* name, const char*, int64_t* value, int64_t, int64_t, int64_t,
                    int64_t) override
    {
        Number(name, value);
    }
    void VisitUInt64(const TypeId*, const char* name, const char*, uint64_t* value, uint64_t, uint64_t, uint64_t,
                     uint64_t) override
    {
        Number(name, value);
    }
    void VisitFloat(const TypeId*, const char* name, const char*, float* value, float, float, float, float) override
    {
        if (Read(name))
            *value = std::stof(m_Values[name]);
        else
            Write(name, std::to_string(*value));
    }
    void VisitByteCount(const TypeId*, const char* name, const char*, uint64_t* value, uint64_t, uint64_t, uint64_t,
                        uint64_t) override
    {
        Number(name, value);
    }
    void VisitTime(const TypeId*, const char* name, const char*, int64_t* value, int64_t, int64_t, int64_t) override
    {
        Number(name, value);
    }
    void VisitChildNode(const char* elementName, KestNode* node) override
    {
        m_Children.push_back(elementName ? elementName : "");
        m_ChildNodes.push_back(node);
    }
    void VisitReadOnlyCString(const TypeId*, const char* name, const char*, const char* value) override
    {
        Write(name, value);
    }
    void VisitReadOnlyTime(const TypeId*, const char* name, const char*, const int64_t* value) override
    {
        Write(name, std::to_string(*value));
    }
    void VisitReadOnlyByteCount(const TypeId*, const char* name, const char*, const uint64_t* value) override
    {
        Write(name, std::to_string(*value));
    }

    std::map<std::string, std::string> m_Values;
    std::vector<std::string> m_Order;
    std::vector<std::string> m_Children;
    std::vector<KestNode*> m_ChildNodes;

private:
    bool Read(const char* name) { return m_bReading && m_Values.count(name) != 0; }
    void Write(const char* name, const std::string& value)
    {
        m_Order.push_back(name);
        if (!m_bReading)
            m_Values[name] = value;
    }
    template <class T>
    void Number(const char* name, T* value)
    {
        if (Read(name))
            *value = T(std::stoll(m_Values[name]));
        else
            Write(name, std::to_string((long long)(*value)));
    }

    bool m_bReading;
};
