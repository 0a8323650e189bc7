// Virtual paths and roots. The root and base folders live in zn_files; they are written during
// pre-initialisation, and the user root again by the extension call's folder switches while
// other threads may resolve paths. Resolution therefore copies the root texts under the root
// lock, which the switches write under: a leaf lock held only for a copy (nothing logs, raises
// a popup or takes another lock while holding it).
#include "fs/fs_path.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/core.h"
#include "fs/fs.h"
#include "fs/fs_file.h"
#include "sys/win32/win32_file.h"

static const char* const kRootNames[] = {"res", "user", "logs", "http", "cache"};
static const char* const kRootPrefixes[] = {"user://", "res://", "logs://", "cache://"};

static const int kGetPathBuffers = 16;
static char g_path_buffers[kGetPathBuffers][ZN_ROOT_FOLDER_SIZE];
static int g_path_index = 0;
static std::mutex g_root_lock;

// ---------------------------------------------------------------------------------------------
// Names

bool IsRootName(const char* name) {
    if (!name || strlen(name) >= 16) return false;
    for (const char* root : kRootNames)
        if (strcmp(name, root) == 0) return true;
    return false;
}

bool HasValidRoot(const char* path) {
    if (!path) return false;
    const char* colon = strchr(path, ':');
    if (!colon || colon - path >= 16) return false;
    char root[16];
    memcpy(root, path, (size_t)(colon - path));
    root[colon - path] = '\0';
    return IsRootName(root);
}

bool IsPathChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '/' || c == '@';
}

bool IsValidPath(const char* path) {
    if (!path || path[0] == '/') return false;
    bool has_colon = strchr(path, ':') != nullptr;
    if (has_colon && !HasValidRoot(path)) return false;
    if (strstr(path, "..")) return false;
    // The root ends at the first ':', which must begin "://": nothing between the root and the
    // separator escapes the character check.
    const char* part = path;
    if (has_colon) {
        const char* colon = strchr(path, ':');
        if (strncmp(colon, "://", 3) != 0) return false;
        part = colon + 3;
    }
    for (const char* p = part; *p; p++)
        if (!IsPathChar((unsigned char)*p)) return false;
    return true;
}

bool ZNFS_CheckEntryName(const char* entry, const char* name) {
    if (IsValidPath(name)) return true;
    ZN_LogEx(ZN_LOG_WARNING, "%s: illegal name '%s' refused.", entry, name ? name : "(null)");
    return false;
}

void GetRootName(char out[17], const char* path) {
    out[0] = '\0';
    if (!path) return;
    const char* sep = strstr(path, "://");
    if (!sep || sep - path > 16) return;
    memcpy(out, path, (size_t)(sep - path));
    out[sep - path] = '\0';
}

