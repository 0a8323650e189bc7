// The built-in module table: modules the host provides itself, found by LoadLibrary before any
// file is looked for. Private to sys/win32's module calls.
#pragma once

#include "sys/win32/win32_types.h"

// The handle of a listed module (name compared without ASCII case), or null.
HMODULE Win32_LoadBuiltinModule(const char* name);
bool Win32_IsBuiltinModule(HMODULE module);
// A listed export of a built-in module, or null.
void* Win32_BuiltinProcAddress(HMODULE module, const char* name);
