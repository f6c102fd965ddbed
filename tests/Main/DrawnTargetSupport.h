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

/// A creature's picture as the frame shows it: the frame pixels over its screen box (x0, y0,
/// w by h; scale frame pixels to an engine pixel) and, for each, 1 where the picture is drawn
/// (hiding it changes the pixel), else 0.
struct DrawnPicture
{
    int x0 = 0;
    int y0 = 0;
    int w = 0;
    int h = 0;
    float scale = 1.0f;
    std::vector<int> drawn;

    int At(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : drawn[size_t(y * w + x)]; }
};

/// The creature's picture on the frame, drawn once with it and once without. With
/// aloneOfItsKind the others of its kind are hidden meanwhile (a flock's birds overlap);
/// without it they stay as they are (a herd whose members may leave the world as the frame is
/// drawn), and the picture is what shows of it in front of them. A pixel is the creature's
/// where hiding it changes the three channels by threshold or more in all. False when its
/// box lies off the frame.
inline bool DrawPictureOf(ScriptedHunt& hunt, GameCharacter* creature, DrawnPicture* picture,
                          bool aloneOfItsKind = true, int threshold = 24)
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
    picture->scale = float(shown.width) / ScreenWide();
    picture->x0 = std::max(0, int(std::floor(box.x0 * picture->scale)));
    picture->y0 = std::max(0, int(std::floor(box.y0 * picture->scale)));
    picture->w = std::min(shown.width, int(std::ceil(box.x1 * picture->scale))) - picture->x0;
    picture->h = std::min(shown.height, int(std::ceil(box.y1 * picture->scale))) - picture->y0;
    if (picture->w <= 0 || picture->h <= 0)
        return false;
    picture->drawn.assign(size_t(picture->w) * size_t(picture->h), 0);
    for (int y = 0; y < picture->h; ++y)
        for (int x = 0; x < picture->w; ++x)
        {
            const unsigned char* a = shown.At(picture->x0 + x, picture->y0 + y);
            const unsigned char* b = hidden.At(picture->x0 + x, picture->y0 + y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= threshold)
                picture->drawn[size_t(y * picture->w + x)] = 1;
        }
    return true;
}

/// Each drawn pixel's depth in the picture (its 0 or 1 cells): the steps to the nearest pixel
/// not drawn (or the box's edge), 1 on the picture's edge; 0 where nothing is drawn.
inline std::vector<int> DepthsOf(const DrawnPicture& picture)
{
    std::vector<int> depth = picture.drawn;
    const int w = picture.w;
    const int h = picture.h;
    const auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h ? 0 : depth[size_t(y * w + x)]; };
    for (int deepest = 1;; ++deepest)
    {
        bool deeper = false;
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
        if (!deeper)
            return depth;
    }
}

