#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALSoundManager.h"

#include "KestEngine/Base/File/KestFileSystem.h"

// ---------------------------------------------------------------------------
// [SECTION] OpenALSoundResource
// ---------------------------------------------------------------------------

OpenALSoundResource::OpenALSoundResource(OpenALAudio* audio) : m_Audio(audio) {}

OpenALSoundResource::~OpenALSoundResource()
{
    KestScopedLock lock(m_BoundHandlesLock);
    m_BoundHandles.clear();
}

int OpenALSoundResource::BindHandle(KestAudioHandle* handle, const char* tag)
{
    if (!handle)
        return 0;
    // Held across the bind, so a handle letting go of its last reference to us cannot end us.
    KestStrongRef<OpenALSoundResource> keep(this);
    {
        KestScopedLock lock(m_BoundHandlesLock);
        bool known = false;
        for (std::list<BoundHandle>::iterator it = m_BoundHandles.begin(); it != m_BoundHandles.end(); ++it)
            known = known || it->handle == handle;
        if (!known)
        {
            m_BoundHandles.push_back(BoundHandle());
            m_BoundHandles.back().object.Set(handle->GetHandleObject());
            m_BoundHandles.back().handle = handle;
        }
    }
    handle->AttachResource(this);
    *handle->GetSoundPropertiesSlot() = GetSoundProperties();
    handle->SetTag(tag);
    CreateInstance(handle);
    return 1;
}

void OpenALSoundResource::UnbindHandle(KestAudioHandle* handle)
{
    KestScopedLock lock(m_BoundHandlesLock);
    for (std::list<BoundHandle>::iterator it = m_BoundHandles.begin(); it != m_BoundHandles.end();)
    {
        if (!it->object || it->handle == handle)
            it = m_BoundHandles.erase(it);
        else
            ++it;
    }
}

void OpenALSoundResource::GetBoundHandles(std::vector<KestAudioHandle*>& out)
{
    out.clear();
    KestScopedLock lock(m_BoundHandlesLock);
    for (std::list<BoundHandle>::iterator it = m_BoundHandles.begin(); it != m_BoundHandles.end();)
    {
        if (!it->object || it->handle->GetBoundResource() != this)
        {
            it = m_BoundHandles.erase(it);
            continue;
        }
        out.push_back(it->handle);
        ++it;
    }
}

void OpenALSoundResource::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    static const TypeId kMemory('m', 'e', 'm', ' ');
    uint64_t memory = GetMemoryUsage();
    visitor->VisitReadOnlyByteCount(&kMemory, "Memory Usage", "Bytes the resource holds", &memory);
}

// ---------------------------------------------------------------------------
// [SECTION] OpenALSoundManager
// ---------------------------------------------------------------------------

OpenALSoundManager::OpenALSoundManager(OpenALAudio* audio, const char* label)
    : m_Audio(audio), m_Label(label ? label : ""), m_TotalMemory(0)
{
}

OpenALSoundManager::~OpenALSoundManager()
{
    RemoveAll();
}

OpenALSoundResource* OpenALSoundManager::GetResource(const char* tag, const char* name)
{
    (void)tag;
    if (!name || !name[0])
        return nullptr;
    char fullPath[KestMaxPath];
    KestFileSystem* fs = GetMainFileSystem();
    std::string key = (fs && fs->GetFullFilePath(fullPath, sizeof(fullPath), name, FileLocationBundle)) ? fullPath
                                                                                                         : name;
    {
        KestScopedLock lock(m_Lock);
        std::map<std::string, KestStrongRef<OpenALSoundResource> >::iterator found = m_Resources.find(key);
        if (found != m_Resources.end())
            return found->second.Get();
    }

    KestStrongRef<OpenALSoundResource> resource(CreateResource());
    if (!resource)
        return nullptr;
    resource->m_bManaged = true;
    resource->m_bHeapOwned = true;
    resource->SetName(name);
    if (!resource->Load(name))
        return nullptr;

    KestScopedLock lock(m_Lock);
    // Another thread may have loaded the same name meanwhile: the first one stays.
    std::map<std::string, KestStrongRef<OpenALSoundResource> >::iterator found = m_Resources.find(key);
    if (found != m_Resources.end())
        return found->second.Get();
    m_Resources[key] = resource.Get();
    m_TotalMemory += resource->GetMemoryUsage();
    return resource.Get();
}

void OpenALSoundManager::RemoveAll()
{
    std::map<std::string, KestStrongRef<OpenALSoundResource> > dropped;
    {
        KestScopedLock lock(m_Lock);
        dropped.swap(m_Resources);
        m_TotalMemory = 0;
    }
    // Released outside the lock: a resource's end may post to the audio worker.
    dropped.clear();
}

int OpenALSoundManager::GetCount()
{
    KestScopedLock lock(m_Lock);
    return int(m_Resources.size());
}

uint64_t OpenALSoundManager::GetTotalMemory()
{
    KestScopedLock lock(m_Lock);
    return m_TotalMemory;
}

void OpenALSoundManager::GetResources(std::vector<KestStrongRef<OpenALSoundResource> >& out)
{
    out.clear();
    KestScopedLock lock(m_Lock);
    for (std::map<std::string, KestStrongRef<OpenALSoundResource> >::iterator it = m_Resources.begin();
         it != m_Resources.end(); ++it)
        out.push_back(it->second);
}

void OpenALSoundManager::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    static const TypeId kNumber('n', 'u', 'm', ' ');
    static const TypeId kTotal('t', 'o', 'm', ' ');
    int32_t count = GetCount();
    uint64_t total = GetTotalMemory();
    visitor->VisitInt32(&kNumber, "Number", "Resources held", &count, 0, 0, 2147483647, 0);
    visitor->VisitReadOnlyByteCount(&kTotal, "Total Memory", "Bytes of the resources held", &total);
}
