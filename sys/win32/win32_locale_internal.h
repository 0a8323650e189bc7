// State shared by the locale stand-in and its test controls.
#pragma once

#include <optional>

#include "sys/win32/win32_locale_testctl.h"

std::optional<Win32TestLocale>& Win32_ScriptedLocale();