/// A pixel of the frame (frame pixels, scale of them to an engine pixel) as an offset in the
/// world from the creature's own place (the HUD's view of the world is a scale and a shift,
/// whatever the zoom); false when the view is degenerate.
inline bool OffsetOfPixel(GameCharacter* creature, const Vector2& pixel, float scale, Vector2* offset)
{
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

/// A place on a creature's drawn picture a player may shoot at: what it is and the frame pixel.
struct PlaceOnThePicture
{
    const char* what;
    Vector2 pixel;
};

/// How many places on a creature's picture are shot at.
inline constexpr size_t kPlacesOnThePicture = 5;

/// The places on the picture a player aims at, each inside it by margin frame pixels (so a
/// frame later, its legs moved, it is still drawn there): the top of its back at its middle,
/// the top of each end (a head, a rump), and its farthest points left and right. A thin leg or
/// tail, which no pixel that far inside lies in, has none.
inline std::vector<PlaceOnThePicture> PlacesOnThePicture(const DrawnPicture& picture, int margin)
{
    const std::vector<int> depth = DepthsOf(picture);
    const auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < picture.w && y < picture.h && depth[size_t(y * picture.w + x)] > margin;
    };
    int left = picture.w, right = -1;
    for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x)
            if (inside(x, y))
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    std::vector<PlaceOnThePicture> places;
    if (right < 0)
        return places;
    const auto at = [&](const char* what, int x, int y) {
        places.push_back({what, Vector2(float(picture.x0 + x) + 0.5f, float(picture.y0 + y) + 0.5f)});
    };
    // The highest inside pixel of the column (or of the nearest column that has one); the
    // frame's rows run up from its bottom.
    const auto top = [&](const char* what, int column) {
        for (int spread = 0; spread < picture.w; ++spread)
            for (int x : {column - spread, column + spread})
                for (int y = picture.h - 1; y >= 0; --y)
                    if (inside(x, y))
                        return at(what, x, y);
    };
    top("the top of its back", (left + right) / 2);
    top("the top of its left end", left + (right - left) / 8);
    top("the top of its right end", right - (right - left) / 8);
    // The farthest inside pixels sideways, the middle one of each column.
    for (const int x : {left, right})
    {
        std::vector<int> rows;
        for (int y = 0; y < picture.h; ++y)
            if (inside(x, y))
                rows.push_back(y);
        at(x == left ? "its left edge" : "its right edge", x, rows[rows.size() / 2]);
    }
    return places;
}

/// Where a player aims at the creature: the pixel of its picture drawn deepest inside it on the
/// frame (the farthest from any pixel it leaves as it was), as an offset in the world from the
/// creature's own place. The frame is drawn as DrawPictureOf draws it. The offset holds while
/// it flies on at its size. False when the frame shows none of it. *drawnPixels, when asked,
/// counts the pixels of its picture the frame shows (few when it stands in the dark or behind
/// the foreground). With a reach (a box on the HUD: where the sights can stand), the aim is
/// the deepest pixel of the part of the picture inside it, where some of it is.
inline bool AimOnThePicture(ScriptedHunt& hunt, GameCharacter* creature, Vector2* offset, int* drawnPixels = nullptr,
                            bool aloneOfItsKind = true, int threshold = 24, const ScreenBox* reach = nullptr)
{
    DrawnPicture picture;
    if (!DrawPictureOf(hunt, creature, &picture, aloneOfItsKind, threshold))
        return false;
    const int w = picture.w;
    const int h = picture.h;
    if (drawnPixels)
        *drawnPixels = int(std::count(picture.drawn.begin(), picture.drawn.end(), 1));
    if (reach)
    {
        // The part out of the sights' reach left out, unless that is all of it.
        std::vector<int> reachable = picture.drawn;
        bool any = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Vector2 hud = HudPointOfPixel((float(picture.x0 + x) + 0.5f) / picture.scale,
                                                    (float(picture.y0 + y) + 0.5f) / picture.scale);
                int& cell = reachable[size_t(y * w + x)];
                if (hud.x < reach->x0 || hud.x > reach->x1 || hud.y < reach->y0 || hud.y > reach->y1)
                    cell = 0;
                any = any || cell != 0;
            }
        if (any)
            picture.drawn.swap(reachable);
    }
    const std::vector<int> depth = DepthsOf(picture);
    const int deepest = depth.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
    if (deepest == 0)
        return false;
    // Of the deepest pixels, the one nearest their middle.
    float cx = 0.0f, cy = 0.0f;
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (depth[size_t(y * w + x)] == deepest)
            {
                cx += float(x);
                cy += float(y);
                ++count;
            }
    cx /= float(count);
    cy /= float(count);
    float nearest = 1e9f;
    Vector2 pixel;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float d = (float(x) - cx) * (float(x) - cx) + (float(y) - cy) * (float(y) - cy);
            if (depth[size_t(y * w + x)] == deepest && d < nearest)
            {
                nearest = d;
                pixel = Vector2(float(picture.x0 + x) + 0.5f, float(picture.y0 + y) + 0.5f);
            }
        }
    return OffsetOfPixel(creature, pixel, picture.scale, offset);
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
