#pragma once
// KestColour: the engine's floating-point RGBA colour (1.0 is full intensity)
// and the operations text, primitives and the renderer apply to it.

#include <cstdint>

/// Red, green, blue, alpha as floats.
struct KestColour
{
    float r;
    float g;
    float b;
    float a;

    KestColour() : r(1.0f), g(1.0f), b(1.0f), a(1.0f) {}
    KestColour(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
};

/// Clamps each component of the colour to 0..1 in place, then writes them as bytes
/// (component * 255, truncated) in the order red, green, blue, alpha; answers out.
uint8_t* ColourToRGBA8(uint8_t out[4], KestColour& colour);
/// 1 when any component differs (exact comparison), else 0.
int ColourDiffers(const KestColour& a, const KestColour& b);
/// out := a * (1 - t) + b * t per component.
void ColourLerp(KestColour& out, const KestColour& a, const KestColour& b, float t);
/// out := a + b per component.
void ColourAdd(KestColour& out, const KestColour& a, const KestColour& b);
/// out := a - b per component.
void ColourSubtract(KestColour& out, const KestColour& a, const KestColour& b);
/// out := a * b per component.
void ColourMultiply(KestColour& out, const KestColour& a, const KestColour& b);
/// a := a * b per component.
void ColourMultiplyInPlace(KestColour& a, const KestColour& b);
