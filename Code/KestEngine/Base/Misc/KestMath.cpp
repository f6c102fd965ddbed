/*
 * Implements the engine's vector, quaternion and matrix arithmetic, two shared random generators
 * and base64 decoding. Vectors are rows multiplied from the left, so translation sits in m[12] to
 * m[14] and a product a * b applies a first. Normalising and GetScale go through FastSqrt, and
 * rotations built from angles go through FastSin and FastCos, so their results are approximate.
 * Each generator keeps one atomic state that all threads step together, while RandomInBox draws
 * from the C library instead.
 */
#include "KestEngine/Base/Misc/KestMath.h"

#include "KestEngine/Base/Misc/KestEffectsRandom.h"

#include <atomic>   // Required for: the shared random state
#include <climits>  // Required for: INT_MIN, INT_MAX [Used in Rounded()]
#include <cmath>    // Required for: atan2f(), truncf(), fabsf(), pow()
#include <cstdlib>  // Required for: rand() [Used in RandomInBox()]
#include <cstring>  // Required for: memcpy(), strlen()

// [SECTION] Fast approximations

float FastSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    // Halving the bits halves the exponent, and the constant restores its bias, which gives a
    // first guess. For x = 4 the guess is already 2, for x = 2 it is 1.5.
    bits = (bits >> 1) + 0x1FC00000;
    float g;
    std::memcpy(&g, &bits, sizeof(g));
    // Two Newton steps with the halvings put off: g becomes twice the first average, and the
    // return line makes up for it. For x = 2, g = 1.5 + 1.3333 = 2.8333, then 0.7083 + 0.7059 =
    // 1.4142.
    g = g + x / g;
    return 0.25f * g + x / g;
}

namespace
{
float FastSinSteps(float x)
{
    // Takes off whole turns, which leaves x between -2 pi and 2 pi; the two tests below bring it
    // to -pi to pi, the only range where the parabola fits.
    x = x - std::trunc(x * 0.15915494f) * 6.2831855f;
    if (x < -3.1415927f)
        x += 6.2831855f;
    if (x > 3.1415927f)
        x -= 6.2831855f;
    // A parabola through 0, pi / 2 and pi, mirrored for negative x, then pulled towards the sine
    // by the 0.225 term. For x = pi / 6, y = 0.5556 and the result is 0.5.
    float y = 1.2732395f * x - 0.40528473f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}
} // namespace

float FastSin(float radians)
{
    if (radians == 0.0f)
        return 0.0f;
    return FastSinSteps(radians);
}

float FastCos(float radians)
{
    // Answers exactly 1 for no rotation instead of relying on the approximation at pi / 2.
    if (radians == 0.0f)
        return 1.0f;
    return FastSinSteps(radians + 1.5707964f);
}

// [SECTION] Scalar blends

float HalfLifeBlend(float halfLife, float t)
{
    // A zero half-life would give 0/0 at t = 0 and a NaN that spreads into every position.
    if (!(halfLife > 0.0f))
        return 1.0f;
    // A frame asks with the same few half-lives and the same frame step again and again
    // (every behaviour entry blends its velocity): the last answers are kept, per thread.
    struct Blend
    {
        float halfLife;  // 0 in an unused entry, which no question matches
        float t;
        float blend;
    };
    const int kKept = 4;
    thread_local Blend s_Kept[kKept] = {};
    thread_local int s_Next = 0;
    for (int i = 0; i < kKept; ++i)
    {
        // Exact comparison is enough, as only a repeated question should hit. A NaN t never
        // matches and is computed anew.
        if (s_Kept[i].halfLife == halfLife && s_Kept[i].t == t)
            return s_Kept[i].blend;
    }
    // The share of the way covered after time t: with halfLife 0.5 and t 1, two half-lives pass
    // and the blend is 1 - 1/4 = 0.75.
    const float blend = float(1.0 - 1.0 / std::pow(2.0, double(t / halfLife)));
    s_Kept[s_Next] = Blend{halfLife, t, blend};
    // Entries are replaced in turn, so the oldest stored answer goes first, however often it was
    // used.
    s_Next = (s_Next + 1) % kKept;
    return blend;
}

