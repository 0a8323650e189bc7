// The engine log: interface slots 0 and 1. Each call formats its message (at most 4095
// characters) under the PRINT lock and hands it to the console (core_console.h), which keeps
// the line, counts it by level and appends it to the numbered log file.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "zanth.h"

// Level 0. Answers the formatted length, -1 when the text was cut, 0 when the log
// threshold is above 0 (nothing done).
int ZN_Log(const char* format, ...) ZN_PRINTF_FORMAT(1, 2);
// The same at a level (0 info, 1 warning, 2 error, 3 system; others count as errors).
int ZN_LogEx(int level, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
int ZNI_LogV(int level, const char* format, va_list args) ZN_PRINTF_FORMAT(2, 0);

// The file layer's list of open files for the console's closing summary: copies their names,
// answers their count. Until it is set the summary counts none.
typedef int (*znOpenFileNamesFunction)(std::vector<std::string>* names);
void ZNI_SetConsoleOpenFiles(znOpenFileNamesFunction list);
