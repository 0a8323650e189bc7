// Renderer start and resolution choice: the active video mode, the screen record, the start
// with its roll-back to the last working mode, the choice of the pending size from the
// configured list, the test whether a size may be used, and the program's request for a new
// video mode. Also the renderer shutdown.
// Main thread only.
#pragma once

#include <cstdint>

#include "zanth.h"

// The engine's screen record (zn_shared.screen points at zn_screen).
struct znScreenInfo {
    int32_t width;  // device screen width; set by renderer Initialize
    int32_t height;
    uint8_t fixed_resolution;    // never set on this platform
    int32_t native_orientation;  // 1, 2, 4 or 8
    int32_t desktop_width;       // from the system metrics at pre-initialisation; 0 unknown
    int32_t desktop_height;
};

// The size and window mode the renderer was started with.
extern znParameters zn_video_mode;
extern znScreenInfo zn_screen;

// Starts (or restarts) the renderer with the pending parameters, rolling back to the last
// working mode on failure. False after the failure popup.
bool ZNI_RendererInit();
// Frees every GPU resource and shuts the renderer down; the renderer object stays.
void ZNI_RendererShutdown();
// Chooses the pending width and height from the configured list; sets pending windowed.
bool ZNI_SelectOptimalResolution(bool windowed, bool forcing);
bool IsResolutionAllowed(int32_t width, int32_t height, bool windowed);
// The largest width or height the device can draw: the renderer's largest render-target size,
// or 16384 (the largest window) when no renderer answers.
int32_t ZNI_LargestDrawableSize();
// True when a width × height picture fits the device; false for sizes below 1.
bool ZNI_SizeFitsDevice(int64_t width, int64_t height);
// Engine table slot: arms a video re-initialisation for the next frame.
bool ZN_ReinitializeWithParameters(znParameters parameters);
// Copies the active mode's size and window mode into the pending parameters.
void RestorePendingVideoMode();
// The boot copy of the pending mode, taken at the end of pre-initialisation.
void ZNI_TakeBootVideoMode();
