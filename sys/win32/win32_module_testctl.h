// Test control of program-library loading (tests only).
#pragma once

// Every LoadLibrary loads this path instead; null goes back to the executable's folder.
void Win32Test_SetLibraryPath(const char* path);
