// Memory-use estimates and the resource listing, the extension commands
// "RefreshMemUsageEstimates" and "ListResourceUsage". Each pool is walked under its own lock
// (GET_BITMAP, GET_SOUND, GET_FONT, one at a time), copying what is reported; log lines are
// written after the lock is released. Sums are 64-bit: a few large textures pass 2^31 bytes.
// A bitmap's pixels and GPU block change under its pixel lock, which a loader may hold for a
// whole file or download: the walk takes it only when it is free and leaves out a bitmap that
// is being changed, rather than holding the caller (the frame) until the change is done.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font.h"
#include "platform/platform_sim.h"
#include "platform/platform_sim_internal.h"
#include "sound/sound.h"
#include "zanth.h"

namespace {

constexpr int64_t kMusicBytes = 4194304;  // larger samples are taken for music
constexpr int kMaxHogs = 50;
constexpr double kKB = 0.0009765625;

struct znHog {
    std::string name;
    const char* kind;
    int64_t size;
    int32_t width, height;
};

// One pooled resource as the listing reports it.
struct znResourceRow {
    int index;
    std::string name;
    int32_t width, height, ref_count, texture_width, texture_height;
    int64_t sys, gpu;
    bool on_gpu;
};

int64_t Area(int32_t width, int32_t height) {
    return static_cast<int64_t>(width) * height;
}

// GPU bytes of a bitmap on the GPU: its atlas texture when its frames have one, its own
// texture times the frames without one, else its own texture. npot: the pixel sizes instead.
int64_t BitmapGpuBytes(const znBitmap& b, bool npot) {
    if (!b.hw.loaded) return 0;
    if (b.frames && b.atlas) {
        const znBitmap& a = *b.atlas;
        return 4 *
               (npot ? Area(a.pixel_width, a.pixel_height) : Area(a.hw.texture_width, a.hw.texture_height));
    }
    const int64_t area =
        npot ? Area(b.pixel_width, b.pixel_height) : Area(b.hw.texture_width, b.hw.texture_height);
    return 4 * area * (b.frames ? b.frame_count : 1);
}

int64_t BitmapSystemBytes(const znBitmap& b) {
    return b.pixels ? 4 * Area(b.width, b.height) : 0;
}

// What the estimates and the listing report of one bitmap, read under its pixel lock.
struct znBitmapSizes {
    int32_t width, height, texture_width, texture_height;
    int64_t sys, gpu, npot;
    bool on_gpu;
};

// False, reading nothing, while another holder has the bitmap's pixel lock.
bool MeasureBitmap(znBitmap& b, znBitmapSizes* out) {
    if (!ZNI_TryLockPixelFlag(&b.locked)) return false;
    *out = {b.width,
            b.height,
            b.hw.texture_width,
            b.hw.texture_height,
            BitmapSystemBytes(b),
            BitmapGpuBytes(b, false),
            BitmapGpuBytes(b, true),
            b.hw.loaded != 0};
    ZNI_UnlockPixelFlag(&b.locked);
    return true;
}

int64_t FontSystemBytes(const znFont& f) {
    return f.atlas.pixels ? 4 * Area(f.atlas.width, f.atlas.height) : 0;
}

int64_t FontGpuBytes(const znFont& f, bool npot) {
    if (!f.atlas.hw.loaded) return 0;
    return 4 * (npot ? Area(f.atlas.width, f.atlas.height)
                     : Area(f.atlas.hw.texture_width, f.atlas.hw.texture_height));
}

// Key-state words hold 32 bits; a larger estimate reads as the largest int.
uint32_t KeyWord(int64_t bytes) {
    return static_cast<uint32_t>(std::clamp<int64_t>(bytes, 0, INT32_MAX));
}

}  // namespace

void RefreshMemUsageEstimates() {
    int64_t system = 0, gpu = 0, npot = 0, sounds = 0;
    ZNI_LockNamedLock(ZN_LOCK_GET_BITMAP);
    for (znBitmap& b : zn_bitmap_pool) {
        znBitmapSizes m;
        if (!b.name || !MeasureBitmap(b, &m)) continue;
        system += m.sys;
        gpu += m.gpu;
        npot += m.npot;
    }
    ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
    ZNI_LockNamedLock(ZN_LOCK_GET_FONT);
    for (int i = 0; i < ZN_MAX_FONTS; i++) {
        const znFont* f = ZNI_GetFontInUse(i);
        if (!f || !f->name) continue;
        system += FontSystemBytes(*f);
        gpu += FontGpuBytes(*f, false);
        npot += FontGpuBytes(*f, true);
    }
    ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);
    ZNI_LockNamedLock(ZN_LOCK_GET_SOUND);
    for (int i = 0; i < ZN_MAX_SOUNDS; i++) {
        const znSound* s = ZNI_GetSoundInUse(i);
        if (s && s->sample_bytes <= kMusicBytes) sounds += s->sample_bytes;
    }
    ZNI_UnlockNamedLock(ZN_LOCK_GET_SOUND);

    const znInterface* e = zn_shared.engine;
    ZNI_CallEngine(e, &znInterface::SetKey, ZN_MEMORY_SYSTEM, KeyWord(system));
    ZNI_CallEngine(e, &znInterface::SetKey, ZN_MEMORY_GPU, KeyWord(gpu));
    ZNI_CallEngine(e, &znInterface::SetKey, ZN_MEMORY_GPU_NPOT, KeyWord(npot));
    ZNI_CallEngine(e, &znInterface::SetKey, ZN_MEMORY_SOUND, KeyWord(sounds));
    ZNI_CallEngine(e, &znInterface::SetKey, ZN_MEMORY_TOTAL, KeyWord(sounds + gpu + system));
}