void MoveTowards(float& value, float target, float t)
{
    // Leaves (1 - t) of the gap: value 10, target 20 and t 0.25 give 12.5. A t above 1 overshoots.
    value = value + t * (target - value);
}

float Lerp(float a, float b, float t)
{
    return b * t + a * (1.0f - t);
}

// [SECTION] Vector2

float Vector2::Normalise()
{
    // The answer is the length before scaling. For a zero vector FastSqrt gives a tiny positive
    // number, not 0, so callers should not compare it with zero exactly.
    float length = FastSqrt(x * x + y * y);
    if (length > 0.0f)
    {
        float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
    }
    else
    {
        // Reached when the length is NaN, as FastSqrt gives for a NaN or infinite sum: the vector
        // becomes zero, so the NaN does not spread.
        x = 0.0f;
        y = 0.0f;
    }
    return length;
}

float Vector2::GetAngleDegrees() const
{
    // Zero degrees points along +y and 90 along -x, matching FromAngleDegrees. The result runs
    // from -270 to 90, not -180 to 180, so wrap it before comparing angles.
    return (std::atan2(y, x) - 1.5707964f) * 180.0f / kPi;
}

float Vector2::SignedAngleTo(const Vector2& b) const
{
    // Radians, from cross and dot product, so neither vector needs unit length. The sign is
    // negative when b lies counterclockwise with y up: from (1, 0) to (0, 1) gives -pi / 2.
    return std::atan2(b.x * y - x * b.y, x * b.x + y * b.y);
}

Vector2 Vector2::FromAngleDegrees(float degrees)
{
    return FromAngleRadians(degrees * kDegreesToRadians);
}

Vector2 Vector2::FromAngleRadians(float radians)
{
    // The +y axis turned by the angle: 0 gives (0, 1) and pi / 2 gives about (-1, 0). The length
    // is only close to 1.
    return Vector2(-FastSin(radians), FastCos(radians));
}

float Dot(const Vector2& a, const Vector2& b)
{
    return a.x * b.x + a.y * b.y;
}

void Normalised(Vector2& out, const Vector2& v)
{
    float length = FastSqrt(v.x * v.x + v.y * v.y);
    if (length > 0.0f)
    {
        float inverse = 1.0f / length;
        out = Vector2(v.x * inverse, v.y * inverse);
    }
    else
    {
        out = Vector2(0.0f, 0.0f);
    }
}

void MoveTowards(Vector2& v, const Vector2& target, float t)
{
    v.x += t * (target.x - v.x);
    v.y += t * (target.y - v.y);
}

void Lerp(Vector2& out, const Vector2& a, const Vector2& b, float t)
{
    out.x = b.x * t + a.x * (1.0f - t);
    out.y = b.y * t + a.y * (1.0f - t);
}

bool IsWithinDistance(const Vector2& a, const Vector2& b, float radiusSquared, float& distanceSquared)
{
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    // The squared distance is written even when the answer is false. Pass the radius squared:
    // offset (3, 4) gives 25, which is within a radius of 5 because the limit counts as inside.
    distanceSquared = dx * dx + dy * dy;
    return distanceSquared <= radiusSquared;
}

bool IsWithinDistance(const Vector2& a, const Vector2& b, float radiusSquared)
{
    float distanceSquared;
    return IsWithinDistance(a, b, radiusSquared, distanceSquared);
}

bool IsWithinExtent(const Vector2& a, const Vector2& b, float halfX, float halfY)
{
    return b.x - a.x <= halfX && b.y - a.y <= halfY;
}

void Clamp(Vector2& v, const Vector2& lo, const Vector2& hi)
{
    // The lower bound is applied last, so it wins if lo exceeds hi. std::fmin ignores a NaN
    // operand, so a NaN coordinate ends at the upper bound.
    v.x = std::fmax(std::fmin(v.x, hi.x), lo.x);
    v.y = std::fmax(std::fmin(v.y, hi.y), lo.y);
}

void Min(Vector2& v, const Vector2& other)
{
    v.x = std::fmin(v.x, other.x);
    v.y = std::fmin(v.y, other.y);
}

