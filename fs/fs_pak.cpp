// Pak reader and the pak opener. Index numbers are checked in 64 bits against the pak's real
// size, so a damaged pak is refused instead of allocating, looping or pointing past the file.
#include "fs/fs_pak.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core.h"
#include "fs/fs_path.h"

static const uint8_t kPakMagic[8] = {'P', 'A', 'K', 0, 'V', '1', '1', 0};
static const int kMaxEntryName = 510;
static const int64_t kSmallestEntry = 17;  // one-byte name with its zero, four numbers

// ---------------------------------------------------------------------------------------------
// Index

static bool ReadU32(znFileHandle* handle, uint32_t* out) {
    uint8_t b[4];
    if (ZN_FRead(b, 4, 1, handle) != 4) return false;
    *out = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
    return true;
}

// Only the names of the first count entries are freed, which is why the index read raises count as
// each name is stored.
static void FreePak(znPak* pak) {
    if (pak->handle) ZN_CloseFile(pak->handle);
    for (int32_t i = 0; i < pak->count; i++) free(pak->entries[i].name);
    delete[] pak->entries;
    free(pak->path);
    *pak = znPak{};
}

// One index entry; false when the index ends inside it.
static bool ReadEntry(znFileHandle* handle, znPakEntry* entry) {
    // 512 bytes: at most index 510 is written, the terminator included.
    char name[kMaxEntryName + 2];
    int length = 0;
    for (;;) {
        uint8_t c;
        if (ZN_FRead(&c, 1, 1, handle) != 1) return false;
        // The remaining bytes of a longer name are then read as the four numbers.
        if (length == kMaxEntryName) break;  // the 511th byte: a name without a zero keeps 510 characters
        name[length] = (char)c;
        if (c == 0) break;
        length++;
    }
    name[length] = '\0';
    // The name is kept even when the numbers are cut short, so the caller can free it.
    entry->name = StrDup(name);
    return ReadU32(handle, &entry->offset) && ReadU32(handle, &entry->size) &&
           ReadU32(handle, &entry->extra_a) && ReadU32(handle, &entry->extra_b);
}

bool ZNFS_ReadPakIndex(znPak* pak, const char* pak_path, char* reason, int reason_size) {
    // An empty reason means success; every refusal writes it, which also ends the entry loop and
    // leads to the single cleanup below.
    reason[0] = '\0';
    auto refuse = [&](const char* why) { StrFormat(reason, reason_size, "%s", why); };
    // The index is read through the public open path: the pak keeps an engine handle.
    znFileHandle* handle = ZN_OpenFile(pak_path, "rb");
    // A pak that cannot be opened returns with reason empty and *pak untouched, so nothing is
    // logged for a missing pak.
    if (!handle) return false;
    *pak = znPak{};
    pak->path = StrDup(pak_path);
    // From here the pak owns the handle, so FreePak closes it on any refusal.
    pak->handle = handle;
    pak->size = handle->size;
    const int64_t size = handle->size;

    uint8_t magic[8];
    uint32_t index_offset = 0, total_size = 0, entry_count = 0;
    if (ZN_FRead(magic, 8, 1, handle) != 8 || !ReadU32(handle, &index_offset) ||
        !ReadU32(handle, &total_size)) {
        refuse("header cut short");
    } else if (memcmp(magic, kPakMagic, 8) != 0) {
        refuse("bad magic number");
    } else if ((int64_t)total_size != size) {
        StrFormat(reason, reason_size, "its header gives a size of %u bytes, the file has %lld", total_size,
                  (long long)size);
    } else if ((int64_t)index_offset + 4 > size) {
        refuse("index offset past the end");
    } else if (!ZN_FSeek(handle, (int)index_offset, 0) || !ReadU32(handle, &entry_count)) {
        refuse("index cut short");
    } else if ((int64_t)entry_count > (size - index_offset - 4) / kSmallestEntry) {
        refuse("entry count too large for the file");
    } else {
        pak->index_offset = index_offset;
        pak->entries = new (std::nothrow) znPakEntry[entry_count];
        if (!pak->entries) refuse("no memory for its index");
        for (uint32_t i = 0; pak->entries && i < entry_count && !reason[0]; i++) {
            znPakEntry* entry = &pak->entries[i];
            bool whole = ReadEntry(handle, entry);
            if (entry->name) pak->count = (int32_t)i + 1;  // so that FreePak frees the name
            if (!whole)
                refuse("index cut short");
            else if ((int64_t)entry->offset + (int64_t)entry->size > size)
                refuse("entry past the end");
        }
    }
    if (reason[0]) {
        FreePak(pak);
        return false;
    }
    return true;
}

