// Test control of the version stand-ins: the kernel release text, the file-version table and a
// system folder that cannot be found. Tests only.
#pragma once

#include <cstdint>

// Replaces the release text of uname; null restores the real one.
void Win32Test_SetOsRelease(const char* release);

enum Win32TestVersionKind {
    WIN32TEST_VERSION_OK,           // a version block with a root block
    WIN32TEST_VERSION_NO_RESOURCE,  // GetFileVersionInfoSizeA answers 0
    WIN32TEST_VERSION_NO_ROOT,      // a block without its root block
};
// Adds (or replaces) the entry of a file base name; version is a.b.c.d as four 16-bit parts.
void Win32Test_SetFileVersion(const char* base_name, uint64_t version, Win32TestVersionKind kind);
void Win32Test_ClearFileVersions();
void Win32Test_SetSystemFolderMissing(bool missing);
