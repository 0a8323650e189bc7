// The HTTP opener and the download cache, through ZN_OpenFile with the real file system:
// cache:// in a temporary folder, the working folder a temporary folder, and assets.test
// mapped to the loopback server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/core_frame.h"
#include "core/core_interface.h"
#include "fs/fs_http.h"
#include "fs/fs_http_opener.h"
#include "fs/fs_test.h"
#include "sys/net/net_testctl.h"
#include "tests/fs/vfs_fixture.h"
#include "tests/http/http_server.h"

namespace {

// The one URL the opener tests fetch; Serve below points its host at the loopback server.
const char kUrl[] = "http://assets.test/img/a.png";
const char kCacheFile[] = "http__assets.test_img_a.png";
// The first byte is above 0x7F, so the body survives only if the download and the cached copy keep
// bytes exactly as sent.
const std::string kBody = "\x89PNG not really a picture";

// Builds a minimal 200 reply whose Content-Length matches the body, e.g. "hello" gives
// "Content-Length: 5".
std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// The cache folder lies under the base fixture's user folder, and the working folder moves into
// tmp for each test, so any stray relative write is caught in TearDown.
class HttpOpener : public zntest::Vfs {
   protected:
    std::string cache;  // native folder of cache://
    std::string old_cwd;

    // The base SetUp runs first because tmp and user come from it. core_started must be 1, since
    // with 0 ZN_OpenFile refuses URLs without logging (see RefusesWithoutAConnection). The two
    // resets clear host mappings, counters and timeouts left by earlier tests.
    void SetUp() override {
        zntest::Vfs::SetUp();
        cache = user + "/cache";
        old_cwd = std::filesystem::current_path();
        zntest::MakeDirs(tmp.path + "/work");
        std::filesystem::current_path(tmp.path + "/work");
        zn_core.core_started = 1;
        NetTest_Reset();
        HttpTest_Reset();
    }

    void TearDown() override {
        // Every socket the engine opened during the test must have been closed again, on success
        // and on failure alike.
        EXPECT_EQ(NetTest_SocketsOpened(), NetTest_SocketsClosed());
        // Nothing is ever written relative to the working folder.
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path + "/work"));
        std::filesystem::current_path(old_cwd);
        // QuitEndsADownloadWaitingOnASilentServer sets this flag through engine->Quit; it is
        // cleared here so later tests in the same process start with it clear.
        std::atomic_ref<uint8_t>(zn_core.quit).store(0);  // no engine call clears it
        zntest::Vfs::TearDown();
        // The process statics' storage goes at exit; free what this test put there so the
        // leak check sees nothing.
        CoreTest_ResetPopups();
        ZNI_FreeThreadRecord(ZNI_GetThreadRecord());
    }

    // Maps assets.test to this server's loopback port, so kUrl reaches it without a real name
    // lookup.
    void Serve(const TestHttpServer& server) { NetTest_MapHost("assets.test", "127.0.0.1", server.Port()); }

    // Names in the cache folder.
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> names;
        // The error_code form turns a missing cache folder, or a plain file in its place, into an
        // empty list instead of an exception.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(cache, ec)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

// Same fixture under another name, for the tests that run a second thread.
class HttpOpenerMT : public HttpOpener {};

// ':', '?', '=', '#' and '&' are dropped, while '%', '~', '-', '_' and '.' are kept. A
// 245-character host gives 14 + 245 = 259 characters and is made, but one more character is
// refused.
TEST(HttpCacheName, MakeCacheFileName) {
    std::string host245(245, 'a');
    struct Case {
        std::string url;
        bool made;
        std::string name;
    } cases[] = {
        {"http://host/img/a.png", true, "cache://http__host_img_a.png"},
        {"http://h:8080/x?a=1", true, "cache://http__h8080_xa1"},
        {"http://h/%7E~-_.x#frag&y=z", true, "cache://http__h_%7E~-_.xfragyz"},
        {"http://" + host245, true, "cache://http__" + host245},
        {"http://" + host245 + "a", false, "unchanged"},
    };
    for (const Case& c : cases) {
        // Preset so that a refused case also proves nothing was written to out.
        char out[ZNFS_CACHE_NAME_SIZE] = "unchanged";
        EXPECT_EQ(ZNFS_MakeCacheFileName(out, c.url.c_str()), c.made) << c.url;
        EXPECT_EQ(out, c.name);
    }
    EXPECT_EQ(strlen("cache://http__") + 245, 259u);
}

