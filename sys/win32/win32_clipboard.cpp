// Clipboard and movable global memory over SDL2's clipboard. A global block is a small header
// followed by its bytes; handles are checked against the header's tag before any use.
#include "sys/win32/win32_clipboard.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sys/win32/win32_base.h"
#include "sys/win32/win32_clipboard_internal.h"

namespace {

// GlobalAlloc writes this tag into each new block and GlobalFree clears it before freeing, so a
// matching tag is what makes BlockOf accept a handle.
constexpr uint32_t kBlockTag = 0x474C4F42u;  // "GLOB"

// Header that sits directly before the caller's bytes. size is the requested byte count, not
// counting the header. locks counts GlobalLock calls not yet matched by GlobalUnlock.
struct GlobalBlock {
    uint32_t tag;
    size_t size;
    int locks;
    // bytes follow
};

// Null, or a pointer whose header lacks the tag, gives null, which every caller treats as an
// unknown handle.
GlobalBlock* BlockOf(HGLOBAL handle) {
    auto* block = static_cast<GlobalBlock*>(handle);
    return block && block->tag == kBlockTag ? block : nullptr;
}

unsigned char* BytesOf(GlobalBlock* block) {
    return reinterpret_cast<unsigned char*>(block + 1);
}

// Scripted tests skip SDL entirely. Otherwise SDL video must be initialised and a display present,
// and not_headless overrides the headless check.
bool VideoReady() {
    Win32ClipboardState& c = Win32_Clipboard();
    if (c.scripted) return true;
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && (c.not_headless || !Win32_IsHeadless());
}

bool HasText() {
    Win32ClipboardState& c = Win32_Clipboard();
    if (c.scripted) return c.script_text.has_value();
    ++c.sdl_calls;
    return SDL_HasClipboardText() == SDL_TRUE;
}

// Called before each new answer and on close or empty, so at most one answered block is alive at a
// time.
void FreeAnswered() {
    Win32ClipboardState& c = Win32_Clipboard();
    if (c.answered) GlobalFree(c.answered);
    c.answered = nullptr;
}

// Allocates one extra byte when terminated: "abc" gives GlobalSize 4 ending in NUL, while
// unterminated scripted text gives size 3 with no NUL.
HGLOBAL BlockWithBytes(const char* bytes, size_t length, bool terminated) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, length + (terminated ? 1 : 0));
    if (!handle) return nullptr;
    unsigned char* out = BytesOf(BlockOf(handle));
    memcpy(out, bytes, length);
    if (terminated) out[length] = '\0';
    return handle;
}

}  // namespace

Win32ClipboardState& Win32_Clipboard() {
    static Win32ClipboardState state;
    return state;
}

// ---------------------------------------------------------------------------------------------
// Global memory

HGLOBAL GlobalAlloc(UINT, size_t size) {
    Win32ClipboardState& c = Win32_Clipboard();
    // Each call consumes one pending forced failure until the count reaches zero.
    if (c.fail_alloc > 0) {
        --c.fail_alloc;
        return nullptr;
    }
    // Keeps the header-plus-bytes sum from wrapping around size_t.
    if (size > SIZE_MAX - sizeof(GlobalBlock)) return nullptr;
    // calloc zeroes the bytes and starts locks at 0.
    auto* block = static_cast<GlobalBlock*>(calloc(1, sizeof(GlobalBlock) + size));
    if (!block) return nullptr;
    block->tag = kBlockTag;
    block->size = size;
    ++c.live_blocks;
    return block;
}

void* GlobalLock(HGLOBAL handle) {
    GlobalBlock* block = BlockOf(handle);
    if (!block) return nullptr;
    ++block->locks;
    return BytesOf(block);
}

BOOL GlobalUnlock(HGLOBAL handle) {
    GlobalBlock* block = BlockOf(handle);
    if (!block || block->locks == 0) return FALSE;
    // TRUE while locks remain, FALSE once the count reaches zero. With two locks, the first unlock
    // answers TRUE and the second FALSE.
    return --block->locks > 0;
}

size_t GlobalSize(HGLOBAL handle) {
    GlobalBlock* block = BlockOf(handle);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    GlobalBlock* block = BlockOf(handle);
    // An unknown handle comes back unchanged and live_blocks is not touched.
    if (!block) return handle;
    block->tag = 0;
    free(block);
    --Win32_Clipboard().live_blocks;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

BOOL OpenClipboard(HWND) {
    Win32ClipboardState& c = Win32_Clipboard();
    // Opening twice without a close fails, and opens counts only successful opens.
    if (c.open || !VideoReady()) return FALSE;
    if (c.fail_open > 0) {
        --c.fail_open;
        return FALSE;
    }
    c.open = true;
    ++c.opens;
    return TRUE;
}

BOOL CloseClipboard(void) {
    Win32ClipboardState& c = Win32_Clipboard();
    if (!c.open) return FALSE;
    FreeAnswered();
    c.open = false;
    ++c.closes;
    return TRUE;
}

BOOL EmptyClipboard(void) {
    Win32ClipboardState& c = Win32_Clipboard();
    if (!c.open) return FALSE;
    FreeAnswered();
    if (c.scripted) {
        c.script_text.reset();
    } else {
        ++c.sdl_calls;
        // With SDL, the clipboard is emptied by setting empty text.
        SDL_SetClipboardText("");
    }
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_TEXT || !VideoReady()) return FALSE;
    return HasText() ? TRUE : FALSE;
}

HANDLE GetClipboardData(UINT format) {
    Win32ClipboardState& c = Win32_Clipboard();
    // These checks run before FreeAnswered, so a failed query leaves the earlier answer valid.
    if (!c.open || format != CF_TEXT || !HasText()) return nullptr;
    FreeAnswered();
    if (c.scripted) {
        const std::string& text = *c.script_text;
        c.answered = BlockWithBytes(text.data(), text.size(), !c.script_unterminated);
        return c.answered;
    }
    ++c.sdl_calls;
    char* text = SDL_GetClipboardText();
    if (!text) return nullptr;
    // Empty SDL text makes no block, and because FreeAnswered already ran, the call returns null.
    if (text[0]) c.answered = BlockWithBytes(text, strlen(text), true);
    SDL_free(text);
    return c.answered;
}

HANDLE SetClipboardData(UINT format, HANDLE handle) {
    Win32ClipboardState& c = Win32_Clipboard();
    GlobalBlock* block = BlockOf(handle);
    if (!c.open || format != CF_TEXT || !block) return nullptr;
    const char* bytes = reinterpret_cast<const char*>(BytesOf(block));
    // The text stops at the first NUL within size: a 5-byte block "ab\0cd" stores "ab".
    const void* nul = memchr(bytes, '\0', block->size);
    std::string text(bytes, nul ? static_cast<const char*>(nul) - bytes : block->size);
    if (c.scripted) {
        c.script_text = text;
        c.script_unterminated = false;
    } else {
        ++c.sdl_calls;
        // On SDL failure the block is not freed, so the caller still owns it.
        if (SDL_SetClipboardText(text.c_str()) != 0) return nullptr;
    }
    // The returned handle only signals success; the block is already freed.
    GlobalFree(handle);
    return handle;
}
