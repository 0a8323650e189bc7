// The dialog program as a real process: a fake zenity on a temporary PATH records its
// argument vector and prints a scripted answer with a scripted exit code. The headless rule is
// switched off through the dialog test control. Each case runs in its own process (CTest).
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "sys/win32/win32_window.h"
#include "tests/platform/extension_fixture.h"

using namespace zntest;

namespace {

// Fixture for running a real dialog program. Each test gets a temporary bin folder holding a shell
// script named zenity, placed first on PATH. The script appends each argument on its own line to
// args.txt, then a run-end mark. It then prints answer.txt and exits with the number in exit.txt.
// A test scripts the reply with Answer and reads back every argument vector with Runs.
class DialogProgram : public ExtensionTest {
   protected:
    // Restores PATH after the test, since SetUp overwrites it.
    EnvGuard path_guard{"PATH"};
    std::string bin, args_file, answer_file, exit_file;

    void SetUp() override {
        ExtensionTest::SetUp();
        bin = tmp.path + "/bin";
        MakeDirs(bin);
        args_file = tmp.path + "/args.txt";
        answer_file = tmp.path + "/answer.txt";
        exit_file = tmp.path + "/exit.txt";
        // One line per argument, then a closing mark per run.
        std::ofstream(bin + "/zenity") << "#!/bin/sh\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                       << args_file << "'; done\n"
                                       << "echo '--run-end--' >> '" << args_file << "'\n"
                                       << "cat '" << answer_file << "'\n"
                                       << "exit $(cat '" << exit_file << "')\n";
        // The script needs execute bits, or the PATH lookup cannot start it as zenity.
        chmod((bin + "/zenity").c_str(), 0755);
        // The temporary bin goes first, so the lookup finds the script before any installed
        // program of that name. When PATH was unset, the fallback keeps the script's cat
        // reachable.
        setenv("PATH", (bin + ":" + (path_guard.old ? *path_guard.old : "/usr/bin:/bin")).c_str(), 1);
        // Without this, dialogs are cancelled and no program starts, because the tests run
        // headless; MissingProgramOrHeadlessIsCancel shows that case.
        Win32Test_DialogsNotHeadless(true);
        // Creates the answer and exit files before any run, so the script reads empty output and
        // exit 0 rather than missing files.
        Answer("", 0);
    }

    // Both files are truncated and rewritten, so each run reads only the reply scripted last.
    void Answer(const std::string& output, int exit_code) {
        std::ofstream(answer_file) << output;
        std::ofstream(exit_file) << exit_code;
    }

    // The argument vector of each run so far.
    std::vector<std::vector<std::string>> Runs() {
        // Starts with one open vector; each run-end mark opens the next one. Lines a, mark, b,
        // mark give {a},{b},{}, and the trailing empty one is dropped below. With no args file the
        // result is empty.
        std::vector<std::vector<std::string>> runs(1);
        std::ifstream in(args_file);
        for (std::string line; std::getline(in, line);) {
            if (line == "--run-end--")
                runs.emplace_back();
            else
                runs.back().push_back(line);
        }
        runs.pop_back();
        return runs;
    }
};

}  // namespace

// Cases share one args file, so after the k-th case Runs() must hold exactly k vectors, the last
// being that case's arguments.
TEST_F(DialogProgram, ArgumentVectorsAndAnswers) {
    using Args = std::vector<std::string>;
    // Each name is followed by its pattern, with NUL separators. The expected arguments show '|'
    // in a name becoming a space and ';' between patterns becoming a space: "All|Files" and
    // "*.png;*.jpg" give "All Files | *.*" and "*.png *.jpg".
    const char filter[] = "Images\0*.png;*.jpg\0All|Files\0*.*\0";
    struct Case {
        const char* name;
        const char* argument;
        std::string output;
        int exit_code;
        Args args;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"OpenFileDialog", filter, res + "/data/x.png\n", 0,
         Args{"--file-selection", "--file-filter=Images | *.png *.jpg", "--file-filter=All Files | *.*"},
         "res://data/x.png"},
        {"SaveFileDialog", filter, tmp.path + "/o/s.dat\n", 0,
         Args{"--file-selection", "--save", "--file-filter=Images | *.png *.jpg",
              "--file-filter=All Files | *.*"},
         tmp.path + "/o/s.dat"},
        {"EditValue", "-x", "-y\n", 0,
         Args{"--entry", "--title=EditValue", "--text=Edit Value", "--entry-text=-x", "--ok-label=OK",
              "--cancel-label=Cancel"},
         "-y"},
        {"EditValueQuote", "\"$(id);", "\\\"$(id);\n", 0,
         Args{"--entry", "--title=EditValueQuote", "--text=Edit Value", "--entry-text=\\\"$(id);",
              "--ok-label=OK", "--cancel-label=Cancel"},
         "\\\"$(id);"},
        {"EditValue", "a", "typed\n", 1,
         Args{"--entry", "--title=EditValue", "--text=Edit Value", "--entry-text=a", "--ok-label=OK",
              "--cancel-label=Cancel"},
         "<null>"},
        {"OpenFileDialog", filter, std::string(5000, 'p') + "\n", 0,
         Args{"--file-selection", "--file-filter=Images | *.png *.jpg", "--file-filter=All Files | *.*"},
         "<null>"},
    };
    size_t run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " exit " + std::to_string(c.exit_code));
        Answer(c.output, c.exit_code);
        EXPECT_EQ(Ask(c.name, c.argument), c.answer);
        std::vector<std::vector<std::string>> runs = Runs();
        // Exactly one more run per call proves the program started once for each dialog.
        ASSERT_EQ(runs.size(), ++run);
        EXPECT_EQ(runs.back(), c.args);
    }
}

TEST_F(DialogProgram, MissingProgramOrHeadlessIsCancel) {
    Answer("x\n", 0);
    // Pointing at a path with no program makes both kinds of dialog answer null.
    Win32Test_SetDialogProgram(bin + "/no-such-zenity");
    EXPECT_EQ(Ask("EditValue", "a"), "<null>");
    EXPECT_EQ(Ask("OpenFileDialog", "All\0*.*\0"), "<null>");

    Win32Test_SetDialogProgram("zenity");
    // With the headless rule back on, even an existing zenity is not started.
    Win32Test_DialogsNotHeadless(false);  // the tests' offscreen driver is headless
    EXPECT_EQ(Ask("EditValue", "a"), "<null>");
    // Neither the missing program nor the headless call ran the script.
    EXPECT_TRUE(Runs().empty());
}

// The game is ending: no dialog program starts after a quit signal, and every dialog is cancelled.
TEST_F(DialogProgram, NoDialogStartsAfterAQuitSignal) {
    Answer("x\n", 0);
    // Handlers go in first, so the raised SIGTERM is taken by them instead of ending the test
    // process.
    Win32_InstallSignalHandlers();
    raise(SIGTERM);
    EXPECT_EQ(Ask("EditValue", "a"), "<null>");
    EXPECT_EQ(Ask("OpenFileDialog", "All\0*.*\0"), "<null>");
    EXPECT_TRUE(Runs().empty());
}
