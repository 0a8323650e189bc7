// Platform module, the one header other modules include: the extension call (slot 24), its
// Windows services group, the developer simulations it reaches, the system information and the
// platform tables.
#pragma once

#include "platform/platform_sim.h"
#include "platform/platform_sysinfo.h"
#include "platform/platform_tables.h"
#include "sys/win32/win32_dialog.h"

// Slot 24: answers a command name with a text, or null when nobody answers. The groups are
// tried in order: Windows services, the language, the developer simulations (with a bound
// program in developer mode or with TEST_EXTENSIONS), the engine's own commands, then the
// ready renderer and each input implementation. Main thread: answers live in static texts
// that the next call of the same kind overwrites.
const char* ZN_Extension(const char* name, const char* argument);

// The Windows services group: clipboard, opening addresses and mail links, the region, file
// dialogs, the edit-value dialog and the raw-input refresh. Null when it gives no answer,
// also for names it handled ("OpenURL"), which the extension call then passes on.
const char* ZNI_WindowsExtension(const char* name, const char* argument);
// Puts text on the clipboard (null: nothing; "": the clipboard is left empty).
void ZNI_SetClipboardText(const char* text);
// The clipboard's plain text as a heap text freed with free(); "" when there is none.
char* ZNI_GetClipboardText();
// The dialog procedure of resource 104 (the edit-value dialog).
INT_PTR ZNI_EditValueDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// What the extension call needs from the engine core above this module, handed down when the
// engine table is filled. A missing hook answers null or does nothing.
struct znPlatformHooks {
    const char* (*command_line)();                  // the engine's copy of the command line
    const char* (*product_value)(const char* key);  // prog.xml product value, or null
    bool (*has_feature)(const char* name);          // a program or build-variant feature is set
    void (*clear_key_states)();                     // releases key codes 0 to 254
};
void ZNI_SetPlatformHooks(const znPlatformHooks& hooks);
