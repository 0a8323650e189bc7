// SKRV channels: claiming, playing, the half-buffer refill, finishing, the setters and getters,
// fades and the mixer pass. Every channel field is read and written under the driver's
// critical section (a recursive mutex), so the mixer thread and callers never see half a change.
#include <cmath>
#include <cstring>

#include "core/core.h"
#include "sound/skrv_internal.h"
#include "sys/win32/win32_base.h"

namespace skrv {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Only NaN becomes 0; infinities pass through to the clamps that follow.
float NotNan(float v) {
    return std::isnan(v) ? 0.0f : v;
}

// Keeps pan within -1..1, so pan × 10000 stays inside the -10000..10000 range DirectSound's SetPan
// takes; NaN gives the centre, 0.
float ClampPan(float pan) {
    pan = NotNan(pan);
    return pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
}

// The linear volume the buffer gets: volume x master, 0..1; NaN counts as 0.
float Weight(const skrvChannel* ch) {
    // The clamp covers out-of-range channel volumes: volume 1.5 × master 0.8 = 1.2 gives 1, and a
    // negative volume gives 0.
    float w = NotNan(ch->volume) * D().master_volume;
    return w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
}

// Whatever part of the half a reader leaves unfilled is zeros.
void FillHalf(skrvChannel* ch, uint8_t* dst, int bytes) {
    int got = 0;
    if (ch->sample) {
        switch (ch->sample->type) {
            case SKRV_SAMPLE_PCM:
                got = ReadPcm(ch, dst, bytes);
                break;
            case SKRV_SAMPLE_STREAM:
                got = ReadStream(ch, dst, bytes);
                break;
            case SKRV_SAMPLE_PLAYLIST:
                got = ReadPlaylist(ch, dst, bytes);
                break;
            default:
                break;
        }
    }
    // For 16-bit PCM zero bytes are silence. A half of 1000 bytes where the reader returns 600
    // gets 400 zero bytes from dst+600; no sample or an unknown type zeros the whole half.
    if (got < bytes) std::memset(dst + got, 0, (size_t)(bytes - got));
}

// Visits only slots with a positive handle and a sample; the setters use it for handle -1, holding
// d.cs around the whole walk.
template <typename F>
void ForEachPlaying(F apply) {
    Driver& d = D();
    for (int i = 0; i < d.channel_count; ++i) {
        skrvChannel& ch = d.channels[i];
        if (ch.handle > 0 && ch.sample) apply(&ch);
    }
}

// Clamps the frequency to 100..100000 Hz, so unlike FrequencyFor a product of 0 becomes 100; rate
// 22050 × pitch 2 sets 44100.
void SetPitch(skrvChannel* ch, float pitch) {
    ch->pitch = pitch;
    int32_t f = ZNI_FloatToInt((float)ch->sample->rate * pitch);
    f = f < 100 ? 100 : (f > 100000 ? 100000 : f);
    ch->buffer->SetFrequency((DWORD)f);
}

void SetPan(skrvChannel* ch, float pan) {
    ch->pan = ClampPan(pan);
    ch->buffer->SetPan(ZNI_FloatToInt(ch->pan * 10000.0f));
}

// Returns early when the state already matches, so a second pause never stops twice and a second
// resume never restarts. Resuming plays on from the buffer's current cursor, looping because the
// buffer is a ring refilled half by half.
void SetPaused(skrvChannel* ch, bool paused) {
    if ((ch->paused != 0) == paused) return;
    ch->paused = paused ? 1 : 0;
    if (paused) {
        ch->buffer->Stop();
    } else {
        ch->buffer->Play(0, 0, DSBPLAY_LOOPING);
    }
}

}  // namespace

int StandardCurve(float w) {
    if (std::isnan(w) || w <= 0.0f) return -10000;
    if (w >= 1.0f) return 0;
    return ZNI_FloatToInt(3321.928f * log10f(w));
}

// Below 0.15 the level is the -10000 floor; above it attenuation falls linearly: w 0.5 gives u ≈
// 0.833 and about -1667, w 1 gives 0.
int FadeCurve(float w) {
    if (std::isnan(w)) return -10000;
    float u = w < 0.15f ? 0.0f : (2.0f + w) / 3.0f;
    return ZNI_FloatToInt(-10000.0f * (1.0f - u));
}

