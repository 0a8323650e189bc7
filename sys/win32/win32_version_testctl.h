// Test control of the version stand-ins: the kernel release text, the file-version table and a
// system folder that cannot be found. Tests only.
#pragma once

#include <cstdint>

// Replaces the release text of uname; null restores the real one.
void ZNTEST_SetOsRelease(const char* release);

enum znTestVersionKind {
    ZNTEST_VERSION_OK,           // a version block with a root block
    ZNTEST_VERSION_NO_RESOURCE,  // GetFileVersionInfoSizeA answers 0
    ZNTEST_VERSION_NO_ROOT,      // a block without its root block
};
// Adds (or replaces) the entry of a file base name; version is a.b.c.d as four 16-bit parts.
void ZNTEST_SetFileVersion(const char* base_name, uint64_t version, znTestVersionKind kind);
void ZNTEST_ClearFileVersions();
void ZNTEST_SetSystemFolderMissing(bool missing);
