/*
 * Turns a scene node into a viewpoint: rows 0 to 3 of the node's local matrix hold side, up,
 * direction and position, and from them come the camera matrix and its inverse, the view matrix.
 * UpdateView and UpdateProjection rebuild their matrices at once and mark the derived data stale;
 * the products, frustum planes and view centre are then recomputed on their next read. Vectors are
 * rows, so products run view first, projection second. Shakes advance inside UpdateView, with
 * frame time from a services pointer shared by all cameras.
 */
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"  // ticks to seconds for the shakes

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
const float kTwoPi = 6.2831855f;

std::atomic<KestCameraServices*> s_CameraServices{nullptr};

// Argument order sets the sign: up x direction gives side, side x up gives direction, direction x
// side gives up.
Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

/// Normalises by the fast length when the squared length is positive; else leaves it.
Vector3 NormalisedIfPositive(const Vector3& v)
{
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    // The negated test also catches a NaN length, which returns the vector unchanged just as a
    // zero vector does.
    if (!(squared > 0.0f))
        return v;
    const float inverse = 1.0f / FastSqrt(squared);
    return Vector3(v.x * inverse, v.y * inverse, v.z * inverse);
}

Vector3 Row(const Matrix4& m, int row)
{
    return Vector3(m.m[row * 4], m.m[row * 4 + 1], m.m[row * 4 + 2]);
}

void SetRow(Matrix4& m, int row, const Vector3& v)
{
    m.m[row * 4] = v.x;
    m.m[row * 4 + 1] = v.y;
    m.m[row * 4 + 2] = v.z;
    m.m[row * 4 + 3] = 0.0f;
}
} // namespace

KestCameraServices* SetCameraServices(KestCameraServices* services)
{
    return s_CameraServices.exchange(services);
}

KestCameraServices* GetCameraServices()
{
    return s_CameraServices.load();
}

KestCamera::KestCamera() : KestCamera(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f))
{
}

KestCamera::KestCamera(const Vector3& position, const Vector3& direction, const Vector3& up)
    : m_bPerspective(false),
      m_OrthoTop(480.0f),
      m_OrthoBottom(0.0f),
      m_OrthoLeft(0.0f),
      m_OrthoRight(320.0f),
      m_FieldOfView(45.0f),
      m_Aspect(16.0f),
      m_NearZ(0.0f),
      m_FarZ(100000.0f),
      m_PixelScaleX(0.0f),
      m_PixelScaleY(0.0f),
      m_bFrustumDirty(true),
      m_bViewProjectionDirty(true),
      m_bInverseViewProjectionDirty(true),
      m_bCentreDirty(true)
{
    for (int i = 0; i < 24; ++i)
        m_FrustumPlanes[i] = 0.0f;
    for (int i = 0; i < 3; ++i)
        m_ViewCentre[i] = 0.0f;
    for (int i = 0; i < kRenderLayerCount; ++i)
        m_bLayerEnabled[i] = false;
    UpdateView();
    UpdateProjection();
    SetLookAt(position, direction, up);
}

KestCamera::~KestCamera()
{
    m_Shakes.clear();
}

bool KestCamera::RegisterType()
{
    return RegisterSceneNodeType<KestCamera>();
}

int KestCamera::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    if (message && message->code == KestFourCC('r', 'e', 'f', 'r'))
    {
        UpdateView();
        UpdateProjection();
        return 1;
    }
    return 0;
}

void KestCamera::SetPosition(const Vector3& position)
{
    KestSceneNode::SetPosition(position);
    UpdateView();
}

void KestCamera::SetLookAt(const Vector3& position, const Vector3& direction, const Vector3& up)
{
    // The base setter avoids rebuilding the view from a half-changed basis. The direction row must
    // be stored before SetUp, which reads it.
    KestSceneNode::SetPosition(position);
    SetRow(m_Local, 2, NormalisedIfPositive(direction));
    SetUp(up);
    UpdateView();
}

