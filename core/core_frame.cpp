// Main loop, frame pacing and the frame.
#include "core/core_frame.h"

#include <atomic>
#include <cmath>

#include "bitmap/bitmap.h"
#include "core/core_config.h"
#include "core/core_event.h"
#include "core/core_init.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_shutdown.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "core/core_window.h"
#include "input/input.h"
#include "platform/platform.h"
#include "render/render.h"
#include "sound/sound.h"
#include "sys/win32/win32_base.h"
#include "sys/win32/win32_window.h"

namespace {

// Pacing state: the tick of the last frame start and the measured frame time.
bool zn_pacing_started = false;
// Tick of the last frame start as timeGetTime gives it; it is unsigned, so the subtraction in
// FramePacing still gives the right gap after the 32-bit counter wraps.
DWORD zn_last_frame_tick = 0;
// Seconds between the last two frame starts. FramePacing writes it, and ZNI_Frame turns it into
// whole milliseconds.
float zn_frame_time = 0.0f;

// Takes the named lock without the main-thread check that ZN_LockMainLoop makes, so the frame
// itself can hold the lock the workers wait on.
void TakeMainLoop() {
    ZNI_LockNamedLock(ZN_LOCK_MAIN_LOOP);
}
void ReleaseMainLoop() {
    ZNI_UnlockNamedLock(ZN_LOCK_MAIN_LOOP);
}

// Runs one pass for mono and two for stereo. Init, event dispatch and Update happen only in the
// first pass, so the program's state moves once per frame, while Render, the letterbox and the
// overlays run once per eye.
void RunEyePasses(int delta_ms, float dt) {
    znProgram* program = zn_core.program;
    const int passes = zn_core.stereo ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // Eye 0 means mono; in stereo the two passes are eyes 1 and 2.
        zn_core.eye = zn_core.stereo ? pass + 1 : 0;
        zn_core.renderer->BeginFrame(zn_core.eye);
        // The batch and triangle counts are cleared for each pass, so they describe the eye being
        // drawn, not the whole frame.
        zn_core.batch_count = 0;
        zn_core.triangle_count = 0;
        ZNI_BeginFrameDrawing();
        if (pass == 0) {
            // The flag is set before Init runs, so an Init that fails shows its popup once and is
            // not tried again on later frames.
            if (!zn_core.program_initialised) {
                ZN_Log("Initializing Program '%.*s'..", (int)sizeof(program->title), program->title);
                zn_core.program_initialised = 1;
                // A program without Init, Update or Render (required, but unchecked at binding)
                // goes without that call rather than crashing the frame.
                if (program->Init && !program->Init())
                    ZN_Popup(ZN_POPUP_ERROR, "Program initialization failed.");
            }
            // Events are dispatched after Init, so on the first frame the program sees them
            // already initialised.
            ZNI_DispatchEvents();
            // A frame of 0 ms skips Update. This can only happen when frame_time_ms lets the
            // pacing return at once.
            if (delta_ms > 0 && program->Update) program->Update(dt);
        }
        // The draw state is reset before Render so every frame starts from the same defaults. It
        // is reset again afterwards so the simulated ads and the letterbox do not pick up the
        // program's colour or blend mode.
        ResetDrawState();
        ZNI_UpdateOrientationAngle();
        ZNI_SetScreenTransform();
        if (program->Render) program->Render(dt);
        ResetDrawState();
        if (zn_core.developer_mode) ZNI_DrawSimulatedAds();
        ZNI_DrawLetterbox();
        // One transform level is popped here, before the overlays are drawn.
        zn_core.engine->PopTransform();
        ZNI_DrawOverlays(dt);
    }
}

}  // namespace

// ------------------------------------------------------------------ quit and main-loop lock

void ZN_Quit() {
    // The core quit flag is set first, then the program's own quitting byte. The byte is stored
    // atomically because Quit may be called from threads other than the main one.
    ZNI_SetQuitFlag();
    if (znProgram* program = zn_core.program) std::atomic_ref<uint8_t>(program->parameters.quitting).store(1);
}

// Worker threads take the same named lock that the frame holds, so their work runs between frames.
// On the main thread the call does nothing.
void ZN_LockMainLoop() {
    if (ZN_IsMainThread()) return;
    TakeMainLoop();
}

// Must pair with ZN_LockMainLoop on the same thread. Like the lock call, it does nothing on the
// main thread.
void ZN_UnlockMainLoop() {
    if (ZN_IsMainThread()) return;
    ReleaseMainLoop();
}

// ------------------------------------------------------------------ pacing

void FramePacing() {
    // On the first call timing starts from now, so the first frame waits one full frame_time.
    if (!zn_pacing_started) {
        zn_last_frame_tick = timeGetTime();
        zn_pacing_started = true;
    }
    DWORD tick;
    int32_t elapsed;
    for (;;) {
        tick = timeGetTime();
        // Example: with a last tick of 0xFFFFFFF0 and a current tick of 0x10, elapsed is 0x20,
        // which is 32 ms.
        elapsed = (int32_t)(tick - zn_last_frame_tick);  // the tick wraps at 32 bits
        // Before a program exists, frames are paced at 8 ms.
        const int32_t frame_time = zn_core.program ? zn_core.program->parameters.frame_time_ms : 8;
        // The loop sleeps 1 ms at a time while more than 2 ms remain, then spins for the rest.
        // With frame_time 16 it sleeps while elapsed is below 14, spins through 14 and 15, and
        // leaves at 16.
        if (elapsed < frame_time - 2) zn_core.engine->Sleep(1);
        if (elapsed >= frame_time) break;
    }
    // The next frame is timed from this frame's actual start, so any overshoot is not made up
    // later.
    zn_last_frame_tick = tick;
    // The stored time is the real elapsed time, which is never less than frame_time.
    zn_frame_time = (float)elapsed * 0.001f;
}

