// Files, handles and the opener chain.
// Lock order: GET_PATH, then the pak map, then CORE_VARIABLE. Nothing logs, raises a popup or
// takes another lock while holding CORE_VARIABLE or CREATE_DIR: the log writer opens its file
// under PRINT, so such a line could invert the order.
#include "fs/fs_file.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "fs/fs.h"
#include "fs/fs_http_opener.h"
#include "fs/fs_pak.h"
#include "fs/fs_path.h"
#include "fs/fs_search.h"
#include "sys/win32/win32_file.h"

static const int64_t kMaxFileSize = INT32_MAX;  // sizes are 32-bit in the interface

std::atomic<int> zn_fs_fail_next_write{0};
std::atomic<int> zn_fs_fail_next_close{0};

znArray<znFileOpener*> zn_file_openers;
znFileOpenerPak* zn_pak_opener = nullptr;

// Closed handle records are kept, marked closed, until this many later closes have passed: an
// allocator that handed a freed record's address to the next open would let a repeated close
// of a stale pointer close that live handle instead. Plain storage, so nothing runs at exit.
static const int kRetiredHandles = 64;
static znFileHandle* g_retired[kRetiredHandles];
static int g_retired_next = 0;

// The openers live for the whole run; they go with the list at process exit.
static void DeleteOpeners() {
    for (int i = 0; i < zn_file_openers.count; i++) delete zn_file_openers.data[i];
    zn_file_openers.count = 0;
    zn_pak_opener = nullptr;
}

static struct OpenerOwner {
    ~OpenerOwner() { DeleteOpeners(); }
} g_opener_owner;

// ---------------------------------------------------------------------------------------------
// znFilePosix

bool znFilePosix::Seek(int offset, int origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return false;
    return fseeko(stream, (off_t)offset, whence) == 0;
}

int znFilePosix::Tell() {
    off_t pos = ftello(stream);
    return pos < 0 || pos > kMaxFileSize ? -1 : (int)pos;
}

bool znFilePosix::IsEof() {
    return feof(stream) != 0;
}

int znFilePosix::Read(void* buffer, int bytes) {
    if (bytes <= 0 || !buffer) return 0;
    return (int)fread(buffer, 1, (size_t)bytes, stream);
}

int znFilePosix::Write(const void* buffer, int bytes) {
    if (bytes <= 0 || !buffer) return 0;
    if (int injected = zn_fs_fail_next_write.exchange(0)) {
        if (!write_error) write_error = injected;
        return 0;
    }
    // A buffer flush that fails inside fwrite shows as a short count.
    errno = 0;
    size_t taken = fwrite(buffer, 1, (size_t)bytes, stream);
    if (taken < (size_t)bytes && !write_error) write_error = errno ? errno : EIO;
    return (int)taken;
}

// A write that fails at the flush or the close is lost data: it is reported, never dropped. A
// log file is closed under PRINT, so its failure goes to standard error instead of the log.
static void ReportWriteFailure(const char* name, int error) {
    const char* reason = strerror(error);
    if (StrStartsWith(name, "logs://")) {
        fprintf(stderr, "Unable to write file '%s' (%s).\n", name, reason);
        return;
    }
    ZN_LogEx(ZN_LOG_ERROR, "Unable to write file '%s' (%s).", name, reason);
    ZN_Popup(ZN_POPUP_ERROR, "Unable to write file '%s' (%s).", name, reason);
}

void znFilePosix::Close() {
    int error = write_error;
    if (stream) {
        errno = 0;
        if (fflush(stream) != 0 && !error) error = errno ? errno : EIO;
        if (fclose(stream) != 0 && !error) error = errno ? errno : EIO;
        if (int injected = zn_fs_fail_next_close.exchange(0); injected && !error) error = injected;
    }
    if (error) ReportWriteFailure(name ? name : "", error);
    free(name);
    free(native_path);
    delete this;
}

znFile* znFileOpenerPosix::Open(const char* name, const char* mode) {
    return ZNFS_OpenPosixFile(name, mode);
}

// ---------------------------------------------------------------------------------------------
// Opener chain

void ZNFS_RegisterFileOpeners() {
    DeleteOpeners();
    zn_pak_opener = new znFileOpenerPak;
    zn_file_openers.Append(zn_pak_opener);
    zn_file_openers.Append(new znFileOpenerPosix);
    zn_file_openers.Append(new znFileOpenerHTTP);
}

void ZNFS_CloseAllFileOpeners() {
    for (int i = 0; i < zn_file_openers.count; i++) zn_file_openers.data[i]->CloseAll();
}

znFile* ZNFS_OpenThroughOpeners(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    const char* sep = strstr(name, "://");
    if (sep && sep - name <= 15) {
        for (int i = 0; i < zn_file_openers.count; i++)
            if (znFile* file = zn_file_openers.data[i]->Open(name, mode)) return file;
        return nullptr;
    }
    // Relative names are read-only and looked up under each search path.
    if (strcmp(mode, "rb") != 0) return nullptr;
    std::vector<std::string> paths = ZNFS_CopySearchPaths();
    for (const std::string& path : paths) {
        char composed[ZN_RESOLVED_PATH_SIZE];
        if (!ZNFS_FormatPath(composed, sizeof(composed), "%s%s", path.c_str(), name)) {
            ZNFS_LogRefusedPath(composed);
            continue;
        }
        for (int i = 0; i < zn_file_openers.count; i++) {
            znFileOpener* opener = zn_file_openers.data[i];
            if (!opener->UsesSearchPaths()) continue;
            if (znFile* file = opener->Open(composed, mode)) return file;
        }
    }
    return nullptr;
}