// Keeps the up vector and bends the direction until it is perpendicular: up (0, 1, 0) with
// direction (0, 0.6, 0.8) gives side (1, 0, 0) and direction (0, 0, 1). The view is not rebuilt,
// because UpdateView itself calls this method; after a direct call, run UpdateView.
void KestCamera::SetUp(const Vector3& up)
{
    const Vector3 u = NormalisedIfPositive(up);
    SetRow(m_Local, 1, u);
    Vector3 side = Cross(u, Row(m_Local, 2));
    const float squared = side.x * side.x + side.y * side.y + side.z * side.z;
    // Parallel up and direction vectors have no side; the side and direction rows then both become
    // zero.
    side = squared > 0.0f ? NormalisedIfPositive(side) : Vector3(0.0f, 0.0f, 0.0f);
    SetRow(m_Local, 0, side);
    SetRow(m_Local, 2, Cross(side, u));
    MarkTransformDirty();
    MarkBoundsDirty();
}

void KestCamera::MarkCachesDirty()
{
    m_bFrustumDirty = true;
    m_bCentreDirty = true;
    m_bViewProjectionDirty = true;
    m_bInverseViewProjectionDirty = true;
}

// Each call advances the shakes by a whole frame time, so two position changes in one frame
// advance them twice.
void KestCamera::UpdateView()
{
    if (!m_Shakes.empty())
    {
        float p[4] = {m_Local.m[12], m_Local.m[13], m_Local.m[14], m_Local.m[15]};
        KestCameraServices* services = GetCameraServices();
        const int64_t ticks = services ? services->GetFrameDeltaTicks() : 0;
        const float dt = float(double(ticks) * GetEngineNanosecondsPerTick() / 1e9);
        size_t i = 0;
        while (i < m_Shakes.size())
        {
            CameraShake& shake = m_Shakes[i];
            shake.elapsed += dt;
            bool ended = false;
            for (int axis = 0; axis < 2; ++axis)
            {
                // A period of 0 from data would make the phase NaN and the camera position with it.
                const float phase =
                    shake.period[axis] != 0.0f ? std::fmod(shake.elapsed * kTwoPi / shake.period[axis], kTwoPi) : 0.0f;
                // The offset is stored back into the node's position below, so the next update
                // starts from the shaken position.
                p[axis] += FastSin(phase) * shake.amplitude[axis];
                // The test comes before the step, so the amplitude may settle below the floor: 1.0
                // with step -0.3 and floor 0 runs 0.7, 0.4, 0.1, -0.2, then holds.
                if (shake.amplitude[axis] > shake.amplitudeFloor[axis])
                    shake.amplitude[axis] += shake.amplitudeStep[axis];
                shake.period[axis] += shake.periodStep[axis];
                // Waits for the first 0.5 radians of a cycle, where the sine is below 0.48, so the
                // motion does not stop at a peak. Either axis can end the whole shake.
                if (shake.amplitude[axis] <= shake.amplitudeFloor[axis] && std::fabs(phase) < 0.5f)
                {
                    // Erasing moves the next shake into slot i and invalidates the reference,
                    // hence the immediate break and the unchanged index.
                    m_Shakes.erase(m_Shakes.begin() + long(i));
                    ended = true;
                    break;
                }
            }
            if (!ended)
                ++i;
        }
        // The camera's own SetPosition would re-enter UpdateView and advance the shakes again.
        KestSceneNode::SetPosition(p[0], p[1], p[2]);
    }

    const Vector3 side = Row(m_Local, 0);
    SetUp(Cross(Row(m_Local, 2), side));

    SetRow(m_CameraMatrix, 0, side);
    SetRow(m_CameraMatrix, 1, Row(m_Local, 1));
    SetRow(m_CameraMatrix, 2, Row(m_Local, 2));
    for (int i = 12; i < 16; ++i)
        m_CameraMatrix.m[i] = m_Local.m[i];

    m_View = m_CameraMatrix;
    m_View.Invert();
    MarkCachesDirty();
}

