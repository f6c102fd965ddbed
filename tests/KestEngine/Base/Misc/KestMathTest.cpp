/*
 * Pins the numeric behaviour of the math helpers: the error of the fast approximations, the
 * conventions of vectors, quaternions and matrices, the exact steps of the random generator, and
 * Base64 decoding. Expected values are worked out by hand or with the standard library, with a
 * tolerance where rounding or approximation enters. A matrix is 16 floats stored row by row and a
 * vector multiplies it from the left, so translation sits in elements 12 to 14 and the left
 * operand of a product acts first. Tests that draw random numbers set the seed first, because the
 * generator keeps its state between calls.
 */
#include "KestEngine/Base/Misc/KestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
// The array is taken by reference, so only one of exactly 16 floats compiles. A tolerance of 0
// asks for equal values.
void ExpectMatrixNear(const Matrix4& actual, const float (&expected)[16], float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected[i], tolerance) << what << " element " << i;
}

void ExpectVector4Near(const Vector4& v, float x, float y, float z, float w, float tolerance, const char* what)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
    EXPECT_NEAR(v.w, w, tolerance) << what;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sets only the last row and relies on a new Matrix4 being the identity, which the multiply test
// checks.
Matrix4 MakeTranslation(float x, float y, float z)
{
    Matrix4 t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}
} // namespace

// [SECTION] Approximations

TEST(KestMath, FastSqrtWithinItsError)
{
    EXPECT_NEAR(FastSqrt(4.0f), 2.0f, 0.001f);
    // Zero gives a tiny positive number instead of 0, so dividing a zero component by it yields 0
    // and not NaN.
    float zero = FastSqrt(0.0f);
    EXPECT_GT(zero, 0.0f);
    EXPECT_LT(zero, 1e-19f);
    // Two Newton steps from the bit estimate: relative error below 1e-5 over the range in use.
    float worst = 0.0f;
    // Growing by a factor spreads the samples evenly over the magnitudes: about 178 for each power
    // of ten, some 2300 in all.
    for (float x = 1e-6f; x < 1e7f; x *= 1.013f)
        worst = std::fmax(worst, std::fabs(FastSqrt(x) - std::sqrt(x)) / std::sqrt(x));
    EXPECT_LT(worst, 1e-5f);
    EXPECT_GT(worst, 0.0f);  // an approximation, not the library function
}

TEST(KestMath, FastSinAndCosWithinTheirError)
{
    EXPECT_EQ(FastSin(0.0f), 0.0f);
    EXPECT_EQ(FastCos(0.0f), 1.0f);
    EXPECT_NEAR(FastSin(1.5707964f), 1.0f, 0.001f);
    // 7 lies beyond half a turn, so it must be wrapped to 7 - 6.2831855 = 0.7168 before the curve
    // is evaluated.
    EXPECT_NEAR(FastSin(7.0f), FastSin(7.0f - 6.2831855f), 1e-5f);
    EXPECT_NEAR(FastSin(-7.0f), FastSin(-7.0f + 6.2831855f), 1e-5f);

    float worstSin = 0.0f, worstCos = 0.0f;
    for (float x = -20.0f; x <= 20.0f; x += 0.001f)
    {
        worstSin = std::fmax(worstSin, std::fabs(FastSin(x) - std::sin(x)));
        worstCos = std::fmax(worstCos, std::fabs(FastCos(x) - std::cos(x)));
    }
    EXPECT_LT(worstSin, 0.0011f);
    EXPECT_LT(worstCos, 0.0011f);
}

TEST(KestMath, FastSinFollowsItsConstants)
{
    // Reference steps written out in double: the float result must agree to rounding.
    const float inputs[] = {0.3f, -0.3f, 2.9f, -3.1f, 3.2f, 10.0f, -100.0f, 1e-3f};
    for (float x : inputs)
    {
        // Truncation leaves r within one turn of zero on either side, so a single correction is
        // enough to bring it within half a turn. For x = 10, trunc(1.59) = 1 gives r = 3.7168,
        // which is above pi and becomes -2.5664.
        double r = x - std::trunc(x * 0.15915494) * 6.2831855;
        if (r < -3.1415927)
            r += 6.2831855;
        if (r > 3.1415927)
            r -= 6.2831855;
        // The parabola meets the sine at 0, a quarter turn and half a turn: at r = 1.5708 it gives
        // 2 - 1 = 1, at r = 3.1416 it gives 4 - 4 = 0.
        double y = 1.2732395 * r - 0.40528473 * r * std::fabs(r);
        // The correction is zero where y is 0, 1 or -1, so it bends the curve only between those
        // points: y = 0.5 becomes 0.44375.
        double expected = y + 0.225 * (y * std::fabs(y) - y);
        EXPECT_NEAR(FastSin(x), expected, 2e-5) << x;
    }
}

