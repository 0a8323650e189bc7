// FilePrintf: the log writer's formatted write.
#include "core/core_printf.h"

#include <cstdarg>

#include "core/core_engine_call.h"
#include "core/core_shared.h"
#include "core/core_string.h"

int FilePrintf(znFileHandle* handle, const char* format, ...) {
    // Longer output is cut at this buffer's size rather than written in several pieces.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    StrFormatV(buffer, sizeof buffer, format ? format : "", args);
    va_end(args);
    return ZNI_AskEngine(zn_shared.engine, &znInterface::FWrite, -1, buffer, 1, StrLen(buffer), handle);
}
