// Engine defaults, pre-initialisation, engine start and the choice of implementations.
#include "core/core_init.h"

#include <cstdio>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core_config.h"
#include "core/core_console.h"
#include "core/core_event.h"
#include "core/core_frame.h"
#include "core/core_interface.h"
#include "core/core_log.h"
#include "core/core_orientation.h"
#include "core/core_packages.h"
#include "core/core_popup.h"
#include "core/core_program.h"
#include "core/core_state.h"
#include "core/core_string.h"
#include "core/core_thread.h"
#include "core/core_window.h"
#include "font/font.h"
#include "fs/fs.h"
#include "input/input.h"
#include "platform/platform.h"
#include "render/render.h"
#include "sound/sound.h"
#include "sys/win32/win32_instance.h"
#include "sys/win32/win32_module.h"
#include "sys/win32/win32_window.h"

namespace {

// The value logged by CoreStart and stored in zn_core.endianness.
constexpr int kEndianness = 1234;

const char* WindowModeText(uint8_t windowed) {
    return windowed ? "windowed" : "fullscreen";
}

// Applies the features that change the parameter blocks right after configuration.
void ApplyParameterFeatures(znProgram* program) {
    // The flags are set in both the program's parameters and the pending block, so each of those
    // copies carries them.
    if (ZNI_HasFeature("MULTITOUCH") || ZNI_HasFeature("MULTIMOUSE")) {
        program->parameters.multi_touch = 1;
        zn_core.pending.multi_touch = 1;
    }
    if (ZNI_HasFeature("AUTOSCALE")) zn_core.autoscale = 1;
    if (ZNI_HasFeature("NO_SOUND")) {
        program->parameters.no_sound = 1;
        zn_core.pending.no_sound = 1;
    }
}

// Chooses the sound implementation. With no_sound set, or when the configured library gives no
// implementation or its Initialize fails, the null implementation is used.
void StartSound() {
    if (zn_core.program->parameters.no_sound) {
        ZN_LogEx(ZN_LOG_SYSTEM, "Sounds disabled. Null Sound Implementation in use.");
        zn_core.sound_imp = ZNI_GetSoundImpNull();
        return;
    }
    zn_core.sound_imp = ZNI_GetSoundImpSKRV(zn_core.sound_library);
    // Voices are cleared before the library starts and again after falling back, so no voice stays
    // tied to an implementation that is no longer used.
    ZNI_ClearVoices();
    if (zn_core.sound_imp && zn_core.sound_imp->Initialize(&zn_core, &zn_video_mode)) {
        ZN_LogEx(ZN_LOG_SYSTEM, "SoundImp initialized.");
        return;
    }
    ZN_LogEx(ZN_LOG_WARNING, "No Sound Implementation available.");
    zn_core.sound_imp = ZNI_GetSoundImpNull();
    ZNI_ClearVoices();
}

}  // namespace

// ------------------------------------------------------------------ defaults

void ZNI_CoreSetDefaults() {
    // The table is zeroed and the core state reset before the engine pointer is set and the slots
    // filled.
    znInterface* table = ZNI_GetInterfaceTable();
    *table = znInterface{};
    zn_video_mode = znParameters{};
    ZNI_ResetCoreState();
    zn_core.engine = table;
    ZNI_SetConsoleDispatcher(ZNI_DispatchEvent);
    ZNI_SetConsoleKeyStates(zn_core.key_states);
    ZNI_SetConsoleOpenFiles(ZNI_CopyOpenFileNames);

    // The table is filled again once a renderer is chosen, because the SetColor slot depends on
    // it.
    ZNI_FillInterface();

    zn_core.orientation = 8;
    zn_core.previous_orientation = 8;
    zn_core.allowed_orientations = 12;
    zn_core.developer_mode = 0;
    zn_core.log_threshold = 0;
    zn_core.console_key = ZN_DEFAULT_CONSOLE_KEY;
    zn_core.force_width = 0;
    zn_core.force_height = 0;
    zn_core.developer_windowed = 1;
    // -1 is the empty transform stack; ZNI_Frame warns at frame end whenever the depth is 0 or
    // above.
    zn_core.transform_depth = -1;
    zn_core.screen = &zn_screen;
    zn_video_mode.command_line = const_cast<char*>(ZNI_GetCommandLine());
    // Default library names, set before the configuration is read; SelectRendererLibrary and
    // StartSound read these fields.
    std::snprintf(zn_core.renderer_library, sizeof(zn_core.renderer_library), "ri_d3d8.dll");
    std::snprintf(zn_core.sound_library, sizeof(zn_core.sound_library), "si_skrv.dll");
    zn_core.endianness = kEndianness;
    zn_core.default_bitmap_cache_mode = ZN_CACHE_LOADED;
    zn_core.default_bitmap_pack_mode = ZN_PAD_TRANSPARENT;
    zn_core.bgr_pixel_order = 1;
}

