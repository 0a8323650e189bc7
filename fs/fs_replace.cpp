// Whole-file replacement over the file stand-in's replacement calls; see fs_replace.h. The file
// test control's write and close failures apply here as to plain files.
#include "fs/fs_replace.h"

#include <cerrno>

#include "fs/fs_file.h"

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
    bool written = size == 0 || (data && std::fwrite(data, 1, size, stream) == size);
    if (int injected = zn_fs_fail_next_write.exchange(0)) {
        errno = injected;
        written = false;
    }
    return ZNFS_EndReplace(&replacement, written);
}
