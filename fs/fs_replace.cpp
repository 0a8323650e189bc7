// Whole-file replacement over the file stand-in's replacement calls; see fs_replace.h. The file
// test control's write and close failures apply here as to plain files.
#include "fs/fs_replace.h"

#include <cerrno>
#include <cstring>

#include "core/core.h"
#include "fs/fs_file.h"

namespace {

// Writes all of data to the new file; false (errno set) when the system took less.
bool WriteAll(FILE* stream, const void* data, size_t size) {
    bool written = size == 0 || (data && std::fwrite(data, 1, size, stream) == size);
    if (int injected = zn_fs_fail_next_write.exchange(0)) {
        errno = injected;
        written = false;
    }
    return written;
}

}  // namespace

FILE* ZNFS_BeginReplace(ZNReplacement* replacement, const char* native_path) {
    if (!replacement || !native_path) {
        errno = EINVAL;
        return nullptr;
    }
    return Win32_BeginReplace(replacement, native_path) ? replacement->stream : nullptr;
}

bool ZNFS_EndReplace(ZNReplacement* replacement, bool written) {
    if (!replacement || !replacement->stream) return false;
    const int caller_error = errno;  // why the caller's writes failed, when they did
    int error = zn_fs_fail_next_close.exchange(0);
    if (written && !error) error = Win32_CommitReplace(replacement);
    Win32_AbandonReplace(replacement);
    errno = error ? error : caller_error;
    return written && !error;
}

bool ZNFS_ReplaceFile(const char* native_path, const void* data, size_t size) {
    ZNReplacement replacement;
    FILE* stream = ZNFS_BeginReplace(&replacement, native_path);
    if (!stream) return false;
    return ZNFS_EndReplace(&replacement, WriteAll(stream, data, size));
}

// ---- Saves with their failure line -------------------------------------------------------

FILE* ZNFS_BeginSave(ZNReplacement* replacement, const char* native_path) {
    FILE* stream = ZNFS_BeginReplace(replacement, native_path);
    if (!stream) {
        ZN_LogEx(ZN_LOG_WARNING, "Unable to open file '%s' for writing (%s).", native_path ? native_path : "",
                 std::strerror(errno));
        return nullptr;
    }
    errno = 0;  // from here on errno tells why the writes failed, when the system said
    return stream;
}

bool ZNFS_EndSave(ZNReplacement* replacement, const char* native_path, const char* kind, bool written) {
    if (ZNFS_EndReplace(replacement, written)) return true;
    const char* path = native_path ? native_path : "";
    if (errno)
        ZN_LogEx(ZN_LOG_WARNING, "Unable to write %s '%s' (%s).", kind, path, std::strerror(errno));
    else
        ZN_LogEx(ZN_LOG_WARNING, "Unable to write %s '%s'.", kind, path);
    return false;
}

bool ZNFS_SaveFile(const char* native_path, const char* kind, const void* data, size_t size) {
    ZNReplacement replacement;
    FILE* stream = ZNFS_BeginSave(&replacement, native_path);
    if (!stream) return false;
    return ZNFS_EndSave(&replacement, native_path, kind, WriteAll(stream, data, size));
}
