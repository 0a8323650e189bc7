// SKRV playlists: a playlist channel reads its segments one after the other, joined inside a
// buffer half without a gap and repeated endlessly; SKRV_DynSwitchSample moves a playing
// playlist channel to another playlist at once, with a crossfade, or at the segment end.
// Everything here runs under the driver's critical section.
#include <cstring>

#include "sound/skrv_internal.h"

namespace skrv {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int kEmptyReadsBeforeStop = 4;

void MoveToNextSegment(skrvChannel* ch, const skrvSample* playlist) {
    int count = playlist->entry_count;
    ch->segment_index = count > 0 ? (ch->segment_index + 1) % count : 0;
    skrvSample* next = playlist->entries[ch->segment_index];
    if (next) {
        ch->current_segment = next;
    } else {
        Debug("SKRV tried to replace current dynamic sample with NULL!\n");
    }
}

// Starts sample on a new channel where source has got to (a continuing crossfade).
int StartAtPosition(skrvSample* sample, float volume, float pan, skrvChannel* source) {
    Driver& d = D();
    if (!d.running || !sample) return 0;
    if (sample->type != SKRV_SAMPLE_PLAYLIST && sample->play_count >= SKRV_MAX_PLAYS_FROM_POSITION) return 0;
    skrvChannel* ch = ClaimChannel(sample->channels);
    if (!ch) return 0;
    int handle = ch->handle;
    ch->read_position = 0;
    ch->pitch = 1.0f;
    ch->sample = sample;
    ch->pan = pan;
    ch->volume = volume;
    ch->looping = 0;
    ch->bytes_left = SKRV_SamplePlayingLength(sample);
    ch->last_play_cursor = 0;
    ch->next_half = 0;
    ch->started = 0;
    ch->bytes_played = source->bytes_played;
    // The sample read first: the playlist's first segment, or the sample itself.
    skrvSample* reading = sample;
    if (sample->type == SKRV_SAMPLE_PLAYLIST) {
        ch->segment_index = SegmentIndexFor(sample, d.start_segment);
        ch->current_segment = sample->entries[ch->segment_index];
        reading = ch->current_segment;
    }
    if (reading && reading->type == SKRV_SAMPLE_STREAM) {
        // The decoder opens here, not in the first fill, so the seek is not undone.
        ch->decoder_sample = reading;
        OpenDecoder(ch);
        ogg_int64_t position = source->decoder_open ? ov_pcm_tell(&source->decoder) : -1;
        if (position >= 0) ov_pcm_seek(&ch->decoder, position);
    } else if (reading) {
        ch->read_position = source->read_position;  // readers treat a position past the end as the end
    }
    Refill(ch);
    SKRV_SetChannelVolume(handle, volume);
    StartBuffer(ch, handle);
    return handle;
}

void SwapHandles(skrvChannel* a, skrvChannel* b) {
    int32_t h = a->handle;
    a->handle = b->handle;
    b->handle = h;
}

}  // namespace

int SegmentIndexFor(const skrvSample* playlist, int index) {
    return index >= 0 && index < playlist->entry_count ? index : 0;
}

int ReadPlaylist(skrvChannel* ch, uint8_t* dst, int bytes) {
    skrvSample* playlist = ch->sample;
    if (!ch->current_segment && playlist->entry_count > 0) {
        ch->current_segment = playlist->entries[SegmentIndexFor(playlist, ch->segment_index)];
    }
    if (!ch->current_segment) {
        Debug("SKRV null CurrentDynSample, the source!\n");
        ch->looping = 1;
        return 0;
    }
    int filled = 0, empty_reads = 0;
    ch->looping = 0;
    while (filled < bytes) {
        skrvSample* segment = ch->current_segment;
        ch->sample = segment;
        int got = 0;
        if (segment->type == SKRV_SAMPLE_PCM) {
            got = ReadPcm(ch, dst + filled, bytes - filled);
        } else if (segment->type == SKRV_SAMPLE_STREAM) {
            got = ReadStream(ch, dst + filled, bytes - filled);
        } else {
            Debug("Strange format!\n");
        }
        filled += got;
        if (got == 0 && ++empty_reads >= kEmptyReadsBeforeStop) {
            Debug("nothing read!\n");
            break;
        }
        if (filled >= bytes) break;
        // The segment ended inside this half: the next one goes on in the same half.
        if (ch->decoder_open) CloseDecoder(ch);
        ch->read_position = 0;
        MoveToNextSegment(ch, playlist);
        if (ch->current_segment->type == SKRV_SAMPLE_STREAM) {
            ch->decoder_sample = ch->current_segment;
            OpenDecoder(ch);
        }
    }
    ch->sample = playlist;
    ch->looping = 1;
    return filled;
}

}  // namespace skrv

using namespace skrv;

void SKRV_DynSwitchSample(int handle, skrvSample* playlist, int start_segment, uint32_t flags) {
    Driver& d = D();
    if (!d.running) return;
    Lock lock(d.cs);
    skrvChannel* old = FindChannel(handle);
    if (!old) return;
    if (!playlist) {
        Debug("SKRV_DynSwitchSample: no dynamic sample defined!\n");
        return;
    }
    if (d.last_switched != handle) {
        Debug("SKRV CHANNEL changed %d -> %d !\n", d.last_switched, handle);
        Debug("new SAMPLE %p start seg %d trans %d !\n", (void*)playlist, start_segment, (int)flags);
        Debug("dynSAMPLE %s\n", playlist->name ? playlist->name : "");
        d.last_switched = handle;
    }
    if (!old->sample) {
        Debug("SKRV set new dynamic segment sample: where did the last one disappear (chan %d)?\n", handle);
        old->sample = playlist;
        ++playlist->play_count;
    }
    if (old->sample->type != SKRV_SAMPLE_PLAYLIST || playlist->type != SKRV_SAMPLE_PLAYLIST ||
        playlist->entry_count < 1) {
        return;
    }
    float seconds = 0.0f;
    int fresh = 0;
    if (flags & SKRV_SWITCH_HARD) {
        d.start_segment = start_segment;
        fresh = SKRV_Play(playlist, old->volume, old->pan, 1.0f, 0);
        d.start_segment = 0;
        if (!fresh) return;
        skrvChannel* ch = FindChannel(fresh);
        Finish(old);
        ch->handle = handle;  // the caller's handle names the new channel
        return;
    }
    if (flags & SKRV_SWITCH_CROSSFADE) {
        fresh = SKRV_Play(playlist, 0.001f, old->pan, 1.0f, 0);
        seconds = 5.0f;
    } else if ((flags & SKRV_SWITCH_CROSSFADE_SHORT) && (flags & SKRV_SWITCH_CONTINUE)) {
        fresh = StartAtPosition(playlist, 0.001f, old->pan, old);
        seconds = 5.0f;
    } else if (flags & SKRV_SWITCH_CROSSFADE_SHORT) {
        fresh = SKRV_Play(playlist, 0.001f, old->pan, 1.0f, 0);
        seconds = 1.0f;
    } else {
        // At the segment end: the current segment plays out, then entry 1 of the new playlist.
        --old->sample->play_count;
        ++playlist->play_count;
        old->sample = playlist;
        old->segment_index = 0;
        return;
    }
    if (!fresh) return;
    skrvChannel* ch = FindChannel(fresh);
    SwapHandles(ch, old);
    SKRV_FadeChannelVolume(handle, 1.0f, seconds);
    SKRV_FadeChannelVolume(fresh, 0.0f, seconds);
}