// The standard curve; mid-fade, Pass sets the level through FadeCurve instead and calls this again
// when the fade ends.
void ApplyVolume(skrvChannel* ch) {
    ch->buffer->SetVolume(StandardCurve(Weight(ch)));
}

// rate x pitch cut to an integer and kept within what DirectSound accepts; 0 stays 0 (the
// buffer's own rate).
int32_t FrequencyFor(const skrvSample* sample, float pitch) {
    // Example: rate 22050 × pitch 0.5 = 11025; pitch 0.001 gives 22, raised to 100.
    int32_t f = ZNI_FloatToInt((float)sample->rate * pitch);
    if (f == 0) return 0;
    return f < 100 ? 100 : (f > 100000 ? 100000 : f);
}

// Searches only the first channel_count slots; handles 0 and below return null, so -1 (all
// channels) and 0 (the free-slot mark) never match a slot.
skrvChannel* FindChannel(int handle) {
    if (handle <= 0) return nullptr;
    Driver& d = D();
    for (int i = 0; i < d.channel_count; ++i) {
        if (d.channels[i].handle == handle) return &d.channels[i];
    }
    return nullptr;
}

// Handles run from 1 to 2^31-1 and wrap to 1, skipping handles still held.
static int32_t NextHandle() {
    // The loop ends because at most channel_count handles are held at once; next_handle moves on
    // before the check, so the returned handle is not offered again next time.
    Driver& d = D();
    for (;;) {
        int32_t h = d.next_handle;
        d.next_handle = h >= INT32_MAX ? 1 : h + 1;
        if (!FindChannel(h)) return h;
    }
}

// Slots have fixed mono or stereo buffers from start-up, so only a free slot of the sample's
// channel count is taken; slots without a buffer are skipped. The caller fills in the sample and
// the rest of the play state.
skrvChannel* ClaimChannel(int channels) {
    Driver& d = D();
    if (channels != 1 && channels != 2) return nullptr;
    for (int i = 0; i < d.channel_count; ++i) {
        skrvChannel& ch = d.channels[i];
        if (ch.handle != 0 || ch.channels != channels || !ch.buffer) continue;
        ch.handle = NextHandle();
        ch.pan = 0.0f;
        ch.fade_target = 1.0f;
        ch.fade_rate = 0.0f;
        ch.started = 0;
        ch.current_segment = nullptr;
        ch.segment_index = 0;
        return &ch;
    }
    return nullptr;
}

