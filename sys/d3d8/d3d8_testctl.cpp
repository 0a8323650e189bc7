// Test controls of the Direct3D 8 stand-in: failure injection, mode list, counters, test
// windows, and looks inside a device (loss state, readback, state queries).
#include "sys/d3d8/d3d8_internal.h"

using namespace d3d8;

namespace {
Device* AsDevice(IDirect3DDevice8* device) {
    return static_cast<Device*>(device);
}
}  // namespace

void D3D8Test_SetLossState(IDirect3DDevice8* device, D3D8LossState state) {
    // Only OK and LOST are matched; any other value, including an out-of-range one, sets
    // Loss::Resettable.
    AsDevice(device)->loss = state == D3D8_LOSS_OK     ? Loss::Ok
                             : state == D3D8_LOSS_LOST ? Loss::Lost
                                                       : Loss::Resettable;
}

bool D3D8Test_ReadPresented(IDirect3DDevice8* device, std::vector<uint8_t>* bgra, int* width, int* height) {
    // From the first read on, every presented picture is copied aside before it is drawn over.
    G().keep_presented = true;
    UINT w = 0, h = 0;
    // The width and height are written only after a successful read, so on false the caller's ints
    // keep their old values.
    if (!AsDevice(device)->ReadPresented(bgra, &w, &h)) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool D3D8Test_ReadSurface(IDirect3DSurface8* surface, std::vector<uint8_t>* bgra) {
    Surface* s = static_cast<Surface*>(surface);
    // A null surface answers false without touching any device; otherwise the read goes through
    // the device that owns the surface.
    return s && s->device->ReadSurface(s, bgra);
}

bool D3D8Test_ReadTexture(IDirect3DTexture8* texture, std::vector<uint8_t>* bgra) {
    Texture* t = static_cast<Texture*>(texture);
    return t && t->device->ReadTexture(t, bgra);
}

DWORD D3D8Test_GetRenderState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state) {
    // State numbers at or past kMaxRenderState answer 0 instead of indexing past render_state, so
    // they look the same as a state set to 0.
    return state < kMaxRenderState ? AsDevice(device)->render_state[state] : 0;
}

DWORD D3D8Test_GetStageState(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    // The stage and the state type are both bounds-checked; if either is out of range the answer
    // is 0.
    return stage < kMaxStages && type < kMaxStageState ? AsDevice(device)->stage_state[stage][type] : 0;
}

D3DVIEWPORT8 D3D8Test_GetViewport(IDirect3DDevice8* device) {
    return AsDevice(device)->viewport;
}

D3DMATRIX D3D8Test_GetTransform(IDirect3DDevice8* device, D3DTRANSFORMSTATETYPE state) {
    Device* d = AsDevice(device);
    // Only WORLD and VIEW are matched; every other transform type returns the projection matrix.
    return state == D3DTS_WORLD ? d->world : state == D3DTS_VIEW ? d->view : d->projection;
}

IDirect3DBaseTexture8* D3D8Test_GetTexture(IDirect3DDevice8* device, DWORD stage) {
    // A stage past the table answers null, just as a stage with no texture bound does.
    return stage < kMaxStages ? AsDevice(device)->stage_texture[stage] : nullptr;
}

IDirect3DSurface8* D3D8Test_GetCurrentTarget(IDirect3DDevice8* device) {
    return AsDevice(device)->target;
}
IDirect3DSurface8* D3D8Test_GetCurrentDepth(IDirect3DDevice8* device) {
    return AsDevice(device)->target_depth;
}
bool D3D8Test_InScene(IDirect3DDevice8* device) {
    return AsDevice(device)->in_scene;
}
int D3D8Test_ProgramCount(IDirect3DDevice8* device) {
    return static_cast<int>(AsDevice(device)->variants.size());
}
bool D3D8Test_DepthHasMemory(IDirect3DDevice8* device) {
    const Surface* depth = AsDevice(device)->depth_surface;
    // A device with no depth surface answers false, as does a depth surface that has a
    // renderbuffer name but whose storage is still pending.
    return depth && !depth->storage_pending;
}

