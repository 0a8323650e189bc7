// Sound resources: the pool of 256 znSound records, references, hibernation, and the loading
// of a record's sample through the sound implementation.
//
// Every field of a record changes under GET_SOUND. Only the sample load itself runs outside
// it: it fills a private copy of the record, and the result is published under the lock when
// the record still lives the same life (its generation is unchanged); otherwise the fresh
// sample is freed again. A thread finding the record therefore sees no sample or a whole one.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "fs/fs.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

znSoundPool zn_sound_pool;

namespace {

constexpr size_t kNameBufferBytes = 512;

// Popups wait until GET_SOUND is left, so a modal box never holds up other loaders.
struct PendingPopup {
    int kind = 0;
    char text[600] = {};
};

void Show(const PendingPopup& popup) {
    if (popup.kind) ZN_Popup(popup.kind, "%s", popup.text);
}

const char* Text(const char* name) {
    return name ? name : "";
}

bool IsBang(const char* name) {
    return name && name[0] == '!';
}

// Index of a pool record, or -1 for a pointer outside the pool.
int IndexOf(const znSound* sound) {
    const znSound* first = zn_sound_pool.records;
    if (!sound || sound < first || sound >= first + ZN_SOUND_POOL_SIZE) return -1;
    return static_cast<int>(sound - first);
}

// Under GET_SOUND: index of a live record (named, inside the pool), else -1.
int LiveIndex(const znSound* sound) {
    int index = IndexOf(sound);
    return index >= 0 && sound->name ? index : -1;
}

// A null name matches no record (its new record gets an empty name).
int Find(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < zn_sound_pool.high_water; ++i) {
        const char* have = zn_sound_pool.records[i].name;
        if (have && std::strcmp(have, name) == 0) return i;
    }
    return -1;
}

// The files a name without extension stands for, in the order they are tried; 0 for a name
// whose files would not fit (never a cut name).
constexpr int kProbeCount = 3;
int ProbedFiles(const char* name, char paths[kProbeCount][kNameBufferBytes]) {
    static const char* const kProbes[kProbeCount] = {"%s.wav", "%s.ogg", "%s.mp3"};
    for (int i = 0; i < kProbeCount; ++i) {
        const int written = std::snprintf(paths[i], kNameBufferBytes, kProbes[i], name);
        if (written < 0 || static_cast<size_t>(written) >= kNameBufferBytes) return 0;
    }
    return kProbeCount;
}

// Whether a file the name stands for is there. The loader of a file that is there has said
// why it could not use it, so only a name without any file is "not found".
bool AnyFileExists(const char* name) {
    if (NameHasExtension(name)) return IsValidPath(name) && FileExists(name);
    char paths[kProbeCount][kNameBufferBytes];
    const int count = ProbedFiles(name, paths);
    for (int i = 0; i < count; ++i)
        if (IsValidPath(paths[i]) && FileExists(paths[i])) return true;
    return false;
}

// Frees a sample that belongs to no record any more.
void FreeDetached(void* sample) {
    SoundImp* imp = ZNI_LoadSoundImp();
    if (!sample || !imp) return;
    znSound holder{};
    holder.sample = sample;
    imp->FreeSound(&holder);
}

// Loads record `index` outside GET_SOUND and publishes the result. Called without the lock;
// answers the load's result and copies the name into `name_out` for the caller's messages.
bool LoadAndPublish(int index, char* name_out, size_t name_bytes) {
    znSound* record = &zn_sound_pool.records[index];
    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    if (!record->name) return true;  // released meanwhile: nothing to load, nothing to report
    const uint32_t generation = zn_sound_pool.generation[index];
    znSound scratch = *record;
    scratch.name = strdup(record->name);
    scratch.file_name = nullptr;
    scratch.sample = nullptr;
    pool.Unlock();
    if (name_out) std::snprintf(name_out, name_bytes, "%s", scratch.name);

    const bool ok = ZNI_LoadSoundResource(&scratch);

    ZNI_ScopedLock publish(ZN_LOCK_GET_SOUND);
    if (record->name && zn_sound_pool.generation[index] == generation) {
        FreeDetached(record->sample);
        record->sample_bytes = scratch.sample_bytes;
        record->duration = scratch.duration;
        if (scratch.file_name) {
            std::free(record->file_name);
            record->file_name = scratch.file_name;
            scratch.file_name = nullptr;
        }
        ZNI_SetSoundSample(record, scratch.sample);
    } else {
        FreeDetached(scratch.sample);
    }
    publish.Unlock();
    std::free(scratch.file_name);
    std::free(scratch.name);
    return ok;
}

