// Shutdown and re-initialisation.
#include "core/core_shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "bitmap/bitmap.h"
#include "core/core_config.h"
#include "core/core_console.h"
#include "core/core_event.h"
#include "core/core_frame.h"
#include "core/core_init.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_program.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "core/core_window.h"
#include "font/font.h"
#include "fs/fs.h"
#include "input/input.h"
#include "render/render.h"
#include "sound/sound.h"

namespace {

constexpr int kThreadWaitTurns = 60;
constexpr int kThreadWaitSleepMs = 50;

// Set by a shutdown that found threads still running: what they reach was not freed.
bool kept_for_threads = false;

const char* ModeTag(uint8_t windowed) {
    return windowed ? "w" : "fs";
}

// A fullscreen mode smaller than 640 x 480, or any mode while a variant is forced, runs windowed.
uint8_t NormalisedWindowed(const znParameters& p) {
    return (p.windowed == 1 || p.width < 640 || p.height < 480 || zn_core.force_variant) ? 1 : 0;
}

void ClearKeyStatesAfterReinit() {
    for (int code = 0; code <= 255; ++code) zn_core.key_states[code] = 0;
    for (int code = ZN_MOUSE_BUTTON_0; code < ZN_MOUSE_BUTTON_0 + 8; ++code) zn_core.key_states[code] = 0;
}

}  // namespace

// ------------------------------------------------------------------ shutdown

void CoreShutdown() {
    znInterface* engine = zn_core.engine;
    if (!engine) return;
    engine->LogEx(ZN_LOG_SYSTEM, "ZANTH Shutdown.");
    engine->Quit();

    engine->LogEx(ZN_LOG_SYSTEM, "Waiting for threads to exit... (%d threads)", ZNI_GetLiveThreadCount());
    for (int turn = 0; turn < kThreadWaitTurns; ++turn) {
        if (ZNI_GetLiveThreadCount() < 1) break;
        engine->Sleep(kThreadWaitSleepMs);
    }
    const int left_running = ZNI_GetLiveThreadCount();
    if (left_running > 0) engine->LogEx(ZN_LOG_WARNING, "Time out: %d threads left running!", left_running);

    znProgram* program = zn_core.program;
    if (zn_core.program_initialised && program && program->Exit) program->Exit();
    zn_core.program_initialised = 0;

    ZNI_ReleaseBitmapsAtExit();
    engine->LogEx(ZN_LOG_INFO, "Releasing Input Implementations.");
    for (int i = 0; i < zn_core.input_imp_count; ++i) zn_core.input_imps[i]->Shutdown();
    engine->LogEx(ZN_LOG_INFO, "Releasing sounds.");
    ZNI_ReleaseSoundsAtExit();
    engine->LogEx(ZN_LOG_INFO, "Releasing fonts.");
    ZNI_ReleaseFontsAtExit();
    engine->LogEx(ZN_LOG_INFO, "Releasing Sound Implementation.");
    // The null implementation takes over first: a thread loading from now on never reaches
    // the samples the old one frees.
    SoundImp* sound = zn_core.sound_imp;
    ZNI_StoreSoundImp(ZNI_GetSoundImpNull());
    if (sound) sound->Shutdown();
    ZNI_ForgetSoundSamples();  // the implementation freed every sample

    {
        // Held as a video re-initialisation holds it: a thread still running creates or looks
        // up no bitmap while the renderer walks the pool and goes.
        ZNI_ScopedLock bitmaps(ZN_LOCK_GET_BITMAP);
        ZNI_RendererShutdown();
        ZNI_StoreRenderer(nullptr);
    }
    ZNI_DestroyWindow();
    zn_core.input_imp_count = 0;

    // Counted once the devices and the window are gone (their drivers' threads with them), and
    // after Exit, which may have started a thread: what runs now may still call the engine (a
    // worker past the wait, a thread the program started itself) and may be inside program
    // code or hold any lock. Then the library, its binding, the locks and everything such a
    // thread reaches stay until the process ends, and late calls find them intact.
    const int still_running = ZNI_CountThreadsLeft();
    kept_for_threads = still_running > 0;
    if (kept_for_threads) {
        engine->LogEx(ZN_LOG_WARNING, "Program library and locks kept: %d threads still running.",
                      still_running);
    } else {
        ZNI_UnloadProgramLibrary();
    }
    zn_core.program = nullptr;

    engine->Log("Shutdown successful. Closing console and logging.");
    zn_console.PrintSummary();
    zn_console.Close();
    ZNFS_CloseAllFileOpeners();
    if (!kept_for_threads) {
        ZNI_FreeFontsKeptAtExit();
        ZNFS_ClearSearchPaths();
        ZNI_FreeConfigurationTexts();
        ZNI_DeleteLocks();
    }
}

