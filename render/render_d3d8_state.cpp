// Direct3D 8 renderer: blend modes, texture filters, depth and culling, clipping through the
// viewport, texture binding, the two drawing paths, the fixed-function shaders and the
// renderer's extension answer.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_d3d8.h"
#include "render/render_internal.h"
#include "render/render_start.h"

// ------------------------------------------------------------------ blend and filter

void RendImpD3D8::SetBlendMode(int32_t mode) {
    // The mode is cached in state_->last_blend_mode, so a repeat of the current mode costs
    // nothing; the device must stay in the state that cache describes.
    if (!ready_ || !device_ || mode == state_->last_blend_mode) return;
    // Any pending batch is flushed first, so work queued under the old mode is drawn with it.
    FlushBatch();
    struct Factors {
        DWORD source;
        DWORD dest;
    };
    // Indexed by mode. Entry 2 is never read, because mode 2 only switches alpha blending off.
    static const Factors kFactors[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},   // 0 alpha
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE},           // 1 additive
        {0, 0},                                      // 2 blending off
        {D3DBLEND_DESTCOLOR, D3DBLEND_INVSRCALPHA},  // 3 multiply
        {D3DBLEND_DESTCOLOR, D3DBLEND_SRCALPHA},     // 4 multiply and add
    };
    // Mode 2 keeps whatever factors were set before it, so returning to blending restores the new
    // mode's factors. A value outside 0..4 sets no factors but is still recorded as the last mode.
    if (mode >= 0 && mode <= 4 && mode != 2) {
        device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device_->SetRenderState(D3DRS_SRCBLEND, kFactors[mode].source);
        device_->SetRenderState(D3DRS_DESTBLEND, kFactors[mode].dest);
    }
    // Blending is switched only on a change into or out of mode 2. Moving from 0 to 2 disables it;
    // moving from 2 to 3 enables it with DESTCOLOR and INVSRCALPHA.
    const int32_t previous = state_->last_blend_mode;
    if (previous == 2 && mode != 2) device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    if (previous != 2 && mode == 2) device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    state_->last_blend_mode = mode;
}

void RendImpD3D8::SetTextureFilter(int32_t mode) {
    if (!ready_ || !device_ || mode == state_->last_texture_filter) return;
    FlushBatch();
    // Only 0 (point) and 1 (linear) touch stage 0. Any other value is recorded but leaves the
    // previous filter in place.
    if (mode == 0 || mode == 1) {
        DWORD filter = mode == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        device_->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        device_->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    }
    state_->last_texture_filter = mode;
}

// ------------------------------------------------------------------ depth and culling

// Not recorded in the renderer: a device reset turns depth test and writes off again.
void RendImpD3D8::SetDepthTest(bool on) {
    if (device_) device_->SetRenderState(D3DRS_ZENABLE, on ? TRUE : FALSE);
}

void RendImpD3D8::SetDepthWrite(bool on) {
    if (device_) device_->SetRenderState(D3DRS_ZWRITEENABLE, on ? TRUE : FALSE);
}

