// DirectSound as the engine calls it: a device, a primary buffer that sets the output format,
// and looping secondary buffers mixed in software (volume in hundredths of a decibel, pan,
// frequency by linear resampling) into SDL2 audio output. Plain classes of our own with
// Release; no COM ABI. Buffers are never lost. Tests steer it through dsound_testctl.h.
#pragma once

#include <cstdint>

#include "sys/win32/win32_types.h"

typedef uint32_t ULONG;

// ---- Results -----------------------------------------------------------------------------
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = (HRESULT)0x80070057u;  // also E_INVALIDARG
constexpr HRESULT DSERR_OUTOFMEMORY = (HRESULT)0x8007000Eu;   // E_OUTOFMEMORY
constexpr HRESULT DSERR_CONTROLUNAVAIL = (HRESULT)0x8878001Eu;
constexpr HRESULT DSERR_INVALIDCALL = (HRESULT)0x88780032u;
constexpr HRESULT DSERR_BADFORMAT = (HRESULT)0x88780064u;
constexpr HRESULT DSERR_NODRIVER = (HRESULT)0x88780078u;

inline bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

// ---- Constants ---------------------------------------------------------------------------
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;
constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr WORD WAVE_FORMAT_PCM = 1;

// ---- Records -----------------------------------------------------------------------------
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct DSBUFFERDESC {
    DWORD dwSize;  // sizeof(DSBUFFERDESC)
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};

// ---- Objects -----------------------------------------------------------------------------
class IDirectSoundBuffer {
   public:
    // Only the whole buffer (DSBLOCK_ENTIREBUFFER): p1 is the ring itself, p2 null. Until
    // Unlock the output plays what lay between the play and the write cursor at Lock, then
    // silence: write only outside that span, and unlock within one output period.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2,
                         DWORD flags) = 0;
    virtual HRESULT Unlock(void* p1, DWORD n1, void* p2, DWORD n2) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    // Either pointer may be null; write = play + one output period while playing.
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;  // primary buffer only
    virtual HRESULT SetVolume(LONG volume) = 0;                 // -10000..0
    virtual HRESULT SetPan(LONG pan) = 0;                       // -10000..10000
    virtual HRESULT SetFrequency(DWORD frequency) = 0;          // 100..100000 or 0
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT Restore() = 0;
    // The remaining count; at 0 the buffer leaves the mix before its memory goes.
    virtual ULONG Release() = 0;

   protected:
    virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound {
   public:
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) = 0;
    // The output closes at the last device's release.
    virtual ULONG Release() = 0;

   protected:
    virtual ~IDirectSound() = default;
};

// guid and outer must be null. DSERR_NODRIVER when no output can be opened.
HRESULT DirectSoundCreate(const void* guid, IDirectSound** device, void* outer);
typedef HRESULT (*LPDIRECTSOUNDCREATE)(const void* guid, IDirectSound** device, void* outer);
