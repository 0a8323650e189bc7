// Test control of the socket stand-in. Tests only; the engine never includes it.
#pragma once

#include <cstdint>

// Answers host with ipv4 ("127.0.0.1") and port, without asking the resolver. A mapped port
// replaces the URL's, so names that the file-name check allows reach a loopback server.
void NetTest_MapHost(const char* host, const char* ipv4, int port);

// host fails to resolve, without asking the resolver.
void NetTest_FailResolve(const char* host);

// The next NetOpenStream fails.
void NetTest_FailNextSocket();

// Sockets opened and closed, and connect attempts, since the last reset.
int NetTest_SocketsOpened();
int NetTest_SocketsClosed();
int NetTest_ConnectAttempts();

// Forgets every mapping and failure and zeroes the counters.
void NetTest_Reset();
