// Text drawing and measuring: line breaking (at blanks, and between the characters of scripts
// without blanks in UTF-8 text), alignment, scale and rotation, kerning in 8-bit fonts, and the
// inline tags (colour, alpha, image, deprecated scale). Glyphs become quads of the engine's quad
// batch. Layout works in the font's own pixels; widths are int, so long lines never wrap round.
//
// Drawing is main-thread only (it breaks the shared format buffer in place). Measuring runs on
// any thread: it breaks a private copy, reads the text state atomically and answers its size to
// the caller, writing nothing shared, so threads measuring at once never hold each other up.
// Layout reads a font through one copy of its fields (znFontView), taken without a lock: a
// loaded font's fields change only when it is released, and the exit's release leaves them and
// their memory as they are. 8-bit layout allocates nothing.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "font/font_internal.h"
#include "font/font_source.h"
#include "render/render.h"

namespace {

// Converts the image tag's angle from degrees to radians.
constexpr float kPi = 3.14159265358979323846f;
// Sizes the tag and value buffers: up to 511 bytes plus a terminator.
constexpr int kTagBuffer = 512;

// Describes one broken line by the index of its first character in the text and its width in the
// font's own pixels.
struct Line {
    int32_t start;
    int32_t width;
};

float LoadFloat(float& f) {
    // Another thread may write the text state. The relaxed atomic read gives a whole float without
    // a lock, but no ordering with the other fields.
    return std::atomic_ref<float>(f).load(std::memory_order_relaxed);
}

// ---- Characters -----------------------------------------------------------------------------

// 8-bit fonts take bytes (unsigned char), UTF-8 fonts code points (uint32_t).
template <typename Ch>
struct Chars;

template <>
struct Chars<unsigned char> {
    static constexpr bool kUtf8 = false;
    static const znGlyph* Glyph(const znFontView* f, uint32_t c) {
        // A byte beyond the glyph array has no glyph, so it adds no width and draws nothing.
        return c < static_cast<uint32_t>(f->glyph_count) ? &f->glyphs[c] : nullptr;
    }
    // Kerning of c after prev (prev < 0: none).
    static int Kern(const znFontView* f, int prev, uint32_t c) {
        const znGlyph* g = Glyph(f, c);
        // The current glyph's kerning row is indexed by the previous character, and only when that
        // character lies inside the array.
        return prev >= 0 && g && g->kerning && prev < f->glyph_count ? g->kerning[prev] : 0;
    }
};

template <>
struct Chars<uint32_t> {
    static constexpr bool kUtf8 = true;
    static const znGlyph* Glyph(const znFontView* f, uint32_t c) { return ZNI_FindGlyphIn(*f, c); }
    // UTF-8 fonts are never kerned.
    static int Kern(const znFontView*, int, uint32_t) { return 0; }
};

template <typename Ch>
int Advance(const znFontView* f, uint32_t c) {
    const znGlyph* g = Chars<Ch>::Glyph(f, c);
    // A missing glyph advances the pen by nothing.
    return g ? g->advance : 0;
}

bool IsBlank(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int Lower(uint32_t c) {
    // Only ASCII is lowered; any other code point gives -1, which matches no tag letter.
    return c < 128 ? std::tolower(static_cast<int>(c)) : -1;
}

// The index of the tag's closing bar, or -1.
template <typename Ch>
int32_t CloseBar(const Ch* s, int32_t open) {
    // The search stops at the first terminator, so once breaking has cut the text, a tag cannot
    // reach into the next line.
    for (int32_t i = open + 1; s[i]; ++i)
        if (s[i] == '|') return i;
    return -1;
}

// The tag's text between its bars (from the letter on) as bytes, at most 511 of them.
template <typename Ch>
void TagText(const Ch* s, int32_t open, char out[kTagBuffer]) {
    int n = 0;
    // Code points are written back as UTF-8. In an 8-bit string, a byte of 0x80 or more becomes
    // two bytes: 0xE9 gives C3 A9.
    for (int32_t i = open + 1; s[i] && s[i] != '|'; ++i) {
        uint32_t c = s[i];
        char bytes[4];
        int k = 0;
        if (c < 0x80) {
            bytes[k++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes[k++] = static_cast<char>(0xC0 | c >> 6);
            bytes[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes[k++] = static_cast<char>(0xE0 | c >> 12);
            bytes[k++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes[k++] = static_cast<char>(0xF0 | (c >> 18 & 0x07));
            bytes[k++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            bytes[k++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes[k++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        // A character that would not fit whole is dropped along with the rest, which keeps room
        // for the terminator.
        if (n + k > kTagBuffer - 1) break;
        std::memcpy(out + n, bytes, static_cast<size_t>(k));
        n += k;
    }
    out[n] = '\0';
}

// ---- Tags -----------------------------------------------------------------------------------

int ParseHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // A character that is not hex reads as 0, so "zz" gives 0 and "7f" gives 127.
    return 0;
}

int ParseHexByte(const char* two) {
    return ParseHexDigit(two[0]) * 16 + ParseHexDigit(two[1]);
}

// The value behind key in tag (up to the next blank or the end), cut to 511 characters.
bool TagValue(const char* tag, const char* key, char out[kTagBuffer], bool* blank_follows = nullptr) {
    // The key matches its first occurrence anywhere in the tag text. blank_follows reports whether
    // a blank comes after the whole value, even when the value was cut at 511 characters.
    const char* p = std::strstr(tag, key);
    if (!p) return false;
    p += std::strlen(key);
    int n = 0;
    while (p[n] && p[n] != ' ' && n < kTagBuffer - 1) {
        out[n] = p[n];
        ++n;
    }
    out[n] = '\0';
    if (blank_follows) {
        const char* end = p + n;
        while (*end && *end != ' ') ++end;
        *blank_follows = *end == ' ';
    }
    return true;
}

struct ImageTag {
    znBitmap* bitmap = nullptr;
    float scale = 1.0f;
    float angle = 0.0f;
    int offset = 0;
    float colour[4] = {1, 1, 1, 1};
};

// tag: the tag's text from the letter i on. The bitmap is null when the tag names none.
ImageTag ParseImageTag(const char* tag) {
    ImageTag t;
    znInterface* e = zn_shared.engine;
    // Starts from the engine's current colour, so a tag without color= draws in that colour.
    if (e && e->GetColor) e->GetColor(t.colour);
    char value[kTagBuffer];
    if (TagValue(tag, "scale=", value)) t.scale = std::strtof(value, nullptr);
    if (TagValue(tag, "angle=", value)) t.angle = std::strtof(value, nullptr) * kPi / 180.0f;
    if (TagValue(tag, "offset=", value)) t.offset = static_cast<int>(std::strtol(value, nullptr, 10));
    bool blank = false;
    // The colour is read only when another word follows it in the tag. Six hex digits set red,
    // green and blue, and eight set alpha too, so #FF000080 is red at alpha 128/255.
    if (TagValue(tag, "color=", value, &blank) && blank) {
        const char* v = value[0] == '#' ? value + 1 : value;
        const size_t n = std::strlen(v);
        if (n >= 6) {
            for (int i = 0; i < 3; ++i) t.colour[i] = static_cast<float>(ParseHexByte(v + 2 * i)) / 255.0f;
            if (n >= 8) t.colour[3] = static_cast<float>(ParseHexByte(v + 6)) / 255.0f;
        }
    }
    // The bitmap name sits between the first two single quotes.
    const char* q0 = std::strchr(tag, '\'');
    const char* q1 = q0 ? std::strchr(q0 + 1, '\'') : nullptr;
    if (!q1) return t;
    char name[kTagBuffer];
    size_t n = static_cast<size_t>(q1 - q0 - 1);
    if (n > kTagBuffer - 1) n = kTagBuffer - 1;
    std::memcpy(name, q0 + 1, n);
    name[n] = '\0';
    znBitmap* b = e && e->GetBitmap ? e->GetBitmap(name) : nullptr;
    // A bitmap of zero width counts as no bitmap.
    if (b && b->width > 0) t.bitmap = b;
    return t;
}

// Scale of a deprecated |scale=x| tag (tag: its text from the letter on).
float ParseScaleTag(const char* tag) {
    // Skips six characters, the length of "scale=", so "scale=2" gives 2. Text shorter than six
    // characters reads as empty and gives 0, which the breaker refuses.
    const char* p = std::strlen(tag) >= 6 ? tag + 6 : tag + std::strlen(tag);
    char value[16];
    size_t n = std::strlen(p);
    if (n > 15) n = 15;
    std::memcpy(value, p, n);
    value[n] = '\0';
    return std::strtof(value, nullptr);
}

void DeprecatedScalePopup() {
    // Warns only in developer mode.
    if (zn_shared.developer_mode)
        ZN_Popup(ZN_POPUP_WARNING, "|scale=x| tag is deprecated. Remove all references to it.");
}

// ---- Line breaking --------------------------------------------------------------------------

// Layout state of one breaking pass; wrap 0 or less never fits.
template <typename Ch>
struct Breaker {
    // Breaks s in place by writing a terminator at each break, and records each line's start and
    // width in lines, at most limit of them.
    const znFontView* font;
    Ch* s;
    int32_t len;
    int32_t capacity;  // UTF-8: the code-point array's room (a break inserts a terminator)
    int32_t wrap;
    Line* lines;
    int limit;
    int count = 0;
    bool refused = false;  // a |scale=0| tag: nothing is drawn or measured

    float ImageAdvance(int32_t open) {
        char tag[kTagBuffer];
        TagText(s, open, tag);
        ImageTag t = ParseImageTag(tag);
        if (!t.bitmap) return 0.0f;
        // Gives the image width in font pixels, scaled by the tag's scale over the font's scale:
        // width 32 at tag scale 1 and font scale 2 advances 16.
        return static_cast<float>(t.bitmap->width) * (t.scale / font->scale);
    }

    // Width of the word that starts at i.
    int32_t MeasureWord(int32_t i) {
        // Sums the word up to the next blank. || is an escaped bar measured as a glyph, an image
        // tag adds its width, other tags add nothing, and a tag without its closing bar ends the
        // word.
        int32_t width = 0;
        int prev = -1;
        while (s[i] && !IsBlank(s[i])) {
            const uint32_t c = s[i];
            if (c == '|') {
                if (s[i + 1] == '|') {
                    width += Chars<Ch>::Kern(font, prev, '|') + Advance<Ch>(font, '|');
                    prev = '|';
                    i += 2;
                    continue;
                }
                if (Lower(s[i + 1]) == 'i') {
                    width = ZNI_FloatToInt(width + ImageAdvance(i));
                    prev = -1;
                }
                const int32_t close = CloseBar(s, i);
                if (close < 0) break;
                i = close + 1;
                continue;
            }
            width += Chars<Ch>::Kern(font, prev, c) + Advance<Ch>(font, c);
            prev = static_cast<int>(c);
            ++i;
            if (Chars<Ch>::kUtf8 && c > 0x52F) break;  // scripts without blanks: one character a word
        }
        return width;
    }

    bool EndLine(int32_t start, int32_t width) {
        // Answers false when no room is left, which stops breaking; a line beyond limit is
        // dropped.
        if (count >= limit) return false;
        lines[count++] = Line{start, width};
        return count < limit;
    }

    // Ends the line at i: terminates it there and starts the next line behind it.
    bool BreakAt(int32_t i, int32_t* start, int32_t* width) {
        // The blank or line feed becomes the line's terminator and adds no width.
        s[i] = 0;
        const bool more = EndLine(*start, *width);
        *start = i + 1;
        *width = 0;
        return more;
    }

    // Handles the tag at i (a bar); answers the index behind it, or -1 when breaking stops.
    int32_t Tag(int32_t i, int32_t* width, int* prev) {
        // Handles an escaped bar the same way MeasureWord does.
        if (s[i + 1] == '|') {
            *width += Chars<Ch>::Kern(font, *prev, '|') + Advance<Ch>(font, '|');
            *prev = '|';
            return i + 2;
        }
        const int letter = Lower(s[i + 1]);
        if (letter == 'i') {
            *width = ZNI_FloatToInt(*width + ImageAdvance(i));
            *prev = -1;
        } else if (letter == 's') {
            char tag[kTagBuffer];
            TagText(s, i, tag);
            const float x = ParseScaleTag(tag);
            if (!Chars<Ch>::kUtf8) DeprecatedScalePopup();
            if (x == 0.0f || std::isnan(x)) {
                refused = true;
                return -1;
            }
            // A scale tag shrinks the wrap in font pixels: a wrap of 200 with scale 2 becomes 100
            // for the rest of the pass.
            wrap = ZNI_FloatToInt(wrap / x);
        }
        const int32_t close = CloseBar(s, i);
        // A tag without a closing bar answers len, the position of the terminator, which ends the
        // pass.
        return close < 0 ? len : close + 1;
    }

    int Break8() {
        int32_t start = 0, width = 0;
        int prev = -1;
        const int32_t space = Advance<Ch>(font, ' ');
        bool step_start = true;  // a blank here is measured against the next word (step 1)
        int32_t i = 0;
        while (s[i]) {
            const uint32_t c = s[i];
            // A blank breaks the line when it, the next word and the line so far reach the wrap.
            // For example, width 80, blank 4 and a 20-wide word make 104, so with a wrap of 100
            // the line ends before the word.
            if (IsBlank(c) && step_start && space + MeasureWord(i + 1) + width >= wrap) {
                if (!BreakAt(i, &start, &width)) return count;
                ++i;
                continue;
            }
            if (c == '|') {
                i = Tag(i, &width, &prev);
                // A refused scale tag answers no lines, so nothing is drawn or measured.
                if (i < 0) return 0;
                step_start = true;
                continue;
            }
            // Any other character, and a blank that fits, is measured. A line feed right
            // after a measured character ends the line; so does each one that follows it.
            width += Chars<Ch>::Kern(font, prev, c) + Advance<Ch>(font, c);
            prev = static_cast<int>(c);
            ++i;
            step_start = true;
            while (s[i] == '\n') {
                if (!BreakAt(i, &start, &width)) return count;
                prev = -1;
                ++i;
            }
        }
        // The last line always ends here, even when empty; if the array is already full, it is
        // dropped.
        EndLine(start, width);
        return count;
    }

    bool InsertTerminator(int32_t i) {
        // Shifts the rest of the text, terminator included, one place to the right. This needs a
        // capacity of at least len + 2; with less, nothing is inserted and no break is made.
        if (len + 1 >= capacity) return false;
        std::memmove(s + i + 1, s + i, sizeof(Ch) * static_cast<size_t>(len - i + 1));
        s[i] = 0;
        ++len;
        return true;
    }

    int BreakUtf32() {
        int32_t start = 0, width = 0;
        int prev = -1;
        const znGlyph* space_glyph = Chars<Ch>::Glyph(font, ' ');
        // A font without a blank glyph uses 4 pixels for a blank.
        const int32_t space = space_glyph ? space_glyph->advance : 4;
        int32_t i = 0;
        while (s[i]) {
            const uint32_t c = s[i];
            if (c == ' ') {
                // Here a blank fits only while the sum stays below the wrap; a blank that breaks
                // the line adds no width.
                if (MeasureWord(i + 1) + space + width < wrap) {
                    width += space;
                } else {
                    if (!BreakAt(i, &start, &width)) return count;
                }
                ++i;
                continue;
            }
            if (c == '\n') {
                if (!BreakAt(i, &start, &width)) return count;
                ++i;
                continue;
            }
            if (c == '|') {
                i = Tag(i, &width, &prev);
                if (i < 0) return 0;
                continue;
            }
            const int32_t advance = Advance<Ch>(font, c);
            // A break is never made before these four characters, so none of them starts a line by
            // this rule.
            const bool no_break_before = c == 0x3002 || c == 0xFF0C || c == '.' || c == ',';
            // Never before the first character of a line: a character wider than the wrap
            // gets a line of its own.
            if (i > start && width + advance >= wrap && !no_break_before && InsertTerminator(i)) {
                // The terminator now sits at i. The character moves to i + 1 and starts the new
                // line with its own advance.
                if (!EndLine(start, width)) return count;
                ++i;
                start = i;
                width = 0;
                width += advance;
                ++i;
                // A blank right after that character is passed over without adding width.
                if (s[i] == ' ') ++i;
                continue;
            }
            width += advance;
            ++i;
        }
        EndLine(start, width);
        return count;
    }
};

// ---- Quads ----------------------------------------------------------------------------------

struct Transform {
    // Holds scale and rotation about an origin. on is false when neither applies, and glyph quads
    // then skip the mapping.
    bool on = false;
    float m[4] = {1, 0, 0, 1};
    float ox = 0, oy = 0;
    float sx = 1, sy = 1;
    float angle = 0;

    void Set(float scale_x, float scale_y, float a, float x, float y) {
        sx = scale_x;
        sy = scale_y;
        angle = a;
        ox = x;
        oy = y;
        // A scale within 0.0001 of 1 counts as no scale.
        on = a != 0.0f || std::fabs(sx - 1.0f) > 0.0001f || std::fabs(sy - 1.0f) > 0.0001f;
        const float c = std::cos(a), s = std::sin(a);
        // The matrix scales first and then rotates by a.
        m[0] = c * sx;
        m[1] = -s * sy;
        m[2] = s * sx;
        m[3] = c * sy;
    }

    void Map(float* x, float* y) const {
        // Maps points around the origin: at angle 0 and sx 2, a point 10 to the right of ox moves
        // to 20 to the right.
        const float dx = *x - ox, dy = *y - oy;
        *x = ox + m[0] * dx + m[1] * dy;
        *y = oy + m[2] * dx + m[3] * dy;
    }
};

void DrawGlyphQuad(const znBitmap* b, float x, float y, const Transform& t) {
    // A glyph whose texture is not there yet draws nothing rather than a white box.
    if (!b->hw.loaded || !b->hw.texture) return;
    // Without a transform, glyphs draw nothing when alpha is zero or below, or NaN.
    if (!t.on && !(zn_render.draw_alpha > 0.0f)) return;
    const float w = static_cast<float>(b->width), h = static_cast<float>(b->height);
    znVertex q[4];
    // Lists the corners in the order top left, top right, bottom left, bottom right, each with its
    // texture coordinate.
    const float px[4] = {x, x + w, x, x + w};
    const float py[4] = {y, y, y + h, y + h};
    const float u[4] = {b->hw.u_min, b->hw.u_max, b->hw.u_min, b->hw.u_max};
    const float v[4] = {b->hw.v_min, b->hw.v_min, b->hw.v_max, b->hw.v_max};
    for (int i = 0; i < 4; ++i) {
        q[i].x = px[i];
        q[i].y = py[i];
        if (t.on) t.Map(&q[i].x, &q[i].y);
        // Depth and colour come from the current draw quad, corner by corner.
        q[i].z = zn_render.draw_quad[i].z;
        q[i].colour = zn_render.draw_quad[i].colour;
        q[i].u = u[i];
        q[i].v = v[i];
    }
    // The callbacks see the vertices before they are copied into the batch.
    ZNI_RunVertexCallbacks(q, 4);
    znVertex* slot = ZNI_GlyphQuadSlot(b->hw.texture);
    // Without a slot, the glyph is dropped.
    if (!slot) return;
    std::memcpy(slot, q, sizeof q);
    ZNI_CommitGlyphQuad();
}

// ---- Drawing --------------------------------------------------------------------------------

// The image tag's vertical reference: glyph 'a' of the font itself.
const znGlyph* ReferenceGlyph(const znFontView* font) {
    // 8-bit fonts find the glyph by index and UTF-8 fonts by its code point; the result is null
    // when there is none.
    if (!font->utf8) return font->glyph_count > 97 ? &font->glyphs[97] : nullptr;
    for (int32_t i = 0; i < font->glyph_count; ++i)
        if (font->glyphs[i].code_point == 0x61) return &font->glyphs[i];
    return nullptr;
}

template <typename Ch>
float DrawImage(const znFontView* font, const Ch* s, int32_t open, float pen, float line_y,
                const Transform& t) {
    char tag[kTagBuffer];
    TagText(s, open, tag);
    ImageTag it = ParseImageTag(tag);
    if (!it.bitmap) return 0.0f;
    znInterface* e = zn_shared.engine;
    const float k = it.scale / font->scale;
    const znGlyph* ref = ReferenceGlyph(font);
    const int h = ref ? ref->bitmap.height : 0;
    const int yo = ref ? ref->y_offset : 0;
    // Places the image relative to the reference glyph. Height 10, y offset 4, font scale 1 and
    // tag offset 0 give 3 + 3 + 4 = 10, which is added to the line's y.
    const int v = ZNI_FloatToInt((h - yo) / 2 + 3.0 / font->scale + yo + it.offset);
    float saved[4] = {zn_render.draw_colour[0], zn_render.draw_colour[1], zn_render.draw_colour[2],
                      zn_render.draw_alpha};
    // The engine's colour, when it answers, replaces the render values, and it is put back after
    // the image is drawn.
    if (e && e->GetColor) e->GetColor(saved);
    if (e && e->SetColor) e->SetColor(it.colour[0], it.colour[1], it.colour[2]);
    if (e && e->SetAlpha) e->SetAlpha(it.colour[3]);
    float cx = pen + static_cast<float>(it.bitmap->width) * k * 0.5f;
    float cy = line_y + static_cast<float>(v);
    float angle = it.angle, scale = k;
    if (t.on) {
        t.Map(&cx, &cy);
        angle += t.angle;
        // With a transform, the image turns with the text and takes the smaller of the text's two
        // scales.
        scale = k * std::fmin(t.sx, t.sy);
    }
    if (e && e->DrawBitmapRotated) e->DrawBitmapRotated(it.bitmap, cx, cy, angle, scale);
    if (e && e->SetColor) e->SetColor(saved[0], saved[1], saved[2]);
    if (e && e->SetAlpha) e->SetAlpha(saved[3]);
    // The pen moves on by the scaled image width.
    return static_cast<float>(it.bitmap->width) * k;
}

void ColourTag(const char* tag) {
    znInterface* e = zn_shared.engine;
    // Reads the tag text as hex with an optional leading #. Fewer than six characters change
    // nothing, eight characters set alpha too, and characters that are not hex read as 0.
    const char* v = tag[0] == '#' ? tag + 1 : tag;
    const size_t n = std::strlen(v);
    if (n < 6) return;
    if (n >= 8 && e && e->SetAlpha) e->SetAlpha(static_cast<float>(ParseHexByte(v + 6)) / 255.0f);
    if (e && e->SetColor)
        e->SetColor(static_cast<float>(ParseHexByte(v)) / 255.0f,
                    static_cast<float>(ParseHexByte(v + 2)) / 255.0f,
                    static_cast<float>(ParseHexByte(v + 4)) / 255.0f);
}

template <typename Ch>
float DrawLines(const znFontView* font, Ch* s, int32_t len, int32_t capacity, float x, float y, int limit) {
    const float tsx = LoadFloat(zn_text.text_scale_x), tsy = LoadFloat(zn_text.text_scale_y);
    const float sx = font->scale * tsx, sy = font->scale * tsy;
    // A zero or NaN scale draws nothing.
    if (!(sx != 0.0f) || !(sy != 0.0f)) return 0.0f;
    if (Chars<Ch>::kUtf8)
        y += static_cast<float>(font->baseline - font->height) * tsy;
    else
        y -= 2.0f * tsy;
    // Holds room for 1024 lines; callers pass a limit of at most 1024.
    Line lines[1024];
    // Turns the wrap width into font pixels: 400 at a scale of 2 gives 200.
    Breaker<Ch> br{font,  s,    len, capacity, ZNI_FloatToInt(LoadFloat(zn_text.text_wrap_width) / sx),
                   lines, limit};
    const int count = Chars<Ch>::kUtf8 ? br.BreakUtf32() : br.Break8();
    if (count == 0) return 0.0f;
    Transform t;
    t.Set(sx, sy, LoadFloat(zn_text.text_angle), x, y);
    // The line step is line_height over the font's scale: 24 at scale 2 gives 12.
    const float lh = static_cast<float>(font->line_height) / font->scale;
    const int align = zn_text.text_alignment;
    // Bit 2 lifts the block by all its lines and bit 4 by half of them. Bit 1 ends each line at x,
    // and bit 8 centres it on x.
    if (align & 2)
        y -= static_cast<float>(count) * lh;
    else if (align & 4)
        y -= static_cast<float>(ZNI_FloatToInt(count * lh * 0.5));
    int32_t widest = 0;
    for (int l = 0; l < count; ++l) {
        const int32_t width = lines[l].width;
        if (width > widest) widest = width;
        float pen = x;
        if (align & 1)
            pen = x - static_cast<float>(width);
        else if (align & 8)
            pen = x - static_cast<float>(width / 2);
        int prev = -1;
        // Each line ends at the terminator the breaker wrote.
        for (int32_t i = lines[l].start; s[i];) {
            const uint32_t c = s[i];
            if (c == '|' && s[i + 1] != '|') {
                const int letter = Lower(s[i + 1]);
                if (letter == 'i') {
                    pen += DrawImage(font, s, i, pen, y, t);
                    prev = -1;
                } else if (letter == 's') {
                    if (Chars<Ch>::kUtf8) {
                        DeprecatedScalePopup();
                    } else {
                        char tag[kTagBuffer];
                        TagText(s, i, tag);
                        const float k = ParseScaleTag(tag);
                        // A scale tag sets k times the base scale and keeps the angle and origin;
                        // it lasts for the rest of the text.
                        t.Set(k * tsx * font->scale, k * tsy * font->scale, t.angle, t.ox, t.oy);
                    }
                } else {
                    char tag[kTagBuffer];
                    TagText(s, i, tag);
                    ColourTag(tag);
                }
                const int32_t close = CloseBar(s, i);
                if (close < 0) break;  // a tag without its closing bar ends the line
                i = close + 1;
                continue;
            }
            const znGlyph* g = Chars<Ch>::Glyph(font, c);
            // An escaped || draws one bar and passes both characters.
            i += c == '|' ? 2 : 1;
            if (!g) continue;
            pen += static_cast<float>(Chars<Ch>::Kern(font, prev, c));
            // A glyph of zero width draws nothing but still advances the pen.
            if (g->bitmap.width > 0) DrawGlyphQuad(&g->bitmap, pen + g->x_offset, y + g->y_offset, t);
            pen += g->advance;
            prev = static_cast<int>(c);
        }
        y += lh;
    }
    // Answers the widest line in font pixels, without any scale applied.
    return static_cast<float>(widest);
}

// ---- Measuring ------------------------------------------------------------------------------

template <typename Ch>
znTextSize MeasureLines(const znFontView* font, Ch* s, int32_t len, int32_t capacity, int limit) {
    const float tsx = LoadFloat(zn_text.text_scale_x), tsy = LoadFloat(zn_text.text_scale_y);
    // Zero or NaN scales measure as nothing.
    if (!(font->scale != 0.0f) || !(tsx != 0.0f) || !(tsy != 0.0f)) return {0, 0};
    Line lines[1024];
    Breaker<Ch> br{
        font,  s,    len, capacity, ZNI_FloatToInt(LoadFloat(zn_text.text_wrap_width) / font->scale),
        lines, limit};
    const int count = Chars<Ch>::kUtf8 ? br.BreakUtf32() : br.Break8();
    if (count == 0) return {0, 0};
    int32_t widest = 0;
    for (int l = 0; l < count; ++l)
        if (lines[l].width > widest) widest = lines[l].width;
    const float scale = font->scale;
    const float lh = static_cast<float>(font->line_height) / scale;
    // Every line but the last takes one line step, and the last takes the taller of line height
    // and height. For example, 3 lines with line height 20, height 18 and all scales 1 give 2 * 20
    // + 20 = 60.
    const float tallest =
        static_cast<float>(font->line_height > font->height ? font->line_height : font->height);
    znTextSize size;
    // The width is the widest line times the font scale and the text scale.
    size.width = static_cast<float>(widest) * scale * tsx;
    size.height = (static_cast<float>(count - 1) * lh + tallest / scale) * scale * tsy;
    return size;
}

int32_t Utf32Length(const uint32_t* s) {
    int32_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

float ZNI_DrawText(znFont* font, float x, float y) {
    char* text = zn_text.text_format_buffer;
    // Draws the shared format buffer, which is broken in place; empty text or no font draws
    // nothing.
    if (!font || !text[0]) return 0.0f;
    const znFontView view = ZNI_ViewFont(font);
    if (view.height <= 0 || !view.glyphs) return 0.0f;
    if (!view.utf8) {
        const int32_t len = static_cast<int32_t>(std::strlen(text));
        // Break8 only overwrites blanks and line feeds and never inserts, so the capacity is just
        // the string and its terminator.
        return DrawLines(&view, reinterpret_cast<unsigned char*>(text), len, len + 1, x, y, 1023);
    }
    const int32_t bytes = static_cast<int32_t>(std::strlen(text));
    // The breaker is told it has bytes + 1025 code points of room; each terminator that breaking
    // inserts takes one slot beyond the text.
    uint32_t* cps = Utf8ToUtf32Checked(text, bytes + 1024);
    // A failed conversion draws nothing and answers 0.
    if (!cps) return 0.0f;
    const float width = DrawLines(&view, cps, Utf32Length(cps), bytes + 1024 + 1, x, y, 1024);
    std::free(cps);
    return width;
}

znTextSize ZNI_MeasureText(znFont* font, const char* text) {
    znTextSize size{0, 0};
    const znFontView view = ZNI_ViewFont(font);
    if (text && text[0] && view.height > 0 && view.glyphs) {
        const int32_t bytes = static_cast<int32_t>(std::strlen(text));
        if (!view.utf8) {
            char copy[2048];
            // Longer 8-bit text is measured only up to its first 2047 bytes.
            const int32_t len = bytes < 2047 ? bytes : 2047;
            std::memcpy(copy, text, static_cast<size_t>(len));
            copy[len] = '\0';
            size = MeasureLines(&view, reinterpret_cast<unsigned char*>(copy), len, len + 1, 1024);
        } else if (uint32_t* cps = Utf8ToUtf32Checked(text, bytes + 1024)) {
            size = MeasureLines(&view, cps, Utf32Length(cps), bytes + 1024 + 1, 1023);
            std::free(cps);
        }
    }
    return size;
}
