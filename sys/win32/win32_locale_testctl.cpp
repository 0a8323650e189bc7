// Test controls of the locale stand-in.
#include "sys/win32/win32_locale_testctl.h"

#include "sys/win32/win32_locale_internal.h"

void Win32Test_ScriptLocale(const Win32TestLocale& locale) {
    Win32_ScriptedLocale() = locale;
}

void Win32Test_ResetLocale() {
    Win32_ScriptedLocale().reset();
}
