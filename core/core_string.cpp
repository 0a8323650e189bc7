// Text helpers, znString, delimited items, UTF-8 and ByteBuffer.
// Everything runs on the calling thread; only the rotating item buffers are shared.
#include "core/core_string.h"

#include <locale.h>

#include <atomic>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core_engine_call.h"
#include "core/core_popup.h"
#include "core/core_shared.h"

namespace {

// Formatted results are cut to 4095 characters, because StrFormatV keeps the last byte for the
// terminator.
constexpr int kFormatBufferSize = 4096;  // znString::Format and AppendFormat
// Items of up to 1022 characters fit here. A longer item fails the lookup, and GetItem then
// returns "".
constexpr int kItemBufferSize = 1023;    // znString::GetItem

// Eight rotating buffers of 512 bytes each, handed out by ZNI_NextItemBuffer.
char g_item_buffers[ZN_ITEM_BUFFER_COUNT][ZN_ITEM_BUFFER_SIZE];
std::atomic<uint32_t> g_item_index{0};

// Only ASCII letters are folded. Bytes above 127 pass unchanged.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Next occurrence of a non-empty separator, or null; an empty separator never matches.
const char* FindSeparator(const char* text, const char* separator) {
    // Returning null for an empty separator makes callers treat the rest of the text as one item.
    if (!separator || !*separator) return nullptr;
    return strstr(text, separator);
}

// The terminator counts as a boundary, so a word at the very end of the list matches.
bool IsWordBoundary(char c) {
    return c == '\0' || c == ' ' || c == ',' || c == ';';
}

// The "C" locale for number parsing, made once; the process locale is never consulted.
locale_t CLocale() {
    // A function-local static is initialised once, even with concurrent first calls. strtod_l then
    // parses "1.5" the same way whatever the process locale is.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c_locale;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Null-safe helpers

int StrLen(const char* text) {
    return text ? static_cast<int>(strlen(text)) : 0;
}

// Null input becomes a copy of "", but a failed malloc still returns null.
char* StrDup(const char* text) {
    if (!text) text = "";
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy) memcpy(copy, text, n);
    return copy;
}

bool StrEquals(const char* a, const char* b) {
    return a && b && strcmp(a, b) == 0;
}

bool StrEqualsNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    }
    // Both texts must end together, so "abc" against "ab" stops at 'c' against '\0' and gives
    // false.
    return *a == *b;
}

char* StrCopy(char* dst, const char* src) {
    if (!dst) return nullptr;
    if (!src) {
        dst[0] = '\0';
        return dst;
    }
    // memmove allows src and dst to overlap, for example when text is moved within the same
    // buffer.
    memmove(dst, src, strlen(src) + 1);
    return dst;
}

char* StrCat(char* dst, const char* src) {
    if (!dst || !src) return nullptr;
    return strcat(dst, src);
}

const char* StrFind(const char* text, const char* part) {
    if (!text || !part) return nullptr;
    return strstr(text, part);
}

bool StrContains(const char* text, const char* part) {
    return StrFind(text, part) != nullptr;
}

bool StrStartsWith(const char* text, const char* prefix) {
    if (!text || !prefix) return false;
    // An empty prefix compares zero bytes, so it always matches non-null text.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool StrEndsWith(const char* text, const char* suffix) {
    if (!text || !suffix) return false;
    size_t text_len = strlen(text);
    size_t suffix_len = strlen(suffix);
    // Text of equal length never matches, so "abc" does not end with "abc".
    return text_len > suffix_len && memcmp(text + text_len - suffix_len, suffix, suffix_len) == 0;
}

int StrFormatV(char* buf, int size, const char* fmt, va_list args) {
    if (!buf || size < 1) return -1;
    if (!fmt) fmt = "";
    // vsnprintf returns the length the full output would have had, not the number of bytes
    // written.
    int n = vsnprintf(buf, static_cast<size_t>(size), fmt, args);
    if (n < 0) {
        buf[0] = '\0';
        return -1;
    }
    // For example, size 4 and "hello": n is 5, buf holds "hel", and the result is -1.
    return n < size ? n : -1;
}

int StrFormat(char* buf, int size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = StrFormatV(buf, size, fmt, args);
    va_end(args);
    return n;
}

float StrToFloat(const char* text, float fallback) {
    if (!text) return fallback;
    // The fallback applies only to null text. Text with no leading number gives 0.
    return static_cast<float>(strtod_l(text, nullptr, CLocale()));
}

void ReplaceChar(char* text, char from, char to) {
    if (!text) return;
    for (; *text; ++text) {
        if (*text == from) *text = to;
    }
}