int ZNI_FinishProcess(int code) {
    if (kept_for_threads || ZNI_CountThreadsLeft() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

// ------------------------------------------------------------------ re-initialisation

void ApplyReInit() {
    if (!zn_core.reinit_pending) return;
    zn_core.reinit_pending = 0;
    zn_core.pending.windowed = NormalisedWindowed(zn_core.pending);
    zn_video_mode.windowed = NormalisedWindowed(zn_video_mode);

    if (zn_video_mode.no_sound == 1 && zn_core.pending.no_sound == 0) {
        // Both blocks take the new value first, so the restart really starts the driver.
        if (zn_core.program) zn_core.program->parameters.no_sound = zn_core.pending.no_sound;
        zn_video_mode.no_sound = zn_core.pending.no_sound;
        RestartSoundImplementation();
    }

    if (zn_video_mode.width == zn_core.pending.width && zn_video_mode.height == zn_core.pending.height &&
        zn_video_mode.windowed == zn_core.pending.windowed)
        return;
    ZN_LogEx(ZN_LOG_SYSTEM, "Applying ReInit: %dx%d (%s) -> %dx%d (%s)", zn_video_mode.width,
             zn_video_mode.height, ModeTag(zn_video_mode.windowed), zn_core.pending.width,
             zn_core.pending.height, ModeTag(zn_core.pending.windowed));
    ReinitVideo();
}

void ReinitVideo() {
    znProgram* program = zn_core.program;
    ZNI_DispatchByteEvent(ZN_EVENT_REINITIALIZE, 0);

    // Held until the renderer has restarted, so no bitmap or sound is created or looked up
    // while the device is away; released before any box.
    ZNI_ScopedLock bitmaps(ZN_LOCK_GET_BITMAP);
    ZNI_ScopedLock sounds(ZN_LOCK_GET_SOUND);
    auto release_locks = [&] {
        sounds.Unlock();
        bitmaps.Unlock();
    };

    const bool reset =
        zn_core.renderer && zn_core.renderer->Reinitialize(zn_core.pending.width, zn_core.pending.height,
                                                           zn_core.pending.windowed != 0);
    auto take_pending_mode = [program] {
        zn_video_mode = zn_core.pending;
        if (program) {
            program->parameters.width = zn_core.pending.width;
            program->parameters.height = zn_core.pending.height;
            program->parameters.windowed = zn_core.pending.windowed;
        }
    };
    if (reset) {
        take_pending_mode();
    } else {
        ZNI_RendererShutdown();
        ZNI_DestroyWindow();
        take_pending_mode();
        if (!ZNI_CreateWindow()) {
            release_locks();
            ZN_Popup(ZN_POPUP_ERROR, "Reinitialization failed. Please restart the application.");
            ZNI_SetQuitFlag();
            return;
        }
        if (!ZNI_RendererInit()) {
            release_locks();
            ZNI_ShowGraphicsFailure();
            ZNI_SetQuitFlag();
            return;
        }
    }
    release_locks();

    ZNI_SetupAutoscale();
    ZNI_UpdateAutoscale();
    ZNI_UpdateOverlayZoomOffsets();
    ClearKeyStatesAfterReinit();
    ZNI_DispatchByteEvent(ZN_EVENT_REINITIALIZE, 1);
    if (program) ZNI_DispatchDisplayChanged(program->parameters.width, program->parameters.height);
}

void RestartSoundImplementation() {
    if (zn_core.program) zn_video_mode.no_sound = zn_core.program->parameters.no_sound;
    if (zn_core.sound_imp) zn_core.sound_imp->Shutdown();
    ZNI_ForgetSoundSamples();  // the implementation freed every sample
    // Published once started: a worker loading meanwhile reaches a ready implementation.
    SoundImp* imp = ZNI_GetSoundImpSKRV(zn_core.sound_library);
    ZNI_ClearVoices();
    if (imp && imp->Initialize(&zn_core, &zn_video_mode)) {
        ZN_LogEx(ZN_LOG_SYSTEM, "SoundImp initialized.");
    } else {
        ZN_LogEx(ZN_LOG_WARNING, "No Sound Implementation available.");
        imp = ZNI_GetSoundImpNull();
    }
    ZNI_StoreSoundImp(imp);
    ZNI_ReloadSounds();
}