// The shared part of LoadSound and GetSoundEx for a name that is not in the pool. Called
// with GET_SOUND held in `pool`; leaves it. Answers the new record, or null when the pool is full.
znSound* CreateRecord(ZNI_ScopedLock& pool, const char* name, bool from_get, int cache_mode) {
    int index = -1;
    for (int i = 0; i < zn_sound_pool.high_water; ++i) {
        if (!zn_sound_pool.records[i].name) {
            index = i;
            break;
        }
    }
    if (index < 0) index = zn_sound_pool.high_water;
    ZN_LogEx(ZN_LOG_INFO, "..caching sound '%s'", Text(name));
    if (index == ZN_SOUND_POOL_SIZE) {
        pool.Unlock();
        ZN_Popup(ZN_POPUP_ERROR, " ! Zanth out of free sounds.");
        return nullptr;
    }
    if (index == zn_sound_pool.high_water) ++zn_sound_pool.high_water;

    znSound* record = &zn_sound_pool.records[index];
    *record = znSound{};
    record->name = strdup(Text(name));
    record->volume_factor = 1.0f;
    record->volume_variation = 0.0f;
    record->pitch_factor = 1.0f;
    record->pitch_variation = 0.0f;
    record->ref_count = 1;
    if (from_get) record->flags |= ZN_SOUND_TAKEN_BY_GET;
    if (zn_shared.print_reference_changes)
        ZN_Log(from_get ? "'%s' ref count = 1 (GetSound)" : "'%s' ref count = 1", record->name);
    const bool empty_sound = std::strcmp(record->name, "!NONE") == 0;
    record->cache_mode = static_cast<uint8_t>(empty_sound ? cache_mode : 0);
    pool.Unlock();

    if (!empty_sound && ZNI_LoadSoundImp()) zn_shared.engine->SetSoundCacheMode(record, cache_mode);
    return record;
}

}  // namespace

void* ZNI_SoundSample(const znSound* sound) {
    return std::atomic_ref<void*>(const_cast<znSound*>(sound)->sample).load(std::memory_order_acquire);
}

void ZNI_SetSoundSample(znSound* sound, void* sample) {
    std::atomic_ref<void*>(sound->sample).store(sample, std::memory_order_release);
}

void ZNI_CheckSoundName(const char* name) {
    if (!zn_shared.developer_mode || !name) return;
    const size_t length = std::strlen(name);
    if (length <= 4) return;
    // A playlist loads only by its .mpl name: that extension is the right one.
    if (StrEndsWith(name, ".mpl")) return;
    if (std::memchr(name + length - 4, '.', 4))
        ZN_Popup(ZN_POPUP_WARNING, "Sound name '%s' has file extension. Remove it from the file name.", name);
}

static_assert(ZN_MAX_SOUNDS == ZN_SOUND_POOL_SIZE, "the public pool size is the pool's");

znSound* ZNI_GetSoundInUse(int index) {
    if (index < 0 || index >= ZN_SOUND_POOL_SIZE) return nullptr;
    znSound* sound = &zn_sound_pool.records[index];
    return sound->name ? sound : nullptr;
}

znSound* ZN_GetSound(const char* name) {
    return zn_shared.engine->GetSoundEx(name, ZN_CACHE_LOADED);
}