void RendImpD3D8::SetCullMode(int32_t mode) {
    // The table order is 0 none, 1 clockwise, 2 counter-clockwise. Any other mode is ignored.
    static const DWORD kCull[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
    if (device_ && mode >= 0 && mode <= 2) device_->SetRenderState(D3DRS_CULLMODE, kCull[mode]);
}

// ------------------------------------------------------------------ clipping

void RendImpD3D8::ResetClipRect() {
    FlushBatch();
    // The flag is cleared even with no device, so draws are allowed again once one exists.
    clip_empty_ = false;
    if (!device_) return;
    int32_t w, h;
    CurrentSize(&w, &h);
    // The viewport covers the whole current target, its bitmap texture or else the screen, with
    // depth range 0..1.
    D3DVIEWPORT8 viewport = {0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0.0f, 1.0f};
    if (FAILED(device_->SetViewport(&viewport))) return;
    if (ready_) SetOrthoProjection(w, h, 0, 0);
}

// Clamps against the current target (its texture, else the screen), so a bitmap larger than
// the screen clips correctly. A rectangle with no area left draws and clears nothing.
bool RendImpD3D8::SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    FlushBatch();
    int32_t surface_w, surface_h;
    CurrentSize(&surface_w, &surface_h);
    // A rectangle that starts at or before the origin and is at least the surface's size becomes a
    // reset and returns true. Every other path returns false, even when the viewport was set.
    if (x <= 0 && y <= 0 && w >= surface_w && h >= surface_h) {
        ResetClipRect();
        return true;
    }
    if (!ready_ || !device_) return false;
    // Worked example on a 640x480 surface: (600, 20, 100, 500) gives x 600, y 20, w 40 and h 460.
    if (x < 0) x = 0;
    if (x > surface_w) x = surface_w;
    if (y < 0) y = 0;
    if (y > surface_h) y = surface_h;
    // The sum is taken in 64 bits, so a huge w or h cannot overflow int32 and skip the clamp.
    if (static_cast<int64_t>(x) + w > surface_w) w = surface_w - x;
    if (static_cast<int64_t>(y) + h > surface_h) h = surface_h - y;
    // clip_empty_ makes Drawable false, so every draw is skipped. The previous viewport stays on
    // the device.
    if (w <= 0 || h <= 0) {
        clip_empty_ = true;
        return false;
    }
    D3DVIEWPORT8 viewport = {static_cast<DWORD>(x),
                             static_cast<DWORD>(y),
                             static_cast<DWORD>(w),
                             static_cast<DWORD>(h),
                             0.0f,
                             1.0f};
    // If SetViewport fails, clip_empty_ and the projection keep their previous values.
    if (SUCCEEDED(device_->SetViewport(&viewport))) {
        clip_empty_ = false;
        SetOrthoProjection(w, h, x, y);
    }
    return false;
}

// ------------------------------------------------------------------ textures and drawing

void RendImpD3D8::SetTexture(int32_t stage, void* texture) {
    // The pointer is taken as the texture type that uploads and render targets store in
    // hw.texture. A null pointer unbinds the stage.
    if (device_) device_->SetTexture(static_cast<DWORD>(stage), static_cast<IDirect3DTexture8*>(texture));
}

// The device drops every triangle with an index outside the vertex count.
void RendImpD3D8::DrawIndexedTriangles(const znVertex* vertices, int32_t vertex_count,
                                       const uint16_t* indices, int32_t index_count) {
    // Only whole triangles are drawn: 8 indices give 2 triangles, and the last 2 indices are
    // ignored.
    if (!Drawable() || !vertices || !indices || vertex_count <= 0 || index_count < 3) return;
    FlushBatch();
    // Each draw opens and closes its own scene. If BeginScene fails, the draw is dropped without a
    // log.
    if (FAILED(device_->BeginScene())) return;
    NoteDraw(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertex_count),
                                             static_cast<UINT>(index_count / 3), indices, D3DFMT_INDEX16,
                                             vertices, sizeof(znVertex)));
    device_->EndScene();
}

void RendImpD3D8::NoteDraw(HRESULT result) {
    // Any other result, including other failures, clears the flag, so the next out-of-memory draw
    // logs again.
    const bool lost = result == D3DERR_OUTOFVIDEOMEMORY;
    if (lost && !draws_lost_)
        ZNI_DrawLog(ZN_LOG_ERROR, "Direct3D8: out of vertex memory, draws are lost until it is found again.");
    draws_lost_ = lost;
}

void RendImpD3D8::DrawLine(const znVertex* a, const znVertex* b) {
    if (!Drawable() || !a || !b) return;
    // The stage 0 binding stays cleared after the line, so a later textured draw must bind its
    // texture again.
    SetTexture(0, nullptr);
    // DrawPrimitiveUP reads vertices that lie next to each other at a stride of sizeof(znVertex),
    // but a and b may be anywhere in memory.
    znVertex pair[2] = {*a, *b};
    if (FAILED(device_->BeginScene())) return;
    // A one-primitive line strip uses exactly the two copied vertices.
    NoteDraw(device_->DrawPrimitiveUP(D3DPT_LINESTRIP, 1, pair, sizeof(znVertex)));
    device_->EndScene();
}

// ------------------------------------------------------------------ shaders

