// Test controls of the file stand-ins (sys/win32/win32_file.h). Tests only.
#pragma once

// GetModuleFileNameA answers this path instead of the process's own; null restores the real one.
void Win32Test_SetModuleFileName(const char* path);

// Replacements use a named temporary, as on a file system without unnamed files (true), or
// unnamed files where the file system has them (false, the default).
void Win32Test_UseNamedReplacements(bool on);
