// Fuzz target: bytes as a font file through the font file reader. A file the reader accepts is
// measured with an 8-bit and a UTF-8 text, encoded as the writer saves it, and read back to the
// same bytes; a refused one leaves the font as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_state.h"
#include "font/font.h"
#include "font/font_internal.h"
#include "tools/fuzz/fuzz_check.h"
#include "tools/fuzz/fuzz_data_files.h"

namespace {

std::string saved;

// The input under any name, and the saved bytes under "saved.mft".
znFileHandle* Open(const char* name, const char*) {
    const std::string& bytes = std::strcmp(name, "saved.mft") == 0 ? saved : fuzzfiles::Bytes();
    return zntest::MemoryHandle(name, bytes, static_cast<int>(bytes.size()));
}

std::string Encode(const znFont* f) {
    const std::vector<uint8_t> bytes = ZNI_EncodeFontFile(f);
    return std::string(bytes.begin(), bytes.end());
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
    saved = Encode(&font);
    znFont back{};
    back.name = strdup("saved.mft");
    CHECK(ZNI_ReadFontFile(&back));
    CHECK(Encode(&back) == saved);
    Clear(&back);
    Clear(&font);
    return 0;
}