bool IsNearlyZero(const Vector2& v)
{
    // Tests each component, not the length, and answers false for NaN.
    return v.x >= -0.0001f && v.x <= 0.0001f && v.y >= -0.0001f && v.y <= 0.0001f;
}

namespace
{
// Truncation of a value outside int is undefined; positions from data can be anything.
int RoundHalfUp(float value)
{
    float shifted = value + 0.5f;
    // Only NaN differs from itself.
    if (!(shifted == shifted))
        return 0;
    // INT_MAX has no exact float, so the test is against 2^31; the next float below it,
    // 2147483520, still converts.
    if (shifted >= 2147483648.0f)
        return INT_MAX;
    if (shifted <= -2147483648.0f)
        return INT_MIN;
    return int(shifted);
}
} // namespace

void Rounded(int out[2], const Vector2& v)
{
    out[0] = RoundHalfUp(v.x);
    out[1] = RoundHalfUp(v.y);
}

bool PointLessXY(const Vector2& a, const Vector2& b)
{
    // A strict order by x, then y, fit for sorting points without NaN: (1, 5) comes before (2, 0),
    // and equal points are not less than each other.
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// [SECTION] Vector3, Vector4, Quaternion

void Vector3::Normalise()
{
    float length = FastSqrt(x * x + y * y + z * z);
    // A zero vector passes this test with a tiny length and stays zero. A NaN length leaves the
    // vector unchanged, unlike Vector2::Normalise, which clears it.
    if (length > 0.0f)
    {
        float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
}

void Lerp(Vector3& out, const Vector3& a, const Vector3& b, float t)
{
    out.x = b.x * t + a.x * (1.0f - t);
    out.y = b.y * t + a.y * (1.0f - t);
    out.z = b.z * t + a.z * (1.0f - t);
}

void MoveTowards(Vector3& v, const Vector3& target, float t)
{
    v.x += t * (target.x - v.x);
    v.y += t * (target.y - v.y);
    v.z += t * (target.z - v.z);
}

void NormaliseByXYZ(Vector4& v)
{
    float length = FastSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length != 0.0f)
    {
        float inverse = 1.0f / length;
        v.x *= inverse;
        v.y *= inverse;
        v.z *= inverse;
        // w shrinks by the same factor, which keeps a plane equation true: (0, 0, 2, 6) becomes
        // (0, 0, 1, 3).
        v.w *= inverse;
    }
}

void Quaternion::Normalise()
{
    // FastSqrt(0) is tiny but positive, so a zero quaternion stays zero.
    float inverse = 1.0f / FastSqrt(w * w + x * x + y * y + z * z);
    w *= inverse;
    x *= inverse;
    y *= inverse;
    z *= inverse;
}

void Quaternion::Blend(Quaternion& out, const Quaternion& a, const Quaternion& b, float t, int shortest)
{
    float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // q and -q are the same rotation, so a negative dot means b is the far one of the pair;
    // flipping its weight takes the short way. Only the value 1 turns this on.
    float tb = (shortest == 1 && dot < 0.0f) ? -t : t;
    float ta = 1.0f - t;
    // A plain weighted sum, so the result is generally shorter than unit length: normalise it
    // before ComposeTRS.
    out.w = a.w * ta + b.w * tb;
    out.x = a.x * ta + b.x * tb;
    out.y = a.y * ta + b.y * tb;
    out.z = a.z * ta + b.z * tb;
}

// [SECTION] Matrix4

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4::Matrix4()
{
    std::memcpy(m, kIdentity, sizeof(m));
}

Matrix4::Matrix4(const Matrix4& other)
{
    std::memcpy(m, other.m, sizeof(m));
}

Matrix4::Matrix4(const Matrix4& a, const Matrix4& b) : Matrix4()
{
    Multiply(*this, a, b);
}

Matrix4& Matrix4::operator=(const Matrix4& other)
{
    std::memcpy(m, other.m, sizeof(m));
    return *this;
}

void Matrix4::Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b)
{
    // Built aside, so that out may be one of the operands: writing it while a or b
    // is still being read would mix old and new elements.
    float product[16];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i * 4 + k] * b.m[k * 4 + j];
            // Row i of a times column j of b. With row vectors, v * (a * b) equals (v * a) * b, so
            // swapping the operands changes which transform acts first.
            product[i * 4 + j] = sum;
        }
    }
    std::memcpy(out.m, product, sizeof(product));
}

