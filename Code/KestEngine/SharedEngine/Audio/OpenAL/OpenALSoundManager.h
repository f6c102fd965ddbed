#pragma once
// The sound resources' common part and the managers the audio system keeps them in.
//
// The three sound managers are instances of the engine's resource-manager template: a
// map from full path to resource under a lock, the memory counters and limit, and the
// load timers. The map holds no reference: a resource leaves its manager when its last
// strong reference goes (its last handle unbinds or is destroyed).
//
// Sound handles are resource containers that also carry the audio interface
// (KestAudioHandle); the back end reaches them only through that interface, so each
// sound resource keeps its own weak list of the handles bound to it, with the interface
// pointer next to the weak reference.

#include "KestEngine/Base/Audio/KestAudioHandle.h"
#include "KestEngine/Base/Audio/KestSoundResource.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/Threading/KestLoadBatch.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class OpenALAudio;

/// A sound resource: sound properties, a name and the handles bound to it.
class OpenALSoundResource : public KestResourceBase
{
public:
    explicit OpenALSoundResource(OpenALAudio* audio);
    ~OpenALSoundResource() override;

    /// Loads the file; false leaves the resource unusable.
    virtual bool LoadFile(const char* path) = 0;
    /// The manager's load: LoadFile(name); 1 on success.
    int Load(const char* tag, const char* name, int mode) override;
    /// The properties node bound handles are given.
    virtual KestSoundResource* GetSoundProperties() = 0;
    void* GetInfoRecord() override { return GetSoundProperties(); }

    /// Binds the handle: remembers it weakly, makes it hold this resource, gives it the
    /// sound properties and the tag, then its per-handle instance. Answers 1.
    int BindHandle(KestAudioHandle* handle, const char* tag);
    /// Forgets the handle (and the entries of handles that are gone).
    void UnbindHandle(KestAudioHandle* handle);
    /// The handles still bound (alive and still holding this resource), in binding order.
    /// Entries of handles that went or moved on are dropped on the way. A handle a loader
    /// thread bound is left out until the loader's batch is published.
    void GetBoundHandles(std::vector<KestAudioHandle*>& out);
    /// A container letting go: its entry goes, then the template's bookkeeping.
    void Stop(ResourceContainer* handle) override;

    OpenALAudio* GetAudio() const { return m_Audio; }

protected:
    /// Makes the handle's instance; none by default.
    virtual void CreateInstance(KestAudioHandle* handle) { (void)handle; }

    OpenALAudio* m_Audio;

private:
    /// Drops the entries of the object (null: only those of handles that are gone).
    void EraseEntries(const RefCounted* object);

    struct BoundHandle
    {
        KestWeakRef<RefCounted> object;
        KestAudioHandle* handle;
        /// The loader batch the handle was bound in, until published: the managers' update
        /// leaves the handle alone while the loader may still be building it.
        KestStrongRef<KestLoadBatch> batch;
    };
    std::list<BoundHandle> m_BoundHandles;
    KestLazyCriticalSection m_BoundHandlesLock;
};

/// The manager of one kind of sound resource.
template <class Resource>
class OpenALSoundManager : public GameObjectResourceManager<Resource>
{
public:
    OpenALSoundManager(OpenALAudio* audio, const char* name)
        : GameObjectResourceManager<Resource>(name, KestResourceManager::kKeyFullPath), m_Audio(audio)
    {
    }
    /// Empties the map first: the template's own end deletes what it still holds, and
    /// resources that handles hold must live on with them.
    ~OpenALSoundManager() override { RemoveAll(); }

    /// Takes every resource out of the map (counters included). Those that handles still
    /// hold live on, detached; the others are deleted.
    void RemoveAll()
    {
        std::vector<KestStrongRef<KestResourceBase> > held;
        {
            KestScopedLock lock(this->GetLock());
            const KestResourceManager::ResourceMap& resources = this->GetResources();
            // One whose last holder has just gone is not held again (its releasing thread
            // deletes it); it leaves the map with the others, which keeps it alive until then.
            std::vector<KestResourceBase*> entries;
            for (KestResourceManager::ResourceMap::const_iterator it = resources.begin(); it != resources.end(); ++it)
            {
                held.push_back(KestStrongRef<KestResourceBase>());
                if (!held.back().TrySet(it->second))
                    held.pop_back();
                entries.push_back(it->second);
            }
            for (size_t i = 0; i < entries.size(); ++i)
                this->RemoveResource(entries[i]);
        }
        // Released outside the lock: a resource's end may post to the audio worker.
        held.clear();
    }
    /// Resources held.
    int GetCount() { return this->GetNumber(); }

protected:
    KestResourceBase* CreateResource() override { return new Resource(m_Audio); }

    OpenALAudio* m_Audio;
};
