// Time, threads and named locks. Locks are recursive critical sections in a named record;
// engine threads start through one entry routine that keeps their name for the log and
// counts them. Core locks are always reached through their slots in zn_core, so a slot
// cleared by the lock teardown simply means "no locking".
#include "core/core_thread.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "core/core_engine_call.h"
#include "core/core_log.h"
#include "core/core_popup.h"
#include "core/core_shared.h"
#include "core/core_string.h"

// ---- File-local state ------------------------------------------------------------------
namespace {

const char* const core_lock_names[ZN_CORE_LOCK_COUNT] = {
    "PRINT",      "GET_MUTEX", "CREATE_DIR",     "GET_PATH",      "GET_BITMAP", "GET_SOUND",     "GET_FONT",
    "GET_SHADER", "MAIN_LOOP", "RESOURCE_QUEUE", "SHARED_BITMAP", "CORE_IMP",   "CORE_VARIABLE",
};

// "ZNT_TIM" lives outside zn_core: it is created before the engine defaults zero the state.
znMutex* thread_record_lock = nullptr;
uint32_t main_thread_id = 0;
uint32_t start_tick = 0;
std::atomic<int32_t> live_threads{0};
thread_local int print_depth = 0;

void LockRaw(znMutex* mutex) {
    if (mutex) {
        EnterCriticalSection(mutex->section);
        mutex->locked = 1;
    }
}

void UnlockRaw(znMutex* mutex) {
    if (mutex) {
        mutex->locked = 0;
        LeaveCriticalSection(mutex->section);
    }
}

DWORD ZNI_ThreadEntry(void* parameter) {
    znThreadStart* start = static_cast<znThreadStart*>(parameter);
    // The counter was raised by the starter, so shutdown already sees this thread.
    znThreadRecord* record = ZNI_GetThreadRecord();
    record->name = start->name;
    start->name = nullptr;
    start->func(start->param);
    free(start->name);
    delete start;
    // The record goes before the count drops: once it reaches 0, shutdown may delete
    // "ZNT_TIM", so the drop is this thread's last use of engine state.
    ZNI_FreeThreadRecord(record);
    int32_t now = --live_threads;
    if (now < 0 && zn_shared.engine) {
        ZNI_CallEngine(zn_shared.engine, &znInterface::LogEx, ZN_LOG_WARNING,
                       "Thread ref counter reporting %d\n", now);
        ZNI_FreeThreadRecord(ZNI_GetThreadRecord());
    }
    return 0;
}

}  // namespace

// ---- Time ------------------------------------------------------------------------------
void ZN_Sleep(int milliseconds) {
    Sleep(milliseconds);
}

int ZN_GetTime(void) {
    return static_cast<int32_t>(timeGetTime() - start_tick);
}

int64_t ZN_GetUnixTime(void) {
    return Win32_GetUnixTime();
}

int* GetLocalDateTime(int out[6]) {
    struct tm t {};
    if (!Win32_LocalTime(ZN_GetUnixTime(), &t)) {
        t = tm{};
        t.tm_year = 70;
        t.tm_mday = 1;
    }
    out[0] = t.tm_year + 1900;
    out[1] = t.tm_mon + 1;
    out[2] = t.tm_mday;
    out[3] = t.tm_hour;
    out[4] = t.tm_min;
    out[5] = t.tm_sec;
    return out;
}

int* ZN_GetDateTime(int out[6]) {
    return GetLocalDateTime(out);
}

// ---- Locks -----------------------------------------------------------------------------
znMutex* ZNI_NewMutex(const char* name) {
    znMutex* mutex = new znMutex;
    mutex->name = StrDup(name);
    mutex->section = new CRITICAL_SECTION;
    InitializeCriticalSection(mutex->section);
    mutex->locked = 0;
    return mutex;
}

void ZNI_FreeMutex(znMutex* mutex) {
    if (!mutex) {
        return;
    }
    DeleteCriticalSection(mutex->section);
    delete mutex->section;
    free(mutex->name);
    delete mutex;
}

znMutex* ZNI_GetNamedMutex(const char* name) {
    if (!name) {
        name = "";
    }
    znMutex* found = nullptr;
    znMutex* registry_lock = zn_shared.core_locks[ZN_LOCK_GET_MUTEX];
    LockRaw(registry_lock);
    if (*name) {
        for (int i = 0; i < zn_shared.mutex_registry.count; ++i) {
            if (StrEquals(zn_shared.mutex_registry.data[i]->name, name)) {
                found = zn_shared.mutex_registry.data[i];
                break;
            }
        }
    }
    const bool created = !found;
    if (created) {
        found = ZNI_NewMutex(name);
        zn_shared.mutex_registry.Append(found);
    }
    UnlockRaw(registry_lock);
    if (created) ZN_Log("Created Mutex '%s'..", name);
    return found;
}

znMutex* ZN_CreateMutex(const char* name) {
    return ZNI_GetNamedMutex(name);
}

void ZN_DeleteMutex(znMutex* mutex) {
    znMutex* registry_lock = zn_shared.core_locks[ZN_LOCK_GET_MUTEX];
    if (mutex && mutex == registry_lock) {
        for (int i = 0; i < zn_shared.mutex_registry.count; ++i) {
            if (zn_shared.mutex_registry.data[i] == mutex) {
                zn_shared.mutex_registry.RemoveAt(i);
                break;
            }
        }
        zn_shared.core_locks[ZN_LOCK_GET_MUTEX] = nullptr;  // never leave a slot pointing at freed memory
        ZNI_FreeMutex(mutex);
        return;
    }
    LockRaw(registry_lock);
    for (int i = 0; mutex && i < zn_shared.mutex_registry.count; ++i) {
        if (zn_shared.mutex_registry.data[i] == mutex) {
            zn_shared.mutex_registry.RemoveAt(i);
            break;
        }
    }
    ZNI_FreeMutex(mutex);
    UnlockRaw(registry_lock);
}

