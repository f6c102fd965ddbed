/*
 * Eases a camera towards a point built from the player's position and movement. StepLevelCamera
 * chooses an offset goal, eases the offset towards it, then eases the position towards the centred
 * view plus that offset, so a change of goal passes through two smoothings. The map limits come
 * next and the active volume last, so a volume can place the view where the map limits alone would
 * not. Goals, half-lives and the hold time persist in the state between calls, while the result is
 * rebuilt on each one.
 */
#include "KestGame/Objects/Level/LevelCamera.h"

#include "KestGame/Objects/Level/CameraVolume.h"

#include <algorithm>
#include <cmath>

namespace
{
LevelCameraState g_CameraState;

void Blend(float& value, float target, float halfLife, float dt)
{
    value += (target - value) * HalfLifeBlend(halfLife, dt);
}

const float kLookAhead = 115.0f;
const float kDriftX = 20.0f;
const float kDriftY = 90.0f;
const float kHoldSeconds = 5.0f;
}  // namespace

LevelCameraState::LevelCameraState()
    : debugMode(0),
      snapRequested(false),
      halfLives(0.4f, 0.4f, 0.4f),
      slowHalfLives(1.1f, 1.1f, 1.1f),
      positionHalfLives(0.1f, 0.1f, 0.1f),
      positionHalfLivesGoal(0.1f, 0.1f, 0.1f),
      hold(0.0f)
{
}

LevelCameraState& GetLevelCameraState()
{
    return g_CameraState;
}

void ResetLevelCameraState()
{
    g_CameraState = LevelCameraState();
}

CameraVolume* GetActiveCameraVolume(const std::vector<CameraVolume*>& volumes, const Vector2& point)
{
    CameraVolume* best = nullptr;
    for (CameraVolume* volume : volumes)
    {
        if (volume->Contains(point) && (!best || volume->m_Priority < best->m_Priority))
            best = volume;
    }
    return best;
}

CameraVolume* ApplyActiveCameraVolume(const std::vector<CameraVolume*>& volumes, const Vector2& point,
                                      float viewWidth, float viewHeight, Vector3* position)
{
    CameraVolume* volume = GetActiveCameraVolume(volumes, point);
    if (!volume)
        return nullptr;
    // Focus wins over clamp when both flags are set. With neither flag the position stays as it
    // is, but the volume is still returned, so the caller can use its zoom.
    if (volume->m_bFocusOnCameraVolumePosition)
    {
        position->x = volume->m_Centre.x - viewWidth * 0.5f;
        position->y = volume->m_Centre.y - viewHeight * 0.5f;
    }
    else if (volume->m_bClampCameraInVolume)
    {
        // The lower bound is applied last, so a volume smaller than the view pins the camera to
        // its minimum: from 0 to 800 with a view of 1000, the upper limit is -200 and the result
        // is 0.
        position->x = std::max(volume->m_Min.x, std::min(position->x, volume->m_Max.x - viewWidth));
        position->y = std::max(volume->m_Min.y, std::min(position->y, volume->m_Max.y - viewHeight));
    }
    return volume;
}

