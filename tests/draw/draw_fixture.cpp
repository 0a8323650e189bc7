/*
 * Shared fixture for the draw tests. A RecordingRenderer stands in for the real renderer and
 * appends each draw or state call to `calls` as a DrawCall, with an op string and copies of its
 * vertices, indices, matrix or texture. Texture upload, creation and free calls go to a separate
 * mutex-guarded log and live set, because they may come from other threads. FillEngineTable copies
 * the engine's interface table into `g_engine` and redirects log, popups, key reads and fonts into
 * `g_table`. DrawTest::SetUp resets core state, installs a fresh recorder, creates the batch
 * buffers and clears `calls`, so each test sees only its own renderer traffic. TearDown frees the
 * buffers before it deletes the renderer.
 */
#include "draw_fixture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/core_interface.h"
#include "core/core_test.h"
#include "core/core_thread.h"
#include "render/render_packer.h"
#include "render/render_test.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/log_recorder.h"

// Records what the engine table receives: log lines, popups and the key codes read through GetKey.
// ResetDrawEngine replaces it with a fresh record for each test.
TableRecord g_table;
// Copy of the engine interface with the test hooks applied; `zn_core.engine` points here.
znInterface g_engine;

namespace {

// Formats a pointer with %p so op strings can name targets, shaders and textures. Tests compare
// the stored pointers, not this text.
std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof(text), "%p", p);
    return text;
}

// Returns the key state as it was, then clears bit 0, so a second read sees the hit as consumed.
// For example, a state of 3 is returned as 3 and left as 2.
uint32_t TableGetKey(int code) {
    g_table.get_key.push_back(code);
    const uint32_t state = zn_core.key_states[code];
    zn_core.key_states[code] &= ~1u;
    return state;
}

