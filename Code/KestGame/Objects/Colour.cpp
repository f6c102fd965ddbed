/*
 * Hands out one of six fixed RGBA colours, picked either by a checked index or by rand().
 */
#include "KestGame/Objects/Colour.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdlib>

namespace
{
const float kRetroColours[Colour::kRetroColourCount][4] = {
    {1.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f},
    {0.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f},
};
} // namespace

bool Colour::GetRandomRetroColour(int index, float rgba[4])
{
    if (index < 0 || index >= kRetroColourCount)
    {
        KestLog(3, "Index out of range in Colour::GetRandomRetroColour(int iIndex)");
        return false;
    }
    for (int i = 0; i < 4; ++i)
        rgba[i] = kRetroColours[index][i];
    return true;
}

void Colour::GetRandomRetroColour(float rgba[4])
{
    // The remainder lies in 0 to 5, so the range check can't fail and rgba is filled.
    GetRandomRetroColour(rand() % kRetroColourCount, rgba);
}
