// Shell and file-system stand-ins over POSIX: per-user data folder, executable name, folder
// creation, deletion, attributes, sorted folder enumeration and whole-file replacement.
#include "sys/win32/win32_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sys/win32/win32_hooks.h"

// ---------------------------------------------------------------------------------------------
// Test-controlled executable name

namespace win32_file_hooks {

std::mutex g_module_lock;
std::string g_module_override;
bool g_module_overridden = false;
std::atomic<bool> g_named_replacements{false};

}  // namespace win32_file_hooks

using namespace win32_file_hooks;

// ---------------------------------------------------------------------------------------------
// Per-user data folder

// Makes every missing folder of an absolute path with the given mode; true when it exists after.
static bool MakeFolders(const std::string& path, mode_t mode) {
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, char* path) {
    if (!path || (csidl & 0xff) != CSIDL_APPDATA) return E_INVALIDARG;
    path[0] = '\0';
    std::string folder;
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = getenv("HOME");
        if (!home || !home[0]) return ZN_HRESULT_PATH_NOT_FOUND;
        folder = std::string(home) + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.size() >= MAX_PATH) return ZN_HRESULT_NAME_TOO_LONG;
    if (csidl & CSIDL_FLAG_CREATE) {
        if (!MakeFolders(folder, 0700)) return ZN_HRESULT_ACCESS_DENIED;
    } else {
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ZN_HRESULT_PATH_NOT_FOUND;
    }
    memcpy(path, folder.c_str(), folder.size() + 1);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Executable name

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    std::string name;
    {
        std::lock_guard<std::mutex> hold(g_module_lock);
        if (g_module_overridden) name = g_module_override;
    }
    if (name.empty()) {
        char link[4096];
        ssize_t n = readlink("/proc/self/exe", link, sizeof(link));
        if (n <= 0 || n >= (ssize_t)sizeof(link)) return 0;
        name.assign(link, (size_t)n);
    }
    if (name.size() + 1 > size) return 0;
    memcpy(buffer, name.c_str(), name.size() + 1);
    return (DWORD)name.size();
}

// ---------------------------------------------------------------------------------------------
// Folders and files

BOOL CreateDirectoryA(const char* path, void*) {
    if (!path) return FALSE;
    return mkdir(path, 0777) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(const char* path) {
    if (!path) return FALSE;
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
    return unlink(path) == 0 ? TRUE : FALSE;
}

static DWORD AttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISREG(st.st_mode)) return FILE_ATTRIBUTE_NORMAL;
    return FILE_ATTRIBUTE_DEVICE;
}

DWORD GetFileAttributesA(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(st);
}

// ---------------------------------------------------------------------------------------------
// Folder enumeration

