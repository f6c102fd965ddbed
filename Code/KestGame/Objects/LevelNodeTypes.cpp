/*
 * Registers node types in three batches and reports each batch as a single flag. Every
 * registration call is an argument to Note, so it runs whatever came before it; joining the calls
 * with && would skip the rest after the first false.
 */
#include "KestGame/Objects/LevelNodeTypes.h"

#include "KestGame/Objects/Decal.h"
#include "KestGame/Objects/DisplayNodes/ColourCycleBounceNode.h"
#include "KestGame/Objects/DisplayNodes/HealthBar.h"
#include "KestGame/Objects/DisplayNodes/MotionNodes.h"
#include "KestGame/Objects/DisplayNodes/SmallAnimatedNodes.h"
#include "KestGame/Objects/DisplayNodes/UtilityNodes.h"
#include "KestGame/Objects/Transition/MaskScreenInOutNode.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/Transition/TimerHoldNode.h"

namespace
{
// Can only lower the flag: results of true, false, true leave it false, and a later success cannot
// hide an earlier refusal.
void Note(bool& all, bool registered)
{
    if (!registered)
        all = false;
}
}  // namespace

bool RegisterFirstUnitNodeTypes()
{
    bool all = true;
    Note(all, RegisterSceneNodeType<PulseNode>());
    // This type goes through the sprite handle registration instead of the scene node one; the
    // choice is made per type.
    Note(all, RegisterSpriteHandleType<BounceSprite>());
    Note(all, RegisterSceneNodeType<Decal>());
    Note(all, RegisterSceneNodeType<IntervalToggleNode>());
    Note(all, RegisterSceneNodeType<IntervalSequenceNode>());
    Note(all, RegisterSceneNodeType<FitToScreenNode>());
    return all;
}

bool RegisterSecondUnitNodeTypes()
{
    bool all = true;
    Note(all, RegisterSceneNodeType<HealthBar>());
    Note(all, RegisterSceneNodeType<MaskScreenInOutNode>());
    Note(all, RegisterSceneNodeType<RandomMotionNode>());
    Note(all, RegisterSceneNodeType<MultiSfxNode>());
    return all;
}

bool RegisterThirdUnitNodeTypes()
{
    bool all = true;
    Note(all, RegisterSceneNodeType<ColourCycleBounceNode>());
    Note(all, RegisterSpriteHandleType<ColourCycleNode>());
    Note(all, RegisterSceneNodeType<RotationNode>());
    Note(all, RegisterSceneNodeType<PanelSizeTransitionNode>());
    Note(all, RegisterSceneNodeType<SceneResourceNode>());
    Note(all, RegisterSceneNodeType<ScreenAlignedResourceNode>());
    Note(all, RegisterSceneNodeType<SlideTransitionNode>());
    Note(all, RegisterSpriteHandleType<LaunchImageNode>());
    Note(all, RegisterSceneNodeType<TimerHoldNode>());
    return all;
}

bool RegisterLevelNodeTypes()
{
    // The first batch's result seeds the flag and the other two are folded in, so all three
    // batches run even when the first returns false.
    bool all = RegisterFirstUnitNodeTypes();
    Note(all, RegisterSecondUnitNodeTypes());
    Note(all, RegisterThirdUnitNodeTypes());
    return all;
}
