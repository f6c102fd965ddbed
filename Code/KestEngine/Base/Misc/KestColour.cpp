/*
 * Does per-channel arithmetic on float colours. The blending functions do not limit their results,
 * so channels may leave 0..1 until ColourToRGBA8 clamps them.
 */
#include "KestEngine/Base/Misc/KestColour.h"

namespace
{
// Written so that NaN becomes 0: a NaN channel must not reach the byte conversion,
// where it would be undefined.
float Clamp01(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
} // namespace

uint8_t* ColourToRGBA8(uint8_t out[4], KestColour& colour)
{
    // The caller's colour is changed too, so values above 1 are lost after this call.
    colour.r = Clamp01(colour.r);
    colour.g = Clamp01(colour.g);
    colour.b = Clamp01(colour.b);
    colour.a = Clamp01(colour.a);
    // Truncation means only 1.0 reaches 255: 0.5 gives 127 and 0.999 gives 254.
    out[0] = uint8_t(colour.r * 255.0f);
    out[1] = uint8_t(colour.g * 255.0f);
    out[2] = uint8_t(colour.b * 255.0f);
    out[3] = uint8_t(colour.a * 255.0f);
    return out;
}

int ColourDiffers(const KestColour& a, const KestColour& b)
{
    return (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) ? 1 : 0;
}

void ColourLerp(KestColour& out, const KestColour& a, const KestColour& b, float t)
{
    // t is not clamped: t = 2 gives 2b - a. Each channel is read before it is written, so out may
    // be a or b.
    float s = 1.0f - t;
    out.r = a.r * s + b.r * t;
    out.g = a.g * s + b.g * t;
    out.b = a.b * s + b.b * t;
    out.a = a.a * s + b.a * t;
}

void ColourAdd(KestColour& out, const KestColour& a, const KestColour& b)
{
    out.r = a.r + b.r;
    out.g = a.g + b.g;
    out.b = a.b + b.b;
    out.a = a.a + b.a;
}

void ColourSubtract(KestColour& out, const KestColour& a, const KestColour& b)
{
    out.r = a.r - b.r;
    out.g = a.g - b.g;
    out.b = a.b - b.b;
    out.a = a.a - b.a;
}

void ColourMultiply(KestColour& out, const KestColour& a, const KestColour& b)
{
    out.r = a.r * b.r;
    out.g = a.g * b.g;
    out.b = a.b * b.b;
    out.a = a.a * b.a;
}

void ColourMultiplyInPlace(KestColour& a, const KestColour& b)
{
    a.r *= b.r;
    a.g *= b.g;
    a.b *= b.b;
    a.a *= b.a;
}
