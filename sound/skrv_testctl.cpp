// Test controls of the SKRV driver; the state lives in skrv_driver.cpp and skrv_sample.cpp.
#include "sound/skrv_internal.h"
#include "sound/skrv_test.h"

using namespace skrv;

// Written without the driver lock; the header says it only matters at the next start, when
// SKRV_InitAudio decides whether to spawn the mixer thread.
void SKRVTest_UseMixerThread(bool on) {
    D().use_thread = on;
}

void SKRVTest_SetPassInterval(int ms) {
    D().pass_interval_ms = ms;
}

void SKRVTest_SetNextHandle(int32_t handle) {
    Driver& d = D();
    std::lock_guard<std::recursive_mutex> lock(d.cs);
    // Zero or negative values become 1, so -5 and 0 both make the next claimed channel try handle
    // 1; the lock keeps this from racing a claim.
    d.next_handle = handle > 0 ? handle : 1;
}

const skrvChannel* SKRVTest_Channel(int index) {
    // The record is returned without the lock, so while the mixer runs its fields can change under
    // the caller.
    return index >= 0 && index < SKRV_MAX_CHANNELS ? &D().channels[index] : nullptr;
}

const skrvChannel* SKRVTest_ChannelOf(int handle) {
    Driver& d = D();
    std::lock_guard<std::recursive_mutex> lock(d.cs);
    // The lock covers only the lookup; the returned pointer is read after it is released.
    return FindChannel(handle);
}

int SKRVTest_VoicesPlaying() {
    Driver& d = D();
    std::lock_guard<std::recursive_mutex> lock(d.cs);
    return d.voices_playing;
}

SKRVTestChannelCensus SKRVTest_Census() {
    Driver& d = D();
    std::lock_guard<std::recursive_mutex> lock(d.cs);
    // voices_playing is read under the same lock as the channel walk, so all three counts describe
    // one moment.
    SKRVTestChannelCensus census{0, 0, d.voices_playing};
    for (const skrvChannel& ch : d.channels) {
        // A zero handle marks a free channel.
        if (!ch.handle) continue;
        ++census.in_use;
        if (!ch.sample) ++census.without_sample;
    }
    return census;
}

bool SKRVTest_IsRunning() {
    return D().running;
}

bool SKRVTest_MixerThreadAlive() {
    return D().thread_alive;
}

void SKRVTest_Reset() {
    // Shutdown comes first so the defaults below apply to the next start, not to a running driver.
    SKRV_ShutdownAudio();
    Driver& d = D();
    d.use_thread = true;
    d.pass_interval_ms = 25;
    d.next_handle = 1;
    d.master_volume = 1.0f;
    d.reserved = LogReserved;
    ResetSampleTable();
}

const skrvSample* SKRVTest_Sample(int index) {
    return SampleRecord(index);
}
