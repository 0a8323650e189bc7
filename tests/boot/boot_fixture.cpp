/*
 * Records what the engine does to a test program so the BootTest cases can check it afterwards.
 * SetUp resets the shared globals (the trace, the script, the program, the received events and the
 * update count) and puts the Win32 layer on a recording backend with a fake clock. It then sets
 * core defaults and locks, opens the console and builds `g_program`, whose callbacks append to
 * `g_trace` and `g_events` and act on `g_script`. StartEngine must run before any test that needs
 * a started engine; it installs the recording renderer and input and runs CoreStart. The Trace and
 * Log helpers then search the trace and the console lines.
 */
#include "boot_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/core_console.h"
#include "core/core_event.h"
#include "core/core_interface.h"
#include "core/core_popup.h"
#include "core/core_test.h"
#include "sys/win32/win32_testctl.h"
#include "sys/win32/win32_window_testctl.h"

std::vector<std::string> g_trace;
TestProgramScript g_script;
znProgram g_program;
std::vector<znEvent> g_events;

void Trace(const std::string& line) {
    g_trace.push_back(line);
}
bool TraceHas(const std::string& line) {
    return TraceIndex(line) >= 0;
}
int TraceCount(const std::string& line) {
    return (int)std::count(g_trace.begin(), g_trace.end(), line);
}
// Returns the position of the first line that matches exactly, or -1, so tests can compare two
// positions to check call order.
int TraceIndex(const std::string& line) {
    auto it = std::find(g_trace.begin(), g_trace.end(), line);
    return it == g_trace.end() ? -1 : (int)(it - g_trace.begin());
}

// Notes whether both the bitmap and sound core locks exist and are held at the moment the renderer
// is initialized, then returns the configured result.
bool RecordingRenderer::Initialize(znInterface*, znCoreState*, znParameters*) {
    Trace("renderer Initialize");
    znMutex* bitmap = zn_core.core_locks[ZN_LOCK_GET_BITMAP];
    znMutex* sound = zn_core.core_locks[ZN_LOCK_GET_SOUND];
    locks_held_in_initialize = bitmap && sound && bitmap->locked && sound->locked;
    return initialize_ok;
}

bool RecordingRenderer::Reinitialize(int32_t, int32_t, bool) {
    Trace("renderer Reinitialize");
    return reinitialize_ok;
}

void RecordingRenderer::BeginFrame(int32_t eye) {
    ++begin_frames;
    eyes.push_back(eye);
    Trace("renderer BeginFrame");
}

void RecordingRenderer::EndFrame() {
    ++end_frames;
    Trace("renderer EndFrame");
}

// Counts console lines that equal the text exactly (not substrings), after dropping one trailing
// newline from the line; lines with null text are skipped.
int LogCount(const std::string& text) {
    int n = 0;
    for (int32_t i = 0; i < zn_console.lines.count; ++i) {
        const char* line = zn_console.lines.data[i].text;
        if (!line) continue;
        std::string kept = line;
        if (!kept.empty() && kept.back() == '\n') kept.pop_back();  // compared without it
        if (kept == text) ++n;
    }
    return n;
}
bool LogHas(const std::string& text) {
    return LogCount(text) > 0;
}

// Unlike LogCount, this does not strip a trailing newline, so a line ending in '\n' only matches
// text that also ends in one; returns the first match's level, or -1.
int LogLevelOf(const std::string& text) {
    for (int32_t i = 0; i < zn_console.lines.count; ++i) {
        const znConsoleLine& line = zn_console.lines.data[i];
        if (line.text && text == line.text) return line.level;
    }
    return -1;
}

