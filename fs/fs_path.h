// Virtual paths and roots: "res://", "user://", "logs://", "cache://" and "http://" names, the
// name check, resolution to native paths and back, the base folders and root folders, the
// path-cleaning helpers and the GetPath/GetPathEx slots. Native paths use '/' throughout.
// Every fixed-size composition refuses a text that does not fit instead of cutting it.
#pragma once

#include "core/core.h"
#include "zanth.h"

#define ZN_ROOT_FOLDER_SIZE 260    // root folder texts: at most 259 characters
#define ZN_BASE_FOLDER_SIZE 512    // base folders: at most 511 characters
#define ZN_RESOLVED_PATH_SIZE 512  // ResolvePath and ToRootPath results: at most 511 characters

// ---- Names
bool IsRootName(const char* name);                 // one of res, user, logs, http, cache (exact)
bool HasValidRoot(const char* path);               // the text before the first ':' is a root name
bool IsPathChar(int c);                            // a-z A-Z 0-9 _ - . / @
bool IsValidPath(const char* path);                // OpenFile's name check
void GetRootName(char out[17], const char* path);  // text before "://" within 17 characters, or ""
// OpenFile's name check for the entries that delete, create, list or save by name: a name with a
// '..' component, a backslash or an absolute part could leave its root. False, with one line at
// level 1 naming the entry, for such a name; nothing is resolved then.
bool ZNFS_CheckEntryName(const char* entry, const char* name);
// Native folder of a root ("http" gives "http"); null for other names and for unset roots.
const char* GetRootBuffer(const char* root_name);

// ---- Resolution (results are heap texts, freed with free())
char* ZNFS_ResolvePath(const char* path);   // null: no root, unknown or unset root, too long
char* ToRootPath(const char* native_path);  // null: under none of the four root folders

// ---- Cleaning helpers
void StripDotDot(char* destination, const char* source);
znString& NormalizePath(znString& out, const char* path);
znString& DirectoryOfPath(znString& out, const char* path);

// ---- Fixed-size compositions
// Formats into out (size bytes); false when the text does not fit, out then holds it cut. The
// caller reports a refusal with ZNFS_LogRefusedPath once it holds no lock.
bool ZNFS_FormatPath(char* out, int size, const char* format, ...) ZN_PRINTF_FORMAT(3, 4);
// "Path too long, refused: '%s'" at level 1; on standard error while the log is not open.
void ZNFS_LogRefusedPath(const char* path);

// ---- Base and root folders (pre-initialisation)
void ZNFS_InitBaseFolders();  // program folder, then the per-user data folder
void SetupRootFolders();      // the four root folders from the base folders and folder names
void CreateUserFolders();     // <base>/<developer> and <base>/<developer>/<title>

// ---- Slots 25 and 26
const char* ZN_GetPath(int root, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
char* ZN_GetPathEx(char* out, int size, int root, const char* format, ...) ZN_PRINTF_FORMAT(4, 5);
