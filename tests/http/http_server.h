// Scripted HTTP server for tests: a thread in the test process on 127.0.0.1, port 0.
// Each accepted connection runs the next script (the last one repeats); it first reads the
// request (header, plus body up to its Content-Length or the script's request_bytes) and records the raw
// bytes. Every wait is bounded (10 s at most) and everything is joined in the destructor, so a faulty client
// fails its test instead of hanging.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ServerStep {
    enum Kind { SEND, PAUSE, DRIP, HOLD, CLOSE, RESET } kind;
    std::string bytes;
    int count = 0;  // DRIP: bytes per piece
    int ms = 0;     // PAUSE: length; DRIP: gap between pieces
};

struct ServerScript {
    std::vector<ServerStep> steps;
    bool read_request = true;  // false: act at once without reading anything
    // A request whose body has no Content-Length (a raw header block) is read until it holds
    // this many bytes: its header and body may arrive in separate pieces.
    size_t request_bytes = 0;
};

// Script builders.
ServerStep Send(const std::string& bytes);
ServerStep Pause(int ms);
ServerStep Drip(const std::string& bytes, int count, int ms);
ServerStep Hold();  // keep the connection open until Release() (or the 10 s bound)
ServerStep Close();
ServerStep Reset();  // SO_LINGER 0: the client sees a reset
ServerScript Script(std::vector<ServerStep> steps, bool read_request = true, size_t request_bytes = 0);

class TestHttpServer {
   public:
    explicit TestHttpServer(std::vector<ServerScript> scripts);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;  // "http://127.0.0.1:<port>" + path
    int Connections() const { return connections_.load(); }
    // Raw bytes of the i-th request as received (empty when none).
    std::string Request(int i) const;
    // Waits (bounded) until n connections have sent their request; false on the bound.
    bool WaitForRequests(int n) const;
    void Release();  // ends every HOLD

   private:
    void AcceptLoop();
    void Serve(int sock, int index);

    std::vector<ServerScript> scripts_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool released_ = false;
    std::vector<std::string> requests_;
    int requests_done_ = 0;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};