// ------------------------------------------------------------------ pre-initialisation

void CheckSingleInstance() {
    // The bound program is used because zn_core.program is set only near the end of
    // ZNI_CorePreInit.
    znProgram* program = zn_core.bound_program;
    // The check runs only when single_instance is exactly 1.
    if (!program || program->parameters.single_instance != 1) return;
    // An id that names nothing after cleaning skips the check.
    if (Win32_CheckSingleInstance(program->id, sizeof(program->id), program->title, sizeof(program->title)) ==
        WIN32_INSTANCE_FOUND) {
        // Exit code 0 as after a normal run, so the user is told why nothing else happens.
        std::fprintf(stderr,
                     "Single instance: another instance of '%.*s' (program id '%.*s') is running; its "
                     "window comes to the front and this one ends.\n",
                     static_cast<int>(strnlen(program->title, sizeof(program->title))), program->title,
                     static_cast<int>(strnlen(program->id, sizeof(program->id))), program->id);
        // The program library is unloaded before the process exits.
        ZNI_UnloadProgramLibrary();
        std::exit(0);
    }
}

// Copies the program's parameters into the video mode and pending blocks, then lets the program's
// Event handler change them. The size is then either taken as given or chosen, and the chosen
// width, height and windowed mode are written back to the program.
void CheckParametersBeforeVideo() {
    znProgram* program = zn_core.bound_program;
    zn_video_mode = program->parameters;
    zn_core.pending = program->parameters;
    ZN_Log("Checking parameters with the program before video init.");
    if (program->Event) {
        znEvent event = {};
        event.type = ZN_EVENT_PARAMETER_CHECK;
        event.parameter_check.engine = zn_core.engine;
        program->Event(event);
    }
    // Applied after the program's check, so developer windowed mode wins over whatever the program
    // set.
    if (zn_core.developer_mode && zn_core.developer_windowed) program->parameters.windowed = 1;
    // The program's own size is kept only when both dimensions are nonzero and FREE_RESOLUTION is
    // on. Otherwise ZNI_SelectOptimalResolution fills the pending block.
    if (program->parameters.width != 0 && program->parameters.height != 0 &&
        ZNI_HasFeature("FREE_RESOLUTION")) {
        zn_core.pending = program->parameters;
    } else {
        ZNI_SelectOptimalResolution(program->parameters.windowed != 0, zn_core.force_variant != nullptr);
    }
    // Of the chosen mode, only width, height and windowed are copied back into the program's
    // parameters.
    zn_video_mode = zn_core.pending;
    program->parameters.width = zn_core.pending.width;
    program->parameters.height = zn_core.pending.height;
    program->parameters.windowed = zn_core.pending.windowed;
}

