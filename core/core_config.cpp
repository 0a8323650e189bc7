// Configuration reader: prog.xml tables A (APPLICATION), B (DEVELOPER) and C (the variant),
// read in that order.
#include "core/core_config.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/core_engine_call.h"
#include "core/core_init.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_state.h"
#include "core/core_string.h"
#include "fs/fs.h"
#include "input/input.h"
#include "platform/platform.h"
#include "sys/win32/win32_file.h"
#include "zanth.h"

namespace {

const char kProgXml[] = "res://prog.xml";
const char kDeveloperXml[] = "res://developer.xml";

// Manifests that did not load, each once: reported when the log exists and developer mode is
// known, as neither is while configuration reads them.
std::vector<std::string> unloaded_manifests;
// The line about a developer.xml that is there but could not be read, for the log once it exists.
std::string unreadable_developer_xml;

// ---- Small helpers --------------------------------------------------------------------------

bool FlagOn(const char* value) {
    return value && (value[0] == '1' || value[0] == 't');
}

void SetText(char*& field, const char* value) {
    char* copy = value ? StrDup(value) : nullptr;
    free(field);
    field = copy;
}

// Appends ",word" to a feature list, or makes word the list when it is empty.
void AppendFeatures(char*& list, const char* words) {
    if (!list || !list[0]) {
        SetText(list, words);
        return;
    }
    int size = StrLen(list) + StrLen(words) + 2;
    char* joined = static_cast<char*>(malloc(size));
    StrFormat(joined, size, "%s,%s", list, words);
    free(list);
    list = joined;
}

// A library name is a label: ".dll" is appended unless the value holds it already.
void SetLibraryName(char* out, int size, const char* value) {
    StrFormat(out, size, StrContains(value, ".dll") ? "%s" : "%s.dll", value);
}

// Decimal integer: leading blanks and a sign, then digits; the rest is ignored; no digits is 0.
int64_t ReadDecimal(const char* text);

// "1280x720" into width and height; a missing part gives 0. A number beyond the int range
// stops at its end, so no size from a file wraps around.
void ReadSize(const char* value, int32_t* width, int32_t* height) {
    char part[64];
    auto number = [&part](int index, const char* text) {
        if (!GetDelimitedItem(text, "x", part, sizeof(part), index)) return 0;
        int64_t n = ReadDecimal(part);
        return static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n);
    };
    *width = number(0, value);
    *height = number(1, value);
}

int64_t ReadDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < INT64_C(1) << 40) n = n * 10 + (*p - '0');  // far beyond any frame limit
        p++;
    }
    return negative ? -n : n;
}

// ---- Table A and the keys tables B and C share -----------------------------------------------

void ReadLocale(const char* value) {
    SetText(zn_core.locale, value);
    if (StrEquals(value, "auto")) {
        const char* answer = ZNI_AskEngine(zn_core.engine, &znInterface::Extension,
                                           static_cast<const char*>(nullptr), "GetLanguage", nullptr);
        if (answer && answer[0]) {
            SetText(zn_core.locale, answer);
            for (char* c = zn_core.locale; *c; c++)
                if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        }
    }
    zn_core.bound_program->parameters.locale = zn_core.locale;
}

// A limit of -2 or below would divide by zero or go negative: the frame time stays, and the
// warning waits in warning until developer mode is known, so that it can reach the developer.
void ReadFpsLimit(const char* value, char* warning, int warning_size) {
    znParameters& params = zn_core.bound_program->parameters;
    int64_t divisor = ReadDecimal(value) + 2;
    if (divisor <= 0) {
        StrFormat(warning, warning_size,
                  "prog.xml: fps_limit '%s' is not supported, keeping a frame time of %d ms.", value,
                  params.frame_time_ms);
        return;
    }
    params.frame_time_ms = static_cast<int32_t>(1000 / divisor);
}

void ReadManifest(const char* value) {
    int items = CountDelimitedItems(value, ",");
    for (int i = 0; i < items; i++) {
        char item[512];
        char path[600];
        if (!GetDelimitedItem(value, ",", item, sizeof(item), i)) continue;
        StrFormat(path, sizeof(path), "res://%s", item);
        znDatabase* db = DataManager::GetDatabase(path);
        if (db->arrays.count > 0) {
            zn_manifest_list.Append(db->arrays.data[0]);
        } else if (db->load_error && std::find(unloaded_manifests.begin(), unloaded_manifests.end(), path) ==
                                         unloaded_manifests.end()) {
            unloaded_manifests.push_back(path);
        }
    }
}

