// The Direct3D object: adapter modes from SDL, device creation on a sys/win32 window, and the
// process-wide test controls of the stand-in.
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sys/d3d8/d3d8_internal.h"
#include "sys/win32/win32_base.h"
#include "sys/win32/win32_sdl.h"

namespace d3d8 {

// The largest window, and so back buffer, SDL makes.
constexpr UINT kLargestSurface = 16384;

Globals& G() {
    static Globals globals;
    return globals;
}

bool Inject(D3D8Method method, HRESULT* hr) {
    Globals& g = G();
    if (g.fail_count[method] <= 0) return false;
    --g.fail_count[method];
    *hr = g.fail_result[method];
    return true;
}

void LogCall(const char* format, ...) {
    if (!G().call_log_on) return;
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    G().call_log.emplace_back(line);
}

namespace {

SDL_Window* DefaultResolver(HWND window, int* width, int* height) {
    SDL_Window* sdl = Win32_GetSDLWindow(window);
    if (!sdl || !Win32_GetClientSize(window, width, height)) return nullptr;
    return sdl;
}

// SDL pixel formats the engine can tell apart; anything else gets a code it skips.
D3DFORMAT FormatFromSDL(Uint32 format) {
    switch (format) {
        case SDL_PIXELFORMAT_RGB888:
            return D3DFMT_X8R8G8B8;
        case SDL_PIXELFORMAT_ARGB8888:
            return D3DFMT_A8R8G8B8;
        case SDL_PIXELFORMAT_RGB24:
            return D3DFMT_R8G8B8;
        case SDL_PIXELFORMAT_RGB565:
            return D3DFMT_R5G6B5;
        default:
            return D3DFMT_UNKNOWN;
    }
}

// GL drivers stay resident once loaded: a second device start does not reload them, and the
// memory they keep stays reachable instead of turning into leak reports at exit.
int PinDriverModule(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    static const char* const kDriverNames[] = {"dri",   "mesa",   "gallium", "LLVM",
                                               "libGL", "libEGL", "libglapi"};
    if (!name || !*name) return 0;
    for (const char* part : kDriverNames) {
        if (strstr(name, part)) {
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    }
    return 0;
}

// A software GL driver allocates its binning memory for each frame and frees it when the frame
// is drawn. With glibc's adaptive trim threshold the freed top of the heap could go back to the
// system at every frame and be faulted in again on the next (about 350 page faults a frame at
// 10,000 quads, three times the frame time), depending on where earlier allocations happened
// to lie. A fixed threshold keeps up to this much freed memory for reuse.
void KeepFrameMemory() {
    constexpr int kTrimThreshold = 64 << 20;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

class Direct3D final : public IDirect3D8 {
   public:
    Direct3D() { ++G().live_objects; }
    ~Direct3D() override {
        --G().live_objects;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    ULONG AddRef() override { return ++count_; }
    ULONG Release() override {
        if (count_ == 0) return 0;
        ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
        if (!caps || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        memset(caps, 0, sizeof *caps);
        UINT limit = G().device_texture_limit ? G().device_texture_limit : kLargestSurface;
        if (G().texture_cap && G().texture_cap < limit) limit = G().texture_cap;
        caps->DeviceType = type;
        caps->MaxTextureWidth = limit;
        caps->MaxTextureHeight = limit;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter) override {
        if (adapter != D3DADAPTER_DEFAULT) return 0;
        if (G().modes_set) return static_cast<UINT>(G().modes.size());
        int n = SDL_GetNumDisplayModes(0);
        return n > 0 ? static_cast<UINT>(n) : 0;
    }

    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override {
        HRESULT hr;
        if (Inject(D3D8_EnumAdapterModes, &hr)) return hr;
        if (!out || adapter != D3DADAPTER_DEFAULT || mode >= GetAdapterModeCount(adapter))
            return D3DERR_INVALIDCALL;
        if (G().modes_set) {
            *out = G().modes[mode];
            return D3D_OK;
        }
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, static_cast<int>(mode), &m) != 0) return D3DERR_INVALIDCALL;
        out->Width = static_cast<UINT>(m.w);
        out->Height = static_cast<UINT>(m.h);
        out->RefreshRate = static_cast<UINT>(m.refresh_rate);
        out->Format = FormatFromSDL(m.format);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override {
        LogCall("CreateDevice(%u, %u, %#x)", adapter, type, flags);
        HRESULT hr;
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (Inject(D3D8_CreateDevice, &hr)) return hr;
        if (!params || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        if (params->BackBufferFormat != D3DFMT_X8R8G8B8 && params->BackBufferFormat != D3DFMT_UNKNOWN)
            return D3DERR_INVALIDCALL;
        if (params->EnableAutoDepthStencil && params->AutoDepthStencilFormat != D3DFMT_D16)
            return D3DERR_INVALIDCALL;
        HWND target = params->hDeviceWindow ? params->hDeviceWindow : window;
        D3D8WindowResolver resolve = G().resolver ? G().resolver : DefaultResolver;
        int cw = 0, ch = 0;
        SDL_Window* sdl = resolve(target, &cw, &ch);
        if (!sdl) return D3DERR_INVALIDCALL;

        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // The device keeps its own depth surface. The window's framebuffer gets none, so frames
        // can be drawn straight into it with every fast path of a software rasteriser.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        // The GL driver's threads (rasterisers, caches) may outlive the device.
        Win32_LibraryThreadScope driver_threads;
        SDL_GLContext context = SDL_GL_CreateContext(sdl);
        if (!context) {
            // Some drivers offer 3.3 only as a compatibility context.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            context = SDL_GL_CreateContext(sdl);
        }
        if (!context) {
            fprintf(stderr, "d3d8: no OpenGL 3.3 context: %s\n", SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        static bool pinned = false;
        if (!pinned) {
            dl_iterate_phdr(PinDriverModule, nullptr);
            KeepFrameMemory();
            pinned = true;
        }
        Device* created = new Device(this, target, sdl, context);
        std::string error;
        if (!created->Setup(*params, &error)) {
            fprintf(stderr, "d3d8: device setup failed: %s\n", error.c_str());
            created->Release();
            return D3DERR_NOTAVAILABLE;
        }
        *device = created;
        return D3D_OK;
    }

   private:
    ULONG count_ = 1;
};

}  // namespace
}  // namespace d3d8

using namespace d3d8;

IDirect3D8* Direct3DCreate8(UINT sdk_version) {
    HRESULT hr;
    if (Inject(D3D8_Direct3DCreate8, &hr)) return nullptr;
    if (sdk_version != D3D_SDK_VERSION) return nullptr;
    Win32_LibraryThreadScope video_threads;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "d3d8: SDL video did not start: %s\n", SDL_GetError());
        return nullptr;
    }
    return new Direct3D();
}
