// Font atlases: every glyph image of a font packed into the font's own atlas and uploaded as one
// texture (or, with the atlas switch off, each glyph uploaded alone), on the renderer thread or
// through the font upload queue; and the lower-case completion of capitals-only 8-bit fonts.
//
// A rebuild in place holds the font's pixel lock from clearing the glyphs' GPU fields until the
// upload or the queueing, so the frame's queue never uploads half-packed pixels and no glyph
// keeps a texture the packer released. In place means on the renderer thread, or by the thread
// still loading the font (nobody else draws it yet). Any other thread may race the main thread
// drawing the font: it packs aside, and the frame's queue swaps the new atlas in on the
// renderer thread, so the text keeps its old texture until the new one is there.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font_internal.h"
#include "render/render.h"

namespace {

constexpr int kMaxAtlasGlyphs = 4096;

// A rebuild packed aside, waiting for the frame's queue: the atlas record (pixels, no texture)
// and the rectangle of each packed glyph. One per pool slot, under the font's pixel lock.
struct PendingAtlas {
    znBitmap atlas{};
    std::vector<int32_t> glyphs;  // glyph indices, in packing order
    std::vector<znBitmapHardwareData> rects;
};
PendingAtlas* pending[ZN_MAX_FONTS];

void FreePending(PendingAtlas* p) {
    if (!p) return;
    if (p->atlas.pixels) ZNI_FreeImagePixels(&p->atlas);
    std::free(p->atlas.name);
    std::free(p->atlas.file_name);
    delete p;
}

// Caller holds the font's pixel lock; answers what was waiting (the caller frees it).
PendingAtlas* TakePending(const znFont* font) {
    const int32_t slot = ZNI_FontPoolSlot(font);
    if (slot < 0) return nullptr;
    PendingAtlas* p = pending[slot];
    pending[slot] = nullptr;
    return p;
}

// Glyph c of a capitals-only 8-bit font takes the image and metrics of glyph c - 32; the two
// share one pixel block (freed once with the font) and glyph c keeps its own kerning row.
void CompleteLowerCase(znFont* font) {
    for (int c = 'a'; c <= 'z'; ++c) {
        znGlyph* lower = &font->glyphs[c];
        const znGlyph* upper = &font->glyphs[c - 32];
        if (lower->bitmap.pixels || !upper->bitmap.pixels) continue;
        int8_t* row = lower->kerning;
        if (!row) row = static_cast<int8_t*>(std::calloc(static_cast<size_t>(font->glyph_count), 1));
        if (!row) continue;
        if (upper->kerning) std::memcpy(row, upper->kerning, static_cast<size_t>(font->glyph_count));
        std::free(lower->bitmap.name);
        std::free(lower->bitmap.file_name);
        *lower = *upper;
        lower->bitmap.name = nullptr;
        lower->bitmap.file_name = nullptr;
        lower->kerning = row;
        for (int32_t i = 0; i < font->glyph_count; ++i)
            if (int8_t* k = font->glyphs[i].kerning) k[c] = k[c - 32];
    }
}

// The glyph bitmaps that take part in an atlas: those with an image, in glyph order, up to the
// limit (overflow: one was left out).
struct AtlasGlyphs {
    znBitmap* list[kMaxAtlasGlyphs];
    int32_t indices[kMaxAtlasGlyphs];
    int count = 0;
    bool overflow = false;
};

void CollectGlyphs(const znFontView& view, AtlasGlyphs* out) {
    for (int32_t i = 0; i < view.glyph_count; ++i) {
        znBitmap* b = &view.glyphs[i].bitmap;
        if (!b->pixels || b->width <= 0 || b->height <= 0) continue;
        if (out->count == kMaxAtlasGlyphs) {
            out->overflow = true;
            continue;
        }
        out->indices[out->count] = i;
        out->list[out->count++] = b;
    }
}

void TooManyGlyphs(int32_t glyph_count, const char* name) {
    ZN_Popup(ZN_POPUP_WARNING,
             "ZNI_RecreateFontAtlas too many glyphs (%d) in font '%s' for bitmap buffer. Ignoring some of "
             "them.\n",
             glyph_count, name ? name : "");
}

// Packs stand-ins of the glyph bitmaps (their images and sizes, which never change once the
// font is loaded; the packer writes only the stand-ins' rectangles) into a new atlas and leaves
// it for the frame's queue, replacing a rebuild that was still waiting. The glyphs are those of
// the copy `glyphs` was read from: a font released meanwhile (or released and loaded anew)
// gets nothing.
void RebuildAside(znFont* font, const znGlyph* glyphs, znBitmap* const* list, const int32_t* indices,
                  int count) {
    std::vector<znBitmap> copies(static_cast<size_t>(count));
    std::vector<znBitmap*> pointers(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        copies[i].pixels = list[i]->pixels;
        copies[i].pixel_width = list[i]->pixel_width;
        copies[i].pixel_height = list[i]->pixel_height;
        pointers[i] = &copies[i];
    }
    auto* next = new PendingAtlas;
    if (!ZNI_PackBitmaps(&next->atlas, pointers.data(), count)) {
        FreePending(next);
        return;
    }
    next->atlas.state = ZN_BITMAP_LOADING;
    next->glyphs.assign(indices, indices + count);
    for (const znBitmap& c : copies) next->rects.push_back(c.hw);
    ZNI_LockPixelFlag(&font->locked);
    PendingAtlas* replaced = next;
    if (ZNI_IsFontReady(font) && font->glyphs == glyphs) {
        replaced = TakePending(font);
        pending[ZNI_FontPoolSlot(font)] = next;
        // Queued under the font's lock, as the release takes it off the queue under it.
        ZNI_QueueFontUpload(font);
    }
    ZNI_UnlockPixelFlag(&font->locked);
    FreePending(replaced);
}

// Renderer thread, font's pixel lock held: the waiting atlas replaces the font's own, whose
// texture goes now; each packed glyph takes its rectangle (the upload adds the texture).
void SwapInPending(znFont* font) {
    PendingAtlas* p = TakePending(font);
    if (!p) return;
    ZNI_ReleaseBitmapHardwareData(&font->atlas);
    if (font->atlas.pixels) ZNI_FreeImagePixels(&font->atlas);
    std::free(font->atlas.name);
    std::free(font->atlas.file_name);
    font->atlas = p->atlas;
    p->atlas = znBitmap{};
    for (int32_t i = 0; i < font->glyph_count; ++i) font->glyphs[i].bitmap.hw = znBitmapHardwareData{};
    for (size_t k = 0; k < p->glyphs.size(); ++k)
        if (p->glyphs[k] < font->glyph_count) font->glyphs[p->glyphs[k]].bitmap.hw = p->rects[k];
    if (!font->utf8 && font->glyph_count == 256) CompleteLowerCase(font);
    FreePending(p);
}

}  // namespace

