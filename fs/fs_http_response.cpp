// HTTP byte work without sockets; see fs_http_response.h. Shared by the client and the fuzz
// target, so everything here is bounded by the lengths it is given.
#include "fs/fs_http_response.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Constants and helpers

namespace {

const char kScheme[] = "http://";
constexpr int kSchemeLength = 7;
// Ceiling for ZNI_HttpParseLength; a saturated length is still larger than the default body limit
// of INT32_MAX - 2, so an oversized announcement is judged too large instead of wrapping to a
// small or negative number.
constexpr int64_t kLengthCap = INT64_MAX / 2;
constexpr int kHttpPort = 80;

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// True when the line at line[0..end) starts with name (any case) followed by ':'.
bool LineHasName(const char* line, int end, const char* name) {
    int n = (int)strlen(name);
    // Both the name and the ':' after it must lie inside the line before line[n] is read; "Host"
    // needs end of at least 5.
    if (end < n + 1) return false;
    for (int i = 0; i < n; ++i) {
        if (Lower(line[i]) != Lower(name[i])) return false;
    }
    return line[n] == ':';
}

// End of the line starting at from: the index of its '\n', or length.
int LineEnd(const char* text, int from, int length) {
    // The search covers only [from, length), so a last line without '\n' ends at length; from ==
    // length searches nothing and returns length.
    const void* nl = memchr(text + from, '\n', (size_t)(length - from));
    return nl ? (int)(static_cast<const char*>(nl) - text) : length;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// URLs

znHttpUrlResult ZNI_HttpSplitUrl(const char* url, znHttpUrl* out) {
    // strncmp stops at the url's terminator, so a url shorter than the scheme fails here too.
    if (!url || strncmp(url, kScheme, kSchemeLength) != 0) return ZNI_URL_NOT_HTTP;
    const char* host = url + kSchemeLength;
    const char* slash = strchr(host, '/');
    size_t host_length = slash ? (size_t)(slash - host) : strlen(host);
    const char* path = slash ? slash : host + host_length;
    while (*path == '/') ++path;
    size_t path_length = strlen(path);
    // Checked before copying: 511 characters plus the terminator exactly fill each 512-byte field.
    if (host_length > ZNI_HTTP_MAX_URL_PART || path_length > ZNI_HTTP_MAX_URL_PART) return ZNI_URL_TOO_LONG;
    // The scan runs from host to the end of the whole url, so the path is checked as well.
    for (const char* c = host; *c; ++c) {
        if ((unsigned char)*c < 0x20 || *c == 0x7f) return ZNI_URL_CONTROL;
    }

    memcpy(out->host, host, host_length);
    out->host[host_length] = 0;
    memcpy(out->path, path, path_length + 1);
    out->port = kHttpPort;
    // The port is split off after the copy: "h:8080" gives host "h" and port 8080, "h:" and "h:x"
    // give port 0.
    char* colon = strchr(out->host, ':');
    if (colon) {
        *colon = 0;
        // Saturate rather than wrap, so a huge port can never alias a valid one.
        int port = 0;
        for (const char* d = colon + 1; IsDigit(*d); ++d) {
            port = port * 10 + (*d - '0');
            // "99999" stops once it passes 65535 and stores 65536, outside every valid port.
            if (port > 65535) {
                port = 65536;
                break;
            }
        }
        out->port = port;
    }
    return ZNI_URL_OK;
}

char* GetUrlHost(const char* url) {
    // Only the length is checked, reading at most seven bytes; the first seven characters are
    // skipped whatever they hold.
    if (!url || strnlen(url, kSchemeLength) < (size_t)kSchemeLength) return nullptr;
    const char* host = url + kSchemeLength;
    size_t n = strcspn(host, "/");
    const void* colon = memchr(host, ':', n);
    if (colon) n = (size_t)(static_cast<const char*>(colon) - host);
    char* out = static_cast<char*>(malloc(n + 1));
    if (!out) return nullptr;
    memcpy(out, host, n);
    out[n] = 0;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Response header

int ZNI_HttpScanHeader(znHttpHeaderScan* scan, const char* data, int size) {
    // pos and blank persist between calls, so nothing is rescanned and a "\r\n" split across two
    // calls is still seen; "HTTP/1.0 200 OK\r\n\r\n" returns 19, and bare "\n\n" also ends a
    // header.
    for (; scan->pos < size; ++scan->pos) {
        char c = data[scan->pos];
        if (c == '\n') {
            if (scan->blank) return ++scan->pos;
            scan->blank = true;
        } else if (c != '\r') {
            scan->blank = false;
        }
    }
    return 0;
}

int ZNI_HttpStatusCode(const char* header, int length) {
    // "HTTP/d.d ddd" is 12 characters.
    if (length < 12 || memcmp(header, "HTTP/", 5) != 0) return -1;
    if (!IsDigit(header[5]) || header[6] != '.' || !IsDigit(header[7]) || header[8] != ' ') return -1;
    if (!IsDigit(header[9]) || !IsDigit(header[10]) || !IsDigit(header[11])) return -1;
    // Rejects "HTTP/1.0 2000"; a header of exactly 12 bytes is accepted.
    if (length > 12 && header[12] != ' ' && header[12] != '\r' && header[12] != '\n') return -1;
    return (header[9] - '0') * 100 + (header[10] - '0') * 10 + (header[11] - '0');
}

bool ZNI_HttpFindField(const char* header, int length, const char* name, const char** value,
                       int* value_length) {
    // The first line is skipped, so the status line is never taken for a field.
    int line = LineEnd(header, 0, length);
    while (line < length) {
        int start = line + 1;
        int end = LineEnd(header, start, length);
        if (LineHasName(header + start, end - start, name)) {
            int v = start + (int)strlen(name) + 1;
            while (v < end && IsBlank(header[v])) ++v;
            int e = end;
            while (e > v && (header[e - 1] == '\r' || IsBlank(header[e - 1]))) --e;
            *value = header + v;
            *value_length = e - v;
            return true;
        }
        line = end;
    }
    return false;
}

int64_t ZNI_HttpParseLength(const char* value, int length) {
    int64_t n = 0;
    // Stops at the first non-digit: "42abc" gives 42, while "" and "-5" give 0.
    for (int i = 0; i < length && IsDigit(value[i]); ++i) {
        int digit = value[i] - '0';
        // n * 10 + digit exceeds the cap exactly when n > (cap - digit) / 10, so the test runs
        // before the multiply can overflow.
        if (n > (kLengthCap - digit) / 10) return kLengthCap;
        n = n * 10 + digit;
    }
    return n;
}

znHttpVerdict ZNI_HttpJudgeHeader(const char* header, int length, int method, int64_t body_limit,
                                  znHttpHeaderInfo* info) {
    *info = znHttpHeaderInfo{};
    info->status = ZNI_HttpStatusCode(header, length);
    const char* value = nullptr;
    int value_length = 0;
    // Fields are read before the status is judged, so info holds them for every verdict.
    if (ZNI_HttpFindField(header, length, "Content-Length", &value, &value_length)) {
        info->has_length = true;
        info->content_length = ZNI_HttpParseLength(value, value_length);
    }
    if (ZNI_HttpFindField(header, length, "Location", &value, &value_length)) {
        info->location = value;
        info->location_length = value_length;
    }

    switch (info->status) {
        case 200:
            break;
        case 301:
        case 302:
        case 303:
        case 307:
            // A redirect status without a Location line is treated like any failure.
            return info->location ? ZNI_HTTP_REDIRECT : ZNI_HTTP_NOT_OK;
        default:
            return ZNI_HTTP_NOT_OK;
    }
    if (ZNI_HttpFindField(header, length, "Transfer-Encoding", &value, &value_length)) {
        // The lowered value must equal "identity" exactly: "Identity" passes, "chunked" or
        // "identity, x" does not. This runs before the HEAD check, so an encoded HEAD reply is
        // ENCODED.
        bool identity = value_length == 8;
        for (int i = 0; identity && i < 8; ++i) identity = Lower(value[i]) == "identity"[i];
        if (!identity) return ZNI_HTTP_ENCODED;
    }
    // A HEAD reply's Content-Length describes the GET body; nothing follows it.
    if (method == 3) return ZNI_HTTP_NO_BODY;
    // Without a Content-Length line the body is read whatever its size.
    if (info->has_length && info->content_length > body_limit) return ZNI_HTTP_TOO_LARGE;
    return ZNI_HTTP_READ_BODY;
}

// ---------------------------------------------------------------------------------------------
// Request block

std::string ZNI_HttpRewriteHost(const char* block, int length, const char* host) {
    std::string out;
    if (!block || length <= 0) return out;
    int start = 0;
    while (start < length) {
        int end = LineEnd(block, start, length);
        if (LineHasName(block + start, end - start, "Host")) {
            // Skips "Host:" (5 bytes).
            int v = start + 5;
            while (v < end && IsBlank(block[v])) ++v;
            int e = v;
            while (e < end && block[e] != '\r') ++e;
            out.assign(block, (size_t)v);
            out.append(host ? host : "");
            out.append(block + e, (size_t)(length - e));
            return out;
        }
        // When end == length the loop ends, and the whole block is copied below.
        start = end + 1;
    }
    out.assign(block, (size_t)length);
    return out;
}
