// Starts the dialog program with an argument vector (never a shell), standard input from
// /dev/null and standard output through a close-on-exec pipe, and waits for it. It is forked and
// exec'd rather than spawned: between the two the child takes what a box process has
// (win32_signal_internal.h), a parent-death signal, which survives the exec, and its pid in the
// page the quit signals read. So a quit signal closes the dialog, which answers cancelled, and no
// dialog outlives the game, SIGKILL included.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "sys/win32/win32_dialog_internal.h"
#include "sys/win32/win32_signal_internal.h"
#include "sys/win32/win32_window.h"

namespace {

constexpr size_t kMaxOutput = 4096;

// In the forked child: only calls that are safe after a fork of a threaded process.
[[noreturn]] void ExecDialog(char* const* argv, int output) {
    if (output == STDOUT_FILENO)
        fcntl(output, F_SETFD, 0);
    else
        dup2(output, STDOUT_FILENO);
    close(STDIN_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    if (null > STDIN_FILENO) dup2(null, STDIN_FILENO);
    execvp(argv[0], argv);
    _exit(127);
}

}  // namespace

std::optional<std::string> Win32_RunDialogProgram(const std::vector<std::string>& arguments) {
    const std::string& program = Win32_Dialogs().program;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    // No dialog after a quit signal: the game is ending.
    if (!Win32_BeginBoxProcess()) {
        close(out[0]);
        close(out[1]);
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid == 0) ExecDialog(argv.data(), out[1]);
    close(out[1]);

    std::string output;
    bool too_long = false;
    char chunk[1024];
    while (pid > 0) {
        ssize_t n = read(out[0], chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Keep draining past the limit, so the program never blocks on a full pipe.
        if (output.size() + (size_t)n > kMaxOutput) too_long = true;
        if (!too_long) output.append(chunk, (size_t)n);
    }
    close(out[0]);
    int status = 0;
    pid_t waited = -1;
    while (pid > 0 && (waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    Win32_EndBoxProcess();
    if (waited != pid || Win32_QuitSignalled() || too_long || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}
