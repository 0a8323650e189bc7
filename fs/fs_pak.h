// Pak files: one file of named entries and an index, standing in for one folder, so that
// 'res://ui/buttons/ok.png' is the entry 'buttons/ok.png' of 'res://ui.pak'. Each pak's index is
// read once, checked against the file's real size, and kept until CloseAll; each open entry
// reads through its own handle of the pak file and never past its own end.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/core.h"
#include "fs/fs_file.h"

struct znPakEntry {
    char* name = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t extra_a = 0;  // kept as read, never used
    uint32_t extra_b = 0;
};

struct znPak {
    char* path = nullptr;  // virtual path of the pak, e.g. 'res://ui.pak'
    int32_t size = 0;      // the pak file's size when opened
    znPakEntry* entries = nullptr;
    int32_t count = 0;
    znFileHandle* handle = nullptr;  // the index was read through it; open until CloseAll
    uint32_t index_offset = 0;
};

struct znFileOpenerPak : znFileOpener {
    znStringMap map;  // pak path -> znPak*; a pak that could not be read maps to null
    // Held across lookup, index read and insert (each pak is read once), across entry lookups
    // and listing, and across CloseAll. Taken only for names that have a pak path.
    std::recursive_mutex lock;

    znFile* Open(const char* name, const char* mode) override;
    void CloseAll() override;  // closes every pak; open entries keep working
};

// An open entry of a pak.
struct znFilePakFile : znFile {
    uint32_t base = 0;                   // the entry's offset in the pak
    znFileHandle* pak_handle = nullptr;  // this entry's own handle of the pak file

    bool Seek(int offset, int origin) override;
    int Tell() override;
    bool IsEof() override;
    int Read(void* buffer, int bytes) override;  // stops at the entry's end
    int Write(const void* buffer, int bytes) override;
    void Close() override;
    virtual znFileHandle* GetPakHandle() { return pak_handle; }
};

extern znFileOpenerPak* zn_pak_opener;  // the pak opener of the chain, also used by listing

// out (512 bytes): the pak that would hold name ('res://ui/a.png' -> 'res://ui.pak').
bool ZNFS_GetPakPathOfName(const char* name, char* out);
// The pak of that path, read on first use; null when absent. Call with opener->lock held when
// the result's entries are used.
znPak* ZNFS_GetOrOpenPak(znFileOpenerPak* opener, const char* pak_path);
// Reads and checks the header and the index; on failure reason names the damage ("" when the
// pak did not open: no line is due).
bool ZNFS_ReadPakIndex(znPak* pak, const char* pak_path, char* reason, int reason_size);
znPakEntry* ZNFS_FindPakEntry(znPak* pak, const char* entry_name);  // ASCII case ignored
znFilePakFile* ZNFS_OpenPakEntry(znPak* pak, const char* entry_name, const char* mode);