// The buffer is a ring of two halves and next_half names the one to write next. Before the start,
// the half is filled at once; once started, the play cursor decides whether a half has been
// vacated.
void Refill(skrvChannel* ch) {
    Driver& d = D();
    Lock lock(d.cs);
    if (ch->handle == 0 || !ch->sample || !ch->buffer) return;
    int half_to_fill = ch->next_half;
    if (ch->started) {
        DWORD play = 0, write = 0;
        if (FAILED(ch->buffer->GetCurrentPosition(&play, &write))) return;
        // Distance the play cursor moved since the last call, adding the buffer size when it
        // wrapped: buffer 88200, last 80000, play 5000 gives 13200. More than one lap between
        // calls would be counted as less.
        int moved = (int)play - ch->last_play_cursor;
        if (moved < 0) moved += ch->buffer_bytes;
        ch->bytes_played += moved;
        // Only a non-looping channel counts down; reaching 0 finishes it, which frees the slot, so
        // nothing more is written.
        if (!ch->looping) {
            ch->bytes_left -= moved;
            if (ch->bytes_left <= 0) {
                Finish(ch);
                return;
            }
        }
        int half = ch->buffer_bytes / 2;
        ch->last_play_cursor = (int)play;
        // The half to fill is the one the play cursor is not in; when that is not next_half, it
        // was already written and there is nothing to do.
        half_to_fill = (int)play < half ? 1 : 0;
        if (half_to_fill != ch->next_half) return;
        int start = half_to_fill * half;
        // With the write cursor inside the target half, part of it is already committed to play,
        // so writing waits for a later pass.
        if ((int)write >= start && (int)write < start + half) return;
    }
    void* p = nullptr;
    DWORD n = 0;
    // The whole buffer is locked and only the chosen half written; next_half then flips, so halves
    // alternate 0, 1, 0…
    if (FAILED(ch->buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) return;
    int half = ch->buffer_bytes / 2;
    FillHalf(ch, static_cast<uint8_t*>(p) + half_to_fill * half, half);
    ch->next_half = 1 - half_to_fill;
    ch->buffer->Unlock(p, n, nullptr, 0);
}

// Works on any held slot, started or not. Clearing the handle returns the slot to ClaimChannel
// while its buffer stays for reuse; the silent buffer plays again once no voice is counted,
// mirroring StartBuffer stopping it.
void Finish(skrvChannel* ch) {
    Driver& d = D();
    Lock lock(d.cs);
    // Whatever the channel plays, an open decoder is closed (a playlist's streamed segment too).
    if (ch->decoder_open) CloseDecoder(ch);
    if (ch->sample) --ch->sample->play_count;
    if (--d.voices_playing <= 0 && d.silent) d.silent->Play(0, 0, DSBPLAY_LOOPING);
    if (ch->buffer) ch->buffer->Stop();
    ch->handle = 0;
    ch->sample = nullptr;
    ch->current_segment = nullptr;
    ch->decoder_sample = nullptr;
    ch->fade_rate = 0.0f;
    ch->paused = 0;
}

// Step 8 of a start: position, frequency, pan, looping play and the counts.
void StartBuffer(skrvChannel* ch, int handle) {
    Driver& d = D();
    (void)handle;
    ch->buffer->SetCurrentPosition(0);
    ch->buffer->SetFrequency((DWORD)FrequencyFor(ch->sample, ch->pitch));
    ch->buffer->SetPan(ZNI_FloatToInt(NotNan(ch->pan) * 10000.0f));
    ch->buffer->Play(0, 0, DSBPLAY_LOOPING);
    ++d.voices_playing;
    ch->started = 1;
    ++ch->sample->play_count;
    if (d.silent) d.silent->Stop();
}

// A negative read_position reads from 0. Looping example: data 1000 bytes, position 800, 500
// wanted: 200 copied, wrap, 300 copied, position ends at 300. wrapped stops a sample with no data
// from looping forever.
int ReadPcm(skrvChannel* ch, uint8_t* dst, int bytes) {
    const skrvSample* s = ch->sample;
    int filled = 0;
    bool wrapped = false;
    while (filled < bytes) {
        int pos = ch->read_position < 0 ? 0 : ch->read_position;
        int available = pos < s->data_bytes ? s->data_bytes - pos : 0;
        if (available > 0) {
            int n = available < bytes - filled ? available : bytes - filled;
            std::memcpy(dst + filled, s->data + pos, (size_t)n);
            filled += n;
            ch->read_position = pos + n;
            wrapped = false;
            continue;
        }
        // At the end: a looping channel starts over, unless that gives nothing either.
        if (!ch->looping || wrapped) break;
        ch->read_position = 0;
        wrapped = true;
    }
    return filled;
}

// dt comes from the unsigned millisecond difference, so the 32-bit timer wrap still gives the
// right gap; 25 ms gives 0.025. The first pass and passes within the same millisecond return
// before taking the lock.
void Pass() {
    Driver& d = D();
    uint32_t now = timeGetTime();
    float dt = d.first_pass ? 0.0f : (float)(uint32_t)(now - d.last_pass_ms) * 0.001f;
    d.first_pass = false;
    d.last_pass_ms = now;
    if (dt <= 0.0f) return;
    Lock lock(d.cs);
    for (int i = 0; i < d.channel_count; ++i) {
        skrvChannel* ch = &d.channels[i];
        // Unstarted channels are skipped; SKRV_Play fills and starts a channel inside one locked
        // call.
        if (!ch->buffer || ch->handle == 0 || !ch->started) continue;
        if (ch->fade_rate == 0.0f) {
            Refill(ch);
            continue;
        }
        // Fades move linearly: 1 to 0 over 2 s is a rate of -0.5/s, so a 25 ms pass lowers volume
        // by 0.0125.
        ch->volume += ch->fade_rate * dt;
        // Rising past a target of 1 or more leaves the overshoot in volume; Weight clamps the
        // buffer level to 1 anyway.
        if (ch->fade_rate > 0.0f && ch->volume >= ch->fade_target) {
            Debug("#%d '%s' hit upper target, removing fader\n", i, ch->sample ? ch->sample->name : "");
            ch->fade_rate = 0.0f;
            if (ch->fade_target < 1.0f) ch->volume = ch->fade_target;
            ApplyVolume(ch);
        } else if (ch->fade_rate < 0.0f && ch->volume <= ch->fade_target) {
            ch->fade_rate = 0.0f;
            // A fade down to a positive target holds there; a fade to 0 or below ends the sound.
            if (ch->fade_target > 0.0f) {
                ch->volume = ch->fade_target;
                ApplyVolume(ch);
            } else {
                Debug("#%d '%s' hit lower target, stopping\n", i, ch->sample ? ch->sample->name : "");
                Finish(ch);
            }
        } else {
            ch->buffer->SetVolume(FadeCurve(Weight(ch)));
            Refill(ch);
        }
    }
}

}  // namespace skrv