void ZNI_DropPendingFontAtlas(znFont* font) {
    FreePending(TakePending(font));
}

bool ZNI_RecreateFontAtlas(znFont* font) {
    if (!font) return false;
    // Another thread may release the font meanwhile: the glyphs are read through one copy of
    // its fields (whose memory the exit's release keeps), in place under the font's lock.
    const bool in_place =
        zn_render.use_atlases &&
        !(ZNI_IsOffRendererThread() && ZNI_FontPoolSlot(font) >= 0 && !ZNI_IsFontLoadingHere(font));
    if (!in_place) {
        const znFontView view = ZNI_ViewFont(font);
        if (view.height <= 0 || !view.glyphs) return false;
        AtlasGlyphs glyphs;
        CollectGlyphs(view, &glyphs);
        if (glyphs.overflow) TooManyGlyphs(view.glyph_count, view.name);
        if (zn_render.use_atlases) {
            RebuildAside(font, view.glyphs, glyphs.list, glyphs.indices, glyphs.count);
            return true;
        }
        for (int i = 0; i < glyphs.count; ++i) {
            znBitmap* b = glyphs.list[i];
            b->state = ZN_BITMAP_LOADING;
            ZNI_UploadBitmapHardwareData(b);
            b->state = ZN_BITMAP_DONE;
        }
        return true;
    }

    ZNI_LockPixelFlag(&font->locked);
    // Looked at under the lock: since the caller found the font it may have been released, and
    // its record handed out to a load still running on another thread.
    const znFontView view = ZNI_IsFontReady(font) ? ZNI_ViewFont(font) : znFontView{};
    if (view.height <= 0 || !view.glyphs) {
        ZNI_UnlockPixelFlag(&font->locked);
        return false;
    }
    AtlasGlyphs glyphs;
    CollectGlyphs(view, &glyphs);
    // The popup comes once the lock is given up, the name with it.
    const std::string overflow_name = glyphs.overflow && view.name ? view.name : "";
    FreePending(TakePending(font));  // this rebuild supersedes one still waiting
    // The packer releases the old atlas texture: no glyph may keep naming it.
    for (int32_t i = 0; i < font->glyph_count; ++i) font->glyphs[i].bitmap.hw = znBitmapHardwareData{};
    if (ZNI_PackBitmaps(&font->atlas, glyphs.list, glyphs.count)) {
        font->atlas.state = ZN_BITMAP_LOADING;
        if (!font->utf8 && font->glyph_count == 256) CompleteLowerCase(font);
        ZNI_UploadFontAtlas(font);
    }
    ZNI_UnlockPixelFlag(&font->locked);
    if (glyphs.overflow) TooManyGlyphs(view.glyph_count, overflow_name.c_str());
    return true;
}

