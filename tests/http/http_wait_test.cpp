// Waiting, time-outs, cancel, quit, progress and concurrent requests. Suites end in MT: they
// also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/core_frame.h"
#include "core/core_interface.h"
#include "tests/http/http_test_util.h"

namespace {

// Sets *word to 1 once the server has the request (so the client is waiting), from another
// thread.
std::thread CancelWhenWaiting(TestHttpServer& server, int* word) {
    // Waits until the server has received one request, so the client is already blocked inside its
    // wait when the word changes; the store goes through atomic_ref because the request reads the
    // same int from the test's thread, and ThreadSanitizer would flag a plain write.
    return std::thread([&server, word] {
        server.WaitForRequests(1);
        std::atomic_ref<int>(*word).store(1);
    });
}

// True only when all four fields are still zero, exactly as `znBuffer{}` starts, so a request that
// fails this way has kept nothing in the buffer.
bool IsEmpty(const znBuffer& b) {
    return b.data == nullptr && b.reserved == 0 && b.size == 0 && b.total == 0;
}

}  // namespace

class HttpWaitMT : public HttpTest {};

TEST_F(HttpWaitMT, TimeOutsEndSilentServers) {
    // Each script ends in Hold, so only this 300 ms limit can end the request. A silent header
    // answers -3, and a stalled body answers -8, whether it is close-delimited or has a
    // Content-Length of 9.
    HttpTest_SetTimeout(300);
    struct Case {
        const char* name;
        std::vector<ServerStep> steps;
        int result;
    } cases[] = {
        {"silent header", {Hold()}, -3},
        {"stalled close-delimited body", {Send("HTTP/1.0 200 OK\r\n\r\nabc"), Hold()}, -8},
        {"stalled announced body", {Send("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc"), Hold()}, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the console so the time-out line found below belongs to this case and not to an
        // earlier one.
        ResetCaptures();
        TestHttpServer server({Script(c.steps)});
        znBuffer response{};
        EXPECT_EQ(ZN_HTTPRequest(2, server.Url("/slow").c_str(), nullptr, nullptr, 0, &response, nullptr),
                  c.result);
        EXPECT_NE(LogText().find("HTTP request to '" + server.Url("/slow") + "' timed out.\n"),
                  std::string::npos);
        // A body time-out keeps what already arrived. Here that is the three bytes "abc" sent
        // before the hold, even though 9 were announced.
        if (c.result == -8) {
            EXPECT_STREQ(response.data, "abc");
        }
        ZN_FreeBuffer(&response);
    }
}

TEST_F(HttpWaitMT, CancelEndsAnyWait) {
    // With a 60 s limit, the time-out cannot end the call before the canceller thread does.
    HttpTest_SetTimeout(60000);  // only the cancel can end these calls
    std::string slow_body(100000, 's');
    struct Case {
        const char* name;
        std::vector<ServerStep> steps;
    } cases[] = {
        {"silent server", {Hold()}},
        {"slow body", {Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n"), Drip(slow_body, 10, 20)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server({Script(c.steps)});
        int cancel = 0;
        std::thread canceller = CancelWhenWaiting(server, &cancel);
        znBuffer headers{}, response{};
        // A cancel answers -4 in both cases. Unlike a body time-out, it leaves both the header and
        // response buffers empty, even after part of the slow body was read.
        EXPECT_EQ(ZNI_HttpRequestWithHeaders(&headers, &cancel, 2, server.Url("/").c_str(), nullptr, nullptr,
                                             0, &response),
                  -4);
        canceller.join();
        EXPECT_TRUE(IsEmpty(response));
        EXPECT_TRUE(IsEmpty(headers));
        server.Release();
    }
}

TEST_F(HttpWaitMT, OnlyCancelWordOneCancels) {
    TestHttpServer server({Script({Pause(200), Send("HTTP/1.0 200 OK\r\n\r\nfine")})});
    // Only a word of exactly 1 cancels. A 5 is ignored, and the request outlasts the server's
    // pause and returns 200.
    int cancel = 5;
    znBuffer response{};
    EXPECT_EQ(ZN_HTTPRequest(2, server.Url("/").c_str(), nullptr, nullptr, 0, &response, &cancel), 200);
    EXPECT_STREQ(response.data, "fine");
    ZN_FreeBuffer(&response);
}

TEST_F(HttpWaitMT, QuitSetBeforehandConnectsNowhere) {
    // Quit is set before the call, so the request answers -4 without opening a socket, and port 1
    // is never tried. TearDown clears the flag for the next test.
    ZNI_SetQuitFlag();
    znBuffer response{};
    EXPECT_EQ(ZN_HTTPRequest(2, "http://127.0.0.1:1/", nullptr, nullptr, 0, &response, nullptr), -4);
    EXPECT_TRUE(IsEmpty(response));
    EXPECT_EQ(NetTest_SocketsOpened(), 0);
}

TEST_F(HttpWaitMT, QuitFromAnotherThreadEndsTheWait) {
    HttpTest_SetTimeout(60000);
    TestHttpServer server({Script({Hold()})});
    // The quit goes through the interface table from another thread, once the server holds the
    // request. The blocked request must notice it and return -4, as with a cancel.
    ZNI_FillInterface();
    const znInterface* engine = ZNI_GetInterfaceTable();
    std::thread quitter([&] {
        server.WaitForRequests(1);
        engine->Quit();
    });
    znBuffer response{};
    EXPECT_EQ(engine->HTTPRequest(2, server.Url("/").c_str(), nullptr, nullptr, 0, &response, nullptr), -4);
    quitter.join();
    EXPECT_TRUE(IsEmpty(response));
}

TEST_F(HttpWaitMT, ProgressRisesTowardsTotal) {
    std::string body;
    for (int i = 0; i < 400; ++i) body += "0123456789";
    TestHttpServer server(
        {Script({Send("HTTP/1.0 200 OK\r\nContent-Length: 4000\r\n\r\n"), Drip(body, 200, 10)})});
    znBuffer response{};
    // The watcher reads size and total through atomic_ref while the request writes them. It
    // records each distinct pair, so the checks below see every state it caught.
    std::atomic<bool> done{false};
    std::vector<std::pair<int, int>> seen;
    std::thread watcher([&] {
        while (!done.load()) {
            int size = std::atomic_ref<int32_t>(response.size).load();
            int total = std::atomic_ref<int32_t>(response.total).load();
            if (seen.empty() || seen.back() != std::make_pair(size, total)) seen.emplace_back(size, total);
            std::this_thread::yield();
        }
    });
    int r = ZN_HTTPRequest(2, server.Url("/").c_str(), nullptr, nullptr, 0, &response, nullptr);
    done.store(true);
    watcher.join();
    EXPECT_EQ(r, 200);
    EXPECT_EQ(std::string(response.data, response.size), body);
    // Size must never fall. Every pair strictly between 0 and 4000 must already show the announced
    // total of 4000, and rising > 0 proves at least one such in-between state was seen.
    int rising = 0, last = 0;
    for (auto [size, total] : seen) {
        EXPECT_GE(size, last);
        last = size;
        if (size > 0 && size < 4000) {
            EXPECT_EQ(total, 4000);
            ++rising;
        }
    }
    EXPECT_GT(rising, 0);
    ZN_FreeBuffer(&response);
}

TEST_F(HttpWaitMT, ParallelRequestsGetTheirOwnBodies) {
    constexpr int kCount = 8;
    std::vector<std::unique_ptr<TestHttpServer>> servers;
    std::vector<std::string> bodies;
    for (int i = 0; i < kCount; ++i) {
        // Each body is 300 copies of its own letter followed by its index (i = 2 gives 300 'c'
        // then "2"), so a body landing in another thread's buffer fails the comparison.
        bodies.push_back(std::string(300, (char)('a' + i)) + std::to_string(i));
        servers.push_back(std::make_unique<TestHttpServer>(
            std::vector<ServerScript>{Script({Send("HTTP/1.0 200 OK\r\n\r\n"), Drip(bodies[i], 37, 5)})}));
    }
    std::vector<int> results(kCount);
    std::vector<znBuffer> responses(kCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCount; ++i) {
        // i is captured by value, and each thread writes only its own slot of results and
        // responses.
        threads.emplace_back([&, i] {
            results[i] =
                ZN_HTTPRequest(2, servers[i]->Url("/").c_str(), nullptr, nullptr, 0, &responses[i], nullptr);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(results[i], 200);
        EXPECT_EQ(std::string(responses[i].data, responses[i].size), bodies[i]);
        ZN_FreeBuffer(&responses[i]);
    }
}
