// The user's country, as GetLocaleInfoA answers it for the user default locale. Backed by the
// POSIX locale variables and SDL_GetPreferredLocales. Test controls: win32_locale_testctl.h.
#pragma once

#include "sys/win32/win32_types.h"

constexpr DWORD LOCALE_USER_DEFAULT = 0x0400;
constexpr DWORD LOCALE_SISO3166CTRYNAME = 0x5A;

// Writes the two-letter ISO 3166 country code of the user and answers the characters written
// with the terminator; 0 for another locale or type, a too-small buffer, or no country.
// The first non-empty of LC_ALL, LC_MESSAGES and LANG decides: its territory is the text after
// the first '_' up to '.', '@' or the end, valid only as exactly two ASCII letters. When it
// gives none, the first preferred locale with a two-letter country is used.
int GetLocaleInfoA(DWORD locale, DWORD type, char* buffer, int size);