// Stage 0 modulates texture and vertex colour; stage 1 ends the chain.
void RendImpD3D8::SetPlainStages() {
    // device_ is not checked here, so callers must check it first, as SetShader does.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void RendImpD3D8::SetShader(znShader* shader) {
    if (!ready_ || !device_ || !shader) return;
    FlushBatch();
    // Each shader change puts the blend mode back to 0 through the engine's own entry point. Kinds
    // other than 0 and 1 change nothing else.
    ZNI_CallEngine(engine_, &znInterface::SetBlendMode, 0);
    if (shader->kind == 0) {
        SetPlainStages();
    } else if (shader->kind == 1) {
        // Stage 0 lights the normal map with the light in the texture factor; stage 1
        // multiplies by the colour texture.
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // The light is the texture factor. It is set only in ApplyShaderLight, so until that runs
        // this stage uses whatever factor was last packed.
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
        // Stage 1 multiplies the lit result by the texture bound at stage 1. Its alpha is that
        // texture's alpha times the vertex alpha.
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // Disabling stage 2 ends the chain after two stages.
        device_->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device_->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// A null shader or value from the program is ignored.
void RendImpD3D8::SetShaderParameter(znShader* shader, int32_t index, const float* value) {
    if (!shader || !value) return;
    // The flag is cleared before the index check, so even an out-of-range index makes the next
    // draw push the light again.
    shader->applied = 0;
    if (index < 0 || index >= ZN_SHADER_PARAMETERS) return;
    shader->parameters[index] = *value;
}

uint32_t RendImpD3D8::PackVectorAsColor(float x, float y, float z) {
    // Added, not masked: a component outside 0..255 spills into its neighbour.
    uint32_t r = static_cast<uint32_t>(ZNI_FloatToInt(x * 127.0f + 128.0f));
    uint32_t g = static_cast<uint32_t>(ZNI_FloatToInt(y * 127.0f + 128.0f));
    uint32_t b = static_cast<uint32_t>(ZNI_FloatToInt(z * 127.0f + 128.0f));
    return 0xFF000000u + r * 65536u + g * 256u + b;
}

void RendImpD3D8::ApplyShaderLight(znShader* shader) {
    // Only kind 1 changes the device. Parameters 0..2 are taken as the light vector.
    if (!ready_ || !device_ || !shader || shader->applied != 0) return;
    FlushBatch();
    if (shader->kind == 1)
        device_->SetRenderState(
            D3DRS_TEXTUREFACTOR,
            PackVectorAsColor(shader->parameters[0], shader->parameters[1], shader->parameters[2]));
}

// Draws with whatever the shader's stages have bound; the bitmap is not used here.
void RendImpD3D8::DrawShaderQuad(znBitmap*, const znVertex quad[4]) {
    // The shader comes from the render state's current shader, not from the bitmap argument.
    znShader* shader = state_ ? state_->current_shader : nullptr;
    if (!Drawable() || !shader || !quad) return;
    if (shader->applied == 0) ApplyShaderLight(shader);
    if (FAILED(device_->BeginScene())) return;
    // A two-triangle strip uses vertices 0,1,2 and then 1,2,3, so vertex 3 must be the corner
    // opposite vertex 0.
    NoteDraw(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(znVertex)));
    device_->EndScene();
}

// ------------------------------------------------------------------ extension answer

const char* RendImpD3D8::CallExtension(const char* name, const char* arg) {
    // Only the exact name "Display" with the argument "GetResolutions" is answered. Anything else,
    // or no Direct3D object, returns null.
    if (!name || !arg || std::strcmp(name, "Display") != 0 || std::strcmp(arg, "GetResolutions") != 0 ||
        !d3d_)
        return nullptr;
    // The answer is rebuilt in the renderer's own buffer on each call, so the returned pointer's
    // text changes on the next call.
    std::memset(extension_answer_, 0, sizeof(extension_answer_));
    int32_t previous_w = -1, previous_h = -1;
    ForEachAcceptedMode([&](int32_t w, int32_t h) {
        // The same size listed in several formats is usually adjacent, so it is skipped before the
        // slower substring search of the whole answer.
        if (w == previous_w && h == previous_h) return true;
        previous_w = w;
        previous_h = h;
        char text[32];
        std::snprintf(text, sizeof(text), "%dx%d", w, h);
        if (std::strstr(extension_answer_, text)) return true;
        size_t used = std::strlen(extension_answer_);
        // The 2 leaves room for the comma and the terminator. With 1014 characters used, an
        // 8-character size just fits in 1024; with 1016 used, enumeration stops.
        if (used + std::strlen(text) + 2 > sizeof(extension_answer_)) return false;
        if (used) std::strcat(extension_answer_, ",");
        std::strcat(extension_answer_, text);
        return true;
    });
    return extension_answer_;
}
