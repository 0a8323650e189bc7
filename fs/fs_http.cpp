// HTTP/1.0 client over the socket stand-in, and the byte buffers handed to the program.
// Depends on sys/net for sockets, fs_http_response for every byte of the reply, the byte
// buffer for growth, log and popups for reports, and the quit flag for cancelling.
#include "fs/fs_http.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "fs/fs_hooks.h"
#include "fs/fs_http_response.h"
#include "sys/net/net.h"

// ---------------------------------------------------------------------------------------------
// Constants and state

namespace fs_hooks {

std::atomic<int> g_timeout_ms{kDefaultTimeoutMs};
std::atomic<int64_t> g_body_limit{kDefaultBodyLimit};

}  // namespace fs_hooks

using namespace fs_hooks;

namespace {

constexpr int kPiece = 4096;
constexpr int kFirstCapacity = 512;
const char kDefaultContentType[] = "application/octet-stream";

const char* const kMethodWords[] = {"POST ", "GET ", "HEAD ", "PUT ", "DELETE "};

// Only the exact value 1 cancels: other words (an ad simulation passes 5) never do.
bool Stopped(int* cancel) {
    return (cancel && std::atomic_ref<int>(*cancel).load() == 1) || ZNI_IsQuitting();
}

bool StopTest(const void* context) {
    return Stopped(static_cast<int*>(const_cast<void*>(context)));
}

// Every write to a caller's buffer is atomic, since another thread may watch the progress.
// `reserved` is the caller's and never touched.
void Store(znBuffer* buffer, char* data, int size, int total) {
    if (!buffer) return;
    std::atomic_ref<char*>(buffer->data).store(data);
    std::atomic_ref<int32_t>(buffer->size).store(size);
    std::atomic_ref<int32_t>(buffer->total).store(total);
}

void ClearBuffer(znBuffer* buffer) {
    Store(buffer, nullptr, 0, 0);
}

void DropBuffer(znBuffer* buffer) {
    if (!buffer) return;
    free(buffer->data);
    ClearBuffer(buffer);
}

// A terminated heap copy of n bytes handed to buffer with size = total = size_words.
void GiveBytes(znBuffer* buffer, const char* bytes, int n, int size_words) {
    if (!buffer) return;
    char* copy = static_cast<char*>(malloc((size_t)n + 1));
    if (!copy) return;
    memcpy(copy, bytes, (size_t)n);
    copy[n] = 0;
    Store(buffer, copy, size_words, size_words);
}

// Header texts count their terminator.
void GiveText(znBuffer* buffer, const char* bytes, int n) {
    GiveBytes(buffer, bytes, n, n + 1);
}

// One request to one URL; a redirect hands back the next URL instead of a result.
struct Hop {
    int method;
    const char* url;
    const char* block;
    int block_length;
    const void* body;
    int body_length;
    znBuffer* response_headers;
    znBuffer* response;
    int* cancel;
    bool may_follow;     // false once the redirect limit is reached
    std::string target;  // out: the Location to follow
};

constexpr int kRedirect = 1;

// Everything one connection does once it is open; closes nothing.
class Exchange {
   public:
    Exchange(Hop& hop, const znHttpUrl& url, int sock) : hop_(hop), url_(url), sock_(sock) {
        stop_.stopped = StopTest;
        stop_.context = hop.cancel;
    }
    int Run();

   private:
    void Send();
    int ReadHeader(ByteBuffer* got, int* header_length);
    int ReadBody(ByteBuffer* got, int header_length, const znHttpHeaderInfo& info);
    int TimeoutMs() const { return g_timeout_ms.load(); }
    void LogTimeout() const { ZN_LogEx(ZN_LOG_WARNING, "HTTP request to '%s' timed out.\n", hop_.url); }

