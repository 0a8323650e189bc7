// Interim bodies of the font calls other modules make, until the font pool exists: no font
// is ever in use, so there is nothing to upload or free.
#include "font/font.h"

znFont* ZNI_GetFontInUse(int32_t) { return nullptr; }
void ZNI_UploadGlobalFontGlyphs() {}
void ZNI_FreeFontGpuData() {}
void ZNI_FreeGlobalFontGlyphs() {}
