// Direct3D 8 renderer: the renderer object, device creation, the frame (begin, present and
// recovery of a lost device), clears, transforms and the projection, the default render
// states, the display-mode queries and shutdown.
#include "render/render_d3d8.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "render/render_start.h"
#include "sys/win32/win32_window.h"

namespace {

// Vertex layout: position, diffuse colour and one texture coordinate set, installed as the
// fixed-function vertex shader.
constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Engine matrices carry the translation in elements 3, 7 and 11; the device wants rows.
D3DMATRIX Transposed(const float m[16]) {
    D3DMATRIX out;
    MatrixTranspose(&out.m[0][0], m);
    return out;
}

// The view matrix; the whole camera lives in the projection.
D3DMATRIX Identity() {
    D3DMATRIX out = {};
    for (int i = 0; i < 4; ++i) out.m[i][i] = 1.0f;
    return out;
}

}  // namespace

// ------------------------------------------------------------------ object

RendImpD3D8::RendImpD3D8() = default;

RendImpD3D8::~RendImpD3D8() {
    // Frees only the string built by GetResolutionList. Device objects are released in Shutdown.
    std::free(resolution_list_);
}

// Size of the current target's texture, or of the screen; the projection is rebuilt from it.
void RendImpD3D8::CurrentSize(int32_t* width, int32_t* height) const {
    if (current_target_) {
        *width = current_target_->hw.texture_width;
        *height = current_target_->hw.texture_height;
    } else {
        *width = zn_screen.width;
        *height = zn_screen.height;
    }
}

void RendImpD3D8::GetPixelCenterOffset(float out[2]) {
    // This half pixel matches the 0.5 that SetOrthoProjection adds.
    out[0] = 0.5f;
    out[1] = 0.5f;
}

int32_t RendImpD3D8::GetMaxTextureSize() {
    // Capabilities are read at the end of Initialize; without a device the answer is 0. The
    // smaller of the two texture limits is used.
    if (!d3d_ || !device_) return 0;
    DWORD size =
        caps_.MaxTextureWidth < caps_.MaxTextureHeight ? caps_.MaxTextureWidth : caps_.MaxTextureHeight;
    return static_cast<int32_t>(size);
}

int32_t RendImpD3D8::GetLargestRenderTargetSize() {
    if (device_) return GetMaxTextureSize();
    // Asked before the device exists (resolution choice): a Direct3D object of our own, released
    // at once, so the question leaves nothing alive that only Shutdown would free.
    IDirect3D8* d3d = d3d_ ? d3d_ : Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return 0;
    D3DCAPS8 caps;
    const bool answered = d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps) == D3D_OK;
    // The object is released only when it was created here; an existing d3d_ stays.
    if (d3d != d3d_) d3d->Release();
    if (!answered) return 0;
    DWORD size = caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth : caps.MaxTextureHeight;
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

// ------------------------------------------------------------------ display modes

bool RendImpD3D8::EnsureDirect3D() {
    // Created on first need and kept until Shutdown.
    if (!d3d_) d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    return d3d_ != nullptr;
}

bool RendImpD3D8::IsResolutionSupported(int32_t width, int32_t height) {
    if (!EnsureDirect3D()) return false;
    ZNI_DrawLog(ZN_LOG_INFO, "Listing %d modes.",
                static_cast<int>(d3d_->GetAdapterModeCount(D3DADAPTER_DEFAULT)));
    bool found = false;
    // found keeps the latest comparison; the callback answers false as soon as a size matches.
    ForEachAcceptedMode([&](int32_t w, int32_t h) {
        ZNI_DrawLog(ZN_LOG_INFO, "Res %dx%d", w, h);
        found = w == width && h == height;
        return !found;
    });
    return found;
}

const char* RendImpD3D8::GetResolutionList() {
    if (!EnsureDirect3D()) return nullptr;
    std::vector<int64_t> pairs;
    ForEachAcceptedMode([&](int32_t w, int32_t h) {
        // Width goes in the high 32 bits and height in the low 32 bits, so each size is one
        // comparable key. For example, 800x600 becomes (800 << 32) | 600, and a repeated size is
        // skipped.
        int64_t key = (static_cast<int64_t>(w) << 32) | static_cast<uint32_t>(h);
        for (int64_t pair : pairs)
            if (pair == key) return true;
        pairs.push_back(key);
        return true;
    });
    // Each call frees the previous list, so a pointer returned earlier no longer holds.
    std::free(resolution_list_);
    resolution_list_ = nullptr;
    if (pairs.empty()) return nullptr;
    // Two 10-digit numbers, "x" and "," per pair.
    size_t size = pairs.size() * 24 + 1;
    resolution_list_ = static_cast<char*>(std::malloc(size));
    if (!resolution_list_) return nullptr;
    size_t used = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        // A comma precedes every pair but the first, giving for example "640x480,800x600".
        used += static_cast<size_t>(std::snprintf(resolution_list_ + used, size - used, "%s%dx%d",
                                                  i ? "," : "", static_cast<int>(pairs[i] >> 32),
                                                  static_cast<int>(static_cast<uint32_t>(pairs[i]))));
    }
    return resolution_list_;
}

