// Search paths and file lists. The list has a lock of its own, held only to change it or copy
// it; openers, log lines and popups run on a copy after the lock is released.
#include "fs/fs_search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/core.h"
#include "fs/fs.h"
#include "fs/fs_file.h"
#include "fs/fs_pak.h"
#include "fs/fs_path.h"
#include "sys/win32/win32_file.h"

// Search-path texts, including the '/' that NormaliseSearchPath may append and the terminator. A
// 510-character path without a final '/' becomes 511 characters and fits; one of 511 characters
// without it is refused.
static const int kWorkSize = 512;
// Size of the g_found ring: a name returned by ZNFS_FindInSearchPaths keeps its text until 32
// further calls reuse that buffer.
static const int kFoundBuffers = 32;

// Guards zn_files.search_paths. It is recursive, and it is held only to change the list or copy
// it, never across openers, logging or popups.
static std::recursive_mutex g_search_lock;
static char g_found[kFoundBuffers][MAX_PATH];
// Advanced only while ZN_LOCK_GET_PATH is held, so two threads never take the same buffer.
static int g_found_index = 0;

// ---------------------------------------------------------------------------------------------
// The list

// '\\' becomes '/', and a '/' is appended; false when the result does not fit the work text.
static bool NormaliseSearchPath(const char* path, char* work) {
    size_t n = strlen(path);
    if (n >= (size_t)kWorkSize) return false;
    memcpy(work, path, n + 1);
    ReplaceChar(work, '\\', '/');
    if (n > 0 && work[n - 1] == '/') return true;
    if (n + 1 >= (size_t)kWorkSize) return false;
    work[n] = '/';
    work[n + 1] = '\0';
    return true;
}