znPakEntry* ZNFS_FindPakEntry(znPak* pak, const char* entry_name) {
    if (!pak || !entry_name) return nullptr;
    for (int32_t i = 0; i < pak->count; i++)
        if (pak->entries[i].name && StrEqualsNoCase(pak->entries[i].name, entry_name))
            return &pak->entries[i];
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Paths and the map

bool ZNFS_GetPakPathOfName(const char* name, char* out) {
    if (!name) name = "";
    if (strlen(name) >= 512) return false;
    const char* sep = strstr(name, "://");
    if (!sep) return false;
    const char* folder = sep + 3;
    const char* slash = strchr(folder, '/');
    // No folder, or an empty one ('logs:///zanth-0001.log'): such names have no pak, so the
    // log writer, which opens its files under PRINT, never takes the pak map's lock.
    if (!slash || slash == folder) return false;
    return ZNFS_FormatPath(out, 512, "%.*s%.*s.pak", (int)(folder - name), name, (int)(slash - folder),
                           folder);
}

znPak* ZNFS_GetOrOpenPak(znFileOpenerPak* opener, const char* pak_path) {
    // The lock is held across the index read, so two threads asking for one pak read its index
    // only once.
    std::unique_lock<std::recursive_mutex> hold(opener->lock);
    if (opener->map.Contains(pak_path)) return (znPak*)*opener->map.Get(pak_path);
    znPak* pak = new znPak;
    char reason[128];
    if (!ZNFS_ReadPakIndex(pak, pak_path, reason, sizeof(reason))) {
        delete pak;
        pak = nullptr;  // absent for the rest of the run
    }
    // A refused pak is stored as null: later calls find the path and return null without reading
    // it again.
    opener->map.Set(pak_path, (intptr_t)pak);
    hold.unlock();
    if (pak)
        ZN_Log("Opening new pak '%s'.\n", pak_path);
    else if (reason[0])
        ZN_LogEx(ZN_LOG_WARNING, "Pak '%s' rejected: %s.", pak_path, reason);
    return pak;
}

znFilePakFile* ZNFS_OpenPakEntry(znPak* pak, const char* entry_name, const char* mode) {
    if (!pak || !mode || strcmp(mode, "rb") != 0) return nullptr;
    znPakEntry* entry = ZNFS_FindPakEntry(pak, entry_name);
    if (!entry) return nullptr;
    // Each entry gets its own handle, so its position is independent of the index handle and of
    // other open entries.
    znFileHandle* handle = ZN_OpenFile(pak->path, "rb");
    if (!handle) return nullptr;
    znFilePakFile* file = new znFilePakFile;
    file->name = StrDup(entry_name);
    file->native_path = ZNFS_ResolvePath(pak->path);
    file->size = (int32_t)entry->size;
    file->base = entry->offset;
    file->pak_handle = handle;
    // Puts the position at the entry's first byte.
    file->Seek(0, 0);
    return file;
}

znFile* znFileOpenerPak::Open(const char* name, const char* mode) {
    if (!name || !mode || strcmp(mode, "rb") != 0) return nullptr;
    if (StrStartsWith(name, "http://") || StrStartsWith(name, "user://")) return nullptr;
    char pak_path[512];
    if (!ZNFS_GetPakPathOfName(name, pak_path)) return nullptr;
    znPak* pak = ZNFS_GetOrOpenPak(this, pak_path);
    if (!pak) return nullptr;
    // The lock was released inside ZNFS_GetOrOpenPak; holding it again through ZNFS_OpenPakEntry
    // keeps CloseAll from freeing pak while its entry is looked up.
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!map.Contains(pak_path) || (znPak*)*map.Get(pak_path) != pak)
        return nullptr;  // closed meanwhile (shutdown)
    const char* entry_name = strchr(strstr(name, "://") + 3, '/') + 1;
    return ZNFS_OpenPakEntry(pak, entry_name, mode);
}

void znFileOpenerPak::CloseAll() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (int32_t i = 0; i < map.count; i++) {
        znPak* pak = (znPak*)map.data[i].value;
        // Null values are paks that were refused.
        if (!pak) continue;
        FreePak(pak);
        delete pak;
    }
    // An emptied map makes later opens read their paks anew.
    map = znStringMap();
}

// ---------------------------------------------------------------------------------------------
// znFilePakFile

bool znFilePakFile::Seek(int offset, int origin) {
    int64_t position;
    // Origins 0, 1 and 2 are start, current and end of the entry, turned into absolute pak
    // positions: base 1000, size 200, Seek(-10, 2) goes to 1190.
    if (origin == 0)
        position = (int64_t)base + offset;
    else if (origin == 1)
        position = (int64_t)ZN_TellFile(pak_handle) + offset;
    else if (origin == 2)
        position = (int64_t)base + size + offset;
    else
        return false;
    // Positions outside the entry are allowed, but never outside what a 32-bit seek can name.
    if (position < 0 || position > INT32_MAX) return false;
    return ZN_FSeek(pak_handle, (int)position, 0);
}

int znFilePakFile::Tell() {
    // Relative to the entry; negative or past size after a seek outside it.
    return (int)((int64_t)ZN_TellFile(pak_handle) - base);
}

bool znFilePakFile::IsEof() {
    return Tell() >= size;
}

int znFilePakFile::Read(void* buffer, int bytes) {
    if (bytes <= 0) return 0;
    int64_t position = Tell();
    // Reads are clamped to the entry: size 200, position 190 and 50 bytes asked read 10, never
    // bytes of the next entry.
    if (position < 0 || position >= size) return 0;
    int64_t left = (int64_t)size - position;
    return ZN_FRead(buffer, (int)(bytes < left ? bytes : left), 1, pak_handle);
}

int znFilePakFile::Write(const void*, int) {
    // Entries are read-only; nothing is written.
    return 0;
}

void znFilePakFile::Close() {
    ZN_CloseFile(pak_handle);
    free(name);
    free(native_path);
    // The file deletes itself, so it must not be used after Close.
    delete this;
}
