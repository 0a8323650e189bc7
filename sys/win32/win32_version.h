// Version stand-ins: the operating-system version (from the kernel release) and the version
// information of system files (from a table keyed by file base name; empty unless a test fills
// it, so every file-version query fails by default). The system folder is a label only.
#pragma once

#include "sys/win32/win32_types.h"

#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

#define VS_FFI_SIGNATURE 0xFEEF04BDu

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Major, minor and build are the first three numbers of the kernel release ("6.1.0-18-amd64"
// gives 6, 1, 0; missing numbers are 0). FALSE when dwOSVersionInfoSize is not the record's size.
BOOL GetVersionExA(OSVERSIONINFOA* info);

// Writes the system folder; answers its length, or 0 when it cannot be found.
UINT GetSystemDirectoryA(char* buffer, UINT size);
// Size of the version block of a file, 0 when it has no version resource.
DWORD GetFileVersionInfoSizeA(const char* path, DWORD* handle);
BOOL GetFileVersionInfoA(const char* path, DWORD handle, DWORD length, void* data);
// Only the root block "\\" is known: it points at the block's VS_FIXEDFILEINFO.
BOOL VerQueryValueA(const void* block, const char* sub_block, void** out, UINT* length);
