#include "KestGame/Objects/LevelNodeTypes.h"

#include "KestGame/Objects/ColourCycleBounceNode.h"
#include "KestGame/Objects/Decal.h"
#include "KestGame/Objects/SlideTransitionNode.h"

bool RegisterLevelNodeTypes()
{
    bool registered = RegisterSceneNodeType<ColourCycleBounceNode>();
    registered = RegisterSceneNodeType<SlideTransitionNode>() && registered;
    registered = RegisterSceneNodeType<Decal>() && registered;
    return registered;
}