bool ZNI_CorePreInit() {
    ZNI_CreateThreadRecordLock();
    ZNI_CoreSetDefaults();
    // Once the main thread is recorded here, ZN_IsMainThread can tell it apart from worker
    // threads.
    ZNI_RecordMainThread();
    zn_core.overlay_zoom = 1.0f;
    zn_core.zoom_offset_x = 0;
    zn_core.zoom_offset_y = 0;
    ZNI_CreateCoreLocks();
    // An earlier run in this process closed them at its exit.
    ZNI_OpenBitmapPool();
    ZNI_OpenSoundPool();
    ZNI_OpenFontPool();
    zn_system_info = znSystemInfo{};
    ZNI_GatherSystemInfo();
    ZNFS_RegisterFileOpeners();
    ZNI_SetSimulationHooks({ZNI_PostEvent, sizeof(znCoreState)});
    ZNFS_InitBaseFolders();
    // Root folders are set up here and again after the configuration and program fields have been
    // read.
    SetupRootFolders();

    // Returns false when no program can be bound, before the console is opened.
    if (!ZNI_LoadProgram()) return false;
    znProgram* program = zn_core.bound_program;
    // The pending block is seeded from the program's parameters before configuration and features
    // change them.
    zn_core.pending = program->parameters;

    ReadConfiguration();
    ApplyParameterFeatures(program);
    CheckProgramFields();
    SetupRootFolders();
    CreateUserFolders();

    zn_screen = znScreenInfo{};
    zn_screen.desktop_width = GetSystemMetrics(SM_CXSCREEN);
    zn_screen.desktop_height = GetSystemMetrics(SM_CYSCREEN);

    // The console opens only after the configuration is read, so it takes the threshold and file
    // settings. Lines logged before this are dropped, because AddLine returns while the console
    // has not started.
    zn_console.Open();
    ZN_LogEx(ZN_LOG_SYSTEM, "Logging Verbose Level set to %d.", zn_core.log_threshold);
    ReportConfigurationProblems();
    CheckSingleInstance();

    // A renderer is chosen only if none is set yet. The table is then refilled so SetColor matches
    // that renderer's colour order.
    if (!zn_core.renderer) {
        zn_core.renderer = SelectRendererLibrary();
        if (zn_core.renderer) ZNI_FillInterface();
    }
    CheckParametersBeforeVideo();
    ZNI_AddPackageSearchPaths();
    SetupOrientation();
    // zn_core.program is set only now; ZNI_Frame, CoreStart and StartSound read this field, not
    // bound_program.
    zn_core.program = program;
    zn_core.engine->AddSearchPath("res://", true);

    if (ZNI_HasFeature("PRINT_REFERENCE_COUNT_CHANGES")) zn_core.print_reference_changes = 1;
    if (ZNI_HasFeature("HIDE_CURSOR")) zn_core.hide_cursor = 1;
    if (ZNI_HasFeature("UNLIMITED_MEMORY")) {
        zn_core.unlimited_memory = 1;
        ZN_Log("Virtually unlimited memory mode active.");
    }
    ZN_LogEx(ZN_LOG_SYSTEM, "ZN Core PreInitialized.");
    ZN_LogEx(ZN_LOG_SYSTEM, "Portable Image loader initializing..\n");
    ZNI_CreateImageLoader();
    // The device-information page reports the mode the engine booted with.
    ZNI_TakeBootVideoMode();
    return true;
}

// ------------------------------------------------------------------ implementations

int ZNI_LogDirectXVersion() {
    // Returns the packed version as the query left it, and logs one of three messages depending on
    // the query's result and that value.
    uint32_t packed = 0;
    char text[32] = {};
    char message[128];
    if (ZNI_GetDirectXVersion(&packed, text) != 0)
        std::snprintf(message, sizeof(message), "Unknown version of DirectX installed");
    else if (packed == 0)
        std::snprintf(message, sizeof(message), "DirectX not installed (%X)", packed);
    else
        std::snprintf(message, sizeof(message), "DirectX %s installed (%X)", text, packed);
    ZN_LogEx(ZN_LOG_SYSTEM, "%s\n", message);
    return (int)packed;
}

// Only names containing d3d9 or d3d8 are checked against the installed DirectX version. Any name
// that passes gets the static Direct3D 8 implementation; a failed check returns null.
RendererImplementation* SelectRendererLibrary() {
    const char* name = zn_core.renderer_library;
    ZN_LogEx(ZN_LOG_SYSTEM, "Using RendImp Library: '%s': ", name);
    if (StrContains(name, "d3d9") || StrContains(name, "d3d8")) {
        const int version = ZNI_LogDirectXVersion();
        if ((StrContains(name, "d3d10") && version < 0x100000) ||
            (StrContains(name, "d3d9") && version < 0x90000) ||
            (StrContains(name, "d3d8") && version < 0x80000)) {
            ZN_LogEx(ZN_LOG_WARNING, "DirectX version not supported.\n");
            return nullptr;
        }
    }
    ZN_LogEx(ZN_LOG_SYSTEM, "Using static Direct3D 8 RendImp.");
    return ZNI_GetRendImpD3D8();
}