// Keys that table A and table C read the same way.
void ReadIdentityKey(const znDataNode* node, const char* key) {
    const char* value = znDataNode::GetParam(node, key);
    if (!value) return;
    znProgram* p = zn_core.bound_program;
    if (StrEquals(key, "program_id")) StrFormat(p->id, sizeof(p->id), "%s", value);
    if (StrEquals(key, "name")) StrFormat(p->title, sizeof(p->title), "%s", value);
    if (StrEquals(key, "developer")) StrFormat(p->developer_name, sizeof(p->developer_name), "%s", value);
    if (StrEquals(key, "version")) StrFormat(p->version, sizeof(p->version), "%s", value);
    if (StrEquals(key, "locale")) ReadLocale(value);
    if (StrEquals(key, "control_interfaces")) SetText(zn_core.control_interfaces, value);
    if (StrEquals(key, "reference_resolution"))
        ReadSize(value, &p->parameters.reference_width, &p->parameters.reference_height);
    if (StrEquals(key, "manifest")) ReadManifest(value);
}

void ReadApplication(const znDataNode* app, char* warning, int warning_size) {
    ReadIdentityKey(app, "program_id");
    ReadIdentityKey(app, "name");
    ReadIdentityKey(app, "developer");
    ReadIdentityKey(app, "version");
    ReadIdentityKey(app, "locale");
    if (const char* v = znDataNode::GetParam(app, "fps_limit")) ReadFpsLimit(v, warning, warning_size);
    if (const char* v = znDataNode::GetParam(app, "features")) SetText(zn_core.features, v);
    ReadIdentityKey(app, "control_interfaces");
    ReadIdentityKey(app, "reference_resolution");
    if (const char* v = znDataNode::GetParam(app, "packages")) SetText(zn_core.packages, v);
    ReadIdentityKey(app, "manifest");
}

// ---- Table B ----------------------------------------------------------------------------------

