#pragma once
// Math library: small vector, quaternion and matrix values, the engine's fast
// approximations, blending, the engine random generator and Base64 decoding.
// Single precision throughout; the approximations are part of the engine's
// behaviour (game motion depends on them), so their constants are fixed.
// Matrices are row-major with row vectors: p' = p * M, translation in row 3,
// and A * B transforms by A first.

#include <cstdint>
#include <string>

/// Degrees to radians, as the engine converts them.
const float kDegreesToRadians = 0.017453292f;
const float kPi = 3.1415927f;

/// Square root from the float's bit pattern and two Newton steps (x >= 0; 0 gives about 2e-20).
float FastSqrt(float x);
/// Sine by a corrected parabola, absolute error about 0.001.
float FastSin(float radians);
/// Cosine as FastSin shifted by a quarter turn; exactly 1 at 0.
float FastCos(float radians);

/// Fraction of the remaining distance covered after t when the distance halves every halfLife.
/// A half-life that is not positive covers everything (1).
float HalfLifeBlend(float halfLife, float t);
/// value += t * (target - value).
void MoveTowards(float& value, float target, float t);
/// b * t + a * (1 - t).
float Lerp(float a, float b, float t);

struct Vector2
{
    float x;
    float y;

    Vector2() : x(0.0f), y(0.0f) {}
    Vector2(float ax, float ay) : x(ax), y(ay) {}
    /// (float(ix), float(iy)).
    static Vector2 FromInts(int ix, int iy) { return Vector2(float(ix), float(iy)); }

    /// Normalises in place by the fast length and answers that length; (0, 0) stays (0, 0).
    float Normalise();
    /// Angle from +Y in degrees, counter-clockwise positive: (0, 1) is 0, (-1, 0) is 90.
    float GetAngleDegrees() const;
    /// Signed angle in radians from this vector to b, clockwise positive.
    float SignedAngleTo(const Vector2& b) const;
    /// The unit vector (-sin r, cos r) of an angle in degrees (fast sine and cosine).
    static Vector2 FromAngleDegrees(float degrees);
    /// The unit vector (-sin r, cos r) of an angle in radians (fast sine and cosine).
    static Vector2 FromAngleRadians(float radians);

    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return x != o.x || y != o.y; }
};

float Dot(const Vector2& a, const Vector2& b);
/// out := v normalised (fast length); (0, 0) when the length is not positive.
void Normalised(Vector2& out, const Vector2& v);
void MoveTowards(Vector2& v, const Vector2& target, float t);
void Lerp(Vector2& out, const Vector2& a, const Vector2& b, float t);
/// True when the squared distance from a to b is at most radiusSquared.
bool IsWithinDistance(const Vector2& a, const Vector2& b, float radiusSquared);
/// As above, also giving the squared distance.
bool IsWithinDistance(const Vector2& a, const Vector2& b, float radiusSquared, float& distanceSquared);
/// True when b - a is at most (halfX, halfY) in each axis (signed differences).
bool IsWithinExtent(const Vector2& a, const Vector2& b, float halfX, float halfY);
/// Each component limited to [lo, hi].
void Clamp(Vector2& v, const Vector2& lo, const Vector2& hi);
/// Each component := min(v, other).
void Min(Vector2& v, const Vector2& other);
/// True when both components lie within [-0.0001, 0.0001].
bool IsNearlyZero(const Vector2& v);
/// Components rounded half up by truncation after adding 0.5: (-1.7, 2.5) gives (-1, 3).
void Rounded(int out[2], const Vector2& v);
/// Sort order by x, then y.
bool PointLessXY(const Vector2& a, const Vector2& b);

struct Vector3
{
    float x;
    float y;
    float z;

    Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    /// Normalises in place by the fast length; a zero vector stays zero.
    void Normalise();

    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }
};

void Lerp(Vector3& out, const Vector3& a, const Vector3& b, float t);
void MoveTowards(Vector3& v, const Vector3& target, float t);

struct Vector4
{
    float x;
    float y;
    float z;
    float w;

    Vector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    Vector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    /// A point: (x, y, z, 1).
    explicit Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(1.0f) {}
};

