#pragma once
// Nodes that pull other content into a scene: 'msfx' loads every sound effect of a
// directory and plays one of them at random; 'sspr' shows the launch image that fits the
// screen, turned and stretched over its camera's view; 'scre' loads a node file as its own
// children; 'sanr' loads a screen-aligned layout from a base name.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <vector>

class KestCamera;

/// Plays one sound of a directory at random each time it is played.
class MultiSfxNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('m', 's', 'f', 'x')

    MultiSfxNode() : m_bAutoPlay(false), m_bAutoStop(false) {}
    ~MultiSfxNode() override;

    /// The scene node's handling; answers false.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, "AutoPlay", "AutoStop", "Directory"; a read loads the
    /// directory's ".ogg" and ".xml" sounds as children in place of those of the last read.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Plays the node (not its sounds), then one sound chosen by the engine's generator.
    void Play() override;
    void Pause() override { KestSceneNode::Pause(); }
    /// A sound handle added from elsewhere joins the choice.
    bool AddChild(KestSceneNode* child) override;
    /// Play never reaches the sounds; Pause and Stop do.
    bool ShouldPropagateState(KestSceneNode* child, int newState) override;

    int GetSoundCount() const { return int(m_Created.size() + m_Attached.size()); }
    int GetCreatedCount() const { return int(m_Created.size()); }
    /// The sound the last Play chose, or null.
    KestSfxHandle* GetLastPlayed() const { return m_LastPlayed.Get(); }
    const KestString& GetDirectory() const { return m_Directory; }

protected:
    /// A new sound handle for a listed file (heap, managed).
    virtual KestSfxHandle* NewSoundHandle();

private:
    bool Holds(KestSceneNode* child) const;
    void LoadDirectory();

    std::vector<KestStrongRef<KestSfxHandle>> m_Created;
    std::vector<KestStrongRef<KestSfxHandle>> m_Attached;
    KestWeakRef<KestSfxHandle> m_LastPlayed;
    bool m_bAutoPlay;
    bool m_bAutoStop;
    KestString m_Directory;
};

/// The launch image for the device's screen, over the camera of its render layer.
class LaunchImageNode : public KestSpriteHandle
{
public:
    KEST_DECLARE_NODE_TYPE('s', 's', 'p', 'r')

    LaunchImageNode() {}
    ~LaunchImageNode() override {}

    /// The sprite's properties, then "AlternativeResource"; a read loads the launch image
    /// for the screen size and lays it over the game's camera of its render layer.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// The image file for a screen of width x height.
    static const char* ChooseImage(int width, int height);
    /// Turns the image by 90 degrees and stretches it over the camera's orthographic view,
    /// then plays it; false (nothing changed) without a camera or for a perspective one.
    bool PlaceOnCamera(KestCamera* camera);

    KestString m_AlternativeResource;
};

/// Loads the node file "Resource" as its children.
class SceneResourceNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'c', 'r', 'e')

    SceneResourceNode() {}
    ~SceneResourceNode() override {}

    /// The scene node's handling; true only for 'time'.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// "Resource", then the scene node's properties; a read loads the file into the node.
    void VisitProperties(PropertyVisitor* visitor) override;

    KestString m_Resource;
};

/// A screen-aligned layout loaded from the base name "Resource".
class ScreenAlignedResourceNode : public ScreenAlignedNodes
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'a', 'n', 'r')

    ScreenAlignedResourceNode() : ScreenAlignedNodes(nullptr, 0.3075f, 0.8f) {}
    ~ScreenAlignedResourceNode() override {}

    /// The scene node's handling; true only for 'time'.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// "Resource", then the grid's properties; a read cancels the parent's offset and loads
    /// the layout with the game's HUD camera.
    void VisitProperties(PropertyVisitor* visitor) override;
    void Play() override { PlayAnchors(); }
    void Pause() override { PauseAnchors(); }

    KestString m_Resource;
};
