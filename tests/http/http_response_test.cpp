// The socket-free HTTP byte work: URL split, header end, status line, fields, verdicts and the
// Host-line rewrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/fs_http_response.h"

namespace {

// Feeds the whole text once into a fresh scan state and returns the header end offset, or 0 when
// no end was found.
int ScanAll(const std::string& s) {
    znHttpHeaderScan scan{0, true};
    return ZNI_HttpScanHeader(&scan, s.data(), (int)s.size());
}

// Judge defaults to method 2 and a size limit of 1000, and copies the parsed info out only when
// asked.
znHttpVerdict Judge(const std::string& header, int method = 2, int64_t limit = 1000,
                    znHttpHeaderInfo* info_out = nullptr) {
    znHttpHeaderInfo info;
    znHttpVerdict v = ZNI_HttpJudgeHeader(header.data(), (int)header.size(), method, limit, &info);
    if (info_out) *info_out = info;
    return v;
}

}  // namespace

// A doubled slash after the host is dropped, and an empty port gives 0. Ports above 65535, even 20
// digits long, clamp to 65536 without overflow. Any CR or LF makes the URL refused, so it can't
// split the request or Host line.
TEST(HttpUrl, SplitsHostPortAndPath) {
    struct Case {
        const char* url;
        znHttpUrlResult result;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://host/a/b", ZNI_URL_OK, "host", 80, "a/b"},
        {"http://host", ZNI_URL_OK, "host", 80, ""},
        {"http://host//a", ZNI_URL_OK, "host", 80, "a"},
        {"http://h:8080/x", ZNI_URL_OK, "h", 8080, "x"},
        {"http://h:/x", ZNI_URL_OK, "h", 0, "x"},
        {"http://h:70000/", ZNI_URL_OK, "h", 65536, ""},
        {"http://h:99999999999999999999/", ZNI_URL_OK, "h", 65536, ""},
        {nullptr, ZNI_URL_NOT_HTTP, "", 0, ""},
        {"", ZNI_URL_NOT_HTTP, "", 0, ""},
        {"http:/", ZNI_URL_NOT_HTTP, "", 0, ""},
        {"https://x/", ZNI_URL_NOT_HTTP, "", 0, ""},
        {"HTTP://x/", ZNI_URL_NOT_HTTP, "", 0, ""},
        {"http://evil\rX: y/", ZNI_URL_CONTROL, "", 0, ""},
        {"http://h/a\r\nX: y", ZNI_URL_CONTROL, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url ? c.url : "(null)");
        znHttpUrl url;
        ASSERT_EQ(ZNI_HttpSplitUrl(c.url, &url), c.result);
        // Fields are checked only for URLs that split.
        if (c.result != ZNI_URL_OK) continue;
        EXPECT_STREQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_STREQ(url.path, c.path);
    }
}

// Up to 511 characters each for host and path fit. One more is refused with ZNI_URL_TOO_LONG
// rather than silently shortened.
TEST(HttpUrl, PartsLongerThan511AreRefusedNotCut) {
    std::string host511(511, 'h'), path511(511, 'p');
    znHttpUrl url;
    EXPECT_EQ(ZNI_HttpSplitUrl(("http://" + host511 + "/" + path511).c_str(), &url), ZNI_URL_OK);
    EXPECT_EQ(strlen(url.host), 511u);
    EXPECT_EQ(strlen(url.path), 511u);
    EXPECT_EQ(ZNI_HttpSplitUrl(("http://" + host511 + "h/").c_str(), &url), ZNI_URL_TOO_LONG);
    EXPECT_EQ(ZNI_HttpSplitUrl(("http://h/" + path511 + "p").c_str(), &url), ZNI_URL_TOO_LONG);
}

