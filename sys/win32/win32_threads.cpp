// The process's threads, counted from /proc/self/task, leaving out the caller and the service
// threads. A thread is known by its id and its start time (field 22 of its stat line), so an
// id the kernel hands to a later thread never passes for a service thread. Threads a library
// starts for a call of ours are told from the program's by their names: a new thread takes the
// name of the thread that starts it, so while a call is made under a name of its own, what the
// library starts meanwhile bears that name or one the library gives it.
#include <dirent.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sys/win32/win32_base.h"

namespace {

// The name the calling thread bears inside a library scope (at most 15 characters).
constexpr char kLibraryCallName[] = "zn-library-call";

thread_local int scope_depth = 0;
// The threads, with their names, when the outermost scope began.
thread_local std::vector<std::pair<DWORD, std::string>>* scope_before = nullptr;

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

// What the stat line of thread id says of it; start 0 when it is gone.
struct ThreadStat {
    char state = 0;                // field 3
    unsigned long long start = 0;  // field 22, the start time
    unsigned long long vsize = 0;  // field 23, 0 once the thread has let go of the process's memory
};

// The command name (field 2) may hold blanks and parentheses, so the fields are counted from
// its last ')'.
ThreadStat ReadStat(DWORD id) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/stat", static_cast<unsigned>(id));
    FILE* file = std::fopen(path, "re");
    if (!file) return {};
    char line[1024];
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    const char* field = std::strrchr(line, ')');
    if (!field || field[1] != ' ') return {};
    ThreadStat stat;
    stat.state = field[2];
    // Field 3 follows the name.
    for (int n = 2; n < 22 && field; ++n) field = std::strchr(field + 1, ' ');
    if (!field) return {};
    char* end = nullptr;
    stat.start = std::strtoull(field + 1, &end, 10);
    stat.vsize = std::strtoull(end, nullptr, 10);
    return stat;
}

unsigned long long StartTime(DWORD id) {
    return ReadStat(id).start;
}

// A thread that has returned (and may have been joined) stays listed until the kernel has
// finished with it: by then it is a zombie or dead, or has already let go of the memory map.
bool HasEnded(DWORD id) {
    const ThreadStat stat = ReadStat(id);
    return stat.start == 0 || stat.state == 'Z' || stat.state == 'X' || stat.vsize == 0;
}

std::string ThreadName(DWORD id) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", static_cast<unsigned>(id));
    FILE* file = std::fopen(path, "re");
    if (!file) return "";
    char name[32] = {};
    const size_t length = std::fread(name, 1, sizeof name - 1, file);
    std::fclose(file);
    std::string text(name, length);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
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
    // A runtime may start a thread of its own with the process's first thread (a sanitizer's
    // background thread): one is started and joined first, so such a thread runs already.
    std::thread([] {}).join();
    const DWORD self = GetCurrentThreadId();
    EachThread([self](DWORD id) {
        if (id != self) MarkService(id);
    });
}

void Win32_MarkServiceThread(void) {
    MarkService(GetCurrentThreadId());
}

Win32_LibraryThreadScope::Win32_LibraryThreadScope() {
    if (scope_depth++ > 0) return;
    scope_before = new std::vector<std::pair<DWORD, std::string>>;
    EachThread([](DWORD id) { scope_before->emplace_back(id, ThreadName(id)); });
    prctl(PR_SET_NAME, kLibraryCallName, 0, 0, 0);
}

Win32_LibraryThreadScope::~Win32_LibraryThreadScope() {
    if (--scope_depth > 0) return;
    const DWORD self = GetCurrentThreadId();
    std::string caller;
    for (const auto& [id, name] : *scope_before)
        if (id == self) caller = name;
    prctl(PR_SET_NAME, caller.c_str(), 0, 0, 0);
    // A new thread bearing a name some thread already bore was most likely started by that
    // thread (the program's threads mostly bear the process's name), not by the library.
    EachThread([](DWORD id) {
        const std::string name = ThreadName(id);
        if (name.empty()) return;
        for (const auto& [known_id, known_name] : *scope_before)
            if (known_id == id || (known_name == name && name != kLibraryCallName)) return;
        MarkService(id);
    });
    delete scope_before;
    scope_before = nullptr;
}

int Win32_CountOtherThreads(void) {
    const DWORD self = GetCurrentThreadId();
    int count = 0;
    if (!EachThread([&](DWORD id) { count += id != self && !IsService(id) && !HasEnded(id); })) return -1;
    return count;
}
