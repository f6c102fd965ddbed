#include "KestEngine/Base/Misc/KestNode.h"

KestNode::~KestNode()
{
    m_Listener.Unlink(kRefWeak);
}

void KestNode::SetListener(RefCounted* listener)
{
    // Assign leaves the counts alone when the listener is already the given object.
    m_Listener.Assign(listener, kRefWeak);
}