znFile* ZNFS_OpenPosixFile(const char* name, const char* mode) {
    char* native = ZNFS_ResolvePath(name);
    if (!native) return nullptr;
    // Regular files only: fopen would open a folder and block on a FIFO.
    DWORD attributes = GetFileAttributesA(native);
    bool missing = attributes == INVALID_FILE_ATTRIBUTES;
    if ((!missing && attributes != FILE_ATTRIBUTE_NORMAL) || (missing && strcmp(mode, "rb") == 0)) {
        free(native);
        return nullptr;
    }
    FILE* stream = fopen(native, mode);
    if (!stream) {
        free(native);
        return nullptr;
    }
    off_t size = -1;
    if (fseeko(stream, 0, SEEK_END) == 0) size = ftello(stream);
    if (size < 0 || size > kMaxFileSize) {
        fclose(stream);
        free(native);
        // A log file is written under PRINT: report that one on standard error, not recursively.
        if (strncmp(name, "logs://", 7) == 0)
            fprintf(stderr, "File '%s' is 2 GiB or larger; not opened.\n", name);
        else
            ZN_LogEx(ZN_LOG_WARNING, "File '%s' is 2 GiB or larger; not opened.", name);
        return nullptr;
    }
    if (strcmp(mode, "ab") != 0) fseeko(stream, 0, SEEK_SET);  // an append handle stays at the end
    znFilePosix* file = new znFilePosix;
    file->name = StrDup(name);
    file->native_path = native;
    file->size = (int32_t)size;
    file->stream = stream;
    return file;
}

// ---------------------------------------------------------------------------------------------
// Handle records

znFileHandle* ZNFS_OpenHandleRecord(const char* name, const char* mode) {
    if (!name) return nullptr;
    znFile* file = ZNFS_OpenThroughOpeners(name, mode);
    if (!file) return nullptr;
    return new znFileHandle{file->GetName(), file->GetSize(), file};
}

void ZNFS_CloseHandleRecord(znFileHandle* handle) {
    if (!handle) return;
    if (!handle->inner) {
        ZN_Popup(ZN_POPUP_WARNING, "CloseFile: inner file should always exist!\n");
        return;
    }
    handle->inner->Close();
    delete handle;
}

// ---------------------------------------------------------------------------------------------
// Folders and deletion

bool ZNFS_CreateDirectoryPath(const char* native_path) {
    if (!native_path) return false;
    char work[MAX_PATH];
    size_t n = strlen(native_path);
    const char* slash = n > 0 && native_path[n - 1] == '/' ? "" : "/";
    if (!ZNFS_FormatPath(work, sizeof(work), "%s%s", native_path, slash)) {
        ZNFS_LogRefusedPath(native_path);
        return false;
    }
    bool under_root = false;
    ZNI_ScopedLock create_dir(ZN_LOCK_CREATE_DIR);
    if (char* virtual_path = ToRootPath(work)) {
        free(virtual_path);
        under_root = true;
        // Every prefix from index 5 on; shorter ones would be drive roots on the original host.
        for (size_t i = 5; work[i]; i++) {
            if (work[i] != '/') continue;
            work[i] = '\0';
            CreateDirectoryA(work, nullptr);
            work[i] = '/';
        }
    }
    create_dir.Unlock();
    return under_root && GetFileAttributesA(work) == FILE_ATTRIBUTE_DIRECTORY;
}

bool ZN_CreateDirectory(const char* path) {
    ZN_LogEx(ZN_LOG_SYSTEM, "Creating Directory: '%s'..\n", path ? path : "");
    if (!ZNFS_CheckEntryName("CreateDirectory", path)) return false;
    char* native = ZNFS_ResolvePath(path);
    if (!native) return false;
    bool ok = ZNFS_CreateDirectoryPath(native);
    free(native);
    return ok;
}

