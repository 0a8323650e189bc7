// UTF-8 decoding, one code point at a time.
#include "sys/win32/win32_utf8.h"

uint32_t DecodeUtf8Char(const char* text, int* pos) {
    if (!text || !pos || *pos < 0) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    unsigned char lead = bytes[*pos];
    if (lead == 0) return 0;
    ++*pos;
    if (lead < 0x80) return lead;

    int wanted = 0;
    if (lead >= 0xC0 && lead <= 0xDF)
        wanted = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
        wanted = 2;
    else if (lead >= 0xF0 && lead <= 0xF7)
        wanted = 3;
    else if (lead >= 0xF8 && lead <= 0xFB)
        wanted = 4;
    else if (lead >= 0xFC && lead <= 0xFD)
        wanted = 5;

    uint32_t value = lead & (0x3Fu >> wanted);
    int found = 0;
    // Bounded by the lead byte, so stray continuation bytes behind it stay for the next call.
    while (found < wanted && (bytes[*pos] & 0xC0) == 0x80) {
        value = (value << 6) | (bytes[*pos] & 0x3Fu);
        ++*pos;
        ++found;
    }
    return found < wanted ? 0 : value;
}
