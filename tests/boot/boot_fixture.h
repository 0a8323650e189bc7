// Shared fixture of the engine-core tests: a fresh engine state with its locks, the recording
// window backend, captured message boxes, a fake clock, a program table whose callbacks write
// a trace, a recording renderer and a recording input implementation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_init.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "input/input_imp.h"
#include "render/render_imp.h"
#include "render/render_start.h"
#include "zanth.h"

// One line per callback, in call order; the renderer and input write here too.
extern std::vector<std::string> g_trace;
void Trace(const std::string& line);
bool TraceHas(const std::string& line);
// The kept log lines (the console runs in every fixture test).
bool LogHas(const std::string& text);
int LogCount(const std::string& text);
// The level of the first kept line that is exactly text, its own "\n" included; -1 if none.
int LogLevelOf(const std::string& text);
int TraceCount(const std::string& line);
int TraceIndex(const std::string& line);  // first index, -1 when absent

class RecordingRenderer final : public RendererImplementation {
   public:
    bool initialize_ok = true;
    bool reinitialize_ok = false;
    int bgr_vertex_colors = 1;
    int begin_frames = 0;
    int end_frames = 0;
    std::vector<int> eyes;
    std::vector<bool> set_active;
    bool locks_held_in_initialize = false;

    bool IsAvailable() override { return true; }
    const char* GetName() override { return "Recording"; }
    bool IsResolutionSupported(int32_t, int32_t) override { return true; }
    int UsesBGRPixelOrder() override { return 1; }
    int UsesBGRVertexColors() override { return bgr_vertex_colors; }
    bool Initialize(znInterface*, znCoreState*, znParameters*) override;
    bool Reinitialize(int32_t width, int32_t height, bool windowed) override;
    void Shutdown() override { Trace("renderer Shutdown"); }
    void SetActive(bool active) override { set_active.push_back(active); }
    bool SetRenderTarget(znBitmap*) override { return true; }
    bool CreateRenderTargetTexture(znBitmap*) override { return true; }
    bool UploadBitmap(znBitmap*) override { return true; }
    void FreeBitmapTexture(znBitmapHardwareData*) override {}
    void BeginFrame(int32_t eye) override;
    void EndFrame() override;
    void Clear(float, float, float) override {}
    void SetWorldTransform(const float[16]) override {}
    void SetProjectionTransform(const float[16]) override {}
    bool SetClipRect(int32_t, int32_t, int32_t, int32_t) override { return true; }
    void ResetClipRect() override {}
    void SetBlendMode(int32_t) override {}
    void SetTextureFilter(int32_t) override {}
    void DrawLine(const znVertex*, const znVertex*) override {}
    void DrawIndexedTriangles(const znVertex*, int32_t, const uint16_t*, int32_t) override {}
    void SetDepthTest(bool) override {}
    void SetDepthWrite(bool) override {}
    void SetCullMode(int32_t) override {}
    void SetTexture(int32_t, void*) override {}
};

class RecordingInput final : public InputImp {
   public:
    std::vector<bool> set_active;
    bool IsAvailable() override { return true; }
    const char* GetName() override { return "Recording"; }
    bool Initialize(znCoreState*) override {
        Trace("input Initialize");
        return true;
    }
    void Shutdown() override { Trace("input Shutdown"); }
    void SetActive(bool active) override { set_active.push_back(active); }
    void Update() override { Trace("input Update"); }
    void EndFrame() override { Trace("input EndFrame"); }
    const char* CallExtension(const char*, const char*) override { return nullptr; }
};

// What the test program does; the callbacks read it.
struct TestProgramScript {
    bool init_result = true;
    int close_answer = 0;                // answer to event 13
    int quit_in_update = 0;              // Quit in the Nth Update (0: never)
    bool trace_pointer = true;           // pointer events with coordinates
    std::vector<znEvent> post_in_event;  // posted from the program's Event (once)
};

extern TestProgramScript g_script;
extern znProgram g_program;
extern std::vector<znEvent> g_events;  // every event the program saw

// Engine state as after pre-initialisation, with g_program bound and the recording backend
// on a 1920 x 1080 screen; the engine has not started (no window, no renderer).
class BootTest : public ::testing::Test {
   protected:
    RecordingRenderer renderer;
    RecordingInput input;

    void SetUp() override;
    void TearDown() override;

    // Window, renderer (the recording one unless given), input; the core counts as started.
    void StartEngine(int width = 800, int height = 600, bool windowed = true,
                     RendererImplementation* with = nullptr);
    // Events the program saw of one type.
    std::vector<znEvent> EventsOfType(uint32_t type) const;
};