/// Scales all four components by 1 / the length of (x, y, z), unless that length is 0.
void NormaliseByXYZ(Vector4& v);
/// Element 3 minus element 2 of a record of four floats.
inline float Difference32(const float record[4]) { return record[3] - record[2]; }
/// Element 0 minus element 1 of a record of four floats.
inline float Difference01(const float record[4]) { return record[0] - record[1]; }

/// Rotation stored w, x, y, z.
struct Quaternion
{
    float w;
    float x;
    float y;
    float z;

    Quaternion() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
    Quaternion(float aw, float ax, float ay, float az) : w(aw), x(ax), y(ay), z(az) {}

    /// Scales to unit length (fast length); a zero quaternion stays zero.
    void Normalise();
    /// out := a * (1 - t) + b * t, b taken negated when shortest is set and a . b < 0; not normalised.
    static void Blend(Quaternion& out, const Quaternion& a, const Quaternion& b, float t, int shortest);
};

/// 4 x 4 floats, row by row; a new matrix is the identity.
struct Matrix4
{
    float m[16];

    Matrix4();
    Matrix4(const Matrix4& other);
    /// The product a * b.
    Matrix4(const Matrix4& a, const Matrix4& b);
    Matrix4& operator=(const Matrix4& other);

    float& At(int row, int column) { return m[row * 4 + column]; }
    float At(int row, int column) const { return m[row * 4 + column]; }

    /// out := a * b (transform by a, then by b); out may be a or b.
    static void Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b);
    /// Inverts in place by cofactors; a singular matrix (determinant exactly 0) is left unchanged.
    Matrix4& Invert();
    /// The identity with the diagonal (sx, sy, sz, 1).
    static Matrix4 MakeScale(float sx, float sy, float sz);
    /// The lengths of rows 0, 1 and 2 (fast square root).
    Vector3 GetScale() const;
};

/// Rotation about z, then x, then y, by angles in degrees (fast sine and cosine); zero angles are skipped.
Matrix4 MakeRotationDegrees(float ax, float ay, float az);
/// Rows 0-2: the rotation of q scaled by scale.x, .y, .z; row 3: (translation, 1).
Matrix4 ComposeTRS(const Quaternion& rotation, const Vector3& translation, const Vector3& scale);
/// out := v * M without translation.
void TransformDirection(Vector4& out, const Matrix4& m, const Vector3& v);
/// out := (p, 1) * M.
void TransformPoint(Vector4& out, const Matrix4& m, const Vector3& p);
/// out := v * M.
void Transform(Vector4& out, const Matrix4& m, const Vector4& v);
/// out := M * translation(t); out may be m.
void Translate(Matrix4& out, const Matrix4& m, const Vector3& t);
/// out := M * scale(s); out may be m.
void Scale(Matrix4& out, const Matrix4& m, const Vector3& s);

/// The engine's random generator: one process-wide multiply-with-carry state of
/// 64 bits, low word x and high word carry. Every caller draws from that one state.
class KestRandom
{
public:
    /// Sets the whole state (low 32 bits x, high 32 bits carry).
    static void Seed(uint64_t state);
    /// The whole state, as Seed takes it.
    static uint64_t GetState();
    /// One step: t := 36969 * x + carry; x := low word of t, carry := high word. Answers the new x.
    static uint32_t Next();
    /// One step, answered as x * 2^-32, in [0, 1).
    static float NextFloat();
};

/// A point on the segment a..b: one engine draw u for all components, out := b * u + a * (1 - u).
void RandomBetween(Vector3& out, const Vector3& a, const Vector3& b);
/// A point in the box a..b: one rand() draw per component.
void RandomInBox(Vector3& out, const Vector3& a, const Vector3& b);

/// Decodes standard Base64 up to the first '=', the first character outside the
/// alphabet or length characters; a final group of 2 or 3 characters gives 1 or 2 bytes.
std::string Base64Decode(const char* text, size_t length);
/// As above, over a NUL-terminated text (null gives an empty string).
std::string Base64Decode(const char* text);
