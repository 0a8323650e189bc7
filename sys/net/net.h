// Socket stand-in: IPv4 TCP streams over POSIX for the HTTP client.
// Every socket is non-blocking and close-on-exec; every wait is a poll of at most 100 ms after
// which the caller's stop test runs, so a silent peer never holds a thread past its deadline or
// past a cancel. Sends never raise SIGPIPE. Nothing needs starting or shutting down.
// Only this folder includes socket headers; engine code sees these plain functions.
#pragma once

#include <cstdint>

// Results of the waiting calls. NetReceive also returns a byte count (> 0) or NET_CLOSED.
enum NetStatus {
    NET_OK = 1,
    NET_CLOSED = 0,      // the peer closed in order (receive only)
    NET_FAILED = -1,     // an error or a reset; never a signal
    NET_TIMED_OUT = -2,  // the deadline passed
    NET_STOPPED = -3,    // the stop test answered true after a wait slice
};

// An IPv4 address in network byte order. `port` is 0 unless a test mapping names one.
struct NetAddress {
    uint32_t ipv4;
    int port;
};

// Asked after every wait slice; true ends the wait with NET_STOPPED.
struct NetStop {
    bool (*stopped)(const void* context);
    const void* context;
};

// Milliseconds of a monotonic clock; deadlines are points on it.
int64_t NetNowMs();

// First IPv4 address of host (getaddrinfo, thread-safe). The lookup itself cannot be
// interrupted; the resolver's own time-outs apply. False when it is not found.
bool NetResolve(const char* host, NetAddress* out);

// A non-blocking, close-on-exec TCP socket, or -1.
int NetOpenStream();

// Connects within deadline (NET_OK, NET_FAILED, NET_TIMED_OUT or NET_STOPPED).
int NetConnect(int sock, const NetAddress& address, int port, int64_t deadline, const NetStop& stop);

// Sends all n bytes, looping over partial sends (NET_OK or a failure status).
int NetSendAll(int sock, const void* bytes, int64_t n, int64_t deadline, const NetStop& stop);

// Receives up to n bytes: the count (> 0), NET_CLOSED, or a failure status.
int NetReceive(int sock, void* buffer, int n, int64_t deadline, const NetStop& stop);

// Closes a socket from NetOpenStream; -1 is ignored.
void NetClose(int sock);
