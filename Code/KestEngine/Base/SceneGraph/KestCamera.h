#pragma once
// The camera: the scene node through which the graphics system draws.
//
// [SECTION] CameraShake and CameraBounds
// [SECTION] KestCameraServices: what a camera asks of the engine core and the graphics system
// [SECTION] KestCamera
//
// A camera keeps a camera matrix built from its own orientation rows and position, its
// inverse as the view matrix, an orthographic or perspective projection and its inverse,
// and caches of their products, the six frustum planes and the view centre, recomputed
// only when read after a change. The view follows the node only when UpdateView runs:
// after the camera's own SetPosition or SetLookAt, or on 'refr'.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] CameraShake and CameraBounds
// ---------------------------------------------------------------------------

/// An oscillation that moves the camera on x and y each time its view is rebuilt.
struct CameraShake
{
    float amplitude[2];       ///< current amplitude per axis (world units)
    float period[2];          ///< current period per axis, seconds
    float amplitudeStep[2];   ///< added to the amplitude per update while above the floor
    float periodStep[2];      ///< added to the period per update
    float amplitudeFloor[2];  ///< at or below it the axis may end the shake
    float elapsed;            ///< seconds since the shake started
};

/// Orthographic bounds.
struct CameraBounds
{
    float top;
    float bottom;
    float left;
    float right;

    CameraBounds() : top(0.0f), bottom(0.0f), left(0.0f), right(0.0f) {}
    CameraBounds(float l, float r, float t, float b) : top(t), bottom(b), left(l), right(r) {}
};

// ---------------------------------------------------------------------------
// [SECTION] KestCameraServices
// ---------------------------------------------------------------------------

/// The frame time and screen sizes a camera reads. The engine core and the graphics
/// system install the implementation; without one a shake does not advance (a frame of
/// 0 ticks) and the pixel scale stays as it is.
class KestCameraServices
{
public:
    virtual ~KestCameraServices() {}
    /// The engine's last frame duration in clock ticks.
    virtual int64_t GetFrameDeltaTicks() = 0;
    /// Screen width of a size kind of the graphics system.
    virtual int GetScreenWidth(int kind) = 0;
    /// Screen height of a size kind of the graphics system.
    virtual int GetScreenHeight(int kind) = 0;
};

/// Installs the services (null removes them); answers the previous ones.
KestCameraServices* SetCameraServices(KestCameraServices* services);
KestCameraServices* GetCameraServices();

// ---------------------------------------------------------------------------
// [SECTION] KestCamera
// ---------------------------------------------------------------------------

/// A scene node with a view and a projection; defaults to the 320 x 480 reference screen.
class KestCamera : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('c', 'a', 'm', 'r')

    /// Position (0, 0, 0) looking along +z with +y up (the factory's camera).
    KestCamera();
    KestCamera(const Vector3& position, const Vector3& direction, const Vector3& up);
    ~KestCamera() override;
    /// Registers 'camr' (a scene-node type); called once by the engine's start-up registration.
    static bool RegisterType();

    /// The scene node's handling first; 'refr' then rebuilds view and projection and answers 1;
    /// every other message answers 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// Moves the camera and rebuilds its view.
    void SetPosition(const Vector3& position);
    /// Places the camera and builds an orthonormal basis from the direction and up vectors.
    void SetLookAt(const Vector3& position, const Vector3& direction, const Vector3& up);
    /// Sets the up row and rebuilds side and direction around it.
    void SetUp(const Vector3& up);
    /// An orthographic projection with the four bounds.
    void SetOrthographic(float left, float right, float bottom, float top);
    /// A perspective projection (vertical field of view in degrees, width / height, near and far).
    void SetPerspective(float fieldOfView, float aspect, float nearZ, float farZ);
    /// 0 for a perspective camera (out untouched); else the bounds and 1.
    int GetOrthographic(CameraBounds& out) const;
    bool IsPerspective() const { return m_bPerspective; }

    /// The view centre (x, y, z), brought up to date.
    const float* GetViewCentre();
    const Matrix4* GetCameraMatrix() const { return &m_CameraMatrix; }
    const Matrix4* GetViewMatrix() const { return &m_View; }
    const Matrix4* GetProjectionMatrix() const { return &m_Projection; }
    const Matrix4* GetInverseProjectionMatrix() const { return &m_InverseProjection; }
    /// view x projection, brought up to date.
    const Matrix4& GetViewProjectionMatrix();
    /// inverse projection x camera matrix, brought up to date.
    const Matrix4& GetInverseViewProjectionMatrix();
    /// Six planes (a, b, c, d): left, right, top, bottom, near, far; brought up to date.
    const float* GetFrustumPlanes();

    /// 1 when the point (x, y, z, w) projects inside the view on x and y (z is not tested).
    int IsPointVisible(const float point[4]);
    /// 0 when a plane rejects the sphere; else the far plane's distance + radius.
    float SphereInFrustum(const Vector3& centre, float radius);

    void AddShake(const CameraShake& shake);
    void ClearShakes();
    int GetShakeCount() const { return int(m_Shakes.size()); }
    const CameraShake* GetShake(int index) const;

    /// Whether the camera shows a render layer (0..31; others are ignored).
    void SetLayerEnabled(int layer, bool enabled);
    bool IsLayerEnabled(int layer) const;

    /// Advances the shakes, re-orthonormalises and rebuilds the camera and view matrices.
    void UpdateView();
    /// Rebuilds the projection and its inverse.
    void UpdateProjection();
    /// Recomputes the ratio of view units to screen units from the graphics system's screen sizes.
    void UpdatePixelScale();
    float GetPixelScaleX() const { return m_PixelScaleX; }
    float GetPixelScaleY() const { return m_PixelScaleY; }

    enum
    {
        kRenderLayerCount = 32,
    };

private:
    void MarkCachesDirty();

    Matrix4 m_CameraMatrix;
    Matrix4 m_View;
    bool m_bPerspective;
    float m_OrthoTop;
    float m_OrthoBottom;
    float m_OrthoLeft;
    float m_OrthoRight;
    float m_FieldOfView;
    float m_Aspect;
    float m_NearZ;
    float m_FarZ;
    Matrix4 m_Projection;
    Matrix4 m_InverseProjection;
    float m_FrustumPlanes[24];
    Matrix4 m_ViewProjection;
    Matrix4 m_InverseViewProjection;
    float m_PixelScaleX;
    float m_PixelScaleY;
    bool m_bFrustumDirty;
    bool m_bViewProjectionDirty;
    bool m_bInverseViewProjectionDirty;
    bool m_bCentreDirty;
    float m_ViewCentre[3];
    std::vector<CameraShake> m_Shakes;
    bool m_bLayerEnabled[kRenderLayerCount];
};
