// Zanth demo game: the smallest complete program library.
//
// It opens its window with its title, prints every event it receives, quits on Escape, cycles
// the mouse cursor on each left click, and with "--frames N" on the command line quits after
// N frames. Nothing is drawn or heard yet; the demo grows as the engine does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zanth.h"

namespace {

znProgram* program = nullptr;
znInterface* zn = nullptr;

const char* const CURSORS[] = {"ARROW",    "FINGER_POINT", "IBEAM",  "WAIT",    "CROSS",
                               "UPARROW",  "SIZENWSE",     "SIZENESW", "SIZEWE", "SIZENS",
                               "SIZEALL", "NO",           "HELP"};
constexpr int CURSOR_COUNT = sizeof(CURSORS) / sizeof(CURSORS[0]);

int cursor = 0;
long frames = 0;
long frame_limit = 0;  // 0: run until Escape or the window closes

// "--frames N" anywhere on the command line.
long FrameLimit(const char* command_line) {
    const char* at = command_line ? std::strstr(command_line, "--frames") : nullptr;
    if (!at) return 0;
    at += std::strlen("--frames");
    while (*at == ' ' || *at == '=' || *at == '"') ++at;
    long value = std::strtol(at, nullptr, 10);
    return value > 0 ? value : 0;
}

// ---- Init, Update, Render, Exit ----

bool Init() {
    zn = program->engine;
    frame_limit = FrameLimit(program->parameters.command_line);
    std::printf("demo: Init, %dx%d %s, command line \"%s\"\n", program->parameters.width,
                program->parameters.height, program->parameters.windowed ? "windowed" : "fullscreen",
                program->parameters.command_line ? program->parameters.command_line : "");
    if (frame_limit > 0) std::printf("demo: quitting after %ld frames\n", frame_limit);
    std::fflush(stdout);
    zn->SetMouseCursor(CURSORS[cursor]);
    return true;
}

void Update(float seconds) { (void)seconds; }

void Render(float seconds) {
    (void)seconds;
    zn->ClearScreen(0.1f, 0.2f, 0.3f);
    // The loop ends after the frame in which Quit was called.
    if (++frames == frame_limit) zn->Quit();
}

void Exit() {
    std::printf("demo: Exit after %ld frames\n", frames);
    std::fflush(stdout);
    zn->SetMouseCursor("ARROW");
}

// ---- Events ----

int Event(znEvent event) {
    switch (event.type) {
    case ZN_EVENT_CHARACTER:
        std::printf("demo: character %d\n", event.ch.character);
        break;
    case ZN_EVENT_POINTER_MOVE:
        break;  // too many to print
    case ZN_EVENT_MOUSE_WHEEL:
        std::printf("demo: wheel %d at (%d, %d)\n", event.pointer.wheel, event.pointer.x,
                    event.pointer.y);
        break;
    case ZN_EVENT_POINTER_DOWN:
    case ZN_EVENT_POINTER_UP:
        std::printf("demo: button %d %s at (%d, %d)\n", event.pointer.button,
                    event.type == ZN_EVENT_POINTER_DOWN ? "down" : "up", event.pointer.x,
                    event.pointer.y);
        if (event.type == ZN_EVENT_POINTER_DOWN && event.pointer.button == ZN_MOUSE_BUTTON_LEFT) {
            cursor = (cursor + 1) % CURSOR_COUNT;
            std::printf("demo: cursor %s\n", CURSORS[cursor]);
            zn->SetMouseCursor(CURSORS[cursor]);
        }
        break;
    case ZN_EVENT_KEY_DOWN:
    case ZN_EVENT_KEY_UP:
        std::printf("demo: key %d %s\n", event.key.code,
                    event.type == ZN_EVENT_KEY_DOWN ? "down" : "up");
        if (event.type == ZN_EVENT_KEY_DOWN && event.key.code == ZN_KEY_ESCAPE) zn->Quit();
        break;
    case ZN_EVENT_ACTIVATION:
        std::printf("demo: %s\n", event.activation.lost ? "deactivated" : "activated");
        break;
    case ZN_EVENT_CLOSE:
        std::printf("demo: close requested\n");
        break;
    case ZN_EVENT_PARAMETER_CHECK:
        std::printf("demo: parameter check\n");
        break;
    case ZN_EVENT_MESSAGE:
        std::printf("demo: message %s\n", event.message.name ? event.message.name : "");
        break;
    default:
        std::printf("demo: event %u\n", event.type);
        break;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

ZN_PROGRAM_EXPORT bool ZN_GetProgramInterface(znProgram* table, int version) {
    if (version != ZN_INTERFACE_VERSION) return false;
    program = table;
    table->interface_version = ZN_INTERFACE_VERSION;
    std::snprintf(table->id, sizeof(table->id), "zanth.demo");
    std::snprintf(table->title, sizeof(table->title), "Zanth Demo");
    std::snprintf(table->version, sizeof(table->version), "1.0.0");
    std::snprintf(table->developer_name, sizeof(table->developer_name), "Tavrik");
    table->parameters.width = 800;
    table->parameters.height = 600;
    table->parameters.windowed = 1;
    table->Init = Init;
    table->Exit = Exit;
    table->Update = Update;
    table->Render = Render;
    table->Event = Event;
    return true;
}
