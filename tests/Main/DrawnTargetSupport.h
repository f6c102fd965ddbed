#pragma once
// Where a creature shows on the drawn frame, as a player sees it: the box its picture takes on
// the screen, and the pixel deepest inside the picture the frame shows of it (drawn once with
// the creature and once without), for the sights to aim at.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace SampleGame
{
/// The screen's size in engine pixels, and engine pixels to a HUD pixel.
inline float ScreenWide() { return float(GetEngineGraphics()->GetScreenWidth(5)); }
inline float ScreenHigh() { return float(GetEngineGraphics()->GetScreenHeight(5)); }
inline float PixelsPerHudPixel()
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    TouchPointOf(Vector2(0.0f, 0.0f), &x0, &y0);
    TouchPointOf(Vector2(100.0f, 0.0f), &x1, &y1);
    return (x1 - x0) / 100.0f;
}

/// A world point on the screen, in engine pixels.
inline Vector2 WorldToPixels(const Vector2& world)
{
    Vector2 pixels;
    TouchPointOf(GetGame()->WorldToScreen(world), &pixels.x, &pixels.y);
    return pixels;
}

/// The active characters whose definition has that name.
inline std::vector<GameCharacter*> ActiveNamed(const char* name)
{
    std::vector<GameCharacter*> found;
    for (GameCharacter* character : ActiveCharacters())
        if (character->GetNameId().id == TypeName(name).id)
            found.push_back(character);
    return found;
}

inline GameCharacter* FirstNamed(const char* name)
{
    const std::vector<GameCharacter*> all = ActiveNamed(name);
    return all.empty() ? nullptr : all.front();
}

/// The box the character's picture (its current behaviour's sprite) takes on the screen.
inline bool PictureBox(ScriptedHunt& hunt, GameCharacter* character, ScreenBox* box)
{
    behaviour* current = character ? character->GetCurrentBehaviour() : nullptr;
    KestSpriteHandle* body = current ? current->GetBodySprite() : nullptr;
    return body && hunt.ScreenBoxOf(body, box, GetGame()->GetCamera(0));
}

/// An engine pixel's place on the HUD, as the sights count (TouchPointOf undone).
inline Vector2 HudPointOfPixel(float x, float y)
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    TouchPointOf(Vector2(0.0f, 0.0f), &x0, &y0);
    TouchPointOf(Vector2(100.0f, 100.0f), &x1, &y1);
    return Vector2(100.0f * (x - x0) / (x1 - x0), 100.0f * (y - y0) / (y1 - y0));
}

