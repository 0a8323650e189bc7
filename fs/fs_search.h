// Search paths and file lists. Search paths lie under "res://", end with '/' and are unique;
// index 0 has the highest priority. A relative name is looked up under each in turn, the pak of
// the path's first folder before the plain folder. FindFiles lists '*.ext' matches of a folder
// from paks and folders alike, folders sorted by name and scanned depth first.
#pragma once

#include <string>
#include <vector>

#include "zanth.h"

// ---- Slots 28 to 31, 45 and 46
void ZN_AddSearchPath(const char* path, bool at_front);
void ZN_RemoveSearchPath(const char* path);
const char* ZN_GetSearchPath(int index);  // valid until that path is removed; null out of range
int ZN_GetSearchPathCount();
bool ZN_FindFiles(znFileList* list, const char* path, const char* pattern, bool recurse_subdirs);
void ZN_FreeFileList(znFileList* list);

// ---- Engine-internal
// A copy of the list, taken under its lock: openers and log lines run on the copy.
std::vector<std::string> ZNFS_CopySearchPaths();
// Empties the list (tests and re-initialisation).
void ZNFS_ClearSearchPaths();
// The first search path + name that exists, or with create the first under which a plain file
// could be made (probed exclusively; nothing existing is touched). Valid for 31 further calls.
const char* ZNFS_FindInSearchPaths(const char* name, bool create);
bool ZNFS_FindFiles(znFileList* list, const char* path, const char* pattern, bool recurse_subdirs);
bool MatchesPattern(const char* pattern, const char* name);
