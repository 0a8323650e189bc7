// Test control of the single-instance stand-in; the state lives in win32_instance.cpp.
#include "sys/win32/win32_instance_testctl.h"

#include "sys/win32/win32_hooks.h"

using namespace win32_instance_hooks;

void Win32Test_SetInstanceOwnUid(uid_t uid) {
    listener_uid.store(uid);
}
int Win32Test_RaiseCount() {
    return raise_count.load();
}