// [SECTION] Scalars and vectors

TEST(KestMath, ScalarBlends)
{
    // The half-life is the first argument and the elapsed time the second: one half-life covers
    // half of the way.
    EXPECT_FLOAT_EQ(HalfLifeBlend(0.1f, 0.1f), 0.5f);
    // Two half-lives have passed: 1 - 1/4 = 0.75.
    EXPECT_FLOAT_EQ(HalfLifeBlend(0.2f, 0.4f), 0.75f);
    EXPECT_FLOAT_EQ(HalfLifeBlend(0.1f, 0.0f), 0.0f);
    // A half-life of 0 means the whole way at once, even when no time has passed.
    EXPECT_FLOAT_EQ(HalfLifeBlend(0.0f, 0.0f), 1.0f);  // no 0/0
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.25f), 3.0f);
    float v = 10.0f;
    // The last argument is a fraction of the remaining way, not a distance: 10 + (20 - 10) * 0.5 =
    // 15.
    MoveTowards(v, 20.0f, 0.5f);
    EXPECT_FLOAT_EQ(v, 15.0f);
    const float record[4] = {5.0f, 2.0f, 1.0f, 4.5f};
    // Element 0 minus element 1, 5 - 2; the next check takes element 3 minus element 2, 4.5 - 1.
    EXPECT_FLOAT_EQ(Difference01(record), 3.0f);
    EXPECT_FLOAT_EQ(Difference32(record), 3.5f);
}

TEST(KestMath, HalfLifeBlendAnswersExactlyTheFormulaWhileItKeepsItsLastAnswers)
{
    // More pairs than are kept, asked in turn and again, on two threads at once: every answer
    // is the formula's to the bit.
    auto check = [](float scale, int* wrong) {
        // Three half-lives and three steps make nine pairs for one scale, and the other thread's
        // scale turns the nonzero steps into different times.
        const float halfLives[3] = {0.25f, 0.05f, 0.4f};
        const float steps[3] = {1.0f / 60.0f, 1.0f / 30.0f, 0.0f};
        for (int round = 0; round < 200; ++round)
        {
            for (float halfLife : halfLives)
            {
                for (float step : steps)
                {
                    const float t = step * scale;
                    // The formula runs in double and is narrowed once at the end. The answers are
                    // compared with ==, so a kept answer handed out for a different pair would
                    // show wherever the two results differ. The second call repeats the pair just
                    // answered.
                    const float expected = float(1.0 - 1.0 / std::pow(2.0, double(t / halfLife)));
                    *wrong += HalfLifeBlend(halfLife, t) == expected ? 0 : 1;
                    *wrong += HalfLifeBlend(halfLife, t) == expected ? 0 : 1;
                }
            }
        }
        *wrong += HalfLifeBlend(0.0f, 1.0f) == 1.0f ? 0 : 1;
    };
    // Each thread counts into its own variable, so no lock is needed; wrongThere is read only
    // after the join.
    int wrongHere = 0;
    int wrongThere = 0;
    std::thread other(check, 3.0f, &wrongThere);
    check(1.0f, &wrongHere);
    other.join();
    EXPECT_EQ(0, wrongHere);
    EXPECT_EQ(0, wrongThere);
}

TEST(KestMath, Vector2Normalise)
{
    Vector2 v(3.0f, 4.0f);
    // Normalise changes the vector in place and answers the length it had before.
    EXPECT_NEAR(v.Normalise(), 5.0f, 1e-3f);
    EXPECT_NEAR(v.x, 0.6f, 1e-4f);
    EXPECT_NEAR(v.y, 0.8f, 1e-4f);

    Vector2 zero;
    // A zero vector has no direction: it stays zero, and the length answered is tiny but not 0.
    float length = zero.Normalise();
    EXPECT_GT(length, 0.0f);
    EXPECT_LT(length, 1e-19f);
    EXPECT_EQ(zero, Vector2(0.0f, 0.0f));

    Vector2 out(9.0f, 9.0f);
    Normalised(out, Vector2(0.0f, -2.0f));
    EXPECT_NEAR(out.y, -1.0f, 1e-4f);
    // The components left by the previous call must be overwritten, also when the source is a zero
    // vector.
    Normalised(out, Vector2());
    EXPECT_EQ(out, Vector2(0.0f, 0.0f));
}

