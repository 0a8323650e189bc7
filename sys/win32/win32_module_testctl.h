// Test control of program-library loading (tests only).
#pragma once

// Every LoadLibrary loads this path instead; null goes back to the executable's folder.
void Win32Test_SetLibraryPath(const char* path);

// LoadLibrary of this built-in module answers null until cleared (null clears every one).
void Win32Test_FailModuleLoad(const char* module);
// GetProcAddress of this export of a built-in module answers null until cleared (null clears).
void Win32Test_FailModuleExport(const char* module, const char* name);