// An existing renderer is kept. A new one is stored and the table refilled; returns false when
// none can be chosen.
bool ZNI_EnsureRenderer() {
    if (zn_core.renderer) return true;
    RendererImplementation* renderer = SelectRendererLibrary();
    if (!renderer) return false;
    zn_core.renderer = renderer;
    ZNI_FillInterface();
    return true;
}

void ZNI_RegisterXInputImp() {
    ZN_LogEx(ZN_LOG_SYSTEM, "Using static XInput InputImp.");
    InputImp* xinput = ZNI_GetInputImpXInput();
    // XInput is added only if it is available and one of the ZN_MAX_INPUT_IMPS slots is free. The
    // same warning is logged when all slots are taken.
    if (xinput && xinput->IsAvailable() && zn_core.input_imp_count < ZN_MAX_INPUT_IMPS) {
        zn_core.input_imps[zn_core.input_imp_count++] = xinput;
        return;
    }
    ZN_LogEx(ZN_LOG_WARNING, "XInput is not supported on this system.\n");
}

// ------------------------------------------------------------------ engine start

void ZNI_ShowGraphicsFailure() {
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "Unable to initialize the graphics (%dx%d %s). Please try restarting the "
                  "application.\nIf that doesn't help, consider updating your display adapter "
                  "driver software.\nFor more information on how to do this, please see your "
                  "hardware \nmanufacturer's support page.",
                  zn_core.pending.width, zn_core.pending.height, WindowModeText(zn_core.pending.windowed));
    ZNI_ShowPopup(ZN_POPUP_ERROR, text);
}

// The window must exist before the renderer starts. A renderer failure destroys the window, while
// a window failure returns with nothing to undo.
bool CoreStart() {
    ZN_LogEx(ZN_LOG_SYSTEM, "Endianness: %d.", kEndianness);
    ZNI_SetupAutoscale();
    ZNI_ResetRenderTargetStack();
    if (!ZNI_CreateWindow()) {
        ZN_Popup(ZN_POPUP_ERROR, "Unable to create window. Please try rebooting your system.");
        return false;
    }
    if (!ZNI_RendererInit()) {
        ZN_LogEx(ZN_LOG_ERROR,
                 "Unable to initialize the renderer ('%s'). Tried all listed renderers but was "
                 "unable to initialize any.",
                 zn_core.renderer_library);
        ZNI_ShowGraphicsFailure();
        ZNI_DestroyWindow();
        return false;
    }

    ZNI_RegisterXInputImp();
    // In this build the configured input library names are only logged; XInput is the one
    // implementation registered.
    for (const char* name : zn_core.input_libraries)
        if (name[0]) ZN_LogEx(ZN_LOG_SYSTEM, "In static build mode. Ignoring InputImp Library: '%s'\n", name);
    // Initialize is called for each registered implementation, and its result is not checked.
    for (int i = 0; i < zn_core.input_imp_count; ++i) zn_core.input_imps[i]->Initialize(&zn_core);

    StartSound();

    znProgram* program = zn_core.program;
    // These values are handed to the program before the core counts as started.
    program->parameters.developer_mode = zn_core.developer_mode;
    program->parameters.locale = zn_core.locale;
    zn_core.ref_counting = program->parameters.ref_counted_resources;
    if (ZNI_HasFeature("SHOW_FPS")) zn_core.show_fps = 1;
    if (ZNI_HasFeature("RENDER_STEREO")) zn_core.stereo = 1;

    // From here on ZNI_Frame runs frames, and events are queued.
    zn_core.core_started = 1;
    zn_core.event_queueing = 1;
    ZNI_StartFontPool();
    // Stores 1 or 0 depending on whether the global font could be set up.
    zn_core.global_font_available = InitializeGlobalFont() ? 1 : 0;
    CheckProgXml();
    return true;
}