TEST(HttpUrl, GetUrlHostIsSafeForShortTexts) {
    struct Case {
        const char* url;
        const char* host;  // null: no text
    } cases[] = {
        {"http://host:8080/a/b", "host"},
        {"http://host", "host"},
        {"http://", ""},
        {"http:/", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char* host = GetUrlHost(c.url);
        if (c.host) {
            ASSERT_NE(host, nullptr);
            EXPECT_STREQ(host, c.host);
        } else {
            EXPECT_EQ(host, nullptr);
        }
        free(host);
    }
}

// The end is the offset just past the blank line: 17 + 2 = 19 for CRLF, 17 with bare LF, and 20
// when the blank line is "\r\r\n". 0 means no end yet, including for empty input.
TEST(HttpHeader, EndIsTheFirstLineOfOnlyCarriageReturns) {
    struct Case {
        std::string bytes;
        int end;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nbody", 19},
        {"HTTP/1.0 200 OK\n\nbody", 17},
        {"HTTP/1.0 200 OK\r\nA: b\r\n\r\n", 25},
        {"HTTP/1.0 200 OK\r\n\r\r\n", 20},
        {"\r\n", 2},
        {"HTTP/1.0 200 OK\r\n", 0},
        {"HTTP/1.0 200 OK\r\nA: b\r\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ScanAll(c.bytes), c.end);
    }
}

TEST(HttpHeader, ScanResumesAcrossPieces) {
    std::string s = "HTTP/1.0 200 OK\r\nX: y\r\n\r\nrest";
    for (size_t piece = 1; piece <= 5; ++piece) {
        // The scan state carries over between calls, so each call with a longer prefix resumes.
        // The end must be 25 whatever the piece size.
        znHttpHeaderScan scan{0, true};
        int end = 0;
        for (size_t have = piece; end == 0 && have <= s.size(); have += piece) {
            end = ZNI_HttpScanHeader(&scan, s.data(), (int)have);
        }
        EXPECT_EQ(end, 25) << "piece " << piece;
    }
}

// Only the first line counts. It needs "HTTP/" with a digit-dot-digit version, one space, and
// exactly three digits, followed by nothing or a further character. Lowercase, an extra space, a
// four-digit code or a cut-off code all give -1.
TEST(HttpHeader, StatusComesFromTheStatusLineOnly) {
    struct Case {
        const char* header;
        int status;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n", 200},
        {"HTTP/1.1 200\r\n\r\n", 200},
        {"HTTP/1.0 200", 200},
        {"HTTP/1.0 404 Not Found\r\nX-Note: is 200 ok\r\n\r\n", 404},
        {"HTTP/1.0 2000 OK\r\n\r\n", -1},
        {"HTTP/1.0  200 OK\r\n\r\n", -1},
        {"HTTP/10 200 OK\r\n\r\n", -1},
        {"http/1.0 200 OK\r\n\r\n", -1},
        {"X-Status: HTTP/1.0 200 OK\r\n\r\n", -1},
        {"HTTP/1.0 20", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(ZNI_HttpStatusCode(c.header, (int)strlen(c.header)), c.status);
    }
}

// Names match case-insensitively only at a line start, so Content-Location and X-Location don't
// match Location. Spaces around the value are trimmed.
TEST(HttpHeader, FieldsMatchOnlyAtLineStartIgnoringCase) {
    std::string h =
        "HTTP/1.0 302 Found\r\nContent-Location: http://wrong/\r\nX-Location: no\r\n"
        "location:   http://right/x  \r\ncontent-length:12\r\n\r\n";
    const char* v = nullptr;
    int n = 0;
    ASSERT_TRUE(ZNI_HttpFindField(h.data(), (int)h.size(), "Location", &v, &n));
    EXPECT_EQ(std::string(v, n), "http://right/x");
    ASSERT_TRUE(ZNI_HttpFindField(h.data(), (int)h.size(), "Content-Length", &v, &n));
    EXPECT_EQ(std::string(v, n), "12");
    EXPECT_FALSE(ZNI_HttpFindField(h.data(), (int)h.size(), "Transfer-Encoding", &v, &n));
    // The status line is never a field, and a name needs its colon right behind it.
    std::string odd = "Location: x\r\nLocation : y\r\n\r\n";
    EXPECT_FALSE(ZNI_HttpFindField(odd.data(), (int)odd.size(), "Location", &v, &n));
}

// Leading digits only are read, and parsing stops at the first non-digit. Empty or negative text
// gives 0, and huge values saturate at INT64_MAX / 2.
TEST(HttpHeader, ContentLengthSaturatesInsteadOfOverflowing) {
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"0", 0},
        {"10", 10},
        {"2147483647", 2147483647},
        {"12abc", 12},
        {"", 0},
        {"-5", 0},
        {"99999999999999999999999999", INT64_MAX / 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZNI_HttpParseLength(c.text, (int)strlen(c.text)), c.value) << c.text;
    }
}

// A 200 reads its body when Content-Length is at most the limit (1000 passes, 1001 doesn't);
// method 3 never does. Chunked encoding is refused, while Identity in any case is read. Every
// other status is NOT_OK, except 302 or 307 with a real Location header; Content-Location doesn't
// count and 304 never redirects.
TEST(HttpHeader, VerdictTable) {
    struct Case {
        const char* header;
        int method;
        znHttpVerdict verdict;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n", 2, ZNI_HTTP_READ_BODY},
        {"HTTP/1.0 200 OK\r\nContent-Location: http://elsewhere/\r\n\r\n", 2, ZNI_HTTP_READ_BODY},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n", 3, ZNI_HTTP_NO_BODY},
        {"HTTP/1.0 200 OK\r\nContent-Length: 1001\r\n\r\n", 2, ZNI_HTTP_TOO_LARGE},
        {"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n", 2, ZNI_HTTP_READ_BODY},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 1, ZNI_HTTP_TOO_LARGE},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 2, ZNI_HTTP_ENCODED},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Identity\r\n\r\n", 2, ZNI_HTTP_READ_BODY},
        {"HTTP/1.0 404 Not Found\r\n\r\n", 2, ZNI_HTTP_NOT_OK},
        {"HTTP/1.0 404 Not Found\r\nX: a 200 b\r\n\r\n", 2, ZNI_HTTP_NOT_OK},
        {"HTTP/1.0 204 No Content\r\n\r\n", 2, ZNI_HTTP_NOT_OK},
        {"HTTP/1.0 302 Found\r\nLocation: http://x/\r\n\r\n", 2, ZNI_HTTP_REDIRECT},
        {"HTTP/1.0 307 Moved\r\nlocation: http://x/\r\n\r\n", 1, ZNI_HTTP_REDIRECT},
        {"HTTP/1.0 302 Found\r\nContent-Location: http://x/\r\n\r\n", 2, ZNI_HTTP_NOT_OK},
        {"HTTP/1.0 304 Not Modified\r\nLocation: http://x/\r\n\r\n", 2, ZNI_HTTP_NOT_OK},
        {"garbage\r\n\r\n", 2, ZNI_HTTP_NOT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(Judge(c.header, c.method), c.verdict);
    }
}

