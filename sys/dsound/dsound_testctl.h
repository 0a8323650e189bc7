// Test controls of the DirectSound stand-in (tests only; the engine never includes this): the
// output sink, synchronous pulls from the capture sink, the write-cursor lead, failure
// injection and inspection of live buffers and of the output.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/dsound/dsound.h"

// Where the mix goes. DEVICE opens SDL audio; CAPTURE opens nothing and the test pulls;
// NONE makes DirectSoundCreate answer DSERR_NODRIVER. The environment variable
// ZN_DSOUND_SINK (device, capture or none) sets the start value.
enum DSoundTestSink { DSOUND_SINK_DEVICE, DSOUND_SINK_CAPTURE, DSOUND_SINK_NONE };
void DSoundTest_SetSink(DSoundTestSink sink);
DSoundTestSink DSoundTest_GetSink();

// Mixes frames output frames now, as the output callback would, advancing every cursor;
// interleaved 16-bit samples in the output format (stereo as the driver sets it).
std::vector<int16_t> DSoundTest_Pull(int frames);

// Output frames of the write-cursor lead (one output period, 1024 by default).
void DSoundTest_SetLeadFrames(int frames);

enum DSoundTestCall {
    DSOUND_CALL_DirectSoundCreate,
    DSOUND_CALL_SetCooperativeLevel,
    DSOUND_CALL_CreateSoundBuffer,
    DSOUND_CALL_SetFormat,
    DSOUND_CALL_Lock,
    DSOUND_CALL_GetCurrentPosition,
    DSOUND_CALL_COUNT
};
// The nth call of that kind from now (1 = the next) answers result and does nothing else.
void DSoundTest_FailCall(DSoundTestCall call, int nth, HRESULT result);

struct DSoundTestBuffer {
    DSBUFFERDESC desc;  // lpwfxFormat points at format below
    WAVEFORMATEX format;
    LONG volume;
    LONG pan;
    DWORD frequency;
    bool playing;
    bool looping;
    DWORD play_cursor;
    DWORD write_cursor;
    std::vector<uint8_t> contents;
};
// Live secondary buffers in creation order.
std::vector<DSoundTestBuffer> DSoundTest_Buffers();
int DSoundTest_BufferCount();

struct DSoundTestOutput {
    WAVEFORMATEX format;
    bool open;
    int open_count;   // times the output was opened
    int close_count;  // times it was closed
    int devices;      // live IDirectSound objects
};
DSoundTestOutput DSoundTest_Output();

// Sink from the environment again, default output format, no failures, counts at 0. Live
// objects stay; call it with none alive.
void DSoundTest_Reset();
