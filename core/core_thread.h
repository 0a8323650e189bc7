// Time, threads and named locks: interface slots 3 to 13, the core locks, the named-lock
// registry, per-thread records (the thread name shown in log lines) and the count of live
// engine threads that shutdown waits for.
#pragma once

#include <cstdint>

#include "core/core_array.h"
#include "core/core_shared.h"
#include "sys/win32/win32_base.h"
#include "zanth.h"

// A named, re-entrant lock; the program sees it as an opaque pointer.
struct znMutex {
    char* name;  // owned copy; "" for a lock created without a name
    CRITICAL_SECTION* section;
    uint8_t locked;  // set just after entering, cleared just before leaving
};

// Per-thread record, found by thread id; name is null for threads the engine did not start.
struct znThreadRecord {
    char* name;
    uint32_t thread_id;
};

// Heap record a starter hands to the new thread, which frees it.
struct znThreadStart {
    char* name;
    znThreadFunction func;
    void* param;
};

// ---- Interface slots 3-13 (slot 12 is GetCurrentThreadId of the win32 stand-in) ----------
void ZN_Sleep(int milliseconds);
int ZN_GetTime(void);  // ms since the recorded start; wraps like the tick
int64_t ZN_GetUnixTime(void);
int* ZN_GetDateTime(int out[6]);            // year, month, day, hour, minute, second; answers out
znMutex* ZN_CreateMutex(const char* name);  // same non-empty name, same lock
void ZN_DeleteMutex(znMutex* mutex);
void ZN_LockMutex(znMutex* mutex);    // null does nothing
void ZN_UnlockMutex(znMutex* mutex);  // null does nothing
void* ZN_CreateThread(const char* name, znThreadFunction function, void* parameter, int flags);
bool ZN_IsMainThread(void);

// ---- Pre-initialisation, in its three steps -------------------------------------------
void ZNI_CreateThreadRecordLock();  // step 1: "ZNT_TIM", before the defaults zero the state
void ZNI_RecordMainThread();        // step 3: main-thread id and start tick
void ZNI_CreateCoreLocks();         // step 4: the 13 core locks, in the order of znCoreLockId

// Shutdown's last step: deletes the core locks (clearing each slot), every registry lock
// and "ZNT_TIM". Deletes nothing while engine threads are still alive, since any of them may
// hold any lock and the process is about to end. Answers whether the locks were deleted.
bool ZNI_DeleteLocks();

// ---- Core locks by index; a null slot (before creation, after teardown) is skipped ------
void ZNI_LockNamedLock(int index);
void ZNI_UnlockNamedLock(int index);

// Holds a core lock for the rest of the scope, so no return path can keep it; Unlock()
// leaves it early (before a box, a log line or a call that takes a lower lock).
class ZNI_ScopedLock {
   public:
    explicit ZNI_ScopedLock(int index) : index_(index) { ZNI_LockNamedLock(index_); }
    ~ZNI_ScopedLock() { Unlock(); }
    void Unlock() {
        if (held_) {
            held_ = false;
            ZNI_UnlockNamedLock(index_);
        }
    }
    ZNI_ScopedLock(const ZNI_ScopedLock&) = delete;
    ZNI_ScopedLock& operator=(const ZNI_ScopedLock&) = delete;

   private:
    int index_;
    bool held_ = true;
};

// How many PRINT holds the calling thread has (no box may be shown while it holds one).
int ZNI_PrintLockDepth();

// ---- Internals ---------------------------------------------------------------------------
znMutex* ZNI_NewMutex(const char* name);  // not registered
void ZNI_FreeMutex(znMutex* mutex);       // deletes the section, frees name and record
znMutex* ZNI_GetNamedMutex(const char* name);
void* ZNI_StartThread(const char* name, znThreadFunction function, void* parameter);
znThreadRecord* ZNI_GetThreadRecord();  // the calling thread's record, created on first use
void ZNI_FreeThreadRecord(znThreadRecord* record);
int* GetLocalDateTime(int out[6]);
int ZNI_GetLiveThreadCount();

// Threads that may still call the engine: engine threads whose function has not returned, and
// every other thread of the process but the caller and the service threads (sys/win32: those
// running before pre-initialisation, the single-instance listener, the threads SDL and the GL
// driver start for the stand-ins). A thread list that cannot be read counts as one thread.
int ZNI_CountThreadsLeft();

// The per-thread records, guarded by "ZNT_TIM" (a process static of core_state.cpp). At
// exit, with no engine thread left, the records are freed with the list.
struct znThreadRecordList : znArray<znThreadRecord*> {
    ~znThreadRecordList();
};
extern znThreadRecordList zn_thread_records;
