// Direct3D 8 stand-in: the types, constants and objects the renderer uses, implemented over
// OpenGL 3.3 through an SDL GL context. Direct3D conventions are kept (pixel centres at integer
// coordinates, top-left origin, clip z 0..w, BGRA vertex colours and texels, row-vector
// matrices, COM-style reference counts). Only what the engine calls exists; everything else
// is refused with D3DERR_INVALIDCALL. Main thread only: the GL context is current there.
#pragma once

#include <cstdint>

#include "sys/win32/win32_types.h"

// Packed as 0xAARRGGBB. Held as a little-endian 32-bit value its bytes run B, G, R, A; for
// example, 0x80FF0000 is half-transparent red.
typedef uint32_t D3DCOLOR;
// The same typedef as in com.h. Repeating a typedef of the same type is allowed, so both headers
// can be included together.
typedef uint32_t ULONG;

// Direct3DCreate8 accepts only this value.
constexpr UINT D3D_SDK_VERSION = 220;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// A negative HRESULT is a failure. Zero and positive values succeed.
inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr HRESULT D3D_OK = 0;
// Written as unsigned literals and cast, so the set high bit makes each code negative and FAILED
// reports it.
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);

// Each state's DWORD value has its own meaning. SRCBLEND and DESTBLEND take a D3DBLEND, CULLMODE a
// D3DCULL, ZFUNC and ALPHAFUNC a D3DCMPFUNC, BLENDOP a D3DBLENDOP and TEXTUREFACTOR a D3DCOLOR;
// the enables take a boolean.
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_LIGHTING = 137,
    D3DRS_BLENDOP = 171,
};

// COLOROP and ALPHAOP take a D3DTEXTUREOP, the ARG states take D3DTA values, and the three filter
// states take a D3DTEXTUREFILTERTYPE.
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
};

enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_MODULATE = 4,
    D3DTOP_DOTPRODUCT3 = 24,
};

// The first four select an argument's source. D3DTA_ALPHAREPLICATE is a flag OR'ed on top, so
// D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE (0x22) spreads the texture's alpha into every channel.
constexpr DWORD D3DTA_DIFFUSE = 0x0;
constexpr DWORD D3DTA_CURRENT = 0x1;
constexpr DWORD D3DTA_TEXTURE = 0x2;
constexpr DWORD D3DTA_TFACTOR = 0x3;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

// D3DTEXF_NONE as the mip filter turns mipmapping off.
enum D3DTEXTUREFILTERTYPE : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

// Weights for source and destination. SRCBLEND = D3DBLEND_SRCALPHA with DESTBLEND =
// D3DBLEND_INVSRCALPHA gives src * a + dst * (1 - a); with a = 0.25 that is a quarter source and
// three quarters destination.
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

// D3DBLENDOP_SUBTRACT gives source minus destination, and D3DBLENDOP_REVSUBTRACT gives destination
// minus source.
enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// D3DCULL_CCW discards triangles whose screen-space vertices run counter-clockwise, and D3DCULL_CW
// those that run clockwise.
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

// The test passes when the incoming value compares as named against the stored or reference one.
// With ALPHAFUNC set to D3DCMP_GREATER and ALPHAREF set to 0x80, only pixels with alpha above 128
// of 255 survive.
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };

// A8R8G8B8 carries alpha, and X8R8G8B8 has the same layout with the top byte ignored. D16 is a
// depth format, and INDEX16 describes the 2-byte indices of indexed draws.
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
};

enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1 };

// These are bit flags that can be OR'ed. For example, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER (0x3)
// clears colour and depth in one call.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;

// Primitive counts map to vertices as follows: a list of n triangles reads 3n vertices, a strip of
// n triangles n + 2, and a line strip of n lines n + 1.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
};

enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};

// Bits OR'ed into the handle given to SetVertexShader; they lay out each vertex as position, then
// colour, then coordinates. D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 (0x142) is three floats, one
// D3DCOLOR and two floats, a 24-byte stride.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1 };
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    // A DWORD of flag bits.
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

// Only the texture limits are filled; every other capability reads zero.
struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DVIEWPORT8 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    // Depth range the viewport maps clip z into, usually 0 to 1.
    float MaxZ;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which may exceed width times pixel size. A 32-bit pixel (x,
    // y) is at pBits + y * Pitch + x * 4.
    INT Pitch;
    void* pBits;
};

struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

// Row-vector convention: a point becomes p x World x View x Projection.
struct D3DMATRIX {
    // Indexed m[row][column]. With row vectors, (x, y, z, 1) x M puts the translation in m[3][0],
    // m[3][1] and m[3][2].
    float m[4][4];
};

class IDirect3DDevice8;

// Every object: AddRef/Release answer the count that remains.
class IDirect3DUnknown8 {
   public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

   protected:
    // Protected, so objects cannot be deleted through an interface pointer and end only through
    // Release.
    virtual ~IDirect3DUnknown8() = default;
};

class IDirect3DSurface8 : public IDirect3DUnknown8 {
   public:
    // The memory in locked stays valid only until the matching UnlockRect.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

// Lets SetTexture take any texture kind through one base type.
class IDirect3DBaseTexture8 : public IDirect3DUnknown8 {};

class IDirect3DTexture8 : public IDirect3DBaseTexture8 {
   public:
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;
};

class IDirect3DDevice8 : public IDirect3DUnknown8 {
   public:
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND override_window,
                            const void* dirty_region) = 0;
    // Direct3D's lost-device protocol: D3DERR_DEVICELOST means wait and ask again, and
    // D3DERR_DEVICENOTRESET means call Reset.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                       IDirect3DSurface8** surface) = 0;
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count,
                              IDirect3DSurface8* dest, const POINT* dest_points) = 0;
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Indices are offsets into vertex_data, and the indices used lie within min_vertex_index and
    // num_vertices past it. With D3DFMT_INDEX16 each index is 2 bytes, so a triangle list with
    // primitive_count 2 reads 6 indices, 12 bytes.
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_vertex_index, UINT num_vertices,
                                           UINT primitive_count, const void* index_data,
                                           D3DFORMAT index_format, const void* vertex_data,
                                           UINT vertex_stride) = 0;
    // vertex_stride must match the layout set by SetVertexShader, for example 24 for position,
    // colour and one coordinate pair.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertex_data,
                                    UINT vertex_stride) = 0;
};

class IDirect3D8 : public IDirect3DUnknown8 {
   public:
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    // mode runs from 0 to one less than GetAdapterModeCount for the same adapter.
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
    // Before any device exists the texture limits are the largest surface the stand-in can make
    // (16384, the largest window), or what the last device reported; within the test cap.
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;
};

// Starts SDL video when needed; null for any SDK version but 220, or when video cannot start.
IDirect3D8* Direct3DCreate8(UINT sdk_version);
