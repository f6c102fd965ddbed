/*
 * Builds the rectangle of a camera volume from its top-left corner and size, and offers its camera
 * settings to a property visitor after those of the scene node.
 */
#include "KestGame/Objects/Level/CameraVolume.h"

#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cfloat>

// With y pointing up the height is subtracted: corner (100, 50) and size 40 by 20 give the minimum
// (100, 30), the maximum (140, 50) and the centre (120, 40).
CameraVolume::CameraVolume(float x, float y, int32_t width, int32_t height, int32_t priority)
    : m_Centre(x + float(width) * 0.5f, y - float(height) * 0.5f),
      m_Min(x, y - float(height)),
      m_Max(x + float(width), y),
      m_Priority(priority),
      m_bFocusOnCameraVolumePosition(false),
      m_bClampCameraInVolume(true),
      m_DefaultZoom(1.0f)
{
}

void CameraVolume::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeName zoom("DefaultZoom");
    static const TypeName clamp("ClampCameraInVolume");
    static const TypeName focus("FocusOnCameraVolumePosition");
    KestSceneNode::VisitProperties(visitor);
    visitor->VisitFloat(&zoom.id, "DefaultZoom", "DefaultZoom", &m_DefaultZoom, m_DefaultZoom, 0.0f, FLT_MAX, 0.01f);
    visitor->VisitBool(&clamp.id, "ClampCameraInVolume", "ClampCameraInVolume", &m_bClampCameraInVolume,
                       m_bClampCameraInVolume, false);
    visitor->VisitBool(&focus.id, "FocusOnCameraVolumePosition", "FocusOnCameraVolumePosition",
                       &m_bFocusOnCameraVolumePosition, m_bFocusOnCameraVolumePosition, false);
}
