// Test controls of the clipboard stand-in (tests only; the engine never includes this).
#pragma once

#include <optional>
#include <string>

#include "sys/win32/win32_clipboard.h"

// Back to the system clipboard rules: no script, no failures, headless rule in force.
void Win32Test_ResetClipboard();

// Scripted clipboard: an in-memory text replaces SDL (nullopt: no text). An unterminated text
// is answered as a block of exactly its bytes, without a terminator.
void Win32Test_ScriptClipboard(std::optional<std::string> text, bool unterminated = false);
// The text the clipboard holds now (scripted or SDL's); nullopt without text.
std::optional<std::string> Win32Test_ClipboardText();

// Not headless: OpenClipboard ignores the headless rule and SDL's clipboard is used; SDL video
// starts here when it has not (the offscreen driver keeps the text inside the process).
void Win32Test_ClipboardNotHeadless(bool on);

void Win32Test_FailNextOpenClipboard(int count);
void Win32Test_FailNextGlobalAlloc(int count);

int Win32Test_ClipboardOpenCount();   // successful opens so far
int Win32Test_ClipboardCloseCount();  // successful closes so far
int Win32Test_LiveGlobalBlocks();     // blocks allocated and not yet freed
int Win32Test_ClipboardSdlCalls();    // SDL clipboard calls so far
