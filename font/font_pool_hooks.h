// State of the font pool that its test control (font/font_pool_testctl.cpp) clears; defined in
// font/font_pool.cpp. Only those files include this header.
#pragma once

#include <mutex>

#include "font/font.h"

namespace font_pool_hooks {

// Which records are being loaded, under load_mutex.
extern std::mutex load_mutex;
extern bool loading[ZN_MAX_FONTS];

}  // namespace font_pool_hooks
