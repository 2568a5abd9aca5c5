// The single-precision geometry against tables made by a separate program, and against a plain
// double-precision computation over many inputs.
#include "builtins/math/math_builtins.h"
#include "support/builtin_by_name.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace testvalues;

namespace {

// The tables below were printed once by tools/math_reference/make_tables.c, which writes the
// formulas out plainly in C float arithmetic (glibc's atan2f, sinf, cosf, sqrtf, fmodf); the values
// are exact float bit patterns as hexadecimal literals.

// x1, y1, x2, y2, point_direction, point_distance
const float kDirections[][6] = {
    {0x0p+0, 0x0p+0, 0x1p+0, 0x0p+0, -0x0p+0, 0x1p+0},
    {0x0p+0, 0x0p+0, 0x0p+0, 0x1.4p+3, 0x1.0ep+8, 0x1.4p+3},
    {0x0p+0, 0x0p+0, 0x0p+0, -0x1.4p+3, 0x1.68p+6, 0x1.4p+3},
    {0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0, 0x0p+0},
    {0x0p+0, 0x0p+0, -0x1p+0, 0x0p+0, 0x1.68p+7, 0x1p+0},
    {0x0p+0, 0x0p+0, 0x1p+0, -0x1p+0, 0x1.68p+5, 0x1.6a09e6p+0},
    {0x0p+0, 0x0p+0, 0x1p+0, 0x1p+0, 0x1.3bp+8, 0x1.6a09e6p+0},
    {0x1.4p+3, 0x1.4p+4, 0x1.ap+3, 0x1.8p+4, 0x1.32deb2p+8, 0x1.4p+2},
    {0x1.92p+6, 0x1.908p+7, 0x1.688p+6, 0x1.a58p+7, 0x1.c2afa8p+7, 0x1.d85b16p+3},
    {-0x1.8p+1, -0x1p+2, 0x1.8p+1, 0x1p+2, 0x1.32deb2p+8, 0x1.4p+3},
    {0x1.99999ap-4, 0x1.99999ap-3, 0x1.333334p-2, 0x1.99999ap-2, 0x1.3bp+8, 0x1.21a186p-2},
    {0x1.4p+8, 0x1.ep+7, 0x1.41p+8, 0x1.e00084p+7, 0x1.67f13ap+8, 0x1.000008p+0},
    {0x1.bc58p+8, -0x1.db64p+8, 0x1.438p+5, 0x1.ee58p+8, 0x1.eec67cp+7, 0x1.069f3cp+10},
    {0x1.187p+8, -0x1.3e78p+8, -0x1.ccc4p+8, 0x1.f5ap+5, 0x1.9e6e14p+7, 0x1.a0bc4cp+9},
    {0x1.1bb8p+7, -0x1.7f34p+8, -0x1.20fp+8, 0x1.a578p+7, 0x1.d4176cp+7, 0x1.6edc64p+9},
    {-0x1.d138p+8, -0x1.2e5p+7, 0x1.a4p+0, -0x1.99cp+4, 0x1.58f2bep+8, 0x1.e37216p+8},
    {-0x1.ef94p+8, 0x1.a718p+8, 0x1.274p+7, -0x1.bb64p+8, 0x1.ab4dd4p+5, 0x1.0dc7d8p+10},
    {0x1.52fp+8, -0x1.ep+7, 0x1.80b8p+8, -0x1.c2cp+6, 0x1.21c748p+8, 0x1.0e9664p+7},
    {-0x1.2e78p+8, -0x1.48p+5, 0x1.a798p+8, 0x1.df78p+8, 0x1.445d9ap+8, 0x1.beab64p+9},
    {0x1.b4cp+7, -0x1.b978p+8, 0x1.27ep+6, -0x1.8c1p+6, 0x1.ee458p+7, 0x1.73a7a2p+8},
    {-0x1.e55p+6, -0x1.27fcp+8, 0x1.b48p+8, 0x1.9b3p+6, 0x1.44709p+8, 0x1.56daecp+9},
    {-0x1.4d64p+8, -0x1.ec18p+8, 0x1.4dc8p+7, 0x1.a2ep+8, 0x1.2ac644p+8, 0x1.03d33ap+10},
    {0x1.d56p+8, -0x1.797p+6, -0x1.616p+5, -0x1.29ep+8, 0x1.3cc384p+7, 0x1.143394p+9},
    {-0x1.36cp+5, 0x1.7a8p+4, 0x1.d1f8p+7, 0x1.d48p+8, 0x1.2d6d78p+8, 0x1.04a934p+9},
};

// length, direction, lengthdir_x, lengthdir_y
const float kLengthDirs[][4] = {
    {0x1p+0, 0x0p+0, 0x1p+0, -0x0p+0},
    {0x1p+0, 0x1.68p+6, -0x0p+0, -0x1p+0},
    {0x1p+0, 0x1.68p+7, -0x1p+0, 0x0p+0},
    {0x1p+0, 0x1.0ep+8, 0x0p+0, 0x1p+0},
    {0x1.4p+3, 0x0p+0, 0x1.4p+3, -0x0p+0},
    {0x1.4p+3, 0x1.68p+5, 0x1.c48c6p+2, -0x1.c48c6p+2},
    {0x1.8p+1, 0x1.ep+5, 0x1.7ffffep+0, -0x1.4c8dc4p+1},
    {0x1.9p+6, 0x1.ep+4, 0x1.5a69p+6, -0x1.9p+5},
    {0x1.ep+2, 0x1.edp+6, -0x1.072e46p+2, -0x1.916ad8p+2},
    {0x1p+0, 0x1.68p+8, 0x1p+0, -0x0p+0},
    {0x1.4p+2, -0x1.68p+6, -0x0p+0, 0x1.4p+2},
    {0x1p+6, 0x1.0624dep-10, 0x1p+6, -0x1.24d154p-10},
    {-0x1.81cp+7, -0x1.38ap+8, -0x1.053a98p+7, 0x1.1bd5dcp+7},
    {0x1.6c4p+6, 0x1.74fp+8, 0x1.6300ep+6, -0x1.4634acp+4},
    {0x1.fbep+5, -0x1.58p+3, 0x1.f2f646p+5, 0x1.7aec7p+3},
    {0x1.5cp+4, 0x1.64aep+9, 0x1.59aa52p+4, 0x1.41f15ep+1},
    {0x1.0b6p+5, 0x1.38b8p+8, 0x1.6ac648p+4, 0x1.88e076p+4},
    {-0x1.3888p+7, -0x1.d148p+8, 0x1.497afap+5, -0x1.2d7b34p+7},
    {0x1.d8ep+5, 0x1.d438p+8, -0x1.27af52p+4, -0x1.c12b6ep+5},
    {0x1.d6p+3, 0x1.84f4p+8, 0x1.9b41e6p+3, -0x1.c70c76p+2},
    {0x1.6b88p+7, 0x1.2cp+0, 0x1.6b748ap+7, -0x1.dbd4p+1},
    {0x1.76ap+7, -0x1.228p+9, -0x1.1abbap+7, -0x1.eb8d7ap+6},
    {0x1.d8cp+4, -0x1.2ffcp+9, -0x1.62aafap+3, -0x1.b63accp+4},
    {0x1.94cp+4, -0x1.e134p+8, -0x1.a36192p+3, 0x1.5a3276p+4},
};

// a, b, angle_difference
const float kAngleDifferences[][3] = {
    {0x1.4p+3, 0x1.5ep+8, 0x1.4p+4},          {0x1.5ep+8, 0x1.4p+3, -0x1.4p+4},
    {0x1.68p+7, 0x0p+0, -0x1.68p+7},          {0x0p+0, 0x1.68p+7, -0x1.68p+7},
    {0x1.68p+6, 0x1.68p+6, 0x0p+0},           {0x1.68p+9, -0x1.68p+5, 0x1.68p+5},
    {-0x1.54p+7, 0x1.54p+7, 0x1.4p+4},        {0x1p-1, 0x1.67cp+8, 0x1.8p-1},
    {0x1.c8d4p+9, -0x1.ff1p+6, -0x1.34ap+5},  {0x1.f1aap+9, 0x1.6a88p+7, 0x1.784p+6},
    {-0x1.d778p+7, 0x1.b01cp+9, -0x1.3f4p+4}, {0x1.ef8ap+9, -0x1.6b48p+7, 0x1.72ep+6},
    {0x1.9528p+7, 0x1.cd68p+8, 0x1.94bp+6},   {-0x1.b15ep+9, 0x1.f082p+9, -0x1.dep+5},
    {0x1.1664p+9, -0x1.378p+7, -0x1.dep+2},   {0x1.ccc6p+9, 0x1.f194p+9, -0x1.267p+6},
    {-0x1.c4f8p+9, -0x1.43e8p+9, 0x1.978p+6}, {-0x1.3564p+8, 0x1.1378p+7, -0x1.5c8p+6},
    {0x1.424ep+9, -0x1.18bp+7, 0x1.03dp+6},   {0x1.8116p+9, 0x1.396p+7, -0x1.aa1p+6},
};

// Fixture for the geometry builtins, which are checked in two ways. The table tests demand the
// exact float, down to the sign of zero, while the test over many inputs allows a small tolerance
// against formulas worked out in double. The remaining tests use small inputs whose answers can be
// found by hand. Several functions are reached both by name and directly in C++, and both ways are
// held to the same expectations.
class MathGeometry : public ::testing::Test {
  protected:
    // Registers the builtins only if the lookup fails, so that whichever test runs first does it
    // and later ones leave the table alone.
    void SetUp() override {
        if (Function_FindBuiltin("point_direction") < 0) Function_Math_Init();
    }
    // The float table entries widen to double without loss, so the builtin receives exactly the
    // tabulated inputs.
    static double Call(const char* name, std::vector<double> args) {
        return CallBuiltinNumber(name, Reals(args));
    }
    // Equal as floats, sign of zero included.
    static ::testing::AssertionResult Same(double got, float want) {
        // Widening the expected float is exact, so a result that carries more digits than a float
        // can hold fails. A NaN result fails too, since it equals nothing.
        if (got == static_cast<double>(want) && std::signbit(got) == std::signbit(want))
            return ::testing::AssertionSuccess();
        // Hexadecimal output has the same form as the table literals, so a difference in the last
        // bit can be read off directly.
        return ::testing::AssertionFailure() << std::hexfloat << got << " instead of " << want;
    }
};

// Directions are in degrees with y growing downward: from (0, 0) to (0, 10) is 270, and to (1, -1)
// is 45. Going straight right gives -0, while two equal points give +0, and Same keeps these
// apart.
TEST_F(MathGeometry, DirectionsAndDistancesMatchTheReferenceTable) {
    for (const auto& row : kDirections) {
        const std::vector<double> args = {row[0], row[1], row[2], row[3]};
        EXPECT_TRUE(Same(Call("point_direction", args), row[4]))
            << std::hexfloat << row[0] << " " << row[1] << " " << row[2] << " " << row[3];
        // The direct C++ call has to return the same bits as the builtin called by name.
        EXPECT_TRUE(Same(Math_PointDirection(row[0], row[1], row[2], row[3]), row[4]));
        EXPECT_TRUE(Same(Call("point_distance", args), row[5]));
    }
}

// The y part is the negated sine, so length 1 at 90 degrees gives y = -1, and direction 0 gives y
// = -0. At 90 degrees the x part is -0 because the float cosine there is a tiny negative number,
// and its sign survives the snap to a whole number.
TEST_F(MathGeometry, LengthDirsMatchTheReferenceTable) {
    for (const auto& row : kLengthDirs) {
        EXPECT_TRUE(Same(Call("lengthdir_x", {row[0], row[1]}), row[2]))
            << std::hexfloat << row[0] << " " << row[1];
        EXPECT_TRUE(Same(Call("lengthdir_y", {row[0], row[1]}), row[3]))
            << std::hexfloat << row[0] << " " << row[1];
        EXPECT_TRUE(Same(Math_LengthDirX(row[0], row[1]), row[2]));
        EXPECT_TRUE(Same(Math_LengthDirY(row[0], row[1]), row[3]));
    }
}

// The answer is a - b brought into the range from -180 up to but not including 180. For 10 and 350
// that is -340 + 360 = 20. A half turn gives -180 in both directions, as the rows for 180 and 0
// show.
TEST_F(MathGeometry, AngleDifferencesMatchTheReferenceTable) {
    for (const auto& row : kAngleDifferences)
        EXPECT_TRUE(Same(Call("angle_difference", {row[0], row[1]}), row[2]))
            << std::hexfloat << row[0] << " " << row[1];
}

// The same functions computed plainly in double precision agree to within what single precision
// allows, over many inputs.
TEST_F(MathGeometry, AgreeWithDoublePrecisionOverManyInputs) {
    // A fixed seed gives every run the same inputs, so a failure can be repeated.
    uint32_t state = 99;
    // Steps a 32-bit generator that relies on unsigned wraparound. The upper 24 bits divided by
    // 2^24 give a fraction from 0 up to but not including 1, which is stretched to -range up to
    // range. A fraction of 0.5 gives 0.
    const auto next = [&state](double range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>((state >> 8) / 16777216.0 * 2 * range - range);
    };
    const double pi = 3.141592653589793;
    // Measures the gap between two angles with whole turns ignored. Near the seam 359.9999 and
    // 0.0001 are only 0.0002 apart, where a plain subtraction would report almost 360.
    const auto angleGap = [](double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); };
    for (int i = 0; i < 2000; ++i) {
        // Each variable is initialised before the next one, so the coordinates take successive
        // generator values in a fixed order.
        const float x1 = next(1000), y1 = next(1000), x2 = next(1000), y2 = next(1000);
        // One operand is widened first, so the subtraction happens in double and adds no float
        // rounding to the reference.
        const double dx = double(x2) - x1, dy = double(y2) - y1;
        // The minus turns the downward y axis into counterclockwise degrees. For dx = 0 and dy =
        // 10 this gives -90, and the next line lifts it to 270.
        double direction = -std::atan2(dy, dx) * 180 / pi;
        if (direction < 0) direction += 360;
        EXPECT_LT(angleGap(Math_PointDirection(x1, y1, x2, y2), direction), 1e-3);
        const double distance = std::hypot(dx, dy);
        // The relative part follows the precision of a float, and the constant keeps very short
        // distances from demanding too much. At a distance of 2000 the allowance is 0.0021.
        EXPECT_NEAR(Call("point_distance", {x1, y1, x2, y2}), distance, distance * 1e-6 + 1e-4);

        // Directions reach three full turns either way, so angles outside 0 to 360 are covered
        // too.
        const float length = next(500), dir = next(1080);
        const double radians = double(dir) * pi / 180;
        // The plain formula does not snap to whole numbers, so the tolerance also has to cover a
        // result that was snapped. At length 500 it is 0.0051.
        EXPECT_NEAR(Math_LengthDirX(length, dir), length * std::cos(radians),
                    1e-4 + std::fabs(length) * 1e-5);
        EXPECT_NEAR(Math_LengthDirY(length, dir), -length * std::sin(radians),
                    1e-4 + std::fabs(length) * 1e-5);

        const float a = next(1000), b = next(1000);
        const double difference = Call("angle_difference", {a, b});
        // The range is checked separately because angleGap ignores whole turns and would accept
        // 340 in place of -20.
        EXPECT_GE(difference, -180);
        EXPECT_LT(difference, 180);
        EXPECT_LT(angleGap(difference, double(a) - b), 1e-3);
    }
}

