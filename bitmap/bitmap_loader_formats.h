// The per-format readers and writers behind the portable image loader (bitmap_png.cpp,
// bitmap_jpeg.cpp, bitmap_tga.cpp). Private to the loader files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fs/fs.h"
#include "zanth.h"

// Decoders: set pixels (null on failure), width, height and the has-alpha bit.
void ZNI_DecodePNG(znBitmap* bitmap, const uint8_t* data, size_t size, const char* name);
void ZNI_DecodeJPEG(znBitmap* bitmap, const uint8_t* data, size_t size, const char* name);
void ZNI_DecodeTGA(znBitmap* bitmap, const uint8_t* data, size_t size, const char* name);

// Header readers for GetImageDimensions.
bool ZNI_ReadPNGSize(const uint8_t* data, size_t size, const char* name, int* width, int* height);
bool ZNI_ReadJPEGSize(const uint8_t* data, size_t size, const char* name, int* width, int* height);
bool ZNI_ReadTGASize(const uint8_t* data, size_t size, const char* name, int* width, int* height);

// Writers to a native path, at the pixel size.
bool ZNI_SavePNG(znBitmap* bitmap, const char* native_path);
bool ZNI_SaveJPEG(znBitmap* bitmap, const char* native_path, int quality);
bool ZNI_SaveTGA(znBitmap* bitmap, const char* native_path);
