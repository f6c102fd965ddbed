/*
 * Passes play, pause and stop from a scene node to the one shared resource it holds; for play and
 * pause the node's own state follows only when the resource answers 1. Reading the Resource
 * property calls the kind's Load, and a binding comes back through the resource's Bind, which
 * stops the node and then calls SetResource. A node without a resource ends stopped. The scene
 * node's m_State decides whether Play or Pause has work to do.
 */
#include "KestEngine/Base/Resources/KestResourceContainer.h"

#include <cstring>

namespace
{
const TypeId kResourceId("resr");
const char kInvalidResourceName[] = "Invalid";
} // namespace

ResourceContainer::ResourceContainer() : m_BindTag(nullptr) {}

ResourceContainer::~ResourceContainer()
{
    if (KestResourceBase* resource = m_Resource.Get())
        resource->Stop(this);
    m_Instance.Reset();
    m_Resource.Reset();
}

void ResourceContainer::VisitProperties(PropertyVisitor* visitor)
{
    char buffer[kResourceNameBytes];
    std::memset(buffer, 0, sizeof(buffer));
    if (visitor->IsReading())
    {
        visitor->VisitCString(&kResourceId, "Resource", "Resource", buffer);
        // Set after the visit, so that strcmp ends inside the buffer even if the reader filled all
        // 256 bytes.
        buffer[sizeof(buffer) - 1] = '\0';
        // Bound at once, so that the properties after this one find the resource.
        if (std::strcmp(buffer, kInvalidResourceName) != 0)
            Load(buffer);
    }
    else
    {
        const char* name = m_Resource ? m_Resource->GetName() : kInvalidResourceName;
        size_t length = std::strlen(name);
        if (length >= sizeof(buffer))
            length = sizeof(buffer) - 1;  // resource names are at most 255 characters
        std::memcpy(buffer, name, length);
        visitor->VisitCString(&kResourceId, "Resource", "Resource", buffer);
    }
    KestSceneNode::VisitProperties(visitor);
    if (!m_Resource)
        KestSceneNode::Stop();
}

bool ResourceContainer::RestoreContainerFields(ResourceContainer* prototype, RefCounted* listener)
{
    // Two empty holders match as well; the scene-node fields are then copied and the check below
    // stops the node.
    if (!prototype || prototype->m_Resource.Get() != m_Resource.Get())
        return false;
    prototype->GetWorldMatrix();  // as the copy's writer does
    RestoreSceneNodeFields(*prototype, listener);
    if (!m_Resource)
        KestSceneNode::Stop();
    return true;
}

void ResourceContainer::Play()
{
    if (m_State == kSceneNodePlaying)
        return;
    KestResourceBase* resource = m_Resource.Get();
    if (!resource)
    {
        KestSceneNode::Stop();
        return;
    }
    if (resource->Play(this) == 1)
        KestSceneNode::Play();
}

void ResourceContainer::Pause()
{
    if (m_State != kSceneNodePlaying)
        return;
    KestResourceBase* resource = m_Resource.Get();
    if (!resource)
    {
        KestSceneNode::Stop();
        return;
    }
    if (resource->Pause(this) == 1)
        KestSceneNode::Pause();
}

void ResourceContainer::Stop()
{
    if (KestResourceBase* resource = m_Resource.Get())
    {
        resource->Stop(this);
        // The watch is made before the release, because afterwards the plain pointer may lead to a
        // deleted object and cannot tell whether others still hold it.
        KestWeakRef<KestResourceBase> watch(resource);
        m_Resource.Reset();
        // The info record is the resource's: when this was the last hold, the record went
        // with it, and a handle still pointing at it would read freed memory.
        if (!watch)
        {
            if (IResourceInfoAccess* access = GetInfoAccess())
                access->SetInfo(nullptr);
        }
    }
    KestSceneNode::Stop();
    m_BindTag = nullptr;
}

int ResourceContainer::GetLoadState()
{
    KestResourceBase* resource = m_Resource.Get();
    return resource ? resource->GetLoadState() : kResourceLoadNone;
}

void ResourceContainer::SetResource(KestResourceBase* resource)
{
    if (resource != m_Resource.Get())
        m_Resource.Set(resource);
    KestSceneNode::Pause();
}
