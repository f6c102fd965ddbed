#include "HuntGame/Objects/DabbetHunterCamera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kFamilyWords[3] = {"Dabbet Hunter", "Dabbet Hunter Centre", "Dabbet Hunter Follow"};
const char* const kSuffixes[10] = {"",       " 1.5",       " 2.0",       " 3.0",       " 5.0",
                                   " Stick", " Stick 1.5", " Stick 2.0", " Stick 3.0", " Stick 5.0"};

/// The thirty names, built once.
struct SchemeNames
{
    char names[kHuntControlSchemeCount][40];
    SchemeNames()
    {
        for (int i = 0; i < kHuntControlSchemeCount; ++i)
            std::snprintf(names[i], sizeof(names[i]), "%s%s", kFamilyWords[i / 10], kSuffixes[i % 10]);
    }
};

const SchemeNames& GetSchemeNames()
{
    static const SchemeNames s_Names;
    return s_Names;
}

// Zoomed in, the room above the creatures' near line (a share of the world's height) within
// which the view stays at the world's bottom.
const float kZoomedNearRoom = 0.05f;

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
} // namespace

bool InitControlSchemeNames()
{
    GetSchemeNames();
    return true;
}

int HuntControlSchemeIndex(const char* name)
{
    if (!name)
        return -1;
    const SchemeNames& table = GetSchemeNames();
    for (int i = 0; i < kHuntControlSchemeCount; ++i)
    {
        if (std::strcmp(table.names[i], name) == 0)
            return i;
    }
    return -1;
}

const char* HuntControlSchemeName(int index)
{
    return index >= 0 && index < kHuntControlSchemeCount ? GetSchemeNames().names[index] : nullptr;
}

bool IsHuntStickScheme(int index)
{
    return index >= 0 && index < kHuntControlSchemeCount && index % 10 >= 5;
}

void GetHuntCameraMargins(float screenWidth, float screenHeight, float* kx, float* ky)
{
    *kx = screenHeight > 0.0f ? 6.0f * (screenWidth / screenHeight) : 6.0f;
    *ky = 6.0f;
}

Vector2 ComputeHuntCameraTarget(const HuntCameraFrame& frame, HuntCameraFocus* focus)
{
    const float w = frame.maxX - frame.minX;
    const float h = frame.maxY - frame.minY;
    const float zoom = frame.zoom > 0.0f ? frame.zoom : 1.0f;
    const float v = h / zoom;
    const float u = frame.aspect * v;
    float x = 0.0f;
    float y = 0.0f;
    if (frame.scheme >= 0 && frame.scheme < 10)
    {
        // Family 1 moves by the crosshair's overshoot past the dead zone: an offset rather
        // than a corner, so the clamp below keeps it inside the world.
        if (frame.crosshairHudX > frame.deadZoneRight)
            x = frame.crosshair.x - frame.deadZoneRightWorldX;
        else if (frame.crosshairHudX < frame.deadZoneLeft)
            x = frame.crosshair.x - frame.deadZoneLeftWorldX;
    }
    else if (frame.scheme >= 10 && frame.scheme < 20)
    {
        x = frame.crosshair.x - u * 0.5f;
        y = frame.minY;
    }
    else if (frame.scheme >= 20 && frame.scheme < 30)
    {
        // The sights stop short of the screen's edges by their half size (in the world at this
        // zoom: the view without its margins spans the HUD viewport): the place they can reach
        // maps onto the camera's travel, so with the sights stopped at an edge of the screen the
        // view still comes to that end of the world.
        const float reachX = frame.hudSize.x > 0.0f ? frame.sightsHalf.x * (u - 2.0f * frame.kx) / frame.hudSize.x : 0.0f;
        const float reachY = frame.hudSize.y > 0.0f ? frame.sightsHalf.y * (v - 2.0f * frame.ky) / frame.hudSize.y : 0.0f;
        // The heights the sights' travel spans. Zoomed in, it starts a little above the
        // creatures' near line: the view stays at the world's bottom while the sights are on
        // something that walks near that line, so the line is drawn above the buttons.
        const float high = frame.maxY - frame.ky - reachY;
        float low = frame.minY + frame.ky + reachY;
        if (zoom > 1.0f && frame.hasNearLine)
            low = std::fmax(low, std::fmin(frame.nearLine + kZoomedNearRoom * h, high));
        // A world no wider (or higher) than its margins leaves the camera at its low end.
        const float dx = w - 2.0f * (frame.kx + reachX);
        const float dy = high - low;
        const float fx = dx == 0.0f ? 0.0f : Clamp01((frame.crosshair.x - frame.minX - frame.kx - reachX) / dx);
        const float fy = dy == 0.0f ? 0.0f : Clamp01((frame.crosshair.y - low) / dy);
        x = frame.minX + fx * (w - u);
        y = frame.minY + fy * (h - v);
    }

    if (focus)
    {
        const float previous = focus->position.x;
        if (focus->focusRequested)
        {
            const float goal = focus->focusPoint.x - u * 0.5f;
            x = previous + HalfLifeBlend(0.25f, frame.dt) * (goal - previous);
            focus->returning = false;
        }
        else if (focus->returning)
        {
            const float scheme = x;
            x = previous + HalfLifeBlend(0.08f, frame.dt) * (scheme - previous);
            if (std::fabs(x - scheme) <= 5.0f)
                focus->returning = false;
        }
    }

    x = std::fmax(frame.minX, std::fmin(x, frame.maxX - u));
    y = std::fmax(frame.minY, std::fmin(y, frame.maxY - v));
    return Vector2(x, y);
}
