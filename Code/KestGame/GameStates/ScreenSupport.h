#pragma once
// Small helpers every game screen shares: node lookups, playing and pausing nodes, the
// engine's frame counter (the input frame), the HUD camera, the UI sounds, the 'time'
// message, centring a grid and pushing a state above another.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

class GameState;
class KestCamera;

namespace ScreenSupport
{
/// The direct child of that name (any type unless one is given), or null.
KestSceneNode* Child(KestSceneNode* parent, const TypeId& name, const TypeId& type = TypeId());
void SetPlaying(KestSceneNode* node, bool playing);
/// Opacity of a button the player cannot use now (too little money, nothing to hunt).
const float kUnavailableOpacity = 0.35f;
/// Draws the node as usable (fully opaque) or as unavailable (faded); it stays pressable, so
/// its screen can answer why.
void ShowAvailable(KestSceneNode* node, bool available);
/// The engine's frame counter (0 without an engine).
int EngineFrame();
/// The game's HUD camera, or null.
KestCamera* HudCamera();
/// The game's sound for the pressed button.
void PlayButtonSound(const TypeId& buttonId = TypeId());
/// Plays one of the game's UI sounds (restarted).
void PlayUISound(int index);
/// The 'time' message id.
const TypeId& TimeMessageId();
/// Places a grid so that its children are centred on x 0: x = (1 - n) x SpacingX x 0.5.
void CentreGrid(KestSceneNode* grid);
/// Pushes a state made with new directly above relativeTo; the list owns it from then on
/// (without a game the state is deleted).
void PushAbove(GameState* relativeTo, GameState* state);
} // namespace ScreenSupport