// Why a configuration file that opens is no database, from its first bytes; null when they
// look like XML.
const char* FirstBytesProblem(const char* name) {
    unsigned char head[3] = {};
    int read = 0;
    if (znFileHandle* file = ZNI_EngineOpenFile(name, "rb")) {
        read = ZNI_EngineReadFile(head, sizeof head, file);
        ZNI_EngineCloseFile(file);
    }
    if (read <= 0) return "the file is empty";
    if (read == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        return "it starts with a byte-order mark";
    if (head[0] != '<' && head[0] != ' ' && head[0] != '\t' && head[0] != '\r' && head[0] != '\n')
        return "it is not an XML document";
    return nullptr;
}

// Why developer.xml, which does not open, cannot be read: "" when there is none. Asked of the
// file's kind, never by opening it: a FIFO would block the start.
std::string UnopenedDeveloperXml() {
    char* native = ZNFS_ResolvePath(kDeveloperXml);
    const DWORD attributes = native ? GetFileAttributesA(native) : INVALID_FILE_ATTRIBUTES;
    free(native);
    if (attributes == INVALID_FILE_ATTRIBUTES) return "";
    if (attributes == FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
    if (attributes != FILE_ATTRIBUTE_NORMAL) return "it is not a regular file";
    return "it cannot be opened";
}

// Why developer.xml, which opens, gave no database.
std::string UnloadedDeveloperXml(const znDatabase* dev) {
    if (const char* problem = FirstBytesProblem(kDeveloperXml)) return problem;
    std::string error = dev->load_error ? dev->load_error : "no data arrays in the XML document";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return error;
}

// Developer mode would otherwise just stay off: one line on standard error now, and the same in
// the log once it is open.
void ReportUnreadableDeveloperXml(const std::string& reason, bool prog_has_node) {
    unreadable_developer_xml =
        "developer.xml could not be read (" + reason + "); " +
        (prog_has_node ? "using the DEVELOPER node of prog.xml." : "running without developer settings.");
    std::fprintf(stderr, "%s\n", unreadable_developer_xml.c_str());
}

// The developer node: developer.xml's when it opens and holds one, else prog.xml's.
const znDataNode* FindDeveloperNode(const znDatabase* prog) {
    const znDataNode* own = znDataArray::GetNode(znDatabase::GetArray(prog, "PARAMETERS"), "DEVELOPER");
    std::string problem;
    znFileHandle* probe = ZNI_EngineOpenFile(kDeveloperXml, "rb");
    if (probe) {
        ZNI_EngineCloseFile(probe);
        znDatabase* dev = DataManager::GetDatabase(kDeveloperXml);
        const znDataNode* node = znDataArray::GetNode(znDatabase::GetArray(dev, "PARAMETERS"), "DEVELOPER");
        if (node) return node;
        if (dev->arrays.count == 0) problem = UnloadedDeveloperXml(dev);
    } else {
        problem = UnopenedDeveloperXml();
    }
    if (!problem.empty()) ReportUnreadableDeveloperXml(problem, own != nullptr);
    return own;
}

void ReadDeveloper(const znDataNode* dev) {
    znProgram* p = zn_core.bound_program;
    const char* v;
    if ((v = znDataNode::GetParam(dev, "developer_mode"))) zn_core.developer_mode = FlagOn(v);
    if (zn_core.developer_mode) {
        StrFormat(zn_core.sound_library, sizeof(zn_core.sound_library), "si_bass.dll");
        AppendFeatures(zn_core.features, "DEVELOPER_MODE");
    }
    if ((v = znDataNode::GetParam(dev, "logging"))) zn_core.logging_enabled = FlagOn(v);
    if ((v = znDataNode::GetParam(dev, "logging_verbose_level"))) {
        int level = ZN_LOG_INFO;
        if (StrContains(v, "INFO"))
            level = ZN_LOG_INFO;
        else if (StrContains(v, "WARNING"))
            level = ZN_LOG_WARNING;
        else if (StrContains(v, "ERROR"))
            level = ZN_LOG_ERROR;
        else if (StrContains(v, "SYSTEM"))
            level = ZN_LOG_SYSTEM;
        zn_core.log_threshold = level;
    }
    if ((v = znDataNode::GetParam(dev, "console"))) zn_core.console_enabled = FlagOn(v);
    if ((v = znDataNode::GetParam(dev, "features"))) AppendFeatures(zn_core.features, v);
    if ((v = znDataNode::GetParam(dev, "console_toggle_key"))) {
        zn_core.console_key = ZN_DEFAULT_CONSOLE_KEY;
        zn_core.console_key = ZNI_KeyCodeFromName(v);
    }
    if ((v = znDataNode::GetParam(dev, "force_variant"))) {
        SetText(zn_core.force_variant, v);
        p->parameters.windowed = 1;
    }
    if ((v = znDataNode::GetParam(dev, "force_resolution"))) {
        ReadSize(v, &p->parameters.width, &p->parameters.height);
        zn_core.force_width = p->parameters.width;
        zn_core.force_height = p->parameters.height;
        zn_core.resolution_forced = 1;
        p->parameters.windowed = 1;
    }
    if ((v = znDataNode::GetParam(dev, "force_windowed")) && StrEquals(v, "1")) p->parameters.windowed = 1;
    if ((v = znDataNode::GetParam(dev, "pak_folder")))
        StrFormat(zn_core.pak_folder, sizeof(zn_core.pak_folder),
                  StrEndsWith(v, "/") || StrEquals(v, "/") ? "%s" : "%s/", v);
}

// ---- Duplicate names ----------------------------------------------------------------------------

// How often each name (null names left out) occurs among count entries: one hashed pass, where
// comparing every pair would make a start-up with a large prog.xml take minutes.
template <typename NameOf>
std::unordered_map<std::string_view, int> CountNames(int count, NameOf name_of) {
    std::unordered_map<std::string_view, int> counts;
    counts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        if (const char* name = name_of(i)) ++counts[name];
    return counts;
}

// Calls warn(name) at the first entry of each name that occurs again later. Every pair of equal
// names gives the same text, and a developer popup shows a text once, so this shows the warnings
// of comparing every pair (first entry before second) in the same order.
template <typename NameOf, typename Warn>
void WarnDuplicateNames(int count, NameOf name_of, Warn warn) {
    if (count < 2) return;
    std::unordered_map<std::string_view, int> counts = CountNames(count, name_of);
    for (int i = 0; i < count; i++) {
        const char* name = name_of(i);
        if (!name) continue;
        int& occurrences = counts.find(name)->second;
        if (occurrences > 1) warn(name);
        occurrences = 0;  // warned, or no twin: later entries of this name add nothing
    }
}

// ---- Variants -----------------------------------------------------------------------------------

void WarnAboutVariants(const znDataArray* variants) {
    const znArray<znDataNode*>& nodes = variants->nodes;
    const std::unordered_map<std::string_view, int> ids =
        CountNames(nodes.count, [&](int i) { return nodes.data[i]->id; });
    for (int i = 0; i < nodes.count; i++) {
        const znDataNode* node = nodes.data[i];
        // One popup per node that has a twin: the text is the same for every twin, and it shows once.
        if (node->id && ids.at(node->id) > 1)
            ZN_Popup(ZN_POPUP_WARNING,
                     "There are multiple VARIANTS with id '%s' in prog.xml. There can be only one.",
                     node->id);
        if (StrEquals(node->id, "METRO"))
            ZNI_ShowPopup(ZN_POPUP_WARNING,
                          "Deprecated variant id METRO found in prog.xml. Replace it with WINDOWS_RT.");
        for (int k = 0; k < node->params.count; k++) {
            const char* name = node->params.data[k].name;
            if (StrEquals(name, "program_library"))
                ZNI_ShowPopup(ZN_POPUP_WARNING, "Deprecated parm 'program_library' in prog.xml. Remove it.");
            else if (StrEquals(name, "music_format"))
                ZNI_ShowPopup(ZN_POPUP_WARNING, "Deprecated parm 'music_format' in prog.xml. Remove it.");
            else if (StrEquals(name, "sound_fx_format"))
                ZNI_ShowPopup(ZN_POPUP_WARNING, "Deprecated parm 'sound_fx_format' in prog.xml. Remove it.");
        }
    }
}

[[noreturn]] void NoVariant(const char* tried) {
    // The log has not started yet: standard error keeps the reason where a developer sees it.
    fprintf(stderr,
            "No build variant found for current platform id '%s'. Use force_variant to use another "
            "platform for development purposes.\n",
            tried);
    fflush(stderr);
    ZN_Popup(
        ZN_POPUP_ERROR,
        "No build variant found for current platform id '%s'.\n\nUse force_variant to use another platform "
        "for development purposes.",
        tried);
    exit(-1);
}

// The deprecated music_format or sound_fx_format key; the package is set either way.
void ReadFormat(const znDataNode* variant, const char* key, const char* word, const char* prefix,
                const char* platform_format, char*& package) {
    const char* value = znDataNode::GetParam(variant, key);
    char text[1024];
    if (!value) {
        StrFormat(text, sizeof(text), "%s%s", prefix, platform_format);
        SetText(package, text);
        return;
    }
    if (StrEquals(value, platform_format)) {
        StrFormat(text, sizeof(text),
                  "prog.xml:%s defines deprecated '%s' parameter '%s'. Just remove it.\n\nThis platform "
                  "always uses %s "
                  "format '%s'.\n\nSee ZANTH/docs/audio-formats-per-platform.txt for more info.",
                  variant->id, key, value, word, platform_format);
    } else {
        StrFormat(
            text, sizeof(text),
            "prog.xml:%s defines deprecated '%s' parameter '%s' but the value differs from platform standard "
            "('%s'). To fix the issue:\n1) Remove '%s' from prog.xml for this variant, and\n2) Add %s%s to "
            "addon_packages.\n\nSee ZANTH/docs/audio-formats-per-platform.txt for more info.",
            variant->id, key, value, platform_format, key, prefix, value);
    }
    ZNI_ShowPopup(ZN_POPUP_WARNING, text);
    StrFormat(text, sizeof(text), "%s%s", prefix, StrContains(value, "@open:") ? value + 6 : value);
    SetText(package, text);
}

void ReadInputImplementations(const znDataNode* node, const char* file) {
    const char* v = znDataNode::GetParam(node, "input_implementations");
    if (v) {
        SetLibraryName(zn_core.input_libraries[0], sizeof(zn_core.input_libraries[0]), v);
    } else if (znDataNode::GetParam(node, "input_implementation")) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "In %s parameter input_implementation is not in use: use input_implementations instead "
                 "(note the s).",
                 file);
    }
}

