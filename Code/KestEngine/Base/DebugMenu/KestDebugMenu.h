#pragma once
// The debug menu as the engine core sees it.
//
// The engine owns one debug menu, built with the engine and initialised by the
// engine's Init; nodes are offered to it with AddNode. The menu itself (a property
// visitor that lists and edits the properties of registered nodes) grows on this
// class; the engine core relies only on the operations here.

#include "KestEngine/Base/Misc/KestNode.h"

/// The engine's debug menu.
class KestDebugMenu : public KestNode
{
public:
    KestDebugMenu() {}
    ~KestDebugMenu() override {}

    /// Called once by the engine's Init; answers 1.
    virtual int Init() { return 1; }
    /// Offers a node to the menu; accepts it and answers 1.
    virtual int AddNode(KestNode* node)
    {
        (void)node;
        return 1;
    }
};
