// Fixture of the extension-call tests: the file-system context (temporary res:// and user://,
// captured popups, the log on) with a bound program, a recording renderer and input whose
// CallExtension answers are scripted, engine-core hooks answering from test data, the fake
// clock at 2012-03-05 14:07:09 UTC, and every desktop stand-in under its test control.
// CTest runs each case in its own process; SetUp still resets what the cases change.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/core_console.h"
#include "core/core_state.h"
#include "core/core_test.h"
#include "input/input_imp.h"
#include "platform/platform.h"
#include "render/render_imp.h"
#include "render/render_start.h"
#include "sys/win32/win32_clipboard_testctl.h"
#include "sys/win32/win32_dialog_testctl.h"
#include "sys/win32/win32_locale_testctl.h"
#include "sys/win32/win32_shell_testctl.h"
#include "sys/win32/win32_window.h"
#include "tests/fs/vfs_fixture.h"

namespace zntest {

// Every CallExtension that reached the renderer or an input, as "who name|argument".
inline std::vector<std::string>& ExtensionCalls() {
    // Function-local static shared by the renderer and both inputs; ExtensionTest::SetUp clears it
    // so each test sees only its own calls.
    static std::vector<std::string> calls;
    return calls;
}

// Renderer that draws nothing and succeeds at every setup step. Its resolution list and texture
// size feed the Renderer rows. CallExtension records each call and answers from answers, or null
// when the name has no entry.
class ScriptedRenderer final : public RendererImplementation {
   public:
    std::map<std::string, std::string> answers;  // by name
    // The answer expected from the Renderer SupportedResolutions row.
    std::string resolutions = "640x480,1920x1080";
    // The answer expected from the MaximumTextureSize row.
    int32_t max_texture = 4096;

    bool IsAvailable() override { return true; }
    const char* GetName() override { return "Scripted"; }
    int32_t GetMaxTextureSize() override { return max_texture; }
    const char* GetResolutionList() override { return resolutions.c_str(); }
    bool IsResolutionSupported(int32_t, int32_t) override { return true; }
    int UsesBGRPixelOrder() override { return 1; }
    bool Initialize(znInterface*, znCoreState*, znParameters*) override { return true; }
    void Shutdown() override {}
    void SetActive(bool) override {}
    bool SetRenderTarget(znBitmap*) override { return true; }
    bool CreateRenderTargetTexture(znBitmap*) override { return true; }
    bool UploadBitmap(znBitmap*) override { return true; }
    void FreeBitmapTexture(znBitmapHardwareData*) override {}
    void BeginFrame(int32_t) override {}
    void EndFrame() override {}
    void Clear(float, float, float) override {}
    void SetWorldTransform(const float[16]) override {}
    void SetProjectionTransform(const float[16]) override {}
    bool SetClipRect(int32_t, int32_t, int32_t, int32_t) override { return true; }
    void ResetClipRect() override {}
    void SetBlendMode(int32_t) override {}
    void SetTextureFilter(int32_t) override {}
    void DrawLine(const znVertex*, const znVertex*) override {}
    void DrawIndexedTriangles(const znVertex*, int32_t, const uint16_t*, int32_t) override {}
    void SetDepthTest(bool) override {}
    void SetDepthWrite(bool) override {}
    void SetCullMode(int32_t) override {}
    void SetTexture(int32_t, void*) override {}
    const char* CallExtension(const char* name, const char* arg) override {
        // A null argument is recorded as "<null>", so the record tells it apart from an empty one.
        ExtensionCalls().push_back(std::string("renderer ") + name + "|" + (arg ? arg : "<null>"));
        auto it = answers.find(name);
        return it == answers.end() ? nullptr : it->second.c_str();
    }
};

// Input that records calls under its label, so tests can see which of the two inputs was asked and
// in what order.
class ScriptedInput final : public InputImp {
   public:
    std::string label;
    std::map<std::string, std::string> answers;
    explicit ScriptedInput(std::string l) : label(std::move(l)) {}
    bool IsAvailable() override { return true; }
    const char* GetName() override { return "Scripted"; }
    bool Initialize(znCoreState*) override { return true; }
    void Shutdown() override {}
    void SetActive(bool) override {}
    void Update() override {}
    void EndFrame() override {}
    const char* CallExtension(const char* name, const char* arg) override {
        ExtensionCalls().push_back(label + " " + name + "|" + (arg ? arg : "<null>"));
        auto it = answers.find(name);
        return it == answers.end() ? nullptr : it->second.c_str();
    }
};

// What the engine-core hooks answer.
struct CoreAnswers {
    std::string command_line;
    std::map<std::string, std::string> product_values;
    std::vector<std::string> features;
    // Counts calls to the fourth platform hook; KeysAreReleasedAroundModalDialogs reads it.
    int key_clears = 0;
};

// A function-local static, so the captureless hook lambdas passed in SetUp can reach it without a
// fixture pointer.
inline CoreAnswers& Core() {
    static CoreAnswers answers;
    return answers;
}

class ExtensionTest : public Vfs {
   protected:
    ScriptedRenderer renderer;
    ScriptedInput input_a{"inputA"};
    ScriptedInput input_b{"inputB"};
    znScreenInfo screen{};
    // Restores TZ after SetUp forces UTC.
    EnvGuard tz_guard{"TZ"};

