// Files, file handles and the opener chain. A name is checked, offered to the openers (pak,
// plain file, HTTP, in that order) and the first file object returned is wrapped in a handle.
// Rooted names go to the openers directly; relative names are read-only and tried under each
// search path in priority order. Open handles are listed and counted under CORE_VARIABLE.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "zanth.h"

// Abstract file object; the name and native path are owned copies.
struct znFile {
    char* name = nullptr;
    char* native_path = nullptr;
    int32_t size = 0;

    virtual ~znFile() {}
    virtual bool Seek(int offset, int origin) = 0;  // origin 0 start, 1 current, 2 end
    virtual int Tell() = 0;
    virtual int GetSize() { return size; }
    virtual const char* GetName() { return name; }
    virtual bool IsEof() = 0;
    virtual int Read(void* buffer, int bytes) = 0;
    virtual int Write(const void* buffer, int bytes) = 0;
    virtual void Close() = 0;  // closes the resource, frees the texts, deletes the object
};

// A plain native file over a buffered standard-library stream. A write the system did not
// take is remembered, and the close reports it with any failure of the flush or the close.
struct znFilePosix : znFile {
    FILE* stream = nullptr;
    int write_error = 0;  // errno of the first failed write, 0 when none

    bool Seek(int offset, int origin) override;
    int Tell() override;
    bool IsEof() override;
    int Read(void* buffer, int bytes) override;
    int Write(const void* buffer, int bytes) override;
    void Close() override;
};

// Abstract opener: Open answers null when it does not take the name.
struct znFileOpener {
    virtual ~znFileOpener() {}
    virtual znFile* Open(const char* name, const char* mode) = 0;
    virtual bool IsAvailable() { return true; }
    virtual void CloseAll() {}
    virtual bool UsesSearchPaths() { return true; }
};

struct znFileOpenerPosix : znFileOpener {
    znFile* Open(const char* name, const char* mode) override;
};

// Failure injection for the test control (fs_file_testctl.h): the errno value the next plain-file
// write or close fails with, 0 for none.
extern std::atomic<int> zn_fs_fail_next_write;
extern std::atomic<int> zn_fs_fail_next_close;

// ---- Opener chain
extern znArray<znFileOpener*> zn_file_openers;  // pak, plain file, HTTP; live for the whole run
// Empties the opener list and appends the pak, plain-file and HTTP openers (pre-initialisation).
void ZNFS_RegisterFileOpeners();
// CloseAll of every opener in list order (shutdown); the openers stay.
void ZNFS_CloseAllFileOpeners();
znFile* ZNFS_OpenThroughOpeners(const char* name, const char* mode);
// Regular files only; null for folders, devices, missing files in "rb", and files of 2 GiB or more.
znFile* ZNFS_OpenPosixFile(const char* name, const char* mode);

// Handle records outside the open-handle list (the HTTP opener's cache probe).
znFileHandle* ZNFS_OpenHandleRecord(const char* name, const char* mode);
void ZNFS_CloseHandleRecord(znFileHandle* handle);

// Makes every folder of a native path below one of the four root folders (CREATE_DIR held).
// True when the folder exists afterwards; false for null, too long or outside the roots.
bool ZNFS_CreateDirectoryPath(const char* native_path);

// ---- Slots 27 and 32 to 44
bool ZN_CreateDirectory(const char* path);
bool ZN_DeleteFile(const char* path);
znFileHandle* ZN_OpenFile(const char* name, const char* mode);
void ZN_CloseFile(znFileHandle* handle);
int ZN_ReadFile(void* buffer, int size, znFileHandle* handle);
int ZN_WriteFile(const void* buffer, int size, znFileHandle* handle);
bool ZN_IsEndOfFile(znFileHandle* handle);
int ZN_TellFile(znFileHandle* handle);  // also slot 42, FTell
int ZN_SeekFile(znFileHandle* handle, int offset, int origin);
int ZN_ReadByte(znFileHandle* handle);  // 0..255; 0 when nothing could be read
bool ZN_FSeek(znFileHandle* handle, int offset, int origin);
int ZN_FRead(void* buffer, int size, int count, znFileHandle* handle);  // bytes, not items
int ZN_FWrite(const void* buffer, int size, int count, znFileHandle* handle);

// The log summary's list (handed to the console at start-up): copies the names of the files
// still open, answers their count. Takes CORE_VARIABLE.
int ZNI_CopyOpenFileNames(std::vector<std::string>* names);
