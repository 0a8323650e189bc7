// Test controls of render/ (render_test.h).
#include <cstring>

#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render_hooks.h"
#include "render/render_test.h"

// Zeros every slot of the frame-time ring and puts its write index back on the first slot.
void RenderTest_ResetFrameGraph() {
    std::memset(render_hooks::frame_history, 0, sizeof(render_hooks::frame_history));
    render_hooks::frame_history_index = 0;
}

// The pool free is the whole reset, so names made before this call count as unused afterwards.
void RenderTest_ResetShaders() {
    ZNI_FreeShaderPool();
}

void RenderTest_ResetMemoryHistory() {
    ZNI_ResetMemoryHistory();
}