// Only the value of the first line whose name is Host, in any case, with the colon right after it,
// is replaced. The spaces before the value, later Host lines, X-Host and Hostname stay as they
// are. LF-only and unterminated blocks work too.
TEST(HttpRequestBlock, RewriteTouchesOnlyTheHostValue) {
    struct Case {
        std::string block;
        std::string expected;
    } cases[] = {
        {"Accept-Language: en-us\r\nHost: a\r\nX-Mirror: a.a\r\n\r\n",
         "Accept-Language: en-us\r\nHost: newhost\r\nX-Mirror: a.a\r\n\r\n"},
        {"host:a\r\nHost: b\r\n\r\n", "host:newhost\r\nHost: b\r\n\r\n"},
        {"X-Host: a\r\nHostname: a\r\n\r\n", "X-Host: a\r\nHostname: a\r\n\r\n"},
        {"Accept: */*\nHost:   a\n\n", "Accept: */*\nHost:   newhost\n\n"},
        {"Host: a", "Host: newhost"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(ZNI_HttpRewriteHost(c.block.data(), (int)c.block.size(), "newhost"), c.expected);
    }
}

TEST(HttpRequestBlock, RewriteReadsNoFurtherThanTheGivenLength) {
    // A raw block need not be terminated: only the first length bytes exist.
    const char block[] = {'H', 'o', 's', 't', ':', ' ', 'a', '\r', '\n'};
    // An exact nine-byte heap block means any read past the length falls outside the allocation,
    // where address checking tools report it.
    char* copy = static_cast<char*>(malloc(sizeof block));
    memcpy(copy, block, sizeof block);
    EXPECT_EQ(ZNI_HttpRewriteHost(copy, (int)sizeof block, "b"), "Host: b\r\n");
    free(copy);
}
