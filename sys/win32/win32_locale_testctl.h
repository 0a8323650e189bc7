// Test controls of the locale stand-in (tests only; the engine never includes this).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sys/win32/win32_locale.h"

struct Win32TestLocale {
    std::optional<std::string> lc_all, lc_messages, lang;  // nullopt: unset
    std::vector<std::string> preferred;                    // "ll" or "ll_CC", in order
};

// Scripted variables and preferred locales replace the environment and SDL.
void Win32Test_ScriptLocale(const Win32TestLocale& locale);
void Win32Test_ResetLocale();  // back to the environment and SDL
