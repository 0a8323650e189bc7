// The last-error code is per thread, as on the platform.
#include "sys/win32/win32_error.h"

namespace {
thread_local DWORD last_error = 0;
}

DWORD GetLastError() {
    return last_error;
}

void SetLastError(DWORD code) {
    last_error = code;
}