/// Where a player aims at the creature: the pixel of its picture drawn deepest inside it on the
/// frame (the farthest from any pixel it leaves as it was), as an offset in the world from the
/// creature's own place. The frame is drawn with the creature alone of its kind (a flock's birds
/// overlap), once with its picture and once without. The offset holds while it flies on at its
/// size. False when the frame shows none of it. *drawnPixels, when asked, counts the pixels
/// of its picture the frame shows (few when it stands in the dark or behind the foreground).
/// Without aloneOfItsKind the others stay as they are (a herd whose members may leave the
/// world as the frame is drawn), and the picture is what shows of it in front of them. A pixel
/// is the creature's where hiding it changes the three channels by threshold or more in all.
/// With a reach (a box on the HUD: where the sights can stand), the aim is the deepest pixel of
/// the part of the picture inside it, where some of it is.
inline bool AimOnThePicture(ScriptedHunt& hunt, GameCharacter* creature, Vector2* offset, int* drawnPixels = nullptr,
                            bool aloneOfItsKind = true, int threshold = 24, const ScreenBox* reach = nullptr)
{
    behaviour* current = creature->GetCurrentBehaviour();
    KestSpriteHandle* body = current ? current->GetBodySprite() : nullptr;
    ScreenBox box;
    if (!body || !PictureBox(hunt, creature, &box))
        return false;
    std::vector<GameCharacter*> others;
    if (aloneOfItsKind)
        for (GameCharacter* other : ActiveNamed(creature->GetNameId().name.CStr()))
            if (other != creature && other->IsVisible())
                others.push_back(other);
    for (GameCharacter* other : others)
        KestSceneNode::SetVisible(other, false);
    const Frame shown = hunt.Redraw();
    KestSceneNode::SetVisible(body, false);
    const Frame hidden = hunt.Redraw();
    KestSceneNode::SetVisible(body, true);
    for (GameCharacter* other : others)
        KestSceneNode::SetVisible(other, true);
    hunt.Redraw();
    if (shown.Empty() || hidden.Empty())
        return false;
    const float scale = float(shown.width) / ScreenWide();
    const int x0 = std::max(0, int(std::floor(box.x0 * scale)));
    const int y0 = std::max(0, int(std::floor(box.y0 * scale)));
    const int w = std::min(shown.width, int(std::ceil(box.x1 * scale))) - x0;
    const int h = std::min(shown.height, int(std::ceil(box.y1 * scale))) - y0;
    if (w <= 0 || h <= 0)
        return false;
    // Each drawn pixel's depth: the steps to the nearest pixel not drawn (or the box's edge).
    std::vector<int> depth(size_t(w) * size_t(h), 0);
    const auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : depth[size_t(y * w + x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const unsigned char* a = shown.At(x0 + x, y0 + y);
            const unsigned char* b = hidden.At(x0 + x, y0 + y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= threshold)
                depth[size_t(y * w + x)] = 1;
        }
    if (drawnPixels)
        *drawnPixels = int(std::count(depth.begin(), depth.end(), 1));
    if (reach)
    {
        // The part out of the sights' reach left out, unless that is all of it.
        std::vector<int> reachable = depth;
        bool any = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Vector2 hud = HudPointOfPixel((float(x0 + x) + 0.5f) / scale, (float(y0 + y) + 0.5f) / scale);
                int& cell = reachable[size_t(y * w + x)];
                if (hud.x < reach->x0 || hud.x > reach->x1 || hud.y < reach->y0 || hud.y > reach->y1)
                    cell = 0;
                any = any || cell != 0;
            }
        if (any)
            depth.swap(reachable);
    }
    int deepest = 0;
    for (bool deeper = true; deeper;)
    {
        deeper = false;
        ++deepest;
        std::vector<int> next = depth;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                bool inside = at(x, y) == deepest;
                for (int dy = -1; dy <= 1 && inside; ++dy)
                    for (int dx = -1; dx <= 1 && inside; ++dx)
                        inside = at(x + dx, y + dy) >= deepest;
                if (inside)
                {
                    next[size_t(y * w + x)] = deepest + 1;
                    deeper = true;
                }
            }
        depth.swap(next);
    }
    // Of the deepest pixels, the one nearest their middle.
    float cx = 0.0f, cy = 0.0f;
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y) == deepest)
            {
                cx += float(x);
                cy += float(y);
                ++count;
            }
    if (count == 0)
        return false;
    cx /= float(count);
    cy /= float(count);
    float nearest = 1e9f;
    Vector2 pixel;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float d = (float(x) - cx) * (float(x) - cx) + (float(y) - cy) * (float(y) - cy);
            if (at(x, y) == deepest && d < nearest)
            {
                nearest = d;
                pixel = Vector2(float(x0 + x) + 0.5f, float(y0 + y) + 0.5f);
            }
        }
    // Back into the world (the HUD's view of it is a scale and a shift, whatever the zoom).
    const Vector2 aim = HudPointOfPixel(pixel.x / scale, pixel.y / scale);
    const float* position = creature->GetWorldPosition();
    const Vector2 own = GetGame()->WorldToScreen(Vector2(position[0], position[1]));
    const Vector2 right = GetGame()->WorldToScreen(Vector2(position[0] + 100.0f, position[1]));
    const Vector2 up = GetGame()->WorldToScreen(Vector2(position[0], position[1] + 100.0f));
    if (right.x == own.x || up.y == own.y)
        return false;
    *offset = Vector2(100.0f * (aim.x - own.x) / (right.x - own.x), 100.0f * (aim.y - own.y) / (up.y - own.y));
    return true;
}

/// Where that point of the character (an offset in the world from its place) shows on the HUD
/// that many seconds on at its present velocity, in HUD pixels as the sights count.
inline Vector2 AimAhead(GameCharacter* character, const Vector2& offset, float ahead)
{
    const float* position = character->GetWorldPosition();
    const Vector2 velocity = character->GetCharacterVelocity();
    return GetGame()->WorldToScreen(
        Vector2(position[0] + offset.x + velocity.x * ahead, position[1] + offset.y + velocity.y * ahead));
}
}  // namespace SampleGame
