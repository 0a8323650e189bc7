// The analytics simulation against the loopback HTTP server: the request line of each event,
// the log lines, serialised requests and the end on quit. Suites end in MT: they also run
// under ThreadSanitizer. In-process; the fixture ends the threads after each case.
#include "core/core_thread.h"
#include "platform/platform_sim.h"
#include "tests/http/http_server.h"
#include "tests/platform/platform_fixture.h"

namespace zntest {
namespace {

// A complete HTTP/1.0 reply whose two-byte body matches its Content-Length.
const char* kReply = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";

std::string RequestLine(const std::string& request) {
    // If the request holds no CRLF, find gives npos and the whole text is returned.
    return request.substr(0, request.find("\r\n"));
}

class AnalyticsMT : public Platform {
   protected:
    std::string endpoint;
    // endpoint is kept as a member so the C string handed on lives as long as the fixture, and so
    // the log check can rebuild the expected URL.
    void UseServer(TestHttpServer& server) {
        endpoint = server.Url("/?");
        PlatformTest_SetAnalyticsEndpoint(endpoint.c_str());
    }
    static std::string Log(const char* name, const char* argument) {
        return Answer(GameCustomDialogSend(argument, name));
    }
};

TEST_F(AnalyticsMT, EventsBecomeQueriesOfTheEndpoint) {
    struct Row {
        const char* argument;
        const char* line;
    } rows[] = {
        {"level_done,level,3,time,54", "GET /?event_id=level_done&level=3&time=54 HTTP/1.0"},
        {"start", "GET /?event_id=start HTTP/1.0"},
        {"a,b", "GET /?event_id=a HTTP/1.0"},
        {nullptr, "GET /? HTTP/1.0"},
        {"", "GET /? HTTP/1.0"},
        {"a b,k,x\r\ny", "GET /?event_id=a%20b&k=x%0D%0Ay HTTP/1.0"},
        {"\xC3\xA9,q,&=%", "GET /?event_id=%C3%A9&q=&=% HTTP/1.0"},
        {"e,,v,k,", "GET /?event_id=e&=v&k= HTTP/1.0"},
        {"t,\x7F,+/?#", "GET /?event_id=t&%7F=+/?# HTTP/1.0"},
    };
    // The first field becomes event_id and later fields pair into key=value, an unpaired last
    // field dropped; null and empty leave the query bare. Spaces, CR, LF, 0x7F and bytes above it
    // are percent-encoded in upper-case hex, while &, =, %, +, /, ? and # pass through, and empty
    // keys or values are kept.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        TestHttpServer server({Script({Send(kReply)})});
        UseServer(server);
        EXPECT_EQ(Log("LogEvent", row.argument), "OK");
        // Waiting for the threads makes the request reach the server before its count and text are
        // read.
        ASSERT_TRUE(PlatformTest_WaitForThreads());
        ASSERT_EQ(server.Connections(), 1);
        EXPECT_EQ(RequestLine(server.Request(0)), row.line);
    }
}

TEST_F(AnalyticsMT, LogsTheUrlAndTheResult) {
    TestHttpServer server({Script({Send(kReply)})});
    UseServer(server);
    EXPECT_EQ(Log("LogImportantEvent", "boss,hp,0"), "OK");
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    EXPECT_EQ(RequestLine(server.Request(0)), "GET /?event_id=boss&hp=0 HTTP/1.0");
    EXPECT_EQ(CountLinesContaining("Constructed URL: '" + endpoint + "event_id=boss&hp=0'"), 1);
    EXPECT_EQ(CountLinesContaining("ret:200"), 1);

    PlatformTest_SetAnalyticsEndpoint("http://127.0.0.1:1/?");  // nothing listens there
    EXPECT_EQ(Log("LogEvent", "x"), "OK");
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    // Nothing listens on port 1, so the logged result is negative; a name differing only in case
    // is not handled at all.
    EXPECT_EQ(CountLinesContaining("ret:-"), 1);
    EXPECT_EQ(Log("logevent", "x"), "<null>");
}

// The threads take turns: the second request starts only after the first has its answer.
TEST_F(AnalyticsMT, RequestsGoOutOneAtATime) {
    TestHttpServer server({Script({Hold(), Send(kReply)})});
    UseServer(server);
    for (const char* event : {"a", "b", "c"}) EXPECT_EQ(Log("LogEvent", event), "OK");
    // The server holds the first request; after 100 ms there is still one connection, so b and c
    // wait for a's answer.
    ASSERT_TRUE(server.WaitForRequests(1));
    ZN_Sleep(100);
    EXPECT_EQ(server.Connections(), 1);
    server.Release();
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_EQ(CountLinesContaining("ret:200"), 3);
}

TEST_F(AnalyticsMT, QuitEndsASilentRequest) {
    TestHttpServer server({Script({Hold()})});
    UseServer(server);
    EXPECT_EQ(Log("LogEvent", "q"), "OK");
    ASSERT_TRUE(server.WaitForRequests(1));
    ZN_Quit();
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    // ZN_Quit ends the held request with result -4; afterwards LogEvent is still answered OK but
    // starts no thread, so the server sees one connection.
    EXPECT_EQ(CountLinesContaining("ret:-4"), 1);
    EXPECT_EQ(Log("LogEvent", "after"), "OK");  // answered, nothing sent
    EXPECT_EQ(PlatformTest_ThreadCount(), 0);
    server.Release();
    EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
}  // namespace zntest
