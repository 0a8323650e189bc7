// Private to sys/win32: the processes of message boxes and dialogs, and the quit signals. SDL
// shows a box in a process it forks (a copy of the game, or zenity), the dialogs run zenity in a
// process forked and exec'd here, and the thread that shows either waits for that process.
// Between these calls a process forked by the calling thread dies with that thread (so with the
// game, SIGKILL included), and a quit signal kills it, which ends the wait.
#pragma once

// Before the box or dialog: false when a quit signal has come, and then none is shown. May wait
// while many other threads show boxes.
bool Win32_BeginBoxProcess();
// After it, on the thread that began it: true when the box's process ended its box without an
// answer (its X connection cut, as xkill and a window manager's force-close do).
bool Win32_EndBoxProcess();
