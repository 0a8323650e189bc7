// Private records of the Direct3D 8 stand-in: objects, device state and the GL pipeline.
// Only sys/d3d8 includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/d3d8/d3d8.h"
#include "sys/d3d8/d3d8_gl.h"
#include "sys/d3d8/d3d8_testctl.h"

namespace d3d8 {

constexpr int kMaxStages = 8;       // stages that accept state
constexpr int kCombinerStages = 3;  // stages the pixel combiner evaluates
constexpr int kMaxRenderState = 256;
constexpr int kMaxStageState = 32;
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kStride = 24;

class Device;
class Texture;

// The batcher's quad index pattern (0, 1, 2, 1, 3, 2, then the same from 4, ...) as 16-bit
// indices, for as many quads as 16-bit indices reach.
constexpr size_t kPatternQuads = 16384;
// Whole quads within the 1020 indices llvmpipe sets up at once. Each piece is drawn with its
// index range given, from 16-bit indices starting at 0, so llvmpipe's vertex splitter fetches
// the range once and passes the indices through rather than looking each one up in its cache;
// of 21, 42, 84, 126 and 168 quads, 84 sets up fastest that way.
constexpr size_t kRectQuadsPerDraw = 84;
constexpr size_t kTrianglePieceIndices = 1023;  // whole triangles, never whole quads
// In a window, the rasteriser gets a frame in parts, so that its threads fill pixels while the
// frame's later draws are still being set up; a swap waits for the whole frame. The first part
// is small, so the threads start soon after the swap. Each later one is 5/2 of the one before:
// setting up a quad takes about a third of the time the threads take to fill it, so the next
// part is ready before they finish this one, while a frame still has few parts, as the threads
// wait for one another at each part's end. llvmpipe ends a part of its own accord when its
// memory for one is full, so parts need no largest size here.
constexpr size_t kWindowFirstPartVertices = 4096;
constexpr size_t kWindowPartGrowthTimes2 = 5;
const uint16_t* QuadPattern();

// Process-wide test controls and counters (sys/d3d8/d3d8_testctl.h).
struct Globals {
    int fail_count[D3D8_METHOD_COUNT] = {};
    HRESULT fail_result[D3D8_METHOD_COUNT] = {};
    bool modes_set = false;
    std::vector<D3DDISPLAYMODE> modes;
    UINT texture_cap = 0;           // 0: no cap
    UINT device_texture_limit = 0;  // GL's limit as the last device reported it; 0 before any
    bool merging = true;
    bool cutting = true;  // quads reaching past the viewport are cut to it (d3d8_cut.cpp)
    bool call_log_on = false;
    std::vector<std::string> call_log;
    D3D8Counters counters = {};
    int live_objects = 0;
    D3D8WindowResolver resolver = nullptr;
    bool keep_presented = false;  // set by the first read of a presented picture
    int failed_vertex_maps = 0;   // the next maps of a vertex ring that fail (test control)
};
Globals& G();

// Consumes one injected failure of the method; true when the call must fail with *hr.
bool Inject(D3D8Method method, HRESULT* hr);
void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Surface final : public IDirect3DSurface8 {
   public:
    enum class Kind { BackBuffer, Depth, Level, Image };

    Surface(Device* device, Kind kind, Texture* owner, UINT width, UINT height, D3DFORMAT format);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    ULONG Count() const;
    // Back buffer: a GL texture of the current size, stored B, G, R, A (see EnsureStorage).
    // Depth: a GL renderbuffer, which gets its memory at its first use: most frames never test
    // depth.
    void CreateStorage();
    void EnsureStorage();
    void FreeStorage();

    Device* device;
    Kind kind;
    Texture* owner;  // the texture of a level surface, which holds its count
    UINT width;
    UINT height;
    D3DFORMAT format;
    ULONG count = 0;
    GLuint renderbuffer = 0;       // depth
    GLuint color_texture = 0;      // back buffer
    bool storage_pending = false;  // CreateStorage ran, the memory comes with EnsureStorage
    GLuint fbo[2] = {0, 0};        // back buffer: without / with the auto depth surface
    std::vector<uint8_t> memory;   // image surfaces
    bool locked = false;
    bool read_only = false;
};

class Texture final : public IDirect3DTexture8 {
   public:
    Texture(Device* device, UINT width, UINT height, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Texture() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;

    bool IsRenderTarget() const { return (usage & D3DUSAGE_RENDERTARGET) != 0; }
    void Unbind();  // a binding ended; frees the object when nothing holds it

    Device* device;
    UINT width;
    UINT height;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    ULONG count = 1;
    int bindings = 0;
    GLuint texture = 0;
    GLuint fbo[2] = {0, 0};  // render targets: without / with the auto depth surface
    Surface level;
    std::vector<uint8_t> lock_buffer;
};

enum class Loss { Ok, Lost, Resettable };

class Device final : public IDirect3DDevice8 {
   public:
    Device(IDirect3D8* d3d, HWND window, SDL_Window* sdl_window, SDL_GLContext context);
    ~Device() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window,
                    const void* dirty_region) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count,
                      IDirect3DSurface8* dest, const POINT* dest_points) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_vertex_index, UINT num_vertices,
                                   UINT primitive_count, const void* index_data, D3DFORMAT index_format,
                                   const void* vertex_data, UINT vertex_stride) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertex_data,
                            UINT vertex_stride) override;

    // Set up at creation and after Reset; false when the GL side cannot be built.
    bool Setup(const D3DPRESENT_PARAMETERS& params, std::string* error);
    void SetCreationDefaults();
    // Makes the device's context current; false when it cannot be, as once its window is gone.
    bool MakeCurrent();
    void Flush();  // draws the merged pending triangles
    void ReleaseInternal() { Release(); }
    void ObjectCountChanged(ULONG before, ULONG after);  // objects hold one device count while counted
    void DestroyTexture(Texture* texture);
    bool ReadSurface(Surface* surface, std::vector<uint8_t>* bgra);  // rows top first
    bool ReadTexture(Texture* texture, std::vector<uint8_t>* bgra);
    void TargetSize(UINT* width, UINT* height) const;
    // The current target's framebuffer; with the depth surface attached only when `depth`.
    GLuint TargetFramebuffer(bool depth);
    // Called before anything writes the current target: the presented picture leaves the back
    // buffer here, copied aside only when presented pictures are read back, and a new frame
    // chooses where the back buffer lives.
    void TouchTarget();
    // The current target is the back buffer held by the window: its rows run bottom first.
    bool TargetInWindow() const { return in_window && target == back_buffer; }
    // The viewport's lowest row in GL's window coordinates for the current target.
    GLint ViewportBottom() const;
    // The back buffer's pixels, rows top first, from wherever they live, once every draw handed
    // to GL has finished; pending draws stay pending.
    void ReadBackBuffer(std::vector<uint8_t>* bgra);
    // The last presented picture, rows top first, as the test control reads it; false when
    // nothing presented is kept.
    bool ReadPresented(std::vector<uint8_t>* bgra, UINT* width, UINT* height);

    IDirect3D8* d3d;
    HWND window;
    SDL_Window* sdl_window;
    Uint32 sdl_window_id;  // SDL never hands an id out again, so a window gone is known
    SDL_GLContext context;
    // False once the window has gone while the device lives on (a texture released late): its
    // context cannot be made current again, and a GL call would land in whichever context is
    // current, another device's. Its GL objects then go with its context.
    bool context_reachable = true;
    D3D8GL gl;
    bool headless = false;
    ULONG count = 1;
    Loss loss = Loss::Ok;
    D3DPRESENT_PARAMETERS params = {};
    Surface* back_buffer = nullptr;
    Surface* depth_surface = nullptr;
    GLuint presented_fbo = 0;
    GLuint presented_rb = 0;
    UINT presented_width = 0;
    UINT presented_height = 0;
    bool has_presented = false;             // presented_fbo holds the last presented picture
    bool presented_in_back_buffer = false;  // the back buffer still holds it, untouched since
    // On llvmpipe, a real window whose own framebuffer has no depth or stencil can hold the back
    // buffer: a frame is drawn straight into it and Present only swaps, with no copy and no wait
    // for the copy's source. A frame whose draws test depth, or a window whose size differs from the
    // back buffer's, goes to the back buffer's texture and is copied at Present instead.
    bool window_holds_frames = false;
    bool in_window = false;        // the back buffer's pixels are in the window's framebuffer now
    bool clip_upper_left = false;  // GL's clip origin is the upper left: drawing into the window
    // Fences of the last two presented frames, the older first; null where none is pending.
    GLsync frame_fences[2] = {};

    // Direct3D state
    DWORD render_state[kMaxRenderState] = {};
    DWORD stage_state[kMaxStages][kMaxStageState] = {};
    D3DMATRIX world = {}, view = {}, projection = {};
    D3DVIEWPORT8 viewport = {};
    DWORD vertex_shader = 0;
    Texture* stage_texture[kMaxStages] = {};
    Surface* target = nullptr;        // back buffer or a render-target level
    Surface* target_depth = nullptr;  // the auto depth surface or null
    bool in_scene = false;

    // GL pipeline: one program per stage configuration (d3d8_stages.cpp). A stage's key is its
    // colour and alpha operations and arguments and whether a texture is bound to it.
    static constexpr int kStageFields = 7;
    // The textured field of stage 0's key when its quads copy a bitmap texel for pixel (ApplyState).
    static constexpr GLint kTexelForPixelStage = 2;
    static constexpr int kStageKeySize = kCombinerStages * kStageFields;
    struct Variant {
        GLint key[kStageKeySize];
        bool flat_colour;  // the vertex colour is taken from one vertex, not interpolated
        GLuint program;
        GLint u_wvp, u_half, u_tfactor;
    };
    std::vector<Variant> variants;
    GLuint vertex_stage = 0;
    GLuint flat_vertex_stage = 0;  // built when first needed
    GLuint vao = 0;
    GLuint samplers[kCombinerStages] = {};

    // Vertex stream (d3d8_stream.cpp). Pending vertices are written straight into a mapped
    // region of a ring buffer and drawn with one GL draw at Flush. While the batch holds only
    // quads in the batcher's order their indices come from a static buffer; otherwise they are
    // listed in pending_indices.
    GLuint vbo = 0, ebo = 0, quad_ebo = 0;
    GLuint piece_ebo = 0;       // QuadPattern's first kRectQuadsPerDraw + 1 quads
    size_t ring_bytes = 0;      // size of the ring's storage, whole vertices
    size_t ring_head = 0;       // first free byte; the pending batch starts here
    uint8_t* mapped = nullptr;  // the ring from ring_head on, while mapped
    size_t mapped_bytes = 0;
    size_t largest_batch = 0;  // bytes of the largest batch drawn so far, split parts together
    size_t split_carry = 0;    // bytes of the pending batch already drawn by a split
    size_t pending_count = 0;  // vertices of the pending batch
    size_t pending_quads = 0;  // its quads while no index is listed
    // Every quad of the pending batch has one colour at all four corners, and nothing else is in
    // it: the batch can skip interpolating the colour, which draws the same pixels for less.
    bool pending_flat = true;
    // Every quad of the pending batch is a bitmap drawn texel for pixel with linear filtering:
    // texel centres land on pixel centres, where the filter gives the nearest texel, so stage 0
    // samples that, at a fraction of the cost. texel_map turns vertex positions into pixels.
    bool pending_texel_exact = false;
    // Every corner of the pending batch is opaque white: stage 0 modulating by the vertex colour
    // is its other argument alone, which draws the same pixels for less.
    bool pending_white = true;
    // Where a point of depth z lands in Direct3D's pixels (centres on whole numbers):
    // x_pixel = origin_x + scale_x * x, y_pixel = origin_y + scale_y * y.
    struct ScreenAxes {
        double origin_x, scale_x, origin_y, scale_y;
    };
    // The pending batch's world x view x projection, which puts x on the screen from x alone and
    // y from y alone (StartScreenMap), and stage 0's texture size for texel_exact quads; the axes
    // at the depth last asked about, as a batch's quads almost always share one depth.
    struct ScreenMap {
        D3DMATRIX wvp;
        double texture_width, texture_height;
        float axes_z;
        bool axes_ok;
        ScreenAxes axes;
    } screen_map = {};
    // Which quads of the pending batch may be cut to the viewport (d3d8_cut.cpp): none, those
    // that read no texture, or bitmaps drawn texel for pixel; all of one colour.
    enum class Cut { kNone, kUntextured, kTexelForPixel };
    Cut pending_cut = Cut::kNone;
    // Mesa's software rasteriser (llvmpipe) draws a pair of triangles that forms an
    // axis-aligned rectangle as one rectangle, much cheaper to set up and fill, but only with
    // the colour interpolated, into a B, G, R, A target without depth, and within the indices
    // it sets up at once. Quad batches are passed to it in pieces of kRectQuadsPerDraw quads,
    // and without the flat colour where the target allows rectangles.
    bool rect_driver = false;
    bool in_parts = false;                            // llvmpipe in a real window: frames go to it in parts
    size_t unflushed_vertices = 0;                    // drawn since GL last got a flush, while in parts
    size_t part_vertices = kWindowFirstPartVertices;  // the frame's next part
    bool run_continues = false;  // part of the pending run is drawn already; the run counts once
    std::vector<uint32_t> pending_indices;
    size_t quad_ebo_quads = 0;
    std::vector<uint32_t> remap, remap_stamp;
    uint32_t remap_generation = 0;
    std::vector<Texture*> textures;  // every live texture, for loss checks and teardown

   private:
    bool CreatePipeline(std::string* error);
    const Variant* GetVariant(const GLint key[kStageKeySize], bool flat_colour);
    const Variant* PlainVariant();
    bool EnsureVertexStage(bool flat_colour);
    void BuildBackBufferFramebuffers();
    bool WindowFitsBackBuffer() const;
    void MoveBackBufferToTexture();
    // Copies the back buffer, flipped when it lives in the window, into the bound draw framebuffer.
    void BlitBackBuffer(GLint dest_width, GLint dest_height, bool to_window);
    // After a frame is handed over: fences it, and waits until the frame two back is drawn.
    void LimitFramesInFlight();
    // Forgets the fences of frames in flight (device loss, Reset, release), without waiting.
    void DropFrameFences();
    bool CheckDraw(UINT stride, const void* vertices) const;
    // Binds the target and state for a draw; answers whether the target lets llvmpipe find
    // rectangles.
    bool ApplyState(bool flat_colour, bool nearest_stage0 = false, bool white_colour = false);
    // Whether the transforms put x on the screen from x alone and y from y alone (fills
    // screen_map.wvp); then whether the state lets a batch's quads be drawn texel for pixel
    // (fills the texture size), and whether one quad (four corners in the batcher's order) is.
    bool StartScreenMap();
    bool StartTexelMap();
    bool TexelForPixel(const uint8_t* quad);
    // False when depth z lies behind the eye.
    bool ScreenAxesAt(double z, ScreenAxes* axes) const;
    // The batch's axes at depth z, remembered from the last call; null when z lies behind the eye.
    const ScreenAxes* AxesAt(float z);
    // Cutting quads to the viewport (d3d8_cut.cpp): which quads of a new batch may be, given
    // whether it starts with a screen map and a texel map; then the batch's next quads written to
    // out, cut or dropped where they reach past the viewport. Answers the quads written.
    Cut StartCutting(bool screen_map_ok, bool texel_map_ok) const;
    size_t CutQuads(const uint8_t* vertices, size_t quads, uint8_t* out);
    void DrawRectPieces(GLint first, size_t quads);
    void DrawTrianglePieces(GLint first, size_t quads);
    GLboolean TargetAlphaWrites() const;
    // Room for `count` vertices after the pending ones, mapped; may draw the pending batch first
    // to make room. Null when GL gives no memory, even to a new ring of just that size.
    uint8_t* Reserve(size_t count);
    uint8_t* MapRing();  // the ring from ring_head to its end
    // Replaces the ring's buffer by a new one of `bytes` (the vertex array points at it).
    void RecreateRing(size_t bytes);
    void PointAttributesAtRing();
    // Ends writing the mapped region after `count` vertices; answers the first one's number.
    GLint EndStream(size_t count);
    void DiscardPending();
    void ClearPending();     // an empty pending batch, its kinds reset
    void StartFrameParts();  // a new frame's parts start small again
    void EndFrameStream();   // after Present's flush
    // Both answer false when the vertices found no memory and were not drawn.
    bool AppendQuads(const uint8_t* vertices, size_t quads);
    // In a window: draws the pending run so far and hands the rasteriser what it has, once enough
    // vertices have gathered.
    void HandOverPart();
    bool AppendTriangles(const uint16_t* indices, UINT primitives, UINT min_index, UINT num_vertices,
                         const uint8_t* vertices);
    void UseQuadIndices(size_t quads);
    // Reads a framebuffer's colour (the window's back buffer for 0), rows from GL's y 0, once GL
    // has finished every draw.
    void ReadFinished(GLuint framebuffer, UINT width, UINT height, std::vector<uint8_t>* bgra);
    void SetStageTexture(int stage, Texture* texture);
    void DropBindings();
    HRESULT ValidateRenderState(D3DRENDERSTATETYPE state, DWORD value) const;
};

// The fragment program of one stage configuration (a key as Device::Variant holds it).
std::string StageProgramSource(const GLint key[Device::kStageKeySize], bool flat_colour);
// The vertex program, with the colour interpolated or taken from one vertex.
std::string VertexProgramSource(bool flat_colour);
// True when an enabled stage of the key reads its texture.
bool StageReadsTexture(const GLint* stage_key);

}  // namespace d3d8
