#pragma once
// A scene node that carries one extra identifier: a name given in data as text and kept
// as its interned hash, so code walking a scene graph can compare it with the hash of a
// known text without keeping the text.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

/// A plain scene node with a Hash (type 'snwh').
class KestHashNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'n', 'w', 'h')

    KestHashNode() {}
    ~KestHashNode() override {}

    /// Registers 'snwh' as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

    /// The scene-node properties, then 'hash' "Hash" as text: written from the interned text of
    /// the code (empty when there is none); read, a non-empty text replaces the Hash.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// {'????', 0} with the empty name until a text is given.
    const TypeName& GetHash() const { return m_Hash; }
    /// Hash := {FNV-1a of the text, 0, the interned text}; an empty or null text changes nothing.
    void SetHashText(const char* text);

private:
    TypeName m_Hash;
};
