// Test control of the single-instance lock (tests only).
#pragma once

#include <sys/types.h>

// The user id the listener takes as its own, so that askers of the real user count as another
// user; (uid_t)-1 goes back to the real id.
void Win32Test_SetInstanceOwnUid(uid_t uid);
// Restore-and-raise requests carried out by the message pump so far.
int Win32Test_RaiseCount();