void KestCamera::UpdateProjection()
{
    m_Projection = Matrix4();
    float* m = m_Projection.m;
    if (!m_bPerspective)
    {
        // Maps the bounds to -1 and 1: for 0..320, m[0] is 0.00625 and m[12] is -1, so x = 0 gives
        // -1 and x = 320 gives 1.
        const float w = m_OrthoRight - m_OrthoLeft;
        const float h = m_OrthoTop - m_OrthoBottom;
        const float d = m_FarZ - m_NearZ;
        m[0] = w > 1.0f ? 2.0f / w : 2.0f;
        m[5] = h > 1.0f ? 2.0f / h : 2.0f;
        m[10] = 2.0f / d;
        m[12] = -(m_OrthoLeft + m_OrthoRight) / w;
        m[13] = -(m_OrthoTop + m_OrthoBottom) / h;
        m[14] = -(m_NearZ + m_FarZ) / d;
    }
    else
    {
        // A near distance of 0 would zero the terms below, so at least a thousandth of far is
        // used: 100 for far = 100000.
        const float n = std::max(m_NearZ, m_FarZ / 1000.0f);
        const float f = m_FarZ;
        // The full height of the near plane, which makes m[5] equal 1 / tan(half the angle): 1 for
        // 90 degrees.
        const float t = std::tan(m_FieldOfView * kDegreesToRadians * 0.5f) * n * 2.0f;
        m[0] = 2.0f * n / (m_Aspect * t);
        m[5] = 2.0f * n / t;
        m[10] = (f + n) / (f - n);
        // Copies view z into w for the perspective divide, so points ahead on +z get a positive w.
        m[11] = 1.0f;
        m[14] = -(2.0f * n * f) / (f - n);
        m[15] = 0.0f;
        m[8] = 0.0f;
        m[9] = 0.0f;
    }
    m_InverseProjection = m_Projection;
    m_InverseProjection.Invert();
    MarkCachesDirty();
}

void KestCamera::UpdatePixelScale()
{
    KestCameraServices* services = GetCameraServices();
    if (!services)
        return;
    const float w5 = float(services->GetScreenWidth(5));
    const float h5 = float(services->GetScreenHeight(5));
    const float w1 = float(services->GetScreenWidth(1));
    const float h1 = float(services->GetScreenHeight(1));
    // Sizes the graphics system does not know yet (0) would divide by zero.
    if (w5 <= 0.0f || h5 <= 0.0f || w1 <= 0.0f || h1 <= 0.0f)
        return;
    // The two cases meet at 1.5. Below it y is reduced: 1024 x 768 gives r = 1.333 and a y factor
    // of 0.889. From 1.5 up, x is corrected instead.
    const float r = w1 / h1;
    if (r < 1.5f)
    {
        m_PixelScaleY = (w1 / 3.0f * 2.0f / h1) * ((m_OrthoTop - m_OrthoBottom) / h5);
        m_PixelScaleX = (m_OrthoRight - m_OrthoLeft) / w5;
    }
    else
    {
        m_PixelScaleY = (m_OrthoTop - m_OrthoBottom) / h5;
        m_PixelScaleX = (m_OrthoRight - m_OrthoLeft) / w5 * (w5 / h5 / r);
    }
    if (std::fabs(m_PixelScaleX - 1.0f) < 0.001f)
        m_PixelScaleX = 1.0f;
    if (std::fabs(m_PixelScaleY - 1.0f) < 0.001f)
        m_PixelScaleY = 1.0f;
}

void KestCamera::SetOrthographic(float left, float right, float bottom, float top)
{
    m_bPerspective = false;
    m_OrthoLeft = left;
    m_OrthoRight = right;
    m_OrthoBottom = bottom;
    m_OrthoTop = top;
    UpdatePixelScale();
    UpdateProjection();
}

void KestCamera::SetPerspective(float fieldOfView, float aspect, float nearZ, float farZ)
{
    m_bPerspective = true;
    m_FieldOfView = fieldOfView;
    m_Aspect = aspect;
    m_NearZ = nearZ;
    m_FarZ = farZ;
    UpdateProjection();
}

int KestCamera::GetOrthographic(CameraBounds& out) const
{
    if (m_bPerspective)
        return 0;
    out.top = m_OrthoTop;
    out.bottom = m_OrthoBottom;
    out.left = m_OrthoLeft;
    out.right = m_OrthoRight;
    return 1;
}

