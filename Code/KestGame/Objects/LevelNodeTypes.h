#pragma once
// Start-up registration of the level objects' display node types.

/// Registers 'rfnt' (ColourCycleBounceNode), 'sion' (SlideTransitionNode) and 'deca' (Decal)
/// as scene-node types; called once by the game's start-up registration. True when all three
/// were registered.
bool RegisterLevelNodeTypes();
