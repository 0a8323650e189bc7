// zanthrun from a temporary game folder (zanthrun, prog.so, prog.xml, developer.xml) with the
// test program library: the configuration as the program sees it, and the runs that end early.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/data_docs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct RunResult {
    int exit_code = -1;
    std::string err;
    std::string trace;
};

class GameFolder : public ::testing::Test {
   protected:
    fs::path dir;

    void SetUp() override {
        char pattern[] = "/tmp/zn_data_run_XXXXXX";
        dir = mkdtemp(pattern);
        fs::copy_file(ZN_ZANTHRUN, dir / "zanthrun");
        fs::copy_file(ZN_PROGRAM_GOOD, dir / "prog.so");
        fs::create_directories(dir / "home");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the game headless; the program quits in its third Update.
    RunResult Run() {
        std::string trace = (dir / "trace.txt").string();
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "ZN_TEST_SCRIPT=quit_at=3", "ZN_TEST_TRACE=" + trace,
                                        "HOME=" + (dir / "home").string(),
                                        "XDG_DATA_HOME=" + (dir / "home").string(),
                                        // Exit codes and texts are checked here; the engine's own
                                        // shutdown tests own the leak checks of a whole run.
                                        "ASAN_OPTIONS=detect_leaks=0"};
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = (dir / "zanthrun").string();
        std::string err_path = (dir / "stderr.txt").string();
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        RunResult r;
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        r.err = ReadAll(err_path);
        r.trace = ReadAll(trace);
        return r;
    }

    void Prog(const std::string& app, const std::string& variants) {
        WriteAll(dir / "prog.xml", zntest::XmlHead() + "<array id=\"PARAMETERS\">\n<node id=\"APPLICATION\" " + app +
                                       "/>\n</array>\n<array id=\"VARIANTS\">\n" + variants + "</array>\n</root>\n");
    }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(GameFolder, NoBuildVariantEndsWith255) {
    Prog("name=\"Mac Only\"", "<node id=\"MAC\"/>\n");
    RunResult r = Run();
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(Has(r.err, "No build variant found for current platform id 'WINDOWS'.")) << r.err;
    EXPECT_FALSE(Has(r.err, "[MessageBox]")) << r.err;  // outside developer mode the popup is filtered

    WriteAll(dir / "developer.xml", zntest::XmlHead() +
                                        "<array id=\"PARAMETERS\">\n<node id=\"DEVELOPER\" developer_mode=\"1\"/>\n"
                                        "</array>\n</root>\n");
    r = Run();
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(Has(r.err, "[MessageBox] ZANTH Error: No build variant found for current platform id 'WINDOWS'.\n\n"
                           "Use force_variant"))
        << r.err;
}

TEST_F(GameFolder, MissingProgXmlShowsTheBoxAndRunsOn) {
    RunResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "Cannot find prog.xml. It should be located in res://.")) << r.err;
    EXPECT_TRUE(Has(r.trace, "bound identity id=zanth.test title=Zanth Test Program")) << r.trace;
}

TEST_F(GameFolder, ConfigurationReachesTheProgram) {
    Prog("program_id=\"my.game\" name=\"My Game\" developer=\"Me\" version=\"2.5\" fps_limit=\"-2\"",
         "<node id=\"WINDOWS/LARGE\"/>\n");
    RunResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Has(r.trace, "bound identity id=my.game title=My Game version=2.5 developer=Me")) << r.trace;
    EXPECT_TRUE(Has(r.trace, "frame_time_ms=8 ")) << r.trace;
    EXPECT_FALSE(Has(r.err, "[MessageBox]")) << r.err;
}

}  // namespace