// ------------------------------------------------------------------ start and shutdown

bool RendImpD3D8::Initialize(znInterface* engine, znCoreState* state, znParameters* video_mode) {
    // These are reset before anything can fail, so a failed start leaves ready_ false.
    caps_ = D3DCAPS8{};
    ready_ = false;
    clip_empty_ = false;
    engine_ = engine;
    state_ = ZNI_RenderGroups(state);
    shared_ = ZNI_SharedGroups(state);
    video_mode_ = video_mode;
    // Workers read the switch while they build atlases: written only when it changes.
    if (state_->use_atlases != 1) state_->use_atlases = 1;

    if (!EnsureDirect3D()) return false;

    znProgram* program = shared_->program;
    if (program && program->Event) {
        znEvent event = {};
        event.type = ZN_EVENT_MESSAGE;
        event.message.name = ZN_MESSAGE_RESOLUTION_CHANGE;
        event.message.engine = engine;
        // A nonzero answer to the resolution-change message replaces the requested mode with the
        // program's own parameters.
        if (program->Event(event) != 0) {
            video_mode->width = program->parameters.width;
            video_mode->height = program->parameters.height;
            video_mode->windowed = program->parameters.windowed;
        }
    }

    D3DPRESENT_PARAMETERS params = {};
    // In windowed mode a zero size lets Direct3D take the window's client size.
    params.BackBufferWidth = video_mode->windowed ? 0 : static_cast<UINT>(video_mode->width);
    params.BackBufferHeight = video_mode->windowed ? 0 : static_cast<UINT>(video_mode->height);
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = shared_->window;
    params.Windowed = video_mode->windowed;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    params.Flags = 0;
    params.FullScreen_RefreshRateInHz = 0;
    params.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    // Kept for Reset after a lost device.
    present_params_ = params;

    if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, shared_->window,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device_))) {
        device_ = nullptr;
        ZNI_DrawLog(ZN_LOG_ERROR, "Direct3D8: Unable to CreateDevice.");
        return false;
    }
    ZNI_DrawLog(ZN_LOG_SYSTEM, "Direct3D8 initialization ok.");
    // ready_ is set before the default states, because SetDefaultRenderStates returns early while
    // it is false.
    ready_ = true;
    SetDefaultRenderStates();

    zn_screen.width = video_mode->width;
    zn_screen.height = video_mode->height;
    SetOrthoProjection(zn_screen.width, zn_screen.height, 0, 0);

    // These references are held so a target switch can return to the screen; a lost device or
    // Shutdown releases them.
    device_->GetRenderTarget(&back_buffer_);
    device_->GetDepthStencilSurface(&depth_surface_);
    device_->GetDeviceCaps(&caps_);

    SetFocus(shared_->window);
    SetForegroundWindow(shared_->window);
    return true;
}

void RendImpD3D8::Shutdown() {
    ZNI_DrawLog(ZN_LOG_INFO, "RendImpD3D8::Shutdown..");
    // The surfaces are released only while ready; after a failed reset EndFrame has already
    // released them.
    if (ready_) {
        ULONG count = 0;
        if (back_buffer_) count = back_buffer_->Release();
        back_buffer_ = nullptr;
        if (depth_surface_) count = depth_surface_->Release();
        depth_surface_ = nullptr;
        if (count != 0)
            ZNI_DrawLog(ZN_LOG_ERROR, "D3D8 RT Surface reference count %d on shutdown. Should be zero.",
                        static_cast<int>(count));
    }
    ready_ = false;
    // The target's texture goes with the device; a later start begins on the screen.
    current_target_ = nullptr;
    if (device_) {
        ULONG count = device_->Release();
        device_ = nullptr;
        if (count != 0)
            ZNI_DrawLog(ZN_LOG_ERROR, "D3D8 pd3dDevice reference count %d on shutdown. Should be zero.",
                        static_cast<int>(count));
    }
    if (d3d_) {
        ULONG count = d3d_->Release();
        d3d_ = nullptr;
        if (count != 0)
            ZNI_DrawLog(ZN_LOG_ERROR, "D3D8 pD3D reference count %d on shutdown. Should be zero.",
                        static_cast<int>(count));
    }
}

void RendImpD3D8::SetDefaultRenderStates() {
    if (!ready_ || !device_) return;
    // The last modes are set to -1 so the calls below find no earlier value and send the modes to
    // the device.
    state_->last_blend_mode = -1;
    SetBlendMode(0);
    state_->last_texture_filter = -1;
    SetTextureFilter(1);

    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Depth test and write come from the members, so a reset restores whatever was last asked for.
    device_->SetRenderState(D3DRS_ZENABLE, depth_test_);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, depth_write_);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAREF, 1);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);

    // All three stages read coordinate set 0, the only set the vertex format carries.
    for (DWORD stage = 0; stage < 3; ++stage) device_->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    SetPlainStages();

    device_->SetVertexShader(kVertexFormat);
}

