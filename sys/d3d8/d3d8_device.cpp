// The Direct3D 8 device: creation and Reset, reference counts, render and stage states,
// transforms, viewport, render targets, clears, Present and the test-driven loss states.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sys/d3d8/d3d8_internal.h"

namespace d3d8 {

namespace {

// How long Present waits for the frame two back. A frame of a software rasteriser on a loaded
// machine takes well under this; a driver that never signals must not stop the frame loop.
constexpr GLuint64 kFrameWaitLimitNs = 5'000'000'000;

// Fills the diagonal of a zeroed matrix; SetCreationDefaults starts world, view and projection
// from it at creation and at each Reset.
D3DMATRIX Identity() {
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// A null driver name counts as headless, like the offscreen and dummy drivers; Setup then leaves
// fullscreen alone and Present flushes instead of swapping.
bool IsHeadlessDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
}

// The blend values form one unbroken run of the enumeration, so a range test covers them; any
// value past D3DBLEND_INVDESTCOLOR is refused.
bool ValidBlend(DWORD v) {
    return v >= D3DBLEND_ZERO && v <= D3DBLEND_INVDESTCOLOR;
}

// Leaves the default framebuffer bound. True as soon as the depth or the stencil attachment is
// present with more than zero bits; Setup then keeps frames out of the window.
bool WindowHasDepthOrStencil(D3D8GL& gl) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLenum attachment : {GL_DEPTH, GL_STENCIL}) {
        GLint type = GL_NONE;
        // The type is asked first, and the bit size only when some object is attached, since a
        // size query has nothing to report on an empty attachment.
        gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_NONE) continue;
        GLint bits = 0;
        gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                               attachment == GL_DEPTH
                                                   ? GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE
                                                   : GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                               &bits);
        if (bits > 0) return true;
    }
    return false;
}

}  // namespace

Device::Device(IDirect3D8* d3d_object, HWND window_handle, SDL_Window* sdl, SDL_GLContext gl_context)
    : d3d(d3d_object),
      window(window_handle),
      sdl_window(sdl),
      sdl_window_id(SDL_GetWindowID(sdl)),
      context(gl_context) {
    // The device holds the Direct3D object for its whole life; the destructor releases it as its
    // last step, and live_objects rises and falls with it.
    d3d->AddRef();
    ++G().live_objects;
    remap.resize(65536);
    remap_stamp.resize(65536);
}

Device::~Device() {
    // Every GL deletion below depends on this result: without the context no GL call is made at
    // all, and only the SDL context itself is deleted.
    const bool current = MakeCurrent();
    // Dropping bindings first lowers each texture's binding count before DestroyTexture runs on
    // the textures that are left.
    DropBindings();
    DropFrameFences();
    // Objects still alive here have no count; they were kept only by bindings.
    std::vector<Texture*> left = textures;
    for (Texture* t : left) DestroyTexture(t);
    delete back_buffer;
    delete depth_surface;
    // DeleteProgram being set shows the GL entry points were loaded (Setup loads them when it is
    // null), so the other delete calls are loaded too.
    if (current && gl.DeleteProgram) {
        for (const Variant& v : variants) gl.DeleteProgram(v.program);
        gl.DeleteShader(vertex_stage);
        gl.DeleteShader(flat_vertex_stage);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteBuffers(1, &vbo);
        gl.DeleteBuffers(1, &ebo);
        gl.DeleteBuffers(1, &quad_ebo);
        gl.DeleteBuffers(1, &piece_ebo);
        gl.DeleteSamplers(kCombinerStages, samplers);
        gl.DeleteFramebuffers(1, &presented_fbo);
        gl.DeleteRenderbuffers(1, &presented_rb);
    }
    // The context is released from the window only if it was made current here; it is deleted
    // either way.
    if (current) SDL_GL_MakeCurrent(sdl_window, nullptr);
    SDL_GL_DeleteContext(context);
    --G().live_objects;
    d3d->Release();
}

