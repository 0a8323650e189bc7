// Every extension name through slot 24: one table per answer group (setting, name, argument ->
// answer, effect), then the clipboard, shell, region and dialog services over their stand-ins'
// test controls. In-process: each case runs in its own process (CTest), and SetUp resets the
// stand-ins, hooks and engine state it uses.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/core_frame.h"
#include "platform/platform_testctl.h"
#include "sys/rawinput/rawinput_testctl.h"
#include "tests/platform/extension_fixture.h"

using namespace zntest;

namespace {

// One row of a name table. before sets up the state for the row and runs after the reset; effect
// runs after the answer is checked. Both default to doing nothing.
struct NameRow {
    const char* name;
    const char* argument;
    std::string answer;                    // "<null>" for null
    std::function<void()> before = [] {};  // the setting
    std::function<void()> effect = [] {};  // checked after the call
};

// Frees the previous lists before copying new ones. The Features rows show how they join: "" with
// "A,B" gives "A,B", "X" with "" gives "X", and "X" with "Y" gives "X,Y".
void SetFeatureLists(const char* first, const char* second) {
    free(zn_core.features);
    free(zn_core.variant_features);
    zn_core.features = strdup(first);
    zn_core.variant_features = strdup(second);
}

// Order per row is reset, setting, call, answer check, effect. An effect that looks at
// ExtensionCalls therefore sees only the calls from its own row.
void RunRows(
    const std::vector<NameRow>& rows, const std::function<void()>& reset = [] {}) {
    for (const NameRow& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " / " + (row.argument ? row.argument : "<null>"));
        reset();
        row.before();
        const char* answer = ZN_Extension(row.name, row.argument);
        EXPECT_EQ(answer ? answer : "<null>", row.answer);
        row.effect();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Group 1: Windows services

TEST_F(ExtensionTest, ClipboardRoundTripInsideTheProcess) {
    // Lifts the headless rule so the clipboard calls really run.
    Win32Test_ClipboardNotHeadless(true);
    EXPECT_EQ(Ask("Clipboard_SetText", "h\xC3\xA9llo"), "<null>");
    EXPECT_EQ(Ask("Clipboard_GetText"), "h\xC3\xA9llo");
    Ask("Clipboard_SetText", nullptr);  // changes nothing
    EXPECT_EQ(Ask("Clipboard_GetText"), "h\xC3\xA9llo");
    // An empty text empties the clipboard, leaving no text at all, yet Get answers "" rather than
    // null.
    Ask("Clipboard_SetText", "");
    EXPECT_EQ(Win32Test_ClipboardText(), std::nullopt);
    EXPECT_EQ(Ask("Clipboard_GetText"), "");
    // Every open was matched by a close, and no global block was left allocated.
    EXPECT_EQ(Win32Test_ClipboardOpenCount(), Win32Test_ClipboardCloseCount());
    EXPECT_EQ(Win32Test_LiveGlobalBlocks(), 0);
}

TEST_F(ExtensionTest, ClipboardTextLimitsAndFailures) {
    struct Case {
        const char* label;
        std::optional<std::string> text;
        bool unterminated;
        int fail_open;
        std::string answer;
    };
    // Limits count bytes: 1022 bytes is the longest text answered, and 1023 answers "".
    const std::string max(1022, 'x');
    std::string utf8;  // limits count bytes
    // 511 two-byte sequences make exactly 1022 bytes, which is accepted; one more byte makes 1023,
    // which is refused.
    for (int i = 0; i < 511; i++) utf8 += "\xC3\xA9";
    const std::vector<Case> cases = {
        {"1022 bytes", max, false, 0, max},
        {"1023 bytes", max + "y", false, 0, ""},
        {"511 two-byte characters", utf8, false, 0, utf8},
        {"1023 bytes of UTF-8", utf8 + "!", false, 0, ""},
        {"no text", std::nullopt, false, 0, ""},
        {"failed open", "abc", false, 1, ""},
        {"block without terminator", "0123456789", true, 0, "0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Win32Test_ResetClipboard();
        // The last case stores the block without its terminator, and the answer still ends after
        // the ten characters.
        Win32Test_ScriptClipboard(c.text, c.unterminated);
        Win32Test_FailNextOpenClipboard(c.fail_open);
        EXPECT_EQ(Ask("Clipboard_GetText"), c.answer);
        EXPECT_EQ(Win32Test_ClipboardOpenCount(), Win32Test_ClipboardCloseCount());
        EXPECT_EQ(Win32Test_LiveGlobalBlocks(), 0);
    }
}

TEST_F(ExtensionTest, ClipboardSetFailuresLeaveItEmptyOrUnchanged) {
    Win32Test_ScriptClipboard(std::string("old"));
    // The clipboard is emptied before the failed allocation, so the old text is gone too.
    Win32Test_FailNextGlobalAlloc(1);
    Ask("Clipboard_SetText", "new");
    EXPECT_EQ(Win32Test_ClipboardText(), std::nullopt);  // emptied, then the allocation failed

    Win32Test_ScriptClipboard(std::string("old"));
    // When the open fails nothing changes, and "old" stays.
    Win32Test_FailNextOpenClipboard(1);
    Ask("Clipboard_SetText", "new");
    EXPECT_EQ(Win32Test_ClipboardText(), "old");
    EXPECT_EQ(Win32Test_LiveGlobalBlocks(), 0);
}

TEST_F(ExtensionTest, ClipboardHeadlessIsEmptyAndUnchanged) {
    // The tests run with SDL's offscreen driver: headless.
    Ask("Clipboard_SetText", "abc");
    EXPECT_EQ(Ask("Clipboard_GetText"), "");
    // Headless, the set makes no SDL call and never opens the clipboard, and Get answers "".
    EXPECT_EQ(Win32Test_ClipboardSdlCalls(), 0);
    EXPECT_EQ(Win32Test_ClipboardOpenCount(), 0);
}

TEST_F(ExtensionTest, AddressesAndMailLinksOpenUnchanged) {
    // Spaces and shell characters must reach the shell call unchanged as the file.
    const char* address = "http://a.test/x?q=1 2;$(id)";
    const char* mail = "mailto:a@b.test?subject=Hi";
    struct Case {
        const char* name;
        const char* argument;
        bool opens;
    };
    // The last three cases open nothing: a null argument, an empty one, and one starting with
    // "--".
    const std::vector<Case> cases = {
        {"OpenURL", address, true},  {"IPHONE_OpenURL", address, true},
        {"ComposeMail", mail, true}, {"OpenURL", nullptr, false},
        {"OpenURL", "", false},      {"ComposeMail", "--help", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.argument ? c.argument : "<null>"));
        Win32Test_ResetShell();
        Win32Test_RecordShell(true);
        ExtensionCalls().clear();
        EXPECT_EQ(Ask(c.name, c.argument), "<null>");
        std::vector<Win32TestShellCall> calls = Win32Test_ShellCalls();
        ASSERT_EQ(calls.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(calls[0].verb, "open");
            EXPECT_EQ(calls[0].file, c.argument);
            EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
        }
        // Handled without an answer: the later groups still see the name.
        ASSERT_FALSE(ExtensionCalls().empty());
        EXPECT_EQ(ExtensionCalls()[0],
                  std::string("renderer ") + c.name + "|" + (c.argument ? c.argument : "<null>"));
    }
}

TEST_F(ExtensionTest, RegionFromTheLocale) {
    struct Case {
        Win32TestLocale locale;
        std::string answer;
    };
    // A nonempty first field wins over the third: "fr_CH" beats "de_AT.UTF-8". A lower-case
    // country is upper-cased and a modifier is dropped: "it_it@euro" gives IT. "C" and "POSIX"
    // fall through to the list, where entries without a country are skipped ("en"), so "fr_FR"
    // gives FR. The numeric "es_419" and an all-empty locale give "".
    const std::vector<Case> cases = {
        {{std::nullopt, std::nullopt, "de_AT.UTF-8", {}}, "AT"},
        {{"fr_CH", std::nullopt, "de_AT.UTF-8", {}}, "CH"},
        {{std::nullopt, "it_it@euro", std::nullopt, {}}, "IT"},
        {{std::nullopt, std::nullopt, "C", {"pt_BR"}}, "BR"},
        {{std::nullopt, std::nullopt, "es_419", {}}, ""},
        {{"", std::nullopt, "POSIX", {"en", "fr_FR"}}, "FR"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Win32Test_ScriptLocale(c.locale);
        EXPECT_EQ(Ask("GetRegion"), c.answer);
    }
    // Two bytes cannot hold "AT" plus its NUL, so the call answers 0.
    char small[2];
    Win32Test_ScriptLocale({std::nullopt, std::nullopt, "de_AT", {}});
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, small, sizeof small), 0);
    char buffer[8];
    // A locale id other than LOCALE_USER_DEFAULT answers 0.
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SISO3166CTRYNAME, buffer, sizeof buffer), 0);
    // 3 counts the two letters plus the NUL.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "AT");
}

