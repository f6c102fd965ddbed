#pragma once
// Shared scene graphs: node files read once per path into a template, and the handles
// ('sgrh') that each show their own copy of it.
//
// [SECTION] SceneGraphInfo: the definition resource of one node file
// [SECTION] SceneGraphHandle: a resource container playing its copy
// [SECTION] SceneGraphManager: the cache of the game object

#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Systems/GameSystem.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// [SECTION] SceneGraphInfo
// ---------------------------------------------------------------------------

/// The definition of one shared scene graph: the template read from the node file.
class SceneGraphInfo : public KestResourceBase
{
public:
    static const uint64_t kLoadAmount = 744;

    SceneGraphInfo() : m_MemoryUsage(0) {}

    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    void* GetInfoRecord() override { return this; }
    /// Counts 744 bytes and reads the node file into the template (paused); 1 also when the
    /// file could not be read. The empty name reads and counts nothing.
    int Load(const char* tag, const char* name, int mode) override;
    /// The plain binding, then a copy of the template becomes the handle's scene-graph root,
    /// added to the handle's children when the handle takes it. 1.
    int Bind(ResourceContainer* handle, const char* tag) override;

    /// The template the handles copy.
    KestSceneNode* GetTemplate() { return &m_Template; }

private:
    KestSceneNode m_Template;  // embedded: never released through references
    uint64_t m_MemoryUsage;
};

// ---------------------------------------------------------------------------
// [SECTION] SceneGraphHandle
// ---------------------------------------------------------------------------

/// A shared scene graph in a scene (type 'sgrh'). Node files name its graph through the
/// "Resource" property; a handle read while playing plays its graph.
class SceneGraphHandle : public ResourceContainer, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'g', 'r', 'h')

    SceneGraphHandle() : m_Definition(nullptr) {}
    /// Registers 'sgrh' as a scene-node type.
    static bool RegisterType();

    /// The container's properties; a handle that is playing afterwards plays its graph.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Binds the named scene graph through the game's scene-graph system; 1 when bound.
    int Load(const char* name) override;
    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_Definition); }
    void SetInfo(void* info) override { m_Definition = static_cast<SceneGraphInfo*>(info); }

    /// The bound definition, or null.
    SceneGraphInfo* GetDefinition() const { return m_Definition; }
    KestSceneNode* GetSceneGraphRoot() const { return m_Root.Get(); }
    void SetSceneGraphRoot(KestSceneNode* root) { m_Root.Set(root); }

private:
    SceneGraphInfo* m_Definition;
    KestStrongRef<KestSceneNode> m_Root;
};

// ---------------------------------------------------------------------------
// [SECTION] SceneGraphManager
// ---------------------------------------------------------------------------

/// The game's cache of shared scene graphs (base form: no name, the plain node type).
class SceneGraphManager : public GameObjectResourceManager<SceneGraphInfo>
{
public:
    SceneGraphManager() : GameObjectResourceManager<SceneGraphInfo>("", KestResourceManager::kKeyFullPath) {}

    const TypeId* GetType() const override { return KestNode::StaticType(); }
    /// Binds the handle to the named scene graph; 0 when the manager gives none (loading
    /// switched off for an uncached name, or a refused name).
    int BindDefinition(const char* tag, const char* name, SceneGraphHandle* handle);
};
