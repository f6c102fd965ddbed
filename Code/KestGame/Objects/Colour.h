#pragma once
// The six retro colours the colour-cycling nodes and particles draw from.

/// RGBA colours.
class Colour
{
public:
    enum
    {
        kRetroColourCount = 6,
    };

    /// Retro colour index (0 magenta, 1 red, 2 green, 3 cyan, 4 blue, 5 yellow, alpha 1) into
    /// rgba; an index outside 0..5 logs "Index out of range in
    /// Colour::GetRandomRetroColour(int iIndex)" and leaves rgba alone (false).
    static bool GetRandomRetroColour(int index, float rgba[4]);
    /// One of the six drawn with rand().
    static void GetRandomRetroColour(float rgba[4]);
};
