// Sound buffers of the DirectSound stand-in and the software mix: each playing secondary
// buffer is read at its frequency, resampled to the output rate by linear interpolation,
// scaled by volume and pan, summed, rounded and clipped to 16 bits. Lock hands out the ring
// itself, as DirectSound does; while it is locked the mix reads a copy of the frames between
// the play and the write cursor taken at Lock, so it never reads bytes the owner is writing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sys/dsound/dsound_internal.h"

namespace dsound {

namespace {

// Turns hundredths of a decibel into an amplitude factor, 10^(h/2000): -2000 gives 0.1, -600 about
// 0.5, 0 gives 1. DSBVOLUME_MIN and below mute outright instead of giving 10^-5.
float Attenuation(LONG hundredths_db) {
    if (hundredths_db <= DSBVOLUME_MIN) return 0.0f;
    return std::pow(10.0f, (float)hundredths_db / 2000.0f);
}

// Reads the little-endian signed 16-bit sample at byte_offset; callers keep byte_offset + 1 inside
// the ring.
int16_t Sample16(const uint8_t* ring, DWORD byte_offset) {
    return (int16_t)(uint16_t)(ring[byte_offset] | (ring[byte_offset + 1] << 8));
}

// A buffer at the output rate: whole runs up to the ring's end, copied sample for sample.
template <int kIn, int kOut>
void MixExact(Buffer& b, const uint8_t* ring, float* acc, int frames, float left, float right, DWORD total) {
    int i = 0;
    while (i < frames) {
        const DWORD start = b.play_frame;
        // Each run stops at the ring's end. With 100 frames, the cursor at 90 and 30 output
        // frames, the first run mixes 10, the cursor wraps to 0, and a second run mixes 20.
        const int run = (int)std::min<DWORD>((DWORD)(frames - i), total - start);
        for (int k = 0; k < run; ++k) {
            const DWORD at = (start + (DWORD)k) * 2 * kIn;
            const float l = Sample16(ring, at);
            // Mono input feeds the same sample to both sides.
            const float r = kIn == 2 ? Sample16(ring, at + 2) : l;
            float* out = acc + (size_t)(i + k) * kOut;
            if (kOut == 2) {
                out[0] += l * left;
                out[1] += r * right;
            } else {
                // Mono output averages the two panned sides, so a centred sample at full volume
                // keeps its level.
                out[0] += (l * left + r * right) * 0.5f;
            }
        }
        i += run;
        b.play_frame = start + (DWORD)run;
        if (b.play_frame >= total) {
            // A one-shot buffer stops at its end and rewinds, so the next Play starts from frame
            // 0. The output frames it did not reach get nothing from it.
            if (!b.looping) {
                b.playing = false;
                b.play_frame = 0;
                b.fraction = 0.0;
                return;
            }
            b.play_frame = 0;
        }
    }
}

// Any other frequency: linear interpolation between a frame and the next (the first again
// when looping, itself at the end otherwise), the cursor advancing by what was consumed. The
// position runs in 32.32 fixed point within a call.
template <int kIn, int kOut>
void MixResampled(Buffer& b, const uint8_t* ring, float* acc, int frames, float left, float right,
                  DWORD total, double step) {
    // pos holds whole frames in its high 32 bits and the fraction in its low 32.
    constexpr double kOne = 4294967296.0;
    const bool looping = b.looping;
    const uint64_t end = (uint64_t)total << 32;
    // The step is rounded to fixed point: 22050 Hz into 44100 Hz gives step 0.5 and advance 2^31.
    const uint64_t advance = (uint64_t)(step * kOne + 0.5);
    // Below this position a frame's next frame is inside the ring and the step cannot wrap.
    const uint64_t inside = std::min<uint64_t>(end - (1ull << 32), end > advance ? end - advance : 0);
    // Resumes from the frame and fraction the previous call stored.
    uint64_t pos = ((uint64_t)b.play_frame << 32) | (uint64_t)(uint32_t)(b.fraction * kOne);
    auto add = [&](int i, DWORD frame, DWORD next) {
        const float t = (float)(uint32_t)pos * (float)(1.0 / kOne);
        const float l0 = Sample16(ring, frame * 2 * kIn), l1 = Sample16(ring, next * 2 * kIn);
        const float l = l0 + (l1 - l0) * t;
        float r = l;
        if (kIn == 2) {
            const float r0 = Sample16(ring, frame * 4 + 2), r1 = Sample16(ring, next * 4 + 2);
            r = r0 + (r1 - r0) * t;
        }
        float* out = acc + (size_t)i * kOut;
        if (kOut == 2) {
            out[0] += l * left;
            out[1] += r * right;
        } else {
            out[0] += (l * left + r * right) * 0.5f;
        }
        pos += advance;
    };
    int i = 0;
    while (i < frames) {
        // Fast path. With 100 frames and advance 2^31, inside is frame 99, so from frame 0 one run
        // of 198 outputs needs no end check. The rounded-up division counts the steps that start
        // below inside.
        if (pos < inside) {
            const uint64_t run =
                std::min<uint64_t>((inside - pos + advance - 1) / advance, (uint64_t)(frames - i));
            for (const int stop = i + (int)run; i < stop; ++i) {
                const DWORD frame = (DWORD)(pos >> 32);
                add(i, frame, frame + 1);
            }
            continue;
        }
        const DWORD frame = (DWORD)(pos >> 32);
        // Near the end, the next frame is frame 0 for a looping buffer and the last frame repeated
        // for a one-shot one.
        add(i++, frame, frame + 1 < total ? frame + 1 : (looping ? 0 : frame));
        if (pos >= end) {
            if (!looping) {
                b.playing = false;
                b.play_frame = 0;
                b.fraction = 0.0;
                return;
            }
            // Wraps only the whole frames and keeps the fraction: 100.25 in a 100-frame ring
            // becomes 0.25.
            pos = (((pos >> 32) % total) << 32) | (uint32_t)pos;
        }
    }
    b.play_frame = (DWORD)(pos >> 32);
    b.fraction = (double)(uint32_t)pos / kOne;
}

template <int kIn, int kOut>
void MixAs(Buffer& b, const uint8_t* ring, float* acc, int frames, float left, float right, DWORD total,
           int out_rate) {
    // At the output rate the samples are copied without interpolation. Otherwise step is the rate
    // ratio, so 11025 Hz into 44100 Hz moves a quarter frame per output frame.
    if (b.frequency == (DWORD)out_rate) {
        MixExact<kIn, kOut>(b, ring, acc, frames, left, right, total);
    } else {
        MixResampled<kIn, kOut>(b, ring, acc, frames, left, right, total,
                                (double)b.frequency / (double)out_rate);
    }
}

// Adds one buffer's contribution to acc (output channels interleaved).
void MixBuffer(Buffer& b, float* acc, int frames, int out_rate, int out_channels) {
    const float amp = Attenuation(b.volume);
    // Pan attenuates only the far side. Pan 2000 leaves the right at amp and scales the left to
    // 0.1 × amp; negative pan does the reverse.
    float left = amp * (b.pan > 0 ? Attenuation(-b.pan) : 1.0f);
    float right = amp * (b.pan < 0 ? Attenuation(b.pan) : 1.0f);
    const DWORD total = b.Frames();
    // A buffer too small to hold one frame adds nothing.
    if (total == 0) return;
    const uint8_t* ring = b.ring;
    if (b.locks > 0) {
        // The frames saved at Lock; past them (a refill still running an output period later)
        // silence, while the cursor moves on as the device would.
        ring = b.saved;
        const uint64_t reach = (uint64_t)(b.fraction + frames * ((double)b.frequency / out_rate)) + 2;
        // Example at equal rates with lead_frames 1024: saved_frames is 1026. The first mix after
        // Lock starts at saved_from and needs 0 + 1024 + 2 frames, so it plays. The next mix
        // starts 1024 frames on and is muted for the whole call.
        if ((b.play_frame + total - b.saved_from) % total + reach > b.saved_frames) left = right = 0.0f;
    }
    // Formats admitted at creation have one or two channels only.
    const bool stereo_in = b.format.nChannels == 2;
    if (out_channels == 2) {
        stereo_in ? MixAs<2, 2>(b, ring, acc, frames, left, right, total, out_rate)
                  : MixAs<1, 2>(b, ring, acc, frames, left, right, total, out_rate);
    } else {
        stereo_in ? MixAs<2, 1>(b, ring, acc, frames, left, right, total, out_rate)
                  : MixAs<1, 1>(b, ring, acc, frames, left, right, total, out_rate);
    }
}

}  // namespace

void Mix(int16_t* out, int samples) {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // With no channel count set, this falls back to stereo instead of dividing by zero.
    const int channels = s.output.nChannels ? s.output.nChannels : 2;
    const int frames = samples > 0 ? samples / channels : 0;
    // Samples past the last whole frame are zeroed: 5 samples in stereo give 2 frames and one
    // silent sample.
    std::fill(out + (size_t)frames * channels, out + (samples > 0 ? samples : 0), int16_t{0});
    // Buffers are summed in float and clipped once at the end, so loud buffers can cancel before
    // clipping.
    std::vector<float> acc((size_t)frames * channels, 0.0f);
    for (Buffer* b : s.buffers) {
        if (b->playing) MixBuffer(*b, acc.data(), frames, (int)s.output.nSamplesPerSec, channels);
    }
    for (size_t i = 0; i < acc.size(); ++i) {
        // Rounds to the nearest integer, then clips: a sum of 40000 becomes 32767.
        float v = std::nearbyint(acc[i]);
        out[i] = (int16_t)(v > 32767.0f ? 32767 : (v < -32768.0f ? -32768 : (int)v));
    }
}

DWORD Buffer::LeadFrames() const {
    const State& s = Get();
    // Ceiling of lead_frames × frequency / output rate. 1024 frames at 44100 Hz is 512 frames of a
    // 22050 Hz buffer and 513 of a 22051 Hz one.
    return (DWORD)(((uint64_t)s.lead_frames * frequency + s.output.nSamplesPerSec - 1) /
                   s.output.nSamplesPerSec);
}

DWORD Buffer::WriteCursor() const {
    DWORD play = play_frame * format.nBlockAlign;
    if (!playing) return play;
    // With 4-byte frames, play frame 100, lead 1024 and an 8192-byte ring this gives (400 + 4096)
    // % 8192 = 4496. When stopped, the two cursors coincide.
    return (DWORD)((play + (uint64_t)LeadFrames() * format.nBlockAlign) % bytes);
}

HRESULT Buffer::Lock(DWORD offset, DWORD count, void** p1, DWORD* n1, void** p2, DWORD* n2, DWORD flags) {
    // The primary buffer has no ring to lock.
    if (primary) return DSERR_INVALIDCALL;
    HRESULT failed;
    // An injected failure comes before argument checks.
    if (ShouldFail(DSOUND_CALL_Lock, &failed)) return failed;
    (void)offset;
    (void)count;
    if (flags != DSBLOCK_ENTIREBUFFER || !p1 || !n1) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(Get().lock);
    // Only the first of nested Locks takes a snapshot; later ones reuse it until every Lock is
    // undone.
    if (locks == 0) {
        // saved is allocated once at ring size and kept until Release.
        if (!saved && !(saved = static_cast<uint8_t*>(std::calloc(bytes, 1)))) return DSERR_OUTOFMEMORY;
        // What the output may play before the owner's writes can reach it: from the play
        // cursor to the write cursor, and the next frame for interpolation.
        const DWORD total = Frames(), align = format.nBlockAlign;
        saved_from = play_frame;
        saved_frames = std::min<DWORD>(LeadFrames() + 2, total);
        // The copy splits at the ring's end. With 1000 frames, the cursor at 900 and 1026 wanted,
        // it takes 1000 frames: 100 from frame 900 and 900 from frame 0.
        const DWORD first = std::min(saved_frames, total - saved_from);
        std::memcpy(saved + saved_from * align, ring + saved_from * align, (size_t)first * align);
        std::memcpy(saved, ring, (size_t)(saved_frames - first) * align);
    }
    ++locks;
    *p1 = ring;
    *n1 = bytes;
    // The second span is always empty because the whole ring is returned.
    if (p2) *p2 = nullptr;
    if (n2) *n2 = 0;
    return DS_OK;
}

HRESULT Buffer::Unlock(void* p1, DWORD n1, void* p2, DWORD n2) {
    if (primary) return DSERR_INVALIDCALL;
    // Unlock accepts only exactly what Lock returned.
    if (p1 != ring || n1 != bytes || p2 || n2) return DSERR_INVALIDPARAM;
    // Taking the lock also orders the owner's writes before the output's next read.
    std::lock_guard<std::mutex> guard(Get().lock);
    // Extra Unlocks leave the count at zero.
    if (locks > 0) --locks;
    return DS_OK;
}

HRESULT Buffer::Play(DWORD, DWORD, DWORD flags) {
    if (primary) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(Get().lock);
    // Play on a playing buffer changes nothing, not even looping. The position is kept, so Play
    // after Stop resumes.
    if (!playing) {
        playing = true;
        looping = (flags & DSBPLAY_LOOPING) != 0;
    }
    return DS_OK;
}

HRESULT Buffer::Stop() {
    if (primary) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(Get().lock);
    // play_frame and fraction stay, so the next Play continues from here.
    playing = false;
    return DS_OK;
}

HRESULT Buffer::SetCurrentPosition(DWORD position) {
    if (primary) return DSERR_INVALIDCALL;
    // The position must lie inside the ring on a frame boundary: 6 in a buffer of 4-byte frames is
    // rejected.
    if (position >= bytes || position % format.nBlockAlign) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(Get().lock);
    play_frame = position / format.nBlockAlign;
    // Any partial frame left from resampling is discarded.
    fraction = 0.0;
    return DS_OK;
}

HRESULT Buffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    if (primary) return DSERR_INVALIDCALL;
    HRESULT failed;
    if (ShouldFail(DSOUND_CALL_GetCurrentPosition, &failed)) return failed;
    std::lock_guard<std::mutex> guard(Get().lock);
    if (play) *play = play_frame * format.nBlockAlign;
    if (write) *write = WriteCursor();
    return DS_OK;
}

