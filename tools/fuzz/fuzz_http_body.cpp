// Fuzz target: a whole HTTP reply, header and body, from a loopback server through the client's
// request. Each input is served once to one GET and the connection is closed in order. When the
// client answers success, the body it hands back is exactly the bytes after the header, and a
// Content-Length line matches it. Redirects are left to the header target: following one would
// ask the resolver about whatever host the input names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "fs/fs_http.h"
#include "fs/fs_http_response.h"
#include "fs/fs_test.h"
#include "sys/net/net_testctl.h"
#include "tools/fuzz/fuzz_check.h"
#include "zanth.h"

namespace {

constexpr int64_t kBodyLimit = 1 << 20;

int g_listener = -1;
int g_port = 0;
// Shared with the detached server thread, which may still wait on them at exit: never destroyed.
std::mutex& g_lock = *new std::mutex;
std::condition_variable& g_changed = *new std::condition_variable;
std::string& g_reply = *new std::string;
bool g_reply_ready = false;

// Reads the request header, then sends the reply and closes in order.
void Serve(int sock) {
    std::string request;
    char piece[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = recv(sock, piece, sizeof piece, 0);
        if (n <= 0) break;
        request.append(piece, (size_t)n);
    }
    std::string reply;
    {
        std::unique_lock<std::mutex> hold(g_lock);
        g_changed.wait(hold, [] { return g_reply_ready; });
        reply = g_reply;
        g_reply_ready = false;
    }
    size_t sent = 0;
    while (sent < reply.size()) {
        ssize_t n = send(sock, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the client stopped reading
        sent += (size_t)n;
    }
    shutdown(sock, SHUT_WR);
    close(sock);
}

void AcceptLoop() {
    for (;;) {
        int sock = accept(g_listener, nullptr, nullptr);
        if (sock >= 0) Serve(sock);
    }
}

bool Setup() {
    g_listener = socket(AF_INET, SOCK_STREAM, 0);
    CHECK(g_listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CHECK(bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    socklen_t length = sizeof address;
    CHECK(getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    g_port = ntohs(address.sin_port);
    CHECK(listen(g_listener, 4) == 0);
    std::thread(AcceptLoop).detach();
    NetTest_MapHost("fuzz.host", "127.0.0.1", g_port);
    HttpTest_SetBodyLimit(kBodyLimit);
    HttpTest_SetTimeout(2000);
    return true;
}

// The header the client will find in the reply, or 0 when there is none within the cap.
int HeaderLength(const std::string& reply) {
    znHttpHeaderScan scan{0, true};
    int size = (int)std::min(reply.size(), (size_t)ZNI_HTTP_MAX_HEADER - 1);
    return ZNI_HttpScanHeader(&scan, reply.data(), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size > (size_t)kBodyLimit) return 0;
    std::string reply(reinterpret_cast<const char*>(data), size);

    int header_length = HeaderLength(reply);
    znHttpHeaderInfo info{};
    if (header_length > 0 &&
        ZNI_HttpJudgeHeader(reply.data(), header_length, 2, kBodyLimit, &info) == ZNI_HTTP_REDIRECT)
        return 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_reply = reply;
        g_reply_ready = true;
    }
    g_changed.notify_all();

    znBuffer headers{};
    znBuffer body{};
    int r = ZNI_HttpRequestWithHeaders(&headers, nullptr, 2, "http://fuzz.host/f", "application/octet-stream",
                                       nullptr, 0, &body);
    {
        // A reply the client never asked the server for (no connection) is dropped.
        std::lock_guard<std::mutex> hold(g_lock);
        g_reply_ready = false;
    }
    if (r == ZN_HTTP_OK) {
        CHECK(header_length > 0);
        std::string expected = reply.substr((size_t)header_length);
        CHECK(body.size == (int)expected.size());
        CHECK(body.size == 0 || memcmp(body.data, expected.data(), expected.size()) == 0);
        CHECK(body.data == nullptr || body.data[body.size] == '\0');
        if (info.has_length) CHECK(info.content_length == body.size);
        CHECK(headers.data != nullptr && headers.size == header_length + 1);
    }
    ZN_FreeBuffer(&headers);
    ZN_FreeBuffer(&body);
    return 0;
}
