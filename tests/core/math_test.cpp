// Math helpers: one table per function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/core_math.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(MathHelpers, ScalarHelpers) {
    struct ClampCase {
        float value, min, max, expected;
    } clamps[] = {{5, 0, 1, 1}, {-1, 0, 1, 0}, {0.5f, 1, 0, 0}, {0.25f, 0, 1, 0.25f}};
    for (const ClampCase& c : clamps) EXPECT_EQ(Clamp(c.value, c.min, c.max), c.expected);

    float zero = 0.0f, negative_zero = -0.0f;
    EXPECT_TRUE(std::signbit(Min(zero, negative_zero)));  // equal: the second argument
    EXPECT_EQ(Min(3, 2), 2);

    struct EqualCase {
        float a, b;
        bool expected;
    } equals[] = {{1, 1 + 5e-7f, true}, {1, 1.00001f, false}, {1e-6f, 0, true},   {0, 1.0001e-6f, false},
                  {kNaN, kNaN, false},  {0, kNaN, false},     {kInf, kInf, false}};
    for (const EqualCase& c : equals) EXPECT_EQ(FloatEquals(c.a, c.b), c.expected) << c.a << " vs " << c.b;

    struct EaseCase {
        float t, expected;
    } eases[] = {{0, 0}, {0.5f, 0.555984f}, {1, 1}};
    for (const EaseCase& c : eases) EXPECT_NEAR(EaseCurve(c.t), c.expected, 1e-6f) << c.t;
}

TEST(MathHelpers, Normalize2D) {
    struct Case {
        float x, y, ex, ey;
    } cases[] = {{3, 4, 0.599069f, 0.798759f}, {0, 0, 0, 0}, {-10, 0, -0.998449f, 0}};
    for (const Case& c : cases) {
        float v[2] = {c.x, c.y};
        Normalize2D(v);
        EXPECT_NEAR(v[0], c.ex, 1e-6f) << c.x << "," << c.y;
        EXPECT_NEAR(v[1], c.ey, 1e-6f) << c.x << "," << c.y;
    }
}

TEST(MathHelpers, FloatToIntNeverHitsUndefinedBehaviour) {
    struct Case {
        double value;
        // Values truncate toward zero. The exact int32 bounds pass through, while anything beyond
        // them, NaN and both infinities all give INT32_MIN.
        int32_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e30, INT32_MIN},
        {kNaN, INT32_MIN},
        {kInf, INT32_MIN},
        {-kInf, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ZNI_FloatToInt(c.value), c.expected) << c.value;
}

TEST(MathHelpers, ColourBytes) {
    struct Case {
        float rgba[4];
        uint32_t argb;
    } cases[] = {
        {{1, 0, 0, 1}, 0xFFFF0000u},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0x7F7F7F7Fu},
        {{0, 0.2f, 1, 0}, 0x000033FFu},
        {{1.5f, -1, 2, 1}, 0xFF7E01FEu},            // out-of-range products keep their low 8 bits
        {{kNaN, kInf, 1e20f, -kInf}, 0x00000000u},  // unconvertible products give byte 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rgba));
        EXPECT_EQ(ColorToARGB(c.rgba), c.argb);
        uint8_t bgra[4];
        // The BGRA bytes are the ARGB word from its lowest byte up, and the function returns its
        // output pointer.
        EXPECT_EQ(ColorToBytesBGRA(bgra, c.rgba), bgra);
        EXPECT_EQ(bgra[0], c.argb & 0xFF);
        EXPECT_EQ(bgra[1], (c.argb >> 8) & 0xFF);
        EXPECT_EQ(bgra[2], (c.argb >> 16) & 0xFF);
        EXPECT_EQ(bgra[3], c.argb >> 24);
    }

    float colour[4] = {1.5f, -0.5f, 0.25f, 1};
    // Only the first three channels are checked; each is clamped to [0,1].
    ClampColor(colour);
    EXPECT_EQ(colour[0], 1);
    EXPECT_EQ(colour[1], 0);
    EXPECT_EQ(colour[2], 0.25f);
}

