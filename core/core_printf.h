// Formatted writes to an open engine file, through the engine table's FWrite.
#pragma once

#include "zanth.h"

// Formats into 1024 bytes (cut at 1023 characters) and writes the text without its
// terminator. Answers what FWrite answers for the (possibly cut) text; -1 without a table.
int FilePrintf(znFileHandle* handle, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
