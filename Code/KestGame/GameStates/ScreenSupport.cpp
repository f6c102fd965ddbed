/*
 * Gives the screens short calls for lookups, playback, sounds and state pushes that tolerate a
 * missing node, game or engine. Most do nothing or return null or 0 in that case, so callers
 * needn't test first.
 */
#include "KestGame/GameStates/ScreenSupport.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/Manager/Game/cGameBase.h"

namespace ScreenSupport
{
KestSceneNode* Child(KestSceneNode* parent, const TypeId& name, const TypeId& type)
{
    return parent ? parent->FindChild(name, 0, type) : nullptr;
}

void SetPlaying(KestSceneNode* node, bool playing)
{
    if (!node)
        return;
    if (playing)
        node->Play();
    else
        node->Pause();
}

void ShowAvailable(KestSceneNode* node, bool available)
{
    if (node)
        node->SetOpacity(available ? 1.0f : kUnavailableOpacity);
}

int EngineFrame()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetFrameCount() : 0;
}

KestCamera* HudCamera()
{
    cGameBase* game = GetGame();
    return game ? game->GetCamera(1) : nullptr;
}

void PlayButtonSound(const TypeId& buttonId)
{
    if (cGameBase* game = GetGame())
        game->PlayButtonSound(buttonId);
}

void PlayUISound(int index)
{
    cGameBase* game = GetGame();
    // Checks the range here because the index goes straight into the game's sound lookup.
    if (!game || index < 0 || index >= cGameBase::kUISoundCount)
        return;
    KestSfxHandle& sound = game->GetUISound(index);
    sound.Stop();
    sound.Play();
}

const TypeId& TimeMessageId()
{
    static const TypeId s_Id('t', 'i', 'm', 'e');
    return s_Id;
}

void CentreGrid(KestSceneNode* grid)
{
    KestGridNode* node = NodeCast<KestGridNode>(grid);
    if (!node)
        return;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    node->GetPosition(x, y, z);
    // Three children with a spacing of 100 give (1 - 3) * 100 * 0.5 = -100, half the row's width
    // to the left. One child gives 0; y and z keep their values.
    x = (1.0f - float(node->GetChildCount())) * node->GetSpacing().x * 0.5f;
    node->SetPosition(x, y, z);
}

void PushAbove(GameState* relativeTo, GameState* state)
{
    cGameBase* game = GetGame();
    if (!state)
        return;
    if (!game)
    {
        // The caller has already given the state away, so it is deleted here and must not be used
        // after the call.
        delete state;  // nobody takes the state
        return;
    }
    game->PushState(state, kPlaceAbove, relativeTo);
}
} // namespace ScreenSupport
