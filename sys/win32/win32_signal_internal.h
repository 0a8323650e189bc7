// Private to sys/win32: the message box's own process and the quit signals. SDL shows a box in
// a process it forks (a copy of the game, or zenity), and the thread that shows it waits for
// that process. Between these calls that process dies with the thread that forked it (so with
// the game, SIGKILL included), and a quit signal kills it, which ends the wait.
#pragma once

// Before the box: false when a quit signal has come, and then no box is shown. May wait while
// many other threads show boxes.
bool Win32_BeginBoxProcess();
// After the box, on the thread that began it.
void Win32_EndBoxProcess();
