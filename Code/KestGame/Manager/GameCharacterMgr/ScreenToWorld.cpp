/*
 * Turns one touch of the input system into a point in a game camera's world, changing just x and y
 * of the record it has read.
 */
#include "KestGame/Manager/GameCharacterMgr/ScreenToWorld.h"

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

void ScreenToWorld(TouchRecord* out, int cameraIndex, int touchIndex)
{
    if (!out)
        return;
    *out = TouchRecord();
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (io)
        io->GetTouch(out, touchIndex);

    KestGraphics* graphics = GetEngineGraphics();
    const float width = graphics ? float(graphics->GetScreenWidth(5)) : 0.0f;
    const float height = graphics ? float(graphics->GetScreenHeight(5)) : 0.0f;
    cGameBase* game = GetGame();
    KestCamera* camera = game ? game->GetCamera(cameraIndex) : nullptr;
    if (!camera || width <= 0.0f || height <= 0.0f)
        return;
    Vector4 world;
    // Maps 0..width and 0..height to -1..1: on a width of 800, x = 600 gives 600 / 400 - 1 = 0.5.
    // Neither axis is flipped.
    Transform(world, camera->GetInverseViewProjectionMatrix(),
              Vector4(out->x / (width * 0.5f) - 1.0f, out->y / (height * 0.5f) - 1.0f, 0.0f, 1.0f));
    out->x = world.x;
    out->y = world.y;
}
