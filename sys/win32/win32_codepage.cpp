// UTF-16 to UTF-8 conversion behind WideCharToMultiByte; unpaired surrogates become U+FFFD.
#include "sys/win32/win32_codepage.h"

#include <string>

int WideCharToMultiByte(UINT code_page, DWORD, const WCHAR* text, int length, char* out, int out_size,
                        const char*, BOOL* used_default) {
    // Always FALSE: every UTF-16 unit has a UTF-8 form, because unpaired surrogates become U+FFFD.
    // The flags and default character are never read.
    if (used_default) *used_default = FALSE;
    if (!text || length == 0 || out_size < 0 || (code_page != CP_ACP && code_page != CP_UTF8)) return 0;
    // Any negative length counts up to the terminator and includes it, so L"ab" gives length 3 and
    // answers 3 bytes, the last a NUL.
    if (length < 0) {
        length = 0;
        while (text[length]) length++;
        length++;
    }
    std::string utf8;
    for (int i = 0; i < length; i++) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    int needed = static_cast<int>(utf8.size());
    // A size query: out is not touched.
    if (out_size == 0) return needed;
    if (!out || out_size < needed) return 0;
    // No terminator is added; out ends with a NUL only when the converted length included one.
    utf8.copy(out, utf8.size());
    return needed;
}
