#pragma once
// A copy of a prototype scene graph kept for use after use.
//
// KestSceneNode::Copy writes the prototype into a memory file and reads it back, which makes
// every node anew. A user that copies the same prototype again and again (a character
// entering one of its behaviours) keeps one KestSceneCopy instead: Make copies once and
// records the copy's nodes, Restore brings them back to what a new copy would hold without
// allocating, Park takes them out of the draw lists while the copy waits.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KestSceneCopy
{
public:
    KestSceneCopy() {}
    /// Moving hands over the records (the nodes' holders stay where they are).
    KestSceneCopy(KestSceneCopy&& other) = default;
    KestSceneCopy& operator=(KestSceneCopy&& other) = default;
    /// Releases the copy's nodes.
    ~KestSceneCopy();

    /// Copies the prototype and records every node of the copy, depth first; false (nothing
    /// kept) when the copy failed.
    bool Make(KestSceneNode* prototype);
    /// Records a copy made elsewhere (by Copy of the prototype Restore will be given), as Make
    /// records its own; false (nothing kept) for null.
    bool Adopt(KestSceneNode* copy);
    /// Puts every recorded node back under the parent, and in the place among its siblings, it
    /// had in the new copy (nodes added since stay, after them), the root under no parent, and
    /// restores each node's own state from its prototype node (RestoreCopiedState). False when
    /// the prototype no longer matches the copy (other children or classes, another resource)
    /// or a node class cannot restore itself: Make a new copy then. Allocates nothing.
    bool Restore(KestSceneNode* prototype);
    /// Takes every recorded render node out of its draw list (a waiting copy is never drawn).
    void Park();
    /// Takes out every node hung into the copy since it was made, so that the copy holds
    /// nothing of its last user when another takes it up: each such child of a recorded node
    /// leaves it, but a node's own (IsOwnChild: a sprite's locator nodes), which stays and
    /// loses its own children instead. A recorded node moved under such a node leaves with it
    /// (Restore puts it back). Allocates nothing.
    void DropAddedNodes();
    /// Drops the copy.
    void Clear();

    /// The copy's root, or null before Make.
    KestSceneNode* GetRoot() const { return m_Records.empty() ? nullptr : m_Records[0].node.Get(); }
    /// Nodes of the copy as made.
    size_t GetNodeCount() const { return m_Records.size(); }

private:
    KestSceneCopy(const KestSceneCopy&) = delete;
    KestSceneCopy& operator=(const KestSceneCopy&) = delete;

    /// One node of the copy as made; children follow their parent, each subtree in one run.
    struct Record
    {
        KestStrongRef<KestSceneNode> node;  // held, so a node taken off the tree lives on
        int32_t childCount;
        int32_t nextSibling;  // index of the next child of the same parent, or -1
    };

    /// Records the node and its subtree; answers the node's index.
    int32_t Add(KestSceneNode* node);
    /// Restores the record's subtree from the prototype node; index moves past the subtree.
    bool RestoreSubtree(KestSceneNode* prototype, size_t& index, RefCounted* listener);
    /// Whether the child is one of the record's recorded children.
    bool IsRecordedChild(size_t index, const KestSceneNode* child) const;
    /// Whether the node's first children are the recorded ones, in order.
    bool HasRecordedChildren(KestSceneNode* node, size_t index);
    /// Re-hangs the recorded children of the record in order, then moves the others after them.
    void RestoreChildren(KestSceneNode* node, size_t index);

    std::vector<Record> m_Records;
};
