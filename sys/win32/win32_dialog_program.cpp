// Starts the dialog program with posix_spawnp and an argument vector (never a shell), standard
// input from /dev/null and standard output through a close-on-exec pipe, and waits for it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "sys/win32/win32_dialog_internal.h"

extern char** environ;

namespace {

constexpr size_t kMaxOutput = 4096;

}  // namespace

std::optional<std::string> Win32_RunDialogProgram(const std::vector<std::string>& arguments) {
    const std::string& program = Win32_Dialogs().program;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }

    std::string output;
    bool too_long = false;
    char chunk[1024];
    for (;;) {
        ssize_t n = read(out[0], chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Keep draining past the limit, so the program never blocks on a full pipe.
        if (output.size() + (size_t)n > kMaxOutput) too_long = true;
        if (!too_long) output.append(chunk, (size_t)n);
    }
    close(out[0]);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid || too_long || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}
