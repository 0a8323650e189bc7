// Program library binding: loads prog.so from the executable's folder only, asks for its
// table through ZN_GetProgramInterface (or the older ZN_GetInterface), checks the interface
// version, and hands the program the engine table.
#include "core/core_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core_engine_call.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_state.h"
#include "core/core_string.h"
#include "sys/win32/win32_file.h"
#include "sys/win32/win32_module.h"

namespace {

// The library fills the engine's table; the 4 KiB block keeps a library built against a
// larger table from writing past it before its version has been checked.
union ProgramTableBlock {
    // The program's table as the engine reads it, at the start of the block.
    znProgram program;
    // Gives the union its 4 KiB size; the bytes are never read by name.
    unsigned char block[4096];
};

// Zeroed before each call to ZN_GetProgramInterface, so fields the library leaves alone read as
// zero.
ProgramTableBlock zn_program_block;
// Null whenever no library is loaded, which lets ZNI_UnloadProgramLibrary be called again without
// freeing twice.
HMODULE zn_program_library = nullptr;
// Owned by this file through strdup and free; null until ZNI_SetCommandLine is first called.
char* zn_command_line = nullptr;
znProgram zn_fallback_program;

// Stubs for the fallback program: Init answers true, Update and Exit do nothing, and Event answers
// 0.
bool FallbackInit() {
    return true;
}
void FallbackExit() {}
void FallbackUpdate(float) {}
int FallbackEvent(znEvent) {
    return 0;
}

// Shared by both refusal paths: the newer entry point answering false and the older one answering
// null.
const char* const kLibraryBad =
    "Program library file bad: Program couldn't be created. Please download and install the "
    "application again.";

// What the boxes leave out: the file tried and what it lacks. On standard error, before the box,
// since the log does not exist yet.
void SayBindingFailure(const char* what) {
    std::fprintf(stderr, "Program library '%s' %s\n", Win32_LibraryFile("prog.dll").c_str(), what);
    std::fflush(stderr);
}

// A missing file names the folder it is looked for in: the executable file's own, where a link
// to the executable leads, not the folder of the link or the working folder.
void SayLibraryNotLoaded() {
    // A file that is present but failed to load gets a short line; only an absent file gets the
    // folder explanation.
    if (GetFileAttributesA(Win32_LibraryFile("prog.dll").c_str()) != INVALID_FILE_ATTRIBUTES) {
        SayBindingFailure("could not be loaded.");  // after the loader's own line
        return;
    }
    const std::string what = std::string(
                                 "not found: it is looked for only in the folder of the executable file "
                                 "itself, '") +
                             Win32_ExecutableFolder() + "' (a link to the executable leads there).";
    SayBindingFailure(what.c_str());
}

}  // namespace

// Quotes only arguments that hold a space. For example, argv {"app", "-w", "my file"} gives -w "my
// file", and argc 1 gives "".
std::string ZNI_BuildCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        const bool quote = std::strchr(argv[i], ' ') != nullptr;
        if (quote) line += '"';
        line += argv[i];
        if (quote) line += '"';
    }
    return line;
}

// Frees any earlier copy before duplicating; null is stored as an empty string, not as null.
void ZNI_SetCommandLine(const char* command_line) {
    std::free(zn_command_line);
    zn_command_line = strdup(command_line ? command_line : "");
}

// Answers "" before any command line has been set.
const char* ZNI_GetCommandLine() {
    return zn_command_line ? zn_command_line : "";
}

