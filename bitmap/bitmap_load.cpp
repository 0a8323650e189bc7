// Loading a bitmap record's pixels from its name: probing the extensions of a name without
// one, handing http:// names, sequences and numbered-frame patterns to their loaders, and
// applying the per-bitmap settings of the program's manifest data. Runs on the thread that
// changed the cache mode, under the bitmap's pixel lock.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_pool.h"
#include "bitmap/bitmap_sequence.h"
#include "core/core.h"
#include "fs/fs.h"

namespace {

// Probe order for a name without an extension: the first candidate that opens wins, so "logo" with
// both logo.png and logo.jpg present loads logo.png. ZNI_FindManifestNode tries manifest keys in
// the same order.
constexpr const char* kProbeExtensions[] = {"png", "jpg", "tga", "bms"};
// A candidate of 512 characters or more would be cut short by snprintf, so it is skipped rather
// than opened under a wrong name: a 508-character name plus ".png" gives 512, which is skipped.
constexpr int kCandidateSize = 512;
constexpr int kDefaultSettingSize = 32;

// Sets the bitmap's state and that of each of its frames.
void SetState(znBitmap* b, uint16_t state) {
    b->state = state;
    // The frames test comes first in the condition, so a bitmap with null frames has only its own
    // state set, whatever frame_count holds.
    for (int32_t i = 0; b->frames && i < b->frame_count; ++i) b->frames[i].state = state;
}

int IntParam(const znDataNode* node, const char* name) {
    const char* value = znDataNode::GetParam(node, name);
    // A parameter missing from the node gives kDefaultSettingSize; a present but non-numeric one
    // gives atoi's 0.
    return value ? std::atoi(value) : kDefaultSettingSize;
}

}  // namespace

// ---- Loading ------------------------------------------------------------------------------

bool ZNI_LoadBitmapByName(znBitmap* b) {
    if (!b || !b->name) return false;
    // Names that already have an extension, and downloads, are not probed: the name itself is
    // loaded, and file_name is left untouched.
    if (NameHasExtension(b->name) || StrStartsWith(b->name, "http://")) return ZNI_LoadBitmapFile(b, b->name);
    for (const char* extension : kProbeExtensions) {
        char candidate[kCandidateSize];
        if (std::snprintf(candidate, sizeof(candidate), "%s.%s", b->name, extension) >= kCandidateSize)
            continue;
        // The file is opened only to test that it exists, then closed; the load opens it again by
        // path.
        znFileHandle* file = ZN_OpenFile(candidate, "rb");
        if (!file) continue;
        ZN_CloseFile(file);
        // file_name now holds the probed path that was found, replacing any earlier one.
        std::free(b->file_name);
        b->file_name = StrDup(candidate);
        return ZNI_LoadBitmapFile(b, candidate);
    }
    // A miss is silent: the state stays 1 and the next cache-mode change tries again.
    return false;
}

bool ZNI_LoadBitmapFile(znBitmap* b, const char* path) {
    // The guard makes repeated calls on one record do nothing: only a NOT_LOADED bitmap with a
    // real name gets past it.
    if (!b || ZNI_IsPlaceholderName(b->name) || b->state != ZN_BITMAP_NOT_LOADED) return true;
    // Set before any work, so a second call on this record while this one runs stops at the guard
    // above.
    b->state = ZN_BITMAP_LOADING;
    if (b->pixels) {
        ZN_LogEx(ZN_LOG_WARNING, "Bitmap '%s' has existing pixel data. Freeing it.\n", b->name);
        // A sequence's pointer only borrows a frame's block.
        if (b->frames)
            b->pixels = nullptr;
        else
            ZNI_FreeImagePixels(b);
    }
    b->frame_rate = 30.0f;

    if (StrStartsWith(path, "http://")) {
        if (ZNI_LoadBitmapHTTP(b, path)) {
            b->state = ZN_BITMAP_DONE;
            // Runs after the loader has set the sizes, because ZNI_ApplyBitmapSettings copies
            // width and height into the pixel sizes.
            ZNI_ApplyBitmapSettings(b);
            return true;
        }
    } else if (StrEndsWith(path, ".bms")) {
        if (ZNI_LoadBitmapSequence(b, path)) {
            b->state = ZN_BITMAP_DONE;
            ZNI_ApplySequenceSettings(b);
            // Set after the settings are applied, so every frame also reads as done.
            SetState(b, ZN_BITMAP_DONE);
            return true;
        }
    } else if (std::strchr(path, '*')) {
        ZNI_LoadNumberedFrames(b, path);
        ZNI_ApplySequenceSettings(b);
        SetState(b, ZN_BITMAP_DONE);
        return true;
    } else {
        ImageLoaderImp* loader = ZNI_GetImageLoader();
        if (loader && loader->LoadImage(b, path)) {
            b->state = ZN_BITMAP_DONE;
            ZNI_ApplyBitmapSettings(b);
            return true;
        }
    }
    // A failed branch still ends in DONE, not NOT_LOADED, so the guard at the top turns away later
    // attempts on this record.
    b->state = ZN_BITMAP_DONE;
    ZN_Popup(ZN_POPUP_WARNING, "Unable to load bitmap '%s'.\n", b->name);
    return false;
}

// ---- Manifest settings --------------------------------------------------------------------

znDataNode* ZNI_FindManifestNode(const char* name) {
    if (!name) return nullptr;
    // The exact name is looked up first, in every manifest in list order; the first manifest that
    // holds the key wins.
    for (int32_t i = 0; i < zn_manifest_list.count; ++i)
        if (znDataNode* node = znDataArray::GetNode(zn_manifest_list.data[i], name)) return node;
    // A name with its own extension is looked up only as given.
    if (NameHasExtension(name)) return nullptr;
    // For each extension in probe order, every manifest is searched before the next extension is
    // tried, so "logo" matches a "logo.png" entry in any manifest before "logo.jpg".
    for (const char* extension : kProbeExtensions) {
        char candidate[kCandidateSize];
        if (std::snprintf(candidate, sizeof(candidate), "%s.%s", name, extension) >= kCandidateSize) continue;
        for (int32_t i = 0; i < zn_manifest_list.count; ++i)
            if (znDataNode* node = znDataArray::GetNode(zn_manifest_list.data[i], candidate)) return node;
    }
    return nullptr;
}

void ZNI_ApplyBitmapSettings(znBitmap* b) {
    if (!b) return;
    // The pixel sizes come from the loaded size before the manifest can replace width and height;
    // with no manifest node the two pairs stay equal.
    b->pixel_width = b->width;
    b->pixel_height = b->height;
    const znDataNode* node = ZNI_FindManifestNode(b->name);
    if (!node) return;
    // A node with w="100" and no h gives width 100 and height kDefaultSettingSize.
    b->width = IntParam(node, "w");
    b->height = IntParam(node, "h");
    const char* pack_mode = znDataNode::GetParam(node, "pack_mode");
    // With no pack_mode parameter the bitmap keeps its current pack mode.
    if (!pack_mode) return;
    ZN_Log("Using pack mode '%s'\n", pack_mode);
    // An unrecognised value is logged above but leaves pack_mode unchanged.
    if (StrEquals(pack_mode, "NO_PADDING"))
        b->pack_mode = ZN_NO_PADDING;
    else if (StrEquals(pack_mode, "PAD_EXPAND"))
        b->pack_mode = ZN_PAD_EXPAND;
    else if (StrEquals(pack_mode, "PAD_TRANSPARENT"))
        b->pack_mode = ZN_PAD_TRANSPARENT;
}