TEST_F(ExtensionTest, RawInputRefreshAndSystemInfo) {
    RawInputTest_Reset();
    // Only the Refresh argument lists devices again; "Other" and null leave the device-list count
    // where Refresh left it.
    RawInputTest_UseBackend(RawInputTestBackend::Injected);
    int before = RawInputTest_Calls().device_list;
    EXPECT_EQ(Ask("RawInput", "Refresh"), "<null>");
    int after_refresh = RawInputTest_Calls().device_list;
    EXPECT_EQ(Ask("RawInput", "Other"), "<null>");
    EXPECT_EQ(Ask("RawInput", nullptr), "<null>");
    EXPECT_GT(after_refresh, before);
    EXPECT_EQ(RawInputTest_Calls().device_list, after_refresh);
    EXPECT_EQ(Ask("SystemInfo"), "DEPRECATED");
}

TEST_F(ExtensionTest, FileDialogs) {
    const char filter[] = "Images\0*.png;*.jpg\0All\0*.*\0";  // the literal adds the last NUL
    struct Case {
        const char* name;
        const char* filter;
        std::optional<std::string> chosen;  // nullopt: cancel
        std::string answer;
        bool shown;
    };
    // The path is exactly 300 characters long, past the 260 of max_file, so the save answers null
    // even though a path was chosen.
    const std::string long_path = tmp.path + "/" + std::string(300 - tmp.path.size() - 1, 'p');
    const std::vector<Case> cases = {
        {"OpenFileDialog", filter, res + "/data/x.png", "res://data/x.png", true},
        {"OpenFileDialog", filter, res + "/data/../x.png", "res://x.png", true},
        {"SaveFileDialog", filter, tmp.path + "/o/s.dat", tmp.path + "/o/s.dat", true},
        {"SaveFileDialog", filter, res + "2/x", res + "2/x", true},  // a sibling folder, not res://
        {"OpenFileDialog", filter, tmp.path + res + "/x", tmp.path + res + "/x", true},
        {"OpenFileDialog", filter, std::nullopt, "<null>", true},
        {"SaveFileDialog", filter, long_path, "<null>", true},
        {"OpenFileDialog", nullptr, res + "/a", "<null>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.chosen.value_or("<cancel>"));
        Win32Test_ResetDialogs();
        if (c.chosen)
            Win32Test_ScriptDialogAnswer(*c.chosen);
        else
            Win32Test_ScriptDialogCancel();
        EXPECT_EQ(Ask(c.name, c.filter), c.answer);
        std::vector<Win32TestDialogCall> calls = Win32Test_DialogCalls();
        ASSERT_EQ(calls.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        bool open = std::string(c.name) == "OpenFileDialog";
        EXPECT_EQ(calls[0].kind, open ? Win32TestDialogKind::Open : Win32TestDialogKind::Save);
        using Pairs = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(calls[0].filters, (Pairs{{"Images", "*.png;*.jpg"}, {"All", "*.*"}}));
        // Every dialog needs an existing folder and keeps the working folder; only the open dialog
        // also needs an existing file.
        EXPECT_EQ(calls[0].flags, OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (open ? OFN_FILEMUSTEXIST : 0u));
        EXPECT_EQ(calls[0].max_file, 260u);
        EXPECT_EQ(calls[0].title, "");
    }
}

TEST_F(ExtensionTest, KeysAreReleasedAroundModalDialogs) {
    std::vector<int> clears_while_shown;
    // The callback records the clear count while each dialog is shown: 1 and 3. So one clear comes
    // before each dialog and one after, giving 2 and 4 in total.
    Win32Test_OnDialogShown([&] { clears_while_shown.push_back(Core().key_clears); });
    // One cancel is queued for each of the two dialogs below.
    Win32Test_ScriptDialogCancel();
    Win32Test_ScriptDialogCancel();
    Ask("OpenFileDialog", "All\0*.*\0");
    EXPECT_EQ(Core().key_clears, 2);
    Ask("EditValue", "x");
    EXPECT_EQ(Core().key_clears, 4);
    EXPECT_EQ(clears_while_shown, (std::vector<int>{1, 3}));
}

TEST_F(ExtensionTest, EditValueDialog) {
    struct Case {
        const char* name;
        const char* argument;
        std::optional<std::string> typed;  // nullopt: cancel
        std::string shown_title, shown_text, answer;
    };
    const std::string long_text(600, 'z');
    // A tab in the argument is shown as backslash-t, and double quotes are shown with a backslash
    // before them. A null argument shows "<insert text here>". A 600-character argument is cut to
    // 511 characters. Typed text comes back as it was typed; a cancel gives null.
    const std::vector<Case> cases = {
        {"EditValue", "a\tb", "a\\tb", "EditValue", "a\\tb", "a\\tb"},
        {"EditValueName", nullptr, std::nullopt, "EditValueName", "<insert text here>", "<null>"},
        {"EditValue", "say \"hi\"", "new \xC3\xA9", "EditValue", "say \\\"hi\\\"", "new \xC3\xA9"},
        {"EditValue", long_text.c_str(), "", "EditValue", std::string(511, 'z'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Test_ResetDialogs();
        if (c.typed)
            Win32Test_ScriptDialogAnswer(*c.typed);
        else
            Win32Test_ScriptDialogCancel();
        EXPECT_EQ(Ask(c.name, c.argument), c.answer);
        std::vector<Win32TestDialogCall> calls = Win32Test_DialogCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, Win32TestDialogKind::EditValue);
        EXPECT_EQ(calls[0].title, c.shown_title);
        EXPECT_EQ(calls[0].control_text, c.shown_text);
    }
    Win32Test_ResetDialogs();
    Ask("MyEditValue", "a");  // EditValue later in the name is not a dialog
    EXPECT_TRUE(Win32Test_DialogCalls().empty());
}

// ---------------------------------------------------------------------------------------------
// Group 2: the language, from the command line only

TEST_F(ExtensionTest, LanguageFromTheCommandLine) {
    // A command line "-lang <word> -x" must answer the code paired with each word.
    const char* const words[][2] = {
        {"English", "en"},    {"Spanish", "es"}, {"French", "fr"},    {"Italian", "it"},
        {"Portuguese", "pt"}, {"German", "de"},  {"Mandarin", "mdr"}, {"Chinese", "zh"},
        {"Japanese", "ja"},   {"Korean", "ko"},  {"Arabic", "ar"},    {"Hindi", "hi"},
        {"Urdu", "ur"},       {"Bengali", "bn"}, {"Punjabi", "pa"},   {"Russian", "ru"},
    };
    std::vector<NameRow> rows;
    for (const auto& w : words) {
        std::string line = std::string("-lang ") + w[0] + " -x";
        rows.push_back({"GetLanguage", nullptr, w[1], [line] { Core().command_line = line; }});
    }
    // With no -lang but two language words on the line, the answer is es.
    rows.push_back({"GetLanguage", nullptr, "es", [] { Core().command_line = "-x French -y Spanish"; }});
    // Lower-case "english" and an empty line answer nothing here, so the name goes on to the
    // renderer.
    for (const char* line : {"english", ""}) {
        std::string l = line;
        rows.push_back({"GetLanguage", nullptr, "<null>", [l] { Core().command_line = l; },
                        [] { EXPECT_EQ(ExtensionCalls().front(), "renderer GetLanguage|<null>"); }});
    }
    RunRows(rows, [] { ExtensionCalls().clear(); });
}

// ---------------------------------------------------------------------------------------------
// Group 3: the simulations' gate

TEST_F(ExtensionTest, AvailabilityNeedsABoundProgramWithEitherSwitch) {
    // The three bits cover all eight combinations: bit 0 binds the program, bit 1 adds
    // TEST_EXTENSIONS, bit 2 sets developer mode. YES comes only when bound with either switch,
    // that is for bits 3, 5 and 7.
    for (int bits = 0; bits < 8; bits++) {
        bool bound = bits & 1, test_extensions = bits & 2, developer = bits & 4;
        SCOPED_TRACE(bits);
        zn_core.program = bound ? &program : nullptr;
        Core().features =
            test_extensions ? std::vector<std::string>{"TEST_EXTENSIONS"} : std::vector<std::string>{};
        program.parameters.developer_mode = developer ? 1 : 0;
        std::string expected = bound && (test_extensions || developer) ? "YES" : "<null>";
        for (const char* name : {"Facebook_IsAvailable", "Twitter_IsAvailable", "_SinaWeibo_IsAvailable"})
            EXPECT_EQ(Ask(name), expected) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Group 4: the engine's own commands

TEST_F(ExtensionTest, EngineCommands) {
    // EyeMode follows zn_core.eye 0, 1 and 2, and the next row sets it back to 0. A Renderer
    // argument with no answer goes on to the renderer. A missing product value answers null
    // without reaching the chain. UniqueId keeps its trailing newline, and GPUDesc and CPUDesc
    // answer "". Hacks answers null but sets allow_all_resolutions.
    const std::vector<NameRow> rows = {
        {"Renderer", "SupportedResolutions", "640x480,1920x1080"},
        {"Renderer", "EyeMode", "Mono", [] { zn_core.eye = 0; }},
        {"Renderer", "EyeMode", "Left", [] { zn_core.eye = 1; }},
        {"Renderer", "EyeMode", "Right", [] { zn_core.eye = 2; }},
        {"Renderer", "MaximumTextureSize", "4096", [] { zn_core.eye = 0; }},
        {"Renderer", "Other", "<null>", [] {},
         [] { EXPECT_EQ(ExtensionCalls().front(), "renderer Renderer|Other"); }},
        {"ProgramInfo", "ProgramId", "test-game"},
        {"ProgramInfo", "Features", "A,B", [] { SetFeatureLists("", "A,B"); }},
        {"ProgramInfo", "Features", "X", [] { SetFeatureLists("X", ""); }},
        {"ProgramInfo", "Features", "X,Y", [] { SetFeatureLists("X", "Y"); }},
        {"ProgramInfo", "ControlInterfaces", "pad,touch",
         [] { zn_core.control_interfaces = strdup("pad,touch"); }},
        {"GetProductValue", "store", "steam", [] { Core().product_values["store"] = "steam"; }},
        {"GetProductValue", "missing", "<null>", [] {}, [] { EXPECT_TRUE(ExtensionCalls().empty()); }},
        {"PlatformInfo", "DeviceModel", "PC", [] { snprintf(zn_system_info.device_model, 32, "PC"); }},
        {"PlatformInfo", "OS", "Linux 6.1.0", [] { snprintf(zn_system_info.os_text, 256, "Linux 6.1.0"); }},
        {"PlatformInfo", "UniqueId", "001a2b3c4d5e\n",
         [] { snprintf(zn_system_info.unique_id, 256, "001a2b3c4d5e\n"); }},
        {"PlatformInfo", "GPUDesc", ""},
        {"PlatformInfo", "CPUDesc", ""},
        {"PlatformInfo", "DesktopWidth", "1920"},
        {"PlatformInfo", "DesktopHeight", "1080"},
        {"GetDate", nullptr, "2012-03-05"},
        {"GetTimeStamp", nullptr, "2012-03-05:14-07"},
        {"Hacks", "AllowAllResolutions", "<null>", [] {},
         [] { EXPECT_EQ(zn_core.allow_all_resolutions, 1); }},
    };
    RunRows(rows, [] { ExtensionCalls().clear(); });
}

TEST_F(ExtensionTest, PlatformAndScreenSizeIds) {
    // With no forced variant the two ids come from these values, giving WINDOWS and LARGE in the
    // first case.
    zn_system_info.platform_id = 1;
    zn_system_info.size_class = 2;
    struct Case {
        const char* variant;
        std::string platform, size;
    };
    // A variant such as "IOS/SMALL" gives the platform before the slash and the size after it.
    // "FOO" gives UNKNOWN and keeps the system size, and "IOS/XX" gives SMALL.
    const std::vector<Case> cases = {
        {nullptr, "WINDOWS", "LARGE"},
        {"IOS/SMALL", "IOS", "SMALL"},
        {"FOO", "UNKNOWN", "LARGE"},
        {"IOS/XX", "IOS", "SMALL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant ? c.variant : "<none>");
        // The previous variant is freed before each replacement, and at the end it is freed and
        // nulled so later code does not see a dangling pointer.
        free(zn_core.force_variant);
        zn_core.force_variant = c.variant ? strdup(c.variant) : nullptr;
        EXPECT_EQ(Ask("PlatformInfo", "PlatformId"), c.platform);
        EXPECT_EQ(Ask("PlatformInfo", "ScreenSizeId"), c.size);
    }
    free(zn_core.force_variant);
    zn_core.force_variant = nullptr;
}

TEST_F(ExtensionTest, RemovedAndUnimplementedNamesPopUpAndGoOn) {
    struct Case {
        const char* name;
        const char* argument;
        std::string popup;
    };
    const std::vector<Case> cases = {
        {"PlatformInfo", "OSMajor", "PlatformInfo.OSMajor is removed."},
        {"PlatformInfo", "OSMinor", "PlatformInfo.OSMinor is removed."},
        {"PlatformInfo", "ZanthImp", "PlatformInfo.ZanthImp is removed."},
        {"UI", "BeginKeyboardInput", "Unimplemented."},
        {"UI", "EndKeyboardInput", "Unimplemented."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup + " " + c.argument);
        ResetPopups();
        ExtensionCalls().clear();
        EXPECT_EQ(Ask(c.name, c.argument), "<null>");
        EXPECT_EQ(PopupCount(c.popup), 1);
        // Three calls: the renderer and both inputs still get a name that only popped up.
        EXPECT_EQ(ExtensionCalls().size(), 3u);  // the renderer and both inputs
    }
    // The popups are also shown as message boxes.
    ASSERT_FALSE(Win32Test_MessageBoxes().empty());
}

TEST_F(ExtensionTest, ConsoleCommandIsAddedOnce) {
    // A second add of the same command changes nothing, the prefix "fo" finds "foo", and neither
    // add reaches the chain.
    int before = zn_console.commands.count;
    EXPECT_EQ(Ask("Console_AddCommand", "foo"), "<null>");
    EXPECT_EQ(Ask("Console_AddCommand", "foo"), "<null>");
    EXPECT_EQ(zn_console.commands.count, before + 1);
    EXPECT_STREQ(zn_console.FindCommand("fo"), "foo");
    EXPECT_TRUE(ExtensionCalls().empty());
}

TEST_F(ExtensionTest, WithoutProgramOrRenderer) {
    zn_core.program = nullptr;
    // Without a program, ProgramId answers the text "null", not a null pointer.
    EXPECT_EQ(Ask("ProgramInfo", "ProgramId"), "null");
    zn_core.renderer = nullptr;
    EXPECT_EQ(Ask("Renderer", "SupportedResolutions"), "<null>");
    EXPECT_EQ(Ask("Renderer", "EyeMode"), "<null>");
    // A null name answers null and reaches neither the renderer nor the inputs.
    EXPECT_EQ(Ask(nullptr, "x"), "<null>");
    EXPECT_TRUE(ExtensionCalls().empty());
}

TEST_F(ExtensionTest, OverlayZoom) {
    EXPECT_EQ(Ask("SetOverlayZoom", "1.5"), "<null>");
    EXPECT_EQ(Ask("GetOverlayZoom"), "1.5");
    // Each refused value leaves the zoom at 1.5: zero, non-numbers, nan, inf, a negative, two tiny
    // values and a huge one. A null argument sets it back to 1.
    for (const char* refused : {"0", "abc", "nan", "inf", "-2", "1e-30", "1e-45", "3e38"}) {
        SCOPED_TRACE(refused);
        Ask("SetOverlayZoom", refused);
        EXPECT_EQ(Ask("GetOverlayZoom"), "1.5");
    }
    Ask("SetOverlayZoom", nullptr);
    EXPECT_EQ(Ask("GetOverlayZoom"), "1");
}

TEST_F(ExtensionTest, SwitchProgramBasePath) {
    const std::string base = tmp.path + "/xdg";
    EXPECT_EQ(Ask("SwitchProgramBasePath", "Other"), "<null>");
    EXPECT_STREQ(zn_core.title_folder, "Other");
    char* native = ZNFS_ResolvePath("user://save.dat");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(std::string(native), base + "/Dev/Other/save.dat");
    free(native);
    EXPECT_TRUE(std::filesystem::is_directory(user + "/logs"));  // logs:// stays where it was

    // A ".." component and a null argument each log one invalid line and leave the title "Other".
    for (const char* invalid : {"a/../b", static_cast<const char*>(nullptr)}) {
        ResetPopups();
        int lines = CountLinesContaining("SwitchProgramBasePath new path parameter invalid.");
        Ask("SwitchProgramBasePath", invalid);
        EXPECT_EQ(CountLinesContaining("SwitchProgramBasePath new path parameter invalid."), lines + 1);
        EXPECT_STREQ(zn_core.title_folder, "Other");
    }

    // A 300-character title is cut to 31 characters, in both the title folder and the user root.
    const std::string long_title(300, 't');
    Ask("SwitchProgramBasePath", long_title.c_str());
    EXPECT_EQ(std::string(zn_core.title_folder), std::string(31, 't'));
    EXPECT_EQ(std::string(zn_core.user_root), base + "/Dev/" + std::string(31, 't'));
}

TEST_F(ExtensionTest, SwitchProgramBasePathRefusesARootThatDoesNotFit) {
    // A base folder of 250 characters leaves no room for the new root. The switch logs one refusal
    // and keeps both the old root and the title "Game".
    snprintf(zn_core.user_base_folder, sizeof zn_core.user_base_folder, "/%s", std::string(249, 'b').c_str());
    const std::string root = zn_core.user_root;
    Ask("SwitchProgramBasePath", "Other");
    EXPECT_EQ(CountLinesContaining("Path too long, refused: '"), 1);
    EXPECT_EQ(std::string(zn_core.user_root), root);
    EXPECT_STREQ(zn_core.title_folder, "Game");
}

TEST_F(ExtensionTest, SwitchUserDataPath) {
    const std::string alt = tmp.path + "/alt";
    // The new user root takes effect at once, but its folder is not created.
    EXPECT_EQ(Ask("SwitchUserDataPath", alt.c_str()), "<null>");
    char* native = ZNFS_ResolvePath("user://x");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(std::string(native), alt + "/x");
    free(native);
    EXPECT_FALSE(std::filesystem::exists(alt));  // not created

    const std::string too_long = "/" + std::string(299, 'l');
    const std::string climbing = alt + "/../x";
    // Six refusals, and the root stays alt after each: five are logged as invalid and the too-long
    // path is logged as too long.
    for (const char* bad :
         {static_cast<const char*>(nullptr), "", too_long.c_str(), "..", "../x", climbing.c_str()}) {
        Ask("SwitchUserDataPath", bad);
        EXPECT_EQ(std::string(zn_core.user_root), alt);
    }
    EXPECT_EQ(CountLinesContaining("SwitchUserDataPath new path parameter invalid."), 5);
    EXPECT_EQ(CountLinesContaining("Path too long, refused: '"), 1);
}

// ---------------------------------------------------------------------------------------------
// Group 5: the renderer, then each input without the argument

TEST_F(ExtensionTest, UnknownNamesReachTheRendererThenEachInput) {
    // The renderer gets the argument and each input gets null.
    EXPECT_EQ(Ask("Foo", "arg"), "<null>");
    EXPECT_EQ(ExtensionCalls(),
              (std::vector<std::string>{"renderer Foo|arg", "inputA Foo|<null>", "inputB Foo|<null>"}));

    ExtensionCalls().clear();
    // The chain stops at the first answer that is not null, so inputA answers and inputB is never
    // asked: two calls.
    input_a.answers["Foo"] = "from A";
    input_b.answers["Foo"] = "from B";
    EXPECT_EQ(Ask("Foo", "arg"), "from A");
    EXPECT_EQ(ExtensionCalls().size(), 2u);

    // A renderer answer is returned as it is.
    renderer.answers["Display"] = "800x600,1024x768";
    EXPECT_EQ(Ask("Display", "GetResolutions"), "800x600,1024x768");

    ExtensionCalls().clear();
    zn_core.renderer_ready = 0;  // the condition heads the group, inputs included
    EXPECT_EQ(Ask("Foo", "arg"), "<null>");
    EXPECT_TRUE(ExtensionCalls().empty());
}

// ---------------------------------------------------------------------------------------------
// The user root changes on the main thread while other threads resolve paths.

class ExtensionFoldersMT : public ExtensionTest {};

TEST_F(ExtensionFoldersMT, ResolutionNeverSeesAHalfWrittenRoot) {
    // b is much longer than a, so a root read halfway through a switch would show up as a path
    // matching neither.
    const std::string a = tmp.path + "/a", b = tmp.path + "/bbbbbbbbbbbbbbbbbbbbbbbb";
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            char* native = ZNFS_ResolvePath("user://x");
            std::string path = native ? native : "<null>";
            free(native);
            // Any result other than the two switched roots or the starting user root counts as
            // torn.
            if (path != a + "/x" && path != b + "/x" && path != user + "/x") torn.fetch_add(1);
        }
    });
    // 500 switches alternate the root between a and b while the reader resolves paths.
    for (int i = 0; i < 500; i++) Ask("SwitchUserDataPath", (i % 2 ? a : b).c_str());
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Chain order with the simulations on: what reaches the automatic login and the handler chain.

TEST_F(ExtensionTest, ChainOrderWithTheStateFile) {
    // Sets up the simulations: the quit hook, a started core, developer mode, the HOLD wait mode
    // and the state file.
    zn_core.engine->Quit = ZN_Quit;
    zn_core.core_started = 1;
    program.parameters.developer_mode = 1;
    PlatformTest_SetWaitMode(PlatformWaitMode::HOLD);
    WriteFile(user + "/facebook_simulator.txt", "facebook");

    EXPECT_EQ(Ask("SystemInfo"), "DEPRECATED");  // answered before the simulations
    Core().command_line = "-lang Spanish";
    EXPECT_EQ(Ask("GetLanguage"), "es");
    // Names answered before the simulations start no thread.
    EXPECT_EQ(PlatformTest_ThreadCount(), 0);

    EXPECT_NE(Ask("GetDate"), "<null>");  // reaches the automatic login
    // The first name that reaches the automatic login starts one thread, and ADS_HasAd below does
    // not start a second.
    EXPECT_EQ(PlatformTest_ThreadCount(), 1);
    EXPECT_EQ(Ask("ADS_HasAd"), "YES");
    EXPECT_EQ(PlatformTest_ThreadCount(), 1);

    ExtensionCalls().clear();
    EXPECT_EQ(Ask("SOCIAL_Foo", "x"), "<null>");
    // A SOCIAL_ name that no handler answers still reaches the renderer first, with its argument.
    EXPECT_EQ(ExtensionCalls().front(), "renderer SOCIAL_Foo|x");
    // The reset brings the thread count back to zero before the fixture tears down.
    PlatformTest_Reset();
    EXPECT_EQ(PlatformTest_ThreadCount(), 0);
}
