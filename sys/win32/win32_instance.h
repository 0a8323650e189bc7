// Single instance: one call that stands for OpenMutex, EnumWindows, GetWindowText and
// CreateMutex. The lock is a Unix socket file "zanth-<id>" in a folder only the user can reach
// ($XDG_RUNTIME_DIR when it is the user's own with mode 0700, else "zanth-instance" made 0700
// in the user data folder), so no other local user can take the name first. A socket file
// with no listener behind it is stale and replaced. The owner's listener thread answers
// "found" when its window's title equals the asker's, and then restores and raises that
// window at the next message pump.
#pragma once

#include <cstddef>
#include <string>

enum Win32InstanceOutcome {
    WIN32_INSTANCE_CREATED,    // no running instance: the lock is ours until the process ends
    WIN32_INSTANCE_FOUND,      // the running instance has our title and was brought to the front
    WIN32_INSTANCE_NOT_FOUND,  // lock present, but no window matched or no answer within 1 s
    WIN32_INSTANCE_SKIPPED,    // the id names nothing (empty after cleaning)
};

// id and title are read within their widths (they need not be terminated).
Win32InstanceOutcome Win32_CheckSingleInstance(const char* id, size_t id_width, const char* title,
                                               size_t title_width);
// The id as the lock names it: characters outside [A-Za-z0-9_.-] become '_', cut at 31.
std::string Win32_InstanceLockId(const char* id, size_t id_width);
// The socket file of an id; empty when no private folder can be had or the path is too long.
std::string Win32_InstanceSocketPath(const char* id, size_t id_width);