using namespace skrv;

// Returns 0 when the driver is not running, the sample is null, the sample's play cap is reached
// (playlists excepted) or no free slot of its channel count exists; otherwise a handle of 1 or
// more. The decoder is opened and the playlist segment chosen before Refill reads; Refill then
// fills half 0, and StartBuffer plays.
int SKRV_Play(skrvSample* sample, float volume, float pan, float pitch, uint32_t flags) {
    Driver& d = D();
    if (!d.running || !sample) return 0;
    Lock lock(d.cs);
    if (sample->type != SKRV_SAMPLE_PLAYLIST && sample->play_count >= SKRV_MAX_PLAYS_PER_SAMPLE) return 0;
    skrvChannel* ch = ClaimChannel(sample->channels);
    if (!ch) return 0;
    int handle = ch->handle;
    ch->read_position = 0;
    ch->pitch = pitch;
    ch->sample = sample;
    ch->pan = ClampPan(pan);
    ch->volume = volume;
    // Bit 0 of flags turns looping on; a looping channel's bytes_left of -1 is never counted down.
    ch->looping = (int32_t)(flags & 1u);
    ch->bytes_left = ch->looping ? -1 : SKRV_SamplePlayingLength(sample);
    if (sample->type == SKRV_SAMPLE_STREAM) {
        ch->decoder_sample = sample;
        OpenDecoder(ch);
    }
    ch->last_play_cursor = 0;
    ch->next_half = 0;
    ch->started = 0;
    ch->bytes_played = 0;
    if (sample->type == SKRV_SAMPLE_PLAYLIST) ch->segment_index = SegmentIndexFor(sample, d.start_segment);
    Refill(ch);
    // Re-entering d.cs from inside the held lock works because it is a recursive mutex.
    SKRV_SetChannelVolume(handle, volume);
    StartBuffer(ch, handle);
    return handle;
}

void SKRV_SetChannelPitch(int handle, float pitch) {
    Driver& d = D();
    if (!d.running) return;
    Lock lock(d.cs);
    if (handle == -1) return ForEachPlaying([&](skrvChannel* ch) { SetPitch(ch, pitch); });
    skrvChannel* ch = FindChannel(handle);
    if (ch && ch->sample) SetPitch(ch, pitch);
}

void SKRV_SetChannelVolume(int handle, float volume) {
    Driver& d = D();
    if (!d.running) return;
    Lock lock(d.cs);
    if (handle == -1)
        return ForEachPlaying([&](skrvChannel* ch) { SKRV_SetChannelVolume(ch->handle, volume); });
    skrvChannel* ch = FindChannel(handle);
    if (!ch) return;
    ch->volume = volume;
    ApplyVolume(ch);
}

void SKRV_SetChannelPan(int handle, float pan) {
    Driver& d = D();
    if (!d.running) return;
    Lock lock(d.cs);
    if (handle == -1) return ForEachPlaying([&](skrvChannel* ch) { SetPan(ch, pan); });
    skrvChannel* ch = FindChannel(handle);
    if (ch) SetPan(ch, pan);
}

