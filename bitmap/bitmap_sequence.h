// Bitmap sequences: animations built from numbered image files, freed of repeated frames,
// packed into one atlas and stored as ".bms" files (docs/bitmap-sequence-format.md). Private to
// bitmap/ (loading by name) and its tests and fuzz target; other modules use bitmap/bitmap.h.
#pragma once

#include <cstdio>

#include "zanth.h"

// The file's fixed parts. The header is the 13-byte magic (with its NUL), the frame count, the
// pixel format and the 8-byte chunk tag; an ATLAS body starts with an i32 0, then one entry a
// frame: i32 width, height, frame number, f32 frame rate, u32 reserved 0, f32 u_min, v_min,
// u_max, v_max.
constexpr char ZN_BMS_MAGIC[13] = "ZN_Bm_Seq_v1";
constexpr int ZN_BMS_HEADER_SIZE = 29;
constexpr int ZN_BMS_ENTRY_SIZE = 36;

// An RLE image: i32 width, i32 height, then 5-byte runs (count 1..255, then B, G, R, A) until
// width x height pixels are covered. The writer uses the pixel size.
bool ZNI_WriteRLEImage(znBitmap* bitmap, FILE* file);
// Reads an RLE image from an engine file into the bitmap's pixels (in the engine's pixel
// order). A size outside the image limit, too few bytes for the runs it needs or a run that
// does not read whole: false with one line, nothing allocated or changed.
bool ZNI_ReadRLEImage(znBitmap* bitmap, znFileHandle* file);

// Reads a ".bms" file (opened through the engine's file entries, so the search paths apply)
// into the bitmap's frames and atlas ("atlas:" and the name). The whole file is checked and
// decoded before anything of the bitmap changes; a missing file fails silently, a bad header,
// an unsupported chunk or encoding with a popup, and bad data with one line.
bool ZNI_ReadBitmapSequence(znBitmap* bitmap, const char* name);
// Writes the bitmap's frames to a native path: one atlas (when the atlas switch is on) or
// frame by frame. Any failure removes the file and answers false; the frames stay.
bool ZNI_SaveBitmapSequence(znBitmap* bitmap, const char* native_path);

// Loads the frames of a pattern with one '*' (walk-*.png: walk-0000.png, walk-0001.png, ...)
// into the bitmap's frames; only frames that decode are kept. True, also when none was found
// (with its popup).
bool ZNI_LoadNumberedFrames(znBitmap* bitmap, const char* pattern);
// Marks each frame equal to an earlier one (3 levels a byte at most) with same_as, always
// pointing at a frame that is itself unmarked.
void ZNI_RemoveDuplicateFrames(znBitmap* bitmap);

// A ".bms" path: reads the sequence file, or builds the sequence from numbered frames next to
// it and writes the file (keeping the frames when it cannot be written or read back).
bool ZNI_LoadBitmapSequence(znBitmap* bitmap, const char* path);
// The manifest settings of a sequence: a ".bms" name scales every frame to the node's height;
// a numbered-frame pattern applies each frame's own settings.
void ZNI_ApplySequenceSettings(znBitmap* bitmap);
// Where a sequence built from frames is written: under the last search path that holds "data"
// (and not "-src"), else under res://data/. A native heap text, or null when the name would
// leave its root or does not resolve.
char* ZNI_GetSequenceSavePath(znBitmap* bitmap);
