// End to end: zanthrun runs the test program, whose http verb makes a GET through the engine
// table against the loopback server.
#include <gtest/gtest.h>

#include <string>

#include "tests/http/http_server.h"

#ifdef ZN_ZANTHRUN
#include "tests/fixtures/run_zanthrun.h"

TEST(HttpRun, ProgramGetsTheBodyThroughTheEngineTable) {
    TestHttpServer server({Script({Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello")})});
    zntest::RunResult run = zntest::RunZanthrun(
        ZN_ZANTHRUN, ZN_PROGRAM_GOOD, "width=320;height=240;windowed=1;quit_at=2;http=" + server.Url("/e2e"));
    std::string all;
    for (const std::string& line : run.trace) all += line + "\n";
    EXPECT_EQ(run.exit_code, 0) << all;
    EXPECT_NE(all.find("http result=200 size=5 body=hello\n"), std::string::npos) << all;
    EXPECT_EQ(server.Request(0).rfind("GET /e2e HTTP/1.0\r\n", 0), 0u);
}
#endif