// Returns at once when the context is already current. Once the window's id no longer yields the
// same pointer, context_reachable turns false, and nothing in these methods sets it back.
bool Device::MakeCurrent() {
    if (SDL_GL_GetCurrentContext() == context) return true;
    // The window is asked for by id: once destroyed its pointer may name freed memory.
    if (context_reachable && SDL_GetWindowFromID(sdl_window_id) != sdl_window) context_reachable = false;
    return context_reachable && SDL_GL_MakeCurrent(sdl_window, context) == 0;
}

ULONG Device::AddRef() {
    return ++count;
}

// A count already at zero stays at zero. Reaching zero deletes the device, so the returned copy is
// the only thing read after that.
ULONG Device::Release() {
    if (count == 0) return 0;
    ULONG left = --count;
    if (left == 0) delete this;
    return left;
}

// The device keeps one reference of its own while a child object's count is above zero: a count
// going 0 to 1 adds it, 1 to 0 drops it, which may delete the device.
void Device::ObjectCountChanged(ULONG before, ULONG after) {
    if (before == 0 && after > 0) AddRef();
    if (before > 0 && after == 0) Release();
}

// ---------------------------------------------------------------------------------------------
// Creation and Reset

bool Device::Setup(const D3DPRESENT_PARAMETERS& p, std::string* error) {
    MakeCurrent();
    const char* missing = nullptr;
    // Entry points are loaded once; on Reset DeleteProgram is already set and loading is skipped.
    if (!gl.DeleteProgram && !gl.Load(&missing)) {
        *error = std::string("missing GL entry point ") + (missing ? missing : "?");
        return false;
    }
    headless = IsHeadlessDriver();
    params = p;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(sdl_window, &cw, &ch);
    // Fullscreen handling is skipped for a headless driver; a windowed device leaves fullscreen.
    if (!p.Windowed && !headless) {
        // A listed mode switches the display; any other size shows on the desktop, scaled.
        SDL_DisplayMode want = {SDL_PIXELFORMAT_RGB888, static_cast<int>(p.BackBufferWidth),
                                static_cast<int>(p.BackBufferHeight), 0, nullptr};
        SDL_DisplayMode closest;
        // Only an exact match in width and height counts as listed: asking for 800x600 when the
        // closest mode is 1024x768 gives desktop fullscreen, scaled.
        bool listed =
            SDL_GetClosestDisplayMode(0, &want, &closest) && closest.w == want.w && closest.h == want.h;
        if (listed) SDL_SetWindowDisplayMode(sdl_window, &closest);
        SDL_SetWindowFullscreen(sdl_window, listed ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (!headless) {
        SDL_SetWindowFullscreen(sdl_window, 0);
    }
    // A zero size is taken from the window, with a negative window size read as zero; if either
    // side is still zero, Setup fails.
    UINT width = p.BackBufferWidth, height = p.BackBufferHeight;
    if (width == 0) width = static_cast<UINT>(cw > 0 ? cw : 0);
    if (height == 0) height = static_cast<UINT>(ch > 0 ? ch : 0);
    if (width == 0 || height == 0) {
        *error = "back buffer of size 0";
        return false;
    }
    // Windowed, params keep the sizes as given while the surfaces use the derived ones: width 0 in
    // a 640-wide window makes a 640-wide surface but leaves BackBufferWidth 0. Fullscreen stores
    // the derived sizes.
    params.BackBufferWidth = p.Windowed ? p.BackBufferWidth : width;
    params.BackBufferHeight = p.Windowed ? p.BackBufferHeight : height;
    // Swap interval 0 when windowed, 1 (synchronised with the display) when fullscreen.
    SDL_GL_SetSwapInterval(p.Windowed ? 0 : 1);

    // A vertex array already made means the pipeline exists; on Reset it is reused.
    if (!vao && !CreatePipeline(error)) return false;

    // The back buffer object is kept across Reset: only its size changes and its storage is made
    // anew. Reset refuses while the application holds a count on it.
    if (!back_buffer)
        back_buffer = new Surface(this, Surface::Kind::BackBuffer, nullptr, width, height, D3DFMT_X8R8G8B8);
    back_buffer->width = width;
    back_buffer->height = height;
    back_buffer->CreateStorage();
    // The automatic depth surface is always D16; a Reset that no longer asks for one deletes it.
    if (p.EnableAutoDepthStencil) {
        if (!depth_surface)
            depth_surface = new Surface(this, Surface::Kind::Depth, nullptr, width, height, D3DFMT_D16);
        depth_surface->width = width;
        depth_surface->height = height;
        depth_surface->CreateStorage();
    } else if (depth_surface) {
        delete depth_surface;
        depth_surface = nullptr;
    }
    BuildBackBufferFramebuffers();
    // The renderbuffer and framebuffer for the presented copy are made once; TouchTarget gives
    // them storage when the size changes.
    if (!presented_rb) {
        gl.GenRenderbuffers(1, &presented_rb);
        gl.GenFramebuffers(1, &presented_fbo);
    }
    // A back buffer just set up holds no presented frame, and no copy of one is kept.
    has_presented = false;
    presented_in_back_buffer = false;
    // Only on Mesa's software rasteriser, where the copy to the window is a full pass that waits
    // for the frame, and where a swap copies the back buffer out and leaves it as it was, so a
    // frame keeps what it does not draw over, as the texture does. Its rectangle path also wants
    // a target without depth or stencil (the device keeps its own depth surface).
    // Drawing there needs the upper-left clip origin, which keeps GL's fill rule as it is in our
    // surfaces (Device::ApplyState).
    window_holds_frames = !headless && rect_driver && gl.ClipControl && !WindowHasDepthOrStencil(gl);
    // window_holds_frames is computed first because WindowFitsBackBuffer reads it;
    // SetCreationDefaults comes last because it reads the new surfaces and their sizes.
    in_parts = !headless && rect_driver;
    StartFrameParts();
    in_window = WindowFitsBackBuffer();
    SetCreationDefaults();
    return true;
}

void Device::SetCreationDefaults() {
    // Every state not set below is zero.
    memset(render_state, 0, sizeof render_state);
    memset(stage_state, 0, sizeof stage_state);
    // Depth testing starts on only when an automatic depth surface exists.
    render_state[D3DRS_ZENABLE] = depth_surface ? TRUE : FALSE;
    render_state[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    render_state[D3DRS_ZWRITEENABLE] = TRUE;
    render_state[D3DRS_ALPHATESTENABLE] = FALSE;
    render_state[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    render_state[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    render_state[D3DRS_CULLMODE] = D3DCULL_CCW;
    render_state[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    render_state[D3DRS_ALPHAREF] = 0;
    render_state[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    render_state[D3DRS_ALPHABLENDENABLE] = FALSE;
    render_state[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    render_state[D3DRS_LIGHTING] = TRUE;
    render_state[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    // Stage 0 modulates the texture by the current colour and takes alpha from the texture; every
    // later stage starts disabled, with texture coordinate set s.
    for (int s = 0; s < kMaxStages; ++s) {
        DWORD* st = stage_state[s];
        st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        st[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        st[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        st[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        st[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    }
    world = view = projection = Identity();
    vertex_shader = 0;
    // DropBindings leaves the target null, so the back buffer and its depth surface are bound
    // after it.
    DropBindings();
    target = back_buffer;
    target_depth = depth_surface;
    // The viewport covers the whole back buffer, depth from 0 to 1.
    viewport = {0, 0, back_buffer->width, back_buffer->height, 0.0f, 1.0f};
    in_scene = false;
}

// Unbinds every stage texture, then the target if it is a level of a texture, and finally clears
// both target pointers.
void Device::DropBindings() {
    for (int s = 0; s < kMaxStages; ++s) SetStageTexture(s, nullptr);
    if (target && target->owner) {
        Texture* t = target->owner;
        // The target is cleared before Unbind runs, so the texture no longer appears bound while
        // it is being unbound.
        target = nullptr;
        t->Unbind();
    }
    target = nullptr;
    target_depth = nullptr;
}

// Binding the same texture again does nothing. The new texture's binding count rises before the
// old one's Unbind runs.
void Device::SetStageTexture(int stage, Texture* texture) {
    Texture* old = stage_texture[stage];
    if (old == texture) return;
    stage_texture[stage] = texture;
    if (texture) ++texture->bindings;
    if (old) old->Unbind();
}

HRESULT Device::TestCooperativeLevel() {
    HRESULT hr;
    // When Inject supplies a result, that result is returned in place of the loss state.
    if (Inject(D3D8_TestCooperativeLevel, &hr)) return hr;
    switch (loss) {
        case Loss::Ok:
            return D3D_OK;
        case Loss::Lost:
            return D3DERR_DEVICELOST;
        case Loss::Resettable:
            return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

// Refused while lost, or while the application holds a count on a render-target texture, the back
// buffer or the depth surface. Pending work, bindings and fences are dropped before Setup
// rebuilds; only a successful Setup sets the loss state back to Ok.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* p) {
    LogCall("Reset");
    HRESULT hr;
    if (Inject(D3D8_Reset, &hr)) return hr;
    if (!p) return D3DERR_INVALIDCALL;
    if (loss == Loss::Lost) return D3DERR_DEVICELOST;
    for (Texture* t : textures)
        if (t->IsRenderTarget() && t->count > 0) return D3DERR_INVALIDCALL;
    if ((back_buffer && back_buffer->count > 0) || (depth_surface && depth_surface->count > 0))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    DiscardPending();
    DropBindings();
    DropFrameFences();
    std::string error;
    if (!Setup(*p, &error)) {
        fprintf(stderr, "d3d8: Reset failed: %s\n", error.c_str());
        return D3DERR_INVALIDCALL;
    }
    loss = Loss::Ok;
    return D3D_OK;
}

// The caps are all zero apart from the device type and the texture size limit.
HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
    HRESULT hr;
    if (Inject(D3D8_GetDeviceCaps, &hr)) return hr;
    if (!caps) return D3DERR_INVALIDCALL;
    memset(caps, 0, sizeof *caps);
    MakeCurrent();
    GLint max = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    UINT limit = static_cast<UINT>(max > 0 ? max : 0);
    // GL's largest texture size is recorded when it is known, then lowered to texture_cap when
    // that is set and smaller: 16384 with a cap of 2048 reports 2048. A reported size of 0 stays
    // 0.
    if (limit) G().device_texture_limit = limit;
    if (G().texture_cap && G().texture_cap < limit) limit = G().texture_cap;
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->MaxTextureWidth = limit;
    caps->MaxTextureHeight = limit;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// States

HRESULT Device::ValidateRenderState(D3DRENDERSTATETYPE state, DWORD v) const {
    // Only the states listed are accepted; any other state type is refused. The on-off states take
    // 0 or 1 only.
    switch (state) {
        case D3DRS_ZENABLE:
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_LIGHTING:
            return v <= 1 ? D3D_OK : D3DERR_INVALIDCALL;
        case D3DRS_SHADEMODE:
            return v == D3DSHADE_FLAT || v == D3DSHADE_GOURAUD ? D3D_OK : D3DERR_INVALIDCALL;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
            return ValidBlend(v) ? D3D_OK : D3DERR_INVALIDCALL;
        case D3DRS_CULLMODE:
            return v >= D3DCULL_NONE && v <= D3DCULL_CCW ? D3D_OK : D3DERR_INVALIDCALL;
        case D3DRS_ZFUNC:
        case D3DRS_ALPHAFUNC:
            return v >= D3DCMP_NEVER && v <= D3DCMP_ALWAYS ? D3D_OK : D3DERR_INVALIDCALL;
        case D3DRS_ALPHAREF:
            return v <= 255 ? D3D_OK : D3DERR_INVALIDCALL;
        // Any colour is a valid texture factor.
        case D3DRS_TEXTUREFACTOR:
            return D3D_OK;
        case D3DRS_BLENDOP:
            return v >= D3DBLENDOP_ADD && v <= D3DBLENDOP_MAX ? D3D_OK : D3DERR_INVALIDCALL;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    LogCall("SetRenderState(%u, %u)", state, value);
    HRESULT hr;
    if (Inject(D3D8_SetRenderState, &hr)) return hr;
    if (FAILED(hr = ValidateRenderState(state, value))) return hr;
    // Queued drawing is flushed only when the value really changes, so it keeps the state it was
    // queued under, and a repeated set costs nothing.
    if (render_state[state] != value) {
        Flush();
        render_state[state] = value;
    }
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD v) {
    LogCall("SetTextureStageState(%u, %u, %u)", stage, type, v);
    HRESULT hr;
    if (Inject(D3D8_SetTextureStageState, &hr)) return hr;
    if (stage >= kMaxStages) return D3DERR_INVALIDCALL;
    // The alpha-replicate modifier is masked off before the argument is checked against the
    // highest source, the texture factor.
    auto valid_arg = [](DWORD a) { return (a & ~D3DTA_ALPHAREPLICATE) <= D3DTA_TFACTOR; };
    bool ok = false;
    switch (type) {
        case D3DTSS_COLOROP:
        case D3DTSS_ALPHAOP:
            // Only four operations are accepted; any type not handled below leaves ok false and is
            // refused.
            ok = v == D3DTOP_DISABLE || v == D3DTOP_SELECTARG1 || v == D3DTOP_MODULATE ||
                 v == D3DTOP_DOTPRODUCT3;
            break;
        case D3DTSS_COLORARG1:
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG1:
        case D3DTSS_ALPHAARG2:
            ok = valid_arg(v);
            break;
        case D3DTSS_TEXCOORDINDEX:
            // A plain stage number only: any flag bits set in the value make it too large.
            ok = v < kMaxStages;
            break;
        case D3DTSS_MAGFILTER:
        case D3DTSS_MINFILTER:
            ok = v == D3DTEXF_POINT || v == D3DTEXF_LINEAR;
            break;
        case D3DTSS_MIPFILTER:
            // None, point or linear.
            ok = v <= D3DTEXF_LINEAR;
            break;
    }
    if (!ok) return D3DERR_INVALIDCALL;
    if (stage_state[stage][type] != v) {
        Flush();
        stage_state[stage][type] = v;
    }
    return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD handle) {
    LogCall("SetVertexShader(%#x)", handle);
    HRESULT hr;
    if (Inject(D3D8_SetVertexShader, &hr)) return hr;
    // Only the one fixed vertex format handle is accepted; setting it flushes nothing.
    if (handle != kFvf) return D3DERR_INVALIDCALL;
    vertex_shader = handle;
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    LogCall("SetTransform(%u)", state);
    HRESULT hr;
    if (Inject(D3D8_SetTransform, &hr)) return hr;
    if (!matrix) return D3DERR_INVALIDCALL;
    D3DMATRIX* slot = state == D3DTS_WORLD        ? &world
                      : state == D3DTS_VIEW       ? &view
                      : state == D3DTS_PROJECTION ? &projection
                                                  : nullptr;
    if (!slot) return D3DERR_INVALIDCALL;
    // Compared bit for bit: an equal matrix flushes nothing, while one differing only by a
    // negative zero counts as a change.
    if (memcmp(slot, matrix, sizeof *slot) != 0) {
        Flush();
        *slot = *matrix;
    }
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    LogCall("SetTexture(%u, %p)", stage, static_cast<void*>(texture));
    HRESULT hr;
    if (Inject(D3D8_SetTexture, &hr)) return hr;
    if (stage >= kMaxStages) return D3DERR_INVALIDCALL;
    Texture* t = static_cast<Texture*>(texture);
    // A texture of another device is refused; null unbinds the stage.
    if (t && t->device != this) return D3DERR_INVALIDCALL;
    if (stage_texture[stage] != t) {
        Flush();
        SetStageTexture(static_cast<int>(stage), t);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Targets and viewport

void Device::TargetSize(UINT* width, UINT* height) const {
    *width = target ? target->width : 0;
    *height = target ? target->height : 0;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** surface) {
    HRESULT hr;
    if (Inject(D3D8_GetRenderTarget, &hr)) return hr;
    // On success the caller owns the reference taken here.
    if (!surface || !target) return D3DERR_INVALIDCALL;
    target->AddRef();
    *surface = target;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** surface) {
    HRESULT hr;
    if (Inject(D3D8_GetDepthStencilSurface, &hr)) return hr;
    // Reports the automatic depth surface whether or not it is the one bound now.
    if (!surface || !depth_surface) return D3DERR_NOTAVAILABLE;
    depth_surface->AddRef();
    *surface = depth_surface;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirect3DSurface8* new_target, IDirect3DSurface8* new_depth) {
    LogCall("SetRenderTarget(%p, %p)", static_cast<void*>(new_target), static_cast<void*>(new_depth));
    HRESULT hr;
    if (Inject(D3D8_SetRenderTarget, &hr)) return hr;
    Surface* t = static_cast<Surface*>(new_target);
    Surface* d = static_cast<Surface*>(new_depth);
    if (!t || t->device != this) return D3DERR_INVALIDCALL;
    // The target must be the back buffer or a level of a render-target texture; the depth surface
    // must be null or the device's automatic one.
    bool target_ok = t->kind == Surface::Kind::BackBuffer ||
                     (t->kind == Surface::Kind::Level && t->owner->IsRenderTarget());
    if (!target_ok) return D3DERR_INVALIDCALL;
    if (d && d != depth_surface) return D3DERR_INVALIDCALL;
    // Flushes even when nothing changes, and the viewport is reset to the whole target each time,
    // even for the same target.
    Flush();
    if (t != target) {
        Surface* old = target;
        target = t;
        // The new texture's binding count rises before the old one is unbound.
        if (t->owner) ++t->owner->bindings;
        if (old && old->owner) old->owner->Unbind();
    }
    // A null depth surface is allowed; Clear then refuses a depth clear.
    target_depth = d;
    viewport = {0, 0, t->width, t->height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* v) {
    LogCall("SetViewport(%u, %u, %u, %u)", v ? v->X : 0, v ? v->Y : 0, v ? v->Width : 0, v ? v->Height : 0);
    HRESULT hr;
    if (Inject(D3D8_SetViewport, &hr)) return hr;
    if (!v || !target) return D3DERR_INVALIDCALL;
    UINT tw, th;
    TargetSize(&tw, &th);
    // Unsigned sums, as the platform checks them: a wrapped sum is out of range too.
    uint64_t right = static_cast<uint64_t>(v->X) + v->Width;
    uint64_t bottom = static_cast<uint64_t>(v->Y) + v->Height;
    if (v->Width == 0 || v->Height == 0 || right > tw || bottom > th) return D3DERR_INVALIDCALL;
    // Written as one negated test so a NaN depth bound fails it.
    if (!(v->MinZ >= 0.0f && v->MaxZ <= 1.0f && v->MinZ <= v->MaxZ)) return D3DERR_INVALIDCALL;
    if (memcmp(&viewport, v, sizeof viewport) != 0) {
        Flush();
        viewport = *v;
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Scenes, clears and Present

HRESULT Device::BeginScene() {
    HRESULT hr;
    if (Inject(D3D8_BeginScene, &hr)) return hr;
    // Only in_scene is tracked; a second BeginScene without an EndScene is refused.
    if (in_scene) return D3DERR_INVALIDCALL;
    in_scene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    HRESULT hr;
    if (Inject(D3D8_EndScene, &hr)) return hr;
    if (!in_scene) return D3DERR_INVALIDCALL;
    in_scene = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD rect_count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    LogCall("Clear(%u, %#x, %#010x, %g)", rect_count, flags, color, static_cast<double>(z));
    (void)stencil;
    HRESULT hr;
    if (Inject(D3D8_Clear, &hr)) return hr;
    // Only a clear of the whole viewport is accepted: no rectangles, at least one of the target
    // and depth flags and no others. Stencil is ignored.
    if (rect_count != 0 || rects) return D3DERR_INVALIDCALL;
    if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) != 0 || flags == 0) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && !target_depth) return D3DERR_INVALIDCALL;
    // While lost the clear succeeds and draws nothing.
    if (loss != Loss::Ok) return D3D_OK;
    MakeCurrent();
    Flush();
    // TouchTarget runs before the first write to a back buffer that still holds the presented
    // frame.
    TouchTarget();
    const GLint x = static_cast<GLint>(viewport.X);
    const GLsizei w = static_cast<GLsizei>(viewport.Width), h = static_cast<GLsizei>(viewport.Height);
    gl.Enable(GL_SCISSOR_TEST);
    if (flags & D3DCLEAR_ZBUFFER) {
        // Depth lies beside the back buffer's texture, top row first, wherever the colour is.
        float clamped = std::isnan(z) ? 0.0f : z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
        gl.BindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer(true));
        gl.Scissor(x, static_cast<GLint>(viewport.Y), w, h);
        gl.DepthMask(GL_TRUE);
        gl.ClearDepth(clamped);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
    }
    if (flags & D3DCLEAR_TARGET) {
        // An X8 target's stored alpha is 1, whatever the colour says.
        const float alpha = TargetAlphaWrites() ? ((color >> 24) & 0xFF) / 255.0f : 1.0f;
        gl.BindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer(false));
        // The colour uses ViewportBottom, which counts rows from the bottom when the target is the
        // window; depth uses viewport.Y as it stands.
        gl.Scissor(x, ViewportBottom(), w, h);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                      (color & 0xFF) / 255.0f, alpha);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    return D3D_OK;
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty) {
    LogCall("Present");
    HRESULT hr;
    if (Inject(D3D8_Present, &hr)) return hr;
    // Only a present of the whole back buffer to the device's window is accepted. While lost, the
    // frame fences are dropped and the loss is reported.
    if (source || dest || override_window || dirty) return D3DERR_INVALIDCALL;
    if (loss != Loss::Ok) {
        DropFrameFences();
        return D3DERR_DEVICELOST;
    }
    MakeCurrent();
    Flush();
    EndFrameStream();
    // The picture stays in the back buffer until the next write to it (TouchTarget). A frame
    // drawn in the window only needs the swap; one in the texture is copied to the window.
    presented_in_back_buffer = true;
    has_presented = false;
    StartFrameParts();  // the swap, or the flush below, hands over the rest
    if (!headless) {
        // A frame drawn in the texture is blitted to the window's drawable size, flipped, and
        // scaled when the sizes differ.
        if (!in_window) {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(sdl_window, &dw, &dh);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            gl.DrawBuffer(GL_BACK);
            BlitBackBuffer(dw, dh, true);
            ++G().counters.presents_copied;
        }
        SDL_GL_SwapWindow(sdl_window);
    } else {
        gl.Flush();  // what a swap would do: the frame starts drawing now
    }
    // The fence is set after the swap or the flush, so it follows all of this frame's work.
    LimitFramesInFlight();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return D3D_OK;
}

// At most two frames are in flight, as Direct3D's Present allows. Without a wait, a software
// rasteriser takes frame after frame while earlier ones are still being filled, holding the
// memory of each, and the frame loop's time follows the handing over instead of the drawing.
// On llvmpipe a swap in a window waits for its frame anyway: there the fence is found signalled.
void Device::LimitFramesInFlight() {
    // Two slots hold the fences of the last two Presents: each call adds one and waits for the one
    // from two calls back, so Present 3 waits on the fence set in Present 1, and the first two
    // Presents wait for nothing.
    GLsync oldest = frame_fences[0];
    frame_fences[0] = frame_fences[1];
    frame_fences[1] = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!oldest) return;
    // The flush bit makes sure the commands before the fence are handed on, so the wait can end.
    const GLenum waited = gl.ClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitLimitNs);
    if (waited == GL_TIMEOUT_EXPIRED)
        fprintf(stderr, "d3d8: the frame presented two frames ago is not drawn after %d s; Present goes on\n",
                static_cast<int>(kFrameWaitLimitNs / 1000000000));
    else if (waited == GL_WAIT_FAILED)
        fprintf(stderr, "d3d8: the frame presented two frames ago cannot be waited for; Present goes on\n");
    // The fence is deleted whether the wait ended, timed out or failed.
    gl.DeleteSync(oldest);
}

void Device::DropFrameFences() {
    if (!frame_fences[0] && !frame_fences[1]) return;
    // Without the context (its window gone) the fences went with it: no GL call in another.
    const bool current = MakeCurrent();
    for (GLsync& fence : frame_fences) {
        if (fence && current) gl.DeleteSync(fence);
        fence = nullptr;
    }
}

void Device::TouchTarget() {
    // Acts only on the first write to the back buffer after a Present; later writes return here.
    if (target != back_buffer || !presented_in_back_buffer) return;
    presented_in_back_buffer = false;
    // With keep_presented set, the presented frame is copied into the renderbuffer before it is
    // drawn over; that storage is remade only when the back buffer's size changes.
    if (G().keep_presented) {
        GLint w = static_cast<GLint>(back_buffer->width), h = static_cast<GLint>(back_buffer->height);
        if (presented_width != back_buffer->width || presented_height != back_buffer->height) {
            gl.BindRenderbuffer(GL_RENDERBUFFER, presented_rb);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, w, h);
            gl.BindFramebuffer(GL_FRAMEBUFFER, presented_fbo);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, presented_rb);
            presented_width = back_buffer->width;
            presented_height = back_buffer->height;
        }
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, presented_fbo);
        BlitBackBuffer(w, h, false);
        has_presented = true;
    }
    // A new frame goes to the window whenever it fits. The window holds the last frame whenever
    // that was presented at this size, so what the new one does not draw over stays as it was.
    in_window = WindowFitsBackBuffer();
}

// False whenever frames are not kept in the window. Otherwise the drawable must match the back
// buffer exactly: a 1280x720 back buffer in a drawable of 2560x1440 does not fit.
bool Device::WindowFitsBackBuffer() const {
    if (!window_holds_frames) return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(sdl_window, &w, &h);
    return w == static_cast<int>(back_buffer->width) && h == static_cast<int>(back_buffer->height);
}

void Device::MoveBackBufferToTexture() {
    // Copies the frame into the back buffer's texture; in_window is cleared after the blit, which
    // reads it to find the source.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, back_buffer->fbo[0]);
    BlitBackBuffer(static_cast<GLint>(back_buffer->width), static_cast<GLint>(back_buffer->height), false);
    in_window = false;
}

// The source is the window while in_window is set, otherwise the texture. Scissoring is turned off
// and every channel written, so earlier state cannot clip the copy.
void Device::BlitBackBuffer(GLint dest_width, GLint dest_height, bool to_window) {
    const GLint w = static_cast<GLint>(back_buffer->width), h = static_cast<GLint>(back_buffer->height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, in_window ? 0 : back_buffer->fbo[0]);
    if (in_window) gl.ReadBuffer(GL_BACK);
    // Row 0 is the top row in our surfaces; the window's origin is at the bottom.
    const bool flip = in_window != to_window;
    gl.BlitFramebuffer(0, 0, w, h, 0, flip ? dest_height : 0, dest_width, flip ? 0 : dest_height,
                       GL_COLOR_BUFFER_BIT, (dest_width == w && dest_height == h) ? GL_NEAREST : GL_LINEAR);
}

// Inside a window GL counts rows from the bottom: on a target 600 high, a viewport at Y 100 and
// 200 high starts at row 600 - 300 = 300.
GLint Device::ViewportBottom() const {
    if (!TargetInWindow()) return static_cast<GLint>(viewport.Y);
    return static_cast<GLint>(target->height) - static_cast<GLint>(viewport.Y + viewport.Height);
}

}  // namespace d3d8