    Hop& hop_;
    const znHttpUrl& url_;
    int sock_;
    NetStop stop_;
};

// ---------------------------------------------------------------------------------------------
// One exchange on an open connection

// A send that fails or times out ends only the sending: a server that answered early is
// still heard.
void Exchange::Send() {
    std::string line = kMethodWords[hop_.method - 1];
    line += "/";
    line += url_.path;
    line += " HTTP/1.0\r\n";
    int64_t deadline = NetNowMs() + TimeoutMs();
    int r = NetSendAll(sock_, line.data(), (int64_t)line.size(), deadline, stop_);
    if (r == NET_OK && hop_.block_length > 0)
        r = NetSendAll(sock_, hop_.block, hop_.block_length, deadline, stop_);
    if (r == NET_OK && hop_.body_length > 0)
        r = NetSendAll(sock_, hop_.body, hop_.body_length, deadline, stop_);
    if (r == NET_TIMED_OUT) LogTimeout();
}

// NET_OK with the header length, or the ZN_HTTP result that ends the request.
int Exchange::ReadHeader(ByteBuffer* got, int* header_length) {
    znHttpHeaderScan scan{0, true};
    char piece[kPiece];
    int64_t deadline = NetNowMs() + TimeoutMs();
    for (;;) {
        int room = ZNI_HTTP_MAX_HEADER - 1 - got->size;
        if (room <= 0) {
            ZN_LogEx(ZN_LOG_WARNING, "HTTP response header from '%s' exceeds %d bytes.\n", url_.host,
                     ZNI_HTTP_MAX_HEADER);
            break;
        }
        int n = NetReceive(sock_, piece, std::min(room, kPiece), deadline, stop_);
        if (n == NET_STOPPED || Stopped(hop_.cancel)) return ZN_HTTP_CANCELLED;
        if (n <= 0) {
            if (n == NET_TIMED_OUT)
                LogTimeout();
            else
                ZN_LogEx(ZN_LOG_WARNING, "Unexpected HTTP header received: '%s'\n", got->data);
            break;
        }
        if (!ByteBufferAppend(got, piece, n)) break;
        *header_length = ZNI_HttpScanHeader(&scan, got->data, got->size);
        if (*header_length > 0) return NET_OK;
    }
    // No empty line: not a response. Both buffers get what arrived.
    GiveText(hop_.response_headers, got->data, got->size);
    GiveText(hop_.response, got->data, got->size);
    return ZN_HTTP_NOT_OK;
}

// The body after the header; got holds the header and the first body bytes.
int Exchange::ReadBody(ByteBuffer* got, int header_length, const znHttpHeaderInfo& info) {
    znBuffer* response = hop_.response;
    int64_t limit = g_body_limit.load();
    int total = info.has_length ? (int)info.content_length : 0;

    ByteBuffer body{};
    bool ok = ByteBufferInit(&body, kFirstCapacity) &&
              ByteBufferAppend(&body, got->data + header_length, got->size - header_length);
    bool cut = false;
    char piece[kPiece];
    while (ok) {
        if (body.size > limit) {
            ok = false;
            break;
        }
        Store(response, body.data, body.size, std::max(total, body.size));
        int n = NetReceive(sock_, piece, kPiece, NetNowMs() + TimeoutMs(), stop_);
        if (n == NET_STOPPED || Stopped(hop_.cancel)) {
            ClearBuffer(response);
            ByteBufferFree(&body);
            return ZN_HTTP_CANCELLED;
        }
        if (n == NET_CLOSED) break;
        if (n < 0) {
            // Only an orderly close completes a body; a reset or a silence cuts it short.
            if (n == NET_TIMED_OUT) LogTimeout();
            cut = true;
            break;
        }
        ok = body.size + (int64_t)n <= limit && ByteBufferAppend(&body, piece, n);
    }
    if (!ok) {
        ZN_LogEx(ZN_LOG_WARNING, "HTTP response from '%s' is too large.\n", hop_.url);
        ClearBuffer(response);
        ByteBufferFree(&body);
        return ZN_HTTP_LENGTH_MISMATCH;
    }

    Store(response, body.data, body.size, body.size);
    if (info.has_length && info.content_length != body.size) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "Content-Length in header (%d bytes) doesn't match received bytes (%d bytes).", total,
                 body.size);
        return ZN_HTTP_LENGTH_MISMATCH;
    }
    if (cut && !info.has_length) {
        ZN_LogEx(ZN_LOG_WARNING, "HTTP response from '%s' was cut short after %d bytes.\n", hop_.url,
                 body.size);
        return ZN_HTTP_LENGTH_MISMATCH;
    }
    return ZN_HTTP_OK;
}