namespace {

// Updates since SetUp; ProgramUpdate quits the engine when this reaches `g_script.quit_in_update`,
// so a value of 0 or less never triggers a quit.
int g_updates = 0;

bool ProgramInit() {
    Trace("Init");
    return g_script.init_result;
}
void ProgramExit() {
    Trace("Exit");
}
void ProgramUpdate(float dt) {
    char line[64];
    std::snprintf(line, sizeof(line), "Update %g", dt);
    Trace(line);
    if (++g_updates == g_script.quit_in_update) zn_core.engine->Quit();
}
void ProgramRender(float) {
    Trace("Render eye " + std::to_string(zn_core.eye));
}
int ProgramEvent(znEvent event) {
    g_events.push_back(event);
    Trace("Event " + std::to_string(event.type));
    // Swapping the list out empties the script before posting, so each scripted batch is posted
    // once, from inside the first event handled afterwards.
    if (!g_script.post_in_event.empty()) {
        std::vector<znEvent> posts;
        posts.swap(g_script.post_in_event);
        for (const znEvent& e : posts) ZNI_PostEvent(&e);
    }
    // Only a close event returns the script's answer; every other event returns 0.
    if (event.type == ZN_EVENT_CLOSE) return g_script.close_answer;
    return 0;
}

}  // namespace

void BootTest::SetUp() {
    g_trace.clear();
    g_events.clear();
    g_script = TestProgramScript{};
    g_updates = 0;
    // Test-layer resets come first, so each test starts without popups or state left by the one
    // before it.
    Win32Test_Reset();
    CoreTest_ResetPopups();
    Win32Test_UseRecordingBackend();
    Win32Test_SetScreenSize(1920, 1080);
    Win32Test_CaptureMessageBoxes(true);
    Win32Test_UseFakeClock(true);
    Win32Test_SetTickStepPerRead(1);  // pacing spins on reads for its last 2 ms

    ZNI_CreateThreadRecordLock();
    ZNI_CoreSetDefaults();
    ZNI_RecordMainThread();
    // Set after ZNI_CoreSetDefaults so the defaults cannot override it; the pointer tests change
    // it per case.
    zn_core.overlay_zoom = 1.0f;
    ZNI_CreateCoreLocks();
    zn_core.console_enabled = 1;
    zn_console.Open();
    zn_screen.desktop_width = 1920;
    zn_screen.desktop_height = 1080;

    g_program = znProgram{};
    g_program.interface_version = ZN_INTERFACE_VERSION;
    std::strcpy(g_program.title, "Test Game");
    std::strcpy(g_program.id, "test-game");
    g_program.engine = zn_core.engine;
    g_program.parameters.width = 800;
    g_program.parameters.height = 600;
    g_program.parameters.windowed = 1;
    g_program.parameters.frame_time_ms = 8;
    g_program.Init = ProgramInit;
    g_program.Exit = ProgramExit;
    g_program.Update = ProgramUpdate;
    g_program.Render = ProgramRender;
    g_program.Event = ProgramEvent;
    // The program is both bound and current, and the pending and video mode settings start as
    // copies of its parameters.
    zn_core.bound_program = &g_program;
    zn_core.program = &g_program;
    zn_core.pending = g_program.parameters;
    zn_video_mode = g_program.parameters;
}

void BootTest::TearDown() {
    Win32Test_CaptureMessageBoxes(false);
    Win32Test_UseFakeClock(false);
}

// Overwrites the size and windowed flag from SetUp and copies them into `zn_core.pending` and
// `zn_video_mode` again; `with` replaces the recording renderer for a single test.
void BootTest::StartEngine(int width, int height, bool windowed, RendererImplementation* with) {
    g_program.parameters.width = width;
    g_program.parameters.height = height;
    g_program.parameters.windowed = windowed ? 1 : 0;
    zn_core.pending = g_program.parameters;
    zn_video_mode = g_program.parameters;
    zn_core.renderer = with ? with : &renderer;
    ZNI_FillInterface();
    zn_core.input_imps[0] = &input;
    zn_core.input_imp_count = 1;
    ASSERT_TRUE(CoreStart());
    // Clearing after start means tests see only the calls and input activations made after
    // CoreStart returns.
    g_trace.clear();
    input.set_active.clear();
}

// Keeps the order in which the events were received.
std::vector<znEvent> BootTest::EventsOfType(uint32_t type) const {
    std::vector<znEvent> out;
    for (const znEvent& e : g_events)
        if (e.type == type) out.push_back(e);
    return out;
}