// Removes the first entry equal to path; the search-path lock is held.
static bool RemoveListed(const char* path) {
    znArray<char*>& list = zn_files.search_paths;
    for (int i = 0; i < list.count; i++) {
        if (strcmp(list.data[i], path) == 0) {
            free(list.data[i]);
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

std::vector<std::string> ZNFS_CopySearchPaths() {
    std::lock_guard<std::recursive_mutex> hold(g_search_lock);
    std::vector<std::string> copy;
    // Callers iterate the copy with no lock held, so the list may change meanwhile without
    // disturbing them.
    copy.reserve((size_t)zn_files.search_paths.count);
    for (int i = 0; i < zn_files.search_paths.count; i++) copy.emplace_back(zn_files.search_paths.data[i]);
    return copy;
}

void ZNFS_ClearSearchPaths() {
    std::lock_guard<std::recursive_mutex> hold(g_search_lock);
    // Frees every text; the array's storage is kept and only its count drops to zero.
    for (int i = 0; i < zn_files.search_paths.count; i++) free(zn_files.search_paths.data[i]);
    zn_files.search_paths.count = 0;
}

void ZN_AddSearchPath(const char* path, bool at_front) {
    if (!StrStartsWith(path, "res://")) {
        ZN_Popup(ZN_POPUP_WARNING, "zn->AddSearchPath ('%s'): path name needs to start with res://.",
                 path ? path : "(null)");
        return;
    }
    char work[kWorkSize];
    // Normalised before the name check so that a backslash-separated path is checked in the form
    // it will be used.
    if (!NormaliseSearchPath(path, work)) {
        ZNFS_LogRefusedPath(path);
        return;
    }
    // Checked after the separators are turned: every relative open goes through this folder.
    if (!IsValidPath(work)) {
        ZN_Popup(ZN_POPUP_WARNING, "zn->AddSearchPath ('%s'): path name needs to start with res://.", path);
        return;
    }
    bool duplicate = false;
    std::vector<std::string> paths;
    {
        std::lock_guard<std::recursive_mutex> hold(g_search_lock);
        znArray<char*>& list = zn_files.search_paths;
        // Removing an equal entry first means re-adding a path moves it to the front or back
        // instead of listing it twice.
        duplicate = RemoveListed(work);
        if (at_front)
            list.InsertFirst(StrDup(work));
        else
            list.Append(StrDup(work));
        // Copied under the lock so that the priority lines below are logged after it is released.
        for (int i = 0; i < list.count; i++) paths.emplace_back(list.data[i]);
    }
    if (duplicate) ZN_LogEx(ZN_LOG_WARNING, "Duplicate search path, removing the old one: '%s'", work);
    ZN_Log("Adding search path '%s'.", work);
    for (size_t i = 0; i < paths.size(); i++)
        ZN_Log("Search path priority #%d: '%s'.", (int)i + 1, paths[i].c_str());
}

void ZN_RemoveSearchPath(const char* path) {
    if (!path || !path[0]) return;
    char work[kWorkSize];
    if (!NormaliseSearchPath(path, work)) {
        ZNFS_LogRefusedPath(path);
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(g_search_lock);
    RemoveListed(work);
}

const char* ZN_GetSearchPath(int index) {
    std::lock_guard<std::recursive_mutex> hold(g_search_lock);
    if (index < 0 || index >= zn_files.search_paths.count) return nullptr;
    // The listed text itself, not a copy; ZN_RemoveSearchPath or ZNFS_ClearSearchPaths frees it.
    return zn_files.search_paths.data[index];
}

int ZN_GetSearchPathCount() {
    std::lock_guard<std::recursive_mutex> hold(g_search_lock);
    return zn_files.search_paths.count;
}

// ---------------------------------------------------------------------------------------------
// Finding a name

// Creates the native file exclusively and removes it again; an existing file is never touched.
static bool CanCreate(const char* name) {
    if (!IsValidPath(name)) return false;
    char* native = ZNFS_ResolvePath(name);
    if (!native) return false;
    bool ok = false;
    // The "x" mode fails when the file already exists, so the probe can only create a new file,
    // which is then deleted again.
    if (FILE* probe = fopen(native, "wbx")) {
        fclose(probe);
        DeleteFileA(native);
        ok = true;
    }
    free(native);
    return ok;
}

// Search paths are tried in list order. A readable file wins at once; with create, the first path
// where a new file could be made wins. Null when no path gives either. The result points into the
// g_found ring.
const char* ZNFS_FindInSearchPaths(const char* name, bool create) {
    std::vector<std::string> paths = ZNFS_CopySearchPaths();
    std::vector<std::string> refused;
    const char* found = nullptr;
    ZNI_ScopedLock get_path(ZN_LOCK_GET_PATH);
    g_found_index = (g_found_index + 1) % kFoundBuffers;
    char* buffer = g_found[g_found_index];
    for (const std::string& path : paths) {
        if (!ZNFS_FormatPath(buffer, MAX_PATH, "%s%s", path.c_str(), name ? name : "")) {
            refused.emplace_back(buffer);
            continue;
        }
        if (znFileHandle* file = ZN_OpenFile(buffer, "rb")) {
            ZN_CloseFile(file);
            found = buffer;
            break;
        }
        if (create && CanCreate(buffer)) {
            found = buffer;
            break;
        }
    }
    // Released before the refusals are logged, because logging must not run under this lock.
    get_path.Unlock();
    for (const std::string& text : refused) ZNFS_LogRefusedPath(text.c_str());
    return found;
}

// ---------------------------------------------------------------------------------------------
// Listing

bool MatchesPattern(const char* pattern, const char* name) {
    if (!pattern || !name) return false;
    // Only "*", "*.*" and "*.<suffix>" are understood; any other pattern matches nothing.
    if (strcmp(pattern, "*") == 0 || strcmp(pattern, "*.*") == 0) return true;
    if (strncmp(pattern, "*.", 2) != 0) return false;
    const char* suffix = pattern + 1;
    size_t n = strlen(name), m = strlen(suffix);
    // The suffix keeps its dot and is compared case-sensitively. With "*.ogg", "a.ogg" (n=5 > m=4)
    // matches, while ".ogg" alone and "a.OGG" do not.
    return n > m && strcmp(name + n - m, suffix) == 0;
}

namespace {

struct ScanState {
    const char* pattern;
    bool recurse;
    std::vector<std::string>* names;
    std::vector<ZNFileIdentity> entered;  // folders entered in this scan: links never loop
    // Texts that did not fit; they are logged once the whole scan is done.
    std::vector<std::string> refused;
};

void ScanFolder(ScanState& scan, const char* native_folder, const char* folder_text) {
    char pattern[MAX_PATH];
    if (!ZNFS_FormatPath(pattern, sizeof(pattern), "%s/*.*", native_folder)) {
        scan.refused.emplace_back(pattern);
        return;
    }
    // All entries are collected and the find handle is closed before any recursion, so no handle
    // stays open across sub-folders.
    std::vector<WIN32_FIND_DATAA> entries;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do entries.push_back(data);
    while (FindNextFileA(find, &data));
    FindClose(find);

    for (const WIN32_FIND_DATAA& entry : entries) {
        // The "." entry carries the folder's own identity. A folder already entered in this scan,
        // for example through a link, is not scanned again.
        if (strcmp(entry.cFileName, ".") != 0) continue;
        for (const ZNFileIdentity& seen : scan.entered)
            if (seen.device == entry.identity.device && seen.inode == entry.identity.inode) return;
        scan.entered.push_back(entry.identity);
    }

    for (const WIN32_FIND_DATAA& entry : entries) {
        if (entry.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY) {
            // Names starting with '.' are skipped, which covers "." and "..". Without recurse,
            // sub-folders are skipped entirely.
            if (entry.cFileName[0] == '.' || !scan.recurse) continue;
            char sub_native[MAX_PATH], sub_text[MAX_PATH];
            if (!ZNFS_FormatPath(sub_native, sizeof(sub_native), "%s/%s", native_folder, entry.cFileName)) {
                scan.refused.emplace_back(sub_native);
                continue;
            }
            if (!ZNFS_FormatPath(sub_text, sizeof(sub_text), "%s/%s", folder_text, entry.cFileName)) {
                scan.refused.emplace_back(sub_text);
                continue;
            }
            ScanFolder(scan, sub_native, sub_text);
            continue;
        }
        if (!MatchesPattern(scan.pattern, entry.cFileName)) continue;
        char item[MAX_PATH];
        if (!ZNFS_FormatPath(item, sizeof(item), "%s/%s", folder_text, entry.cFileName)) {
            scan.refused.emplace_back(item);
            continue;
        }
        // With an empty folder_text the item is "/a.ogg"; the leading '/' and any "./" are
        // stripped so that names are relative.
        const char* text = item;
        if (text[0] == '/') text++;
        if (strncmp(text, "./", 2) == 0) text += 2;
        scan.names->emplace_back(text);
    }
}

// Pak entries below folder, in index order.
void ListPak(const char* search_path, const std::string& folder, const char* pattern, bool recurse,
             std::vector<std::string>& names) {
    char pak_path[512];
    if (!zn_pak_opener || !ZNFS_GetPakPathOfName(search_path, pak_path)) return;
    znPak* pak = ZNFS_GetOrOpenPak(zn_pak_opener, pak_path);
    if (!pak) return;
    // Taken after ZNFS_GetOrOpenPak returns, so the map is checked again before the entries are
    // read.
    std::lock_guard<std::recursive_mutex> hold(zn_pak_opener->lock);
    if (!zn_pak_opener->map.Contains(pak_path) || (znPak*)*zn_pak_opener->map.Get(pak_path) != pak)
        return;  // closed meanwhile (shutdown)
    // A search path deeper than the pak's folder ('res://packages/extra/') owns only the entries
    // below that sub-folder ('extra/'), as opening a relative name through it does; names are
    // listed relative to the search path.
    const char* sub = strchr(strstr(search_path, "://") + 3, '/') + 1;
    size_t sub_length = strlen(sub);
    for (int32_t i = 0; i < pak->count; i++) {
        if (!pak->entries[i].name || strncmp(pak->entries[i].name, sub, sub_length) != 0) continue;
        const char* name = pak->entries[i].name + sub_length;
        const char* rest = name;
        if (!folder.empty()) {
            // A folder "sfx" needs names starting with "sfx/"; "sfxold/a.ogg" is excluded.
            if (strncmp(name, folder.c_str(), folder.size()) != 0 || name[folder.size()] != '/') continue;
            rest = name + folder.size() + 1;
        }
        if (!recurse && strchr(rest, '/')) continue;
        // The listed name keeps the folder part, as native names do, relative to the search path.
        if (MatchesPattern(pattern, name)) names.emplace_back(name);
    }
}

}  // namespace

bool ZNFS_FindFiles(znFileList* list, const char* path, const char* pattern, bool recurse_subdirs) {
    if (!list) return false;
    // Cleared first, so every failure leaves an empty list that ZN_FreeFileList ignores.
    list->items = nullptr;
    list->count = 0;
    if (!path || !pattern) return false;
    char root[17];
    GetRootName(root, path);
    bool prefixed = strlen(root) >= 2;
    if (prefixed && strcmp(root, "res") != 0) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZNFS_FindFiles should be passed only res:// paths or paths without prefix. '%s://' not "
                 "permitted. "
                 "Returning 0 files.\n",
                 root);
        return false;
    }
    if (recurse_subdirs && prefixed)
        ZN_Popup(ZN_POPUP_WARNING,
                 "FindFiles subdir recursing is not implemented yet for external files. Forcing parm "
                 "recurse_subdirs to false.\n");
    // Bare "*" is refused here, although MatchesPattern would accept it.
    if (strncmp(pattern, "*.", 2) != 0) {
        ZN_Popup(
            ZN_POPUP_WARNING,
            "FindFiles wildcard '%s' is not implemented yet for file paks. Please use simple wildcards like "
            "'*.ogg'\n",
            pattern);
        return false;
    }
    if (prefixed) {
        ZN_Popup(ZN_POPUP_WARNING, "FindFiles with prefixes is not implemented yet.'\n");
        return false;
    }
    if (!ZNFS_CheckEntryName("FindFiles", path)) return false;
    std::string folder = path;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();

    std::vector<std::string> names;
    ScanState scan{pattern, recurse_subdirs, &names, {}, {}};
    // Each search path contributes its pak entries first, then its native folder. Names found
    // under several paths are listed more than once.
    for (const std::string& search_path : ZNFS_CopySearchPaths()) {
        ListPak(search_path.c_str(), folder, pattern, recurse_subdirs, names);
        char* native = ZNFS_ResolvePath(search_path.c_str());
        if (!native) continue;
        char start[MAX_PATH];
        bool fits = ZNFS_FormatPath(start, sizeof(start), "%s%s", native, folder.c_str());
        free(native);
        if (!fits) {
            scan.refused.emplace_back(start);
            continue;
        }
        // The set of entered folders is reset per search path, so loops are caught only within one
        // start folder.
        scan.entered.clear();
        ScanFolder(scan, start, folder.c_str());
    }
    for (const std::string& text : scan.refused) ZNFS_LogRefusedPath(text.c_str());
    if (names.empty()) return false;
    list->items = (char**)malloc(names.size() * sizeof(char*));
    if (!list->items) return false;
    for (size_t i = 0; i < names.size(); i++) list->items[i] = StrDup(names[i].c_str());
    list->count = (int32_t)names.size();
    return true;
}

bool ZN_FindFiles(znFileList* list, const char* path, const char* pattern, bool recurse_subdirs) {
    return ZNFS_FindFiles(list, path, pattern, recurse_subdirs);
}

void ZN_FreeFileList(znFileList* list) {
    // A list with no items was never given storage by ZNFS_FindFiles, so it returns without
    // freeing anything.
    if (!list || list->count < 1) return;
    for (int32_t i = 0; i < list->count; i++) free(list->items[i]);
    free(list->items);
    list->items = nullptr;
    list->count = 0;
}
