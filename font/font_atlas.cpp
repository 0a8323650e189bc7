// Font atlases: every glyph image of a font packed into the font's own atlas and uploaded as one
// texture (or, with the atlas switch off, each glyph uploaded alone), on the renderer thread or
// through the font upload queue; and the lower-case completion of capitals-only 8-bit fonts.
//
// A rebuild holds the font's pixel lock from clearing the glyphs' GPU fields until the upload or
// the queueing, so the frame's queue never uploads half-packed pixels and no glyph keeps a
// texture the packer released.
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font_internal.h"
#include "render/render.h"

namespace {

constexpr int kMaxAtlasGlyphs = 4096;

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

}  // namespace

bool ZNI_RecreateFontAtlas(znFont* font) {
    if (!font || font->height <= 0 || !font->glyphs) return false;
    znBitmap* list[kMaxAtlasGlyphs];
    int count = 0;
    bool popup = false;
    for (int32_t i = 0; i < font->glyph_count; ++i) {
        znBitmap* b = &font->glyphs[i].bitmap;
        if (!b->pixels || b->width <= 0 || b->height <= 0) continue;
        if (count == kMaxAtlasGlyphs) {
            popup = true;
            continue;
        }
        list[count++] = b;
    }
    if (popup)
        ZN_Popup(
            ZN_POPUP_WARNING,
            "ZNI_RecreateFontAtlas too many glyphs (%d) in font '%s' for bitmap buffer. Ignoring some of "
            "them.\n",
            font->glyph_count, font->name);

    if (!zn_render.use_atlases) {
        for (int i = 0; i < count; ++i) {
            list[i]->state = ZN_BITMAP_LOADING;
            ZNI_UploadBitmapHardwareData(list[i]);
            list[i]->state = ZN_BITMAP_DONE;
        }
        return true;
    }

    ZNI_LockPixelFlag(&font->locked);
    // The packer releases the old atlas texture: no glyph may keep naming it.
    for (int32_t i = 0; i < font->glyph_count; ++i) font->glyphs[i].bitmap.hw = znBitmapHardwareData{};
    if (!ZNI_PackBitmaps(&font->atlas, list, count)) {
        ZNI_UnlockPixelFlag(&font->locked);
        return true;
    }
    font->atlas.state = ZN_BITMAP_LOADING;
    if (!font->utf8 && font->glyph_count == 256) CompleteLowerCase(font);
    ZNI_UploadFontAtlas(font);
    ZNI_UnlockPixelFlag(&font->locked);
    return true;
}

void ZNI_UploadFontAtlas(znFont* font) {
    if (!font || !font->name || !font->atlas.pixels) return;
    RendererImplementation* renderer = zn_shared.renderer;
    if (!ZN_IsMainThread() && !(renderer && renderer->IsThreadSafe())) {
        ZNI_QueueFontUpload(font);
        return;
    }
    if (!ZNI_RegainRenderer()) return;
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
        ZNI_FreeFontGpuBlocks(font);
        ZNI_UnlockPixelFlag(&font->locked);
    }
}