void ReadVariant(const znDataNode* variant, const znDataNode* dev, const char* platform_name) {
    znProgram* p = zn_core.bound_program;
    ReadIdentityKey(variant, "name");
    ReadIdentityKey(variant, "developer");
    ReadIdentityKey(variant, "version");
    const char* v = znDataNode::GetParam(variant, "renderer_implementation");
    SetLibraryName(zn_core.renderer_library, sizeof(zn_core.renderer_library), v ? v : "ri_d3d8.dll");
    ZNI_EnsureRenderer();
    ReadInputImplementations(variant, "prog.xml");
    if (zn_core.developer_mode && dev) ReadInputImplementations(dev, "developer.xml");
    ReadIdentityKey(variant, "reference_resolution");
    ReadIdentityKey(variant, "locale");
    if (!zn_core.resolution_forced) {
        v = znDataNode::GetParam(variant, "resolutions");
        SetText(zn_core.resolutions, v ? v : "*");
        ZN_Log("Supported resolutions: '%s'.", zn_core.resolutions);
        if (zn_core.force_variant) p->parameters.windowed = 1;
    }
    if ((v = znDataNode::GetParam(variant, "features"))) SetText(zn_core.variant_features, v);
    ReadIdentityKey(variant, "control_interfaces");
    int format_platform = PlatformIdFromName(zn_core.force_variant ? zn_core.force_variant : platform_name);
    ReadFormat(variant, "music_format", "music", "data-music-", MusicFormatForPlatform(format_platform),
               zn_core.music_package);
    ReadFormat(variant, "sound_fx_format", "sound effect", "data-sfx-", SfxFormatForPlatform(format_platform),
               zn_core.sfx_package);
    if ((v = znDataNode::GetParam(variant, "addon_packages"))) SetText(zn_core.addon_packages, v);
    if ((v = znDataNode::GetParam(variant, "sound_implementation")))
        SetLibraryName(zn_core.sound_library, sizeof(zn_core.sound_library), v);
    ReadIdentityKey(variant, "manifest");
}