const float* KestCamera::GetViewCentre()
{
    if (m_bCentreDirty)
    {
        const float* p = GetPosition();
        if (m_bPerspective)
        {
            m_ViewCentre[0] = p[0];
            m_ViewCentre[1] = p[1];
        }
        else
        {
            m_ViewCentre[0] = p[0] + (m_OrthoRight - m_OrthoLeft) * 0.5f;
            m_ViewCentre[1] = p[1] + (m_OrthoTop - m_OrthoBottom) * 0.5f;
        }
        m_ViewCentre[2] = p[2];
        m_bCentreDirty = false;
    }
    return m_ViewCentre;
}

const Matrix4& KestCamera::GetViewProjectionMatrix()
{
    if (m_bViewProjectionDirty)
    {
        Matrix4::Multiply(m_ViewProjection, m_View, m_Projection);
        m_bViewProjectionDirty = false;
    }
    return m_ViewProjection;
}

const Matrix4& KestCamera::GetInverseViewProjectionMatrix()
{
    if (m_bInverseViewProjectionDirty)
    {
        // The inverse of a product reverses its order, and the camera matrix already is the
        // inverse view, so nothing is inverted here.
        Matrix4::Multiply(m_InverseViewProjection, m_InverseProjection, m_CameraMatrix);
        m_bInverseViewProjectionDirty = false;
    }
    return m_InverseViewProjection;
}

const float* KestCamera::GetFrustumPlanes()
{
    if (m_bFrustumDirty)
    {
        Matrix4 vp;
        Matrix4::Multiply(vp, m_View, m_Projection);
        // Plane k combines column 3 with column c (sign s): left +0, right -0, top -1, bottom +1, near +2, far -2.
        static const int kColumn[6] = {0, 0, 1, 1, 2, 2};
        static const float kSign[6] = {1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f};
        // Signs are chosen so that normals point inwards and inside points give positive values.
        // With the default camera the left plane normalises to (1, 0, 0, 0) and the right to (-1,
        // 0, 0, 320).
        for (int k = 0; k < 6; ++k)
        {
            float* plane = m_FrustumPlanes + k * 4;
            for (int row = 0; row < 4; ++row)
                plane[row] = vp.At(row, 3) + kSign[k] * vp.At(row, kColumn[k]);
            // Dividing all four terms by the normal's length makes the plane yield world
            // distances, which SphereInFrustum compares with a radius.
            const float length = FastSqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            if (length != 0.0f)
            {
                for (int i = 0; i < 4; ++i)
                    plane[i] /= length;
            }
        }
        m_bFrustumDirty = false;
    }
    return m_FrustumPlanes;
}

int KestCamera::IsPointVisible(const float point[4])
{
    Vector4 v;
    Transform(v, GetViewProjectionMatrix(), Vector4(point[0], point[1], point[2], point[3]));
    // Comparing against w needs no divide and rejects points behind a perspective camera, as a
    // negative w leaves an empty range.
    return (-v.w <= v.x && v.x <= v.w && -v.w <= v.y && v.y <= v.w) ? 1 : 0;
}

float KestCamera::SphereInFrustum(const Vector3& centre, float radius)
{
    const float* planes = GetFrustumPlanes();
    float distance = 0.0f;
    for (int k = 0; k < 6; ++k)
    {
        const float* plane = planes + k * 4;
        distance = plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3];
        if (distance <= -radius)
            return 0.0f;
    }
    // Passing each test means distance > -radius, so this is above 0 and distinct from a
    // rejection.
    return distance + radius;  // the far plane was the last one tested
}

void KestCamera::AddShake(const CameraShake& shake)
{
    m_Shakes.push_back(shake);
}

void KestCamera::ClearShakes()
{
    m_Shakes.clear();
}

const CameraShake* KestCamera::GetShake(int index) const
{
    if (index < 0 || index >= int(m_Shakes.size()))
        return nullptr;
    // Points into the vector, so adding or clearing shakes, or an UpdateView that ends one, can
    // leave it dangling.
    return &m_Shakes[size_t(index)];
}

void KestCamera::SetLayerEnabled(int layer, bool enabled)
{
    if (layer >= 0 && layer < kRenderLayerCount)
        m_bLayerEnabled[layer] = enabled;
}

bool KestCamera::IsLayerEnabled(int layer) const
{
    return layer >= 0 && layer < kRenderLayerCount && m_bLayerEnabled[layer];
}
