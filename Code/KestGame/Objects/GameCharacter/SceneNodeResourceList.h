#pragma once
// A character's named scene-node resources, held in the character itself.
//
// A character arriving in the memory of one that left builds its resources again; a list with
// its room inline takes no heap memory for that (a definition names only a few).

#include "KestEngine/Base/SceneGraph/KestSceneCopy.h"

#include <cstddef>

/// A named scene-node resource of a character.
struct SceneNodeResourceEntry
{
    TypeId id;
    bool disableOnBehaviourChange = true;
    bool ignoreDisabledOnEnable = false;
    KestSceneNode* prototype = nullptr;  // the definition's node the copy was made from
    KestSceneCopy copy;                  // the copy, recorded so that it can be kept when the character goes
    KestStrongRef<KestSceneNode> node;   // the node shown: the copy's root, or an empty node
};

class SceneNodeResourceList
{
public:
    /// Resources of one character at most.
    static const size_t kCapacity = 8;

    typedef SceneNodeResourceEntry* iterator;
    typedef const SceneNodeResourceEntry* const_iterator;

    iterator begin() { return m_Entries; }
    iterator end() { return m_Entries + m_Count; }
    const_iterator begin() const { return m_Entries; }
    const_iterator end() const { return m_Entries + m_Count; }
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }

    SceneNodeResourceEntry* Find(const TypeId& id)
    {
        for (size_t i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].id == id)
                return &m_Entries[i];
        }
        return nullptr;
    }
    const SceneNodeResourceEntry* Find(const TypeId& id) const
    {
        return const_cast<SceneNodeResourceList*>(this)->Find(id);
    }
    /// A new entry of the id, or null when the list is full.
    SceneNodeResourceEntry* Add(const TypeId& id)
    {
        if (m_Count >= kCapacity)
            return nullptr;
        SceneNodeResourceEntry& entry = m_Entries[m_Count++];
        entry.id = id;
        return &entry;
    }
    /// Every entry goes back to a new one's state (their nodes are let go).
    void clear()
    {
        for (size_t i = 0; i < m_Count; ++i)
        {
            SceneNodeResourceEntry& entry = m_Entries[i];
            entry.id = TypeId();
            entry.disableOnBehaviourChange = true;
            entry.ignoreDisabledOnEnable = false;
            entry.prototype = nullptr;
            entry.node.Reset();
            entry.copy.Clear();
        }
        m_Count = 0;
    }

private:
    SceneNodeResourceEntry m_Entries[kCapacity];
    size_t m_Count = 0;
};
