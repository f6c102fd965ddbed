#pragma once
// The scene node that names one shop item on a screen layout (type 'shit'): a slide
// transition node with the item's group (category), identifier (ItemName) and quantity.

#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

class ShopItemNode : public SlideTransitionNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'h', 'i', 't')

    ShopItemNode() : m_ItemQuantity(1) {}

    /// The slide-transition node's properties, then "item group", "item identifier" and
    /// "item quantity"; the group and identifier ids follow non-empty texts.
    void VisitProperties(PropertyVisitor* visitor) override;

    const TypeName& GetItemGroup() const { return m_ItemGroupId; }
    const TypeName& GetItemIdentifier() const { return m_ItemIdentifierId; }
    int32_t GetItemQuantity() const { return m_ItemQuantity; }

private:
    KestString m_ItemGroup;
    TypeName m_ItemGroupId;
    KestString m_ItemIdentifier;
    TypeName m_ItemIdentifierId;
    int32_t m_ItemQuantity;
};
