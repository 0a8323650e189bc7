// The clipboard, shell and dialog stand-ins through their own calls and test controls: handle
// checks, ownership of clipboard blocks, the headless rules and the dialog box's message flow.
// In-process; each case runs in its own process (CTest) and resets the controls it uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sys/win32/win32_clipboard_testctl.h"
#include "sys/win32/win32_dialog_testctl.h"
#include "sys/win32/win32_shell_testctl.h"
#include "sys/win32/win32_window.h"

TEST(ClipboardStandIn, BlocksAndOwnership) {
    Win32Test_ResetClipboard();
    int live = Win32Test_LiveGlobalBlocks();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 4u);
    char* bytes = static_cast<char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    memcpy(bytes, "abcd", 4);  // no terminator: the block's size bounds the text
    GlobalUnlock(block);
    int stranger = 0;
    // On a pointer that never came from GlobalAlloc, GlobalLock, GlobalSize and GlobalFree give
    // null, 0 and the same pointer back.
    EXPECT_EQ(GlobalLock(&stranger), nullptr);
    EXPECT_EQ(GlobalSize(&stranger), 0u);
    EXPECT_EQ(GlobalFree(&stranger), static_cast<HGLOBAL>(&stranger));

    Win32Test_ScriptClipboard(std::nullopt);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);  // not open: the caller keeps it
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));  // already open
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    // Setting data takes ownership: the live count is back at its baseline, so the text was copied
    // out and the block freed, the block's size keeping the copy to 4 bytes.
    EXPECT_EQ(Win32Test_LiveGlobalBlocks(), live);  // the clipboard freed it
    EXPECT_EQ(Win32Test_ClipboardText(), "abcd");

    HANDLE data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    // The answered block is terminated, as STREQ reads up to a NUL; format 2 has no data.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "abcd");
    GlobalUnlock(data);
    EXPECT_EQ(GetClipboardData(2), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(Win32Test_LiveGlobalBlocks(), live);  // the answered block went with the close
    // Closing twice fails, and EmptyClipboard fails on a closed clipboard.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_FALSE(EmptyClipboard());
}

TEST(ShellStandIn, RefusalsAndTheHeadlessLine) {
    Win32Test_ResetShell();
    struct Case {
        const char* verb;
        const char* file;
        const char* parameters;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"open", "http://a.test/", nullptr, true},
        {"edit", "http://a.test/", nullptr, false},
        {"open", "http://a.test/", "-x", false},
        {"open", "-x", nullptr, false},
        {"open", "", nullptr, false},
        {"open", nullptr, nullptr, false},
    };
    // Only the verb open with a non-empty file that does not start with '-' and no parameters
    // succeeds, a result above 32 meaning success; each success writes one headless line to stderr
    // and failures write nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verb) + " " + (c.file ? c.file : "<null>"));
        testing::internal::CaptureStderr();
        intptr_t result =
            Win32_ShellResult(ShellExecuteA(nullptr, c.verb, c.file, c.parameters, nullptr, SW_SHOWNORMAL));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result > 32, c.ok);
        // The tests run with SDL's offscreen driver: nothing starts.
        EXPECT_EQ(err, c.ok ? std::string("open (headless): ") + c.file + "\n" : "");
    }
    Win32Test_FailShell(true);
    Win32Test_RecordShell(true);
    // With failure forced and recording on, the call fails and no call is recorded.
    EXPECT_LE(Win32_ShellResult(ShellExecuteA(nullptr, "open", "http://a.test/", nullptr, nullptr, 1)), 32);
    EXPECT_TRUE(Win32Test_ShellCalls().empty());
}

namespace {

std::vector<std::string> g_messages;
bool g_end_on_ok = true;

// Logs each message it handles into g_messages. On WM_INITDIALOG it sets the edit text and title
// that the recorded call holds, and returns FALSE after setting focus itself; SetFocus answers
// null. On WM_COMMAND it reads at most 3 characters plus the terminator, so "typed" and "hello"
// appear as "typ" and "hel" with a count of 3, and it ends the dialog with 7 only for IDOK while
// g_end_on_ok is set.
INT_PTR Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        g_messages.push_back("init " + std::to_string(lparam));
        SetDlgItemTextA(dialog, IDC_EDIT_VALUE_TEXT, "hello");
        SetWindowTextA(dialog, "Title");
        EXPECT_EQ(SetFocus(GetDlgItem(dialog, IDC_EDIT_VALUE_TEXT)), nullptr);
        return FALSE;
    }
    if (message == WM_COMMAND) {
        char text[4];
        UINT n = GetDlgItemTextA(dialog, IDC_EDIT_VALUE_TEXT, text, sizeof text);
        g_messages.push_back("command " + std::to_string(wparam) + " " + text + " " + std::to_string(n));
        if (wparam == IDOK && g_end_on_ok) EndDialog(dialog, 7);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

TEST(DialogStandIn, MessageFlowAndResults) {
    struct Case {
        bool answer_ok;
        bool end_on_ok;
        INT_PTR result;
        std::vector<std::string> messages;
    };
    // wparam 1 is IDOK and 2 is IDCANCEL; a dialog its procedure never ends returns IDCANCEL.
    const std::vector<Case> cases = {
        {true, true, 7, {"init 5", "command 1 typ 3"}},
        {true, false, IDCANCEL, {"init 5", "command 1 typ 3"}},  // never ended: cancel
        {false, true, IDCANCEL, {"init 5", "command 2 hel 3"}},  // the procedure does not end it either
    };
    for (const Case& c : cases) {
        // Resetting per case makes the recorded calls hold only this case's single dialog.
        Win32Test_ResetDialogs();
        g_messages.clear();
        g_end_on_ok = c.end_on_ok;
        if (c.answer_ok)
            Win32Test_ScriptDialogAnswer("typed");
        else
            Win32Test_ScriptDialogCancel();
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_EDIT_VALUE), nullptr, Procedure, 5), c.result);
        EXPECT_EQ(g_messages, c.messages);
        std::vector<Win32TestDialogCall> calls = Win32Test_DialogCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].title, "Title");
        EXPECT_EQ(calls[0].control_text, "hello");
    }
    // An unknown template id and a null procedure both return -1.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(105), nullptr, Procedure, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_EDIT_VALUE), nullptr, nullptr, 0), -1);
}

TEST(DialogStandIn, FilterReadWithinItsLimitAndPathWithinTheBuffer) {
    Win32Test_ResetDialogs();
    std::string filter(5000, 'a');  // no terminator within 4096 bytes: no pair read past it
    char file[8] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    // nMaxFile counts the terminator, so 8 bytes take a path of at most 7 characters.
    dialog.nMaxFile = sizeof file;
    Win32Test_ScriptDialogAnswer("/a/b/cd");  // 7 bytes and the terminator fit
    EXPECT_TRUE(GetOpenFileNameA(&dialog));
    EXPECT_STREQ(file, "/a/b/cd");
    Win32Test_ScriptDialogAnswer("/a/b/cde");
    // The 8-character path does not fit: the call fails and the buffer keeps the earlier path.
    EXPECT_FALSE(GetSaveFileNameA(&dialog));
    EXPECT_STREQ(file, "/a/b/cd");
    // Neither call recorded a filter.
    for (const Win32TestDialogCall& call : Win32Test_DialogCalls()) EXPECT_TRUE(call.filters.empty());

    // A zero lStructSize or a null struct makes the call fail.
    dialog.lStructSize = 0;
    EXPECT_FALSE(GetOpenFileNameA(&dialog));
    EXPECT_FALSE(GetOpenFileNameA(nullptr));
}