TEST(MathHelpers, HexPairToByte) {
    struct Case {
        char hi, lo;
        int expected;
    } cases[] = {{'F', 'f', 255}, {'0', '0', 0},   {'7', 'a', 0x7A},
                 {'g', '1', 1},   {'A', 'z', 160}, {'-', '9', 9}};
    for (const Case& c : cases) EXPECT_EQ(HexPairToByte(c.hi, c.lo), c.expected) << c.hi << c.lo;
}

// Applies a row-major matrix to the column vector (x, y, z, 1).
void Transform(const float m[16], float x, float y, float z, float out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m[r * 4] * x + m[r * 4 + 1] * y + m[r * 4 + 2] * z + m[r * 4 + 3];
}

TEST(MathHelpers, MatrixOrthographic) {
    struct Case {
        float width, height, ox, oy, px, py, ex, ey;
    } cases[] = {
        {800, 600, 0, 0, 400, 300, 0, 0},  {800, 600, 0, 0, 0, 0, -1, 1},
        {800, 600, 0, 0, 800, 600, 1, -1}, {100, 50, 10, 20, 10, 20, -1, 1},
        {100, 50, 10, 20, 110, 70, 1, -1},
    };
    for (const Case& c : cases) {
        float m[16], p[4];
        MatrixOrthographic(m, c.width, c.height, c.ox, c.oy);
        Transform(m, c.px, c.py, 0.5f, p);
        EXPECT_NEAR(p[0], c.ex, 1e-6f);
        EXPECT_NEAR(p[1], c.ey, 1e-6f);
        EXPECT_EQ(p[2], 0.5f);  // z passes unchanged
        EXPECT_EQ(p[3], 1);
    }
}

TEST(MathHelpers, MatrixPerspective) {
    struct Case {
        float distance, near, far, e10, e11;
    } cases[] = {
        {2, 10, 110, 1.1f, 0.99f * 16 - 11},
        // A range that is not positive takes the far plane at infinity, so the matrix stays finite.
        {1, 5, 5, 1, 0.99f * 8 - 5},
        {1, 5, 3, 1, 0.99f * 8 - 5},
        {1, 5, std::nanf(""), 1, 0.99f * 8 - 5},
    };
    for (const Case& c : cases) {
        float m[16];
        MatrixPerspective(m, c.distance, c.near, c.far);
        float expected[16] = {};
        expected[0] = expected[5] = 9 * c.distance;
        expected[10] = c.e10;
        expected[11] = c.e11;
        expected[14] = 1;
        expected[15] = 8 * c.distance;
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(m[i], expected[i]) << c.near << ".." << c.far << " element " << i;
    }
}

TEST(MathHelpers, RotationTransposeMultiply) {
    float rot[16], back[16], product[16];
    // With rot[1] = -sin in row-major order, multiplying by the transpose gives the identity,
    // whose diagonal elements are the indices where i%5 is 0.
    MatrixRotationZ(rot, 0.5f);
    EXPECT_FLOAT_EQ(rot[0], std::cos(0.5f));
    EXPECT_FLOAT_EQ(rot[1], -std::sin(0.5f));
    EXPECT_FLOAT_EQ(rot[4], std::sin(0.5f));
    MatrixTranspose(back, rot);  // a rotation's transpose is its inverse
    MatrixMultiply(product, rot, back);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << "element " << i;

    float a[16], b[16], ab[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<float>(i);
        b[i] = static_cast<float>(i % 3);
    }
    MatrixMultiply(ab, a, b);
    // Column 0 of b is b[0], b[4], b[8] and b[12], which are 0, 1, 2 and 0.
    EXPECT_EQ(ab[0], 0 * 0 + 1 * 1 + 2 * 2 + 3 * 0);  // row 0 of a times column 0 of b
    EXPECT_EQ(ab[7], 4 * 0 + 5 * 1 + 6 * 2 + 7 * 0);  // row 1 times column 3
}

}  // namespace