znSound* ZN_LoadSound(const char* name) {
    ZNI_CheckSoundName(name);
    if (!name) ZN_Popup(ZN_POPUP_WARNING, "zn->LoadSound called with null parameter (forbidden).");

    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    if (zn_sound_pool.closed) return nullptr;
    const int index = Find(name);
    if (index < 0) return CreateRecord(pool, name, false, ZN_CACHE_LOADED);

    znSound* record = &zn_sound_pool.records[index];
    PendingPopup popup;
    bool revive = false;
    if (!IsBang(record->name)) {
        ++record->ref_count;
        if (zn_shared.print_reference_changes)
            ZN_Log("'%s' ref count++: now %d", record->name, record->ref_count);
        if (record->ref_count > ZN_SOUND_REF_CAP) {
            record->ref_count = ZN_SOUND_REF_CAP;
            popup.kind = ZN_POPUP_WARNING;
            std::snprintf(popup.text, sizeof popup.text,
                          "Sound '%s' reference count suspiciously high: capping at %d.", record->name,
                          ZN_SOUND_REF_CAP);
        }
        revive = record->ref_count == 1;
    }
    pool.Unlock();
    Show(popup);
    if (revive) zn_shared.engine->SetSoundCacheMode(record, ZN_CACHE_LOADED);
    return record;
}

znSound* ZN_GetSoundEx(const char* name, int cache_mode) {
    ZNI_CheckSoundName(name);
    if (!name) ZN_Popup(ZN_POPUP_WARNING, "ZN_GetSoundEx called with null parameter (forbidden).");

    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    if (zn_sound_pool.closed) return nullptr;
    const int index = Find(name);
    if (index < 0)
        return cache_mode == ZN_CACHE_FIND_ONLY ? nullptr : CreateRecord(pool, name, true, cache_mode);
    znSound* record = &zn_sound_pool.records[index];
    if (cache_mode != ZN_CACHE_FIND_ONLY && !IsBang(record->name) &&
        !(record->flags & ZN_SOUND_TAKEN_BY_GET)) {
        record->flags |= ZN_SOUND_TAKEN_BY_GET;
        ++record->ref_count;
        if (zn_shared.print_reference_changes)
            ZN_Log("'%s' ref count++ (GetSound): now %d", record->name, record->ref_count);
    }
    return record;
}

void ZN_ReleaseSound(znSound* sound) {
    if (!sound) return;
    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    const int index = LiveIndex(sound);
    if (index < 0 || IsBang(sound->name)) return;
    PendingPopup warning;
    PendingPopup below_zero;
    if (zn_shared.ref_counting) {
        --sound->ref_count;
        if (zn_shared.print_reference_changes)
            ZN_Log("ReleaseSound: '%s' ref count--: now %d", sound->name, sound->ref_count);
        if ((sound->flags & ZN_SOUND_TAKEN_BY_GET) && sound->ref_count == 0) {
            warning.kind = ZN_POPUP_WARNING;
            std::snprintf(
                warning.text, sizeof warning.text,
                "Releasing sound '%s' too many times: ref counting will get messed up. NOTE: sound has "
                "been accessed using GetSound which increses ref count by 1 once.",
                sound->name);
        }
        if (sound->ref_count == 0) {
            ZN_Log("Hibernating sound '%s'..", sound->name);
            zn_shared.engine->SetSoundCacheMode(sound, ZN_CACHE_NOTHING);
        } else if (sound->ref_count < 0) {
            sound->ref_count = 0;
            below_zero.kind = ZN_POPUP_WARNING;
            std::snprintf(below_zero.text, sizeof below_zero.text,
                          "Sound '%s' reference count less than zero.", sound->name);
        }
    } else {
        if (SoundImp* imp = ZNI_LoadSoundImp()) imp->FreeSound(sound);
        std::free(sound->name);
        std::free(sound->file_name);  // freed with the name: the next use clears the record
        sound->name = nullptr;
        sound->file_name = nullptr;
        ZNI_SetSoundSample(sound, nullptr);
        sound->cache_mode = 0;
        ++zn_sound_pool.generation[index];
    }
    pool.Unlock();
    Show(warning);
    Show(below_zero);
}

