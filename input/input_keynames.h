// Key names: the text names configuration files use for key codes (the console key).
#pragma once

// Code of a key name, compared exactly (case-sensitive); 0 when unknown or null.
int ZNI_KeyCodeFromName(const char* name);