// The first read downloads and saves; the second is served from the copy. The result is one
// connection, two "trying open" lines, one "starting download" line and exactly one cache file.
TEST_F(HttpOpener, DownloadsOnceThenServesTheCopy) {
    TestHttpServer server({Script({Send(Ok(kBody))})});
    Serve(server);
    EXPECT_EQ(ReadAll(kUrl), kBody);
    EXPECT_EQ(ReadAll(kUrl), kBody);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(server.Request(0).rfind("GET /img/a.png HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(server.Request(0).find("Host: assets.test\r\n"), std::string::npos);
    EXPECT_EQ(CountLinesContaining(std::string("HTTP trying open '") + kUrl + "'.."), 2);
    EXPECT_EQ(CountLinesContaining("Doesn't exist in cache, starting download.."), 1);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{kCacheFile});
    EXPECT_EQ(zntest::ReadFile(cache + "/" + kCacheFile), kBody);
}

TEST_F(HttpOpener, LongestCacheNameIsDownloadedAndServed) {
    // "cache://http__assets.test_" + 233 characters: 259 in all, a 251-byte file name, close
    // to the system's 255-byte limit for one name.
    std::string url = "http://assets.test/" + std::string(233, 'n');
    char name[ZNFS_CACHE_NAME_SIZE];
    ASSERT_TRUE(ZNFS_MakeCacheFileName(name, url.c_str()));
    ASSERT_EQ(strlen(name), 259u);
    TestHttpServer server({Script({Send(Ok(kBody))})});
    Serve(server);
    EXPECT_EQ(ReadAll(url.c_str()), kBody);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{name + strlen("cache://")});
}

// The single script repeats for each connection. A removed copy and a zero-length copy both count
// as absent, so three reads make three connections.
TEST_F(HttpOpener, MissingOrEmptyCopyDownloadsAgain) {
    TestHttpServer server({Script({Send(Ok(kBody))})});
    Serve(server);
    EXPECT_EQ(ReadAll(kUrl), kBody);
    std::filesystem::remove(cache + "/" + kCacheFile);
    EXPECT_EQ(ReadAll(kUrl), kBody);
    zntest::WriteFile(cache + "/" + kCacheFile, "");
    EXPECT_EQ(ReadAll(kUrl), kBody);
    EXPECT_EQ(server.Connections(), 3);
}

// The opener's own Open returns null in both modes, and a host too long for a cache name is
// refused. With core_started 0 the open fails with no log line. The last two checks show none of
// this reached the network.
TEST_F(HttpOpener, RefusesWithoutAConnection) {
    TestHttpServer server({Script({Send(Ok(kBody))})});
    Serve(server);
    znFileOpenerHTTP opener;
    EXPECT_EQ(opener.Open(kUrl, "wb"), nullptr);
    EXPECT_EQ(opener.Open(kUrl, "r"), nullptr);
    EXPECT_FALSE(opener.UsesSearchPaths());
    std::string too_long = "http://" + std::string(246, 'a');
    EXPECT_EQ(ZN_OpenFile(too_long.c_str(), "r"), nullptr);

    zn_core.core_started = 0;
    int lines = zn_console.lines.count;
    EXPECT_EQ(ZN_OpenFile(kUrl, "r"), nullptr);
    EXPECT_EQ(zn_console.lines.count, lines);

    EXPECT_EQ(NetTest_ConnectAttempts(), 0);
    EXPECT_EQ(server.Connections(), 0);
}