void ZN_SetSoundCacheMode(znSound* sound, int mode) {
    if (!sound) return;
    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    const int index = LiveIndex(sound);
    if (index < 0 || mode == sound->cache_mode) return;
    if (mode & ZN_CACHE_LOADED) {
        // Marked first, so a second request while this one loads finds the mode in place.
        sound->cache_mode = static_cast<uint8_t>(mode);
        pool.Unlock();
        char name[kNameBufferBytes];
        name[0] = '\0';
        if (!LoadAndPublish(index, name, sizeof name) && !AnyFileExists(name))
            ZN_Popup(ZN_POPUP_WARNING, "Sound resource '%s' not found.", name);
        return;
    }
    if (mode == ZN_CACHE_NOTHING) {
        if (SoundImp* imp = ZNI_LoadSoundImp()) imp->FreeSound(sound);
        ZNI_SetSoundSample(sound, nullptr);
        sound->cache_mode = 0;
        sound->sample_bytes = 0;
        ++zn_sound_pool.generation[index];
    }
}

bool ZNI_LoadSoundResource(znSound* sound) {
    SoundImp* imp = ZNI_LoadSoundImp();
    if (!sound || !sound->name || !imp) return false;
    const char* name = sound->name;
    if (NameHasExtension(name)) return imp->LoadSound(sound, name);
    char paths[kProbeCount][kNameBufferBytes];
    const int count = ProbedFiles(name, paths);
    for (int i = 0; i < count; ++i) {
        if (imp->LoadSound(sound, paths[i])) {
            std::free(sound->file_name);
            sound->file_name = strdup(paths[i]);
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------------ pool walks

void ZNI_ReleaseSoundsAtExit() {
    const bool counted = zn_shared.program && zn_shared.ref_counting;
    {
        ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
        zn_sound_pool.closed = true;
    }
    // The high-water count too is read under GET_SOUND: a thread still running may release.
    for (int i = 0;; ++i) {
        ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
        if (i >= zn_sound_pool.high_water) break;
        znSound* sound = &zn_sound_pool.records[i];
        const bool named = sound->name != nullptr;
        const int count = sound->ref_count;
        if (named && counted && count != 0) {
            ZN_LogEx(ZN_LOG_WARNING, "Sound '%s' Reference count %d at exit, releasing...", sound->name,
                     count);
            sound->flags &= static_cast<uint8_t>(~ZN_SOUND_TAKEN_BY_GET);
            sound->ref_count = 1;
        }
        pool.Unlock();
        if (named && (!counted || count != 0)) zn_shared.engine->ReleaseSound(sound);
    }
}

void ZNI_OpenSoundPool() {
    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    zn_sound_pool.closed = false;
}

void ZNI_ForgetSoundSamples() {
    ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
    for (int i = 0; i < zn_sound_pool.high_water; ++i) {
        ZNI_SetSoundSample(&zn_sound_pool.records[i], nullptr);
        ++zn_sound_pool.generation[i];
    }
}

void ZNI_ReloadSounds() {
    ZNI_ScopedLock count(ZN_LOCK_GET_SOUND);
    const int high_water = zn_sound_pool.high_water;
    count.Unlock();
    for (int i = 0; i < high_water; ++i) {
        ZNI_ScopedLock pool(ZN_LOCK_GET_SOUND);
        const bool named = zn_sound_pool.records[i].name != nullptr;
        pool.Unlock();
        if (!named) continue;
        char name[kNameBufferBytes];
        name[0] = '\0';
        if (!LoadAndPublish(i, name, sizeof name))
            ZN_LogEx(ZN_LOG_WARNING, "Unable to reload sound '%s'", name);
    }
}