HRESULT Buffer::SetFormat(const WAVEFORMATEX* f) {
    if (!primary) return DSERR_INVALIDCALL;
    HRESULT failed;
    if (ShouldFail(DSOUND_CALL_SetFormat, &failed)) return failed;
    // These are the same rules ValidSecondaryFormat applies.
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 || f->nChannels < 1 ||
        f->nChannels > 2 || f->nBlockAlign != 2 * f->nChannels || f->nSamplesPerSec < DSBFREQUENCY_MIN ||
        f->nSamplesPerSec > DSBFREQUENCY_MAX || f->nAvgBytesPerSec != f->nBlockAlign * f->nSamplesPerSec) {
        return DSERR_BADFORMAT;
    }
    State& s = Get();
    // device_lock comes first, then lock. ReopenOutput runs after lock is released because closing
    // waits for a running callback, and the callback takes lock.
    std::lock_guard<std::mutex> device(s.device_lock);
    bool differs;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Only a change of channels or rate reopens the output; otherwise the stored copy is just
        // replaced.
        differs = s.output.nChannels != f->nChannels || s.output.nSamplesPerSec != f->nSamplesPerSec;
        s.output = *f;
        s.output.cbSize = 0;
    }
    if (differs) ReopenOutput();
    return DS_OK;
}

