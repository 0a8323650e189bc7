// Fuzz target: each input is written as res://f.pak and read through a fresh pak opener. Every
// entry is opened and read to its end with Seek and Tell; no read may pass the entry, and the
// bytes read must be the pak's own bytes of that entry.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_state.h"
#include "fs/fs_file.h"
#include "fs/fs_pak.h"
#include "fs/fs_path.h"
#include "tools/fuzz/fuzz_check.h"

static std::string g_folder;
static std::string g_pak_path;

// The folder is memory-backed: it must not outlive the run.
static void RemoveFolder() {
    unlink(g_pak_path.c_str());
    rmdir(g_folder.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed when available: every input is written and read back as a file.
    char folder[] = "/dev/shm/zn_fuzz_pak_XXXXXX";
    if (access("/dev/shm", W_OK) != 0)
        memcpy(folder, "/tmp/zn_fuzz_pak_XXXXXX", sizeof("/tmp/zn_fuzz_pak_XXXXXX"));
    if (!mkdtemp(folder)) abort();
    snprintf(zn_core.resource_root, sizeof zn_core.resource_root, "%s", folder);
    g_folder = folder;
    g_pak_path = g_folder + "/f.pak";
    atexit(RemoveFolder);
    ZNFS_RegisterFileOpeners();
    return 0;
}

static void ReadEntry(znPak* pak, const znPakEntry& entry, const uint8_t* data, size_t size) {
    znFilePakFile* file = ZNFS_OpenPakEntry(pak, entry.name, "rb");
    CHECK(file != nullptr);
    const znPakEntry* found = ZNFS_FindPakEntry(pak, entry.name);  // the first of equal names
    CHECK((uint64_t)found->offset + found->size <= size);
    const int64_t length = found->size;
    CHECK(file->GetSize() == length);
    uint8_t buf[97];
    int64_t total = 0;
    for (;;) {
        int n = file->Read(buf, sizeof buf);
        CHECK(n >= 0 && total + n <= length);
        CHECK(memcmp(buf, data + found->offset + total, (size_t)n) == 0);
        total += n;
        CHECK(file->Tell() == total);
        if (n == 0) break;
    }
    CHECK(total == length);
    CHECK(file->IsEof());
    CHECK(file->Seek(0, 2) && file->Tell() == length);
    CHECK(file->Read(buf, 1) == 0);
    if (length > 0) {
        CHECK(file->Seek(-1, 2) && file->Tell() == length - 1);
        CHECK(file->Read(buf, 4) == 1 && buf[0] == data[found->offset + length - 1]);
        CHECK(file->Seek(0, 0) && file->Seek(1, 1) && file->Tell() == 1);
    }
    CHECK(file->Seek(5, 2) && file->Read(buf, 4) == 0);  // outside the entry: nothing
    file->Close();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* out = fopen(g_pak_path.c_str(), "wb");
    CHECK(out != nullptr);
    CHECK(fwrite(data, 1, size, out) == size);
    fclose(out);

    zn_pak_opener->CloseAll();  // a fresh map: the pak is read again
    znPak* pak = ZNFS_GetOrOpenPak(zn_pak_opener, "res://f.pak");
    if (pak) {
        CHECK(pak->size == (int32_t)size);
        for (int32_t i = 0; i < pak->count; i++) ReadEntry(pak, pak->entries[i], data, size);
    }
    zn_pak_opener->CloseAll();
    CHECK(zn_core.open_file_count == 0);
    unlink(g_pak_path.c_str());  // a crash on the next input leaves only the empty folder
    return 0;
}