void ZNI_ListResourceUsage() {
    std::vector<znResourceRow> bitmaps, sounds, fonts;
    ZNI_LockNamedLock(ZN_LOCK_GET_BITMAP);
    for (int i = 0; i < ZN_MAX_BITMAPS; i++) {
        znBitmap& b = zn_bitmap_pool[i];
        znBitmapSizes m;
        if (!b.name || !MeasureBitmap(b, &m)) continue;
        bitmaps.push_back({i, b.name, m.width, m.height, b.ref_count, m.texture_width, m.texture_height,
                           m.sys, m.gpu, m.on_gpu});
    }
    ZNI_UnlockNamedLock(ZN_LOCK_GET_BITMAP);
    ZNI_LockNamedLock(ZN_LOCK_GET_SOUND);
    for (int i = 0; i < ZN_MAX_SOUNDS; i++) {
        if (const znSound* s = ZNI_GetSoundInUse(i))
            sounds.push_back({i, s->name, 0, 0, s->ref_count, 0, 0, s->sample_bytes, 0, false});
    }
    ZNI_UnlockNamedLock(ZN_LOCK_GET_SOUND);
    ZNI_LockNamedLock(ZN_LOCK_GET_FONT);
    for (int i = 0; i < ZN_MAX_FONTS; i++) {
        const znFont* f = ZNI_GetFontInUse(i);
        if (f && f->name)
            fonts.push_back(
                {i, f->name, 0, 0, f->ref_count, 0, 0, FontSystemBytes(*f), FontGpuBytes(*f, false), false});
    }
    ZNI_UnlockNamedLock(ZN_LOCK_GET_FONT);

    std::vector<znHog> hogs;
    int64_t bitmap_total = 0, sound_total = 0, font_total = 0;
    ZN_LogEx(ZN_LOG_SYSTEM, "Listing Resource Usage.");
    ZN_LogEx(ZN_LOG_SYSTEM, "\nBitmaps:");
    for (const znResourceRow& r : bitmaps) {
        if (r.sys != 0)
            ZN_Log("Bitmap #%.3d %dx%d '%s' refc=%d sysmem=%.1fKB gpumem=%.1fKB texture=%dx%d", r.index,
                   r.width, r.height, r.name.c_str(), r.ref_count, r.sys * kKB, r.gpu * kKB, r.texture_width,
                   r.texture_height);
        else
            ZN_Log("Bitmap #%.3d %dx%d '%s' refc=%d gpumem=%.1fKB  texture=%dx%d", r.index, r.width, r.height,
                   r.name.c_str(), r.ref_count, r.gpu * kKB, r.texture_width, r.texture_height);
        if (r.on_gpu) hogs.push_back({r.name, "GFX", r.sys + r.gpu, r.width, r.height});
        bitmap_total += r.sys + r.gpu;
    }
    ZN_LogEx(ZN_LOG_SYSTEM, "\nSounds:");
    for (const znResourceRow& r : sounds) {
        ZN_Log("Sound #%.3d '%s' sysmem=%.1fKB", r.index, r.name.c_str(), r.sys * kKB);
        const bool music = r.sys > kMusicBytes;
        if (music)
            ZN_Log("Assuming Sound #%.3d '%s' is music and not counting its memory", r.index, r.name.c_str());
        else
            sound_total += r.sys;
        hogs.push_back({r.name, "SND", music ? 0 : r.sys, 0, 0});
    }
    ZN_LogEx(ZN_LOG_SYSTEM, "\nFonts:");
    for (const znResourceRow& r : fonts) {
        font_total += r.sys + r.gpu;
        hogs.push_back({r.name, "FNT", r.sys + r.gpu, 0, 0});
        if (r.sys != 0)
            ZN_Log("Font #%.3d '%s' sysmem=%.1fKB gpumem=%.1fKB ", r.index, r.name.c_str(), r.sys * kKB,
                   r.gpu * kKB);
        else
            ZN_Log("Font #%.3d '%s' gpumem=%.1fKB ", r.index, r.name.c_str(), r.gpu * kKB);
    }
    ZN_LogEx(ZN_LOG_SYSTEM, "Total %.1fKB allocated for bitmaps in (system+gpu) memory.", bitmap_total * kKB);
    ZN_LogEx(ZN_LOG_SYSTEM, "Total %.1fKB allocated for sounds in system memory.", sound_total * kKB);
    ZN_LogEx(ZN_LOG_SYSTEM, "Total %.1fKB allocated for fonts in (system+gpu) memory.", font_total * kKB);
    ZN_LogEx(ZN_LOG_SYSTEM, "Total %.1fKB allocated for all resources.",
             (bitmap_total + sound_total + font_total) * kKB);
    ZN_LogEx(ZN_LOG_SYSTEM, "ZANTH state size is %.1fKB.", ZNI_EngineStateSize() * kKB);

    // Largest first; equal sizes keep pool order.
    std::stable_sort(hogs.begin(), hogs.end(),
                     [](const znHog& a, const znHog& b) { return a.size > b.size; });
    const int shown = std::min<int>(kMaxHogs, static_cast<int>(hogs.size()));
    ZN_Log("TOP%d Memory Hogs", shown);
    for (int k = 1; k <= shown; k++) {
        const znHog& h = hogs[k - 1];
        if (h.width != 0)
            ZN_Log("#%.3d %s %.0fKB %dx%d %s", k, h.kind, h.size * kKB, h.width, h.height, h.name.c_str());
        else
            ZN_Log("#%.3d %s %.0fKB %s", k, h.kind, h.size * kKB, h.name.c_str());
    }
}
