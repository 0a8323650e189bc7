// Test controls of the file stand-ins (sys/win32/win32_file.h). Tests only.
#pragma once

// GetModuleFileNameA answers this path instead of the process's own; null restores the real one.
void Win32Test_SetModuleFileName(const char* path);
