// Font files: the reader of versions 1 to 6 and the writer of version 6. Every field is read
// and written little-endian one at a time, so files are the same on every host. Files are read
// through the engine table's file entries, so fonts load from folders and paks alike; a save
// writes a whole new file that replaces the old one only once complete (fs/fs_replace.h).
//
// The reader trusts nothing the file claims: counts and sizes are checked against the bytes
// left, the glyphs are read into a scratch array, and only a complete read replaces the font's
// glyphs. Pixels are kept in the engine's pixel order; the file always holds R, G, B, A
// (versions 1 to 4: B, G, R, A).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/core.h"
#include "font/font_internal.h"
#include "fs/fs.h"
#include "render/render.h"

namespace {

constexpr int kMaxEncoding = 511;
constexpr int64_t kMinGlyphRecord = 15;  // a version 6 record without kerning row or pixels

// Buffered reading through the engine table, counting the bytes left in the file.
class FontReader {
   public:
    explicit FontReader(znFileHandle* file) : file_(file) { left_ = file->size > 0 ? file->size : 0; }

    int64_t Left() const { return left_ + (end_ - pos_); }

    bool Bytes(void* out, size_t size) {
        uint8_t* dst = static_cast<uint8_t*>(out);
        while (size > 0) {
            if (pos_ == end_ && !Fill()) return false;
            size_t n = end_ - pos_;
            if (n > size) n = size;
            std::memcpy(dst, buffer_ + pos_, n);
            pos_ += n;
            dst += n;
            size -= n;
        }
        return true;
    }

    bool Skip(size_t size) {
        uint8_t scratch[256];
        while (size > 0) {
            const size_t n = size < sizeof scratch ? size : sizeof scratch;
            if (!Bytes(scratch, n)) return false;
            size -= n;
        }
        return true;
    }

