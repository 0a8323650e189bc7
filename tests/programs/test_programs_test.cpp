// The test program libraries through the program-library stand-in: which exports each variant
// has, what it fills in, its script and its trace. Also where LoadLibrary looks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sys/win32/win32_module.h"
#include "sys/win32/win32_module_testctl.h"
#include "zanth.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder and trace file, and undoes the library-path override
// and removes the folder when the test ends.
class ProgramLibrary : public ::testing::Test {
   protected:
    void SetUp() override {
        // The process id and the test name make the folder unique, so two runs or two tests never
        // share a trace file.
        folder =
            fs::temp_directory_path() / ("zn_programs_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        trace = (folder / "trace.txt").string();
        // The library writes its trace to the file named by ZN_TEST_TRACE, and Trace reads that
        // same file back.
        setenv("ZN_TEST_TRACE", trace.c_str(), 1);
        // Cleared so a script set by one test, as ScriptAndTrace does, cannot shape the library
        // loaded in the next.
        unsetenv("ZN_TEST_SCRIPT");
    }
    void TearDown() override {
        // Drops the path override so a later LoadLibrary call looks in its normal place again.
        Win32Test_SetLibraryPath(nullptr);
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(folder, ignored);
    }

    // Every variant is asked for by the same name, "prog.dll"; the path override decides which
    // file that name opens.
    HMODULE Load(const char* path) {
        Win32Test_SetLibraryPath(path);
        return LoadLibrary("prog.dll");
    }

    // Reads the whole trace file as one string; if the library has written nothing yet, the text
    // is empty.
    std::string Trace() {
        std::ifstream in(trace);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder;
    std::string trace;
};

// A minimal engine table for the callbacks the library makes.
int fake_time = 0;
// Counts FakeQuit calls over the whole process; ScriptAndTrace expects it to go from 0 to 1.
int quits = 0;
// Time moves only when FakeSleep adds to it, so the time the library sees pass is exactly the sum
// of its sleeps.
int FakeGetTime() {
    return fake_time;
}
void FakeSleep(int ms) {
    fake_time += ms;
}
void FakeQuit() {
    ++quits;
}
// The name and the last argument are ignored, and the address of fake_time serves as a non-null
// handle.
void* FakeCreateThread(const char*, znThreadFunction function, void* parameter, int) {
    function(parameter);  // runs to its end at once: the fake clock advances as it sleeps
    return &fake_time;
}

// Zero-initialised, so every callback other than these four stays null.
znInterface FakeEngine() {
    znInterface engine = {};
    engine.GetTime = FakeGetTime;
    engine.Sleep = FakeSleep;
    engine.Quit = FakeQuit;
    engine.CreateThread = FakeCreateThread;
    return engine;
}

}  // namespace

TEST_F(ProgramLibrary, VariantsHaveTheirExports) {
    struct Case {
        const char* path;
        bool program_interface;
        bool get_interface;
    };
    const Case cases[] = {
        {ZN_PROGRAM_GOOD, true, false},         {ZN_PROGRAM_1243, true, false},
        {ZN_PROGRAM_GETINTERFACE, false, true}, {ZN_PROGRAM_BOTH, true, true},
        {ZN_PROGRAM_FALSE, true, false},        {ZN_PROGRAM_NONE, false, false},
        {ZN_PROGRAM_NULL, false, true},
    };
    for (const Case& c : cases) {
        HMODULE module = Load(c.path);
        // ASSERT stops the whole test at the first variant that fails to load, since its handle
        // would be unusable below.
        ASSERT_NE(module, nullptr) << c.path;
        EXPECT_EQ(GetProcAddress(module, ZN_GET_PROGRAM_INTERFACE_NAME) != nullptr, c.program_interface)
            << c.path;
        EXPECT_EQ(GetProcAddress(module, ZN_GET_INTERFACE_NAME) != nullptr, c.get_interface) << c.path;
        // A symbol other than the two interface names resolves to null.
        EXPECT_EQ(GetProcAddress(module, "Fill"), nullptr);  // nothing else is visible
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST_F(ProgramLibrary, AnswersAndVersions) {
    znProgram table = {};
    // Loads a variant, calls its ZN_GetProgramInterface into a cleared table and frees the module;
    // clearing first keeps fields of the previous variant from passing a check.
    auto get_program = [&](const char* path) {
        HMODULE module = Load(path);
        auto fn = (znGetProgramInterfaceFunction)GetProcAddress(module, ZN_GET_PROGRAM_INTERFACE_NAME);
        table = {};
        // The caller always offers ZN_INTERFACE_VERSION; the 1243 variant still answers 1243 in
        // interface_version, and the FALSE variant refuses with false.
        bool ok = fn(&table, ZN_INTERFACE_VERSION);
        FreeLibrary(module);
        return ok;
    };
    EXPECT_TRUE(get_program(ZN_PROGRAM_GOOD));
    EXPECT_EQ(table.interface_version, 1244u);
    EXPECT_TRUE(get_program(ZN_PROGRAM_1243));
    EXPECT_EQ(table.interface_version, 1243u);
    EXPECT_FALSE(get_program(ZN_PROGRAM_FALSE));

    HMODULE null_module = Load(ZN_PROGRAM_NULL);
    auto get_null = (znGetInterfaceFunction)GetProcAddress(null_module, ZN_GET_INTERFACE_NAME);
    EXPECT_EQ(get_null(), nullptr);
    FreeLibrary(null_module);

    // This variant exports only ZN_GetInterface, which takes no arguments and hands back a table
    // of its own.
    HMODULE old_module = Load(ZN_PROGRAM_GETINTERFACE);
    auto get_old = (znGetInterfaceFunction)GetProcAddress(old_module, ZN_GET_INTERFACE_NAME);
    znProgram* own = get_old();
    ASSERT_NE(own, nullptr);
    // Read before FreeLibrary, since the pointer comes from the module being freed.
    EXPECT_EQ(own->interface_version, 1244u);
    FreeLibrary(old_module);

    // The trace file collects lines from every load in this test, so each check looks for one line
    // with find rather than comparing the whole text.
    const std::string text = Trace();
    EXPECT_NE(text.find("bind ZN_GetProgramInterface version=1244"), std::string::npos);
    // The newline right after the name checks that this bind line carries no version.
    EXPECT_NE(text.find("bind ZN_GetInterface\n"), std::string::npos);
}

TEST_F(ProgramLibrary, ScriptAndTrace) {
    // The size, windowed, single_instance, id and title keys fill the table; init=false makes Init
    // answer false, close=2 is the answer to a close event, quit_at=2 calls Quit on the second
    // Update, and threads with thread_ms start one worker that sleeps 30 ms.
    setenv("ZN_TEST_SCRIPT",
           "width=1024;height=768;windowed=0;single_instance=1;id=my.game;title=My Game;"
           "init=false;close=2;quit_at=2;threads=1;thread_ms=30",
           1);
    HMODULE module = Load(ZN_PROGRAM_GOOD);
    auto fn = (znGetProgramInterfaceFunction)GetProcAddress(module, ZN_GET_PROGRAM_INTERFACE_NAME);
    znProgram table = {};
    ASSERT_TRUE(fn(&table, ZN_INTERFACE_VERSION));
    EXPECT_EQ(table.parameters.width, 1024);
    EXPECT_EQ(table.parameters.height, 768);
    EXPECT_EQ(table.parameters.windowed, 0);
    EXPECT_EQ(table.parameters.single_instance, 1);
    EXPECT_STREQ(table.id, "my.game");
    EXPECT_STREQ(table.title, "My Game");

    znInterface engine = FakeEngine();
    char command_line[] = "--frames 3";
    // Set after the interface call and before the parameter check; the trace prints
    // frame_time_ms=8 on its bound parameters line, so the library reads the table at that event.
    table.engine = &engine;
    table.parameters.command_line = command_line;
    table.parameters.frame_time_ms = 8;

    znEvent check = {};
    check.type = ZN_EVENT_PARAMETER_CHECK;
    check.parameter_check.engine = &engine;
    EXPECT_EQ(table.Event(check), 0);
    // Init answers false as scripted, yet the trace below shows it still printed its state and ran
    // the worker through CreateThread.
    EXPECT_FALSE(table.Init());
    znEvent close = {};
    close.type = ZN_EVENT_CLOSE;
    EXPECT_EQ(table.Event(close), 2);
    table.Update(0.016f);
    EXPECT_EQ(quits, 0);
    // The first Update at 0.016 leaves quits at 0; this second one reaches quit_at=2 and calls
    // Quit once.
    table.Update(0.5f);
    EXPECT_EQ(quits, 1);
    table.Render(0.5f);
    // Exit reports workers_running=0 because FakeCreateThread already ran the worker to its end
    // inside Init.
    table.Exit();
    FreeLibrary(module);

    // Compared whole, so it fixes the order: bind, the parameter check, init with the worker
    // inside it, the close answer, both updates with quit after the second, render and exit;
    // locale prints as (null) since nothing set it.
    const std::string expected =
        "bind ZN_GetProgramInterface version=1244\n"
        "event 18 engine=table\n"
        "bound identity id=my.game title=My Game version=1.0.0 developer=Tavrik Test\n"
        "bound parameters width=1024 height=768 windowed=0 no_sound=0 single_instance=1 "
        "multi_touch=0 frame_time_ms=8 console_open=0 renderer_ready=0 developer_mode=0 "
        "quitting=0 ref_counted_resources=0 reference=0x0\n"
        "init identity id=my.game title=My Game version=1.0.0 developer=Tavrik Test\n"
        "init parameters width=1024 height=768 windowed=0 no_sound=0 single_instance=1 "
        "multi_touch=0 frame_time_ms=8 console_open=0 renderer_ready=0 developer_mode=0 "
        "quitting=0 ref_counted_resources=0 reference=0x0\n"
        "init command_line=\"--frames 3\" developer_mode=0 locale=(null)\n"
        "worker start\n"
        "worker end\n"
        "event 13 answer=2\n"
        "update 0.016\n"
        "update 0.500\n"
        "quit\n"
        "render 0.500\n"
        "exit workers_running=0\n";
    EXPECT_EQ(Trace(), expected);
    // The worker's sleeps add up to at least thread_ms=30 on the shared clock.
    EXPECT_GE(fake_time, 30);
}

TEST_F(ProgramLibrary, LoadsOnlyFromTheExecutableFolder) {
    // The test binary's folder holds no prog.so; one in the working folder and one on the
    // library path are never picked up.
    fs::copy_file(ZN_PROGRAM_GOOD, folder / "prog.so");
    fs::path old_cwd = fs::current_path();
    fs::current_path(folder);
    // LD_LIBRARY_PATH points at the folder holding prog.so, so a search of that path would find
    // it.
    setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
    EXPECT_EQ(LoadLibrary("prog.dll"), nullptr);
    EXPECT_EQ(LoadLibrary("prog.so"), nullptr);
    EXPECT_EQ(LoadLibrary("./prog.so"), nullptr);
    // Restores the working folder before TearDown removes the one it points at.
    fs::current_path(old_cwd);

    char path[4096];
    // With a null module GetModuleFileName answers the test binary's own path and a count above
    // zero.
    ASSERT_GT(GetModuleFileName(nullptr, path, sizeof(path)), 0u);
    EXPECT_EQ(fs::path(path).parent_path().string(), Win32_ExecutableFolder());
    EXPECT_EQ(fs::path(path).filename(), "test_programs");
    char small[4];
    // A 4-byte buffer gets the first 3 characters and a terminator, and the answer is that count,
    // 3.
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof(small)), 3u);
    EXPECT_EQ(std::string(small), std::string(path).substr(0, 3));
}

TEST_F(ProgramLibrary, FileThatDoesNotLoadCountsAsMissing) {
    fs::path bad = folder / "prog.so";
    // A file named like a library but holding text: loading it fails and a message starting
    // "LoadLibrary:" goes to stderr.
    std::ofstream(bad) << "not a library";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(bad.c_str()), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("LoadLibrary:"), std::string::npos);
    EXPECT_EQ(Load((folder / "missing.so").c_str()), nullptr);
    // Null handles are refused: GetProcAddress answers null and FreeLibrary answers false.
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}