TEST(KestMath, Vector2Angles)
{
    struct Case
    {
        Vector2 v;
        float degrees;
    };
    // Angles start at +y and grow counterclockwise, so -x is at 90 degrees and +x at -90. Straight
    // down answers -180, not 180.
    const Case cases[] = {
        {Vector2(0.0f, 1.0f), 0.0f},
        {Vector2(-1.0f, 0.0f), 90.0f},
        {Vector2(1.0f, 0.0f), -90.0f},
        {Vector2(-1.0f, 1.0f), 45.0f},
        {Vector2(0.0f, -1.0f), -180.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(c.v.GetAngleDegrees(), c.degrees, 1e-4f) << c.v.x << "," << c.v.y;
        // FromAngleDegrees is the inverse, within the approximation's error.
        Vector2 back = Vector2::FromAngleDegrees(c.degrees);
        Vector2 unit = c.v;
        // The round trip loses the length, so the result is compared with the unit vector: (-1, 1)
        // comes back as (-0.707, 0.707).
        unit.Normalise();
        EXPECT_NEAR(back.x, unit.x, 0.0015f) << c.degrees;
        EXPECT_NEAR(back.y, unit.y, 0.0015f) << c.degrees;
    }
    Vector2 left = Vector2::FromAngleDegrees(90.0f);
    EXPECT_NEAR(left.x, -1.0f, 0.001f);
    EXPECT_NEAR(left.y, 0.0f, 0.001f);
    // -0.0f and 0.0f compare equal, so this holds whichever sign the zero has.
    EXPECT_EQ(Vector2::FromAngleRadians(0.0f), Vector2(-0.0f, 1.0f));

    // Clockwise positive.
    EXPECT_NEAR(Vector2(0, 1).SignedAngleTo(Vector2(1, 0)), 1.5707964f, 1e-6f);
    // The sign is the reverse of GetAngleDegrees, which gives -x a positive angle.
    EXPECT_NEAR(Vector2(0, 1).SignedAngleTo(Vector2(-1, 0)), -1.5707964f, 1e-6f);
}

TEST(KestMath, Vector2Helpers)
{
    EXPECT_FLOAT_EQ(Dot(Vector2(1, 2), Vector2(3, -4)), -5.0f);

    float distanceSquared = -1.0f;
    // The limit is a squared distance and is itself within: 3 * 3 + 4 * 4 = 25. The optional last
    // argument receives the squared distance.
    EXPECT_TRUE(IsWithinDistance(Vector2(0, 0), Vector2(3, 4), 25.0f, distanceSquared));
    EXPECT_FLOAT_EQ(distanceSquared, 25.0f);
    EXPECT_FALSE(IsWithinDistance(Vector2(0, 0), Vector2(3, 4), 24.9f));

    // Signed differences: b far to the left of a is always within.
    EXPECT_TRUE(IsWithinExtent(Vector2(10, 10), Vector2(12, 11), 2, 1));
    // 12.5 - 10 = 2.5 exceeds the x extent of 2, though y is still within its limit.
    EXPECT_FALSE(IsWithinExtent(Vector2(10, 10), Vector2(12.5f, 11), 2, 1));
    EXPECT_TRUE(IsWithinExtent(Vector2(10, 10), Vector2(-100, -100), 2, 1));

    Vector2 c(5.0f, -5.0f);
    // The components are limited one by one: 5 comes down to 1 and -5 goes up to 0.
    Clamp(c, Vector2(0, 0), Vector2(1, 1));
    EXPECT_EQ(c, Vector2(1, 0));
    Vector2 m(3.0f, 1.0f);
    Min(m, Vector2(2.0f, 2.0f));
    EXPECT_EQ(m, Vector2(2, 1));

    // Both components must be within 0.0001 of zero, and the limit itself still counts.
    EXPECT_TRUE(IsNearlyZero(Vector2(0.0001f, -0.0001f)));
    EXPECT_FALSE(IsNearlyZero(Vector2(0.0f, 0.00011f)));
    EXPECT_TRUE(Vector2(1, 2) != Vector2(1, 3));
    EXPECT_FALSE(Vector2(1, 2) != Vector2(1, 2));
    EXPECT_EQ(Vector2::FromInts(-3, 7), Vector2(-3.0f, 7.0f));

    // x decides first and y only breaks a tie. Equal points answer false, as a sort's comparison
    // must.
    EXPECT_TRUE(PointLessXY(Vector2(1, 5), Vector2(2, 0)));
    EXPECT_TRUE(PointLessXY(Vector2(1, 0), Vector2(1, 5)));
    EXPECT_FALSE(PointLessXY(Vector2(1, 5), Vector2(1, 5)));

    Vector2 v(0, 0);
    MoveTowards(v, Vector2(10, -10), 0.25f);
    EXPECT_EQ(v, Vector2(2.5f, -2.5f));
    // The output's old value plays no part: x = 0 + 10 * 0.1 = 1 and y = 10 - 10 * 0.1 = 9.
    Lerp(v, Vector2(0, 10), Vector2(10, 0), 0.1f);
    EXPECT_NEAR(v.x, 1.0f, 1e-6f);
    EXPECT_NEAR(v.y, 9.0f, 1e-6f);
}

TEST(KestMath, Rounded)
{
    struct Case
    {
        float x, y;
        int rx, ry;
    };
    const Case cases[] = {
        {-1.7f, 2.5f, -1, 3},  // truncation toward zero after adding 0.5
        {-0.4f, 0.49f, 0, 0},
        {-2.5f, 7.0f, -2, 7},
        {1e20f, -1e20f, 2147483647, -2147483647 - 1},  // outside int: limited, not undefined
        {NAN, 1.0f, 0, 1},
    };
    for (const Case& c : cases)
    {
        // 99 is a value no row expects, so an element left unwritten fails. For -1.7 the sum -1.7
        // + 0.5 = -1.2 truncates to -1, where rounding to the nearest would give -2.
        int out[2] = {99, 99};
        Rounded(out, Vector2(c.x, c.y));
        EXPECT_EQ(out[0], c.rx) << c.x;
        EXPECT_EQ(out[1], c.ry) << c.y;
    }
}

TEST(KestMath, Vector3AndVector4)
{
    Vector3 v(0.0f, 3.0f, 4.0f);
    v.Normalise();
    EXPECT_NEAR(v.y, 0.6f, 1e-4f);
    EXPECT_NEAR(v.z, 0.8f, 1e-4f);
    Vector3 zero;
    zero.Normalise();
    EXPECT_EQ(zero, Vector3(0, 0, 0));

    Vector3 l;
    Lerp(l, Vector3(0, 0, 0), Vector3(4, 8, -4), 0.25f);
    EXPECT_EQ(l, Vector3(1, 2, -1));
    MoveTowards(l, Vector3(3, 2, 1), 0.5f);
    EXPECT_EQ(l, Vector3(2, 2, 0));

    Vector4 point(Vector3(1, 2, 3));
    // Made from a Vector3, a Vector4 is a point with w = 1, while the default one has w = 0.
    EXPECT_EQ(point.w, 1.0f);
    Vector4 empty;
    EXPECT_EQ(empty.x + empty.y + empty.z + empty.w, 0.0f);

    Vector4 n(0.0f, 3.0f, 4.0f, 10.0f);
    // The length comes from x, y and z alone, here 5, yet w is divided by it too: 10 / 5 = 2.
    NormaliseByXYZ(n);
    ExpectVector4Near(n, 0.0f, 0.6f, 0.8f, 2.0f, 1e-4f, "w scaled too");
}

TEST(KestMath, Quaternions)
{
    Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    Quaternion minus(-0.5f, -0.5f, -0.5f, -0.5f);
    Quaternion out;
    // q and -q are the same rotation. With a last argument of 1 the blend negates one of them when
    // they point apart, so the result is q itself; with 0 the components are blended as they are
    // and cancel to 0.
    Quaternion::Blend(out, q, minus, 0.5f, 1);
    EXPECT_FLOAT_EQ(out.w, 0.5f);
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    Quaternion::Blend(out, q, minus, 0.5f, 0);
    EXPECT_FLOAT_EQ(out.w, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    // Not normalised: halfway between two perpendicular unit quaternions is shorter than 1.
    Quaternion::Blend(out, Quaternion(1, 0, 0, 0), Quaternion(0, 1, 0, 0), 0.5f, 1);
    EXPECT_FLOAT_EQ(out.w, 0.5f);
    EXPECT_FLOAT_EQ(out.x, 0.5f);

    Quaternion n(0.0f, 0.0f, 3.0f, 4.0f);
    n.Normalise();
    EXPECT_NEAR(n.y, 0.6f, 1e-4f);
    EXPECT_NEAR(n.z, 0.8f, 1e-4f);
    Quaternion zero(0, 0, 0, 0);
    zero.Normalise();
    EXPECT_EQ(zero.w + zero.x + zero.y + zero.z, 0.0f);
}

// [SECTION] Matrices

TEST(KestMath, MatrixMultiplyAppliesTheLeftOperandFirst)
{
    Matrix4 identity;
    ExpectMatrixNear(identity, kIdentity, 0.0f, "new matrix");

    Matrix4 t = MakeTranslation(5.0f, 0.0f, 0.0f);
    Matrix4 s = Matrix4::MakeScale(2.0f, 2.0f, 2.0f);
    Matrix4 ts;
    // The origin moves to x = 5 and is then doubled to 10. In the opposite order below, x = 1 is
    // doubled to 2 and then moved to 7.
    Matrix4::Multiply(ts, t, s);
    Vector4 p;
    TransformPoint(p, ts, Vector3(0, 0, 0));
    ExpectVector4Near(p, 10.0f, 0.0f, 0.0f, 1.0f, 0.0f, "translate, then scale");

    Matrix4 st(s, t);  // product constructor
    TransformPoint(p, st, Vector3(1, 0, 0));
    ExpectVector4Near(p, 7.0f, 0.0f, 0.0f, 1.0f, 0.0f, "scale, then translate");

    // An operand may also be the output.
    Matrix4 a = t;
    // The product must not read elements of a that it has already overwritten, so this fails if
    // results go straight into the output.
    Matrix4::Multiply(a, a, s);
    ExpectMatrixNear(a, ts.m, 0.0f, "out is a");
    Matrix4 b = s;
    Matrix4::Multiply(b, t, b);
    ExpectMatrixNear(b, ts.m, 0.0f, "out is b");
}

TEST(KestMath, MatrixInvert)
{
    // A new matrix is the identity, so every element has to be cleared to get a singular one.
    Matrix4 zero;
    for (float& e : zero.m)
        e = 0.0f;
    const float zeros[16] = {};
    zero.Invert();
    ExpectMatrixNear(zero, zeros, 0.0f, "singular matrix unchanged");

    Matrix4 scale = Matrix4::MakeScale(2.0f, 4.0f, 8.0f);
    scale.Invert();
    const float inverseScale[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1};
    ExpectMatrixNear(scale, inverseScale, 1e-7f, "inverse of scale");

    // A general affine matrix and a non-affine one: M * inverse(M) is the identity.
    Matrix4 general = ComposeTRS(Quaternion(0.9f, 0.1f, -0.3f, 0.2f), Vector3(3, -7, 11), Vector3(1.5f, 0.5f, 2));
    Matrix4 projective;
    // The last column holds 0.5, 0, -0.25 and 1, so an inverse that takes it to be 0, 0, 0, 1
    // fails here.
    const float p[16] = {2, 1, 0, 0.5f, 0, 3, 1, 0, 1, 0, 4, -0.25f, 0, 2, 0, 1};
    for (int i = 0; i < 16; ++i)
        projective.m[i] = p[i];
    for (const Matrix4* m : {&general, &projective})
    {
        Matrix4 inverse = *m;
        inverse.Invert();
        Matrix4 product;
        Matrix4::Multiply(product, *m, inverse);
        ExpectMatrixNear(product, kIdentity, 1e-5f, "M * inverse");
        Matrix4::Multiply(product, inverse, *m);
        ExpectMatrixNear(product, kIdentity, 1e-5f, "inverse * M");
    }
}

TEST(KestMath, MatrixRotations)
{
    // 90 degrees about z maps x to -y with these rows (c, -s, 0), (s, c, 0).
    Matrix4 rz = MakeRotationDegrees(0, 0, 90);
    Vector4 out;
    TransformDirection(out, rz, Vector3(1, 0, 0));
    ExpectVector4Near(out, 0.0f, -1.0f, 0.0f, 0.0f, 0.002f, "z rotation of x");

    ExpectMatrixNear(MakeRotationDegrees(0, 0, 0), kIdentity, 0.0f, "no rotation");

    // Order: z first, then x, then y.
    Matrix4 expected;
    Matrix4::Multiply(expected, MakeRotationDegrees(0, 0, 30), MakeRotationDegrees(40, 0, 0));
    Matrix4::Multiply(expected, expected, MakeRotationDegrees(0, 50, 0));
    ExpectMatrixNear(MakeRotationDegrees(40, 50, 30), expected.m, 1e-6f, "z, x, y");

    // The translation row stays untouched.
    TransformPoint(out, MakeRotationDegrees(10, 20, 30), Vector3(0, 0, 0));
    ExpectVector4Near(out, 0, 0, 0, 1, 0.0f, "origin");
}

TEST(KestMath, ComposeTRSAndTransforms)
{
    // 90 degrees about z as a quaternion: w = cos 45, z = sin 45. Row 0 is the image of x.
    const float h = 0.70710677f;
    // Scale acts first, then rotation, then translation: row 0 is the image of x, (0, 1, 0), times
    // 2, and row 1 is the image of y, (-1, 0, 0), times 3. This quaternion turns x to +y, while
    // MakeRotationDegrees(0, 0, 90) turns it to -y.
    Matrix4 m = ComposeTRS(Quaternion(h, 0, 0, h), Vector3(10, 20, 30), Vector3(2, 3, 4));
    const float expected[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1};
    ExpectMatrixNear(m, expected, 1e-6f, "TRS");

    Vector4 out;
    // x = -3 + 10 = 7, y = 2 + 20 = 22, z = 4 + 30 = 34. A direction leaves the translation out,
    // and w = 0.5 adds half of it.
    TransformPoint(out, m, Vector3(1, 1, 1));
    ExpectVector4Near(out, 7, 22, 34, 1, 1e-5f, "point");
    TransformDirection(out, m, Vector3(1, 1, 1));
    ExpectVector4Near(out, -3, 2, 4, 0, 1e-5f, "direction");
    Transform(out, m, Vector4(1, 1, 1, 0.5f));
    ExpectVector4Near(out, 2, 12, 19, 0.5f, 1e-5f, "four components");

    // The scale is the length of each row, not of each column: row 0 is (0, 2, 0), so x is 2,
    // while column 0 has length 3.
    Vector3 scale = m.GetScale();
    EXPECT_NEAR(scale.x, 2.0f, 1e-3f);
    EXPECT_NEAR(scale.y, 3.0f, 1e-3f);
    EXPECT_NEAR(scale.z, 4.0f, 1e-3f);
    Matrix4 flat = Matrix4::MakeScale(1, 0, 1);
    EXPECT_EQ(flat.GetScale().y, 0.0f);  // not positive: returned as it is

    // Translate and Scale post-multiply: M * T and M * S, also in place.
    Matrix4 t;
    Translate(t, m, Vector3(1, 2, 3));
    Matrix4 reference;
    Matrix4::Multiply(reference, m, MakeTranslation(1, 2, 3));
    ExpectMatrixNear(t, reference.m, 1e-6f, "Translate");
    Matrix4 inPlace = m;
    Scale(inPlace, inPlace, Vector3(2, 0.5f, -1));
    Matrix4::Multiply(reference, m, Matrix4::MakeScale(2, 0.5f, -1));
    ExpectMatrixNear(inPlace, reference.m, 1e-6f, "Scale");
}

// [SECTION] Random numbers

TEST(KestMath, MultiplyWithCarrySteps)
{
    struct Case
    {
        uint64_t state;
        uint32_t value;
        uint64_t next;
    };
    const Case cases[] = {
        {0x0000000000000001ull, 36969u, 0x0000000000009069ull},           // (1, 0) -> (36969, 0)
        {0x0000000500000001ull, 36974u, 0x000000000000906Eull},           // carry added
        {0x00000000FFFFFFFFull, 0xFFFF6F97u, 0x00009068FFFF6F97ull},      // 36969 * (2^32 - 1)
        {0x00009068FFFFFFFFull, 0xFFFFFFFFu, 0x00009068FFFFFFFFull},      // fixed point of the step
    };
    for (const Case& c : cases)
    {
        // The low half of the state is the last value and the high half is the carry. A step
        // computes 36969 * low + high, keeps all 64 bits as the new state and answers the low 32.
        // With low 1 and high 5 that is 36974, or 0x906E.
        KestRandom::Seed(c.state);
        EXPECT_EQ(KestRandom::Next(), c.value) << std::hex << c.state;
        EXPECT_EQ(KestRandom::GetState(), c.next) << std::hex << c.state;
    }

    // A seed replays the same sequence.
    KestRandom::Seed(0x123456789ull);
    uint32_t first[5];
    for (uint32_t& v : first)
        v = KestRandom::Next();
    KestRandom::Seed(0x123456789ull);
    for (uint32_t v : first)
        EXPECT_EQ(KestRandom::Next(), v);
}

TEST(KestMath, RandomFractionsStayBelowOne)
{
    KestRandom::Seed(1);
    EXPECT_FLOAT_EQ(KestRandom::NextFloat(), float(36969.0 / 4294967296.0));
    // x = 2^32 - 1 would round to 1.0f.
    KestRandom::Seed(0x00009068FFFFFFFFull);
    // This state is the fixed point from the table above, so the draw is 0xFFFFFFFF, the largest
    // there is.
    float u = KestRandom::NextFloat();
    EXPECT_LT(u, 1.0f);
    EXPECT_GT(u, 0.9999f);
}

TEST(KestMath, RandomBetweenUsesOneDrawForAllComponents)
{
    KestRandom::Seed(0xABCDEF0012345678ull);
    // The state is kept and set again, so that RandomBetween repeats the draw already seen in u.
    // Sharing one draw puts the point on the line between the two corners, not anywhere in the
    // box.
    uint64_t state = KestRandom::GetState();
    float u = KestRandom::NextFloat();
    KestRandom::Seed(state);
    Vector3 out;
    RandomBetween(out, Vector3(0, 10, -10), Vector3(10, 20, 10));
    EXPECT_NEAR(out.x, 10.0f * u, 1e-5f);
    EXPECT_NEAR(out.y, 10.0f + 10.0f * u, 1e-5f);
    EXPECT_NEAR(out.z, -10.0f + 20.0f * u, 1e-5f);
    EXPECT_NE(KestRandom::GetState(), state);

    // RandomInBox draws each component on its own from rand(); a seeded rand replays it.
    std::srand(77);
    Vector3 box1, box2;
    // The z limits run downwards, from 0 to -1, so z must come out at 0 or below.
    RandomInBox(box1, Vector3(0, 0, 0), Vector3(1, 100, -1));
    std::srand(77);
    RandomInBox(box2, Vector3(0, 0, 0), Vector3(1, 100, -1));
    EXPECT_EQ(box1, box2);
    EXPECT_GE(box1.x, 0.0f);
    EXPECT_LT(box1.x, 1.0f);
    EXPECT_LE(box1.z, 0.0f);
    // With one shared draw, y would be exactly 100 times x.
    EXPECT_NE(box1.x * 100.0f, box1.y);  // independent draws
}

// [SECTION] Base64

TEST(KestMath, Base64Decode)
{
    struct Case
    {
        const char* text;
        // A std::string keeps its length, which the three NUL bytes of "AAAA" need.
        std::string bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWE", "Ma"},                // a final group of 3 gives 2 bytes
        {"TQ", "M"},                  // a final group of 2 gives 1 byte
        {"T", ""},                    // a lone character gives nothing
        {"TWFu=TWFu", "Man"},         // stops at the first '='
        {"TWFu TWFu", "Man"},         // stops at a character outside the alphabet
        {"TW\nFu", "M"},              // a line break is outside it too
        {"+/+/", "\xFB\xFF\xBF"},
        {"AAAA", std::string(3, '\0')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;

    // Only the first 4 of the 8 characters are decoded, which is one whole group.
    EXPECT_EQ(Base64Decode("TWFuTWFu", 4), "Man");  // the length bounds the text
    EXPECT_EQ(Base64Decode(nullptr), "");
}
