// Private to render/: the module's one way to raise a popup or write a log line, through the
// engine table's slot when there is one (so a program's own table sees them), else straight to
// the core.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "zanth.h"

void ZNI_DrawPopup(int kind, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
void ZNI_DrawLog(int level, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);

// The memory page's history of estimates (draw_memory.cpp); null before the first
// developer-mode frame.
struct znMemoryHistory {
    znArray<int32_t> total, gpu, npot;  // bytes, saturated at the largest int
    int32_t peak_total = 0, peak_gpu = 0, peak_npot = 0;
    znFont* font = nullptr;  // chosen on the page's first drawing
    bool font_chosen = false;
};
const znMemoryHistory* ZNI_GetMemoryHistory();
double ZNI_GetMemoryGraphMaximum();
// Back to the start of a run: no history, call counter and graph maximum 0.
void ZNI_ResetMemoryHistory();
