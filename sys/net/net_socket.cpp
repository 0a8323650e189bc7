// Socket stand-in over POSIX: lookups, non-blocking streams and sliced waits.
// Depends on getaddrinfo, poll and the MSG_NOSIGNAL send flag; see net.h for the contract.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sys/net/net.h"
#include "sys/net/net_hooks.h"

// ---------------------------------------------------------------------------------------------
// Constants and test state

namespace {

// Longest single wait between two stop tests.
constexpr int64_t kSliceMs = 100;

}  // namespace

namespace net_hooks {

std::mutex g_test_lock;
std::vector<TestHost> g_test_hosts;
std::atomic<bool> g_fail_next_socket{false};
// The counters are atomics, so opens, closes and connects from several threads are counted without
// a lock.
std::atomic<int> g_opened{0};
std::atomic<int> g_closed{0};
std::atomic<int> g_connects{0};

}  // namespace net_hooks

using namespace net_hooks;

namespace {

// 1 mapped, 0 not mapped, -1 made to fail.
int LookUpTestHost(const char* host, NetAddress* out) {
    std::lock_guard<std::mutex> hold(g_test_lock);
    for (const TestHost& h : g_test_hosts) {
        // The first entry with this name wins, so mapping the same name again has no effect until
        // NetTest_Reset.
        if (h.name == host) {
            if (h.fail) return -1;
            *out = h.address;
            return 1;
        }
    }
    return 0;
}

bool IsStopped(const NetStop& stop) {
    // A null stop function means the wait is never stopped.
    return stop.stopped && stop.stopped(stop.context);
}

// NET_OK once sock is ready for events; polls in slices so the stop test runs often.
int WaitReady(int sock, short events, int64_t deadline, const NetStop& stop) {
    for (;;) {
        // The time left is recomputed every slice, so interrupted or short polls never stretch the
        // deadline.
        int64_t left = deadline - NetNowMs();
        if (left <= 0) return NET_TIMED_OUT;
        pollfd p{};
        p.fd = sock;
        p.events = events;
        // Each poll waits at most kSliceMs. For example, with 250 ms left the waits are 100, 100
        // and 50 ms, with a stop test after each one.
        int r = poll(&p, 1, (int)std::min(left, kSliceMs));
        // An EINTR poll is handled like a slice that ran out: the stop test runs and the loop goes
        // on.
        if (r < 0 && errno != EINTR) return NET_FAILED;
        // The stop test runs even when the socket is ready, so a cancel wins over readiness.
        if (IsStopped(stop)) return NET_STOPPED;
        // Errors and hang-ups count as ready: the following call reads them.
        if (r > 0) return NET_OK;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lookups and sockets

int64_t NetNowMs() {
    using namespace std::chrono;
    // steady_clock does not follow wall-clock changes, so deadlines taken from it keep their
    // order.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool NetResolve(const char* host, NetAddress* out) {
    if (!host || !*host || !out) return false;
    int test = LookUpTestHost(host, out);
    // A test entry answers without the resolver: a mapped entry gives true and a fail entry gives
    // false.
    if (test != 0) return test > 0;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The hints limit the results to IPv4 streams, and only the first result is read.
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    if (found->ai_family == AF_INET && found->ai_addr) {
        const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        out->ipv4 = sa->sin_addr.s_addr;
        out->port = 0;
        ok = true;
    }
    freeaddrinfo(found);
    return ok;
}

int NetOpenStream() {
    // exchange reads the flag and clears it in one step, so each NetTest_FailNextSocket fails
    // exactly one open, even with concurrent callers.
    if (g_fail_next_socket.exchange(false)) return -1;
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    // Only descriptors that really opened are counted, so a forced failure counts neither as
    // opened nor as closed.
    if (sock >= 0) g_opened.fetch_add(1);
    return sock;
}

void NetClose(int sock) {
    if (sock < 0) return;
    close(sock);
    // Only closes of non-negative descriptors are counted.
    g_closed.fetch_add(1);
}

// ---------------------------------------------------------------------------------------------
// Waiting calls

int NetConnect(int sock, const NetAddress& address, int port, int64_t deadline, const NetStop& stop) {
    // Rejected arguments return before the attempt counter is raised.
    if (sock < 0 || port <= 0 || port > 65535) return NET_FAILED;
    g_connects.fetch_add(1);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    sa.sin_addr.s_addr = address.ipv4;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return NET_OK;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno != EINPROGRESS && errno != EINTR) return NET_FAILED;

    int w = WaitReady(sock, POLLOUT, deadline, stop);
    if (w != NET_OK) return w;
    int error = 0;
    socklen_t len = sizeof error;
    // Writability only means the attempt finished; SO_ERROR tells success apart from a refusal or
    // an unreachable host.
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return NET_FAILED;
    return NET_OK;
}

int NetSendAll(int sock, const void* bytes, int64_t n, int64_t deadline, const NetStop& stop) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
        ssize_t sent = send(sock, p, (size_t)n, MSG_NOSIGNAL);
        if (sent > 0) {
            p += sent;
            n -= sent;
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return NET_FAILED;
        // The send buffer is full, so the loop waits for space and then sends the rest from p.
        int w = WaitReady(sock, POLLOUT, deadline, stop);
        if (w != NET_OK) return w;
    }
    return NET_OK;
}

int NetReceive(int sock, void* buffer, int n, int64_t deadline, const NetStop& stop) {
    // A size of zero or less fails at once, so a return of NET_CLOSED can only mean the peer
    // closed.
    if (n <= 0) return NET_FAILED;
    for (;;) {
        ssize_t got = recv(sock, buffer, (size_t)n, 0);
        if (got > 0) return (int)got;
        if (got == 0) return NET_CLOSED;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return NET_FAILED;
        // With no data yet, the loop waits for input and then repeats recv.
        int w = WaitReady(sock, POLLIN, deadline, stop);
        if (w != NET_OK) return w;
    }
}
