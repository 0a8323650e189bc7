// The engine state record znCoreState and its one instance zn_core. Each module declares the
// records of the fields it owns (core/core_shared.h for the groups every module reads,
// fs/fs.h, render/render.h, bitmap/bitmap.h, font/font.h, input/input.h) and reaches them through
// its view (zn_shared, zn_files, zn_render, zn_bitmaps, zn_text, zn_input); the engine core sees the whole
// record. Add a field to the record of the module that owns it. ZNI_ResetCoreState brings the record to the
// zeroed state of the engine defaults.
#pragma once

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font.h"
#include "fs/fs.h"
#include "input/input.h"
#include "render/render.h"

// ---- Program events, under RESOURCE_QUEUE (core/core_event.cpp)
struct znEventState {
    znArray<znEvent> event_queue;
};

// The binding comes first: the record begins with the engine table, the program table and
// the screen record, as the implementations that are handed it expect.
struct znCoreState : znSharedState,
                     znFileState,
                     znRenderState,
                     znBitmapState,
                     znTextState,
                     znInputState,
                     znEventState {
    ~znCoreState();  // frees the core locks and the registry's locks
};

// Brings the record back to its start as the engine defaults do: every field takes its
// initial value above (0 or null unless one is given), every array is empty with auto-shrink
// off. Array storage, the core locks and the registry's locks are freed; owned texts are not
// (the configuration frees its own lists first).
void ZNI_ResetCoreState();