void ZNI_UploadFontAtlas(znFont* font) {
    if (!font || !font->name) return;
    RendererImplementation* renderer = ZNI_LoadRenderer();
    if (!ZN_IsMainThread() && !(renderer && renderer->IsThreadSafe())) {
        if (font->atlas.pixels) ZNI_QueueFontUpload(font);
        return;
    }
    if (!ZNI_RegainRenderer()) return;
    SwapInPending(font);
    if (!font->atlas.pixels) return;
    ZNI_UploadBitmapHardwareData(&font->atlas);
    const znBitmapHardwareData& hw = font->atlas.hw;
    // The glyphs packed are the first 4096 with an image, in glyph order; those left out keep
    // no texture and draw nothing.
    int packed = 0;
    for (int32_t i = 0; i < font->glyph_count && packed < kMaxAtlasGlyphs; ++i) {
        const znBitmap& b = font->glyphs[i].bitmap;
        znBitmapHardwareData& g = font->glyphs[i].bitmap.hw;
        if (!b.pixels || b.width <= 0 || b.height <= 0) continue;
        ++packed;
        g.texture = hw.texture;
        g.texture_width = hw.texture_width;
        g.texture_height = hw.texture_height;
        g.loaded = hw.loaded;
    }
    font->atlas.state = ZN_BITMAP_DONE;
}

void ZNI_FreeFontGpuBlocks(znFont* font) {
    const bool queue = ZNI_IsOffRendererThread();
    auto free_block = [queue](znBitmap* b) {
        if (b->hw.loaded) {
            if (queue) {
                ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
                ZNI_QueueBitmapHardwareDataRelease(b);
                ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
            } else {
                ZNI_CallRendererToFreeBitmap(&b->hw);
            }
        }
        b->hw = znBitmapHardwareData{};
    };
    // Single glyphs own their textures only while no atlas exists.
    const bool own_textures = font->atlas.width == 0;
    for (int32_t i = 0; i < font->glyph_count && font->glyphs; ++i) {
        if (own_textures)
            free_block(&font->glyphs[i].bitmap);
        else
            font->glyphs[i].bitmap.hw = znBitmapHardwareData{};
    }
    free_block(&font->atlas);
}

void ZNI_FreeFontGpuData() {
    for (int32_t i = 0; i < ZN_MAX_FONTS; ++i) {
        znFont* font = ZNI_GetFontInUse(i);
        if (!font) continue;
        ZNI_LockPixelFlag(&font->locked);
        // Released (and perhaps being loaded anew) since the walk found it: nothing of it is ours.
        if (ZNI_IsFontReady(font)) ZNI_FreeFontGpuBlocks(font);
        ZNI_UnlockPixelFlag(&font->locked);
    }
}
