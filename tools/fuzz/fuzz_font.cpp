// Fuzz target: bytes as a font file through the font file reader. A file the reader accepts is
// measured with an 8-bit and a UTF-8 text, saved, and read back to the same bytes; a refused one
// leaves the font as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_state.h"
#include "font/font.h"
#include "font/font_internal.h"
#include "tools/fuzz/fuzz_check.h"
#include "tools/fuzz/fuzz_data_files.h"

namespace {

std::string saved;
std::string resaved;
std::string* writing = nullptr;

znFileHandle* Open(const char* name, const char* mode) {
    if (mode[0] == 'w') {
        writing = std::strcmp(name, "saved.mft") == 0 ? &saved : &resaved;
        writing->clear();
        return zntest::MemoryHandle(name, "", 0);
    }
    const std::string& bytes = std::strcmp(name, "saved.mft") == 0 ? saved : fuzzfiles::Bytes();
    return zntest::MemoryHandle(name, bytes, static_cast<int>(bytes.size()));
}

int Write(const void* buffer, int size, znFileHandle*) {
    writing->append(static_cast<const char*>(buffer), static_cast<size_t>(size));
    return size;
}

void Clear(znFont* f) {
    ZNI_FreeGlyphArray(f->glyphs, f->glyph_count);
    std::free(f->name);
    *f = znFont{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzfiles::Setup();
        zn_core.engine->OpenFile = Open;
        zn_core.engine->WriteFile = Write;
        return true;
    }();
    (void)ready;
    fuzzfiles::Bytes().assign(reinterpret_cast<const char*>(data), size);
    zn_core.bgr_pixel_order = size & 1;

    znFont font{};
    font.name = strdup("input.mft");
    font.scale = 1.0f;
    if (!ZNI_ReadFontFile(&font)) {
        CHECK(font.glyphs == nullptr && font.glyph_count == 0);
        Clear(&font);
        return 0;
    }
    CHECK(font.utf8 || font.glyph_count == 256);
    ZNI_MeasureText(&font, "Hello, |ff0000|world||\nline two abc");
    ZNI_MeasureText(&font, "\xc3\xa9t\xc3\xa9 \xe4\xb8\x80\xe4\xb8\x81.");
    CHECK(ZNI_SaveFontFile(&font, "saved.mft"));
    znFont back{};
    back.name = strdup("saved.mft");
    CHECK(ZNI_ReadFontFile(&back));
    CHECK(ZNI_SaveFontFile(&back, "resaved.mft"));
    CHECK(saved == resaved);
    Clear(&back);
    Clear(&font);
    return 0;
}
