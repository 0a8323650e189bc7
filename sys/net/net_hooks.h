// State of the socket stand-in that its test controls (net_testctl.cpp) set; defined in
// net_socket.cpp.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sys/net/net.h"

namespace net_hooks {

// A name the lookup answers from the test map instead of the resolver.
struct TestHost {
    std::string name;
    bool fail;  // the lookup fails
    NetAddress address;
};

extern std::mutex g_test_lock;  // guards g_test_hosts
extern std::vector<TestHost> g_test_hosts;
extern std::atomic<bool> g_fail_next_socket;
extern std::atomic<int> g_opened;
extern std::atomic<int> g_closed;
extern std::atomic<int> g_connects;

}  // namespace net_hooks
