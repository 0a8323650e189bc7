// Code-page conversion stand-in. CP_ACP is UTF-8 on this platform; WCHAR texts are UTF-16.
#pragma once

#include "sys/com/com.h"

#define CP_ACP 0
#define CP_UTF8 65001

// UTF-16 to UTF-8. length -1: the text is terminated and the terminator is converted too.
// Answers the bytes written (or needed when out_size is 0); 0 on failure, as there, also when
// out is too small (then nothing beyond out_size is written).
int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* text, int length, char* out, int out_size,
                        const char* default_char, BOOL* used_default);
