#pragma once
// The resource container: a scene node that shows or plays one shared resource.
//
// Graphics handles, audio handles and game objects are resource containers. A container
// holds its resource strongly, passes Play, Pause and Stop on to it and loads a resource
// by file name through its kind's Load. Binding goes the other way: the resource's Bind
// stops the container, lists it and then sets itself as its Resource (SetResource).

#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>

/// The second interface of handles that keep a pointer to their resource's info record:
/// the address of that word and its setter.
class IResourceInfoAccess
{
public:
    virtual ~IResourceInfoAccess() {}
    /// The address of the info pointer.
    virtual void** GetInfoAddress() = 0;
    /// Stores the info pointer.
    virtual void SetInfo(void* info) = 0;
};

/// A scene node holding one shared resource (type 'resc'); Load is the kind's.
class ResourceContainer : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('r', 'e', 's', 'c')

    /// Bytes of the "Resource" property buffer.
    enum
    {
        kResourceNameBytes = 256,
    };

    ResourceContainer();
    /// The resource's Stop(this) when one is bound, then Instance and Resource are released.
    ~ResourceContainer() override;

    /// "Resource" first (reading: a name other than "Invalid" is loaded at once), then the
    /// scene-node properties; a container left without a resource ends stopped.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Plays when the resource accepts (State 2, children played); without a resource stops.
    void Play() override;
    /// Pauses a playing container when the resource accepts; without a resource stops.
    void Pause() override;
    /// Tells the resource, releases it, stops the children; State 0 and no bind tag.
    void Stop() override;
    bool IsRenderNode() const override { return false; }

    /// 0 without a resource, else the resource's: 0 none or failed, 1 loading, 2 ready.
    virtual int GetLoadState();
    /// Asks the owning system for the resource of the name and binds it; 1 when bound.
    virtual int Load(const char* name) = 0;
    /// The handle's info-pointer interface, or null for handles that keep none.
    virtual IResourceInfoAccess* GetInfoAccess() { return nullptr; }

    /// Holds the resource (the old one released, null holds none), then pauses as a scene node
    /// (State 1, children paused), also when the resource is the one already held.
    void SetResource(KestResourceBase* resource);
    KestResourceBase* GetResource() const { return m_Resource.Get(); }

    /// The allocation tag of the request that bound the resource, or null.
    const char* GetBindTag() const { return m_BindTag; }
    void SetBindTag(const char* tag) { m_BindTag = tag; }

    /// The per-handle object the resource made for this handle, or null.
    RefCounted* GetInstance() const { return m_Instance.Get(); }
    /// Holds the instance strongly (the old one released).
    void SetInstance(RefCounted* instance) { m_Instance.Set(instance); }

protected:
    /// The container's part of RestoreCopiedState: false (nothing changed) when the prototype
    /// holds another resource than this copy was bound to (the prototype was loaded again);
    /// else the scene-node fields, and stopped without a resource, as the reader leaves it.
    bool RestoreContainerFields(ResourceContainer* prototype, RefCounted* listener);

    KestStrongRef<KestResourceBase> m_Resource;
    const char* m_BindTag;
    KestStrongRef<RefCounted> m_Instance;
};
