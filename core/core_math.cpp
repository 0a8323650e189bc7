// Math helpers. Intermediates are stored in float variables so every result is a 32-bit float.
#include "core/core_math.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Setting bit 0x20 turns 'A'-'F' into 'a'-'f' and leaves '0'-'9' as they are, because the digits
// already have that bit set; so 'B' and 'b' both give 11.
int HexDigit(char c) {
    char lower = static_cast<char>(c | 0x20);
    if (lower >= '0' && lower <= '9') return lower - '0';
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return 0;
}

}  // namespace

// The lower bound is applied first and the upper bound second: Clamp(5, 0, 1) gives low 5, then 1.
float Clamp(float value, float min, float max) {
    float low = value < min ? min : value;
    return low > max ? max : low;
}

float Min(float a, float b) {
    return b <= a ? b : a;
}

// The sine goes into the cosine. t = 0 gives inner 0 and 1 - cos 0 = 0; t = 1 gives inner 1 and 1
// - cos(pi/2), which is about 1.
float EaseCurve(float t) {
    float inner = std::sin(t * kPi * 0.5f);
    float eased = 1.0f - std::cos(inner * kPi * 0.5f);
    return eased;
}

bool FloatEquals(float a, float b) {
    float diff = a - b;
    // The difference is a float; the bound is 1e-6 itself, not its float neighbour below.
    return std::fabs(diff) < 1e-6;
}

void Normalize2D(float v[2]) {
    float s = v[0] * v[0] + v[1] * v[1];
    uint32_t bits = 0x5F3759DFu - (std::bit_cast<uint32_t>(s) >> 1);
    float y = std::bit_cast<float>(bits);
    float half = s * 0.5f;
    float r = y * (1.5f - half * y * y);
    v[0] = v[0] * r;
    v[1] = v[1] * r;
}

void ClampColor(float rgba[4]) {
    for (int i = 0; i < 4; ++i) rgba[i] = Clamp(rgba[i], 0.0f, 1.0f);
}

int32_t ZNI_FloatToInt(double value) {
    // Written as "inside the range" so NaN fails the test too.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    // The cast truncates toward zero, so 2147483647.9 gives 2147483647 and -3.7 gives -3.
    return static_cast<int32_t>(value);
}

uint8_t ZNI_ColorByte(float value) {
    // Values outside 0..1 wrap instead of saturating: 1.5 gives 382.5, which becomes 382, and 382
    // & 0xFF is 126; -0.5 gives -127, whose low byte is 129.
    float product = value * 255.0f;
    return static_cast<uint8_t>(ZNI_FloatToInt(product) & 0xFF);
}

uint8_t* ColorToBytesBGRA(uint8_t out[4], const float rgba[4]) {
    // Red and blue trade places, so the bytes run blue, green, red, alpha.
    out[0] = ZNI_ColorByte(rgba[2]);
    out[1] = ZNI_ColorByte(rgba[1]);
    out[2] = ZNI_ColorByte(rgba[0]);
    out[3] = ZNI_ColorByte(rgba[3]);
    return out;
}

uint32_t ColorToARGB(const float rgba[4]) {
    // Alpha goes in the top byte: {1, 0, 0, 1} packs to 0xFFFF0000.
    return static_cast<uint32_t>(ZNI_ColorByte(rgba[3])) << 24 |
           static_cast<uint32_t>(ZNI_ColorByte(rgba[0])) << 16 |
           static_cast<uint32_t>(ZNI_ColorByte(rgba[1])) << 8 | static_cast<uint32_t>(ZNI_ColorByte(rgba[2]));
}

int HexPairToByte(char hi, char lo) {
    return 16 * HexDigit(hi) + HexDigit(lo);
}

void MatrixRotationZ(float out[16], float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    memset(out, 0, 16 * sizeof(float));
    out[0] = c;
    // Element (0, 1) is -s, so a column vector (x, y) becomes (c x - s y, s x + c y).
    out[1] = -s;
    out[4] = s;
    out[5] = c;
    out[10] = 1.0f;
    out[15] = 1.0f;
}

void MatrixTranspose(float out[16], const float in[16]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = in[c * 4 + r];
    }
}

void MatrixMultiply(float out[16], const float a[16], const float b[16]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Row r of a is dotted with column c of b, so out must not be a or b, or later
                // terms would read values already overwritten.
                float term = a[r * 4 + k] * b[k * 4 + c];
                sum = sum + term;
            }
            out[r * 4 + c] = sum;
        }
    }
}

void MatrixPerspective(float out[16], float distance, float near, float far) {
    memset(out, 0, 16 * sizeof(float));
    float depth = far - near;
    float scale = 9.0f * distance;
    float w = 8.0f * distance;
    out[0] = scale;
    out[5] = scale;
    if (depth > 0.0f) {
        out[10] = far / depth;
        // With distance 1, near 1 and far 101: depth 100, out[10] = 1.01 and out[11] = 7.92 - 1.01
        // = 6.91.
        out[11] = 0.99f * w - far * near / depth;
    } else {
        // An empty depth range: the limit of a far plane at infinity keeps the matrix finite.
        out[10] = 1.0f;
        out[11] = 0.99f * w - near;
    }
    // Element (3, 2) copies z into the output w, plus the constant w from element (3, 3).
    out[14] = 1.0f;
    out[15] = w;
}

void MatrixOrthographic(float out[16], float width, float height, float offset_x, float offset_y) {
    float s[16] = {};
    s[0] = 2.0f / width;
    s[5] = -2.0f / height;
    s[10] = 1.0f;
    s[15] = 1.0f;
    float t[16] = {};
    t[0] = t[5] = t[10] = t[15] = 1.0f;
    t[3] = -(offset_x * 2.0f / width + 1.0f);
    t[7] = 1.0f + 2.0f * offset_y / height;
    // Because the product is t * s, the point is scaled first and then shifted. With width 800 and
    // offset_x 100, x = 100 gives 0.25 - 1.25 = -1. With height 600 and offset_y 0, y = 0 gives 1
    // and y = 600 gives -1.
    MatrixMultiply(out, t, s);
}