float ZNI_GetFrameTime() {
    return zn_frame_time;
}

void AdvanceOrientationBlend(float seconds) {
    // Returns when no orientation blend is running.
    if (zn_core.orientation == zn_core.previous_orientation) return;
    zn_core.orientation_time += seconds;
    // When the duration is reached, the previous orientation catches up with the current one. That
    // ends the blend and zeroes its timer for the next one.
    if (zn_core.orientation_time >= zn_core.orientation_duration) {
        zn_core.previous_orientation = zn_core.orientation;
        zn_core.orientation_time = 0.0f;
    }
}

void ResetDrawState() {
    znInterface* engine = zn_core.engine;
    engine->SetAlpha(1.0f);
    engine->SetColor(1.0f, 1.0f, 1.0f);
    engine->SetBlendMode(0);
    engine->SetTextTransform(1.0f, 1.0f, 0.0f);
    engine->SetTextWrapWidth(0.0f);
    engine->SetTextAlignment(0);
}

// ------------------------------------------------------------------ frame

void ZNI_Frame() {
    // Returns before pacing, so no tick is taken and no lock is held until the core has started
    // with a program.
    if (!zn_core.core_started || !zn_core.program) return;
    FramePacing();
    // Example: 0.0169 s becomes 16 ms.
    int delta_ms = (int)(zn_frame_time * 1000.0f);  // truncated toward zero
    TakeMainLoop();
    // A gap over 200 ms becomes 30 ms, so one long stall gives Update a single ordinary step. A
    // negative gap becomes 1 ms.
    if (delta_ms > 200) {
        delta_ms = 30;
    } else if (delta_ms < 0) {
        if (zn_core.developer_mode)
            ZN_LogEx(ZN_LOG_WARNING, "********************* Found negative time delta in ZNI_Frame: %d",
                     delta_ms);
        delta_ms = 1;
    }

    // Without a ready renderer the frame does no input, sound or drawing, but the end-of-frame
    // work below still runs.
    if (zn_core.renderer && zn_core.renderer_ready && zn_core.program) {
        const float dt = (float)delta_ms * 0.001f;
        // Input is polled before the passes dispatch events. Each input implementation's EndFrame
        // runs only after the renderer has ended its frame.
        for (int i = 0; i < zn_core.input_imp_count; ++i) zn_core.input_imps[i]->Update();
        zn_core.sound_imp->BeginFrame();
        ZNI_UpdateSound();
        AdvanceOrientationBlend(dt);
        RunEyePasses(delta_ms, dt);
        if (zn_core.core_started && zn_core.renderer_ready) ZNI_ProcessResourceQueue();
        zn_core.sound_imp->EndFrame();
        ZNI_EndFrameDrawing();
        zn_core.renderer->EndFrame();
        for (int i = 0; i < zn_core.input_imp_count; ++i) zn_core.input_imps[i]->EndFrame();
    }

    // Waiting workers get the lock between these two calls.
    ReleaseMainLoop();
    TakeMainLoop();
    // A pending reinitialisation, the autoscale and the queued popups all run here, with the lock
    // held but outside any drawing.
    if (zn_core.reinit_pending) ApplyReInit();
    ZNI_UpdateAutoscale();
    ZNI_UpdateOverlayZoomOffsets();
    ShowQueuedPopups();
    // A depth of -1 means the stack is empty. Example: a depth of 1 reports 2 more pushes than
    // pops.
    if (zn_core.transform_depth >= 0)
        ZN_Popup(ZN_POPUP_WARNING,
                 "Transform stack is not empty at frame end: there are %d more "
                 "zn->PushTransform calls than zn->PopTransform calls.",
                 zn_core.transform_depth + 1);
    ReleaseMainLoop();
}

// ------------------------------------------------------------------ main loop

int ZNI_MainLoop(HINSTANCE instance) {
    // The instance is stored before CoreStart, which creates the window.
    zn_core.instance = instance;
    if (!CoreStart()) {
        MessageBox(nullptr, "Core initialization failed.", "ZANTH", MB_OK | MB_ICONEXCLAMATION);
        // No shutdown follows a failed start: what pre-initialisation made goes here, unless a
        // thread the program started may still read it.
        if (ZNI_GetLiveThreadCount() == 0) {
            // The search paths and configuration texts are freed only when no program thread is
            // alive.
            ZNFS_ClearSearchPaths();
            ZNI_FreeConfigurationTexts();
        }
        return 1;
    }
    ZNI_InitCursors();
    zn_core.raw_input_gate = 0;

    // The quit flag is checked at the end of a turn, so a Quit before the loop still gives
    // one frame (and with it Init and Exit).
    do {
        MSG msg;
        // PeekMessage with PM_NOREMOVE only checks whether a message is waiting, so the GetMessage
        // that removes it never blocks the loop.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessage(&msg, nullptr, 0, 0)) break;  // WM_QUIT only ends this turn's pump
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        ZNI_Frame();
        // While the window is inactive, each turn sleeps an extra 15 ms on top of the pacing.
        if (!zn_core.window_active) ZN_Sleep(15);
        // A quit signalled by the window is turned into one ZN_Quit, so the program's quitting
        // byte is set too.
        if (Win32_QuitSignalled() && !ZNI_IsQuitting()) ZN_Quit();
    } while (!ZNI_IsQuitting());
    // Reached only after a successful CoreStart; a failed start returns before this.
    CoreShutdown();
    return 0;
}