// Font lookups through the table always fail.
znFont* TableGetFont(const char*) {
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ recording renderer

namespace {
// Texture tokens: distinct addresses, never dereferenced.
char texture_tokens[1 << 16];
// Wraps modulo the array size, so tokens repeat after 65536 uploads.
size_t next_token = 0;
void* NewTextureToken() {
    return &texture_tokens[next_token++ % sizeof(texture_tokens)];
}
}  // namespace

// Takes the lock because uploads can arrive off the main thread, and counts those calls in
// `off_main_ops`. `upload_ms` advances the fake tick to stand for a slow upload. When
// `upload_answer` is false it returns before a token is assigned, so the bitmap keeps whatever
// texture it had. On success it runs the packer's begin, pack and end sequence with no pixel data,
// then hands out a fresh token and marks it live.
bool RecordingRenderer::UploadBitmap(znBitmap* bitmap) {
    std::lock_guard<std::mutex> hold(texture_mutex);
    if (!ZN_IsMainThread()) ++off_main_ops;
    texture_ops.push_back(std::string("upload ") + (bitmap->name ? bitmap->name : ""));
    if (upload_ms) Win32Test_AdvanceTick(upload_ms);
    if (!upload_answer) return false;
    BitmapTexturePacker packer;
    BitmapPacker::BeginPacking(bitmap, &packer);
    BitmapPacker::PackPixels(nullptr, 0, &packer);
    BitmapPacker::EndPacking(&packer);
    bitmap->hw.texture = NewTextureToken();
    live_textures.insert(bitmap->hw.texture);
    return true;
}

// Sets up the hardware data as a loaded texture of the bitmap's pixel size that covers the full UV
// range. It always succeeds.
bool RecordingRenderer::CreateRenderTargetTexture(znBitmap* bitmap) {
    std::lock_guard<std::mutex> hold(texture_mutex);
    if (!ZN_IsMainThread()) ++off_main_ops;
    texture_ops.push_back(std::string("target ") + (bitmap->name ? bitmap->name : ""));
    bitmap->hw.texture = NewTextureToken();
    bitmap->hw.texture_width = bitmap->pixel_width;
    bitmap->hw.texture_height = bitmap->pixel_height;
    bitmap->hw.u_max = bitmap->hw.v_max = 1.0f;
    bitmap->hw.loaded = 1;
    live_textures.insert(bitmap->hw.texture);
    return true;
}

// Logs the freed size. `erase` returns 0 for a texture that was never created here or was already
// freed, and each such call adds to `bad_frees`.
void RecordingRenderer::FreeBitmapTexture(znBitmapHardwareData* hw) {
    std::lock_guard<std::mutex> hold(texture_mutex);
    if (!ZN_IsMainThread()) ++off_main_ops;
    texture_ops.push_back("free " + std::to_string(hw->texture_width) + "x" +
                          std::to_string(hw->texture_height));
    if (!live_textures.erase(hw->texture)) ++bad_frees;
}

// Returns a copy under the lock, so callers can iterate while other threads keep uploading.
std::vector<std::string> RecordingRenderer::TextureOps() {
    std::lock_guard<std::mutex> hold(texture_mutex);
    return texture_ops;
}

size_t RecordingRenderer::LiveTextures() {
    std::lock_guard<std::mutex> hold(texture_mutex);
    return live_textures.size();
}

// Returns `target_answer`, so tests can make a render-target switch fail.
bool RecordingRenderer::SetRenderTarget(znBitmap* target) {
    Add("SetRenderTarget " + Hex(target));
    return target_answer;
}
void RecordingRenderer::SetShader(znShader* shader) {
    Add("SetShader " + Hex(shader));
}
void RecordingRenderer::DrawShaderQuad(znBitmap*, const znVertex quad[4]) {
    DrawCall c{"DrawShaderQuad"};
    c.vertices.assign(quad, quad + 4);
    calls.push_back(c);
}
void RecordingRenderer::Clear(float, float, float) {
    Add("Clear");
}
void RecordingRenderer::ClearDepth(float) {
    Add("ClearDepth");
}
void RecordingRenderer::SetWorldTransform(const float m[16]) {
    DrawCall c{"SetWorldTransform"};
    std::memcpy(c.matrix, m, sizeof(c.matrix));
    calls.push_back(c);
}
void RecordingRenderer::SetProjectionTransform(const float m[16]) {
    DrawCall c{"SetProjectionTransform"};
    std::memcpy(c.matrix, m, sizeof(c.matrix));
    calls.push_back(c);
}
// Returns `clip_answer`, so tests can make the scissor fail.
bool RecordingRenderer::SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    Add("SetClipRect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
        std::to_string(h));
    return clip_answer;
}
void RecordingRenderer::ResetClipRect() {
    Add("ResetClipRect");
}
void RecordingRenderer::SetBlendMode(int32_t mode) {
    Add("SetBlendMode " + std::to_string(mode));
}
void RecordingRenderer::SetTextureFilter(int32_t mode) {
    Add("SetTextureFilter " + std::to_string(mode));
}
void RecordingRenderer::DrawLine(const znVertex* a, const znVertex* b) {
    DrawCall c{"DrawLine"};
    c.vertices = {*a, *b};
    calls.push_back(c);
}
void RecordingRenderer::SetProjectionParameters(float n, float d, float f) {
    char text[96];
    std::snprintf(text, sizeof(text), "SetProjectionParameters %g %g %g", n, d, f);
    Add(text);
}
// Copies vertices only up to the highest index used, so `vertices.size()` is that index plus one.
// For example, 64 quads use indices up to 255 and copy 256 vertices. With no indices, `highest` is
// -1 and nothing is copied. The vertex-count argument is ignored.
void RecordingRenderer::DrawIndexedTriangles(const znVertex* vertices, int32_t, const uint16_t* indices,
                                             int32_t index_count) {
    DrawCall c{"DrawIndexed"};
    c.indices.assign(indices, indices + index_count);
    const int highest = index_count > 0 ? *std::max_element(c.indices.begin(), c.indices.end()) : -1;
    c.vertices.assign(vertices, vertices + highest + 1);
    calls.push_back(c);
}
void RecordingRenderer::SetDepthTest(bool on) {
    Add(std::string("SetDepthTest ") + (on ? "1" : "0"));
}
void RecordingRenderer::SetDepthWrite(bool on) {
    Add(std::string("SetDepthWrite ") + (on ? "1" : "0"));
}
void RecordingRenderer::SetCullMode(int32_t mode) {
    Add("SetCullMode " + std::to_string(mode));
}
void RecordingRenderer::SetTexture(int32_t stage, void* texture) {
    // The op text puts the stage right after "SetTexture ", which is why tests match the prefix
    // "SetTexture 0" for stage 0. The raw pointer is kept for direct comparison.
    DrawCall c{"SetTexture " + std::to_string(stage) + " " + Hex(texture)};
    c.texture = texture;
    calls.push_back(c);
}
znVertexBuffer* RecordingRenderer::CreateVertexBuffer(int32_t count) {
    // Vertex and index buffer requests share one running count. The request whose zero-based
    // number equals `fail_buffer_at` returns null, and every other request goes to the real
    // implementation.
    if (buffers_created++ == fail_buffer_at) return nullptr;
    return RendererImplementation::CreateVertexBuffer(count);
}
znIndexBuffer* RecordingRenderer::CreateIndexBuffer(int32_t count) {
    if (buffers_created++ == fail_buffer_at) return nullptr;
    return RendererImplementation::CreateIndexBuffer(count);
}

std::vector<std::string> RecordingRenderer::Ops() const {
    std::vector<std::string> out;
    for (const DrawCall& c : calls) out.push_back(c.op);
    return out;
}

