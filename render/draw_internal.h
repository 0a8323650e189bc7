// Private to the drawing front end: its popups and log lines, through the engine table when
// one is filled (so a program's own table sees them), else straight to the core.
#pragma once

#include "zanth.h"

void ZNI_DrawPopup(int kind, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
void ZNI_DrawLog(int level, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