    void SetUp() override {
        Vfs::SetUp();
        // With UTC the date and time-stamp answers from the fake clock do not depend on the host's
        // zone; tzset applies the change at once.
        setenv("TZ", "UTC", 1);
        tzset();
        Win32Test_UseFakeClock(true);
        // The fixed instant from which the GetDate and GetTimeStamp rows take their expected text.
        Win32Test_SetUnixTime(1330956429);
        Win32Test_ResetClipboard();
        Win32Test_ResetShell();
        Win32Test_RecordShell(true);
        Win32Test_ResetLocale();
        Win32Test_ResetDialogs();
        ExtensionCalls().clear();
        Core() = CoreAnswers{};
        // The hooks hold no captures and read Core() on every call, so a test can change answers
        // after SetUp. A null product key is looked up as the empty string, and a feature matches
        // only by exact text.
        ZNI_SetPlatformHooks({[] { return Core().command_line.c_str(); },
                              [](const char* key) -> const char* {
                                  auto it = Core().product_values.find(key ? key : "");
                                  return it == Core().product_values.end() ? nullptr : it->second.c_str();
                              },
                              [](const char* name) {
                                  for (const std::string& f : Core().features)
                                      if (f == name) return true;
                                  return false;
                              },
                              [] { ++Core().key_clears; }});
        // The text answered by ProgramInfo ProgramId.
        snprintf(program.id, sizeof program.id, "test-game");
        program.parameters.width = 1024;
        program.parameters.height = 768;
        zn_core.program = &program;
        zn_core.overlay_zoom = 1.0f;
        // DesktopWidth and DesktopHeight answer these values.
        screen.desktop_width = 1920;
        screen.desktop_height = 1080;
        zn_core.screen = &screen;
        zn_core.renderer = &renderer;
        // Must be nonzero for unknown names to reach the renderer and inputs;
        // UnknownNamesReachTheRendererThenEachInput clears it to show that.
        zn_core.renderer_ready = 1;
        zn_core.input_imps[0] = &input_a;
        zn_core.input_imps[1] = &input_b;
        zn_core.input_imp_count = 2;
    }

    // Clears the engine's pointers to fixture members before those members are destroyed with the
    // fixture.
    void TearDown() override {
        zn_core.renderer = nullptr;
        zn_core.input_imp_count = 0;
        zn_core.screen = nullptr;
        zn_core.program = nullptr;
        Win32Test_ResetClipboard();
        Win32Test_ResetDialogs();
        Win32Test_UseFakeClock(false);
        Vfs::TearDown();
    }

    // The answer as a text, "<null>" for null.
    static std::string Ask(const char* name, const char* argument = nullptr) {
        // The answer is copied into a std::string at once, so tests compare its text as it was
        // when the call returned.
        const char* answer = ZN_Extension(name, argument);
        return answer ? answer : "<null>";
    }

    // Counts only popups whose text matches exactly; a test expecting one popup fails on a repeat.
    static int PopupCount(const std::string& text) {
        int n = 0;
        for (const std::string& p : Popups()) n += p == text;
        return n;
    }
};

}  // namespace zntest
