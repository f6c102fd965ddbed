/*
 * Stamps copies of template nodes where the player touches. Reading the properties moves the
 * button's children under a private holder as paused templates; going down then copies a random
 * one, plays it and keeps it in m_Copies until the node is paused or destroyed.
 */
#include "KestGame/Objects/Decal.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <algorithm>

namespace
{
const TypeId kBoundsName('b', 'o', 'u', 'n');
const TypeId kIdleName('i', 'd', 'l', 'e');
const TypeId kTimeMessage('t', 'i', 'm', 'e');
} // namespace

Decal::Decal()
{
}

Decal::~Decal()
{
    m_Copies.Clear();
    // The templates are plain pointers to the holder's children, so they are dropped before the
    // holder lets those nodes go.
    m_Templates.clear();
    m_Holder.RemoveAllChildren();
}

int Decal::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestButton::HandleMessage(sender, message);
    return *message == kTimeMessage ? 1 : 0;
}

void Decal::VisitProperties(PropertyVisitor* visitor)
{
    KestButton::VisitProperties(visitor);
    if (visitor->IsReading())
        CollectTemplates();
}

void Decal::CollectTemplates()
{
    // Children are gathered first and moved after the loop, because SetParent changes the list
    // being walked.
    std::vector<KestSceneNode*> found;
    KestSceneNode* idle = nullptr;
    {
        KestScopedLock lock(GetChildren().GetLock());
        for (RefList<KestSceneNode>::Iterator it = GetChildren().Begin(); !it.AtEnd(); it.Next())
        {
            KestSceneNode* child = it.Get();
            if (child->GetName() == kBoundsName)
                continue;
            // The button's own idle visual (made by an earlier read) is not a template.
            if (child->GetName() == kIdleName && child == GetVisual(kIdle))
            {
                idle = child;
                continue;
            }
            found.push_back(child);
        }
    }
    for (KestSceneNode* node : found)
    {
        node->Pause();
        // A node already known is not added twice when the properties are read again.
        if (std::find(m_Templates.begin(), m_Templates.end(), node) == m_Templates.end())
            m_Templates.push_back(node);
    }
    for (KestSceneNode* node : m_Templates)
    {
        if (node != &m_Holder && node->GetParent() != &m_Holder)
            node->SetParent(&m_Holder);
    }
    if (!idle)
    {
        KestSceneNode* visual = new KestSceneNode();
        visual->m_bManaged = true;
        visual->m_bHeapOwned = true;
        visual->SetName(kIdleName);
        visual->SetParent(this);
    }
}

int Decal::SetButtonState(int state)
{
    const int answer = KestButton::SetButtonState(state);
    // The empty check also protects Stamp, which takes a remainder by the template count.
    if (state == kDown && !m_Templates.empty())
        Stamp();
    return answer;
}

void Decal::Stamp()
{
    Vector2 point;
    if (!GetGameObjectServices()->GetHudTouchPoint(&point))
        return;
    const size_t index = size_t(KestRandom::Next()) % m_Templates.size();
    KestStrongRef<KestSceneNode> copy = m_Templates[index]->Copy();
    if (!copy)
        return;
    // Templates are paused, so the copy has to be started itself.
    copy->Play();
    const float xy[2] = {point.x, point.y};
    copy->SetPosition2D(xy);
    m_Copies.PushBack(copy.Get());
}

int Decal::GetCopyCount()
{
    KestScopedLock lock(m_Copies.GetLock());
    int count = 0;
    for (RefList<KestSceneNode>::Iterator it = m_Copies.Begin(); !it.AtEnd(); it.Next())
        ++count;
    return count;
}

void Decal::Play()
{
    KestSceneNode::Play();
}

void Decal::Pause()
{
    KestSceneNode::Pause();
    m_Copies.Clear();
}
