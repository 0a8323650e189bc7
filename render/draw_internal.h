// Private to render/: the module's one way to raise a popup or write a log line, through the
// engine table's slot when there is one (so a program's own table sees them), else straight to
// the core.
#pragma once

#include "zanth.h"

void ZNI_DrawPopup(int kind, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
void ZNI_DrawLog(int level, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