znProgram* ZNI_LoadProgramLibrary() {
    // A failure here never returns: the process ends with code 1 after the notice box.
    zn_program_library = LoadLibrary("prog.dll");
    if (!zn_program_library) {
        SayLibraryNotLoaded();
        ZNI_ShowPopup(ZN_POPUP_NOTICE,
                      "Could not locate Program library file. Please download and install "
                      "the application again.");
        std::exit(1);
    }
    zn_program_block = ProgramTableBlock{};

    // The newer entry point is tried first; ZN_GetInterface is looked up only when
    // ZN_GetProgramInterface is not exported.
    auto get_program_interface = reinterpret_cast<znGetProgramInterfaceFunction>(
        GetProcAddress(zn_program_library, "ZN_GetProgramInterface"));
    if (get_program_interface) {
        // The library fills the engine's own block, so the pointer returned points into
        // zn_program_block, not into the library.
        if (get_program_interface(&zn_program_block.program, ZN_INTERFACE_VERSION))
            return &zn_program_block.program;
        // A game checks the version it is asked with against its own headers' and refuses another.
        char what[256];
        std::snprintf(what, sizeof(what),
                      "was refused by its ZN_GetProgramInterface, which answered false. This engine's "
                      "interface version is %d (ZN_INTERFACE_VERSION); a game built against other "
                      "headers answers false.",
                      ZN_INTERFACE_VERSION);
        SayBindingFailure(what);
        ZNI_ShowPopup(ZN_POPUP_ERROR, kLibraryBad);
        return nullptr;
    }
    // The older entry point answers a pointer to a table of its own instead of filling the
    // engine's block.
    auto get_interface =
        reinterpret_cast<znGetInterfaceFunction>(GetProcAddress(zn_program_library, "ZN_GetInterface"));
    if (!get_interface) {
        SayBindingFailure("exports neither ZN_GetProgramInterface nor ZN_GetInterface.");
        ZNI_ShowPopup(ZN_POPUP_ERROR,
                      "Program library file bad: Interface not found. Please download and "
                      "install the application again.");
        // Only this path frees the library before returning null.
        FreeLibrary(zn_program_library);
        zn_program_library = nullptr;
        return nullptr;
    }
    znProgram* program = get_interface();
    if (!program) {
        SayBindingFailure("was refused by its ZN_GetInterface, which answered null.");
        ZNI_ShowPopup(ZN_POPUP_ERROR, kLibraryBad);
    }
    return program;
}

void ZNI_UnloadProgramLibrary() {
    // Logs before freeing, while the engine table is still reachable.
    ZNI_CallEngine(zn_core.engine, &znInterface::LogEx, ZN_LOG_SYSTEM, "Unloading ProgImp Library.\n");
    if (zn_program_library) FreeLibrary(zn_program_library);
    zn_program_library = nullptr;
    // Clears the bound program too, so nothing keeps a pointer to a table in the freed library.
    zn_core.bound_program = nullptr;
}

bool ZNI_LoadProgram() {
    // Stored even when null, so a failed load leaves no stale program bound.
    zn_core.bound_program = ZNI_LoadProgramLibrary();
    znProgram* program = zn_core.bound_program;
    if (!program) return false;
    // On a match the program gets the engine table and a pointer to the engine's own command-line
    // copy, which may be null if none was set.
    if (program->interface_version == (uint32_t)ZN_INTERFACE_VERSION) {
        program->engine = zn_core.engine;
        program->parameters.command_line = zn_command_line;
        program->parameters.frame_time_ms = 8;
        return true;
    }
    // Read before the unload, since the unload frees the library and forgets the bound program.
    unsigned version = program->interface_version;
    char what[256];
    std::snprintf(what, sizeof(what),
                  "filled its table with interface_version %u; this engine's interface version is %d "
                  "(ZN_INTERFACE_VERSION). Rebuild the game against this engine's include/ headers.",
                  version, ZN_INTERFACE_VERSION);
    SayBindingFailure(what);
    ZNI_UnloadProgramLibrary();
    // The fallback is bound while the box is shown, because popups filter on bound_program;
    // developer_mode is 1 only for the box.
    zn_core.bound_program = ZNI_GetFallbackProgram();
    zn_core.bound_program->parameters.developer_mode = 1;
    char text[512];
    std::snprintf(text, sizeof(text),
                  "Program library uses incompatible ZANTH interface (%.4d instead of %.4d). "
                  "This program cannot run.\n\nUpdate your headers in <this app>/src/include "
                  "from ZANTH/src/include and rebuild your binaries.",
                  (int)version, ZN_INTERFACE_VERSION);
    ZNI_ShowPopup(ZN_POPUP_ERROR, text);
    zn_core.bound_program->parameters.developer_mode = 0;
    // Never returns on a mismatch: the process ends with code 0 after the box.
    std::exit(0);
}

