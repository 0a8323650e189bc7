// The playlist file (.mpl): one sample path per line, CR, LF or both ending a line; lines that
// start with a blank or a tab are skipped; at most 64 entries, all with the first entry's
// format. Playlists play at 44100 Hz.
#include <cstring>
#include <mutex>

#include "core/core.h"
#include "sound/sound_imp_skrv.h"
#include "zanth.h"

namespace {

constexpr int kPlaylistRate = 44100;
constexpr int kLineBytes = 512;
constexpr int kTailBytes = 4;  // a line that starts within the file's last 4 bytes is not read

// One build at a time, so two loads of the same playlist never fill one record together.
std::mutex playlist_build_lock;

bool IsLineEnd(int c) {
    return c == '\r' || c == '\n';
}

void Release(const skrvDriver* driver, skrvSample* sample) {
    if (sample && !SKRV_IsFallbackSample(sample)) driver->SKRV_FreeSample(sample);
}

// Adds a loaded entry, or gives its owner back when it cannot join.
void AddEntry(const skrvDriver* driver, skrvSample* playlist, skrvSample* entry, const char* line) {
    if (!entry || entry == playlist || entry->channels == 0) {
        ZN_LogEx(ZN_LOG_WARNING, "Play list sample '%s' could not be loaded.\n", line);
        if (entry != playlist) Release(driver, entry);
        return;
    }
    if (playlist->entry_count >= SKRV_MAX_PLAYLIST_ENTRIES) {
        Release(driver, entry);
        return;
    }
    if (playlist->entry_count > 0 &&
        (entry->bits != playlist->bits || entry->channels != playlist->channels)) {
        ZN_Log("Sample format of '%s' differs from the first play list sample.\n", line);
        Release(driver, entry);
        return;
    }
    if (playlist->entry_count == 0) {
        playlist->bits = entry->bits;
        playlist->channels = entry->channels;
    }
    playlist->entries[playlist->entry_count++] = entry;
}

}  // namespace

skrvSample* ZNI_LoadPlaylist(const skrvDriver* driver, znInterface* engine, const char* path, bool* read_ok) {
    *read_ok = false;
    std::lock_guard<std::mutex> hold(playlist_build_lock);
    skrvSample* playlist = driver->SKRV_LoadSample(path, SKRV_LOAD_EMPTY);
    // A full table answers the shared fallback, which must stay an empty sample.
    if (!playlist || SKRV_IsFallbackSample(playlist)) return nullptr;
    if (playlist->type == SKRV_SAMPLE_PLAYLIST) {  // built by an earlier load of the path
        *read_ok = true;
        return playlist;
    }
    playlist->type = SKRV_SAMPLE_PLAYLIST;
    playlist->rate = kPlaylistRate;
    playlist->channels = 2;
    playlist->entry_count = 0;
    for (skrvSample*& entry : playlist->entries) entry = nullptr;

    znFileHandle* file = engine->OpenFile(path, "rb");
    if (!file) return playlist;
    const int size = file->size;
    // The next byte, or -1 where the file ends (by its size, or a read that gets nothing).
    auto next = [&]() -> int {
        const int before = engine->TellFile(file);
        if (before >= size) return -1;
        const int c = engine->ReadByte(file);
        return engine->TellFile(file) > before ? c : -1;
    };
    char line[kLineBytes];
    while (size - engine->TellFile(file) > kTailBytes) {
        int c = next();
        while (IsLineEnd(c)) c = next();
        if (c < 0) break;
        int length = 0;
        bool too_long = false;
        for (; c >= 0 && !IsLineEnd(c); c = next()) {
            if (length < kLineBytes - 1) {
                line[length++] = static_cast<char>(c);
            } else {
                too_long = true;  // read on to the line's end, keep nothing
            }
        }
        line[length] = '\0';
        if (too_long) {
            ZN_LogEx(ZN_LOG_WARNING, "Play list '%s': a line longer than %d characters was skipped.\n", path,
                     kLineBytes - 1);
            continue;
        }
        if (line[0] == '\0' || line[0] == ' ' || line[0] == '\t') continue;
        const int resume = engine->TellFile(file);
        AddEntry(driver, playlist, driver->SKRV_LoadSample(line, SKRV_LOAD_STREAM), line);
        engine->FSeek(file, resume, 0);
        if (c < 0) break;
    }
    engine->CloseFile(file);
    *read_ok = true;
    return playlist;
}
