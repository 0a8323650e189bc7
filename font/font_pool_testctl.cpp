// Test control of the font pool (built into the test-control library only).
#include <mutex>

#include "font/font.h"
#include "font/font_internal.h"
#include "font/font_pool_hooks.h"
#include "font/font_test.h"

using namespace font_pool_hooks;

void ZNI_TestResetFonts() {
    for (int32_t i = 0; i < zn_font_pool_used; ++i)
        if (zn_font_pool[i].name) ZNI_FONTS_ReleaseFont(&zn_font_pool[i]);
    ZNI_FreeFontsKeptAtExit();
    ZNI_OpenFontPool();
    for (int32_t i = 0; i < ZN_MAX_FONTS; ++i) zn_font_pool[i] = znFont{};
    zn_font_pool_used = 0;
    std::lock_guard<std::mutex> lock(load_mutex);
    for (int32_t i = 0; i < ZN_MAX_FONTS; ++i) loading[i] = false;
}