void SKRV_SetChannelLoop(int handle, bool looping) {
    Driver& d = D();
    if (!d.running) return;
    Lock lock(d.cs);
    skrvChannel* ch = FindChannel(handle);
    if (!ch || (ch->looping != 0) == looping) return;
    ch->looping = looping ? 1 : 0;
    if (looping) {
        ch->bytes_left = -1;
        return;
    }
    // End at the end of the current pass through the sample.
    int64_t length = SKRV_SamplePlayingLength(ch->sample);
    // Length 1000 with 2300 bytes played leaves 700; a zero length gives -bytes_played, which the
    // next started Refill treats as finished.
    ch->bytes_left = (int32_t)(length != 0 ? length - ch->bytes_played % length : -ch->bytes_played);
}

void SKRV_SetChannelPaused(int handle, bool paused) {
    Driver& d = D();
    if (!d.running) return;
    Lock lock(d.cs);
    if (handle == -1) return ForEachPlaying([&](skrvChannel* ch) { SetPaused(ch, paused); });
    skrvChannel* ch = FindChannel(handle);
    if (ch) SetPaused(ch, paused);
}

void SKRV_StopChannel(int handle) {
    Driver& d = D();
    if (!d.running) return;
    Lock lock(d.cs);
    // -1 finishes every slot that has a buffer and a positive handle.
    if (handle == -1) {
        for (int i = 0; i < d.channel_count; ++i) {
            if (d.channels[i].buffer && d.channels[i].handle > 0) Finish(&d.channels[i]);
        }
        return;
    }
    skrvChannel* ch = FindChannel(handle);
    if (ch) Finish(ch);
}

// A new fade replaces any running one. Volume 0.2 to target 1 over 4 s sets a rate of 0.2 per
// second, applied by Pass.
void SKRV_FadeChannelVolume(int handle, float target, float seconds) {
    Driver& d = D();
    if (!d.running) return;
    Lock lock(d.cs);
    skrvChannel* ch = FindChannel(handle);
    if (!ch || !ch->sample) return;
    if (ch->volume < 0.001f && target == 0.0f) return Finish(ch);
    if (seconds < 0.001f) {
        if (target < 0.001f) return Finish(ch);
        return SKRV_SetChannelVolume(handle, target);
    }
    // A positive target within 0.01 of the current volume changes nothing, leaving any running
    // fade as it is.
    if (target > 0.001f && std::fabs(target - ch->volume) < 0.01f) return;
    if (target == ch->volume) return;
    ch->fade_target = target;
    ch->fade_rate = (target - ch->volume) / seconds;
}

// ---- Getters: neutral values while not running, "no channel" values for unknown handles ----
namespace {
template <typename T, typename F>
T Get(int handle, T stopped, T unknown, F field) {
    Driver& d = D();
    if (!d.running) return stopped;
    Lock lock(d.cs);
    skrvChannel* ch = FindChannel(handle);
    return ch ? field(ch) : unknown;
}
}  // namespace

float SKRV_GetChannelPitch(int handle) {
    return Get<float>(handle, 1.0f, 0.0f, [](skrvChannel* ch) { return ch->pitch; });
}
float SKRV_GetChannelVolume(int handle) {
    return Get<float>(handle, 0.0f, 0.0f, [](skrvChannel* ch) { return ch->volume; });
}
float SKRV_GetChannelPan(int handle) {
    return Get<float>(handle, 0.0f, 0.0f, [](skrvChannel* ch) { return ch->pan; });
}
int SKRV_GetChannelLoop(int handle) {
    return Get<int>(handle, 0, -1, [](skrvChannel* ch) { return (int)ch->looping; });
}
int SKRV_GetChannelPaused(int handle) {
    return Get<int>(handle, 0, -1, [](skrvChannel* ch) { return (int)ch->paused; });
}
skrvSample* SKRV_GetChannelSample(int handle) {
    return Get<skrvSample*>(handle, nullptr, nullptr, [](skrvChannel* ch) { return ch->sample; });
}
int SKRV_GetChannelState(int handle) {
    // 1 playing, 2 paused, 0 for an unknown handle or a stopped driver.
    return Get<int>(handle, 0, 0, [](skrvChannel* ch) { return ch->paused ? 2 : 1; });
}