// Sets alpha, colour and blend mode again each frame before clearing, so no state left from
// earlier drawing affects the clear.
void ZNI_FallbackRender(float) {
    znInterface* engine = zn_core.engine;
    engine->SetAlpha(1.0f);
    engine->SetColor(1.0f, 1.0f, 1.0f);
    engine->SetBlendMode(0);
    engine->ClearScreen(0.0f, 1.0f, 0.0f);
}

znProgram* ZNI_GetFallbackProgram() {
    // Reset on every call, so each call answers the same defaults, even after an earlier caller
    // changed the record.
    zn_fallback_program = znProgram{};
    // Carries the engine's own version, so it always passes the check in ZNI_LoadProgram.
    zn_fallback_program.interface_version = ZN_INTERFACE_VERSION;
    zn_fallback_program.parameters.windowed = 1;
    zn_fallback_program.parameters.single_instance = 1;
    zn_fallback_program.parameters.ref_counted_resources = 1;
    zn_fallback_program.Init = FallbackInit;
    zn_fallback_program.Exit = FallbackExit;
    zn_fallback_program.Update = FallbackUpdate;
    zn_fallback_program.Render = ZNI_FallbackRender;
    zn_fallback_program.Event = FallbackEvent;
    return &zn_fallback_program;
}

namespace {

// Copies a field the program filled, which need not be terminated, into a 32-byte name.
void CopyFolderName(char (&out)[32], const char* field, size_t field_size) {
    // strnlen is bounded by the field's size, so an unterminated field is not read past its end. A
    // 40-byte title of 35 characters keeps its first 31, then a terminator.
    size_t n = strnlen(field, field_size);
    if (n > sizeof(out) - 1) n = sizeof(out) - 1;
    std::memcpy(out, field, n);
    out[n] = '\0';
}

bool FieldEmpty(const char* field) {
    return field[0] == '\0';
}

}  // namespace

void CheckProgramFields() {
    znProgram* program = zn_core.bound_program;
    if (!program) return;
    CopyFolderName(zn_core.developer_folder, program->developer_name, sizeof(program->developer_name));
    CopyFolderName(zn_core.title_folder, program->title, sizeof(program->title));
    // Only the title is reduced to letters, digits and '-'; for example "My Game!" becomes
    // "My_Game_". The developer name is copied as it is.
    for (char* c = zn_core.title_folder; *c; ++c) {
        bool keep =
            (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-';
        if (!keep) *c = '_';
    }
    // The defaults are applied after the reduction, so an empty title stays empty through the loop
    // and then becomes "unknown".
    if (zn_core.developer_folder[0] == '\0') std::strcpy(zn_core.developer_folder, "Tavrik");
    if (zn_core.title_folder[0] == '\0') std::strcpy(zn_core.title_folder, "unknown");

    // The warnings test the program's own fields rather than the folder names, so the defaults
    // above do not hide an empty field.
    if (FieldEmpty(program->title))
        ZN_Popup(ZN_POPUP_WARNING, "Program doesn't have parm title set: set value prog->title");
    if (FieldEmpty(program->id))
        ZN_Popup(ZN_POPUP_WARNING, "Program doesn't have parm id set: set value prog->id");
    if (FieldEmpty(program->version))
        ZN_Popup(ZN_POPUP_WARNING,
                 "Program doesn't have parm version: set value prog->version to e.g. \"1.0.0\"");
    if (FieldEmpty(program->developer_name))
        ZN_Popup(ZN_POPUP_WARNING, "Program doesn't have parm developer: set value prog->developer_name");
}
