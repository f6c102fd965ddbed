#pragma once
// Aiming at one enemy as a player does: the finger drags the sights onto its body.

#include "Main/HuntPlaySupport.h"

#include <cmath>
#include <functional>

namespace SampleGame
{
/// The finger drags the sights onto the middle of the enemy's body where it will be as a shot
/// fired now leaves; true once the sights are within 6 HUD pixels of it in x and y, false when
/// the enemy falls or leaves first or 300 frames pass. each (when given) runs every frame first.
inline bool DragSightsOntoTheBody(ScriptedHunt& run, DabbetHunterHUD* hud, GameCharacter* enemy,
                                  const std::function<void()>& each = nullptr)
{
    const auto ahead = [enemy]() { return BodyMiddleOnHud(enemy, 3.0f * float(kFrameSeconds)); };
    return DragSightsTo(run, hud, [&](Vector2* at) {
        if (each)
            each();
        if (!enemy->IsActive() || enemy->GetHealth() < 1)
            return false;
        *at = ahead();
        return true;
    }, 300, [&]() {
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        const Vector2 middle = ahead();
        return std::fabs(sights.x - middle.x) < 6.0f && std::fabs(sights.y - middle.y) < 6.0f;
    });
}
}  // namespace SampleGame
