// Direct3D 8 renderer: bitmap textures, render targets, readback of rendered pixels, and the
// render targets' passage through a device reset. Uploaded bitmaps live in managed textures
// that survive a reset; render targets live in default-pool textures that are released
// before a reset and made again after it, and the program is told to redraw them.
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "render/draw_internal.h"
#include "render/render_d3d8.h"
#include "render/render_internal.h"
#include "render/render_packer.h"
#include "render/render_start.h"

namespace {

IDirect3DTexture8* TextureOf(const znBitmapHardwareData& hw) {
    // Uploaded bitmaps and render targets both keep this texture type in hw.texture.
    return static_cast<IDirect3DTexture8*>(hw.texture);
}

bool IsRenderTarget(const znBitmap* b) {
    // The kind is read from the bitmap's flag, not from the texture itself.
    return (ZNI_LoadBitmapFlags(b) & ZN_BITMAP_RENDER_TARGET) != 0;
}

// A texture is reused only when it is of the wanted kind and exactly the wanted size: the
// packer writes rows of its own size, a render-target level cannot be locked, and a managed
// texture cannot be a target.
bool Reusable(const znBitmap* b, bool render_target, int32_t width, int32_t height) {
    // A texture counts only when loaded is set and the pointer is non-null. A render target is
    // never reused by an upload, and an upload texture never by a target.
    return b->hw.loaded && b->hw.texture && IsRenderTarget(b) == render_target &&
           b->hw.texture_width == width && b->hw.texture_height == height;
}

void SendRenderTargetLost(znProgram* program, znBitmap* bitmap) {
    // With no program or no Event handler, the loss is only logged by the caller.
    if (!program || !program->Event) return;
    znEvent event = {};
    event.type = ZN_EVENT_RENDER_TARGET_LOST;
    event.render_target.bitmap = bitmap;
    program->Event(event);
}

}  // namespace

// ------------------------------------------------------------------ uploads