void StepLevelCamera(LevelCameraState& state, const std::vector<CameraVolume*>& volumes,
                     const LevelCameraSubject& subject, const LevelCameraMap& map, float viewWidth,
                     float viewHeight, float dt, LevelCameraResult* result)
{
    *result = LevelCameraResult();
    if (state.debugMode == 1)
    {
        result->zoomSet = true;
        result->zoomHalfLife = 0.2f;
    }
    else if (state.debugMode == 0)
    {
        // Targets.
        const Vector2 v = subject.velocity;
        const float speed = std::sqrt(v.x * v.x + v.y * v.y);
        const Vector2 n = speed > 0.0f ? Vector2(v.x / speed, v.y / speed) : Vector2(0.0f, 0.0f);
        const Vector2 base(subject.position.x - viewWidth * 0.5f, subject.position.y - viewHeight * 0.5f);
        const float zoom = subject.zoomIn ? 0.36f : 0.37f;
        const float zoomHalfLife = subject.zoomIn ? 0.4f : 0.8f;
        // Leaving here also skips the player limit at the end and keeps a pending snap request for
        // a later step.
        if (subject.dying || subject.freeze)
            return;

        Vector3 halfLives = state.halfLives;
        // Set again on each follow step, so the slower vertical value of 0.3 below lasts no longer
        // than the rise that asks for it.
        state.positionHalfLivesGoal = Vector3(0.1f, 0.1f, 0.1f);
        // For the first five seconds of a hold the x and y goals equal the current offset, which
        // freezes the offset while the position still follows the player. After that the goal
        // becomes a small horizontal drift with no vertical part.
        if (subject.holdCamera)
        {
            state.hold += dt;
            if (state.hold >= kHoldSeconds)
            {
                state.offsetGoal = Vector3(n.x * kDriftX, 0.0f, state.offsetGoal.z);
                if (subject.slowCamera)
                    halfLives = state.slowHalfLives;
            }
            else
            {
                state.offsetGoal.x = state.offset.x;
                state.offsetGoal.y = state.offset.y;
            }
        }
        else
        {
            if (std::fabs(subject.drive) > 1.0f)
            {
                state.offsetGoal.x = float(subject.facing) * kLookAhead;
                state.offsetGoal.y = 0.0f;
            }
            else
            {
                state.offsetGoal.x = n.x * kDriftX;
                // During a standing jump the vertical goal keeps its earlier value. Otherwise a
                // straight fall gives a direction of (0, -1) and a goal of -90.
                if (!subject.jumpStanding)
                    state.offsetGoal.y = n.y * kDriftY;
            }
            if (subject.rising && v.y > 0.0f)
                state.positionHalfLivesGoal.y = 0.3f;
            state.hold = 0.0f;
        }
        Blend(state.positionHalfLives.x, state.positionHalfLivesGoal.x, 0.2f, dt);
        Blend(state.positionHalfLives.y, state.positionHalfLivesGoal.y, 0.2f, dt);
        Blend(state.positionHalfLives.z, state.positionHalfLivesGoal.z, 0.2f, dt);

        // Movement.
        Vector3& p = state.position;
        // A standing jump at a speed of 60 or less leaves both the vertical offset and the
        // vertical position untouched.
        const bool followY = speed > 60.0f || !subject.jumpStanding;
        if (state.snapRequested)
        {
            p = Vector3(base.x + state.offsetGoal.x, base.y + state.offsetGoal.y, 0.0f);
        }
        else
        {
            Blend(state.offset.x, state.offsetGoal.x, halfLives.x, dt);
            if (followY)
                Blend(state.offset.y, state.offsetGoal.y, halfLives.y, dt);
            Blend(state.offset.z, state.offsetGoal.z, halfLives.z, dt);
            Blend(p.x, base.x + state.offset.x, state.positionHalfLives.x, dt);
            if (followY)
                Blend(p.y, base.y + state.offset.y, state.positionHalfLives.y, dt);
            Blend(p.z, state.offset.z, state.positionHalfLives.z, dt);
        }

        // Limits and zoom: the lower bounds last, so a map narrower than the view keeps the
        // camera at its left.
        p.x = std::max(map.left, std::min(p.x, map.right - viewWidth));
        p.y = std::max(map.bottom, std::min(p.y, map.top - viewHeight));
        const Vector2 reference = subject.position;
        CameraVolume* volume = ApplyActiveCameraVolume(volumes, reference, viewWidth, viewHeight, &p);
        result->volume = volume;
        result->zoomSet = true;
        result->zoomTarget = volume ? volume->m_DefaultZoom : zoom;
        result->cameraMoved = true;
        result->position = p;
        if (state.snapRequested)
        {
            result->zoomNow = true;
            state.snapRequested = false;
        }
        result->zoomHalfLife = zoomHalfLife;
    }

    // The player stays inside the map horizontally.
    const float xc =
        std::max(map.left + subject.upperRightX, std::min(subject.position.x, map.right + subject.lowerLeftX));
    // With corner offsets of -20 and 20 on a map from 0 to 1000, the player is kept between 20 and
    // 980. The tolerance avoids asking for a move when the limits changed nothing.
    if (std::fabs(xc - subject.position.x) > 1.1920929e-7f)
    {
        result->movePlayer = true;
        result->playerX = xc;
    }
}
