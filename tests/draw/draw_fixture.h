// Fixtures of the drawing tests: a recording renderer without a GPU, an engine table filled
// with the drawing entries whose log and popup slots record, and a case fixture that starts
// the batcher on the recording renderer. CTest runs each case in its own process; SetUp
// still resets the engine state so no case depends on another.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/core_state.h"
#include "render/draw.h"
#include "render/render_imp.h"
#include "render/render_start.h"

struct DrawCall {
    std::string op;                  // "DrawIndexed", "SetTexture 0 0x..", "SetClipRect 1 2 3 4", ...
    std::vector<znVertex> vertices;  // DrawIndexed: the vertices its indices reach; DrawLine: both
    std::vector<uint16_t> indices;
    void* texture = nullptr;  // SetTexture
    float matrix[16] = {};    // SetWorldTransform / SetProjectionTransform
    explicit DrawCall(std::string name = {}) : op(std::move(name)) {}
};

class RecordingRenderer : public RendererImplementation {
   public:
    std::vector<DrawCall> calls;
    int bgr_vertex_colors = 1;
    bool clip_answer = true;
    bool target_answer = true;
    int fail_buffer_at = -1;  // the n-th buffer creation (0-based) fails
    int buffers_created = 0;

    bool IsAvailable() override { return true; }
    const char* GetName() override { return "recording"; }
    bool IsResolutionSupported(int32_t, int32_t) override { return true; }
    int UsesBGRPixelOrder() override { return 1; }
    int UsesBGRVertexColors() override { return bgr_vertex_colors; }
    bool Initialize(znInterface*, znCoreState*, znParameters*) override { return true; }
    void Shutdown() override {}
    void SetActive(bool) override {}
    bool SetRenderTarget(znBitmap* target) override;
    bool CreateRenderTargetTexture(znBitmap* bitmap) override;
    bool UploadBitmap(znBitmap* bitmap) override;
    void FreeBitmapTexture(znBitmapHardwareData* hw) override;
    void SetShader(znShader* shader) override;
    void DrawShaderQuad(znBitmap* bitmap, const znVertex quad[4]) override;
    void BeginFrame(int32_t) override {}
    void EndFrame() override {}
    void Clear(float r, float g, float b) override;
    void ClearDepth(float z) override;
    void SetWorldTransform(const float m[16]) override;
    void SetProjectionTransform(const float m[16]) override;
    bool SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void ResetClipRect() override;
    void SetBlendMode(int32_t mode) override;
    void SetTextureFilter(int32_t mode) override;
    void DrawLine(const znVertex* a, const znVertex* b) override;
    void SetProjectionParameters(float near_z, float distance, float far_z) override;
    void DrawIndexedTriangles(const znVertex* vertices, int32_t vertex_count, const uint16_t* indices,
                              int32_t index_count) override;
    void SetDepthTest(bool on) override;
    void SetDepthWrite(bool on) override;
    void SetCullMode(int32_t mode) override;
    void SetTexture(int32_t stage, void* texture) override;
    znVertexBuffer* CreateVertexBuffer(int32_t count) override;
    znIndexBuffer* CreateIndexBuffer(int32_t count) override;

    // Bitmap textures: an upload runs the real texture packer into memory and gives the block a
    // distinct texture token, live until freed. Texture operations record their thread.
    bool upload_answer = true;  // false: every upload fails
    uint32_t upload_ms = 0;     // fake-clock time each upload takes
    std::mutex texture_mutex;
    std::vector<std::string> texture_ops;  // "upload <name>", "free <w>x<h>", "target <name>"
    int off_main_ops = 0;                  // texture operations off the main thread
    int bad_frees = 0;                     // frees of a texture that is not live
    std::set<void*> live_textures;
    std::vector<std::string> TextureOps();
    size_t LiveTextures();

    void Add(const std::string& op) { calls.push_back(DrawCall{op}); }
    std::vector<std::string> Ops() const;
    int Count(const std::string& prefix) const;
    const DrawCall* Last(const std::string& prefix) const;
};

// Records of the table's log, popup and key slots.
struct TableRecord {
    std::vector<std::string> log;
    std::vector<std::string> popups;  // "kind|text"
    std::vector<int> get_key;         // codes read through GetKey
};
extern TableRecord g_table;
extern znInterface g_engine;
// Fills g_engine with every drawing entry; SetColor follows bgr.
void FillEngineTable(bool bgr);
bool PopupsHave(const std::string& text);
// What a spy of the table's DrawText records: "x y|formatted text" (at most 511 characters).
std::string TextCall(float x, float y, const char* format, va_list args);
// Engine state, popups, shader pool and table back to the start; a screen of the given size.
void ResetDrawEngine(int width, int height);

class DrawTest : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the batcher on the recording renderer (done by SetUp).
    void StartBatcher();
    // A ready bitmap record made by hand, its texture handle a distinct address.
    znBitmap* ReadyBitmap(int width, int height, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);

    RecordingRenderer* rec = nullptr;
    std::vector<znBitmap*> bitmaps;
    int texture_tokens[16] = {};
};