// Each case fails on the first connection (a 404, a body cut at 4 of 10 bytes, a body with no
// length that then stalls) and logs its return code. The second script answers properly, so the
// retry succeeds.
TEST_F(HttpOpener, FailedDownloadsLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::vector<ServerStep> steps;
        std::string log;
    } cases[] = {
        {"404",
         {Send("HTTP/1.0 404 Not Found\r\n\r\n")},
         std::string("Failed to open '") + kUrl + "': return code -3"},
        {"cut off",
         {Send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd"), Close()},
         std::string("Failed to open '") + kUrl + "': return code -8"},
        {"stalled",
         {Send("HTTP/1.0 200 OK\r\n\r\nabcd"), Hold()},
         std::string("Failed to open '") + kUrl + "': return code -8"},
    };
    // A short timeout makes the stalled case fail quickly instead of waiting out the server's
    // Hold.
    HttpTest_SetTimeout(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server({Script(c.steps), Script({Send(Ok(kBody))})});
        Serve(server);
        int logged = CountLinesContaining(c.log);
        EXPECT_EQ(ReadAll(kUrl), "<null>");
        EXPECT_EQ(CountLinesContaining(c.log), logged + 1);
        EXPECT_TRUE(CacheFiles().empty());
        // Ends the stalled case's Hold so its worker finishes; in the other cases nothing is
        // waiting.
        server.Release();
        // The next open downloads again, and this time completely.
        EXPECT_EQ(ReadAll(kUrl), kBody);
        EXPECT_EQ(server.Connections(), 2);
        EXPECT_EQ(CacheFiles(), std::vector<std::string>{kCacheFile});
        std::filesystem::remove(cache + "/" + kCacheFile);
        // Clears the network test state before the next case maps a new server and port.
        NetTest_Reset();
    }
}

// A plain file in place of the cache folder makes saving impossible. The open fails, the file is
// left as it was, and no ".zn-" file is left anywhere under user.
TEST_F(HttpOpener, UnwritableCacheLeavesNothingBehind) {
    TestHttpServer server({Script({Send(Ok(kBody))})});
    Serve(server);
    zntest::WriteFile(cache, "a plain file where the cache folder belongs");
    EXPECT_EQ(ReadAll(kUrl), "<null>");
    EXPECT_EQ(
        CountLinesContaining(std::string("Unable to open saved cachefile 'cache://") + kCacheFile + "'."), 1);
    EXPECT_EQ(zntest::ReadFile(cache), "a plain file where the cache folder belongs");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(user)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".zn-", 0), std::string::npos) << entry.path();
    }
}

// 20000 bytes sent in 1000-byte pieces every 5 ms keep the first download running while the second
// thread opens the same URL. Both must get the whole body, and only one cache file may exist.
TEST_F(HttpOpenerMT, TwoOpensOfOneUrlEachSeeAWholeCopy) {
    std::string body(20000, 'x');
    // Every seventh byte varies, so a lost, repeated or reordered piece changes the content.
    for (size_t i = 0; i < body.size(); i += 7) body[i] = (char)('a' + i % 26);
    std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n";
    TestHttpServer server({Script({Send(reply), Drip(body, 1000, 5)})});
    Serve(server);
    std::string got[2];
    std::thread second([&] {
        got[1] = ReadAll(kUrl);
        ZNI_FreeThreadRecord(ZNI_GetThreadRecord());  // its log lines made one
    });
    got[0] = ReadAll(kUrl);
    second.join();
    EXPECT_EQ(got[0], body);
    EXPECT_EQ(got[1], body);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{kCacheFile});
    EXPECT_EQ(zntest::ReadFile(cache + "/" + kCacheFile), body);
}

// The server never answers, and the 60000 timeout lies far beyond the server's 10 s bound. Only
// Quit can end the open, and the quitter waits for the request first, so Quit lands while the
// download is waiting.
TEST_F(HttpOpenerMT, QuitEndsADownloadWaitingOnASilentServer) {
    HttpTest_SetTimeout(60000);
    TestHttpServer server({Script({Hold()})});
    Serve(server);
    // The table is filled before it is read, so engine->Quit is usable.
    ZNI_FillInterface();
    const znInterface* engine = ZNI_GetInterfaceTable();
    std::thread quitter([&] {
        server.WaitForRequests(1);
        engine->Quit();
    });
    EXPECT_EQ(ZN_OpenFile(kUrl, "r"), nullptr);
    quitter.join();
    EXPECT_TRUE(CacheFiles().empty());
}