bool ZN_DeleteFile(const char* path) {
    if (!ZNFS_CheckEntryName("DeleteFile", path)) return false;
    char* native = ZNFS_ResolvePath(path);
    if (!native) return false;
    bool ok = DeleteFileA(native) != FALSE;
    free(native);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Slots 33 and 34

znFileHandle* ZN_OpenFile(const char* name, const char* mode) {
    if (!IsValidPath(name)) {
        ZN_Popup(
            ZN_POPUP_WARNING,
            "zn->OpenFile: Illegal file name '%s'.\nValid name can start with either res://, user://, or "
            "relative path like ('ui/'). It must not contain other characters than alphanumerocal and / - _ "
            "characters.",
            name ? name : "(null)");
        return nullptr;
    }
    const char* native_mode = nullptr;
    if (mode) {
        static const char* const kModes[][2] = {{"r", "rb"},  {"w", "wb"},  {"a", "ab"},
                                                {"rb", "rb"}, {"wb", "wb"}, {"ab", "ab"}};
        for (const auto& m : kModes)
            if (strcmp(mode, m[0]) == 0) native_mode = m[1];
    }
    if (!native_mode) {
        ZN_Popup(
            ZN_POPUP_WARNING,
            "zn->OpenFile: Illegal mode '%s' while opening file '%s'\nValid modes are read (\"r\"), write "
            "(\"w\"), and append (\"a\").",
            mode ? mode : "(null)", name);
        return nullptr;
    }
    znFile* file = ZNFS_OpenThroughOpeners(name, native_mode);
    if (!file) return nullptr;
    znFileHandle* handle = new znFileHandle{file->GetName(), file->GetSize(), file};
    ZNI_ScopedLock variables(ZN_LOCK_CORE_VARIABLE);
    zn_files.open_files.Append(handle);
    zn_files.open_file_count++;
    return handle;
}

int ZNI_CopyOpenFileNames(std::vector<std::string>* names) {
    ZNI_ScopedLock variables(ZN_LOCK_CORE_VARIABLE);
    names->reserve(static_cast<size_t>(zn_files.open_files.count));
    for (int i = 0; i < zn_files.open_files.count; ++i) {
        znFileHandle* handle = zn_files.open_files.data[i];
        names->emplace_back(handle && handle->name ? handle->name : "");
    }
    return zn_files.open_file_count;
}

void ZN_CloseFile(znFileHandle* handle) {
    bool listed = false;
    bool too_many = false;
    ZNI_ScopedLock variables(ZN_LOCK_CORE_VARIABLE);
    for (int i = 0; i < zn_files.open_files.count; i++) {
        if (zn_files.open_files.data[i] == handle) {
            zn_files.open_files.RemoveAt(i);
            listed = true;
            break;
        }
    }
    if (listed && --zn_files.open_file_count < 0) {
        zn_files.open_file_count = 0;
        too_many = true;
    }
    int count = zn_files.open_file_count;
    variables.Unlock();

    // An unlisted handle was closed already or never opened: it is never dereferenced.
    const char* name = listed ? handle->name : "(unknown)";
    if (!listed || (too_many && !StrStartsWith(name, "logs://"))) {
        ZN_Popup(
            ZN_POPUP_WARNING,
            "CloseFile closing too many file handles (count %d) after file '%s' (might not be the source of "
            "problem though).",
            count, name ? name : "");
        if (!listed) return;
    }
    if (!handle->inner) {
        ZNFS_CloseHandleRecord(handle);  // reports the missing inner file and keeps the record
        return;
    }
    handle->inner->Close();
    *handle = znFileHandle{nullptr, 0, nullptr};
    znFileHandle* oldest;
    {
        ZNI_ScopedLock hold(ZN_LOCK_CORE_VARIABLE);
        oldest = g_retired[g_retired_next];
        g_retired[g_retired_next] = handle;
        g_retired_next = (g_retired_next + 1) % kRetiredHandles;
    }
    delete oldest;
}

// ---------------------------------------------------------------------------------------------
// Slots 35 to 44: the handle comes from OpenFile; a null one answers 0.

int ZN_ReadFile(void* buffer, int size, znFileHandle* handle) {
    if (!handle || !handle->inner || size < 0) return 0;
    return handle->inner->Read(buffer, size);
}

int ZN_WriteFile(const void* buffer, int size, znFileHandle* handle) {
    if (!handle || !handle->inner || size < 0) return 0;
    return handle->inner->Write(buffer, size);
}

bool ZN_IsEndOfFile(znFileHandle* handle) {
    return handle && handle->inner && handle->inner->IsEof();
}

int ZN_TellFile(znFileHandle* handle) {
    return handle && handle->inner ? handle->inner->Tell() : 0;
}

int ZN_SeekFile(znFileHandle* handle, int offset, int origin) {
    return handle && handle->inner ? handle->inner->Seek(offset, origin) : 0;
}

int ZN_ReadByte(znFileHandle* handle) {
    unsigned char byte = 0;
    if (handle && handle->inner && handle->inner->Read(&byte, 1) != 1) byte = 0;
    return byte;
}

bool ZN_FSeek(znFileHandle* handle, int offset, int origin) {
    return handle && handle->inner && handle->inner->Seek(offset, origin);
}

// size × count in 64 bits; a negative or over-large product reads or writes nothing.
static int ByteCount(int size, int count) {
    int64_t bytes = (int64_t)size * (int64_t)count;
    return bytes < 0 || bytes > INT32_MAX ? -1 : (int)bytes;
}

int ZN_FRead(void* buffer, int size, int count, znFileHandle* handle) {
    int bytes = ByteCount(size, count);
    return bytes < 0 ? 0 : ZN_ReadFile(buffer, bytes, handle);
}

int ZN_FWrite(const void* buffer, int size, int count, znFileHandle* handle) {
    int bytes = ByteCount(size, count);
    return bytes < 0 ? 0 : ZN_WriteFile(buffer, bytes, handle);
}
