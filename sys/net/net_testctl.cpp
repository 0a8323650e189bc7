// Test control of the socket stand-in; its state lives in net_socket.cpp (net_hooks.h).
#include "sys/net/net_testctl.h"

#include <arpa/inet.h>

#include <mutex>

#include "sys/net/net_hooks.h"

using namespace net_hooks;

// ---------------------------------------------------------------------------------------------
// Test control

void NetTest_MapHost(const char* host, const char* ipv4, int port) {
    // Entries are appended, never replaced, and lookups use the first match, so a name mapped
    // twice keeps its first address.
    TestHost h{host, false, {}};
    // inet_pton stores the address in network byte order, the same order NetResolve reports.
    inet_pton(AF_INET, ipv4, &h.address.ipv4);
    h.address.port = port;
    std::lock_guard<std::mutex> hold(g_test_lock);
    g_test_hosts.push_back(h);
}

void NetTest_FailResolve(const char* host) {
    std::lock_guard<std::mutex> hold(g_test_lock);
    // A fail entry has no address, and it only takes effect when no earlier entry has the same
    // name.
    g_test_hosts.push_back(TestHost{host, true, {}});
}

void NetTest_FailNextSocket() {
    g_fail_next_socket.store(true);
}
int NetTest_SocketsOpened() {
    return g_opened.load();
}
int NetTest_SocketsClosed() {
    return g_closed.load();
}
int NetTest_ConnectAttempts() {
    return g_connects.load();
}

void NetTest_Reset() {
    {
        std::lock_guard<std::mutex> hold(g_test_lock);
        // The vector is cleared under the lock because lookups read it under the same lock.
        g_test_hosts.clear();
    }
    g_fail_next_socket.store(false);
    g_opened.store(0);
    g_closed.store(0);
    g_connects.store(0);
}
