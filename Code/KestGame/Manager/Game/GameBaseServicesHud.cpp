// The game's answers about the current level's HUD: its messages, the items that fly to its
// counters, its analogue stick, and touches in its camera's coordinates.

#include "KestGame/Manager/Game/GameBaseServices.h"

#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Input/AnalogueStick.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"

namespace
{
// A collectable's flight to its counter: it steers in at up to 600 units/s, turning up to
// 3000 degrees/s, shrinks half way and only flies when the HUD has a counter for it.
const float kFlyAcceleration = 600.0f;
const float kFlyMaxSpeed = 600.0f;
const float kFlyAngularAcceleration = 1080.0f;
const float kFlyMaxAngularSpeed = 3000.0f;
} // namespace

HUD* GameBaseServices::FindLevelHud()
{
    World* world = m_Game->FindWorldState();
    return world ? world->GetCurrentLevelHUD() : nullptr;
}

int GameBaseServices::SendLevelHudMessage(const TypeId& message, const TypeId& sender)
{
    HUD* hud = FindLevelHud();
    if (!hud)
        return 0;
    hud->HandleMessage(&sender, &message);
    return 1;
}

int GameBaseServices::AddHudFlyingItem(GameObject* player, const char* spriteName, const float tint[4],
                                       const TypeId& itemId, const Vector2& worldStart, const Vector2& scale,
                                       int32_t amount)
{
    HUD* hud = FindLevelHud();
    if (!hud)
        return 0;
    // The item flies in the HUD camera's coordinates from where the collectable is seen.
    const Vector2 start = m_Game->WorldToScreen(worldStart);
    return hud->AddFlyingItem(player, spriteName, tint, itemId, start, Vector2(0.0f, 0.0f), kFlyAcceleration,
                              kFlyMaxSpeed, kFlyAngularAcceleration, kFlyMaxAngularSpeed, scale.x, scale.y, amount,
                              true, true)
               ? 1
               : 0;
}

int GameBaseServices::GetHudStickAxes(float* x, float* y)
{
    HUD* hud = FindLevelHud();
    AnalogueStick* stick = hud ? hud->GetAnalogueStick() : nullptr;
    *x = stick ? stick->GetAxisX() : 0.0f;
    *y = stick ? stick->GetAxisY() : 0.0f;
    return stick ? 1 : 0;
}

void GameBaseServices::SetHudStickActive(int on)
{
    HUD* hud = FindLevelHud();
    AnalogueStick* stick = hud ? hud->GetAnalogueStick() : nullptr;
    if (!stick)
        return;
    if (on)
        stick->Activate();
    else
        stick->Deactivate();
}

int GameBaseServices::GetHudTouchPoint(Vector2* point)
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return 0;
    TouchRecord touch;
    io->GetTouch(&touch, -1);
    *point = m_Game->PixelToHud(Vector2(touch.x, touch.y));
    return 1;
}