    bool U8(uint8_t* v) { return Bytes(v, 1); }
    bool U16(uint16_t* v) {
        uint8_t b[2];
        if (!Bytes(b, 2)) return false;
        *v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool I16(int16_t* v) {
        uint16_t u;
        if (!U16(&u)) return false;
        *v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(uint32_t* v) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool I32(int32_t* v) {
        uint32_t u;
        if (!U32(&u)) return false;
        *v = static_cast<int32_t>(u);
        return true;
    }

   private:
    bool Fill() {
        if (left_ <= 0) return false;
        const int want =
            left_ < static_cast<int64_t>(sizeof buffer_) ? static_cast<int>(left_) : sizeof buffer_;
        const int got = ZNI_EngineReadFile(buffer_, want, file_);
        if (got <= 0) return false;
        left_ -= got;
        pos_ = 0;
        end_ = static_cast<size_t>(got);
        return true;
    }

    znFileHandle* file_;
    int64_t left_ = 0;  // bytes not yet taken from the file
    uint8_t buffer_[4096];
    size_t pos_ = 0;
    size_t end_ = 0;
};

// Swaps bytes 0 and 2 of every pixel: R, G, B, A and B, G, R, A into each other.
void SwapRedBlue(uint8_t* p, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

struct Scratch {
    znGlyph* glyphs = nullptr;
    int32_t count = 0;
    ~Scratch() { ZNI_FreeGlyphArray(glyphs, count); }
};

class FontFileReader {
   public:
    FontFileReader(znFont* font, FontReader& in) : font_(font), in_(in) {}

    // The reason of the first failure, for the popup.
    const char* failure = nullptr;

    bool Read() {
        char magic[12] = {};
        if (!in_.Bytes(magic, 11)) return BadHeader(magic);
        if (std::strncmp(magic, "QOR_Font_v", 10) != 0 || magic[10] < '1' || magic[10] > '6')
            return BadHeader(magic);
        const int version = magic[10] - '0';
        uint8_t zero;
        if (!in_.U8(&zero)) return Fail("header");
        char encoding[kMaxEncoding + 1];
        int length = 0;
        for (;;) {
            uint8_t c;
            if (!in_.U8(&c)) return Fail("encoding");
            if (c == 0) break;
            if (length == kMaxEncoding) return Fail("encoding longer than 511 bytes");
            encoding[length++] = static_cast<char>(c);
        }
        encoding[length] = '\0';
        utf8_ = std::strcmp(encoding, "UTF-8") == 0;
        if (!in_.I32(&baseline_) || !in_.I32(&height_) || !in_.I32(&line_height_))
            return Fail("line metrics");
        const bool ok = version < 6 ? ReadOld(version) : ReadV6();
        if (!ok) return false;
        ZNI_FreeGlyphArray(font_->glyphs, font_->glyph_count);
        font_->glyphs = scratch_.glyphs;
        font_->glyph_count = scratch_.count;
        scratch_.glyphs = nullptr;
        scratch_.count = 0;
        font_->utf8 = utf8_ ? 1 : 0;
        font_->baseline = baseline_;
        font_->height = height_;
        font_->line_height = line_height_;
        return true;
    }

   private:
    bool BadHeader(const char* magic) {
        char shown[12];
        for (int i = 0; i < 11; ++i) {
            const unsigned char c = static_cast<unsigned char>(magic[i]);
            shown[i] = c >= 32 && c < 127 ? static_cast<char>(c) : '?';
        }
        shown[11] = '\0';
        ZN_Popup(ZN_POPUP_WARNING, "Font '%s' has unknown or bad header ('%s')\n", font_->name, shown);
        return false;
    }

    bool Fail(const char* what) {
        failure = what;
        return false;
    }

    bool Allocate(int32_t count) {
        scratch_.glyphs = static_cast<znGlyph*>(std::calloc(static_cast<size_t>(count), sizeof(znGlyph)));
        if (!scratch_.glyphs) return Fail("out of memory");
        scratch_.count = count;
        return true;
    }

    // Width, height and pixels of a glyph image; file_bgr: the file holds B, G, R, A.
    bool ReadImage(znGlyph* g, bool file_bgr, bool size_read = false, uint16_t w = 0, uint16_t h = 0) {
        if (!size_read && (!in_.U16(&w) || !in_.U16(&h))) return Fail("glyph size");
        return ReadPixels(g, w, h, file_bgr);
    }

    bool ReadPixels(znGlyph* g, uint16_t w, uint16_t h, bool file_bgr) {
        ZNI_SetGlyphRecord(&g->bitmap, w, h);
        if (w == 0 || h == 0) return true;
        const size_t bytes = static_cast<size_t>(w) * h * 4;
        if (static_cast<int64_t>(bytes) > in_.Left()) return Fail("glyph pixels beyond the end of the file");
        g->bitmap.pixels = static_cast<uint8_t*>(std::malloc(bytes));
        if (!g->bitmap.pixels) return Fail("out of memory");
        if (!in_.Bytes(g->bitmap.pixels, bytes)) return Fail("glyph pixels");
        if (file_bgr != (zn_render.bgr_pixel_order != 0)) SwapRedBlue(g->bitmap.pixels, bytes / 4);
        return true;
    }

    bool ReadOld(int version) {
        if (!in_.Skip(256)) return Fail("old header block");
        if (!Allocate(256)) return false;
        for (int i = 0; i < 256; ++i) {
            znGlyph* g = &scratch_.glyphs[i];
            int16_t unused;
            if (!in_.I16(&g->y_offset)) return Fail("glyph record");
            if (version >= 2 && !in_.I16(&g->x_offset)) return Fail("glyph record");
            if (!in_.I16(&unused)) return Fail("glyph record");
            g->kerning = static_cast<int8_t*>(std::calloc(256, 1));
            if (!g->kerning) return Fail("out of memory");
            if (version >= 4 && !in_.Bytes(g->kerning, 256)) return Fail("kerning row");
            uint16_t w, h;
            if (!in_.U16(&w) || !in_.U16(&h)) return Fail("glyph size");
            if (version >= 3) {
                if (!in_.I16(&g->advance)) return Fail("glyph advance");
            } else {
                g->advance = static_cast<int16_t>(w + 1);
            }
            if (!ReadPixels(g, w, h, version <= 4)) return false;
        }
        return true;
    }

    bool ReadV6() {
        int32_t n;
        if (!in_.I32(&n)) return Fail("glyph count");
        if (n < 0 || static_cast<int64_t>(n) * kMinGlyphRecord > in_.Left())
            return Fail("glyph count beyond the end of the file");
        if (!utf8_ && n > 256) return Fail("more than 256 glyphs in an 8-bit font");
        // 8-bit text indexes glyphs and kerning rows by byte: such fonts always have 256.
        const int32_t count = utf8_ ? n : 256;
        if (!Allocate(count)) return false;
        for (int32_t i = 0; i < n; ++i) {
            znGlyph* g = &scratch_.glyphs[i];
            uint8_t has_kerning;
            if (!in_.U32(&g->code_point) || !in_.I16(&g->y_offset) || !in_.I16(&g->x_offset) ||
                !in_.I16(&g->advance) || !in_.U8(&has_kerning))
                return Fail("glyph record");
            if (has_kerning && n > in_.Left()) return Fail("kerning row beyond the end of the file");
            // UTF-8 fonts keep a null row when the file has none, so memory follows the file.
            if (has_kerning || !utf8_) {
                g->kerning = static_cast<int8_t*>(std::calloc(static_cast<size_t>(count), 1));
                if (!g->kerning) return Fail("out of memory");
                if (has_kerning && !in_.Bytes(g->kerning, static_cast<size_t>(n))) return Fail("kerning row");
            }
            if (!ReadImage(g, false)) return false;
        }
        for (int32_t i = n; i < count; ++i) {
            scratch_.glyphs[i].kerning = static_cast<int8_t*>(std::calloc(static_cast<size_t>(count), 1));
            if (!scratch_.glyphs[i].kerning) return Fail("out of memory");
            ZNI_SetGlyphRecord(&scratch_.glyphs[i].bitmap, 0, 0);
        }
        return true;
    }

    znFont* font_;
    FontReader& in_;
    Scratch scratch_;
    bool utf8_ = false;
    int32_t baseline_ = 0;
    int32_t height_ = 0;
    int32_t line_height_ = 0;
};

// Little-endian output into one block, written with one call.
struct FontWriter {
    std::vector<uint8_t> bytes;
    void Put(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
};

}  // namespace

bool ZNI_ReadFontFile(znFont* font) {
    if (!font || !font->name) return false;
    znFileHandle* file = ZNI_EngineOpenFile(font->name, "rb");
    if (!file) {
        ZN_Log("(not found)");
        return false;
    }
    FontReader in(file);
    FontFileReader reader(font, in);
    const bool ok = reader.Read();
    ZNI_EngineCloseFile(file);
    if (!ok && reader.failure)
        ZN_Popup(ZN_POPUP_WARNING, "Font '%s' is damaged or truncated (%s).\n", font->name, reader.failure);
    return ok;
}

std::vector<uint8_t> ZNI_EncodeFontFile(const znFont* record) {
    // One copy of the fields, read once (the exit's release keeps what they point to).
    const znFontView font = ZNI_ViewFont(record);
    FontWriter out;
    out.Put("QOR_Font_v6", 12);
    if (font.utf8)
        out.Put("UTF-8", 6);
    else
        out.Put("LATIN-1", 8);
    out.U32(static_cast<uint32_t>(font.baseline));
    out.U32(static_cast<uint32_t>(font.height));
    out.U32(static_cast<uint32_t>(font.line_height));
    const int32_t count = font.glyphs ? font.glyph_count : 0;
    out.U32(static_cast<uint32_t>(count));
    std::vector<uint8_t> rgba;
    for (int32_t i = 0; i < count; ++i) {
        const znGlyph& g = font.glyphs[i];
        out.U32(g.code_point);
        out.U16(static_cast<uint16_t>(g.y_offset));
        out.U16(static_cast<uint16_t>(g.x_offset));
        out.U16(static_cast<uint16_t>(g.advance));
        out.U8(g.kerning ? 1 : 0);
        if (g.kerning) out.Put(g.kerning, static_cast<size_t>(count));
        const int32_t w = g.bitmap.width;
        const int32_t h = g.bitmap.height;
        out.U16(static_cast<uint16_t>(w));
        out.U16(static_cast<uint16_t>(h));
        if (w <= 0 || h <= 0) continue;
        const size_t bytes = static_cast<size_t>(static_cast<uint16_t>(w)) * static_cast<uint16_t>(h) * 4;
        rgba.assign(bytes, 0);
        // A block of another size than the record claims is written as far as it goes.
        const size_t have =
            g.bitmap.pixels ? static_cast<size_t>(g.bitmap.pixel_width) * g.bitmap.pixel_height * 4 : 0;
        if (g.bitmap.pixels) std::memcpy(rgba.data(), g.bitmap.pixels, have < bytes ? have : bytes);
        // A copy, never the font's own pixels: they may be shared or being uploaded.
        if (zn_render.bgr_pixel_order) SwapRedBlue(rgba.data(), bytes / 4);
        out.Put(rgba.data(), bytes);
    }
    return std::move(out.bytes);
}

bool ZNI_SaveFontFile(znFont* font, const char* path) {
    if (!font || !path) return false;
    ZN_Log("..saving font '%s'..", path);
    // Written as a whole new file that takes the old one's place: a save that fails or is cut
    // short leaves the old font file readable.
    char* native = nullptr;
    if (ZNFS_CheckEntryName("SaveFont", path)) {
        native = ZNFS_ResolvePath(path);
        // A name without a root resolves to nothing; say why, as the search paths are not written.
        if (!native && !std::strstr(path, "://"))
            ZN_LogEx(ZN_LOG_WARNING,
                     "SaveFont: '%s' has no root, and names without a root are read-only (they are looked "
                     "up in the search paths). Save into the writable root user://, e.g. 'user://%s'%s.",
                     path, path, std::strchr(path, '/') ? " (CreateDirectory makes its folders)" : "");
    }
    bool ok = false;
    if (native) {
        // A failure says where and why in one line.
        const std::vector<uint8_t> bytes = ZNI_EncodeFontFile(font);
        ok = ZNFS_SaveFile(native, "font file", bytes.data(), bytes.size());
        std::free(native);
    }
    if (ok)
        ZN_Log("\n");
    else
        ZN_Popup(ZN_POPUP_WARNING, "Failed to save font '%s'\n", path);
    return ok;
}
