// Whole-file replacement, for every file the engine writes to keep (saved images, bitmap
// sequences, font files, download-cache copies): the new content goes to a new file beside the
// target and takes the target's name only once all of it is on the disk, so a full disk, a
// failed write or a process killed half-way leaves the old file as it was, and no temporary
// file stays behind. Native paths. The plain calls log nothing; the Save calls, for the saves
// a game asks for, log one warning for a failure, naming the file and the system's reason.
#pragma once

#include <cstddef>
#include <cstdio>

#include "sys/win32/win32_file.h"

// Opens the new file beside native_path for writing. Null (errno set, nothing created) when
// the target is not a regular file or nothing can be made in its folder.
FILE* ZNFS_BeginReplace(ZNReplacement* replacement, const char* native_path);
// With `written` (everything the caller wrote was taken), the new file takes the target's name;
// otherwise, or when flushing or naming it fails, it is dropped. True when the target now holds
// the new content; false (errno set when the system failed) leaves the target as it was.
bool ZNFS_EndReplace(ZNReplacement* replacement, bool written);
// The target's whole content becomes the size bytes of data, as above.
bool ZNFS_ReplaceFile(const char* native_path, const void* data, size_t size);

// As ZNFS_BeginReplace; a failure logs "Unable to open file '<path>' for writing (<reason>).".
FILE* ZNFS_BeginSave(ZNReplacement* replacement, const char* native_path);
// As ZNFS_EndReplace; a failure logs "Unable to write <kind> '<path>' (<reason>)." (kind such as
// "image file"), without the reason when the system gave none.
bool ZNFS_EndSave(ZNReplacement* replacement, const char* native_path, const char* kind, bool written);
// As ZNFS_ReplaceFile, with the lines of ZNFS_BeginSave and ZNFS_EndSave.
bool ZNFS_SaveFile(const char* native_path, const char* kind, const void* data, size_t size);