int Exchange::Run() {
    Send();
    if (Stopped(hop_.cancel)) return ZN_HTTP_CANCELLED;

    ByteBuffer got{};
    if (!ByteBufferInit(&got, kFirstCapacity)) return ZN_HTTP_NOT_OK;
    int header_length = 0;
    int r = ReadHeader(&got, &header_length);
    if (r != NET_OK) {
        ByteBufferFree(&got);
        return r;
    }

    GiveText(hop_.response_headers, got.data, header_length);
    znHttpHeaderInfo info;
    znHttpVerdict verdict =
        ZNI_HttpJudgeHeader(got.data, header_length, hop_.method, g_body_limit.load(), &info);
    switch (verdict) {
        case ZNI_HTTP_REDIRECT:
        case ZNI_HTTP_NOT_OK: {
            std::string text(got.data, (size_t)header_length);
            ZN_LogEx(ZN_LOG_WARNING, "Unexpected HTTP header received: '%s'\n", text.c_str());
            if (verdict == ZNI_HTTP_REDIRECT && hop_.may_follow) {
                hop_.target.assign(info.location, (size_t)info.location_length);
                r = kRedirect;
                break;
            }
            if (verdict == ZNI_HTTP_REDIRECT)
                ZN_LogEx(ZN_LOG_WARNING, "Too many redirects for '%s'\n", hop_.url);
            GiveText(hop_.response, got.data, header_length);
            r = ZN_HTTP_NOT_OK;
            break;
        }
        case ZNI_HTTP_ENCODED:
            // Chunk framing must never reach the caller or the cache as content.
            ZN_LogEx(ZN_LOG_WARNING,
                     "HTTP response from '%s' has a transfer encoding, which HTTP/1.0 cannot receive.\n",
                     hop_.url);
            GiveText(hop_.response, got.data, header_length);
            r = ZN_HTTP_NOT_OK;
            break;
        case ZNI_HTTP_TOO_LARGE:
            if (hop_.response) ZN_LogEx(ZN_LOG_WARNING, "HTTP response from '%s' is too large.\n", hop_.url);
            r = hop_.response ? ZN_HTTP_LENGTH_MISMATCH : ZN_HTTP_OK;
            break;
        case ZNI_HTTP_NO_BODY:
            // A HEAD reply's Content-Length describes the GET body: an empty body is the answer.
            GiveBytes(hop_.response, "", 0, 0);
            r = ZN_HTTP_OK;
            break;
        case ZNI_HTTP_READ_BODY:
            r = hop_.response ? ReadBody(&got, header_length, info) : ZN_HTTP_OK;
            break;
    }
    ByteBufferFree(&got);
    return r;
}

// ---------------------------------------------------------------------------------------------
// One hop: URL, lookup, connection

int RunHop(Hop& hop) {
    ClearBuffer(hop.response_headers);
    ClearBuffer(hop.response);

    znHttpUrl url;
    switch (ZNI_HttpSplitUrl(hop.url, &url)) {
        case ZNI_URL_OK:
            break;
        case ZNI_URL_NOT_HTTP:
            return ZN_HTTP_BAD_URL;
        case ZNI_URL_TOO_LONG:
            ZN_LogEx(ZN_LOG_WARNING, "HTTP URL '%.600s' has a host or path longer than %d characters.\n",
                     hop.url, ZNI_HTTP_MAX_URL_PART);
            return ZN_HTTP_BAD_URL;
        case ZNI_URL_CONTROL:
            ZN_LogEx(ZN_LOG_WARNING, "HTTP URL '%.600s' holds a control character.\n", hop.url);
            return ZN_HTTP_BAD_URL;
    }
    if (hop.method < 1 || hop.method > 5) {
        ZN_Popup(ZN_POPUP_WARNING, "Unknown http request type (#%d) for url '%s'", hop.method, hop.url);
        return ZN_HTTP_BAD_METHOD;
    }
    if (Stopped(hop.cancel)) return ZN_HTTP_CANCELLED;

    NetAddress address{};
    if (!NetResolve(url.host, &address)) {
        ZN_LogEx(ZN_LOG_WARNING, "Unable to locate host '%s'\n", url.host);
        return ZN_HTTP_UNKNOWN_HOST;
    }
    if (Stopped(hop.cancel)) return ZN_HTTP_CANCELLED;
    // A port is never cut to 16 bits: 0 and anything above 65535 are refused unconnected.
    int port = address.port ? address.port : url.port;
    if (port < 1 || port > 65535) {
        ZN_LogEx(ZN_LOG_WARNING, "Connect to '%s' failed.\n", url.host);
        return ZN_HTTP_NO_CONNECTION;
    }

    int sock = NetOpenStream();
    if (sock < 0) return ZN_HTTP_NO_SOCKET;
    int r = ZN_HTTP_CANCELLED;
    if (!Stopped(hop.cancel)) {
        NetStop stop{StopTest, hop.cancel};
        int c = NetConnect(sock, address, port, NetNowMs() + g_timeout_ms.load(), stop);
        if (c == NET_OK) {
            r = Stopped(hop.cancel) ? ZN_HTTP_CANCELLED : Exchange(hop, url, sock).Run();
        } else if (c != NET_STOPPED) {
            if (c == NET_TIMED_OUT) ZN_LogEx(ZN_LOG_WARNING, "HTTP request to '%s' timed out.\n", hop.url);
            ZN_LogEx(ZN_LOG_WARNING, "Connect to '%s' failed.\n", url.host);
            r = ZN_HTTP_NO_CONNECTION;
        }
    }
    NetClose(sock);
    if (r == ZN_HTTP_CANCELLED) {
        DropBuffer(hop.response_headers);
        DropBuffer(hop.response);
    }
    return r;
}

