// Fuzz target: playlist (.mpl) bytes through the playlist reader over a memory-backed file,
// with a stub sample loader whose answer (channels, bits, or nothing) follows the path's
// bytes. Every entry kept matches the first one's format, at most 64 are kept, and every
// sample loaded is given back once the playlist is freed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "sound/sound_imp_skrv.h"
#include "tools/fuzz/fuzz_data_files.h"

namespace {

std::deque<skrvSample> samples;  // stable addresses; one record per load, never shared
int live = 0;

skrvSample* Load(const char* path, uint32_t flags) {
    skrvSample& s = samples.emplace_back();
    s = skrvSample{};
    ++live;
    s.owners = 1;
    s.flags = flags;
    if (flags & SKRV_LOAD_EMPTY) return &s;
    unsigned hash = 0;
    for (const char* p = path; *p; ++p) hash = hash * 31u + static_cast<unsigned char>(*p);
    s.channels = static_cast<int>(hash % 4);  // 0 (did not load), mono, stereo, 3 channels
    s.bits = (hash >> 4) % 3 == 0 ? 8 : 16;
    s.rate = 44100;
    s.type = s.channels ? SKRV_SAMPLE_STREAM : SKRV_SAMPLE_SILENT;
    return &s;
}

void Free(skrvSample* s) {
    if (s->owners <= 0) abort();  // freed twice
    if (--s->owners > 0) return;
    for (int i = 0; i < s->entry_count; ++i) Free(s->entries[i]);
    --live;
}

skrvDriver StubDriver() {
    skrvDriver d{};
    d.version = SKRV_DRIVER_VERSION;
    d.SKRV_LoadSample = Load;
    d.SKRV_FreeSample = Free;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzfiles::Setup();
    static znInterface* engine = zn_core.engine;
    static const skrvDriver driver = StubDriver();
    (void)ready;
    if (size > (1u << 16)) return 0;
    fuzzfiles::Bytes().assign(reinterpret_cast<const char*>(data), size);
    engine->ReadByte = [](znFileHandle* h) -> int {
        unsigned char c = 0;
        return zntest::MemoryRead(&c, 1, h) == 1 ? c : 0;
    };

    bool read_ok = false;
    skrvSample* list = ZNI_LoadPlaylist(&driver, engine, "res://fuzz.mpl", &read_ok);
    if (!list || !read_ok || list->type != SKRV_SAMPLE_PLAYLIST) abort();
    if (list->entry_count < 0 || list->entry_count > SKRV_MAX_PLAYLIST_ENTRIES) abort();
    for (int i = 0; i < list->entry_count; ++i) {
        const skrvSample* e = list->entries[i];
        if (!e || e->channels == 0 || e->channels != list->channels || e->bits != list->bits) abort();
    }
    Free(list);
    if (live != 0) abort();  // an entry that was not kept was not given back
    samples.clear();
    return 0;
}
