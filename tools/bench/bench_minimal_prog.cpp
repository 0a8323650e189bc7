// The minimal game of the first-frame figures: a program library with no assets that clears the
// screen in its first frame and quits, so zanthrun's start, one presented frame and its shutdown
// are what the benchmark times. bench_minimal_prog.xml gives it the demo's window.
#include <cstdio>

#include "zanth.h"

namespace {

znProgram* program = nullptr;

bool Init() {
    return true;
}

void Update(float) {}

// The loop ends after the frame in which Quit was called, so this frame is still presented.
void Render(float) {
    program->engine->ClearScreen(0.0f, 0.0f, 0.0f);
    program->engine->Quit();
}

}  // namespace

ZN_PROGRAM_EXPORT bool ZN_GetProgramInterface(znProgram* table, int version) {
    if (version != ZN_INTERFACE_VERSION) return false;
    program = table;
    table->interface_version = ZN_INTERFACE_VERSION;
    std::snprintf(table->id, sizeof(table->id), "zanth.bench.minimal");
    std::snprintf(table->title, sizeof(table->title), "Zanth Bench Minimal");
    std::snprintf(table->version, sizeof(table->version), "1.0.0");
    std::snprintf(table->developer_name, sizeof(table->developer_name), "Tavrik");
    // The demo's wishes; prog.xml's variant then picks the window size, as for the demo.
    table->parameters.width = 800;
    table->parameters.height = 600;
    table->parameters.windowed = 1;
    table->Init = Init;
    table->Update = Update;
    table->Render = Render;
    return true;
}
