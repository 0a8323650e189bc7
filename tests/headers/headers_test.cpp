// Loads the plain-C program library the way the engine does (by export name), hands it a fake
// engine table and checks what crosses the boundary: the program table, events by value in
// both directions, variadic entries, a record passed by value and the shader table in slot 135.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/log_recorder.h"
#include "zanth.h"

namespace {

// What the fake entries saw; entries are plain functions, so this is file state.
struct Seen {
    // Log lines and their levels as the recorder fixture stores them; SetUp hands both vectors to
    // RecordLogAndPopups, so each recorded log call adds one entry to each vector.
    std::vector<std::string> logs;
    std::vector<int> levels;
    std::string shader_name;
    // Pointers here are compared, not read: the fakes hand out addresses of the file-level chars
    // below, so a match proves the program passed back exactly what it was given.
    znShader* shader_set = nullptr;
    int parameter_index = -1;
    float parameter_value = 0.0f;
    int texture_stage = -1;
    void* texture = nullptr;
    // Whole copy of the block the program passed by value, so the test can check bytes the program
    // never set, such as reserved[0].
    znParameters reinit{};
    std::string text;
    float text_x = 0.0f;
    float text_y = 0.0f;
};
// Replaced by a fresh Seen in every SetUp, since the plain-function fakes write here and would
// otherwise carry values from one test into the next.
Seen seen;
char shader_record;
char texture_object;
znBitmap normals;
// FakeGetPath returns this buffer, so each call overwrites the previous path; Render reads it at
// once as an argument of the same Log call.
char path_buffer[260];

// Output past 511 characters is cut off, and vsnprintf zero-terminates within the buffer, so the
// returned string is always complete up to that point.
std::string FormatV(const char* format, va_list args) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

const char* FakeGetPath(int root, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string rest = FormatV(format, args);
    va_end(args);
    std::snprintf(path_buffer, sizeof path_buffer, "%s%s", root == ZN_ROOT_USER ? "user://" : "?://",
                  rest.c_str());
    return path_buffer;
}

// Returns a fixed width of 42 so Render's next log line shows the float crossed back to the
// program, printed as "width 42.0".
float FakeDrawText(znFont*, float x, float y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    seen.text = FormatV(format, args);
    va_end(args);
    seen.text_x = x;
    seen.text_y = y;
    return 42.0f;
}

// Receiving the block by value checks that the C caller and the C++ fake agree on how the struct
// is passed, size and reserved bytes included.
bool FakeReinitialize(znParameters parameters) {
    seen.reinit = parameters;
    return true;
}

znBitmap* FakeGetBitmap(const char*) {
    return &normals;
}

znShader* FakeGetShader(const char* name) {
    seen.shader_name = name;
    return reinterpret_cast<znShader*>(&shader_record);
}
void FakeSetShader(znShader* shader) {
    seen.shader_set = shader;
}
// Reads only the first float behind the pointer; Init passes the address of the third light
// component, whose value is 1.0.
void FakeSetShaderParameter(znShader*, int index, const float* value) {
    seen.parameter_index = index;
    seen.parameter_value = *value;
}
void FakeSetShaderTexture(int stage, void* texture) {
    seen.texture_stage = stage;
    seen.texture = texture;
}

using MakeEventsFunction = void (*)(znEvent out[3], znBitmap* target);

class Headers : public ::testing::Test {
   protected:
    void SetUp() override {
        seen = Seen{};
        // Width 64 and hw.loaded are exactly what Init checks before binding the texture; with
        // other values Init returns false early.
        normals = znBitmap{};
        normals.width = 64;
        normals.hw.loaded = 1;
        normals.hw.texture = &texture_object;

        shaders_.GetShader = FakeGetShader;
        shaders_.SetShader = FakeSetShader;
        shaders_.SetShaderParameter = FakeSetShaderParameter;
        shaders_.SetShaderTexture = FakeSetShaderTexture;
        // Installs the recording log entries on the fake table; the entries the program calls
        // directly are assigned one by one below.
        zntest::RecordLogAndPopups(&engine_, {&seen.logs, &seen.levels, nullptr, ZN_POPUP_SHOWN});
        engine_.GetPath = FakeGetPath;
        engine_.DrawText = FakeDrawText;
        engine_.ReinitializeWithParameters = FakeReinitialize;
        engine_.GetBitmap = FakeGetBitmap;
        engine_.ShaderInterface = &shaders_;

        // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than
        // mid-test; RTLD_LOCAL keeps the library's symbols out of lookups made for later loads.
        library_ = dlopen(ZN_HEADERS_PROGRAM_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto bind =
            reinterpret_cast<znGetProgramInterfaceFunction>(dlsym(library_, ZN_GET_PROGRAM_INTERFACE_NAME));
        ASSERT_NE(bind, nullptr);
        // Found by plain name because the library marks this function ZN_VISIBLE.
        make_events_ = reinterpret_cast<MakeEventsFunction>(dlsym(library_, "program_c_make_events"));
        ASSERT_NE(make_events_, nullptr);
        // The library keeps a pointer to program_, not a copy, so the engine pointer set on the
        // next line is the one its callbacks read later.
        ASSERT_TRUE(bind(&program_, ZN_INTERFACE_VERSION));
        // Set after binding because ZN_GetProgramInterface never writes engine; doing it before
        // would work too, but Init must not run until it is set.
        program_.engine = &engine_;
    }

    void TearDown() override {
        if (library_ != nullptr) {
            // Skipped when dlopen failed, since SetUp's ASSERT then returns early with library_
            // still null.
            dlclose(library_);
        }
    }

    znInterface engine_{};
    znShaderInterface shaders_{};
    znProgram program_{};
    void* library_ = nullptr;
    MakeEventsFunction make_events_ = nullptr;
};

TEST_F(Headers, ProgramLibraryExportsOnlyWhatIsMarked) {
    EXPECT_EQ(dlsym(library_, ZN_GET_INTERFACE_NAME), nullptr);  // not defined by this program
    EXPECT_EQ(dlsym(library_, "Init"), nullptr);                 // file-local
    auto bind =
        reinterpret_cast<znGetProgramInterfaceFunction>(dlsym(library_, ZN_GET_PROGRAM_INTERFACE_NAME));
    znProgram other{};
    // A mismatched version is refused before anything is written, so interface_version keeps the
    // zero it was initialised with.
    EXPECT_FALSE(bind(&other, ZN_INTERFACE_VERSION - 1));
    EXPECT_EQ(other.interface_version, 0u);
}

TEST_F(Headers, ProgramFillsItsTable) {
    EXPECT_EQ(program_.interface_version, 1244u);
    EXPECT_STREQ(program_.id, "c-program");
    EXPECT_STREQ(program_.title, "C Program");
    EXPECT_STREQ(program_.version, "1.0.0");
    EXPECT_STREQ(program_.developer_name, "Zanth");
    EXPECT_EQ(program_.parameters.width, 800);
    EXPECT_EQ(program_.parameters.height, 600);
    EXPECT_EQ(program_.parameters.windowed, 1);
    EXPECT_EQ(program_.parameters.reference_width, 400);
    EXPECT_EQ(program_.parameters.reference_height, 300);
    EXPECT_NE(program_.Init, nullptr);
    // The program never assigns Exit; it reads null only because program_ is zero-initialised.
    EXPECT_EQ(program_.Exit, nullptr);
    EXPECT_NE(program_.Update, nullptr);
    EXPECT_NE(program_.Render, nullptr);
    EXPECT_NE(program_.Event, nullptr);
}

TEST_F(Headers, CallbacksReachTheEngineThroughTheTable) {
    ASSERT_TRUE(program_.Init());
    EXPECT_EQ(seen.shader_name, "!DOT3_DIRECTIONAL");
    EXPECT_EQ(seen.shader_set, reinterpret_cast<znShader*>(&shader_record));
    EXPECT_EQ(seen.parameter_index, 2);
    EXPECT_EQ(seen.parameter_value, 1.0f);
    EXPECT_EQ(seen.texture_stage, 1);
    EXPECT_EQ(seen.texture, &texture_object);
    ASSERT_EQ(seen.logs.size(), 1u);
    // The percent sign comes from '%' passed through %c after the 100.
    EXPECT_EQ(seen.logs[0], "Init C Program v1.0.0: 100%\n");
    EXPECT_EQ(seen.levels[0], ZN_LOG_WARNING);

    // The parameter block travels by value, reserved bytes included.
    program_.parameters.reserved[0] = 0x11;
    // 0.25 s times 1000 gives width 250; height and reference sizes arrive unchanged from the
    // table, and reserved[63] is written by Update itself.
    program_.Update(0.25f);
    EXPECT_EQ(seen.reinit.width, 250);
    EXPECT_EQ(seen.reinit.height, 600);
    EXPECT_EQ(seen.reinit.reference_height, 300);
    EXPECT_EQ(seen.reinit.reserved[0], 0x11);
    EXPECT_EQ(seen.reinit.reserved[63], 0x5a);

    program_.Render(0.5f);
    // 0.5 is printed with %.1f, then ZN_KEY_TABLE_SIZE as unsigned, so the expected 2048 also pins
    // that constant.
    EXPECT_EQ(seen.text, "0.5 s, 2048 keys");
    EXPECT_EQ(seen.text_x, 1.5f);
    EXPECT_EQ(seen.text_y, 2.5f);
    ASSERT_EQ(seen.logs.size(), 2u);
    EXPECT_EQ(seen.logs[1], "width 42.0, user://save-3.dat\n");
}

// Zeroing the whole event before setting type makes every field a case leaves alone read 0, which
// the "zero 0" and "from 0,0" expectations rely on.
znEvent MakeEvent(uint32_t type) {
    znEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

TEST_F(Headers, ProgramReadsEventsByFieldName) {
    char command[] = "SHOW fps";
    char network[] = "FACEBOOK";
    char kind[] = "LOGIN";
    char result[] = "{\"ok\":1}";
    char path[] = "/tmp/a b.png";
    char position[] = "10,20";

    struct Case {
        znEvent event;
        const char* logged;  // null: the program answers without logging
        int answer;          // checked when nothing is logged
    };
    std::vector<Case> cases;

    znEvent e = MakeEvent(ZN_EVENT_CHARACTER);
    // 0xA7 must be logged as 167, which checks that the character field is read as unsigned.
    e.ch.character = 0xA7;
    cases.push_back({e, "char 167", 0});

    e = MakeEvent(ZN_EVENT_POINTER_DOWN);
    e.pointer.x = 100;
    e.pointer.y = -20;
    e.pointer.button = ZN_MOUSE_BUTTON_LEFT;
    e.pointer.prev_x = 90;
    e.pointer.prev_y = 10;
    cases.push_back({e, "pointer 6: 0 100,-20 button 510 wheel 0 from 90,10 zero 0", 0});

    e = MakeEvent(ZN_EVENT_MOUSE_WHEEL);
    // A negative index and wheel and a button of 0x7fff check that signed fields keep their sign
    // and that button holds that value whole.
    e.pointer.index = -1;
    e.pointer.wheel = -240;
    e.pointer.button = 0x7fff;
    cases.push_back({e, "pointer 4: -1 0,0 button 32767 wheel -240 from 0,0 zero 0", 0});

    e = MakeEvent(ZN_EVENT_CONSOLE_COMMAND);
    e.console.command = command;
    cases.push_back({e, "console SHOW fps", 0});

    e = MakeEvent(ZN_EVENT_KEY_DOWN);
    e.key.code = ZN_KEY_RETURN;
    cases.push_back({e, "key down 13", 0});

    e = MakeEvent(ZN_EVENT_DISPLAY_CHANGED);
    e.display.width = 65535;
    e.display.height = 768;
    cases.push_back({e, "display 65535x768", 0});

    e = MakeEvent(ZN_EVENT_SOCIAL);
    e.social.network = network;
    e.social.result_kind = kind;
    e.social.result_text = result;
    e.social.length = 8;
    cases.push_back({e, "social FACEBOOK LOGIN {\"ok\":1} 8", 0});

    e = MakeEvent(ZN_EVENT_MESSAGE);
    e.message.name = ZN_MESSAGE_FILE_DRAGGED;
    e.message.path = path;
    e.message.position = position;
    cases.push_back({e, "message FILE_DRAGGED /tmp/a b.png 10,20", 0});

    e = MakeEvent(ZN_EVENT_MESSAGE);
    e.message.name = ZN_MESSAGE_RESOLUTION_CHANGE;
    e.message.engine = &engine_;
    // The program answers this message without logging, by comparing event.message.engine with its
    // own engine: 7 on a match.
    cases.push_back({e, nullptr, 7});

    e = MakeEvent(ZN_EVENT_PARAMETER_CHECK);
    e.parameter_check.engine = &engine_;
    cases.push_back({e, nullptr, 1});

    cases.push_back({MakeEvent(ZN_EVENT_CLOSE), nullptr, ZN_EVENT_REFUSE_CLOSE});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.type);
        seen.logs.clear();
        int answer = program_.Event(c.event);
        if (c.logged == nullptr) {
            EXPECT_TRUE(seen.logs.empty());
            EXPECT_EQ(answer, c.answer);
        } else {
            ASSERT_EQ(seen.logs.size(), 1u);
            EXPECT_EQ(seen.logs[0], c.logged);
            // Event returns what Log returns, and the recorder is expected to give the formatted
            // length, so the answer equals the logged text's length.
            EXPECT_EQ(answer, static_cast<int>(std::strlen(c.logged)));
        }
    }
}

TEST_F(Headers, EventsBuiltInCReadBackByFieldName) {
    znBitmap target{};
    znEvent events[3];
    make_events_(events, &target);

    EXPECT_EQ(events[0].type, static_cast<uint32_t>(ZN_EVENT_MOUSE_WHEEL));
    EXPECT_EQ(events[0].pointer.index, 2);
    EXPECT_EQ(events[0].pointer.x, -5);
    // 70000 does not fit in 16 bits, so this checks that y is at least that wide in both
    // languages.
    EXPECT_EQ(events[0].pointer.y, 70000);
    EXPECT_EQ(events[0].pointer.button, 512);
    EXPECT_EQ(events[0].pointer.wheel, -120);
    EXPECT_EQ(events[0].pointer.prev_x, 11);
    EXPECT_EQ(events[0].pointer.prev_y, 12);
    // Never set by the program; it reads 0 because make_events zeroes all three events first.
    EXPECT_EQ(events[0].pointer.zero, 0);

    EXPECT_EQ(events[1].type, static_cast<uint32_t>(ZN_EVENT_RENDER_TARGET_LOST));
    EXPECT_EQ(events[1].render_target.bitmap, &target);

    EXPECT_EQ(events[2].type, static_cast<uint32_t>(ZN_EVENT_KEY_UP));
    // The key code that ZN_GAMEPAD(3, ZN_GAMEPAD_BUTTON_B) must give when built in C.
    EXPECT_EQ(events[2].key.code, 800 + 3 * 64 + 27);
}

}  // namespace
