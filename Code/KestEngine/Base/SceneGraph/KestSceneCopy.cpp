#include "KestEngine/Base/SceneGraph/KestSceneCopy.h"

namespace
{
/// Nodes of the subtree, the node included.
size_t CountSubtree(KestSceneNode* node)
{
    size_t count = 1;
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
        count += CountSubtree(it.Get());
    return count;
}
} // namespace

KestSceneCopy::~KestSceneCopy()
{
    Clear();
}

void KestSceneCopy::Clear()
{
    // The root first: its subtree goes with it unless a record still holds a node.
    m_Records.clear();
}

bool KestSceneCopy::Make(KestSceneNode* prototype)
{
    Clear();
    if (!prototype)
        return false;
    KestStrongRef<KestSceneNode> copy = prototype->Copy();
    return Adopt(copy.Get());
}

bool KestSceneCopy::Adopt(KestSceneNode* copy)
{
    Clear();
    if (!copy)
        return false;
    m_Records.reserve(CountSubtree(copy));
    Add(copy);
    return true;
}

int32_t KestSceneCopy::Add(KestSceneNode* node)
{
    const int32_t index = int32_t(m_Records.size());
    m_Records.emplace_back();
    m_Records.back().node.Set(node);
    m_Records.back().childCount = 0;
    m_Records.back().nextSibling = -1;
    int32_t previous = -1;
    int32_t count = 0;
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
    {
        const int32_t child = Add(it.Get());
        if (previous >= 0)
            m_Records[size_t(previous)].nextSibling = child;
        previous = child;
        ++count;
    }
    m_Records[size_t(index)].childCount = count;
    return index;
}

bool KestSceneCopy::Restore(KestSceneNode* prototype)
{
    if (!prototype || m_Records.empty())
        return false;
    KestSceneNode* root = m_Records[0].node.Get();
    // A copy is read with the prototype's listener and hangs under no parent.
    RefCounted* listener = prototype->GetListener();
    if (root->GetParent())
        root->SetParent(nullptr);
    size_t index = 0;
    return RestoreSubtree(prototype, index, listener) && index == m_Records.size();
}

bool KestSceneCopy::RestoreSubtree(KestSceneNode* prototype, size_t& index, RefCounted* listener)
{
    if (index >= m_Records.size())
        return false;
    const size_t own = index++;
    KestSceneNode* node = m_Records[own].node.Get();
    if (*node->GetType() != *prototype->GetType() || prototype->GetChildCount() != m_Records[own].childCount)
        return false;
    if (!HasRecordedChildren(node, own))
        RestoreChildren(node, own);
    if (!node->RestoreCopiedState(prototype, listener))
        return false;

    KestScopedLock lock(prototype->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = prototype->GetChildren().Begin(); !it.AtEnd(); it.Next())
    {
        if (!RestoreSubtree(it.Get(), index, listener))
            return false;
    }
    return true;
}

bool KestSceneCopy::HasRecordedChildren(KestSceneNode* node, size_t index)
{
    int32_t expected = m_Records[index].childCount > 0 ? int32_t(index + 1) : -1;
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd() && expected >= 0; it.Next())
    {
        if (it.Get() != m_Records[size_t(expected)].node.Get())
            return false;
        expected = m_Records[size_t(expected)].nextSibling;
    }
    return expected < 0;
}

void KestSceneCopy::RestoreChildren(KestSceneNode* node, size_t index)
{
    // Every recorded child leaves and comes back in order, so they end the list in order.
    for (int32_t child = m_Records[index].childCount > 0 ? int32_t(index + 1) : -1; child >= 0;
         child = m_Records[size_t(child)].nextSibling)
    {
        KestSceneNode* recorded = m_Records[size_t(child)].node.Get();
        if (recorded->GetParent())
            recorded->SetParent(nullptr);
        recorded->SetParent(node);
    }
    // The others (added since the copy was made, such as a sprite's locator nodes) were before
    // them: each in turn goes to the end.
    for (int extra = node->GetChildCount() - m_Records[index].childCount; extra > 0; --extra)
    {
        KestStrongRef<KestSceneNode> keep(node->GetChild(0));
        if (!keep)
            break;
        keep->SetParent(nullptr);
        keep->SetParent(node);
    }
}

void KestSceneCopy::Park()
{
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        KestSceneNode* node = m_Records[i].node.Get();
        // A render node's Stop only leaves its draw list; its state and resource stay.
        if (node && node->IsRenderNode())
            node->Stop();
    }
}

bool KestSceneCopy::IsRecordedChild(size_t index, const KestSceneNode* child) const
{
    for (int32_t at = m_Records[index].childCount > 0 ? int32_t(index + 1) : -1; at >= 0;
         at = m_Records[size_t(at)].nextSibling)
    {
        if (m_Records[size_t(at)].node.Get() == child)
            return true;
    }
    return false;
}

void KestSceneCopy::DropAddedNodes()
{
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        KestSceneNode* node = m_Records[i].node.Get();
        // By index: a child leaving changes the list, so no walk is held across it.
        for (int c = 0; KestSceneNode* child = node->GetChild(c);)
        {
            if (IsRecordedChild(i, child))
            {
                ++c;
                continue;
            }
            if (node->IsOwnChild(child))
            {
                for (int h = 0; KestSceneNode* hung = child->GetChild(h);)
                {
                    KestStrongRef<KestSceneNode> leaving(hung);
                    hung->SetParent(nullptr);
                    if (hung->GetParent() == child)
                        ++h;  // it would not leave: passed over
                }
                ++c;
                continue;
            }
            KestStrongRef<KestSceneNode> leaving(child);
            child->SetParent(nullptr);
            if (child->GetParent() == node)
                ++c;
        }
    }
}
