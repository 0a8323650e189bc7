// Text helpers: null-safe byte-string functions, the owned string znString, delimited items,
// escaping, UTF-8 decoding and the growable ByteBuffer.
// Heap texts returned here come from malloc and are released with free.
// Number parsing and %g formatting never depend on the process locale.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "sys/win32/win32_utf8.h"  // DecodeUtf8Char
#include "zn_base.h"               // ZN_PRINTF_FORMAT

// ---------------------------------------------------------------------------------------------
// Null-safe helpers: a null argument never faults.

int StrLen(const char* text);                        // 0 for null
char* StrDup(const char* text);                      // heap copy; null gives a copy of ""
bool StrEquals(const char* a, const char* b);        // false when either is null
bool StrEqualsNoCase(const char* a, const char* b);  // ASCII letters only; false when either is null
char* StrCopy(char* dst, const char* src);           // null src empties dst; null dst gives null
char* StrCat(char* dst, const char* src);            // null when either is null
const char* StrFind(const char* text, const char* part);
bool StrContains(const char* text, const char* part);
bool StrStartsWith(const char* text, const char* prefix);  // an empty prefix matches
bool StrEndsWith(const char* text, const char* suffix);    // text must be strictly longer
// Formats into buf (size bytes), always terminated and cut to size - 1 characters.
// Returns the length, or -1 when cut, when buf is null or when size < 1. A null fmt is "".
int StrFormat(char* buf, int size, const char* fmt, ...) ZN_PRINTF_FORMAT(3, 4);
int StrFormatV(char* buf, int size, const char* fmt, va_list args) ZN_PRINTF_FORMAT(3, 0);
// The decimal number at the start of text (atof rules, "C" locale); fallback for null text.
float StrToFloat(const char* text, float fallback);
void ReplaceChar(char* text, char from, char to);
// Copies text into out (size bytes) and replaces each from by to while the result still fits.
char* StrReplaceInto(int size, const char* text, const char* from, const char* to, char* out);
char* StrEscape(const char* text);  // heap copy with \b \t \n \r \" \\ escaped

// ---------------------------------------------------------------------------------------------
// Delimited items ("a,b,c"). An empty or null separator never matches: the text is one item.

char* GetDelimitedItem(const char* text, const char* separator, char* out, int out_size, int index);
int CountDelimitedItems(const char* text, const char* separator);
// True when word stands in list between starts/ends or blanks, commas and semicolons.
bool ListContainsWord(const char* list, const char* word);

// The rotating item buffers: each use takes the next one, modulo 8, and the first use after
// start gets buffer 1. Shared with the log writer from any thread, so the index is atomic.
constexpr int ZN_ITEM_BUFFER_COUNT = 8;
constexpr int ZN_ITEM_BUFFER_SIZE = 512;
char* ZNI_NextItemBuffer();
char* ZNI_GetItemBuffer(int which);  // buffer number which (0..7), for tests and diagnostics
// GetDelimitedItem into the next rotating buffer; valid until 8 further uses.
char* GetDelimitedItemStatic(int index, const char* text, const char* separator);

// ---------------------------------------------------------------------------------------------
// UTF-8 and file names.

// DecodeUtf8Char lives with the stand-in (sys/win32/win32_utf8.h), whose text input
// decodes with it too.
// Heap array of code points ending in 0, with room for max(capacity, byte length) + 1 entries.
// A sequence cut short by the terminator is dropped. Null text or no memory gives null.
uint32_t* Utf8ToUtf32(const char* text, int capacity);
// Utf8ToUtf32; a null result raises the kind-2 developer popup "error converting %s\n".
uint32_t* Utf8ToUtf32Checked(const char* text, int capacity);
const char* GetFileExtension(const char* name);  // behind the last '.', null if none or '/' follows
// A '.' after the last '/', the first character not examined (".hidden" has none); false for null.
bool NameHasExtension(const char* name);
// Opens path with "rb" through the engine table's OpenFile and closes it again at once.
// False without a table or file entries.
bool FileExists(const char* path);

// ---------------------------------------------------------------------------------------------
// znString: one owned text, possibly null. Copies are deep. Constructors turn null into "",
// assignments keep null as null. The default constructor leaves text null.

class znString {
   public:
    char* text;

    znString();
    znString(const znString& other);
    znString(const char* source);
    explicit znString(double value);  // "%g", independent of the process locale
    ~znString();

    znString& operator=(const znString& other);
    znString& operator=(const char* source);

    void Set(const char* source);
    void Append(const char* source);
    void AppendFormat(const char* fmt, ...) ZN_PRINTF_FORMAT(2, 3);  // at most 4095 characters
    int Length() const;
    void ReplaceAll(const char* from, const char* to);
    float ToFloat() const;
    znString GetItem(const char* separator, int index) const;  // items up to 1022 characters
    znString Substring(int start, int length) const;
    static znString Format(const char* fmt, ...) ZN_PRINTF_FORMAT(1, 2);  // at most 4095 characters
};

// ---------------------------------------------------------------------------------------------
// ByteBuffer: bytes held, bytes allocated, data always terminated behind size.

struct ByteBuffer {
    int32_t size;
    int32_t capacity;
    char* data;
};

// Sets up an empty buffer of the given capacity (at least 1). False when out of memory.
bool ByteBufferInit(ByteBuffer* buffer, int capacity);
// Appends n bytes, doubling the capacity as needed. Refuses (false, buffer untouched) when
// n < 0, when size + n + 1 would reach INT32_MAX, or when memory runs out.
bool ByteBufferAppend(ByteBuffer* buffer, const void* bytes, int n);
void ByteBufferFree(ByteBuffer* buffer);  // frees data only; the record belongs to the caller
