// Configuration from prog.xml and developer.xml: the platform tables.
#pragma once

#include <cstdint>

// Platform id of a name: exact "WINDOWS_RT", "WINDOWS_PHONE", "WINDOWS", "MAC", then by prefix
// ("IOS", "BADA", "ANDROID", ...); 0 (UNKNOWN) otherwise.
int PlatformIdFromName(const char* name);
// 0 SMALL, 1 MEDIUM, 2 LARGE for the exact names; 3 for null or any other text.
int SizeClassFromName(const char* name);
// The typical screen size of a platform, as a size text such as "1280x720".
const char* DefaultResolutionText(int platform_id, int size_class);
