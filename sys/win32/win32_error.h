// The calling thread's last-error code, as the stand-ins that report one set it.
#pragma once

#include "sys/win32/win32_types.h"

DWORD GetLastError();
void SetLastError(DWORD code);