void ZN_LockMutex(znMutex* mutex) {
    if (!mutex) {
        return;
    }
    LockRaw(mutex);
    if (mutex == zn_shared.core_locks[ZN_LOCK_PRINT]) {
        ++print_depth;
    }
}

void ZN_UnlockMutex(znMutex* mutex) {
    if (!mutex) {
        return;
    }
    if (mutex == zn_shared.core_locks[ZN_LOCK_PRINT] && print_depth > 0) {
        --print_depth;
    }
    UnlockRaw(mutex);
}

void ZNI_LockNamedLock(int index) {
    if (index >= 0 && index < ZN_CORE_LOCK_COUNT) {
        ZN_LockMutex(zn_shared.core_locks[index]);
    }
}

void ZNI_UnlockNamedLock(int index) {
    if (index >= 0 && index < ZN_CORE_LOCK_COUNT) {
        ZN_UnlockMutex(zn_shared.core_locks[index]);
    }
}

int ZNI_PrintLockDepth() {
    return print_depth;
}

void ZNI_CreateThreadRecordLock() {
    if (!thread_record_lock) {
        thread_record_lock = ZNI_NewMutex("ZNT_TIM");
    }
}

void ZNI_RecordMainThread() {
    main_thread_id = GetCurrentThreadId();
    start_tick = timeGetTime();
    // No program code has run yet: whatever runs beside this thread is the runtime's own.
    Win32_MarkRunningThreadsAsService();
}

void ZNI_CreateCoreLocks() {
    for (int i = 0; i < ZN_CORE_LOCK_COUNT; ++i) {
        if (!zn_shared.core_locks[i]) {
            zn_shared.core_locks[i] = ZNI_NewMutex(core_lock_names[i]);
        }
    }
}

bool ZNI_DeleteLocks() {
    if (live_threads.load() > 0) {
        return false;
    }
    for (int i = 0; i < ZN_CORE_LOCK_COUNT; ++i) {
        znMutex* mutex = zn_shared.core_locks[i];
        zn_shared.core_locks[i] = nullptr;
        ZNI_FreeMutex(mutex);
    }
    // GET_MUTEX went with the core locks; no other thread is left to race on the registry.
    for (int i = 0; i < zn_shared.mutex_registry.count; ++i) {
        ZNI_FreeMutex(zn_shared.mutex_registry.data[i]);
    }
    zn_shared.mutex_registry.count = 0;
    znMutex* records_lock = thread_record_lock;
    thread_record_lock = nullptr;
    ZNI_FreeMutex(records_lock);
    return true;
}

// ---- Threads ---------------------------------------------------------------------------
bool ZN_IsMainThread(void) {
    return GetCurrentThreadId() == main_thread_id;
}

int ZNI_GetLiveThreadCount() {
    return live_threads.load();
}

int ZNI_CountThreadsLeft() {
    // A worker is counted before its thread exists, and its thread outlives the count's drop.
    const int others = Win32_CountOtherThreads();
    const int engine = live_threads.load();
    return others < 0 ? (engine > 1 ? engine : 1) : (others > engine ? others : engine);
}

void* ZNI_StartThread(const char* name, znThreadFunction function, void* parameter) {
    znThreadStart* start = new znThreadStart{StrDup(name), function, parameter};
    // Counted before the thread exists, so a shutdown wait right after this call sees it.
    ++live_threads;
    HANDLE handle = CreateThread(ZNI_ThreadEntry, start);
    if (!handle) {
        --live_threads;
        ZN_LogEx(ZN_LOG_ERROR, "Unable to start thread '%s'.", start->name);
        free(start->name);
        delete start;
    }
    return handle;
}

void* ZN_CreateThread(const char* name, znThreadFunction function, void* parameter, int flags) {
    if (flags != 0) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "ZN_CreateThread flags parm must be set to zero - reserved for future use.");
        return nullptr;
    }
    return ZNI_StartThread(name, function, parameter);
}

znThreadRecordList::~znThreadRecordList() {
    if (live_threads.load() > 0) {
        return;  // a surviving thread may still use its record
    }
    for (int i = 0; i < count; ++i) {
        free(data[i]->name);
        delete data[i];
    }
    count = 0;
}

znThreadRecord* ZNI_GetThreadRecord() {
    uint32_t id = GetCurrentThreadId();
    znMutex* lock = thread_record_lock;
    LockRaw(lock);
    znThreadRecord* record = nullptr;
    for (int i = 0; i < zn_thread_records.count; ++i) {
        if (zn_thread_records.data[i]->thread_id == id) {
            record = zn_thread_records.data[i];
            break;
        }
    }
    if (!record) {
        record = new znThreadRecord{nullptr, id};
        zn_thread_records.Append(record);
    }
    UnlockRaw(lock);
    return record;
}

void ZNI_FreeThreadRecord(znThreadRecord* record) {
    if (!record) {
        return;
    }
    znMutex* lock = thread_record_lock;
    LockRaw(lock);
    for (int i = 0; i < zn_thread_records.count; ++i) {
        if (zn_thread_records.data[i] == record) {
            zn_thread_records.RemoveAt(i);
            break;
        }
    }
    UnlockRaw(lock);
    free(record->name);
    delete record;
}
