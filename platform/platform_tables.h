// Platform tables: the platforms a program names in prog.xml and the size classes.
#pragma once

// Platform tables: ids 0 (UNKNOWN) to 16; size classes 0 SMALL, 1 MEDIUM, 2 LARGE.
const char* PlatformName(int id);
int PlatformIdFromName(const char* name);
const char* SizeClassName(int size_class);
int SizeClassFromName(const char* name);
const char* SfxFormatForPlatform(int id);
const char* MusicFormatForPlatform(int id);
const char* DefaultResolutionText(int platform_id, int size_class);
