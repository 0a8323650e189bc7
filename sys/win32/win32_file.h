// Shell and file-system calls of the engine's file layer, backed by POSIX.
// Paths use '/' throughout; names are case-sensitive, as the folders are.
// Test controls live in win32_file_testctl.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sys/win32/win32_types.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFFu)
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#endif

#define CSIDL_APPDATA 0x001a
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005u)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057u)
#endif
// Failure reasons of SHGetFolderPathA (HRESULTs of the matching system errors).
#define ZN_HRESULT_PATH_NOT_FOUND ((HRESULT)0x80070003u)  // HOME unset or empty
#define ZN_HRESULT_ACCESS_DENIED ((HRESULT)0x80070005u)   // folder could not be made
#define ZN_HRESULT_NAME_TOO_LONG ((HRESULT)0x800700CEu)   // answer does not fit MAX_PATH

// Device and inode of a folder entry; lets a folder scan notice a folder it already entered.
struct ZNFileIdentity {
    uint64_t device;
    uint64_t inode;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    char cFileName[MAX_PATH];
    ZNFileIdentity identity;  // our own field, not in the platform record
};

// The per-user data folder ($XDG_DATA_HOME when absolute, else $HOME/.local/share), made with
// mode 0700 when missing (CSIDL_FLAG_CREATE), into path (MAX_PATH bytes). S_OK or a failure code.
HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE token, DWORD flags, char* path);

// The executable's full name (the procfs self/exe link). Its length, or 0 when it cannot be read
// or does not fit size bytes with its terminator; the name is never cut.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);

// mkdir with mode 0777 less the umask. TRUE only when the folder was made.
BOOL CreateDirectoryA(const char* path, void* security);

// unlink. TRUE on success; FALSE for a missing file or a folder (folders are never removed).
BOOL DeleteFileA(const char* path);

// Follows symbolic links. INVALID_FILE_ATTRIBUTES when missing; DIRECTORY, NORMAL (regular
// file) or DEVICE (anything else).
DWORD GetFileAttributesA(const char* path);

// "<folder>/*.*" (or "<folder>/*"): the whole folder is read at once and handed out sorted by
// name in byte order, "." and ".." included. Links are reported as their targets; broken links
// and names of MAX_PATH bytes or more are left out. INVALID_HANDLE_VALUE for a missing or
// unreadable folder.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// ---- Replacing a file whole (plain functions of ours)
// The new content is written to a file beside the target that takes the target's name in one
// rename once it is on the disk, so no reader, full disk or crash finds half a file under the
// name. Where the file system has unnamed files (O_TMPFILE) the new file has no name until just
// before the rename; elsewhere it is a hidden temporary (".zn-<pid>-<n>.tmp") beside the target,
// removed on every failure. A process killed while its new file has that name leaves it behind:
// every replacement removes such files from its folder once their process has ended (and they
// are a minute old). A link is followed: the file it points at is replaced. An existing target
// keeps its permission bits.
struct ZNReplacement {
    FILE* stream = nullptr;  // where the new content goes ("wb", close-on-exec)
    std::string target;      // the file replaced
    std::string temporary;   // the new file's name, empty while it has none
};

// Opens the new file. False, with errno set and nothing created, when the target is not a
// regular file or nothing can be made in its folder.
bool Win32_BeginReplace(ZNReplacement* replacement, const char* target);
// Flushes the stream and the data to the disk, then gives the new file the target's name and
// closes it. 0 on success; else the errno of the first failure, and the target is unchanged and
// no new file remains.
int Win32_CommitReplace(ZNReplacement* replacement);
// Closes and removes the new file; the target is unchanged.
void Win32_AbandonReplace(ZNReplacement* replacement);
