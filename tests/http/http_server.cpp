// Scripted HTTP server for tests; see http_server.h.
#include "tests/http/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
// The ceiling for every wait in the server, so a faulty client can't hang a test.
constexpr auto kBound = std::chrono::seconds(10);

// Caps each poll at 50 ms so loops recheck stop_, and gives 0 once the deadline has passed; 3 s
// left gives 50, 20 ms left gives 20.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return (int)std::max<long long>(0, std::min<long long>(left, 50));
}

// The request's Content-Length, or 0.
size_t RequestBodyLength(const std::string& header) {
    // The leading '\n' limits matches to a field at a line start. p + 16 skips "\nContent-Length:"
    // (1 + 15 characters), and strtoull skips the spaces after it.
    const char* p = strcasestr(header.c_str(), "\nContent-Length:");
    return p ? (size_t)strtoull(p + 16, nullptr, 10) : 0;
}

}  // namespace

ServerStep Send(const std::string& bytes) {
    return {ServerStep::SEND, bytes};
}
ServerStep Pause(int ms) {
    return {ServerStep::PAUSE, "", 0, ms};
}
ServerStep Drip(const std::string& bytes, int count, int ms) {
    return {ServerStep::DRIP, bytes, count, ms};
}
ServerStep Hold() {
    return {ServerStep::HOLD, ""};
}
ServerStep Close() {
    return {ServerStep::CLOSE, ""};
}
ServerStep Reset() {
    return {ServerStep::RESET, ""};
}
ServerScript Script(std::vector<ServerStep> steps, bool read_request, size_t request_bytes) {
    return {std::move(steps), read_request, request_bytes};
}

// Port 0 lets the kernel pick a free loopback port, read back with getsockname. The acceptor
// thread starts only after port_ is set.
TestHttpServer::TestHttpServer(std::vector<ServerScript> scripts) : scripts_(std::move(scripts)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = 0;
    // Without a listening socket no test can run, so the process stops here.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener_, 64) != 0)
        abort();
    socklen_t len = sizeof sa;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// stop_ is set before Release so woken HOLDs also see it. The acceptor is joined first because it
// alone adds to workers_.
TestHttpServer::~TestHttpServer() {
    stop_.store(true);
    Release();
    acceptor_.join();
    for (std::thread& t : workers_) t.join();
    close(listener_);
}

std::string TestHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string TestHttpServer::Request(int i) const {
    std::lock_guard<std::mutex> hold(lock_);
    return i >= 0 && i < (int)requests_.size() ? requests_[i] : std::string();
}

bool TestHttpServer::WaitForRequests(int n) const {
    std::unique_lock<std::mutex> hold(lock_);
    // requests_done_ also counts connections whose script reads nothing. The result is the
    // predicate, so it is false only when the bound ran out.
    return changed_.wait_for(hold, kBound, [&] { return requests_done_ >= n; });
}

void TestHttpServer::Release() {
    std::lock_guard<std::mutex> hold(lock_);
    // released_ is never reset, so HOLDs reached later return at once.
    released_ = true;
    changed_.notify_all();
}

void TestHttpServer::AcceptLoop() {
    while (!stop_.load()) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms poll lets the loop notice stop_ without a connection arriving.
        if (poll(&p, 1, 50) <= 0) continue;
        int sock = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (sock < 0) continue;
        // fetch_add gives each connection its own index, and requests_ grows under the lock before
        // the worker starts, so Serve's requests_[index] is in range.
        int index = connections_.fetch_add(1);
        {
            std::lock_guard<std::mutex> hold(lock_);
            if ((int)requests_.size() <= index) requests_.resize(index + 1);
        }
        workers_.emplace_back([this, sock, index] { Serve(sock, index); });
    }
}

void TestHttpServer::Serve(int sock, int index) {
    const ServerScript& script =
        scripts_.empty() ? ServerScript{} : scripts_[std::min<size_t>(index, scripts_.size() - 1)];
    auto deadline = Clock::now() + kBound;

    if (script.read_request) {
        std::string got;
        size_t want = 0;
        bool have_header = false;
        char buf[65536];
        while (!stop_.load() && Clock::now() < deadline) {
            // Reading stops once the header and its declared body, or request_bytes if that is
            // larger, have arrived.
            if (have_header && got.size() >= want) break;
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, MsLeft(deadline)) <= 0) continue;
            ssize_t n = recv(sock, buf, sizeof buf, 0);
            // The client closed the connection or an error occurred, so whatever has arrived is
            // what gets recorded.
            if (n <= 0) break;
            got.append(buf, (size_t)n);
            size_t end = got.find("\r\n\r\n");
            if (!have_header && end != std::string::npos) {
                have_header = true;
                // The substring keeps the last header line's CRLF so the field search can match
                // it. A 40-byte header with Content-Length 5 gives want = 40 + 4 + 5 = 49.
                want = std::max(end + 4 + RequestBodyLength(got.substr(0, end + 2)), script.request_bytes);
            }
        }
        std::lock_guard<std::mutex> hold(lock_);
        requests_[index] = got;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Counted even when nothing was read, so WaitForRequests wakes for every connection.
        ++requests_done_;
        changed_.notify_all();
    }

    bool open = true;
    for (const ServerStep& step : script.steps) {
        if (!open || stop_.load()) break;
        switch (step.kind) {
            case ServerStep::SEND:
                // MSG_NOSIGNAL makes a send to a closed client return an error instead of raising
                // SIGPIPE in the test process.
                send(sock, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                break;
            case ServerStep::PAUSE:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                break;
            case ServerStep::DRIP:
                for (size_t at = 0; at < step.bytes.size() && !stop_.load(); at += (size_t)step.count) {
                    size_t n = std::min(step.bytes.size() - at, (size_t)step.count);
                    // A failed send means the client is gone, so the remaining pieces are skipped.
                    if (send(sock, step.bytes.data() + at, n, MSG_NOSIGNAL) < 0) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                }
                break;
            case ServerStep::HOLD: {
                std::unique_lock<std::mutex> hold(lock_);
                // Ends on Release, on stop_ or after kBound, whichever comes first.
                changed_.wait_for(hold, kBound, [&] { return released_ || stop_.load(); });
                break;
            }
            case ServerStep::CLOSE:
                close(sock);
                open = false;
                break;
            case ServerStep::RESET: {
                // Linger on with a zero timeout makes close send a reset instead of a normal
                // close.
                linger l{1, 0};
                setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                close(sock);
                open = false;
                break;
            }
        }
    }
    // Closes the socket unless CLOSE or RESET already did.
    if (open) close(sock);
}
