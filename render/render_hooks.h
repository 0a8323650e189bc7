// State of render/ that its test controls (render_testctl.cpp) set; defined in draw_overlay.cpp.
// Only those files include this header.
#pragma once

#include <cstdint>

namespace render_hooks {

// The F3 frame-time graph: the last frame times in seconds and the next slot to write.
constexpr int kFrameHistorySize = 2048;
extern float frame_history[kFrameHistorySize];
extern int32_t frame_history_index;

}  // namespace render_hooks
