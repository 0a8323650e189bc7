// GetLocaleInfoA for the country code only, from the POSIX locale variables, then SDL's
// preferred locales.
#include "sys/win32/win32_locale.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/win32/win32_locale_internal.h"

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The two upper-case letters of a territory that is exactly two ASCII letters long.
bool TwoLetters(const char* begin, size_t length, char out[3]) {
    if (length != 2 || !IsAsciiLetter(begin[0]) || !IsAsciiLetter(begin[1])) return false;
    for (int i = 0; i < 2; i++) out[i] = begin[i] >= 'a' ? char(begin[i] - 'a' + 'A') : begin[i];
    out[2] = '\0';
    return true;
}

// "de_AT.UTF-8@euro" gives "AT"; "C", "en" and "es_419" give none.
bool TerritoryOfLocaleName(const char* name, char out[3]) {
    const char* sep = strchr(name, '_');
    if (!sep) return false;
    const char* begin = sep + 1;
    size_t length = strcspn(begin, ".@");
    return TwoLetters(begin, length, out);
}

// The variable's value: scripted by the test control, else from the environment.
const char* Variable(const char* name, const std::optional<std::string>* scripted) {
    if (scripted) return *scripted ? (*scripted)->c_str() : nullptr;
    return getenv(name);
}

bool UserCountry(char out[3]) {
    const std::optional<Win32TestLocale>& script = Win32_ScriptedLocale();
    bool s = script.has_value();
    const char* values[] = {Variable("LC_ALL", s ? &script->lc_all : nullptr),
                            Variable("LC_MESSAGES", s ? &script->lc_messages : nullptr),
                            Variable("LANG", s ? &script->lang : nullptr)};
    for (const char* value : values) {
        if (value && value[0]) {
            if (TerritoryOfLocaleName(value, out)) return true;
            break;  // the first non-empty variable decides
        }
    }
    if (s) {
        for (const std::string& locale : script->preferred)
            if (TerritoryOfLocaleName(locale.c_str(), out)) return true;
        return false;
    }
    SDL_Locale* list = SDL_GetPreferredLocales();
    bool found = false;
    for (SDL_Locale* l = list; l && l->language && !found; ++l)
        found = l->country && TwoLetters(l->country, strlen(l->country), out);
    SDL_free(list);
    return found;
}

}  // namespace

std::optional<Win32TestLocale>& Win32_ScriptedLocale() {
    static std::optional<Win32TestLocale> script;
    return script;
}

int GetLocaleInfoA(DWORD locale, DWORD type, char* buffer, int size) {
    if (locale != LOCALE_USER_DEFAULT || type != LOCALE_SISO3166CTRYNAME || !buffer) return 0;
    char country[3];
    if (!UserCountry(country) || size < 3) return 0;
    memcpy(buffer, country, 3);
    return 3;
}
