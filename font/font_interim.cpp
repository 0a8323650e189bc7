// Interim bodies of the font calls other modules make, until the font pool exists: no font
// is ever in use, so there is nothing to upload or free.
#include "core/core.h"
#include "font/font.h"

znFont* ZNI_GetFontInUse(int32_t) {
    return nullptr;
}
void ZNI_UploadFontAtlas(znFont*) {}
void ZNI_FreeFontGpuData() {}
// No font draws or measures anything yet: the last text size is 0 x 0.
float ZNI_DrawText(znFont*, float, float) {
    zn_text.last_text_width = 0.0f;
    zn_text.last_text_height = 0.0f;
    return 0.0f;
}
void ZNI_MeasureText(znFont*, const char*) {
    zn_text.last_text_width = 0.0f;
    zn_text.last_text_height = 0.0f;
}
