// The process's threads, counted from /proc/self/task, leaving out the caller and the service
// threads. A thread is known by its id and its start time (field 22 of its stat line), so an
// id the kernel hands to a later thread never passes for a service thread.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "sys/win32/win32_base.h"

namespace {

struct KnownThread {
    DWORD id;
    unsigned long long start;
};

std::mutex service_mutex;
// Read by the exit's last count, after static destructors may have run: never destroyed.
std::vector<KnownThread>& ServiceThreads() {
    static std::vector<KnownThread>* threads = new std::vector<KnownThread>;
    return *threads;
}

// The start time of thread id, or 0 when it is gone. The command name (field 2) may hold
// blanks and parentheses, so the fields are counted from its last ')'.
unsigned long long StartTime(DWORD id) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/stat", static_cast<unsigned>(id));
    FILE* file = std::fopen(path, "re");
    if (!file) return 0;
    char line[1024];
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    const char* field = std::strrchr(line, ')');
    if (!field) return 0;
    // Field 3 follows the name; the start time is field 22.
    for (int n = 2; n < 22 && field; ++n) field = std::strchr(field + 1, ' ');
    return field ? std::strtoull(field + 1, nullptr, 10) : 0;
}

template <typename Visit>
bool EachThread(Visit visit) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    while (dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0') visit(static_cast<DWORD>(id));
    }
    closedir(tasks);
    return true;
}

void MarkService(DWORD id) {
    const unsigned long long start = StartTime(id);
    if (!start) return;
    std::lock_guard<std::mutex> lock(service_mutex);
    for (const KnownThread& known : ServiceThreads())
        if (known.id == id && known.start == start) return;
    ServiceThreads().push_back({id, start});
}

bool IsService(DWORD id) {
    std::lock_guard<std::mutex> lock(service_mutex);
    for (const KnownThread& known : ServiceThreads())
        if (known.id == id) return known.start == StartTime(id);
    return false;
}

}  // namespace

void Win32_MarkRunningThreadsAsService(void) {
    const DWORD self = GetCurrentThreadId();
    EachThread([self](DWORD id) {
        if (id != self) MarkService(id);
    });
}

void Win32_MarkServiceThread(void) {
    MarkService(GetCurrentThreadId());
}

int Win32_CountOtherThreads(void) {
    const DWORD self = GetCurrentThreadId();
    int count = 0;
    if (!EachThread([&](DWORD id) { count += id != self && !IsService(id); })) return -1;
    return count;
}