int RecordingRenderer::Count(const std::string& prefix) const {
    int n = 0;
    // `rfind(prefix, 0) == 0` is a starts-with test, so "SetTexture" counts every stage.
    for (const DrawCall& c : calls) n += c.op.rfind(prefix, 0) == 0;
    return n;
}

const DrawCall* RecordingRenderer::Last(const std::string& prefix) const {
    // Searches newest first. The returned pointer is only valid until `calls` changes.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->op.rfind(prefix, 0) == 0) return &*it;
    return nullptr;
}

// ------------------------------------------------------------------ engine table

void FillEngineTable(bool bgr) {
    // The table is filled and copied first, then the hooks are applied to the copy. Doing it the
    // other way round would let the copy overwrite the hooks. `bgr` chooses which colour-order
    // setter the table exposes.
    ZNI_FillInterface();
    znInterface& e = g_engine;
    e = *ZNI_GetInterfaceTable();
    zntest::RecordLogAndPopups(&e, {&g_table.log, nullptr, &g_table.popups, ZN_POPUP_SHOWN});
    e.GetKey = TableGetKey;
    e.GetFont = TableGetFont;
    e.SetColor = bgr ? ZN_SetColorBGRA : ZN_SetColorRGBA;
}

bool PopupsHave(const std::string& text) {
    // Matches a whole popup entry exactly, including its leading "1|".
    return std::find(g_table.popups.begin(), g_table.popups.end(), text) != g_table.popups.end();
}

std::string TextCall(float x, float y, const char* format, va_list args) {
    char text[512];
    // Text longer than 511 characters is truncated before the position is added in front.
    std::vsnprintf(text, sizeof(text), format, args);
    char line[600];
    std::snprintf(line, sizeof(line), "%g %g|%s", static_cast<double>(x), static_cast<double>(y), text);
    return line;
}

// ------------------------------------------------------------------ case fixture

void ResetDrawEngine(int width, int height) {
    // Core state is reset first. The calling thread is then recorded as the main thread, which the
    // worker-thread test relies on. Only after that are the popups, the table and the screen
    // rebuilt. A `transform_depth` of -1 means an empty transform stack, and tests pop until they
    // return to it.
    ZNI_ResetCoreState();
    ZNI_RecordMainThread();
    CoreTest_ResetPopups();
    RenderTest_ResetFrameGraph();
    RenderTest_ResetShaders();
    g_table = TableRecord{};
    FillEngineTable(true);
    zn_core.engine = &g_engine;
    zn_screen = znScreenInfo{};
    zn_screen.width = width;
    zn_screen.height = height;
    zn_core.screen = &zn_screen;
    zn_video_mode = znParameters{};
    zn_video_mode.width = width;
    zn_video_mode.height = height;
    zn_video_mode.windowed = 1;
    zn_core.overlay_zoom = 1.0f;  // as engine start sets them
    zn_core.transform_depth = -1;
}

void DrawTest::SetUp() {
    // The recorder is installed before the render-target stack and the batcher start, because the
    // batch buffers are created through it.
    ResetDrawEngine(800, 600);
    rec = new RecordingRenderer();
    zn_core.renderer = rec;
    ZNI_ResetRenderTargetStack();
    StartBatcher();
}

void DrawTest::StartBatcher() {
    // A failed ASSERT returns early here. Clearing `calls` hides the set-up traffic from the
    // tests.
    ASSERT_TRUE(ZNI_CreateBatchBuffers());
    zn_core.renderer_ready = 1;
    zn_core.bgr_vertex_colors = rec->UsesBGRVertexColors() != 0;
    ZNI_ResetDrawState();
    rec->calls.clear();
}

void DrawTest::TearDown() {
    // Frees the batch buffers while the renderer that created them still exists, then deletes the
    // renderer.
    ZNI_FreeBatchBuffers();
    zn_core.renderer = nullptr;
    delete rec;
    for (znBitmap* b : bitmaps) delete b;
    zn_core.render_target_stack.Reset();
}

// Marked done and loaded so drawing accepts the bitmap. Its token is picked by creation count
// modulo 16, so the seventeenth bitmap shares a texture with the first. The fixture owns the
// bitmap and deletes it in TearDown.
znBitmap* DrawTest::ReadyBitmap(int width, int height, float u0, float v0, float u1, float v1) {
    znBitmap* b = new znBitmap{};
    b->width = b->pixel_width = width;
    b->height = b->pixel_height = height;
    b->state = ZN_BITMAP_DONE;
    b->hw.loaded = 1;
    b->hw.u_min = u0;
    b->hw.v_min = v0;
    b->hw.u_max = u1;
    b->hw.v_max = v1;
    b->hw.texture_width = width;
    b->hw.texture_height = height;
    b->hw.texture = &texture_tokens[bitmaps.size() % 16];
    bitmaps.push_back(b);
    return b;
}
