// Clipboard and movable global memory: the Win32 calls the engine makes to put plain text on
// the clipboard and read it back. Backed by SDL2's clipboard; CF_TEXT bytes are UTF-8.
// Headless (see Win32_IsHeadless) and before SDL video starts, OpenClipboard fails, so the
// clipboard reads as empty and is never changed. Test controls: win32_clipboard_testctl.h.
// Main thread only.
#pragma once

#include <cstddef>

#include "sys/win32/win32_types.h"

typedef HANDLE HGLOBAL;

constexpr UINT CF_TEXT = 1;
constexpr UINT GMEM_MOVEABLE = 0x0002;

// Fails while the clipboard is already open, headless, or before SDL video is initialised.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);  // frees the block GetClipboardData answered
BOOL EmptyClipboard(void);  // only while open
BOOL IsClipboardFormatAvailable(UINT format);
// A clipboard-owned block holding the text and a terminator, valid until EmptyClipboard or
// CloseClipboard; null without text or while the clipboard is closed.
HANDLE GetClipboardData(UINT format);
// Only while open: takes the block's bytes up to its first NUL or GlobalSize, whichever comes
// first, and owns (frees) the block on success. Null on failure; the caller keeps the block.
HANDLE SetClipboardData(UINT format, HANDLE block);

HGLOBAL GlobalAlloc(UINT flags, size_t size);  // null on failure
void* GlobalLock(HGLOBAL block);               // null for an unknown handle
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);   // 0 for an unknown handle
HGLOBAL GlobalFree(HGLOBAL block);  // null on success, the handle when it is unknown