const char* GetRootBuffer(const char* root_name) {
    if (!root_name) return nullptr;
    const char* folder = nullptr;
    if (strcmp(root_name, "user") == 0)
        folder = zn_files.user_root;
    else if (strcmp(root_name, "res") == 0)
        folder = zn_files.resource_root;
    else if (strcmp(root_name, "logs") == 0)
        folder = zn_files.logs_root;
    else if (strcmp(root_name, "cache") == 0)
        folder = zn_files.cache_root;
    else if (strcmp(root_name, "http") == 0)
        return "http";
    // An unset (or refused) root resolves nothing.
    return folder && folder[0] ? folder : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Fixed-size compositions

static bool FormatPathV(char* out, int size, const char* format, va_list args) {
    if (!out || size <= 0) return false;
    int n = vsnprintf(out, (size_t)size, format, args);
    return n >= 0 && n < size;
}

bool ZNFS_FormatPath(char* out, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = FormatPathV(out, size, format, args);
    va_end(args);
    return ok;
}

void ZNFS_LogRefusedPath(const char* path) {
    if (zn_console.started)
        ZN_LogEx(ZN_LOG_WARNING, "Path too long, refused: '%s'", path ? path : "");
    else
        fprintf(stderr, "Path too long, refused: '%s'\n", path ? path : "");
}

// ---------------------------------------------------------------------------------------------
// Resolution

char* ZNFS_ResolvePath(const char* path) {
    char root[17];
    GetRootName(root, path);
    char folder[ZN_ROOT_FOLDER_SIZE];
    {
        std::lock_guard<std::mutex> lock(g_root_lock);
        const char* buffer = GetRootBuffer(root);
        if (!buffer) return nullptr;
        snprintf(folder, sizeof(folder), "%s", buffer);
    }
    char native[ZN_RESOLVED_PATH_SIZE];
    if (!ZNFS_FormatPath(native, sizeof(native), "%s/%s", folder, strstr(path, "://") + 3)) {
        ZNFS_LogRefusedPath(native);
        return nullptr;
    }
    return StrDup(native);
}

char* ToRootPath(const char* native_path) {
    if (!native_path) return nullptr;
    char folders[4][ZN_ROOT_FOLDER_SIZE];
    {
        std::lock_guard<std::mutex> lock(g_root_lock);
        const char* roots[] = {zn_files.user_root, zn_files.resource_root, zn_files.logs_root,
                               zn_files.cache_root};
        for (int i = 0; i < 4; i++) snprintf(folders[i], sizeof(folders[i]), "%s", roots[i]);
    }
    for (int i = 0; i < 4; i++) {
        size_t n = strlen(folders[i]);
        // The folder must be followed by '/': "<user>2/x" is a sibling, not a path below it.
        if (n == 0 || strncmp(native_path, folders[i], n) != 0 || native_path[n] != '/') continue;
        char out[ZN_RESOLVED_PATH_SIZE];
        if (!ZNFS_FormatPath(out, sizeof(out), "%s%s", kRootPrefixes[i], native_path + n + 1)) return nullptr;
        return StrDup(out);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cleaning helpers

void StripDotDot(char* destination, const char* source) {
    if (!destination || !source) return;
    if (destination != source) memmove(destination, source, strlen(source) + 1);
    ReplaceChar(destination, '\\', '/');
    while (char* p = strstr(destination, "/..")) {
        char* from = destination;
        for (char* q = p - 1; q >= destination; q--) {
            if (*q == '/') {
                from = q;
                break;
            }
        }
        memmove(from, p + 3, strlen(p + 3) + 1);
    }
}

znString& NormalizePath(znString& out, const char* path) {
    out = path ? path : "";
    if (!out.text) return out;
    char* text = out.text;
    size_t s = 0;
    for (size_t i = 0; text[i]; i++) {
        if (text[i] != '/') continue;
        if (strncmp(text + i, "/../", 4) == 0) {
            // Only this occurrence: removing every copy of the piece would also cut into
            // components that merely end with the same text.
            memmove(text + s, text + i + 4, strlen(text + i + 4) + 1);
            if (!text[0]) break;  // nothing left: restarting at 1 would read past the end
            s = 0;
            i = 0;  // the loop's increment makes this 1
            continue;
        }
        s = i + 1;
    }
    return out;
}

znString& DirectoryOfPath(znString& out, const char* path) {
    const char* slash = path ? strrchr(path, '/') : nullptr;
    if (!slash) {
        out = "";
        return out;
    }
    znString copy(path);
    copy.text[slash - path] = '\0';
    out = copy.text;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Base and root folders

// Why the per-user data folder could not be had, for the line that says where user:// went
// instead; null while it could.
static const char* g_user_base_unavailable = nullptr;

static const char* FolderFailureReason(HRESULT result) {
    switch (result) {
        case ZN_HRESULT_PATH_NOT_FOUND:
            return "neither HOME nor an absolute XDG_DATA_HOME is set";
        case ZN_HRESULT_ACCESS_DENIED:
            return "$XDG_DATA_HOME, or ~/.local/share without it, could not be created";
        case ZN_HRESULT_NAME_TOO_LONG:
            return "the folder name is too long";
        default:
            return "the folder could not be found";
    }
}

void ZNFS_InitBaseFolders() {
    // The program folder first: the per-user folder falls back to it.
    char* program = zn_files.program_folder;
    program[0] = '\0';
    if (GetModuleFileNameA(nullptr, program, ZN_BASE_FOLDER_SIZE) > 0) {
        char* slash = strrchr(program, '/');
        if (slash) *slash = '\0';
        StripDotDot(program, program);
    }

    char* user = zn_files.user_base_folder;
    HRESULT result =
        SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, user);
    g_user_base_unavailable = nullptr;
    if (result == S_OK) {
        ReplaceChar(user, '\\', '/');
    } else {
        // Said once the game's own folder in it is known (CreateUserFolders).
        g_user_base_unavailable = FolderFailureReason(result);
        memcpy(user, program, strlen(program) + 1);
    }
}

// Formats one root folder, or leaves it empty (so its paths resolve to null) when it does not fit.
static void SetRoot(char* root, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
static void SetRoot(char* root, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = FormatPathV(root, ZN_ROOT_FOLDER_SIZE, format, args);
    va_end(args);
    if (!ok) {
        ZNFS_LogRefusedPath(root);
        root[0] = '\0';
    }
}

void SetupRootFolders() {
    SetRoot(zn_files.user_root, "%s/%s/%s", zn_files.user_base_folder, zn_files.developer_folder,
            zn_files.title_folder);
    SetRoot(zn_files.resource_root, "%s", zn_files.program_folder);
    zn_files.logs_root[0] = '\0';
    zn_files.cache_root[0] = '\0';
    if (zn_files.user_root[0]) {
        SetRoot(zn_files.logs_root, "%s/logs", zn_files.user_root);
        SetRoot(zn_files.cache_root, "%s/cache", zn_files.user_root);
    }
}

// Whether a file can be made in the folder; the system's reason when not.
static bool FolderIsWritable(const char* folder, const char** reason) {
    char probe[ZN_BASE_FOLDER_SIZE + 32];
    snprintf(probe, sizeof(probe), "%s/.zanth-write-test", folder);
    FILE* file = fopen(probe, "wb");
    if (!file) {
        *reason = strerror(errno);
        return false;
    }
    fclose(file);
    remove(probe);
    return true;
}

// What start-up says about the user folder: also on standard error, as the log is not open yet.
static void SayAtStart(const char* format, ...) ZN_PRINTF_FORMAT(1, 2);
static void SayAtStart(const char* format, ...) {
    char text[1536];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fprintf(stderr, "%s\n", text);
    ZN_LogEx(ZN_LOG_WARNING, "%s", text);
}

void CreateUserFolders() {
    char path[ZN_BASE_FOLDER_SIZE];
    if (ZNFS_FormatPath(path, sizeof(path), "%s/%s", zn_files.user_base_folder, zn_files.developer_folder))
        ZNFS_CreateDirectoryPath(path);
    else
        ZNFS_LogRefusedPath(path);
    if (ZNFS_FormatPath(path, sizeof(path), "%s/%s/%s", zn_files.user_base_folder, zn_files.developer_folder,
                        zn_files.title_folder)) {
        if (g_user_base_unavailable)
            SayAtStart(
                "Per-user data folder unavailable (%s); user:// (saves, logs:// and cache://) is '%s' in "
                "the program folder.",
                g_user_base_unavailable, path);
        ZNFS_CreateDirectoryPath(path);
        // The game runs on without a log or saves, but the user is told why.
        const char* reason = nullptr;
        if (!FolderIsWritable(path, &reason))
            SayAtStart("User folder '%s' is not writable (%s); no log or saves this run.", path, reason);
    } else {
        ZNFS_LogRefusedPath(path);
    }
}

// ---------------------------------------------------------------------------------------------
// User-folder switches

bool ZNFS_SwitchUserRoot(const char* native_folder) {
    char root[ZN_ROOT_FOLDER_SIZE];
    if (!ZNFS_FormatPath(root, sizeof(root), "%s", native_folder ? native_folder : "")) {
        ZNFS_LogRefusedPath(root);
        return false;
    }
    std::lock_guard<std::mutex> lock(g_root_lock);
    memcpy(zn_files.user_root, root, sizeof(root));
    return true;
}

bool ZNFS_SwitchTitleFolder(const char* title) {
    char folder[sizeof(zn_files.title_folder)];
    snprintf(folder, sizeof(folder), "%s", title ? title : "");
    char root[ZN_ROOT_FOLDER_SIZE];
    if (!ZNFS_FormatPath(root, sizeof(root), "%s/%s/%s", zn_files.user_base_folder, zn_files.developer_folder,
                         folder)) {
        ZNFS_LogRefusedPath(root);
        return false;
    }
    std::lock_guard<std::mutex> lock(g_root_lock);
    memcpy(zn_files.title_folder, folder, sizeof(folder));
    memcpy(zn_files.user_root, root, sizeof(root));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Slots 25 and 26

static char* GetPathExV(char* out, int size, int root, const char* format, va_list args) {
    if (!out || size <= 0) return out;
    char text[2048];
    vsnprintf(text, sizeof(text), format ? format : "", args);
    const char* prefix = root >= 0 && root < 4 ? kRootPrefixes[root] : "";
    snprintf(out, (size_t)size, "%s%s", prefix, text);  // the caller chose the size: cut
    return out;
}

char* ZN_GetPathEx(char* out, int size, int root, const char* format, ...) {
    va_list args;
    va_start(args, format);
    GetPathExV(out, size, root, format, args);
    va_end(args);
    return out;
}

const char* ZN_GetPath(int root, const char* format, ...) {
    if (!ZN_IsMainThread())
        ZN_Popup(ZN_POPUP_WARNING,
                 "Unsafe call to ZANTH interface method GetPath. Only main thread can call the method. Use "
                 "GetPathEx instead.");
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format ? format : "", args);
    va_end(args);
    ZNI_ScopedLock get_path(ZN_LOCK_GET_PATH);
    g_path_index = (g_path_index + 1) % kGetPathBuffers;
    char* buffer = g_path_buffers[g_path_index];
    ZN_GetPathEx(buffer, ZN_ROOT_FOLDER_SIZE, root, "%s", text);
    return buffer;
}
