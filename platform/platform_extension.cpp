// The extension call (slot 24): one generic entry that tries its answer groups in a fixed
// order. Main thread only: the static answer texts, the renderer and the draw state are not
// locked.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "fs/fs.h"
#include "input/input.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "render/render.h"

namespace {

// Functions the engine core supplies. Each may be null, and every use checks before calling.
// ZNI_SetPlatformHooks copies the whole set in.
znPlatformHooks g_hooks = {};

// Static buffers behind the const char* answers. Each call of the same question overwrites its
// buffer, so an answer stays valid only until that question is asked again.
char g_max_texture_size[32];
char g_desktop_width[16];
char g_desktop_height[16];
char g_date[32];
char g_time_stamp[32];
znString g_feature_list;
znString g_overlay_zoom;

// Tried in this order; the first word found in the command line answers.
const char* const kLanguages[][2] = {
    {"English", "en"},    {"Spanish", "es"}, {"French", "fr"},    {"Italian", "it"},
    {"Portuguese", "pt"}, {"German", "de"},  {"Mandarin", "mdr"}, {"Chinese", "zh"},
    {"Japanese", "ja"},   {"Korean", "ko"},  {"Arabic", "ar"},    {"Hindi", "hi"},
    {"Urdu", "ur"},       {"Bengali", "bn"}, {"Punjabi", "pa"},   {"Russian", "ru"},
};

// A null a never matches, so argument checks need no separate null test.
bool Is(const char* a, const char* b) {
    return a && strcmp(a, b) == 0;
}

// ---- Group 2 ----

const char* Language() {
    // Substring search in list order, so a command line naming both "English" and "French" answers
    // "en". Without a hook or a match the result is null, and ZN_Extension goes on to the later
    // groups.
    const char* command_line = g_hooks.command_line ? g_hooks.command_line() : nullptr;
    if (!command_line) return nullptr;
    for (const auto& entry : kLanguages)
        if (strstr(command_line, entry[0])) return entry[1];
    return nullptr;
}

// ---- Group 3 ----

bool SimulationsOn() {
    if (!zn_shared.program) return false;  // bound at the end of pre-initialisation
    // Simulations run with the feature TEST_EXTENSIONS or in developer mode.
    bool test_extensions = g_hooks.has_feature && g_hooks.has_feature("TEST_EXTENSIONS");
    return test_extensions || zn_shared.program->parameters.developer_mode;
}

const char* Simulations(const char* name, const char* argument) {
    if (!SimulationsOn()) return nullptr;
    // Every call made while simulations are on first asks the social simulation to auto-login,
    // whatever the name. The dialog call then takes the argument before the name.
    ZNI_SocialExtension("SOCIAL_AutoLogin", "");
    if (const char* answer = GameCustomDialogSend(argument, name)) return answer;
    if (Is(name, "Facebook_IsAvailable") || Is(name, "Twitter_IsAvailable") ||
        Is(name, "_SinaWeibo_IsAvailable"))
        return "YES";
    return nullptr;
}

// ---- Group 4 ----

const char* RendererInfo(const char* argument) {
    // Without a renderer the answer is null, which EngineCommand reports as not answered.
    RendererImplementation* renderer = ZNI_LoadRenderer();
    if (!renderer) return nullptr;
    if (Is(argument, "SupportedResolutions")) return renderer->GetResolutionList();
    // Eye 1 is "Left", 2 is "Right" and any other value is "Mono".
    if (Is(argument, "EyeMode")) return zn_shared.eye == 1 ? "Left" : zn_shared.eye == 2 ? "Right" : "Mono";
    if (Is(argument, "MaximumTextureSize")) {
        snprintf(g_max_texture_size, sizeof(g_max_texture_size), "%d", renderer->GetMaxTextureSize());
        return g_max_texture_size;
    }
    return nullptr;
}

// Rebuilt on every call. "A,B" plus "C" gives "A,B,C". An empty first list gives "C" with no
// leading comma, and two empty lists give "".
const char* FeatureList() {
    g_feature_list = zn_shared.features ? zn_shared.features : "";
    const char* second = zn_shared.variant_features;
    if (second && second[0]) {
        if (g_feature_list.Length() > 0) g_feature_list.Append(",");
        g_feature_list.Append(second);
    }
    return g_feature_list.text ? g_feature_list.text : "";
}

struct ProgramInfoResult {
    bool answered;
    const char* text;
};

// The three known arguments count as answered even when their text is null, so the extension call
// ends there with a null answer.
ProgramInfoResult ProgramInfo(const char* argument) {
    if (Is(argument, "ProgramId")) return {true, zn_shared.program ? zn_shared.program->id : "null"};
    if (Is(argument, "Features")) return {true, FeatureList()};
    if (Is(argument, "ControlInterfaces")) return {true, zn_shared.control_interfaces};
    return {false, nullptr};
}

// The forced variant's platform part ("IOS" of "IOS/SMALL") and size-class part (null without '/').
void SplitVariant(const char* variant, char platform[64], const char** size_class) {
    // For "IOS/SMALL", n is 3, the platform is "IOS" and the size class is "SMALL". Without a
    // slash the whole text is the platform, cut to 63 characters.
    const char* slash = strchr(variant, '/');
    size_t n = slash ? (size_t)(slash - variant) : strlen(variant);
    snprintf(platform, 64, "%.*s", (int)(n < 63 ? n : 63), variant);
    *size_class = slash ? slash + 1 : nullptr;
}

const char* PlatformId() {
    if (!zn_render.force_variant) return PlatformName(zn_system_info.platform_id);
    char platform[64];
    const char* size_class;
    SplitVariant(zn_render.force_variant, platform, &size_class);
    return PlatformName(PlatformIdFromName(platform));
}

const char* ScreenSizeId() {
    if (!zn_render.force_variant) return SizeClassName(zn_system_info.size_class);
    char platform[64];
    const char* size_class;
    SplitVariant(zn_render.force_variant, platform, &size_class);
    // A forced variant without a size-class part reports "LARGE".
    return size_class ? SizeClassName(SizeClassFromName(size_class)) : "LARGE";
}

// Both buffers are 16 bytes, so sizeof(g_desktop_width) fits either one. Without a screen the
// answer is "0".
const char* DesktopSize(bool width) {
    char* out = width ? g_desktop_width : g_desktop_height;
    int value =
        zn_shared.screen ? (width ? zn_shared.screen->desktop_width : zn_shared.screen->desktop_height) : 0;
    snprintf(out, sizeof(g_desktop_width), "%d", value);
    return out;
}

// Null with answered false: go on to the next group.
const char* PlatformInfo(const char* argument, bool* answered) {
    *answered = true;
    // Each known argument ends the call, even when its field is null.
    if (Is(argument, "DeviceModel")) return zn_system_info.device_model;
    if (Is(argument, "OS")) return zn_system_info.os_text;
    if (Is(argument, "UniqueId")) return zn_system_info.unique_id;
    if (Is(argument, "GPUDesc")) return zn_system_info.gpu_description;
    if (Is(argument, "CPUDesc")) return zn_system_info.cpu_description;
    if (Is(argument, "DesktopWidth")) return DesktopSize(true);
    if (Is(argument, "DesktopHeight")) return DesktopSize(false);
    if (Is(argument, "PlatformId")) return PlatformId();
    if (Is(argument, "ScreenSizeId")) return ScreenSizeId();
    *answered = false;
    // These names, like any unknown argument, are not answered and fall through to group 5.
    if (Is(argument, "OSMajor") || Is(argument, "OSMinor") || Is(argument, "ZanthImp"))
        ZN_Popup(ZN_POPUP_WARNING, "PlatformInfo.%s is removed.", argument);
    return nullptr;
}

void SwitchProgramBasePath(const char* argument) {
    if (!argument || strstr(argument, "..")) {
        ZN_LogEx(ZN_LOG_WARNING, "SwitchProgramBasePath new path parameter invalid.");
        return;
    }
    if (ZNFS_SwitchTitleFolder(argument) && zn_shared.logging_enabled) ZN_CreateDirectory("logs://");
}

void SwitchUserDataPath(const char* argument) {
    // An empty root would put user:// files at the top of the file system; a ".." would move
    // them relative to the working folder, as it does for the other names that climb.
    if (!argument || !argument[0] || strstr(argument, "..")) {
        ZN_LogEx(ZN_LOG_WARNING, "SwitchUserDataPath new path parameter invalid.");
        return;
    }
    ZNFS_SwitchUserRoot(argument);
}

const char* OverlayZoomText() {
    // %g gives the shortest form: 1.5 becomes "1.5" and 2 becomes "2".
    g_overlay_zoom = znString::Format("%g", (double)zn_render.overlay_zoom);
    return g_overlay_zoom.text;
}

// Answered: the call ends with *answer (possibly null). Otherwise group 5 follows.
bool EngineCommand(const char* name, const char* argument, const char** answer) {
    *answer = nullptr;
    if (Is(name, "Console_AddCommand")) {
        if (argument) zn_console.AddCommand(argument);
        return true;
    }
    if (Is(name, "Renderer")) return (*answer = RendererInfo(argument)) != nullptr;
    if (Is(name, "ProgramInfo")) {
        ProgramInfoResult r = ProgramInfo(argument);
        *answer = r.text;
        return r.answered;
    }
    if (Is(name, "GetProductValue")) {
        *answer = g_hooks.product_value ? g_hooks.product_value(argument) : nullptr;
        return true;
    }
    if (Is(name, "PlatformInfo")) {
        bool answered = false;
        *answer = PlatformInfo(argument, &answered);
        return answered;
    }
    if (Is(name, "GetDate") || Is(name, "GetTimeStamp")) {
        int t[6];
        ZN_GetDateTime(t);
        if (Is(name, "GetDate")) {
            // Fields 0 to 2 are joined by dashes, with fields 1 and 2 padded to two digits. The
            // time stamp adds fields 3 and 4, also padded, after a colon and joined by a dash.
            snprintf(g_date, sizeof(g_date), "%d-%.2d-%.2d", t[0], t[1], t[2]);
            *answer = g_date;
        } else {
            snprintf(g_time_stamp, sizeof(g_time_stamp), "%d-%.2d-%.2d:%.2d-%.2d", t[0], t[1], t[2], t[3],
                     t[4]);
            *answer = g_time_stamp;
        }
        return true;
    }
    if (Is(name, "Hacks")) {
        if (Is(argument, "AllowAllResolutions")) zn_render.allow_all_resolutions = 1;
        return false;
    }
    if (Is(name, "UI")) {
        if (Is(argument, "BeginKeyboardInput") || Is(argument, "EndKeyboardInput"))
            ZN_Popup(ZN_POPUP_WARNING, "Unimplemented.");
        return false;
    }
    if (Is(name, "RefreshMemUsageEstimates")) {
        RefreshMemUsageEstimates();
        return true;
    }
    if (Is(name, "ListResourceUsage")) {
        ZNI_ListResourceUsage();
        return true;
    }
    if (Is(name, "SwitchProgramBasePath")) {
        SwitchProgramBasePath(argument);
        return true;
    }
    if (Is(name, "SwitchUserDataPath")) {
        SwitchUserDataPath(argument);
        return true;
    }
    if (Is(name, "GetOverlayZoom")) {
        *answer = OverlayZoomText();
        return true;
    }
    if (Is(name, "SetOverlayZoom")) {
        // The setter refuses a zoom outside its bounds, keeping the previous one.
        ZNI_SetOverlayZoom(argument ? StrToFloat(argument, 0.0f) : 1.0f);
        return true;
    }
    return false;
}

// ---- Group 5 ----

const char* Implementations(const char* name, const char* argument) {
    // Group 5 needs a loaded renderer that is ready. The renderer is asked first, then each input
    // implementation in order, skipping null slots. Input implementations get only the name, never
    // the argument.
    RendererImplementation* renderer = ZNI_LoadRenderer();
    if (!renderer || !zn_render.renderer_ready) return nullptr;
    if (const char* answer = renderer->CallExtension(name, argument)) return answer;
    for (int i = 0; i < zn_shared.input_imp_count; i++) {
        InputImp* input = zn_shared.input_imps[i];
        if (!input) continue;
        if (const char* answer = input->CallExtension(name, nullptr)) return answer;
    }
    return nullptr;
}

}  // namespace

void ZNI_SetPlatformHooks(const znPlatformHooks& hooks) {
    g_hooks = hooks;
}

// Does nothing when the core gave no hook.
void ZNI_PlatformClearKeys() {
    if (g_hooks.clear_key_states) g_hooks.clear_key_states();
}

// Groups run in order: Windows, language, simulations, engine commands, implementations. The first
// non-null answer wins. An unmatched GetLanguage goes on to the later groups.
const char* ZN_Extension(const char* name, const char* argument) {
    if (!name) return nullptr;
    if (const char* answer = ZNI_WindowsExtension(name, argument)) return answer;
    if (Is(name, "GetLanguage")) {
        if (const char* answer = Language()) return answer;
    }
    if (const char* answer = Simulations(name, argument)) return answer;
    const char* answer = nullptr;
    if (EngineCommand(name, argument, &answer)) return answer;
    return Implementations(name, argument);
}
