/*
 * Saves and loads a scene node's extra name as text while holding it as a hash. VisitProperties
 * turns text into the hash through SetHashText when reading, and looks the text up again when
 * writing.
 */
#include "KestEngine/Base/SceneGraph/KestHashNode.h"

#include "KestEngine/Base/Misc/KestString.h"

namespace
{
const TypeId kHashId('h', 'a', 's', 'h');
}  // namespace

bool KestHashNode::RegisterType()
{
    return RegisterSceneNodeType<KestHashNode>();
}

void KestHashNode::SetHashText(const char* text)
{
    if (!text || text[0] == '\0')
        return;
    m_Hash = TypeName(text);
}

void KestHashNode::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    KestSceneNode::VisitProperties(visitor);
    if (visitor->IsReading())
    {
        // Starts empty, so a visitor that supplies no text leaves the current hash in place.
        KestString text;
        visitor->VisitString(&kHashId, "Hash", "Hash", &text);
        SetHashText(text.CStr());
    }
    else
    {
        // The table holds the text only while some reference interns it.
        const char* interned = KestStringRef::FindString(m_Hash.id.code);
        KestString text(interned ? interned : "");
        visitor->VisitString(&kHashId, "Hash", "Hash", &text);
    }
}
