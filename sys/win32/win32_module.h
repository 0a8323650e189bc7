// Program libraries: LoadLibrary loads a file from the executable's folder by absolute path
// (never a search path), GetProcAddress finds an export, FreeLibrary releases the handle. A
// loaded file stays mapped until the process ends, so threads it started itself never run into
// unmapped code at exit.
#pragma once

#include <string>

#include "sys/win32/win32_types.h"

// A name listed among the built-in modules ("DSOUND.DLL", "user32.dll", any ASCII case) answers that module
// without touching a file; its handle resolves only its own exports. Any other name is a plain
// file name; a ".dll" ending is loaded as ".so" ("prog.dll" is
// <executable folder>/prog.so). A file that does not load answers null, with the loader's text
// on standard error.
HMODULE LoadLibrary(const char* name);
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// The executable's full path (a null module only); answers the length copied, 0 on failure.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);
// The executable's folder without a trailing '/', resolved from the process's own link: a
// link to the executable leads to the folder of the file it points at.
const char* Win32_ExecutableFolder();
// The file LoadLibrary tries for a name that is not a built-in module; "" for a name with a
// '/' or when the executable's folder is unknown.
std::string Win32_LibraryFile(const char* name);