char* StrReplaceInto(int size, const char* text, const char* from, const char* to, char* out) {
    if (!text || !out || size < 1) return nullptr;
    size_t length = strlen(text);
    // When the text itself does not fit, out is returned without being written.
    if (static_cast<size_t>(size) < length + 1) return out;
    memmove(out, text, length + 1);
    // An empty pattern would match everywhere without progress.
    if (!from || !*from) return out;
    if (!to) to = "";
    size_t from_len = strlen(from);
    size_t to_len = strlen(to);
    char* search = out;
    while (char* hit = strstr(search, from)) {
        // Each replacement changes the length by to_len - from_len. At the first replacement that
        // would overflow, the loop stops and later occurrences stay as they are.
        size_t new_length = length - from_len + to_len;
        if (new_length + 1 > static_cast<size_t>(size)) break;
        char* tail = hit + from_len;
        memmove(hit + to_len, tail, strlen(tail) + 1);
        memcpy(hit, to, to_len);
        length = new_length;
        // Without this, a replacement that contains the pattern, such as "a" to "aa", would loop
        // forever.
        search = hit + to_len;  // never search the inserted text again
    }
    return out;
}

char* StrEscape(const char* text) {
    if (!text) text = "";
    size_t length = strlen(text);
    // At worst every byte becomes two, plus the terminator.
    char* work = static_cast<char*>(malloc(2 * length + 1));
    if (!work) return nullptr;
    char* w = work;
    for (const char* p = text; *p; ++p) {
        char escape = 0;
        switch (*p) {
            case '\b':
                escape = 'b';
                break;
            case '\t':
                escape = 't';
                break;
            case '\n':
                escape = 'n';
                break;
            case '\r':
                escape = 'r';
                break;
            case '"':
                escape = '"';
                break;
            case '\\':
                escape = '\\';
                break;
            default:
                break;
        }
        if (escape) {
            *w++ = '\\';
            *w++ = escape;
        } else {
            *w++ = *p;
        }
    }
    *w = '\0';
    // The result is copied into an allocation of exact size. If that copy fails, the result is
    // null.
    char* result = StrDup(work);
    free(work);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Delimited items

char* GetDelimitedItem(const char* text, const char* separator, char* out, int out_size, int index) {
    // Items are numbered from 0. Null text, null out or a negative index gives null.
    if (!text || !out || index < 0) return nullptr;
    size_t sep_len = separator ? strlen(separator) : 0;
    const char* start = text;
    for (int i = 0; i < index; ++i) {
        const char* hit = FindSeparator(start, separator);
        // An index past the last item gives null, and so does a trailing separator. For "a,b,"
        // with index 2, the second separator is followed by '\0'.
        if (!hit || hit[sep_len] == '\0') return nullptr;
        start = hit + sep_len;
    }
    const char* end = FindSeparator(start, separator);
    // With no further separator, the item runs to the end of the text.
    size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
    // An item that does not fit leaves out unwritten and returns null.
    if (out_size < 0 || static_cast<size_t>(out_size) < length + 1) return nullptr;
    memcpy(out, start, length);
    out[length] = '\0';
    return out;
}

int CountDelimitedItems(const char* text, const char* separator) {
    // A null separator gives 0, but an empty separator never matches, so the count is 1.
    if (!text || !separator || !*text) return 0;
    size_t sep_len = strlen(separator);
    int count = 1;
    for (const char* hit = FindSeparator(text, separator); hit;
         hit = FindSeparator(hit + sep_len, separator)) {
        // A trailing separator adds no item, which matches GetDelimitedItem: "a,b," counts 2 and
        // "a,,b" counts 3.
        if (hit[sep_len] != '\0') ++count;
    }
    return count;
}

bool ListContainsWord(const char* list, const char* word) {
    if (!list || !word || !*word) return false;
    size_t word_len = strlen(word);
    // Searching again from hit + 1 also finds occurrences that overlap the previous one.
    for (const char* hit = strstr(list, word); hit; hit = strstr(hit + 1, word)) {
        // hit[-1] is read only when the hit is not at the start of the list.
        bool starts = hit == list || IsWordBoundary(hit[-1]);
        if (starts && IsWordBoundary(hit[word_len])) return true;
    }
    return false;
}

char* ZNI_NextItemBuffer() {
    // fetch_add wraps at 2^32, a multiple of 8, so the rotation never skips a buffer.
    uint32_t which = (g_item_index.fetch_add(1, std::memory_order_relaxed) + 1) % ZN_ITEM_BUFFER_COUNT;
    return g_item_buffers[which];
}

char* ZNI_GetItemBuffer(int which) {
    if (which < 0 || which >= ZN_ITEM_BUFFER_COUNT) return nullptr;
    return g_item_buffers[which];
}

char* GetDelimitedItemStatic(int index, const char* text, const char* separator) {
    // The result is null when the item is missing or longer than 511 characters.
    return GetDelimitedItem(text, separator, ZNI_NextItemBuffer(), ZN_ITEM_BUFFER_SIZE, index);
}

// ---------------------------------------------------------------------------------------------
// UTF-8 and file names

uint32_t* Utf8ToUtf32(const char* text, int capacity) {
    if (!text) return nullptr;
    size_t length = strlen(text);
    // Each byte yields at most one code point, so room is raised to at least the byte length.
    size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 0;
    if (room < length) room = length;
    // This check keeps the + 1 and the multiplication by 4 from overflowing size_t.
    if (room >= SIZE_MAX / sizeof(uint32_t)) return nullptr;
    ++room;
    uint32_t* out = static_cast<uint32_t*>(malloc(room * sizeof(uint32_t)));
    if (!out) return nullptr;

    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    while (*p) {
        unsigned char lead = *p;
        int extra = 0;
        uint32_t value = lead;
        // The lead byte selects a 4-, 3- or 2-byte form, and XOR strips its marker bits. Any other
        // byte, including a stray continuation byte, is stored as it is.
        if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            value = lead ^ 0xF0u;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            value = lead ^ 0xE0u;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            value = lead ^ 0xC0u;
        }
        ++p;
        bool cut = false;
        for (int i = 0; i < extra; ++i) {
            if (*p == 0) {
                cut = true;  // never read past the terminator; the partial code point is dropped
                break;
            }
            // Continuation bytes are not checked, and XOR 0x80 removes their top bit. For C3 A9,
            // the value is 0x03, then (0x03 << 6) | 0x29 = 0xE9.
            value = (value << 6) | (*p ^ 0x80u);
            ++p;
        }
        if (cut) break;
        out[n++] = value;
    }
    out[n] = 0;
    return out;
}