HRESULT Buffer::SetVolume(LONG v) {
    if (primary) return DSERR_INVALIDCALL;
    // Each control needs its flag in the creation flags kept in desc.
    if (!(desc.dwFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (v < DSBVOLUME_MIN || v > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(Get().lock);
    volume = v;
    return DS_OK;
}

HRESULT Buffer::SetPan(LONG p) {
    if (primary) return DSERR_INVALIDCALL;
    if (!(desc.dwFlags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (p < DSBPAN_LEFT || p > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(Get().lock);
    pan = p;
    return DS_OK;
}

HRESULT Buffer::SetFrequency(DWORD f) {
    if (primary) return DSERR_INVALIDCALL;
    if (!(desc.dwFlags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (f != DSBFREQUENCY_ORIGINAL && (f < DSBFREQUENCY_MIN || f > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(Get().lock);
    // 0 restores the rate of the buffer's own format.
    frequency = f == DSBFREQUENCY_ORIGINAL ? format.nSamplesPerSec : f;
    return DS_OK;
}

HRESULT Buffer::GetStatus(DWORD* status) {
    if (primary) return DSERR_INVALIDCALL;
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(Get().lock);
    *status = (playing ? DSBSTATUS_PLAYING : 0) | (playing && looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT Buffer::Restore() {
    // Buffers are never lost, so there is nothing to restore.
    return primary ? DSERR_INVALIDCALL : DS_OK;
}

ULONG Buffer::Release() {
    State& s = Get();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (--refs > 0) return refs;
        // Mix walks this list under the same lock. Once the buffer is removed it is never read
        // again, so the frees below can run outside the lock.
        for (size_t i = 0; i < s.buffers.size(); ++i) {
            if (s.buffers[i] == this) {
                s.buffers.erase(s.buffers.begin() + (long)i);
                break;
            }
        }
    }
    std::free(ring);
    std::free(saved);
    delete this;
    return 0;
}

}  // namespace dsound
