// Math helpers for the 2D pipeline: clamps, easing, float comparison, fast 2D normalisation,
// colour packing, hex pairs and 4x4 matrices.
// Every stored result is a 32-bit float. Matrices are 16 floats, row-major (element (r, c) at
// r * 4 + c), built for column vectors with the translation in column 3.
#pragma once

#include <cstdint>

float Clamp(float value, float min, float max);  // the lower bound first: min > max gives max
float Min(float a, float b);                     // b when b <= a
float EaseCurve(float t);                        // 0 at 0, 1 at 1
bool FloatEquals(float a, float b);              // |a - b| < 1e-6; false with NaN
void Normalize2D(float v[2]);                    // approximate inverse length; zero stays zero
void ClampColor(float rgba[4]);
uint8_t* ColorToBytesBGRA(uint8_t out[4], const float rgba[4]);
uint32_t ColorToARGB(const float rgba[4]);
int HexPairToByte(char hi, char lo);  // anything but a hex digit counts as 0

// The engine's one float-to-int conversion: truncates toward zero; NaN, infinity and values
// outside the int32 range give INT32_MIN (0x80000000, as the x86 conversion does).
int32_t ZNI_FloatToInt(double value);
// A colour byte: the low 8 bits of the converted product value * 255.
uint8_t ZNI_ColorByte(float value);

void MatrixRotationZ(float out[16], float angle);
void MatrixTranspose(float out[16], const float in[16]);                   // out separate from in
void MatrixMultiply(float out[16], const float a[16], const float b[16]);  // out = a * b, separate
void MatrixPerspective(float out[16], float distance, float near, float far);
// Pixels with the origin at (offset_x, offset_y) top left map to clip space -1..1.
void MatrixOrthographic(float out[16], float width, float height, float offset_x, float offset_y);
