/*
 * Keeps, for each sound resource, a list of the handles bound to it, so that a manager can reach
 * them without keeping them alive. BindHandle adds an entry and then gives the handle its
 * resource, properties and instance; UnbindHandle and Stop take entries out, and GetBoundHandles
 * drops stale ones as it collects. The list is touched only under m_BoundHandlesLock, and an
 * entry's raw handle pointer may be followed only while its weak object still answers.
 */
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALSoundManager.h"

#include "KestEngine/Base/Resources/KestResourceContainer.h"

// ---------------------------------------------------------------------------
// [SECTION] OpenALSoundResource
// ---------------------------------------------------------------------------

OpenALSoundResource::OpenALSoundResource(OpenALAudio* audio) : m_Audio(audio) {}

OpenALSoundResource::~OpenALSoundResource()
{
    KestScopedLock lock(m_BoundHandlesLock);
    m_BoundHandles.clear();
}

int OpenALSoundResource::Load(const char* tag, const char* name, int mode)
{
    (void)tag;
    (void)mode;
    return LoadFile(name) ? 1 : 0;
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
        // Binding the same handle twice keeps one entry, with the batch of the first bind, but the
        // steps after the lock run again.
        if (!known)
        {
            m_BoundHandles.push_back(BoundHandle());
            m_BoundHandles.back().object.Set(handle->GetHandleObject());
            m_BoundHandles.back().handle = handle;
            m_BoundHandles.back().batch = KestLoadBatch::GetCurrent();
        }
    }
    handle->AttachResource(this);
    *handle->GetSoundPropertiesSlot() = GetSoundProperties();
    handle->SetTag(tag);
    CreateInstance(handle);
    return 1;
}

void OpenALSoundResource::EraseEntries(const RefCounted* object)
{
    KestScopedLock lock(m_BoundHandlesLock);
    for (std::list<BoundHandle>::iterator it = m_BoundHandles.begin(); it != m_BoundHandles.end();)
    {
        if (!it->object || (object && it->object.Get() == object))
            it = m_BoundHandles.erase(it);
        else
            ++it;
    }
}

void OpenALSoundResource::UnbindHandle(KestAudioHandle* handle)
{
    if (!handle)
    {
        EraseEntries(nullptr);
        return;
    }
    EraseEntries(handle->GetHandleObject());
}

void OpenALSoundResource::Stop(ResourceContainer* handle)
{
    EraseEntries(handle);
    KestResourceBase::Stop(handle);
}

void OpenALSoundResource::GetBoundHandles(std::vector<KestAudioHandle*>& out)
{
    out.clear();
    KestScopedLock lock(m_BoundHandlesLock);
    for (std::list<BoundHandle>::iterator it = m_BoundHandles.begin(); it != m_BoundHandles.end();)
    {
        if (it->batch)
        {
            // Still the loader's: not even its binding is read until the batch is published.
            if (!it->batch->IsPublished())
            {
                ++it;
                continue;
            }
            // Once published, the batch is dropped, so later calls go straight to the tests below.
            it->batch.Reset();
        }
        // The dead-object test comes first: handle is a raw pointer, and asking a destroyed handle
        // for its resource would read freed memory.
        if (!it->object || it->handle->GetBoundResource() != this)
        {
            it = m_BoundHandles.erase(it);
            continue;
        }
        out.push_back(it->handle);
        ++it;
    }
}
