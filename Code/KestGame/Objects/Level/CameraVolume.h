#pragma once
// A camera volume: a rectangle of a level's map inside which the level camera keeps the
// view (or centres it on the rectangle) and takes the volume's zoom. Volumes come from the
// map's "CameraVolume" objects; where they overlap the lowest priority wins.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>

class CameraVolume : public KestSceneNode
{
public:
    /// From the top-left corner (x, y), y up, and the size.
    CameraVolume(float x, float y, int32_t width, int32_t height, int32_t priority);
    ~CameraVolume() override {}

    /// The scene node's properties, then "DefaultZoom", "ClampCameraInVolume",
    /// "FocusOnCameraVolumePosition".
    void VisitProperties(PropertyVisitor* visitor) override;

    /// The point lies inside the rectangle, edges included.
    bool Contains(const Vector2& point) const
    {
        return point.x >= m_Min.x && point.x <= m_Max.x && point.y >= m_Min.y && point.y <= m_Max.y;
    }

    Vector2 m_Centre;
    Vector2 m_Min;
    Vector2 m_Max;
    int32_t m_Priority;
    bool m_bFocusOnCameraVolumePosition;
    bool m_bClampCameraInVolume;
    float m_DefaultZoom;
};