bool BadArguments(const char* url, const char* headers, int headers_length, const void* body,
                  int body_length) {
    if (headers_length < 0 || body_length < 0 || (!headers && headers_length > 0) ||
        (!body && body_length > 0)) {
        ZN_LogEx(ZN_LOG_WARNING, "HTTP request to '%.600s' refused: bad header or body length (%d, %d).\n",
                 url, headers_length, body_length);
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Requests

int ZNI_HttpRequest(int method, const char* url, const char* headers, int headers_length, const void* body,
                    int body_length, znBuffer* response_headers, znBuffer* response, int* cancel) {
    ClearBuffer(response_headers);
    ClearBuffer(response);
    znHttpUrl check;
    if (ZNI_HttpSplitUrl(url, &check) == ZNI_URL_NOT_HTTP) return ZN_HTTP_BAD_URL;
    if (BadArguments(url, headers, headers_length, body, body_length)) return ZN_HTTP_BAD_URL;

    // Redirects are followed in a loop, never by recursion; each hop gets the previous hop's
    // block with its Host value rewritten.
    std::string current_url = url;
    std::string block;
    Hop hop{method,           url,      headers, headers_length, body, body_length,
            response_headers, response, cancel,  true,           {}};
    for (int followed = 0;; ++followed) {
        hop.url = current_url.c_str();
        hop.may_follow = followed < ZNI_HTTP_MAX_REDIRECTS;
        int r = RunHop(hop);
        if (r != kRedirect) return r;

        ZN_LogEx(ZN_LOG_WARNING, "Forwarding to '%s'..\n", hop.target.c_str());
        char* host = GetUrlHost(hop.target.c_str());
        block = ZNI_HttpRewriteHost(hop.block, hop.block_length, host);
        free(host);
        hop.block = block.data();
        hop.block_length = (int)block.size();
        // The next hop clears the header buffer; free this hop's copy first.
        DropBuffer(response_headers);
        current_url = hop.target;
    }
}

int ZNI_HttpRequestWithHeaders(znBuffer* headers, int* cancel, int method, const char* url,
                               const char* content_type, const void* body, int body_length,
                               znBuffer* response) {
    ClearBuffer(response);
    znHttpUrl check;
    if (ZNI_HttpSplitUrl(url, &check) == ZNI_URL_NOT_HTTP) {
        ClearBuffer(headers);
        return ZN_HTTP_BAD_URL;
    }
    if (!content_type) content_type = kDefaultContentType;

    char* host = GetUrlHost(url);
    std::string block = "Accept: */*\r\nUser-Agent: Mozilla/4.0\r\nContent-Length: ";
    block += std::to_string(body_length);
    block += "\r\nAccept-Language: en-us\r\nHost: ";
    block += host ? host : "";
    block += "\r\nContent-Type: ";
    block += content_type;  // whole, however long
    block += "\r\n";
    free(host);

    if (Stopped(cancel)) {
        ClearBuffer(headers);
        return ZN_HTTP_CANCELLED;
    }
    block += "\r\n";
    return ZNI_HttpRequest(method, url, block.data(), (int)block.size(), body, body_length, headers, response,
                           cancel);
}

int ZN_HTTPRequest(int method, const char* url, const char* content_type, const void* body, int body_length,
                   znBuffer* response, int* cancel) {
    return ZNI_HttpRequestWithHeaders(nullptr, cancel, method, url, content_type, body, body_length,
                                      response);
}

int ZN_HTTPRequestRaw(int method, const char* url, const char* headers, int headers_length, const void* body,
                      int body_length, znBuffer* response_headers, znBuffer* response, int* cancel) {
    return ZNI_HttpRequest(method, url, headers, headers_length, body, body_length, response_headers,
                           response, cancel);
}

// ---------------------------------------------------------------------------------------------
// Buffers

znBuffer* ZN_CreateBuffer(znBuffer* buffer, int size) {
    if (!buffer) return nullptr;
    buffer->data = nullptr;
    buffer->reserved = 0;
    buffer->size = 0;
    buffer->total = 0;
    if (size > 0) {
        buffer->data = static_cast<char*>(malloc((size_t)size));
        if (buffer->data) buffer->size = buffer->total = size;
    }
    return buffer;
}

void ZN_FreeBuffer(znBuffer* buffer) {
    if (!buffer) return;
    free(buffer->data);
    buffer->data = nullptr;
    buffer->reserved = 0;
    buffer->size = 0;
    buffer->total = 0;
}