const char* GetFileExtension(const char* name) {
    if (!name) return nullptr;
    const char* dot = strrchr(name, '.');
    // A dot inside a directory name does not count. "dir.v/file" gives null, and "a.tar.gz" gives
    // "gz".
    if (!dot || strchr(dot, '/')) return nullptr;
    return dot + 1;
}

bool NameHasExtension(const char* name) {
    if (!name) return false;
    // The loop stops before index 0, so ".hidden" gives false and "a.b" gives true.
    for (int i = StrLen(name) - 1; i >= 1; --i) {
        if (name[i] == '/') return false;
        if (name[i] == '.') return true;
    }
    return false;
}

uint32_t* Utf8ToUtf32Checked(const char* text, int capacity) {
    uint32_t* out = Utf8ToUtf32(text, capacity);
    // Null text also gives null, and the popup then shows "(null)".
    if (!out) ZN_Popup(ZN_POPUP_ERROR, "error converting %s\n", text ? text : "(null)");
    return out;
}

bool FileExists(const char* path) {
    znInterface* engine = zn_shared.engine;
    if (!path) return false;
    // The typed null gives the call its result type. A null handle means the file is treated as
    // missing.
    znFileHandle* file =
        ZNI_AskEngine(engine, &znInterface::OpenFile, static_cast<znFileHandle*>(nullptr), path, "rb");
    if (!file) return false;
    ZNI_CallEngine(engine, &znInterface::CloseFile, file);
    return true;
}

// ---------------------------------------------------------------------------------------------
// znString

znString::znString() : text(nullptr) {}

// A null source text becomes "" through StrDup, so a copy of a null string is not null.
znString::znString(const znString& other) : text(StrDup(other.text)) {}

znString::znString(const char* source) : text(StrDup(source)) {}

znString::znString(double value) : text(nullptr) {
    // to_chars with general format and precision 6 is "%g" in the "C" locale.
    char buf[128];
    // The end bound is one byte short of buf, so the terminator written at r.ptr always fits.
    std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::general, 6);
    *r.ptr = '\0';
    text = StrDup(buf);
}

znString::~znString() {
    free(text);
}

znString& znString::operator=(const znString& other) {
    // Set copies before it frees, so assigning a string to itself keeps its text.
    Set(other.text);
    return *this;
}

znString& znString::operator=(const char* source) {
    Set(source);
    return *this;
}

void znString::Set(const char* source) {
    // Copy first: source may be this string's own text.
    char* copy = source ? StrDup(source) : nullptr;
    free(text);
    text = copy;
}

void znString::Append(const char* source) {
    if (!source) return;
    // A null text simply takes a copy of source.
    if (!text) {
        Set(source);
        return;
    }
    size_t own = strlen(text);
    size_t add = strlen(source);
    char* joined = static_cast<char*>(malloc(own + add + 1));
    // If malloc fails, the string keeps its old text.
    if (!joined) return;
    memcpy(joined, text, own);
    memcpy(joined + own, source, add + 1);
    free(text);
    text = joined;
}