// Without PARAMETERS neither the application keys nor any developer settings are read, so
// developer mode and the log stay off: one line on standard error, naming the arrays there are
// (a misspelt name shows among them).
void ReportMissingParameters(const znDatabase* prog) {
    std::string found;
    for (int i = 0; i < prog->arrays.count; ++i) {
        const char* id = prog->arrays.data[i]->id;
        found += std::string(found.empty() ? "" : ", ") + "'" + (id ? id : "") + "'";
    }
    std::fprintf(stderr,
                 "prog.xml has no array 'PARAMETERS' (its arrays: %s); its APPLICATION keys and "
                 "developer.xml are not read.\n",
                 found.c_str());
}

// Start-up goes on unconfigured, but never silently: one line on standard error, and in the
// log once there is one. The reason is read from the file's first bytes.
void ReportUnreadableProgXml() {
    const char* reason = FirstBytesProblem(kProgXml);
    if (!reason) reason = "no data arrays in the XML document";
    std::fprintf(stderr, "prog.xml could not be read (%s); running without configuration.\n", reason);
    ZN_LogEx(ZN_LOG_WARNING, "prog.xml could not be read (%s); running without configuration.", reason);
}

}  // namespace

// ---- Reading -------------------------------------------------------------------------------------

bool ReadConfiguration() {
    StrFormat(zn_core.renderer_library, sizeof(zn_core.renderer_library), "ri_d3d8.dll");
    StrFormat(zn_core.sound_library, sizeof(zn_core.sound_library), "si_skrv.dll");
    zn_core.endianness = 1234;
    if (!zn_core.bound_program) return false;

    znFileHandle* probe = ZNI_EngineOpenFile(kProgXml, "rb");
    if (!probe) {
        ZNI_ShowPopup(ZN_POPUP_ERROR, "Cannot find prog.xml. It should be located in res://.");
        return false;
    }
    ZNI_EngineCloseFile(probe);
    znDatabase* prog = DataManager::GetDatabase(kProgXml);
    if (prog->arrays.count == 0) {
        ReportUnreadableProgXml();
        return false;
    }

    const char* platform_name = PlatformName(zn_system_info.platform_id);
    char variant_key[64];
    StrFormat(variant_key, sizeof(variant_key), "%s/%s", platform_name,
              SizeClassName(zn_system_info.size_class));

    const znDataArray* parameters = znDatabase::GetArray(prog, "PARAMETERS");
    const znDataNode* dev = nullptr;
    if (parameters) {
        char warning[1024] = "";
        ReadApplication(znDataArray::GetNode(parameters, "APPLICATION"), warning, sizeof(warning));
        dev = FindDeveloperNode(prog);
        if (dev) ReadDeveloper(dev);
        if (warning[0]) {
            ZN_Popup(ZN_POPUP_WARNING, "%s", warning);
            ZN_LogEx(ZN_LOG_WARNING, "%s", warning);
        }
    } else {
        ReportMissingParameters(prog);
    }

    const znDataArray* variants = znDatabase::GetArray(prog, "VARIANTS");
    if (variants) {
        if (zn_core.developer_mode) WarnAboutVariants(variants);
        // A forced variant is tried alone; the emptied key matches nothing, not even an empty id.
        const char* fallback = zn_core.force_variant ? zn_core.force_variant : platform_name;
        const znDataNode* variant =
            zn_core.force_variant ? nullptr : znDataArray::GetNode(variants, variant_key);
        if (!variant) variant = znDataArray::GetNode(variants, fallback);
        if (!variant) NoVariant(fallback);
        SetText(zn_core.variant_id, variant->id);
        ReadVariant(variant, dev, platform_name);
    }

    if (zn_core.developer_mode && dev) {
        if (const char* v = znDataNode::GetParam(dev, "developer_packages"))
            SetText(zn_core.developer_packages, v);
    }
    return true;
}

