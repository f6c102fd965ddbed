/*
 * Finds when and where a shot of constant speed meets a target in straight motion, by solving a
 * quadratic in time. The 2D form lifts its input to z = 0 and calls the 3D one, which turns the
 * time into a point; a time of 0 means no hit.
 */
#include "KestGame/Manager/Game/InterceptPoint.h"

float ComputeInterceptTime(const Vector3& target, const Vector3& velocity, const Vector3& shooter, float speed)
{
    const Vector3 v(target.x - shooter.x, target.y - shooter.y, target.z - shooter.z);
    // Negative when the shot is faster than the target; the roots then have opposite signs and t2
    // is the positive one. A resting target 10 away and speed 5 give a = -25, b = 0, c = 100, so
    // t1 is about -2 and t2 about 2.
    const float a = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z - speed * speed;
    const float b = 2.0f * (velocity.x * v.x + velocity.y * v.y + velocity.z * v.z);
    const float c = v.x * v.x + v.y * v.y + v.z * v.z;
    const float discriminant = b * b - 4.0f * a * c;
    // No real root: the projectile never meets the target (the fast root of a negative
    // number would answer a meaningless time).
    if (discriminant < 0.0f)
        return 0.0f;
    const float root = FastSqrt(discriminant);
    // A zero coefficient makes its quotient 0 rather than dividing by it.
    const float t1 = a != 0.0f ? (-b + root) / (2.0f * a) : 0.0f;
    const float t2 = a != 0.0f ? (-b - root) / (2.0f * a) : 0.0f;
    float t;
    if (t1 < 0.0f && t2 < 0.0f)
        return 0.0f;
    if (t2 < 0.0f)
        t = t1;
    else if (t1 >= 0.0f && t1 < t2)
        t = t1;
    else
        t = t2;
    return t > 0.0f ? t : 0.0f;
}

int ComputeInterceptPoint(const Vector3& target, const Vector3& velocity, const Vector3& shooter, float speed,
                          Vector3* out)
{
    const float t = ComputeInterceptTime(target, velocity, shooter, speed);
    if (!(t > 0.0f))
        return 0;
    // A null out still gets the answer, without the point.
    if (out)
        *out = Vector3(target.x + t * velocity.x, target.y + t * velocity.y, target.z + t * velocity.z);
    return 1;
}

int ComputeInterceptPoint2D(const Vector2& target, const Vector2& velocity, const Vector2& shooter, float speed,
                            Vector2* out)
{
    Vector3 point;
    if (!ComputeInterceptPoint(Vector3(target.x, target.y, 0.0f), Vector3(velocity.x, velocity.y, 0.0f),
                               Vector3(shooter.x, shooter.y, 0.0f), speed, &point))
        return 0;
    if (out)
        *out = Vector2(point.x, point.y);
    return 1;
}
