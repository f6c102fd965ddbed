/*
 * Decides when a level's offer is due by testing a play counter against growing thresholds, and
 * carries points between pixels and camera spaces through matrices at z = 0. ShouldOffer moves the
 * mark only when the level changes, so it goes on answering 1 past a threshold until Mark is
 * called with a later counter.
 */
#include "KestGame/Manager/Game/GameUtilities.h"

#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <cmath>

int32_t LevelOfferSchedule::NextThreshold(int32_t c) const
{
    return c + int32_t(std::floor(m_Growth * float(c) + 0.5f));
}

int LevelOfferSchedule::ShouldOffer(const Level* level, int32_t counter)
{
    if (!level)
        return 0;
    if (level != m_MarkedLevel)
    {
        Mark(level, 0);
        return 0;
    }
    // With start 3, growth 1.5 and a mark at 3, counter 5 stops here; 6 passes but the next
    // threshold is 8, so 1 first comes at 8.
    if (counter - m_MarkedCounter < m_StartCount)
        return 0;
    // Walk the thresholds; a growth that does not grow them ends the walk.
    for (int32_t threshold = m_StartCount; threshold <= counter;)
    {
        if (threshold > m_MarkedCounter)
            return 1;
        const int32_t next = NextThreshold(threshold);
        if (next <= threshold)
            break;
        threshold = next;
    }
    return 0;
}

namespace
{
Vector2 Through(const Matrix4& matrix, float x, float y)
{
    Vector4 out;
    Transform(out, matrix, Vector4(x, y, 0.0f, 1.0f));
    if (out.w != 0.0f && out.w != 1.0f)
        return Vector2(out.x / out.w, out.y / out.w);
    return Vector2(out.x, out.y);
}
} // namespace

Vector2 PixelToCamera(KestCamera& camera, float width, float height, const Vector2& pixel)
{
    // Written negated so that a NaN size is turned away too.
    if (!(width > 0.0f) || !(height > 0.0f))
        return Vector2(0.0f, 0.0f);
    const float ndcX = 2.0f * pixel.x / width - 1.0f;
    const float ndcY = 2.0f * pixel.y / height - 1.0f;
    return Through(camera.GetInverseViewProjectionMatrix(), ndcX, ndcY);
}

Vector2 CameraToCamera(KestCamera& from, KestCamera& to, const Vector2& point)
{
    const Vector2 clip = Through(from.GetViewProjectionMatrix(), point.x, point.y);
    return Through(to.GetInverseViewProjectionMatrix(), clip.x, clip.y);
}

std::string RemoveSpaces(const char* text)
{
    std::string out;
    // A null text gives an empty string; tabs and line breaks stay.
    for (const char* c = text; c && *c; ++c)
    {
        if (*c != ' ')
            out += *c;
    }
    return out;
}
