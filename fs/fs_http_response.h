// HTTP byte work without sockets: URL split, the end of a response header, its status line and
// fields, the verdict on a header, and the Host-line rewrite of a redirected request.
// The client and the response fuzz target run exactly this code. Every function takes a
// pointer plus length and never reads outside it; none allocates except the rewrite.
#pragma once

#include <cstdint>
#include <string>

// Header text limit, its zero terminator included (so at most 65535 header bytes).
constexpr int ZNI_HTTP_MAX_HEADER = 64 * 1024;
// Longest host or path part of a URL.
constexpr int ZNI_HTTP_MAX_URL_PART = 511;
// Redirects followed in a row; the next one is refused.
constexpr int ZNI_HTTP_MAX_REDIRECTS = 8;

// ---------------------------------------------------------------------------------------------
// URLs

struct znHttpUrl {
    char host[ZNI_HTTP_MAX_URL_PART + 1];  // without the port
    char path[ZNI_HTTP_MAX_URL_PART + 1];  // without its leading '/' characters
    int port;  // 80 without ':'; the digits after ':' (0 when none, saturated above 65535)
};

enum znHttpUrlResult {
    ZNI_URL_OK = 0,
    ZNI_URL_NOT_HTTP,  // null, shorter than "http://" or another scheme
    ZNI_URL_TOO_LONG,  // host or path longer than ZNI_HTTP_MAX_URL_PART
    ZNI_URL_CONTROL,   // a control character, which would end a request line early
};

// Splits "http://host[:port][/path]". out is written only on ZNI_URL_OK.
znHttpUrlResult ZNI_HttpSplitUrl(const char* url, znHttpUrl* out);

// The text after "http://" cut at the first '/' and then at the first ':', as a new text
// (free with free()). Null for a null url or one shorter than seven characters.
char* GetUrlHost(const char* url);

// ---------------------------------------------------------------------------------------------
// Response header

// Resumable search for the empty line that ends a header; start with {0, true}.
struct znHttpHeaderScan {
    int pos;     // bytes looked at
    bool blank;  // the current line holds nothing but '\r' so far
};

// Length of the header through the '\n' of its empty line, or 0 while it is not complete.
// Call again with the same scan and more data (the earlier bytes unchanged).
int ZNI_HttpScanHeader(znHttpHeaderScan* scan, const char* data, int size);

// The three-digit code of a status line "HTTP/d.d ddd" followed by a blank, CR, LF or the end;
// -1 for anything else.
int ZNI_HttpStatusCode(const char* header, int length);

// Finds the first header line (after the status line) named name, ignoring case. value is the
// text after ':' and blanks up to the line end, trailing blanks removed.
bool ZNI_HttpFindField(const char* header, int length, const char* name, const char** value,
                       int* value_length);

// The decimal number at the start of value; saturates at INT64_MAX / 2 instead of overflowing.
int64_t ZNI_HttpParseLength(const char* value, int length);

// What one complete header tells the client.
struct znHttpHeaderInfo {
    int status;              // from the status line, -1 when malformed
    bool has_length;         // a Content-Length line was present
    int64_t content_length;  // its value, saturated
    const char* location;    // value of the Location line (not terminated), or null
    int location_length;
};

enum znHttpVerdict {
    ZNI_HTTP_READ_BODY,  // 200: read the body
    ZNI_HTTP_NO_BODY,    // 200 to HEAD: a HEAD reply carries no body
    ZNI_HTTP_REDIRECT,   // 301, 302, 303 or 307 with a Location line
    ZNI_HTTP_NOT_OK,     // any other status, or no status line
    ZNI_HTTP_ENCODED,    // 200 with a Transfer-Encoding other than identity
    ZNI_HTTP_TOO_LARGE,  // 200 announcing more than body_limit bytes
};

// Judges a complete header (without its zero terminator) for a request of method (1..5).
znHttpVerdict ZNI_HttpJudgeHeader(const char* header, int length, int method, int64_t body_limit,
                                  znHttpHeaderInfo* info);

// ---------------------------------------------------------------------------------------------
// Request block

// Copy of the request header block with the value of its first Host line (any case) replaced
// by host; every other byte unchanged. A block without a Host line is copied as it is.
std::string ZNI_HttpRewriteHost(const char* block, int length, const char* host);
