// State of the win32 stand-ins that their test controls (win32_*testctl.cpp) set. Each group
// is defined in the stand-in file it belongs to; only those files and the controls include
// this header.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sys/win32/win32_testctl.h"
#include "sys/win32/win32_version_testctl.h"

// win32_base.cpp
namespace win32_base_hooks {

// Fake clock.
extern std::atomic<bool> fake_clock;
extern std::atomic<uint32_t> fake_tick;
extern std::atomic<uint32_t> fake_tick_step;
extern std::atomic<uint64_t> fake_slept;
extern std::atomic<int64_t> fake_unix_time;

// Thread controls, guarded by thread_ctl_mutex.
extern std::mutex thread_ctl_mutex;
extern std::condition_variable thread_ctl_cv;  // wakes held threads on a new generation
extern int thread_fail_count;
extern bool thread_hold;
extern uint64_t thread_release_generation;
extern int thread_held;

// Message-box capture, guarded by box_mutex.
extern std::mutex box_mutex;
extern bool box_capture;
extern std::vector<int> box_script;
extern std::vector<Win32TestMessageBox> box_records;

}  // namespace win32_base_hooks

// win32_instance.cpp
namespace win32_instance_hooks {

extern std::atomic<int> raise_count;     // windows raised on another instance's request
extern std::atomic<uid_t> listener_uid;  // (uid_t)-1: the real user id

}  // namespace win32_instance_hooks

// win32_module.cpp and win32_module_builtin.cpp
namespace win32_module_hooks {

extern std::string library_override;  // empty: <exe folder>/prog.so

// Built-in modules and exports that answer null, guarded by control_lock.
extern std::mutex control_lock;
extern std::vector<std::string> failing_modules;
extern std::vector<std::pair<std::string, std::string>> failing_exports;

}  // namespace win32_module_hooks

// win32_version.cpp, guarded by s_lock.
namespace win32_version_hooks {

struct VersionEntry {
    uint64_t version;
    Win32TestVersionKind kind;
};

extern std::mutex s_lock;
extern bool s_release_set;
extern std::string s_release;
extern bool s_folder_missing;
extern std::map<std::string, VersionEntry> s_files;  // by lower-case base name

}  // namespace win32_version_hooks

// win32_file.cpp, guarded by g_module_lock.
namespace win32_file_hooks {

extern std::mutex g_module_lock;
extern std::string g_module_override;
extern bool g_module_overridden;
extern std::atomic<bool> g_named_replacements;  // replacements never use unnamed files

}  // namespace win32_file_hooks