// The snap only moves toward zero: 3.00001 becomes 3 and -3.00001 becomes -3, but 2.99999 stays as
// it is, where rounding to the nearest whole number would give 3. In the last case both the length
// and the sine term are negative, so y is 3.00001 before the snap.
TEST_F(MathGeometry, LengthDirSnapsOnlyASmallExcessBeyondAWholeNumber) {
    EXPECT_EQ(Call("lengthdir_x", {3.00001, 0}), 3);
    EXPECT_EQ(Call("lengthdir_x", {-3.00001, 0}), -3);
    EXPECT_EQ(Call("lengthdir_x", {2.99999, 0}), static_cast<double>(2.99999f));
    EXPECT_EQ(Call("lengthdir_y", {-3.00001, 90}), 3);
}

// Arguments list the whole first vector and then the second: 1 * 3 + 2 * 4 = 11. The normalised
// forms divide by both lengths, so (3, 4) and (6, 8) give 50 / (5 * 10) = 1, and opposite vectors
// give -1.
TEST_F(MathGeometry, DotProducts) {
    EXPECT_EQ(Call("dot_product", {1, 2, 3, 4}), 11);
    EXPECT_EQ(Call("dot_product", {0.1, 0, 0.2, 0}), 0.1 * 0.2) << "in double precision";
    EXPECT_EQ(Call("dot_product_3d", {1, 2, 3, 4, 5, 6}), 32);
    EXPECT_EQ(Call("dot_product_normalised", {3, 4, 6, 8}), 1);
    EXPECT_EQ(Call("dot_product_normalized", {1, 0, 0, 1}), 0);
    EXPECT_EQ(Call("dot_product_normalised", {1, 0, -2, 0}), -1);
    // Both the product and the lengths multiplied together are 0 here, and 0 / 0 is NaN. It needs
    // isnan because EXPECT_EQ can never match a NaN.
    EXPECT_TRUE(std::isnan(Call("dot_product_normalised", {0, 0, 1, 1}))) << "a zero vector divides by zero";
    EXPECT_EQ(Call("dot_product_3d_normalized", {0, 0, 2, 0, 0, 5}), 1);
    // The differences 2, 3 and 6 have squares that add up to 49, so the distance is exactly 7.
    EXPECT_EQ(Call("point_distance_3d", {0, 0, 0, 2, 3, 6}), 7);
}

} // namespace