const char* ZNI_GetProductValue(const char* key) {
    if (!key) return nullptr;
    znDatabase* prog = DataManager::GetDatabase(kProgXml);
    const char* value = nullptr;
    if (zn_core.variant_id)
        value = znDataArray::GetNodeParam(znDatabase::GetArray(prog, "VARIANTS"), zn_core.variant_id, key);
    if (!value)
        value = znDataArray::GetNodeParam(znDatabase::GetArray(prog, "PARAMETERS"), "APPLICATION", key);
    return value;
}

void ReportConfigurationProblems() {
    if (!unreadable_developer_xml.empty()) ZN_LogEx(ZN_LOG_WARNING, "%s", unreadable_developer_xml.c_str());
    unreadable_developer_xml.clear();
    for (const std::string& path : unloaded_manifests) {
        const char* error = DataManager::GetDatabase(path.c_str())->load_error;
        ZN_LogEx(ZN_LOG_WARNING, "Manifest '%s' not loaded: %s", path.c_str(), error);
        // The file's own popup, which configuration raised before developer mode was known;
        // where it was shown already, the same text is not shown again.
        ZN_Popup(ZN_POPUP_WARNING, "%s", error);
    }
    unloaded_manifests.clear();
}

void CheckArrayDuplicates(const znDataArray* array) {
    if (!array) return;
    const char* array_name = array->id ? array->id : "null";
    const znArray<znDataNode*>& nodes = array->nodes;
    WarnDuplicateNames(
        nodes.count, [&](int i) { return nodes.data[i]->id; },
        [&](const char* id) {
            ZN_Popup(ZN_POPUP_WARNING, "Array '%s' contains two nodes with id '%s'.", array_name, id);
        });
    for (int i = 0; i < nodes.count; i++) {
        const znDataNode* node = nodes.data[i];
        WarnDuplicateNames(
            node->params.count, [&](int k) { return node->params.data[k].name; },
            [&](const char* name) {
                ZN_Popup(ZN_POPUP_WARNING, "Node '%s' contains duplicate parameters with id '%s'.",
                         node->id ? node->id : "null", name);
            });
    }
}

void CheckProgXml() {
    if (!zn_core.developer_mode) return;
    znDatabase* prog = DataManager::GetDatabase(kProgXml);
    for (int i = 0; i < prog->arrays.count; i++) CheckArrayDuplicates(prog->arrays.data[i]);
}

void ZNI_FreeConfigurationTexts() {
    char** texts[] = {&zn_core.features,      &zn_core.variant_features,   &zn_core.force_variant,
                      &zn_core.packages,      &zn_core.addon_packages,     &zn_core.sfx_package,
                      &zn_core.music_package, &zn_core.developer_packages, &zn_core.control_interfaces,
                      &zn_core.resolutions,   &zn_core.variant_id,         &zn_core.locale};
    for (char** t : texts) {
        free(*t);
        *t = nullptr;
    }
    zn_manifest_list.count = 0;
    unloaded_manifests.clear();
    unreadable_developer_xml.clear();
}