bool RendImpD3D8::UploadBitmap(znBitmap* bitmap) {
    if (!ready_ || !device_ || !bitmap) return false;
    BitmapTexturePacker packer;
    // The packer decides the texture size that the reuse check and creation both use.
    BitmapPacker::BeginPacking(bitmap, &packer);

    const bool reuse = Reusable(bitmap, false, packer.target_width, packer.target_height);
    IDirect3DTexture8* texture = reuse ? TextureOf(bitmap->hw) : nullptr;
    // The texture has one level in A8R8G8B8.
    if (!reuse && FAILED(device_->CreateTexture(static_cast<UINT>(packer.target_width),
                                                static_cast<UINT>(packer.target_height), 1, 0,
                                                D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) {
        ZNI_DrawLog(ZN_LOG_ERROR, "Unable to Create D3D8 Texture.");
        return false;
    }
    // Only a texture made in this call is released. A reused texture stays owned by the bitmap.
    auto fail = [&]() {
        if (!reuse) texture->Release();
        return false;
    };
    IDirect3DSurface8* level = nullptr;
    if (FAILED(texture->GetSurfaceLevel(0, &level))) {
        ZNI_DrawLog(ZN_LOG_ERROR, "Unable to GetSurfaceLevel for D3D8 Texture.");
        return fail();
    }
    D3DLOCKED_RECT locked = {};
    // The whole level is locked for overwriting. The packer writes through locked.Pitch, which may
    // exceed the row's width * 4.
    if (FAILED(level->LockRect(&locked, nullptr, D3DLOCK_DISCARD))) {
        ZNI_DrawLog(ZN_LOG_ERROR, "Unable to lock surface.");
        level->Release();
        return fail();
    }
    BitmapPacker::PackPixels(static_cast<uint8_t*>(locked.pBits), locked.Pitch, &packer);
    BitmapPacker::EndPacking(&packer);
    level->UnlockRect();
    level->Release();

    // Only now is the old texture of another kind or size given up.
    if (!reuse) FreeBitmapTexture(&bitmap->hw);
    // Clearing the flag makes Reusable and the reset walk treat the bitmap as an uploaded texture
    // from now on.
    ZNI_SetBitmapFlag(bitmap, ZN_BITMAP_RENDER_TARGET, false);
    bitmap->hw.texture = texture;
    bitmap->hw.loaded = 1;
    return true;
}

void RendImpD3D8::FreeBitmapTexture(znBitmapHardwareData* hw) {
    // Clearing loaded and the pointer makes a second call a no-op.
    if (!hw || !hw->texture || hw->loaded != 1) return;
    hw->loaded = 0;
    // Release returns the references that remain, and the log fires when more than one is left.
    ULONG count = TextureOf(*hw)->Release();
    if (count > 1)
        ZNI_DrawLog(ZN_LOG_ERROR, "D3D8 texture %dx%d still has %d references after its release.",
                    static_cast<int>(hw->texture_width), static_cast<int>(hw->texture_height),
                    static_cast<int>(count));
    hw->texture = nullptr;
}

// ------------------------------------------------------------------ render targets

bool RendImpD3D8::CreateRenderTargetTexture(znBitmap* bitmap) {
    if (!ready_ || !device_ || !bitmap) return false;
    const int32_t width = ZNR_NextPow2(bitmap->pixel_width);
    const int32_t height = ZNR_NextPow2(bitmap->pixel_height);
    IDirect3DTexture8* texture = nullptr;
    if (Reusable(bitmap, true, width, height)) {
        texture = TextureOf(bitmap->hw);
    } else {
        // The new texture is made before the old one is freed, so on failure the bitmap keeps its
        // old texture.
        if (FAILED(device_->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                          D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                          &texture))) {
            ZNI_DrawLog(ZN_LOG_ERROR, "Unable to Create D3D8 Texture.");
            return false;
        }
        FreeBitmapTexture(&bitmap->hw);
    }
    // The image sits at the top-left of the texture. With pixel_width 300 and a texture 512 wide,
    // u_max is 300/512, about 0.586.
    ZNI_SetBitmapFlag(bitmap, ZN_BITMAP_RENDER_TARGET, true);
    bitmap->hw.u_min = 0.0f;
    bitmap->hw.v_min = 0.0f;
    bitmap->hw.texture_width = width;
    bitmap->hw.texture_height = height;
    bitmap->hw.texture = texture;
    bitmap->hw.loaded = 1;
    bitmap->hw.u_max = static_cast<float>(bitmap->pixel_width) / static_cast<float>(width);
    bitmap->hw.v_max = static_cast<float>(bitmap->pixel_height) / static_cast<float>(height);
    return true;
}

bool RendImpD3D8::SetRenderTarget(znBitmap* bitmap) {
    if (!ready_ || !device_) return false;
    // A null bitmap, or one with no loaded texture, selects the screen.
    if (bitmap && bitmap->hw.loaded && bitmap->hw.texture) {
        IDirect3DSurface8* level = nullptr;
        if (FAILED(TextureOf(bitmap->hw)->GetSurfaceLevel(0, &level))) {
            // On any failure drawing falls back to the screen, and false is returned.
            SetRenderTarget(nullptr);
            return false;
        }
        // Drawing into a bitmap has no depth buffer.
        if (FAILED(device_->SetRenderTarget(level, nullptr))) {
            level->Release();
            SetRenderTarget(nullptr);
            return false;
        }
        current_target_ = bitmap;
        clip_empty_ = false;
        // The reference GetSurfaceLevel added is released on the success path too.
        level->Release();
        // The projection spans the whole texture, not just the bitmap's pixel area.
        SetOrthoProjection(bitmap->hw.texture_width, bitmap->hw.texture_height, 0, 0);
        return true;
    }
    SetOrthoProjection(zn_screen.width, zn_screen.height, 0, 0);
    // The screen gets its depth surface back, which bitmap targets lack.
    if (FAILED(device_->SetRenderTarget(back_buffer_, depth_surface_))) return false;
    current_target_ = nullptr;
    clip_empty_ = false;
    return true;
}

bool RendImpD3D8::CopyRenderTargetToBitmapPixels(znBitmap* bitmap) {
    if (!ready_ || !device_ || !bitmap || !IsRenderTarget(bitmap) || !bitmap->hw.loaded ||
        !bitmap->hw.texture)
        return false;
    auto popup = [&](const char* text) { ZNI_DrawPopup(ZN_POPUP_WARNING, "%s", text); };
    IDirect3DSurface8* level = nullptr;
    if (FAILED(TextureOf(bitmap->hw)->GetSurfaceLevel(0, &level))) {
        popup("Failed to GetSurfaceLevel.");
        return false;
    }
    const int32_t tw = bitmap->hw.texture_width;
    const int32_t th = bitmap->hw.texture_height;
    IDirect3DSurface8* image = nullptr;
    // The level cannot be locked, so it is copied into a lockable image surface of the same size
    // and format, which is then read.
    if (FAILED(device_->CreateImageSurface(static_cast<UINT>(tw), static_cast<UINT>(th), D3DFMT_X8R8G8B8,
                                           &image))) {
        popup("Failed to CreateImageSurface.");
        level->Release();
        return false;
    }
    if (FAILED(device_->CopyRects(level, nullptr, 0, image, nullptr))) {
        popup("Failed to CopyRects.");
        image->Release();
        level->Release();
        return false;
    }
    D3DLOCKED_RECT locked = {};
    // If the lock fails, no pixels are copied, yet the function still returns true.
    if (SUCCEEDED(image->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        // A pixel buffer of another size is freed and made again at width x height.
        if (bitmap->pixels &&
            (bitmap->pixel_width != bitmap->width || bitmap->pixel_height != bitmap->height))
            ZNI_FreeImagePixels(bitmap);
        if (!bitmap->pixels) ZNI_AllocateImagePixels(bitmap, bitmap->width, bitmap->height);

        // Worked example: a 512-wide texture with u_min 0 and u_max 300/512 gives x0 0, x1 300 and
        // w 300.
        int32_t x0 = static_cast<int32_t>(static_cast<float>(tw) * bitmap->hw.u_min);
        int32_t y0 = static_cast<int32_t>(static_cast<float>(th) * bitmap->hw.v_min);
        int32_t x1 = static_cast<int32_t>(static_cast<float>(tw) * bitmap->hw.u_max);
        int32_t y1 = static_cast<int32_t>(static_cast<float>(th) * bitmap->hw.v_max);
        int32_t w = x1 - x0;
        int32_t h = y1 - y0;
        if (w > bitmap->width || h > bitmap->height) {
            ZNI_DrawPopup(ZN_POPUP_WARNING,
                          "CopyRenderTargetToBitmapPixels surface dimension %dx%d is bigger "
                          "than bitmap %dx%d.",
                          w, h, bitmap->width, bitmap->height);
            if (w > bitmap->width) w = bitmap->width;
            if (h > bitmap->height) h = bitmap->height;
        }
        // Stay inside the texture whatever the rectangle says.
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (w > tw - x0) w = tw - x0;
        if (h > th - y0) h = th - y0;
        if (bitmap->pixels && w > 0 && h > 0) {
            const uint8_t* source = static_cast<const uint8_t*>(locked.pBits);
            // Each pixel is 4 bytes. Destination rows are width * 4 bytes apart, while source rows
            // are locked.Pitch apart.
            for (int32_t r = 0; r < h; ++r)
                std::memcpy(bitmap->pixels + static_cast<size_t>(r) * bitmap->width * 4,
                            source + static_cast<size_t>(y0 + r) * locked.Pitch + x0 * 4,
                            static_cast<size_t>(w) * 4);
        }
        image->UnlockRect();
    }
    image->Release();
    level->Release();
    return true;
}

// ------------------------------------------------------------------ device reset

void RendImpD3D8::ReleaseRenderTargetTextures() {
    // Entries with no name are skipped.
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        // The render-target flag stays set, so RegenerateRenderTargets can find these bitmaps
        // after the reset.
        if (b->name && IsRenderTarget(b) && b->hw.loaded) FreeBitmapTexture(&b->hw);
    }
}

void RendImpD3D8::RestoreProjection() {
    if (!ready_) return;
    int32_t w, h;
    // The size is the current target's texture, or the screen when there is none.
    CurrentSize(&w, &h);
    SetOrthoProjection(w, h, 0, 0);
}

void RendImpD3D8::RegenerateRenderTargets() {
    ZNI_DrawLog(ZN_LOG_INFO, "Regenerating render targets...");
    // Every target gets its texture before any event is sent, so a program redrawing one target
    // can already draw into the others.
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        // A failed creation is ignored, and that bitmap still gets its event.
        if (b->name && IsRenderTarget(b)) CreateRenderTargetTexture(b);
    }
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        if (!b->name || !IsRenderTarget(b)) continue;
        ZNI_DrawLog(ZN_LOG_INFO, "Regenerating '%s'..", b->name);
        // With no shared state, no event is sent and only the log line remains.
        SendRenderTargetLost(shared_ ? shared_->program : nullptr, b);
    }
}
