/*
 * Gives each handle its own copy of a scene graph read from XML. BindDefinition acquires the named
 * definition, whose Bind copies the paused template and hangs the copy under the handle. A
 * handle's own Load only forwards to the game object services, passing itself as the target.
 */
#include "KestGame/Systems/SceneGraphSystem.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"

int SceneGraphInfo::Load(const char* tag, const char* name, int mode)
{
    (void)tag;
    (void)mode;
    // A missing or empty name still counts as success, with no template read and no memory
    // tallied.
    if (!name || !name[0])
        return 1;
    m_MemoryUsage += kLoadAmount;
    m_Template.LoadXml(name);
    m_Template.Pause();
    return 1;
}

int SceneGraphInfo::Bind(ResourceContainer* handle, const char* tag)
{
    if (KestResourceBase::Bind(handle, tag) != 1)
        return 0;
    SceneGraphHandle* owner = static_cast<SceneGraphHandle*>(handle);
    KestStrongRef<KestSceneNode> copy = m_Template.Copy();
    if (!copy)
        return 1;
    // The copy it replaces leaves the handle, or a rebound handle would show both.
    KestSceneNode* previous = owner->GetSceneGraphRoot();
    // The root may be the handle itself or sit under another parent; neither is detached.
    if (previous && previous != owner && previous->GetParent() == owner)
        previous->SetParent(nullptr);
    owner->SetSceneGraphRoot(copy.Get());
    KestSceneNode* root = copy.Get();
    // Parenting is skipped if the copy already hangs under the handle, so it is not added twice.
    if (root == owner || root->GetParent() == owner)
        return 1;
    // SetParent adds the copy when the handle takes it and clears its parent otherwise.
    root->SetParent(owner);
    return 1;
}

bool SceneGraphHandle::RegisterType()
{
    return RegisterSceneNodeType<SceneGraphHandle>();
}

void SceneGraphHandle::VisitProperties(PropertyVisitor* visitor)
{
    ResourceContainer::VisitProperties(visitor);
    if (GetState() == 2 && m_Root)
        m_Root->Play();
}

int SceneGraphHandle::Load(const char* name)
{
    return GetGameObjectServices()->CreateSceneGraph(KEST_SYSTEM_TAG("KestGame/Systems/SceneGraphSystem"), name,
                                                     this);
}

int SceneGraphManager::BindDefinition(const char* tag, const char* name, SceneGraphHandle* handle)
{
    if (!handle)
        return 0;
    KestStrongRef<KestResourceBase> resource;
    if (!AcquireResource(tag, name, 0, resource))
        return 0;
    int bound = resource->Bind(handle, tag);
    // Sent even when Bind returned 0; only a failed acquire skips it.
    SendSystemRefresh(handle);
    return bound;
}
