#pragma once
// Reading child elements whose "Name" attribute names the class to create.
//
// The descriptive reader fills nodes the caller made; for lists of mixed classes the
// caller does not know the class before the element is taken. ReadNamedChild takes the
// next child of an element name, creates a node of the class named by its "Name" from
// the registry of Base, lets the caller attach it (owning group, parent) and reads it.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <functional>

/// One child slot: reads "Name", creates the class and hands the element to the new node.
template <class Base>
class NamedChildSlot : public KestNode
{
public:
    explicit NamedChildSlot(const std::function<void(Base*)>& onCreated) : m_OnCreated(onCreated) {}

    void VisitProperties(PropertyVisitor* visitor) override
    {
        static const TypeId nameId('n', 'a', 'm', 'e');
        KestString className;
        visitor->VisitString(&nameId, "Name", "Class name", &className);
        if (className.IsEmpty())
            return;
        Base* node = NodeTypeRegistry<Base>::Instance().Create(KEST_ALLOC_TAG, TypeName(className.CStr()).id);
        if (!node)
        {
            KestLog(2, "No node class named '%s' for element; reading of the list ends", className.CStr());
            return;
        }
        if (m_OnCreated)
            m_OnCreated(node);
        node->VisitProperties(visitor);
        m_Created = node;
    }

    Base* GetCreated() const { return m_Created; }

private:
    std::function<void(Base*)> m_OnCreated;
    Base* m_Created = nullptr;
};

/// The next child of the element name as a new heap node of the class its "Name" names, or
/// null when no child is left or its "Name" is missing, empty or unregistered (that element
/// is used up either way). The caller owns the node.
template <class Base>
Base* ReadNamedChild(PropertyVisitor* visitor, const char* elementName,
                     const std::function<void(Base*)>& onCreated = std::function<void(Base*)>())
{
    if (!visitor || !visitor->IsReading())
        return nullptr;
    NamedChildSlot<Base> slot(onCreated);
    visitor->VisitChildNode(elementName, &slot);
    return slot.GetCreated();
}
