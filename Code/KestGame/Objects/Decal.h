#pragma once
// The touch-stamp node ('deca'): a button holding template nodes; each press places a copy of
// one template, picked at random, at the touch point (HUD coordinates). The copies stay, held
// by the node, until it is paused. The button cast and AssignCamera take it as a button.

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"

#include <vector>

class Decal : public KestButton
{
public:
    KEST_DECLARE_NODE_TYPE('d', 'e', 'c', 'a')

    Decal();
    /// The copies go, then the templates with their holder.
    ~Decal() override;

    /// The button's handling; 1 only for 'time'.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The button's properties; reading collects the templates and gives the button its 'idle'.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The scene node's play.
    void Play() override;
    /// The scene node's pause; the copies are dropped.
    void Pause() override;
    /// The button's state change; going down stamps a copy at the touch.
    int SetButtonState(int state) override;

    int GetTemplateCount() const { return int(m_Templates.size()); }
    KestSceneNode* GetTemplate(int index) const { return m_Templates[size_t(index)]; }
    /// Copies alive (under the list's lock).
    int GetCopyCount();
    RefList<KestSceneNode>& GetCopies() { return m_Copies; }

private:
    /// The children (not 'boun', not the button's own 'idle') become paused templates under
    /// the holder; the button gets an 'idle' when it has none.
    void CollectTemplates();
    /// A copy of a random template at the touch.
    void Stamp();

    KestSceneNode m_Holder;  // embedded: never linked into the scene graph
    std::vector<KestSceneNode*> m_Templates;  // children of the holder
    RefList<KestSceneNode> m_Copies;
};
