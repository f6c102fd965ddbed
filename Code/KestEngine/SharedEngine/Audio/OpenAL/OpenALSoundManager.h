#pragma once
// The sound resources' common part and the tables the audio system keeps them in.
//
// The engine's per-type resource managers (and the resource base with its bound-handle
// list) are not part of this back end: until the sound resources sit on them, these two
// classes stand in with the least that loading, sharing and the per-frame updates need:
// a name -> resource table under a lock, and a list of weak references to the handles
// bound to each resource. The resource classes keep the operations the managers will
// call (Load, BindHandle, UnbindHandle, GetMemoryUsage), so moving them onto the
// engine's manager template changes their base classes, not their behaviour.

#include "KestEngine/Base/Audio/KestAudioHandle.h"
#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class OpenALAudio;

/// A sound resource: sound properties, a name and the handles bound to it.
class OpenALSoundResource : public KestNode
{
public:
    explicit OpenALSoundResource(OpenALAudio* audio);
    ~OpenALSoundResource() override;

    /// Loads the file; false leaves the resource unusable.
    virtual bool Load(const char* path) = 0;
    /// Bytes the resource accounts for.
    virtual uint64_t GetMemoryUsage() const = 0;
    /// The properties node bound handles are given.
    virtual KestSoundResource* GetSoundProperties() = 0;

    /// Binds the handle: remembers it weakly, makes it hold this resource, gives it the
    /// sound properties and the tag, then its per-handle instance. Answers 1.
    int BindHandle(KestAudioHandle* handle, const char* tag);
    /// Forgets the handle.
    void UnbindHandle(KestAudioHandle* handle);
    /// The handles still bound (alive and still holding this resource), in binding order.
    /// Entries of handles that went or moved on are dropped on the way.
    void GetBoundHandles(std::vector<KestAudioHandle*>& out);

    /// "Memory Usage".
    void VisitProperties(PropertyVisitor* visitor) override;

    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name ? name : ""; }
    OpenALAudio* GetAudio() const { return m_Audio; }

protected:
    /// Makes the handle's instance; none by default.
    virtual void CreateInstance(KestAudioHandle* handle) { (void)handle; }

    OpenALAudio* m_Audio;

private:
    struct BoundHandle
    {
        KestWeakRef<RefCounted> object;
        KestAudioHandle* handle;
    };
    std::list<BoundHandle> m_BoundHandles;
    KestLazyCriticalSection m_BoundHandlesLock;
    std::string m_Name;
};

/// Name -> resource table of one kind of sound resource.
class OpenALSoundManager : public KestNode
{
public:
    OpenALSoundManager(OpenALAudio* audio, const char* label);
    ~OpenALSoundManager() override;

    /// The resource held under the name's full path, or a new one loaded and added;
    /// null (nothing added) when the load fails.
    OpenALSoundResource* GetResource(const char* tag, const char* name);
    /// Drops every resource; those that handles still hold live on with them.
    void RemoveAll();
    int GetCount();
    /// Bytes of every resource held.
    uint64_t GetTotalMemory();
    /// The resources held, in key order (strong references for the caller's walk).
    void GetResources(std::vector<KestStrongRef<OpenALSoundResource> >& out);
    /// The table's lock (held by the per-frame updates).
    KestLazyCriticalSection& GetLock() { return m_Lock; }
    const char* GetLabel() const { return m_Label; }

    /// "Number", "Total Memory".
    void VisitProperties(PropertyVisitor* visitor) override;

protected:
    virtual OpenALSoundResource* CreateResource() = 0;

    OpenALAudio* m_Audio;
    const char* m_Label;

private:
    std::map<std::string, KestStrongRef<OpenALSoundResource> > m_Resources;
    uint64_t m_TotalMemory;
    KestLazyCriticalSection m_Lock;
};