Matrix4& Matrix4::Invert()
{
    const float* a = m;
    // All cofactors are collected here first, already transposed, because a points at m itself and
    // writing m early would spoil the later ones.
    float adj[16];
    adj[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    adj[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    adj[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    adj[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    adj[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    adj[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    adj[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    adj[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    adj[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    adj[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    adj[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    adj[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    adj[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    adj[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    adj[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    adj[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // The first row of the matrix times the first column of the adjugate. Only an exact zero
    // counts as singular, and the matrix is then left as it was.
    float determinant = a[0] * adj[0] + a[1] * adj[4] + a[2] * adj[8] + a[3] * adj[12];
    if (determinant == 0.0f)
        return *this;
    float inverse = 1.0f / determinant;
    for (int i = 0; i < 16; ++i)
        m[i] = adj[i] * inverse;
    return *this;
}

Matrix4 Matrix4::MakeScale(float sx, float sy, float sz)
{
    Matrix4 result;
    result.m[0] = sx;
    result.m[5] = sy;
    result.m[10] = sz;
    return result;
}

Vector3 Matrix4::GetScale() const
{
    float lengths[3];
    for (int row = 0; row < 3; ++row)
    {
        const float* r = m + row * 4;
        float squared = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        // Row lengths match ComposeTRS, which scales whole rows. The test keeps a zero row at
        // exactly 0, where FastSqrt would answer a tiny positive number. Signs are lost: a scale
        // of -2 comes back as about 2.
        lengths[row] = squared > 0.0f ? FastSqrt(squared) : squared;
    }
    return Vector3(lengths[0], lengths[1], lengths[2]);
}

namespace
{
// Upper 3 x 3 of a rotation, the rest identity.
Matrix4 MakeRotation3(const float rows[9])
{
    Matrix4 result;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result.At(i, j) = rows[i * 3 + j];
    return result;
}

void ApplyRotation(Matrix4& result, bool& written, const float rows[9])
{
    Matrix4 rotation = MakeRotation3(rows);
    // The first rotation is copied, not multiplied into the identity; each later one goes on the
    // right and so acts after those before it.
    if (written)
        Matrix4::Multiply(result, result, rotation);
    else
        result = rotation;
    written = true;
}
} // namespace

Matrix4 MakeRotationDegrees(float ax, float ay, float az)
{
    Matrix4 result;
    bool written = false;
    // The order is fixed: z, then x, then y, and another order gives another orientation. A zero
    // angle is skipped. With az = 90 alone, (1, 0, 0) goes to about (0, -1, 0).
    if (az != 0.0f)
    {
        float r = az * kDegreesToRadians;
        float c = FastCos(r), s = FastSin(r);
        const float rz[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        ApplyRotation(result, written, rz);
    }
    if (ax != 0.0f)
    {
        float r = ax * kDegreesToRadians;
        float c = FastCos(r), s = FastSin(r);
        const float rx[9] = {1, 0, 0, 0, c, -s, 0, s, c};
        ApplyRotation(result, written, rx);
    }
    if (ay != 0.0f)
    {
        float r = ay * kDegreesToRadians;
        float c = FastCos(r), s = FastSin(r);
        const float ry[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
        ApplyRotation(result, written, ry);
    }
    return result;
}

Matrix4 ComposeTRS(const Quaternion& q, const Vector3& translation, const Vector3& scale)
{
    float w = q.w, x = q.x, y = q.y, z = q.z;
    // Three rotation rows, each with its scale factor in the fourth place. The quaternion must
    // have unit length, as these terms grow with its square: w = 2 alone would scale by 4.
    const float rows[12] = {
        w * w + x * x - y * y - z * z, 2 * x * y + 2 * w * z,         2 * x * z - 2 * w * y,         scale.x,
        2 * x * y - 2 * w * z,         w * w - x * x + y * y - z * z, 2 * y * z + 2 * w * x,         scale.y,
        2 * x * z + 2 * w * y,         2 * y * z - 2 * w * x,         w * w - x * x - y * y + z * z, scale.z,
    };
    Matrix4 result;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            result.At(i, j) = rows[i * 4 + j] * rows[i * 4 + 3];
        result.At(i, 3) = 0.0f;
    }
    result.At(3, 0) = translation.x;
    result.At(3, 1) = translation.y;
    result.At(3, 2) = translation.z;
    result.At(3, 3) = 1.0f;
    return result;
}

void Transform(Vector4& out, const Matrix4& m, const Vector4& v)
{
    const float* r = m.m;
    // Copied first so that out may be v itself.
    float x = v.x, y = v.y, z = v.z, w = v.w;
    out.x = x * r[0] + y * r[4] + z * r[8] + w * r[12];
    out.y = x * r[1] + y * r[5] + z * r[9] + w * r[13];
    out.z = x * r[2] + y * r[6] + z * r[10] + w * r[14];
    out.w = x * r[3] + y * r[7] + z * r[11] + w * r[15];
}

void TransformDirection(Vector4& out, const Matrix4& m, const Vector3& v)
{
    // With w = 0 the translation row adds nothing; TransformPoint passes 1 to include it. Neither
    // divides by the resulting w.
    Transform(out, m, Vector4(v.x, v.y, v.z, 0.0f));
}

void TransformPoint(Vector4& out, const Matrix4& m, const Vector3& p)
{
    Transform(out, m, Vector4(p.x, p.y, p.z, 1.0f));
}

void Translate(Matrix4& out, const Matrix4& m, const Vector3& t)
{
    for (int row = 0; row < 4; ++row)
    {
        const float* r = m.m + row * 4;
        float w = r[3];
        // The same as m times a translation matrix, so the move happens after m, in its output
        // space. Where the fourth column is 0, 0, 0, 1, only the last row changes. The row is read
        // before it is written, so out may be m.
        float x = r[0] + w * t.x, y = r[1] + w * t.y, z = r[2] + w * t.z;
        float* o = out.m + row * 4;
        o[0] = x;
        o[1] = y;
        o[2] = z;
        o[3] = w;
    }
}

void Scale(Matrix4& out, const Matrix4& m, const Vector3& s)
{
    for (int row = 0; row < 4; ++row)
    {
        const float* r = m.m + row * 4;
        float* o = out.m + row * 4;
        float w = r[3];
        // Scales columns, the same as m times a scale matrix: it acts after m and stretches its
        // translation too. ComposeTRS scales rows instead.
        o[0] = r[0] * s.x;
        o[1] = r[1] * s.y;
        o[2] = r[2] * s.z;
        o[3] = w;
    }
}

// [SECTION] Random numbers

namespace
{
// Drawn from the main, loader and audio threads; each step is one atomic update so
// that no draw is lost or repeated. A fixed start until the engine seeds it from the clock.
std::atomic<uint64_t> s_RandomState{0x0000000100000001ull};

uint64_t StepState(uint64_t state)
{
    uint64_t x = state & 0xFFFFFFFFull;
    uint64_t carry = state >> 32;
    // Multiply-with-carry, which cannot overflow 64 bits. From the starting state, x = 1 and carry
    // = 1 give 36970. State 0 steps to 0, so a seed must not be zero.
    return 36969ull * x + carry;  // low word: new x, high word: new carry
}
} // namespace

void KestRandom::Seed(uint64_t state)
{
    s_RandomState.store(state, std::memory_order_relaxed);
}

uint64_t KestRandom::GetState()
{
    return s_RandomState.load(std::memory_order_relaxed);
}

uint32_t KestRandom::Next()
{
    uint64_t state = s_RandomState.load(std::memory_order_relaxed);
    uint64_t next = StepState(state);
    // A failed exchange loads the current state into state, so next must be computed again from
    // it. Relaxed order is enough because the state guards no other data.
    while (!s_RandomState.compare_exchange_weak(state, next, std::memory_order_relaxed))
        next = StepState(state);
    return uint32_t(next);
}

float KestRandom::NextFloat()
{
    float value = float(double(Next()) * (1.0 / 4294967296.0));
    // A word within 2^-25 of 2^32 rounds to 1.0f, outside the promised range.
    return value < 1.0f ? value : 0.99999994f;
}

namespace
{
// Drawn by the effects of the main thread and by the prototypes the loader thread binds.
std::atomic<uint64_t> s_EffectsRandomState{0x853C49E6748FEA9Bull};

uint64_t StepEffectsState(uint64_t state)
{
    // Wraps modulo 2^64 by design of the generator. The added constant moves it on even from a
    // zero seed.
    return state * 6364136223846793005ull + 1442695040888963407ull;
}
} // namespace

void KestEffectsRandom::Seed(uint64_t state)
{
    s_EffectsRandomState.store(state, std::memory_order_relaxed);
}

uint64_t KestEffectsRandom::GetState()
{
    return s_EffectsRandomState.load(std::memory_order_relaxed);
}

uint32_t KestEffectsRandom::Next()
{
    uint64_t state = s_EffectsRandomState.load(std::memory_order_relaxed);
    uint64_t next = StepEffectsState(state);
    while (!s_EffectsRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed))
        next = StepEffectsState(state);
    // The low bits of such a generator repeat after short periods, so the top 31 are used.
    return uint32_t(next >> 33);
}

float KestEffectsRandom::NextFloat()
{
    // 31 bits fit a float's range below 1.0 only after rounding: keep it below 1.
    const float value = float(double(Next()) * (1.0 / 2147483648.0));
    return value < 1.0f ? value : 0.99999994f;
}

void RandomBetween(Vector3& out, const Vector3& a, const Vector3& b)
{
    // One draw serves all three axes, so the point lies on the segment from a to b, not anywhere
    // in the box.
    float u = KestRandom::NextFloat();
    Lerp(out, a, b, u);
}

void RandomInBox(Vector3& out, const Vector3& a, const Vector3& b)
{
    const float scale = 1.0f / 2147483648.0f;
    // One draw per axis, in the order x, y, z, which spreads points through the box. Seeding
    // KestRandom has no effect on them.
    float u = float(std::rand()) * scale;
    out.x = b.x * u + a.x * (1.0f - u);
    u = float(std::rand()) * scale;
    out.y = b.y * u + a.y * (1.0f - u);
    u = float(std::rand()) * scale;
    out.z = b.z * u + a.z * (1.0f - u);
}

// [SECTION] Base64

namespace
{
struct Base64Table
{
    int8_t value[256];

    constexpr Base64Table() : value()
    {
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 64; ++i)
            value[uint8_t(alphabet[i])] = int8_t(i);
    }
};

constexpr Base64Table kBase64;
} // namespace

std::string Base64Decode(const char* text, size_t length)
{
    std::string bytes;
    if (!text)
        return bytes;
    // An upper bound: 7 characters give 3 + 2 = 5 bytes.
    bytes.reserve(length / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (size_t i = 0; i < length; ++i)
    {
        int v = kBase64.value[uint8_t(text[i])];
        if (v < 0)
            break;  // '=', the end of the text, or any character outside the alphabet
        // Each character adds 6 bits, so four make 24 bits, or three bytes, taken from the top
        // down.
        group = (group << 6) | uint32_t(v);
        if (++count == 4)
        {
            bytes.push_back(char((group >> 16) & 0xFF));
            bytes.push_back(char((group >> 8) & 0xFF));
            bytes.push_back(char(group & 0xFF));
            group = 0;
            count = 0;
        }
    }
    // Two leftover characters hold one byte and three hold two; a single one holds only 6 bits and
    // is dropped. For "TQ", 19 and 16 make 1232, shifted by 12 the top byte is 77, 'M'.
    if (count >= 2)
    {
        group <<= 6 * (4 - count);
        bytes.push_back(char((group >> 16) & 0xFF));
        if (count == 3)
            bytes.push_back(char((group >> 8) & 0xFF));
    }
    return bytes;
}

std::string Base64Decode(const char* text)
{
    // std::strlen must not see a null pointer; null decodes to an empty string.
    return Base64Decode(text, text ? std::strlen(text) : 0);
}
