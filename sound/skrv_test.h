// Test controls of the SKRV driver (tests only; the engine never includes this): start
// without the mixer thread so passes run through SKRV_Update on the fake clock, set the handle
// counter, read channel and sample records, and reset the driver between engine lifetimes.
#pragma once

#include <cstdint>

#include "sound/skrv_driver.h"

struct skrvChannel;

// Off: SKRV_InitAudio starts no mixer thread (passes only through SKRV_Update). On by default.
void SKRVTest_UseMixerThread(bool on);
// Milliseconds between the mixer thread's passes (25 by default), for the next start.
void SKRVTest_SetPassInterval(int ms);
// The handle the next claimed channel gets (skipping handles still held).
void SKRVTest_SetNextHandle(int32_t handle);
// Channel record index (0..127) and sample record index (0..511); null outside.
const skrvChannel* SKRVTest_Channel(int index);
const skrvSample* SKRVTest_Sample(int index);
// The channel that holds handle, or null.
const skrvChannel* SKRVTest_ChannelOf(int handle);
int SKRVTest_VoicesPlaying();
// One consistent look at the channels, taken under the driver's lock while the mixer runs.
struct SKRVTestChannelCensus {
    int in_use;          // channels holding a handle
    int without_sample;  // of those, channels with no sample
    int voices_playing;  // the driver's own count
};
SKRVTestChannelCensus SKRVTest_Census();
bool SKRVTest_IsRunning();
bool SKRVTest_MixerThreadAlive();
// Shuts the driver down (thread joined, buffers, device and module released, samples freed)
// and restores every test control.
void SKRVTest_Reset();