namespace {

struct FindEntry {
    std::string name;
    DWORD attributes;
    ZNFileIdentity identity;
};

struct FindState {
    std::vector<FindEntry> entries;
    size_t next = 0;
};

bool NameMatches(const std::string& pattern, const std::string& name) {
    if (pattern == "*" || pattern == "*.*") return true;
    return pattern == name;
}

void FillRecord(const FindEntry& entry, WIN32_FIND_DATAA* data) {
    data->dwFileAttributes = entry.attributes;
    memcpy(data->cFileName, entry.name.c_str(), entry.name.size() + 1);
    data->identity = entry.identity;
}

}  // namespace

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data) return INVALID_HANDLE_VALUE;
    std::string full = pattern;
    size_t slash = full.rfind('/');
    std::string folder = slash == std::string::npos ? "." : full.substr(0, slash);
    std::string mask = slash == std::string::npos ? full : full.substr(slash + 1);
    if (folder.empty()) folder = "/";

    DIR* dir = opendir(folder.c_str());
    if (!dir) return INVALID_HANDLE_VALUE;
    FindState* state = new FindState;
    while (struct dirent* ent = readdir(dir)) {
        std::string name = ent->d_name;
        if (name.size() >= MAX_PATH || !NameMatches(mask, name)) continue;
        struct stat st;
        std::string entry_path = folder + "/" + name;
        if (stat(entry_path.c_str(), &st) != 0) continue;  // broken link, or gone meanwhile
        state->entries.push_back({name, AttributesOf(st), {(uint64_t)st.st_dev, (uint64_t)st.st_ino}});
    }
    closedir(dir);
    std::sort(state->entries.begin(), state->entries.end(), [](const FindEntry& a, const FindEntry& b) {
        return strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    if (state->entries.empty()) {
        delete state;
        return INVALID_HANDLE_VALUE;
    }
    FillRecord(state->entries[0], data);
    state->next = 1;
    return (HANDLE)state;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    if (!find || find == INVALID_HANDLE_VALUE || !data) return FALSE;
    FindState* state = (FindState*)find;
    if (state->next >= state->entries.size()) return FALSE;
    FillRecord(state->entries[state->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
    delete (FindState*)find;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Replacing a file whole

namespace {

// Numbers the temporary names of this process.
std::atomic<unsigned> g_replacement_number{0};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A short name: the target's own may already be near the system's limit for one name.
std::string TemporaryName(const std::string& folder) {
    return folder + "/.zn-" + std::to_string(getpid()) + "-" + std::to_string(g_replacement_number++) +
           ".tmp";
}

// Decimal digits only, at least one, within range; the number or -1.
long ParseDigits(const char* text, size_t count) {
    if (count == 0 || count > 9) return -1;
    long value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The process that made a temporary of ours (".zn-<pid>-<n>.tmp"); 0 for any other name.
pid_t TemporaryOwner(const char* name) {
    const size_t length = strlen(name);
    if (length < 10 || strncmp(name, ".zn-", 4) != 0 || strcmp(name + length - 4, ".tmp") != 0) return 0;
    const char* pid_text = name + 4;
    const char* dash = strchr(pid_text, '-');
    if (!dash || dash >= name + length - 4) return 0;
    const long pid = ParseDigits(pid_text, (size_t)(dash - pid_text));
    const long number = ParseDigits(dash + 1, (size_t)(name + length - 4 - (dash + 1)));
    return pid > 0 && number >= 0 ? (pid_t)pid : 0;
}

// A named temporary is left behind only when its process is killed between naming the new file
// and the rename; nothing else would ever remove it. Each replacement sweeps its folder for those:
// regular files of this user named as ours, whose process no longer runs (the name is removed,
// never followed). A file changed in the last minute is kept too: the folder may be shared with
// another machine or container, whose processes this one cannot see.
void SweepEndedTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const int fd = dirfd(dir);
    const time_t now = time(nullptr);
    while (struct dirent* entry = readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        if (owner <= 0 || kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || now - st.st_mtime < 60)
            continue;
        unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
}

// The file a name leads to: a link is followed, so the file it points at is replaced, not it.
std::string FileBehind(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char* real = realpath(name, nullptr);
    std::string file = real ? real : name;
    free(real);
    return file;
}

// Creates a new temporary name for the file: linked to the unnamed file fd, or (fd < 0) a new
// empty file whose descriptor is answered. -1 with errno on failure; a taken name is skipped.
int MakeTemporary(const std::string& folder, int fd, std::string* name) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = TemporaryName(folder);
        int result = fd >= 0 ? linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW)
                             : open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (result >= 0) return result;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    name->clear();
    errno = error;
    return -1;
}

}  // namespace

bool Win32_BeginReplace(ZNReplacement* r, const char* target) {
    Win32_AbandonReplace(r);
    if (!target || !target[0]) {
        errno = EINVAL;
        return false;
    }
    r->target = FileBehind(target);
    struct stat st;
    const bool exists = stat(r->target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    const std::string folder = FolderOf(r->target);
    SweepEndedTemporaries(folder);
    int fd = -1;
    // Naming the unnamed file later goes through its /proc link.
    if (!g_named_replacements && access("/proc/self/fd", X_OK) == 0)
        fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && (fd = MakeTemporary(folder, -1, &r->temporary)) < 0) return false;
    // A new file gets 0666 less the umask, as fopen gives it; a replaced one keeps its bits.
    if (exists) fchmod(fd, st.st_mode & 0777);
    r->stream = fdopen(fd, "wb");
    if (!r->stream) {
        const int error = errno;
        close(fd);
        Win32_AbandonReplace(r);
        errno = error;
        return false;
    }
    return true;
}

int Win32_CommitReplace(ZNReplacement* r) {
    if (!r->stream) return EINVAL;
    int error = 0;
    errno = 0;
    if (fflush(r->stream) != 0 || ferror(r->stream)) error = errno ? errno : EIO;
    // The bytes reach the disk before the name: a crash never leaves the name on a short file.
    const int fd = fileno(r->stream);
    if (!error && fdatasync(fd) != 0) error = errno;
    if (!error && r->temporary.empty() && MakeTemporary(FolderOf(r->target), fd, &r->temporary) < 0)
        error = errno;
    if (fclose(r->stream) != 0 && !error) error = errno ? errno : EIO;
    r->stream = nullptr;
    if (!error && rename(r->temporary.c_str(), r->target.c_str()) != 0) error = errno;
    if (!error) r->temporary.clear();
    Win32_AbandonReplace(r);
    return error;
}

void Win32_AbandonReplace(ZNReplacement* r) {
    if (r->stream) fclose(r->stream);
    r->stream = nullptr;
    if (!r->temporary.empty()) unlink(r->temporary.c_str());
    r->temporary.clear();
}