ULONG D3D8Test_RefCount(IDirect3DUnknown8* object) {
    if (!object) return 0;
    // Surfaces, textures and devices report their count fields directly; a texture's level surface
    // reports its texture's count through Count().
    if (auto* s = dynamic_cast<Surface*>(object)) return s->Count();
    if (auto* t = dynamic_cast<Texture*>(object)) return t->count;
    if (auto* d = dynamic_cast<Device*>(object)) return d->count;
    // Other objects are measured with an AddRef/Release pair; AddRef's answer includes the extra
    // reference, so one is taken off: an object held twice answers 3 to AddRef and 2 here.
    ULONG n = object->AddRef();
    object->Release();
    return n - 1;
}

// ---------------------------------------------------------------------------------------------
// Test controls

void D3D8Test_Reset() {
    Globals& g = G();
    int live = g.live_objects;
    // Everything returns to defaults except live_objects, because objects made before the reset
    // still exist and their destructors will still decrement it.
    g = Globals();
    g.live_objects = live;
}

void D3D8Test_FailNext(D3D8Method method, int count, HRESULT result) {
    // The count and result replace any earlier ones for that method instead of adding to them.
    G().fail_count[method] = count;
    G().fail_result[method] = result;
}

void D3D8Test_FailVertexMaps(int count) {
    G().failed_vertex_maps = count;
}

void D3D8Test_SetAdapterModes(const D3DDISPLAYMODE* modes, int count) {
    G().modes_set = modes != nullptr;
    // For a null list the count is ignored, so the range is modes..modes and the list ends up
    // empty.
    G().modes.assign(modes, modes + (modes ? count : 0));
}

void D3D8Test_SetTextureSizeCap(UINT cap) {
    G().texture_cap = cap;
}
void D3D8Test_SetMerging(bool on) {
    G().merging = on;
}
void D3D8Test_SetQuadCutting(bool on) {
    G().cutting = on;
}
void D3D8Test_SetCallLog(bool on) {
    G().call_log_on = on;
}
const std::vector<std::string>& D3D8Test_CallLog() {
    return G().call_log;
}
void D3D8Test_ClearCallLog() {
    G().call_log.clear();
}
D3D8Counters D3D8Test_Counters() {
    return G().counters;
}
void D3D8Test_ResetCounters() {
    G().counters = D3D8Counters{};
}
int D3D8Test_LiveObjects() {
    return G().live_objects;
}
void D3D8Test_SetWindowResolver(D3D8WindowResolver resolver) {
    G().resolver = resolver;
}

namespace {
SDL_Window* TestWindowResolver(HWND window, int* width, int* height) {
    // The test resolver treats the HWND as the SDL_Window pointer itself, matching how
    // D3D8Test_CreateWindow hands it out, and reports the window's current size as the client
    // size.
    SDL_Window* sdl = reinterpret_cast<SDL_Window*>(window);
    SDL_GetWindowSize(sdl, width, height);
    return sdl;
}
}  // namespace

HWND D3D8Test_CreateWindow(int width, int height) {
    // SDL counts subsystem inits, so each window holds the video subsystem up until
    // D3D8Test_DestroyWindow quits it once.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // Like the engine's windows: the device keeps depth of its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_Window* sdl =
        SDL_CreateWindow("d3d8 test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdl) {
        // The init taken above is given back when the window cannot be made.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Making a test window replaces any resolver set earlier, so CreateDevice will read this HWND
    // as an SDL window.
    G().resolver = TestWindowResolver;
    return reinterpret_cast<HWND>(sdl);
}

void D3D8Test_DestroyWindow(HWND window) {
    // A null handle returns before quitting the subsystem, so only created windows give back their
    // init.
    if (!window) return;
    SDL_DestroyWindow(reinterpret_cast<SDL_Window*>(window));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void D3D8Test_ResizeWindow(HWND window, int width, int height) {
    if (window) SDL_SetWindowSize(reinterpret_cast<SDL_Window*>(window), width, height);
}

void D3D8Test_ShowWindow(HWND window) {
    if (window) SDL_ShowWindow(reinterpret_cast<SDL_Window*>(window));
}
