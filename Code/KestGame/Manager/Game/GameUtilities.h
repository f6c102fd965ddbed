#pragma once
// Small services of the game object that need no game: the per-level offer schedule, the
// conversions between screen pixels and camera spaces, and text helpers.

#include "KestEngine/Base/Misc/KestMath.h"

#include <string>

class KestCamera;
class Level;

/// When a level's offer is due: after start count plays since the mark, then at each
/// threshold c(k+1) = c(k) + growth x c(k) (rounded half up: 3, 8, 20, 50, 125, ...).
class LevelOfferSchedule
{
public:
    LevelOfferSchedule(int32_t startCount = 3, float growth = 1.5f)
        : m_StartCount(startCount), m_Growth(growth), m_MarkedLevel(nullptr), m_MarkedCounter(0)
    {
    }

    /// The level and its play counter become the mark.
    void Mark(const Level* level, int32_t counter)
    {
        m_MarkedLevel = level;
        m_MarkedCounter = counter;
    }
    /// 0 without a level; another level than the marked one becomes the mark (counter 0) and
    /// answers 0; else 1 when a threshold lies above the marked counter and at or below the
    /// current one (none before start count plays since the mark).
    int ShouldOffer(const Level* level, int32_t counter);

    /// The threshold after c: c + growth x c, rounded half up.
    int32_t NextThreshold(int32_t c) const;
    const Level* GetMarkedLevel() const { return m_MarkedLevel; }
    int32_t GetMarkedCounter() const { return m_MarkedCounter; }

private:
    int32_t m_StartCount;
    float m_Growth;
    const Level* m_MarkedLevel;
    int32_t m_MarkedCounter;
};

/// The screen pixel (W x H screen) through the camera's inverse view-projection at (ndc, 0, 1).
Vector2 PixelToCamera(KestCamera& camera, float width, float height, const Vector2& pixel);
/// The point (x, y, 0, 1) through from's view-projection, then to's inverse view-projection.
Vector2 CameraToCamera(KestCamera& from, KestCamera& to, const Vector2& point);
/// A copy of the text without blanks.
std::string RemoveSpaces(const char* text);
