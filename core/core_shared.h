// The engine state every module reads: the binding, configuration values, run flags, the
// chosen implementations, the core locks and the window. The engine core fills these records;
// they are declared here, in the foundation, so that a lower module reads them without
// reaching up. Each module's own records are declared by that module (fs/fs.h, render/render.h,
// font/font.h, input/input.h); the engine core's znCoreState (core/core_state.h) joins them
// all into the one record zn_core, whose groups the modules reach through their views.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/core_array.h"
#include "sys/win32/win32_types.h"
#include "zanth.h"

struct znScreenInfo;
struct znMutex;
class ImageLoaderImp;
class RendererImplementation;
class SoundImp;
class InputImp;

// The 13 core locks, by index into znLockState::core_locks, in creation order.
enum znCoreLockId {
    ZN_LOCK_PRINT,
    ZN_LOCK_GET_MUTEX,
    ZN_LOCK_CREATE_DIR,
    ZN_LOCK_GET_PATH,
    ZN_LOCK_GET_BITMAP,
    ZN_LOCK_GET_SOUND,
    ZN_LOCK_GET_FONT,
    ZN_LOCK_GET_SHADER,
    ZN_LOCK_MAIN_LOOP,
    ZN_LOCK_RESOURCE_QUEUE,
    ZN_LOCK_SHARED_BITMAP,
    ZN_LOCK_CORE_IMP,
    ZN_LOCK_CORE_VARIABLE,
    ZN_CORE_LOCK_COUNT
};

constexpr int ZN_MAX_INPUT_IMPS = 8;

constexpr int32_t ZN_DEFAULT_CONSOLE_KEY = -89;  // the character byte 0xA7, sign-extended

// ---- Binding: first in znCoreState (the engine table pointer first, the program second)
struct znBindingState {
    znInterface* engine = nullptr;
    znProgram* program = nullptr;  // current program: set at the end of pre-initialisation
    znScreenInfo* screen = nullptr;
    ImageLoaderImp* image_loader = nullptr;
    znProgram* bound_program = nullptr;  // the program from binding on (popups filter on it)
};

// ---- Configuration (written by the engine core's configuration)
struct znConfigState {
    uint8_t developer_mode = 0;   // set as soon as configuration reads developer_mode
    int log_threshold = 0;        // lowest level that is logged
    uint8_t console_enabled = 0;  // developer.xml "console"
    uint8_t logging_enabled = 0;  // developer.xml "logging": the console also writes a file
    // A character byte or a key code; the defaults set -89. Wider than a byte so key codes
    // above 127 (MENU is 300) still match their key-downs.
    int32_t console_key = 0;
    char* features = nullptr;          // program features, comma/blank/semicolon separated (owned)
    char* variant_features = nullptr;  // features of the chosen build variant (owned)
    uint8_t developer_windowed = 0;    // developer mode makes the program windowed (always 1)
    int32_t endianness = 0;            // 1234
    char* locale = nullptr;            // the configured locale text (owned)
    char renderer_library[64] = {};    // names only select and label the built-in implementations
    char sound_library[64] = {};
    char input_libraries[ZN_MAX_INPUT_IMPS][64] = {};
    int32_t allowed_orientations = 0;
    char* packages = nullptr;  // package lists of prog.xml and developer.xml (owned, or null)
    char* addon_packages = nullptr;
    char* sfx_package = nullptr;
    char* music_package = nullptr;
    char* developer_packages = nullptr;
    char* control_interfaces = nullptr;  // kept for the ProgramInfo extension call (owned)
    char* variant_id = nullptr;          // id of the chosen VARIANTS node (owned), null before it is chosen
    char pak_folder[260] = {};           // developer.xml pak_folder, ending with '/'
    uint8_t screen_size_override = 0;    // 0 on this platform
};

// ---- Run flags
struct znRunState {
    uint8_t quit = 0;  // written by Quit from any thread: use std::atomic_ref
    uint8_t core_started = 0;
    uint8_t window_active = 0;
    uint8_t event_queueing = 0;  // events from the window are queued (after engine start)
    uint8_t raw_input_gate = 0;  // raw mouse records are read: a registration opens it, a clear closes it
    uint8_t show_fps = 0;
    uint8_t unlimited_memory = 0;
    uint8_t print_reference_changes = 0;
    uint8_t hide_cursor = 0;
    uint8_t stereo = 0;               // two eye passes a frame
    uint8_t program_initialised = 0;  // Init was called
    uint8_t music_started = 0;
    uint8_t ref_counting = 0;  // the program's ref_counted_resources, taken at engine start
    uint8_t global_font_available = 0;
    int32_t eye = 0;  // 0 mono, 1 and 2 in stereo
};

// ---- Implementations chosen at start-up
struct znImplementationState {
    RendererImplementation* renderer = nullptr;
    SoundImp* sound_imp = nullptr;
    InputImp* input_imps[ZN_MAX_INPUT_IMPS] = {};
    int32_t input_imp_count = 0;
};

// ---- Locks (core/core_thread.cpp): reached through their slots only; a null slot means
// "no locking"
struct znLockState {
    znMutex* core_locks[ZN_CORE_LOCK_COUNT] = {};
    znArray<znMutex*> mutex_registry;  // locks created through CreateMutex, under GET_MUTEX
};

// ---- Window (the window procedure's; popups take it as their owner)
struct znWindowState {
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
};

// The groups above, as one record; the binding stays first.
struct znSharedState : znBindingState,
                       znConfigState,
                       znRunState,
                       znImplementationState,
                       znLockState,
                       znWindowState {};

// The whole engine record (complete in core/core_state.h) and its one instance; lower modules
// only take its address, to hand it to an implementation they start.
struct znCoreState;
extern znCoreState zn_core;

// The shared groups of zn_core (defined with it in core/core_state.cpp).
extern znSharedState& zn_shared;
// The shared groups of a whole engine record, as implementations handed one reach them; null
// for null (core/core_state.cpp).
znSharedState* ZNI_SharedGroups(znCoreState* state);

// The renderer and the sound implementation as any thread reads them. The main thread
// replaces them (sound restart, shutdown) while another thread may be loading or releasing;
// the objects themselves live to the end of the process.
inline RendererImplementation* ZNI_LoadRenderer() {
    return std::atomic_ref<RendererImplementation*>(zn_shared.renderer).load(std::memory_order_acquire);
}
inline void ZNI_StoreRenderer(RendererImplementation* renderer) {
    std::atomic_ref<RendererImplementation*>(zn_shared.renderer).store(renderer, std::memory_order_release);
}
inline SoundImp* ZNI_LoadSoundImp() {
    return std::atomic_ref<SoundImp*>(zn_shared.sound_imp).load(std::memory_order_acquire);
}
inline void ZNI_StoreSoundImp(SoundImp* imp) {
    std::atomic_ref<SoundImp*>(zn_shared.sound_imp).store(imp, std::memory_order_release);
}

// True when name is a whole word of the program feature list or, failing that, of the
// variant feature list.
bool ZNI_HasFeature(const char* name);

// The quit flag, safe from any thread.
bool ZNI_IsQuitting();
void ZNI_SetQuitFlag();