// ------------------------------------------------------------------ projection and transforms

void RendImpD3D8::SetOrthoProjection(int32_t width, int32_t height, int32_t x, int32_t y) {
    float perspective[16];
    float ortho[16];
    float projection[16];
    // The perspective comes from the stored near, distance and far values and is multiplied by the
    // orthographic matrix.
    MatrixPerspective(perspective, distance_, near_, far_);
    // The half pixel puts pixel edges on Direct3D's integer pixel centres.
    MatrixOrthographic(ortho, static_cast<float>(width), static_cast<float>(height),
                       static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    MatrixMultiply(projection, perspective, ortho);
    SetProjectionTransform(projection);
}

void RendImpD3D8::SetWorldTransform(const float m[16]) {
    if (!ready_ || !device_) return;
    // The flush keeps quads batched before the change under the old world matrix.
    FlushBatch();
    D3DMATRIX world = Transposed(m);
    device_->SetTransform(D3DTS_WORLD, &world);
}

void RendImpD3D8::SetProjectionTransform(const float m[16]) {
    if (!ready_ || !device_) return;
    D3DMATRIX projection = Transposed(m);
    D3DMATRIX view = Identity();
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetTransform(D3DTS_VIEW, &view);
}

void RendImpD3D8::SetProjectionParameters(float near_z, float distance, float far_z) {
    // The values are stored even without a device, so the next BeginFrame or start builds the
    // projection from them.
    near_ = near_z;
    distance_ = distance;
    far_ = far_z;
    if (!ready_ || !device_) return;
    int32_t w, h;
    CurrentSize(&w, &h);
    SetOrthoProjection(w, h, 0, 0);
}

// ------------------------------------------------------------------ frame

void RendImpD3D8::BeginFrame(int32_t) {
    if (!device_ || !ready_) return;
    int32_t w, h;
    CurrentSize(&w, &h);
    // The projection is rebuilt each frame from the current target or screen size; the argument is
    // not used.
    SetOrthoProjection(w, h, 0, 0);
}

void RendImpD3D8::EndFrame() {
    // Pending quads are flushed before Present so they reach this frame.
    FlushBatch();
    if (!device_) return;
    if (SUCCEEDED(device_->Present(nullptr, nullptr, nullptr, nullptr))) return;
    // A device that is still lost is asked again next frame; drawing goes on to no effect.
    if (device_->TestCooperativeLevel() != D3DERR_DEVICENOTRESET) return;

    if (ready_) ZNI_DrawLog(ZN_LOG_SYSTEM, "D3D Device lost. Not rendering until properly reset.");
    ready_ = false;
    // Back to the screen first: the target's texture is released below, and the engine's
    // render-target record must not keep naming it.
    if (current_target_ && back_buffer_) device_->SetRenderTarget(back_buffer_, depth_surface_);
    current_target_ = nullptr;
    clip_empty_ = false;
    if (back_buffer_) back_buffer_->Release();
    back_buffer_ = nullptr;
    if (depth_surface_) depth_surface_->Release();
    depth_surface_ = nullptr;
    // Direct3D 8 Reset fails while video-memory resources remain, so the target textures are
    // released before it.
    ReleaseRenderTargetTextures();

    D3DPRESENT_PARAMETERS params = present_params_;
    // If the reset fails, ready_ stays false with the surfaces released. The next frame tries
    // again after a 50 ms sleep.
    if (FAILED(device_->Reset(&params))) {
        ZNI_CallEngine(engine_, &znInterface::Sleep, 50);
        return;
    }
    ZNI_DrawLog(ZN_LOG_SYSTEM, "D3D Device reset..");
    ready_ = true;
    SetDefaultRenderStates();
    device_->GetRenderTarget(&back_buffer_);
    device_->GetDepthStencilSurface(&depth_surface_);
    // Order after a reset: default states, surfaces, projection, then the engine switched to the
    // screen, and only then the targets rebuilt.
    RestoreProjection();
    ZNI_RenderTargetLostToScreen();
    RegenerateRenderTargets();
    ZNI_DrawLog(ZN_LOG_SYSTEM, "D3D Device reset ok.");
}

uint32_t RendImpD3D8::ClearColor(float r, float g, float b) {
    // Colour packed as ARGB with alpha forced to 255: (1, 0, 0) gives 0xFFFF0000.
    return 0xFF000000u | static_cast<uint32_t>(ZNI_ColorByte(r)) << 16 |
           static_cast<uint32_t>(ZNI_ColorByte(g)) << 8 | ZNI_ColorByte(b);
}

void RendImpD3D8::Clear(float r, float g, float b) {
    if (!Drawable()) return;
    FlushBatch();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, ClearColor(r, g, b), 1.0f, 0);
}

void RendImpD3D8::ClearDepth(float z) {
    if (!Drawable()) return;
    FlushBatch();
    // Only the depth buffer is cleared, to z; the colour argument has no effect.
    device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, z, 0);
}
