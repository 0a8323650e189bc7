// The HTTP client against the scripted loopback server: request bytes, results, URL and
// argument errors, connection errors, buffers, redirects and peer abuse.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/http/http_test_util.h"

namespace {

// The header block ZN_HTTPRequest is expected to write after the request line, in this order; %d
// takes the body length, %s the content type, and the blank line ends the header.
const char kStandardLines[] =
    "Accept: */*\r\nUser-Agent: Mozilla/4.0\r\nContent-Length: %d\r\nAccept-Language: en-us\r\n"
    "Host: 127.0.0.1\r\nContent-Type: %s\r\n\r\n";

std::string StandardBlock(int body_length, const std::string& content_type) {
    char text[2048];
    // 2048 bytes leaves room for the 200-character content type of the "long type" case.
    snprintf(text, sizeof text, kStandardLines, body_length, content_type.c_str());
    return text;
}

// A port with nothing listening: bound once, then closed.
int ClosedPort() {
    // The zero port left by zero-initialising sa lets the system choose a free port, which
    // getsockname then reads back.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    // Closed without ever listening, so a connect to this port is refused, as the "closed port"
    // case expects.
    close(s);
    return ntohs(sa.sin_port);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Request bytes

TEST_F(HttpTest, RequestBytesAreExactlyTheStandardBlock) {
    // Checks that a long content type is copied whole into the header.
    std::string long_type(200, 't');
    struct Case {
        const char* name;
        // Method codes as these cases show: 1 POST, 2 GET, 3 HEAD, 4 PUT, 5 DELETE.
        int method;
        std::string path;  // after the port
        // Null makes the client send application/octet-stream.
        const char* content_type;
        std::string body;
        std::string expected;
    } cases[] = {
        {"get", 2, "/a/b", nullptr, "",
         "GET /a/b HTTP/1.0\r\n" + StandardBlock(0, "application/octet-stream")},
        {"no path", 2, "", nullptr, "", "GET / HTTP/1.0\r\n" + StandardBlock(0, "application/octet-stream")},
        {"double slash", 3, "//a", nullptr, "",
         "HEAD /a HTTP/1.0\r\n" + StandardBlock(0, "application/octet-stream")},
        {"post", 1, "/p", "text/plain", "x=1&y=2",
         "POST /p HTTP/1.0\r\n" + StandardBlock(7, "text/plain") + "x=1&y=2"},
        {"long type", 4, "/t", long_type.c_str(), "", "PUT /t HTTP/1.0\r\n" + StandardBlock(0, long_type)},
        {"delete", 5, "/d", nullptr, "",
         "DELETE /d HTTP/1.0\r\n" + StandardBlock(0, "application/octet-stream")},
    };
    // Each case gets a fresh server, so Request(0) is that case's only request; an empty path
    // becomes "/" and a doubled leading slash is collapsed, as the expected lines show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server({Script({Send("HTTP/1.0 200 OK\r\n\r\n")})});
        znBuffer response{};
        int r = ZN_HTTPRequest(c.method, server.Url(c.path).c_str(), c.content_type, c.body.data(),
                               (int)c.body.size(), &response, nullptr);
        EXPECT_EQ(r, 200);
        EXPECT_EQ(server.Request(0), c.expected);
        ZN_FreeBuffer(&response);
    }
}

TEST_F(HttpTest, RawBlockIsSentAsGiven) {
    const std::string expected = "POST /r HTTP/1.0\r\nX-A: 1\r\n\r\nabc";
    // The block names no length, so the server is told how much to wait for: the body may
    // arrive after the header.
    TestHttpServer server({Script({Send("HTTP/1.0 200 OK\r\n\r\nok")}, true, expected.size())});
    // Not zero-terminated: only the given length may be sent.
    const char block[] = {'X', '-', 'A', ':', ' ', '1', '\r', '\n', '\r', '\n', 'Z', 'Z'};
    znBuffer headers{}, response{};
    // Length 10 stops before the two 'Z' bytes; the body is "abc" with length 3.
    int r = ZN_HTTPRequestRaw(1, server.Url("/r").c_str(), block, 10, "abc", 3, &headers, &response, nullptr);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(server.Request(0), expected);
    // The header buffer holds the 19 header characters of the response plus a terminator, hence
    // size 20.
    EXPECT_STREQ(headers.data, "HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(headers.size, 20);
    ZN_FreeBuffer(&headers);
    ZN_FreeBuffer(&response);
}

// ---------------------------------------------------------------------------------------------
// Results

TEST_F(HttpTest, ResultTable) {
    struct Case {
        const char* name;
        std::vector<ServerStep> steps;
        int method;
        int result;
        std::string data;  // expected response bytes (size = total = its length, plus 1 for headers)
        bool header_in_data;
        const char* log;    // a line that must be logged, or null
        const char* popup;  // the popup, or null for none
    } cases[] = {
        {"length",
         {Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello")},
         2,
         200,
         "hello",
         false,
         nullptr,
         nullptr},
        {"close-delimited",
         {Send("HTTP/1.0 200 OK\r\n\r\nto the end")},
         2,
         200,
         "to the end",
         false,
         nullptr,
         nullptr},
        {"no reason", {Send("HTTP/1.1 200\r\n\r\nx")}, 2, 200, "x", false, nullptr, nullptr},
        {"content-location",
         {Send("HTTP/1.0 200 OK\r\nContent-Location: http://elsewhere/\r\n\r\nhere")},
         2,
         200,
         "here",
         false,
         nullptr,
         nullptr},
        {"head",
         {Send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n")},
         3,
         200,
         "",
         false,
         nullptr,
         nullptr},
        {"404",
         {Send("HTTP/1.0 404 Not Found\r\n\r\n")},
         2,
         -3,
         "HTTP/1.0 404 Not Found\r\n\r\n",
         true,
         "Unexpected HTTP header received: 'HTTP/1.0 404 Not Found",
         nullptr},
        {"404 with 200",
         {Send("HTTP/1.0 404 Not Found\r\nX-Note: was 200 before\r\n\r\nbody")},
         2,
         -3,
         "HTTP/1.0 404 Not Found\r\nX-Note: was 200 before\r\n\r\n",
         true,
         nullptr,
         nullptr},
        {"204",
         {Send("HTTP/1.0 204 No Content\r\n\r\n")},
         2,
         -3,
         "HTTP/1.0 204 No Content\r\n\r\n",
         true,
         nullptr,
         nullptr},
        {"status only",
         {Send("HTTP/1.0 200 OK\r\n"), Close()},
         2,
         -3,
         "HTTP/1.0 200 OK\r\n",
         true,
         nullptr,
         nullptr},
        {"chunked",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")},
         2,
         -3,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         true,
         "transfer encoding",
         nullptr},
        {"short body",
         {Send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd"), Close()},
         2,
         -8,
         "abcd",
         false,
         nullptr,
         "Content-Length in header (10 bytes) doesn't match received bytes (4 bytes)."},
        {"long body",
         {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabcd"), Close()},
         2,
         -8,
         "abcd",
         false,
         nullptr,
         "Content-Length in header (2 bytes) doesn't match received bytes (4 bytes)."},
        {"reset after full length",
         {Send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabcd"), Pause(50), Reset()},
         2,
         200,
         "abcd",
         false,
         nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the captured log and popups so each case's checks see only its own output.
        ResetCaptures();
        TestHttpServer server({Script(c.steps)});
        znBuffer headers{}, response{};
        int r = ZNI_HttpRequestWithHeaders(&headers, nullptr, c.method, server.Url("/x").c_str(), nullptr,
                                           nullptr, 0, &response);
        // Results here: 200 on success, -3 when the status line is not 200 or the header cannot be
        // used, and -8 when the body does not match its length or is cut off; "404 with 200"
        // checks that only the status code itself counts.
        EXPECT_EQ(r, c.result);
        ASSERT_NE(response.data, nullptr);
        // When the request fails on the header, the response holds the header text with its
        // terminator counted in size and total, hence one more than the text length; a body's
        // terminator is not counted.
        int words = (int)c.data.size() + (c.header_in_data ? 1 : 0);
        EXPECT_EQ(std::string(response.data, c.data.size()), c.data);
        // In every case the byte after the data is a terminator, whether counted or not.
        EXPECT_EQ(response.data[c.data.size()], '\0');
        EXPECT_EQ(response.size, words);
        EXPECT_EQ(response.total, words);
        // Only on success and on a length mismatch is the header buffer filled; it starts with the
        // status line and its size counts the terminator.
        if (c.result == 200 || c.result == -8) {
            ASSERT_NE(headers.data, nullptr);
            EXPECT_EQ(std::string(headers.data).rfind("HTTP/1.", 0), 0u);
            EXPECT_EQ(headers.size, (int)strlen(headers.data) + 1);
        }
        if (c.log) {
            // The log is searched, not compared whole, so other lines may surround the expected
            // one.
            EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
        }
        if (c.popup) {
            EXPECT_EQ(Popups(), std::vector<std::string>{c.popup});
        } else {
            EXPECT_TRUE(Popups().empty());
        }
        ZN_FreeBuffer(&headers);
        ZN_FreeBuffer(&response);
    }
}

TEST_F(HttpTest, HeadKeepsTheAnnouncedLengthInTheHeaderBuffer) {
    // Hold keeps the connection open after the header, so only a client that stops at the header
    // returns.
    TestHttpServer server({Script({Send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n"), Hold()})});
    znBuffer headers{}, response{};
    // The server holds the connection: a client waiting for a HEAD body would never return.
    EXPECT_EQ(ZNI_HttpRequestWithHeaders(&headers, nullptr, 3, server.Url("/").c_str(), nullptr, nullptr, 0,
                                         &response),
              200);
    // A HEAD answer gives an empty, terminated response of size 0, while the announced length
    // stays readable in the header buffer.
    EXPECT_STREQ(response.data, "");
    EXPECT_EQ(response.size, 0);
    EXPECT_NE(strstr(headers.data, "Content-Length: 10"), nullptr);
    ZN_FreeBuffer(&headers);
    ZN_FreeBuffer(&response);
}

TEST_F(HttpTest, HugeHeaderStopsAtTheCap) {
    std::string huge = "HTTP/1.0 200 OK\r\n";
    while (huge.size() < (1u << 20)) huge += "X-Filler: 0123456789abcdef0123456789abcdef\r\n";
    // Over 1 MiB of header lines with no blank line to end them, far past the cap.
    TestHttpServer server({Script({Send(huge)})});
    znBuffer headers{}, response{};
    EXPECT_EQ(ZNI_HttpRequestWithHeaders(&headers, nullptr, 2, server.Url("/").c_str(), nullptr, nullptr, 0,
                                         &response),
              -3);
    // Both buffers stop at 65536 bytes, and the first 65535 bytes of the response match what was
    // sent.
    EXPECT_EQ(response.size, 64 * 1024);
    EXPECT_EQ(headers.size, 64 * 1024);
    EXPECT_EQ(memcmp(response.data, huge.data(), 64 * 1024 - 1), 0);
    EXPECT_NE(LogText().find("HTTP response header from '127.0.0.1' exceeds 65536 bytes.\n"),
              std::string::npos);
    ZN_FreeBuffer(&headers);
    ZN_FreeBuffer(&response);
}

TEST_F(HttpTest, CloseDelimitedBodyCutByResetFails) {
    TestHttpServer server({Script({Send("HTTP/1.0 200 OK\r\n\r\npartial"), Pause(50), Reset()})});
    znBuffer response{};
    // Unlike the "short body" table case, a body with no announced length cut off by a reset fails
    // with -8 and raises no popup.
    EXPECT_EQ(ZN_HTTPRequest(2, server.Url("/").c_str(), nullptr, nullptr, 0, &response, nullptr), -8);
    EXPECT_TRUE(Popups().empty());
    ZN_FreeBuffer(&response);
}

TEST_F(HttpTest, BodyLimitEmptiesTheResponse) {
    // Caps the body at 100 bytes for this test; each case below goes past it by at least one byte.
    HttpTest_SetBodyLimit(100);
    struct Case {
        const char* name;
        std::vector<ServerStep> steps;
    } cases[] = {
        {"close-delimited", {Send("HTTP/1.0 200 OK\r\n\r\n"), Send(std::string(101, 'b'))}},
        // The body never comes: the announced length alone must fail the request.
        {"announced", {Send("HTTP/1.0 200 OK\r\nContent-Length: 101\r\n\r\n"), Hold()}},
        {"announced huge", {Send("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n"), Hold()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCaptures();
        TestHttpServer server({Script(c.steps)});
        znBuffer response{};
        // Past the cap the request fails with -8 and the response is emptied entirely rather than
        // returned half-filled; the 20-digit length lies beyond the 64-bit range yet still counts
        // as too large.
        EXPECT_EQ(ZN_HTTPRequest(2, server.Url("/").c_str(), nullptr, nullptr, 0, &response, nullptr), -8);
        EXPECT_EQ(response.data, nullptr);
        EXPECT_EQ(response.size, 0);
        EXPECT_EQ(response.total, 0);
        EXPECT_NE(LogText().find("is too large.\n"), std::string::npos);
        EXPECT_TRUE(Popups().empty());
    }
}

// ---------------------------------------------------------------------------------------------
// URL, argument and connection errors

TEST_F(HttpTest, BadUrlsAndArgumentsConnectNowhere) {
    std::string long_host = "http://" + std::string(600, 'h') + "/";
    // Null, empty, a cut-off scheme, https, a 600-character host and a CR/LF inside the URL must
    // each be refused with -1 by both entry points.
    const char* urls[] = {nullptr, "", "http:/", "https://x/", long_host.c_str(), "http://a\r\nb/"};
    for (const char* url : urls) {
        znBuffer response{};
        EXPECT_EQ(ZN_HTTPRequest(2, url, nullptr, nullptr, 0, &response, nullptr), -1)
            << (url ? url : "(null)");
        EXPECT_EQ(response.data, nullptr);
        znBuffer headers{};
        EXPECT_EQ(ZN_HTTPRequestRaw(2, url, "\r\n", 2, nullptr, 0, &headers, &response, nullptr), -1);
    }
    // Port 1 is never contacted: every call below must fail its argument checks first.
    const char* ok = "http://127.0.0.1:1/";
    struct Bad {
        const char* headers;
        int headers_length;
        const char* body;
        int body_length;
    } bad[] = {
        {"\r\n", -1, nullptr, 0}, {nullptr, 3, nullptr, 0}, {"\r\n", 2, "x", -1}, {"\r\n", 2, nullptr, 5}};
    // A negative header length, null headers with a length, a negative body length and a null body
    // with a positive length are each refused with -1.
    for (const Bad& b : bad) {
        EXPECT_EQ(ZN_HTTPRequestRaw(1, ok, b.headers, b.headers_length, b.body, b.body_length, nullptr,
                                    nullptr, nullptr),
                  -1);
    }
    // A null body with length 4 is refused the same way through ZN_HTTPRequest.
    EXPECT_EQ(ZN_HTTPRequest(1, ok, nullptr, nullptr, 4, nullptr, nullptr), -1);
    // Zero connects and zero sockets show that every check above ran before any networking.
    EXPECT_EQ(NetTest_ConnectAttempts(), 0);
    EXPECT_EQ(NetTest_SocketsOpened(), 0);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(HttpTest, UnknownMethodsRaiseThePopup) {
    // Methods 0 and 6 lie just outside the codes 1 to 5 used elsewhere; each fails with -7 and a
    // popup naming the method and URL, before any socket is opened.
    for (int method : {0, 6}) {
        ResetCaptures();
        std::string url = "http://127.0.0.1:1/m";
        EXPECT_EQ(ZN_HTTPRequest(method, url.c_str(), nullptr, nullptr, 0, nullptr, nullptr), -7);
        EXPECT_EQ(Popups(), std::vector<std::string>{"Unknown http request type (#" + std::to_string(method) +
                                                     ") for url '" + url + "'"});
    }
    EXPECT_EQ(NetTest_SocketsOpened(), 0);
}

TEST_F(HttpTest, ConnectionErrorTable) {
    NetTest_FailResolve("nowhere.test");
    // Looked up once and shared by the "closed port" and "no socket" cases.
    std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    struct Case {
        const char* name;
        std::string url;
        bool fail_socket;
        int result;
        const char* log;
        int connects;
    } cases[] = {
        {"unresolved", "http://nowhere.test/a", false, -5, "Unable to locate host 'nowhere.test'\n", 0},
        {"closed port", closed, false, -6, "Connect to '127.0.0.1' failed.\n", 1},
        {"port 70000", "http://127.0.0.1:70000/", false, -6, "Connect to '127.0.0.1' failed.\n", 0},
        {"port 0", "http://127.0.0.1:/", false, -6, "Connect to '127.0.0.1' failed.\n", 0},
        {"no socket", closed, true, -2, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NetTest_Reset clears the counters and host settings, hence the failing name is
        // registered again for every case.
        NetTest_Reset();
        NetTest_FailResolve("nowhere.test");
        ResetCaptures();
        // With socket creation failing, the request ends with -2 before any connect attempt and
        // without the connect log line.
        if (c.fail_socket) NetTest_FailNextSocket();
        znBuffer response{};
        // Port 70000 and an empty port fail with -6 like the closed port, but with no connect
        // attempt at all.
        EXPECT_EQ(ZN_HTTPRequest(2, c.url.c_str(), nullptr, nullptr, 0, &response, nullptr), c.result);
        EXPECT_EQ(response.data, nullptr);
        if (c.log) {
            EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
        }
        EXPECT_EQ(NetTest_ConnectAttempts(), c.connects);
        // Equal counts mean each socket opened on these error paths was closed again.
        EXPECT_EQ(NetTest_SocketsOpened(), NetTest_SocketsClosed());
    }
}

// ---------------------------------------------------------------------------------------------
// Buffers

TEST_F(HttpTest, CreateAndFreeBuffer) {
    znBuffer b;
    // Filling with 0x5a shows that ZN_CreateBuffer writes every field rather than leaving old
    // bytes.
    memset(&b, 0x5a, sizeof b);
    // Size 0 allocates nothing: data stays null and every count is zero.
    EXPECT_EQ(ZN_CreateBuffer(&b, 0), &b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.reserved, 0);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.total, 0);

    memset(&b, 0x5a, sizeof b);
    // A positive size gives data of that size, with size and total both 16 and reserved 0;
    // ZN_FreeBuffer then resets all four fields.
    EXPECT_EQ(ZN_CreateBuffer(&b, 16), &b);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.reserved, 0);
    EXPECT_EQ(b.size, 16);
    EXPECT_EQ(b.total, 16);
    memset(b.data, 1, 16);
    ZN_FreeBuffer(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.reserved, 0);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.total, 0);

    // A null buffer yields null, and ZN_FreeBuffer(nullptr) must return without effect.
    EXPECT_EQ(ZN_CreateBuffer(nullptr, 16), nullptr);
    ZN_FreeBuffer(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Redirects

TEST_F(HttpTest, RedirectRewritesOnlyTheHostLine) {
    TestHttpServer second({Script({Send("HTTP/1.0 200 OK\r\n\r\nsecond")})});
    // Makes second.test resolve to the loopback address at the second server's port.
    NetTest_MapHost("second.test", "127.0.0.1", second.Port());
    std::string target = "http://second.test/b";
    TestHttpServer first({Script({Send("HTTP/1.0 302 Found\r\nlocation: " + target + "\r\n\r\n")})});

    // The old host text in another line of the caller's block stays as it is.
    std::string block = "X-Origin: 127.0.0.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
    znBuffer headers{}, response{};
    EXPECT_EQ(ZN_HTTPRequestRaw(2, first.Url("/a").c_str(), block.data(), (int)block.size(), nullptr, 0,
                                &headers, &response, nullptr),
              200);
    EXPECT_STREQ(response.data, "second");
    // The header buffer holds the final response's header, not the 302.
    EXPECT_STREQ(headers.data, "HTTP/1.0 200 OK\r\n\r\n");
    // The first request carries the caller's block unchanged.
    EXPECT_EQ(first.Request(0), "GET /a HTTP/1.0\r\n" + block);
    // Only the Host line takes the new host, and the path becomes /b; the X-Origin line still
    // holds the old address.
    EXPECT_EQ(second.Request(0),
              "GET /b HTTP/1.0\r\nX-Origin: 127.0.0.1\r\nHost: second.test\r\nAccept: */*\r\n\r\n");
    EXPECT_NE(LogText().find("Forwarding to '" + target + "'..\n"), std::string::npos);
    ZN_FreeBuffer(&headers);
    ZN_FreeBuffer(&response);
}

TEST_F(HttpTest, RedirectWithStandardBlockToAnotherPort) {
    TestHttpServer second({Script({Send("HTTP/1.0 200 OK\r\n\r\nsecond")})});
    std::string target = second.Url("/b");
    TestHttpServer first({Script({Send("HTTP/1.0 301 Moved\r\nLocation: " + target + "\r\n\r\n")})});
    znBuffer response{};
    // A POST with body "xy" is re-sent with the same method and body after the 301.
    EXPECT_EQ(ZN_HTTPRequest(1, first.Url("/a").c_str(), "text/plain", "xy", 2, &response, nullptr), 200);
    EXPECT_STREQ(response.data, "second");
    // Same method and body on the new URL.
    EXPECT_EQ(second.Request(0), "POST /b HTTP/1.0\r\n" + StandardBlock(2, "text/plain") + "xy");
    EXPECT_NE(LogText().find("Forwarding to '" + target + "'..\n"), std::string::npos);
    ZN_FreeBuffer(&response);
}

TEST_F(HttpTest, RedirectEndings) {
    struct Case {
        const char* name;
        std::string location;
        int result;
    } cases[] = {
        {"https", "https://127.0.0.1/secure", -1},
        {"relative", "/elsewhere", -1},
    };
    // A Location with https or a relative path ends the request with -1, both buffers null and
    // only the first connection made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server({Script({Send("HTTP/1.0 302 Found\r\nLocation: " + c.location + "\r\n\r\n")})});
        znBuffer headers{}, response{};
        EXPECT_EQ(ZNI_HttpRequestWithHeaders(&headers, nullptr, 2, server.Url("/").c_str(), nullptr, nullptr,
                                             0, &response),
                  c.result);
        EXPECT_EQ(headers.data, nullptr);
        EXPECT_EQ(response.data, nullptr);
        EXPECT_EQ(server.Connections(), 1);
    }
}

TEST_F(HttpTest, RedirectLoopStopsAfterEightHops) {
    // The server redirects to itself through a mapped name.
    TestHttpServer server({Script({Send("HTTP/1.0 302 Found\r\nLocation: http://loop.test/again\r\n\r\n")})});
    NetTest_MapHost("loop.test", "127.0.0.1", server.Port());
    znBuffer headers{}, response{};
    // 19 is the exact length of the header block.
    EXPECT_EQ(ZN_HTTPRequestRaw(2, "http://loop.test/", "Host: loop.test\r\n\r\n", 19, nullptr, 0, &headers,
                                &response, nullptr),
              -3);
    // Nine connections: the first request and eight followed redirects; the ninth 302 is not
    // followed and the request ends with -3.
    EXPECT_EQ(server.Connections(), 9);
    EXPECT_NE(strstr(response.data, "302 Found"), nullptr);
    // That last 302 response is left in both buffers.
    EXPECT_STREQ(headers.data, response.data);
    EXPECT_NE(LogText().find("Too many redirects for 'http://loop.test/again'\n"), std::string::npos);
    ZN_FreeBuffer(&headers);
    ZN_FreeBuffer(&response);
}

// ---------------------------------------------------------------------------------------------
// Peer abuse

TEST_F(HttpTest, ResetDuringAHugePostDoesNotKillTheProcess) {
    // The server resets the connection without answering.
    TestHttpServer server({Script({Reset()}, false)});
    // An 8 MiB body, so the client is still writing when the reset arrives.
    std::string body(8 << 20, 'p');
    znBuffer response{};
    int r = ZN_HTTPRequest(1, server.Url("/up").c_str(), nullptr, body.data(), (int)body.size(), &response,
                           nullptr);
    // Any negative result passes; the test only requires that writing to a reset connection ends
    // in an error while the process keeps running.
    EXPECT_LT(r, 0);
    ZN_FreeBuffer(&response);
}