void znString::AppendFormat(const char* fmt, ...) {
    char buf[kFormatBufferSize];
    va_list args;
    va_start(args, fmt);
    // The cut flag from StrFormatV is ignored, so a truncated result is still appended.
    StrFormatV(buf, sizeof(buf), fmt, args);
    va_end(args);
    Append(buf);
}

int znString::Length() const {
    return StrLen(text);
}

void znString::ReplaceAll(const char* from, const char* to) {
    if (!from || !to || !*from) return;
    const char* source = text ? text : "";
    size_t length = strlen(source);
    size_t from_len = strlen(from);
    size_t to_len = strlen(to);
    // Worst case: every possible occurrence replaced.
    size_t worst = to_len <= from_len ? length + 2 : (length / from_len + 1) * to_len + 2;
    // The size must fit StrReplaceInto's int parameter.
    if (worst - 1 > static_cast<size_t>(INT_MAX)) return;
    char* work = static_cast<char*>(malloc(worst + 1));
    if (!work) return;
    StrReplaceInto(static_cast<int>(worst - 1), source, from, to, work);
    Set(work);
    free(work);
}

float znString::ToFloat() const {
    return StrToFloat(text, 0.0f);
}

znString znString::GetItem(const char* separator, int index) const {
    znString item;
    if (!text) return item;
    char buf[kItemBufferSize];
    // A null text gives a null item. A failed lookup gives "".
    item.Set(GetDelimitedItem(text, separator, buf, sizeof(buf), index) ? buf : "");
    return item;
}

znString znString::Substring(int start, int length) const {
    znString part;
    int own = Length();
    // A start at or past the end gives a null text. Otherwise, take is the smaller of the length
    // and the characters left, so "hello" from 3 for 10 gives "lo".
    if (start >= own) return part;
    if (start < 0) start = 0;
    if (length < 0) length = 0;
    int take = own - start < length ? own - start : length;
    char* copy = static_cast<char*>(malloc(static_cast<size_t>(take) + 1));
    if (!copy) return part;
    if (take > 0) memcpy(copy, text + start, static_cast<size_t>(take));  // an empty string has no text
    copy[take] = '\0';
    part.text = copy;
    return part;
}

znString znString::Format(const char* fmt, ...) {
    char buf[kFormatBufferSize];
    va_list args;
    va_start(args, fmt);
    StrFormatV(buf, sizeof(buf), fmt, args);
    va_end(args);
    // The cast selects the const char* constructor rather than the double one.
    return znString(static_cast<const char*>(buf));
}

// ---------------------------------------------------------------------------------------------
// ByteBuffer

bool ByteBufferInit(ByteBuffer* buffer, int capacity) {
    if (!buffer) return false;
    // At least one byte is needed so the terminator always fits.
    if (capacity < 1) capacity = 1;
    char* data = static_cast<char*>(malloc(static_cast<size_t>(capacity)));
    if (!data) return false;
    data[0] = '\0';
    buffer->size = 0;
    buffer->capacity = capacity;
    buffer->data = data;
    return true;
}

bool ByteBufferAppend(ByteBuffer* buffer, const void* bytes, int n) {
    if (!buffer || n < 0 || buffer->size < 0 || (n > 0 && !bytes)) return false;
    // 64-bit arithmetic: a reply near 2 GiB must not wrap the 32-bit fields.
    int64_t needed = static_cast<int64_t>(buffer->size) + n + 1;
    // needed includes the terminator byte.
    if (needed >= INT32_MAX) return false;
    char* data = buffer->data;
    int64_t capacity = buffer->capacity;
    // A buffer with null data is allocated here, since realloc of null acts as malloc.
    if (!data || needed >= capacity) {
        if (capacity < 1) capacity = 1;
        while (needed >= capacity) capacity = capacity * 2 < INT32_MAX ? capacity * 2 : INT32_MAX;
        data = static_cast<char*>(realloc(data, static_cast<size_t>(capacity)));
        // When realloc fails, the old data and fields stay as they were.
        if (!data) return false;
    }
    if (n > 0) memcpy(data + buffer->size, bytes, static_cast<size_t>(n));
    buffer->data = data;
    buffer->capacity = static_cast<int32_t>(capacity);
    buffer->size += n;
    // Because needed < capacity, the terminator slot behind size always exists.
    buffer->data[buffer->size] = '\0';
    return true;
}

void ByteBufferFree(ByteBuffer* buffer) {
    if (!buffer) return;
    // Zeroing the fields lets the buffer be initialised or freed again.
    free(buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
    buffer->capacity = 0;
}
