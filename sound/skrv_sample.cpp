// SKRV samples: the 512-record table with its shared fallback, WAV and Ogg Vorbis loading
// (decoded at load up to 256000 bytes, else streamed), owner counts, freeing, and the
// per-channel Ogg Vorbis decoder. The table has its own lock, taken before the driver's
// critical section; files are read outside it into a record marked loading.
#include <strings.h>

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "fs/fs.h"
#include "sound/skrv_internal.h"

namespace skrv {

namespace {

struct Table {
    std::mutex lock;
    std::condition_variable loaded;
    skrvSample records[SKRV_MAX_SAMPLES];
    skrvSample fallback;
    // Loads through the adapter in progress (SKRV_BeginSampleUse); while `freeing` is set no
    // new one begins, so freeing every sample never waits on a stream of loads.
    std::mutex use_lock;
    std::condition_variable use_ended;
    int uses = 0;
    bool freeing = false;
};

Table& T() {
    static Table* table = [] {
        Table* t = new Table;
        std::memset(t->records, 0, sizeof(t->records));
        std::memset(&t->fallback, 0, sizeof(t->fallback));
        return t;
    }();
    return *table;
}

int ReadFileSource(void* context, void* buffer, int bytes) {
    return ZN_ReadFile(buffer, bytes, static_cast<znFileHandle*>(context));
}

// Reads up to bytes; what the source does not give stays as it was (zeros).
int ReadAll(const Source& source, void* buffer, int bytes) {
    int total = 0;
    while (total < bytes) {
        int n = source.read(source.context, static_cast<uint8_t*>(buffer) + total, bytes - total);
        if (n <= 0) break;
        total += n;
    }
    return total;
}

uint32_t U32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint16_t U16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}

// ---- Memory stream used while loading an Ogg Vorbis file --------------------------------
struct MemoryStream {
    const uint8_t* data;
    int64_t size;
    int64_t position;
};

size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
    MemoryStream* m = static_cast<MemoryStream*>(source);
    if (m->position >= m->size || size == 0) return 0;
    size_t n = size * count;
    size_t left = (size_t)(m->size - m->position);
    if (n > left) n = left;
    std::memcpy(out, m->data + m->position, n);
    m->position += (int64_t)n;
    return n / size;
}

// A position outside [0, size] answers -1 and leaves the position.
int SeekTo(int64_t base, int64_t offset, int64_t size, int64_t* position) {
    int64_t target = base + offset;
    if (target < 0 || target > size) return -1;
    *position = target;
    return 0;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    MemoryStream* m = static_cast<MemoryStream*>(source);
    int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? m->position : m->size);
    return SeekTo(base, offset, m->size, &m->position);
}

long MemoryTell(void* source) {
    return (long)static_cast<MemoryStream*>(source)->position;
}

// ---- The channel as the decoder's data source ---------------------------------------------
size_t ChannelRead(void* out, size_t size, size_t count, void* source) {
    skrvChannel* ch = static_cast<skrvChannel*>(source);
    const skrvSample* s = ch->decoder_sample;
    if (!s || size == 0 || ch->read_position < 0 || ch->read_position >= s->data_bytes) return 0;
    size_t n = size * count;
    size_t left = (size_t)(s->data_bytes - ch->read_position);
    if (n > left) n = left;
    std::memcpy(out, s->data + ch->read_position, n);
    ch->read_position += (int32_t)n;
    return n / size;
}

int ChannelSeek(void* source, ogg_int64_t offset, int whence) {
    skrvChannel* ch = static_cast<skrvChannel*>(source);
    const skrvSample* s = ch->decoder_sample;
    int64_t size = s ? s->data_bytes : 0;
    int64_t position = ch->read_position;
    int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? position : size);
    if (SeekTo(base, offset, size, &position) != 0) return -1;
    ch->read_position = (int32_t)position;
    return 0;
}

long ChannelTell(void* source) {
    return (long)static_cast<skrvChannel*>(source)->read_position;
}

int NoClose(void*) {
    return 0;
}

const ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, NoClose, MemoryTell};
const ov_callbacks kChannelCallbacks = {ChannelRead, ChannelSeek, NoClose, ChannelTell};

// Decodes into dst until full or the stream ends; the 34th consecutive error ends it.
// *first_error is the filled byte count at the first error, -1 when none came.
int DecodeInto(OggVorbis_File* vf, uint8_t* dst, int bytes, int* first_error) {
    int filled = 0, errors = 0, section = 0;
    *first_error = -1;
    while (filled < bytes) {
        long n = ov_read(vf, reinterpret_cast<char*>(dst + filled), bytes - filled, 0, 2, 1, &section);
        if (n == 0) break;
        if (n < 0) {
            Debug("\nError Decoding Ogg Vorbis stream\n");
            if (*first_error < 0) *first_error = filled;
            if (++errors >= SKRV_MAX_DECODE_ERRORS) break;
            continue;
        }
        errors = 0;
        filled += (int)n;
    }
    return filled;
}

// What the file's Ogg pages show without decoding them: where the first page is (-1: none),
// where audio is lost in the middle, and where the stream stops before its end.
struct PageScan {
    int64_t first_page = -1;
    // A page that fails its checksum (the bytes skipped up to the next page) or a page number
    // that jumps within one stream: audio that vorbisfile passes over in silence.
    int64_t gap = -1;
    // The byte after the last good page when that page does not end its stream: the file is
    // cut short, or its last page is broken.
    int64_t cut = -1;
};

PageScan ScanPages(const uint8_t* data, int64_t size) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_page page;
    PageScan scan;
    int64_t offset = 0, fed = 0, skipped_at = -1, pages_end = 0;
    long serial = 0;
    int64_t page_number = -1;
    bool ends_stream = true;
    while (scan.gap < 0) {
        long n = ogg_sync_pageseek(&sync, &page);
        if (n < 0) {
            if (skipped_at < 0) skipped_at = offset;
            offset -= n;
            continue;
        }
        if (n == 0) {
            if (fed >= size) break;
            const long chunk = (long)(size - fed < 65536 ? size - fed : 65536);
            char* buffer = ogg_sync_buffer(&sync, chunk);
            if (!buffer) break;
            std::memcpy(buffer, data + fed, (size_t)chunk);
            ogg_sync_wrote(&sync, chunk);
            fed += chunk;
            continue;
        }
        // Bytes skipped between two good pages are a broken page (or a hole) in the middle;
        // bytes before the first page lose no audio.
        if (skipped_at >= 0 && page_number >= 0) scan.gap = skipped_at;
        skipped_at = -1;
        if (scan.first_page < 0) scan.first_page = offset;
        const long this_serial = (long)ogg_page_serialno(&page);
        const int64_t this_number = (int64_t)ogg_page_pageno(&page);
        if (scan.gap < 0 && page_number >= 0 && this_serial == serial && !ogg_page_bos(&page) &&
            this_number != page_number + 1) {
            scan.gap = offset;
        }
        serial = this_serial;
        page_number = this_number;
        ends_stream = ogg_page_eos(&page) != 0;
        offset += n;
        pages_end = offset;
    }
    ogg_sync_clear(&sync);
    if (scan.gap < 0 && page_number >= 0 && !ends_stream) scan.cut = pages_end;
    return scan;
}

// The page damage a scan found, as a reason; false when it found none.
bool PageDamage(const PageScan& scan, char* out, size_t bytes) {
    if (scan.gap >= 0) {
        std::snprintf(out, bytes, "a page is broken or missing at byte %lld", (long long)scan.gap);
    } else if (scan.cut >= 0) {
        std::snprintf(out, bytes,
                      "it ends at byte %lld without its last page: cut short, or the last page is broken",
                      (long long)scan.cut);
    } else {
        return false;
    }
    return true;
}

// Why vorbisfile could not open a file, from what its bytes show first and its answer then.
void OpenFailure(const uint8_t* data, int64_t size, const PageScan& scan, int result, char* out,
                 size_t bytes) {
    const bool ogg_start = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
    if (size == 0) {
        std::snprintf(out, bytes, "the file is empty");
    } else if (scan.first_page < 0 && !ogg_start) {
        char start[5] = {};
        for (int i = 0; i < 4 && i < size; ++i)
            start[i] = data[i] >= 0x20 && data[i] < 0x7f ? (char)data[i] : '.';
        std::snprintf(out, bytes, "it is not an Ogg file (it starts with '%s')", start);
    } else if (scan.first_page != 0 && ogg_start) {
        std::snprintf(out, bytes, "a page is broken or missing at byte 0");
    } else if (!PageDamage(scan, out, bytes)) {
        switch (result) {
            case OV_ENOTVORBIS:
                std::snprintf(out, bytes, "it holds no Vorbis stream");
                break;
            case OV_EBADHEADER:
                std::snprintf(out, bytes, "its Vorbis headers are broken");
                break;
            case OV_EVERSION:
                std::snprintf(out, bytes, "its Vorbis version is not supported");
                break;
            default:
                std::snprintf(out, bytes, "the decoder refuses it (error %d)", result);
                break;
        }
    }
}

// Whether the decoder sets up from every link's headers. vorbisfile reads them all at open but
// sets its decoder up only at the first read; a setup header it reads yet cannot build from (a
// codebook whose code lengths over- or under-fill its tree) fails that read, and the next read
// decodes with the codebooks from that one on left empty and divides by zero. Set up once here,
// such a file is refused before any read. A file decoded at load keeps the codebooks built here;
// a streamed one's channels set up their own decoders as before.
bool DecoderSetsUp(OggVorbis_File* vf) {
    for (long link = 0; link < ov_streams(vf); ++link) {
        vorbis_dsp_state dsp{};
        const int failed = vorbis_synthesis_init(&dsp, ov_info(vf, (int)link));
        vorbis_dsp_clear(&dsp);
        if (failed) return false;
    }
    return true;
}

// One warning line for a file that loads with part of its audio lost.
void ReportDamage(const char* name, const char* reason) {
    ZN_LogEx(ZN_LOG_WARNING, "SKRV: Ogg Vorbis file '%s' is damaged (%s); it plays what could be decoded.\n",
             name ? name : "", reason);
}

// One popup for a file that loads nothing, as the WAV header checks give.
void RefuseOgg(const char* name, const char* reason) {
    ZN_Popup(ZN_POPUP_WARNING, "Bad format SKRV LoadSampleOgg '%s': %s.\n", name ? name : "", reason);
}

void RefuseMemory(const char* name, int64_t bytes) {
    ZN_Popup(ZN_POPUP_WARNING, "SKRV: not enough memory to load '%s' (%lld bytes).\n", name ? name : "",
             (long long)bytes);
}

// Four header bytes as text: a byte that is not printable (a zero would end the message) or a
// backslash is written as an escape.
constexpr size_t kTagTextBytes = 4 * 4 + 1;
const char* TagText(const uint8_t* tag, char (&out)[kTagTextBytes]) {
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (tag[i] >= 0x20 && tag[i] < 0x7f && tag[i] != '\\') {
            out[at++] = (char)tag[i];
        } else {
            std::snprintf(out + at, sizeof out - at, "\\x%02x", tag[i]);
            at += 4;
        }
    }
    out[at] = '\0';
    return out;
}

bool EndsWithOgg(const char* path) {
    size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".ogg") == 0;
}

void FreeRecord(skrvSample* s) {
    ClearSampleData(s);
    std::free(s->name);
    std::memset(s, 0, sizeof(*s));
}

}  // namespace

void ClearSampleData(skrvSample* s) {
    std::free(s->data);
    s->data = nullptr;
    s->data_bytes = 0;
    s->decoded_bytes = 0;
    s->type = SKRV_SAMPLE_SILENT;
    s->channels = 0;
    s->bits = 0;
    s->rate = 0;
}

bool LoadWav(skrvSample* s, const Source& source) {
    s->type = SKRV_SAMPLE_PCM;
    // Zeroed first, so a short file fails the first check it fails.
    uint8_t h[44] = {};
    ReadAll(source, h, sizeof(h));
    const char* name = source.name ? source.name : "";
    const char* problem = nullptr;
    char found[kTagTextBytes];
    if (source.size <= 0) {
        problem = "empty";
        ZN_Popup(ZN_POPUP_WARNING, "Bad format SKRV LoadSampleWAV '%s': the file is empty.\n", name);
    } else if (std::memcmp(h, "RIFF", 4) != 0) {
        problem = "RIFF";
        ZN_Popup(ZN_POPUP_WARNING,
                 "Bad format SKRV LoadSampleWAV '%s': Header '%s' is not RIFF as expected.\n", name,
                 TagText(h, found));
    } else if (std::memcmp(h + 36, "data", 4) != 0 && std::memcmp(h + 36, "DATA", 4) != 0) {
        problem = "DATA";
        ZN_Popup(ZN_POPUP_WARNING,
                 "Bad format SKRV LoadSampleWAV '%s': DATA value '%s' is not 'DATA' or 'data' as expected.\n",
                 name, TagText(h + 36, found));
    } else if (std::memcmp(h + 12, "fmt ", 4) != 0) {
        problem = "fmt";
        ZN_Popup(ZN_POPUP_WARNING,
                 "Bad format SKRV LoadSampleWAV '%s': Format '%s' is not 'fmt ' as expected.\n", name,
                 TagText(h + 12, found));
    } else if (U16(h + 34) != 16) {
        problem = "bits";
        ZN_Popup(ZN_POPUP_WARNING,
                 "Bad format SKRV LoadSampleWAV '%s': Bits per sample %d is not 16 as expected.\n", name,
                 (int)U16(h + 34));
    }
    int channels = U16(h + 22);
    uint32_t byte_rate = U32(h + 28);
    uint32_t rate = channels ? byte_rate / 2 / (uint32_t)channels : 0;
    if (!problem && (rate == 0 || rate > INT32_MAX)) {
        problem = "rate";
        ZN_Popup(
            ZN_POPUP_WARNING,
            "Bad format SKRV LoadSampleWAV '%s': %d channels at %d bytes per second give no sample rate.\n",
            name, channels, (int)byte_rate);
    }
    if (problem) {
        ClearSampleData(s);
        return false;
    }
    // Never more than the file holds after the header, in whole frames.
    uint32_t bytes = U32(h + 40);
    int64_t held = source.size > 44 ? (int64_t)source.size - 44 : 0;
    if ((int64_t)bytes > held) bytes = (uint32_t)held;
    bytes -= bytes % (uint32_t)(2 * channels);
    s->bits = 16;
    s->channels = channels;
    s->rate = (int32_t)rate;
    s->data = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    if (!s->data) {
        RefuseMemory(name, bytes);
        ClearSampleData(s);
        return false;
    }
    s->data_bytes = (int32_t)bytes;
    ReadAll(source, s->data, (int)bytes);
    return true;
}

bool LoadOgg(skrvSample* s, const Source& source, uint32_t flags) {
    int32_t size = source.size > 0 ? source.size : 0;
    uint8_t* file = static_cast<uint8_t*>(std::malloc(size ? (size_t)size : 1));
    if (!file) {
        RefuseMemory(source.name, size);
        ClearSampleData(s);
        return false;
    }
    size = ReadAll(source, file, size);
    const PageScan scan = ScanPages(file, size);
    char reason[192] = {};
    MemoryStream stream{file, size, 0};
    OggVorbis_File vf;
    const int opened = ov_open_callbacks(&stream, &vf, nullptr, 0, kMemoryCallbacks);
    if (opened != 0) {
        Debug("Input does not appear to be an Ogg bitstream.\n");
        OpenFailure(file, size, scan, opened, reason, sizeof reason);
        RefuseOgg(source.name, reason);
        std::free(file);
        ClearSampleData(s);
        return false;
    }
    vorbis_info* info = ov_info(&vf, -1);
    ogg_int64_t frames = ov_pcm_total(&vf, -1);
    int channels = info ? info->channels : 0;
    // A crafted total (negative, or past what a record can count) is no usable stream.
    int64_t pcm = frames >= 0 && channels > 0 && frames <= INT32_MAX ? (int64_t)frames * 2 * channels : -1;
    const bool damaged = PageDamage(scan, reason, sizeof reason);
    const bool sets_up = DecoderSetsUp(&vf);
    if (!sets_up || pcm < 0 || pcm > INT32_MAX || info->rate <= 0 || info->rate > INT32_MAX ||
        (pcm == 0 && damaged)) {
        Debug("Input does not appear to be an Ogg bitstream.\n");
        if (!sets_up) {
            std::snprintf(reason, sizeof reason,
                          "its setup header is broken (the decoder cannot be set up from it)");
        } else if (damaged) {
            std::snprintf(reason + std::strlen(reason), sizeof reason - std::strlen(reason),
                          "; no audio could be read");
        } else if (channels <= 0 || info->rate <= 0 || info->rate > INT32_MAX) {
            std::snprintf(reason, sizeof reason, "its header gives %d channels at %ld Hz", channels,
                          info ? info->rate : 0L);
        } else if (frames < 0) {
            std::snprintf(reason, sizeof reason, "its length cannot be read");
        } else {
            std::snprintf(reason, sizeof reason, "it claims %lld samples, more than a sound can hold",
                          (long long)frames);
        }
        RefuseOgg(source.name, reason);
        ov_clear(&vf);
        std::free(file);
        ClearSampleData(s);
        return false;
    }
    s->channels = channels;
    s->rate = (int32_t)info->rate;
    s->bits = 16;
    Debug(" %d/%d/%d Ogg (%.2fs)", s->rate, 16, channels, ov_time_total(&vf, -1));
    bool streamed = (flags & SKRV_LOAD_STREAM) || (pcm > SKRV_STREAM_DECODE_LIMIT && flags == 0);
    if (!streamed) {
        Debug(" decoded to PCM");
        s->type = SKRV_SAMPLE_PCM;
        s->data = static_cast<uint8_t*>(std::calloc(pcm ? (size_t)pcm : 1, 1));
        if (!s->data) {
            RefuseMemory(source.name, pcm);
            ov_clear(&vf);
            std::free(file);
            ClearSampleData(s);
            return false;
        }
        s->data_bytes = (int32_t)pcm;
        int first_error = -1;
        const int decoded = DecodeInto(&vf, s->data, (int)pcm, &first_error);  // an early end leaves zeros
        const double bytes_per_second = 2.0 * channels * s->rate;
        if (!damaged && first_error >= 0) {
            std::snprintf(reason, sizeof reason, "decoding fails at %.2f s", first_error / bytes_per_second);
        } else if (!damaged && decoded < pcm) {
            std::snprintf(reason, sizeof reason, "decoding ends at %.2f s of %.2f s",
                          decoded / bytes_per_second, (double)pcm / bytes_per_second);
        }
        if (reason[0]) ReportDamage(source.name, reason);
        ov_clear(&vf);
        std::free(file);
        return true;
    }
    if (damaged) ReportDamage(source.name, reason);
    Debug(" streamed");
    ov_clear(&vf);
    s->type = SKRV_SAMPLE_STREAM;
    s->decoded_bytes = (int32_t)pcm;
    s->data = file;  // the whole file, decoded by each channel that plays it
    s->data_bytes = size;
    return true;
}

bool OpenDecoder(skrvChannel* ch) {
    std::lock_guard<std::recursive_mutex> lock(D().cs);
    ch->read_position = 0;
    if (ch->decoder_open) {
        Debug("SKRV: BeginOggVorbisDecoding, Warning, ogg decoding already started!\n");
        ov_clear(&ch->decoder);
    }
    if (!ch->decoder_sample) ch->decoder_sample = ch->sample;
    ch->decoder_open = 1;
    if (ov_open_callbacks(ch, &ch->decoder, nullptr, 0, kChannelCallbacks) != 0) {
        // The decoder state is left cleared, so closing it later is harmless.
        Debug("cb: Input does not appear to be an Ogg bitstream.\n");
        std::memset(&ch->decoder, 0, sizeof(ch->decoder));
        return false;
    }
    return true;
}

void CloseDecoder(skrvChannel* ch) {
    std::lock_guard<std::recursive_mutex> lock(D().cs);
    if (!ch->decoder_open) {
        Debug("SKRV: EndOggVorbisDecoding, Warning, ogg decoding not started!\n");
        return;
    }
    ch->decoder_open = 0;
    ov_clear(&ch->decoder);
    std::memset(&ch->decoder, 0, sizeof(ch->decoder));
    ch->decoder_sample = nullptr;
}

int ReadStream(skrvChannel* ch, uint8_t* dst, int bytes) {
    if (!ch->decoder_open) {
        ch->decoder_sample = ch->sample;
        OpenDecoder(ch);
    }
    int filled = 0, errors = 0, section = 0;
    bool since_restart = true;  // data came since the last restart (or there was none)
    while (filled < bytes) {
        long n =
            ov_read(&ch->decoder, reinterpret_cast<char*>(dst + filled), bytes - filled, 0, 2, 1, &section);
        if (n > 0) {
            filled += (int)n;
            errors = 0;
            since_restart = true;
            continue;
        }
        if (n < 0) {
            if (++errors >= SKRV_MAX_DECODE_ERRORS) break;
            continue;
        }
        // End of stream: a looping channel starts over, unless nothing came since the last
        // restart or the restart fails; then the rest of the half is silence.
        if (!ch->looping || !since_restart) break;
        if (ov_pcm_seek(&ch->decoder, 0) != 0) break;
        since_restart = false;
    }
    return filled;
}

void FreeAllSamples() {
    Table& t = T();
    // A loader reads the record it got after SKRV_LoadSample returns: the records go only
    // once every such load has ended.
    {
        std::unique_lock<std::mutex> use(t.use_lock);
        t.freeing = true;
        t.use_ended.wait(use, [&] { return t.uses == 0; });
    }
    std::unique_lock<std::mutex> lock(t.lock);
    // A load in progress finishes first; running is already clear, so no new file is read.
    t.loaded.wait(lock, [&] {
        for (const skrvSample& s : t.records)
            if (s.name && s.loading) return false;
        return true;
    });
    for (skrvSample& s : t.records) {
        if (s.name) FreeRecord(&s);
    }
    lock.unlock();
    {
        std::lock_guard<std::mutex> use(t.use_lock);
        t.freeing = false;
    }
    t.use_ended.notify_all();
}

void ResetSampleTable() {
    FreeAllSamples();
}

skrvSample* SampleRecord(int index) {
    return index >= 0 && index < SKRV_MAX_SAMPLES ? &T().records[index] : nullptr;
}

}  // namespace skrv

using namespace skrv;

int32_t SKRV_SamplePlayingLength(const skrvSample* sample) {
    if (!sample) return 0;
    switch (sample->type) {
        case SKRV_SAMPLE_PCM:
            return sample->data_bytes;
        case SKRV_SAMPLE_STREAM:
            return sample->decoded_bytes;
        case SKRV_SAMPLE_PLAYLIST:
            return -1;
        default:
            return 0;
    }
}

void SKRV_BeginSampleUse() {
    Table& t = T();
    std::unique_lock<std::mutex> use(t.use_lock);
    t.use_ended.wait(use, [&] { return !t.freeing; });
    ++t.uses;
}

void SKRV_EndSampleUse() {
    Table& t = T();
    {
        std::lock_guard<std::mutex> use(t.use_lock);
        --t.uses;
    }
    t.use_ended.notify_all();
}

bool SKRV_IsFallbackSample(const skrvSample* sample) {
    return sample == &T().fallback;
}

skrvSample* SKRV_LoadSample(const char* path, uint32_t flags) {
    Table& t = T();
    const char* name = path ? path : "";
    skrvSample* s = nullptr;
    {
        std::unique_lock<std::mutex> lock(t.lock);
        for (;;) {
            skrvSample* found = nullptr;
            for (skrvSample& r : t.records) {
                if (r.name && std::strcmp(r.name, name) == 0) {
                    found = &r;
                    break;
                }
            }
            if (!found) break;
            if (found->loading) {
                t.loaded.wait(lock);  // another thread reads its file; look again when done
                continue;
            }
            ++found->owners;
            return found;
        }
        for (skrvSample& r : t.records) {
            if (!r.name) {
                s = &r;
                break;
            }
        }
        if (!s) {
            Debug("SKRV Out of free samples.\n");
            lock.unlock();
            // Said for a file that is there only: the probes of missing extensions end here too.
            if (znFileHandle* file = ZN_OpenFile(name, "rb")) {
                ZN_Popup(ZN_POPUP_WARNING, "SKRV: no free sample for '%s': all %d are in use.\n", file->name,
                         SKRV_MAX_SAMPLES);
                ZN_CloseFile(file);
            }
            return &t.fallback;
        }
        std::memset(s, 0, sizeof(*s));
        s->name = strdup(name);
        s->flags = flags;
        s->owners = 1;
        if ((flags & SKRV_LOAD_EMPTY) || !D().running) return s;
        s->loading = 1;
    }
    znFileHandle* file = ZN_OpenFile(name, "rb");
    if (!file) {
        Debug(" File not found:");
        Debug(" FAILED\n");
    } else {
        Source source{file->name, file->size, ReadFileSource, file};
        if (EndsWithOgg(name)) {
            LoadOgg(s, source, flags);
        } else {
            LoadWav(s, source);
        }
        // Channels are mono or stereo only, so such a sample finds no channel to play on.
        if (s->channels > 2) {
            ZN_LogEx(ZN_LOG_WARNING,
                     "SKRV: '%s' has %d channels: it loads but never plays, as only mono and stereo sounds "
                     "play.\n",
                     file->name, s->channels);
        }
        ZN_CloseFile(file);
    }
    {
        std::lock_guard<std::mutex> lock(t.lock);
        s->loading = 0;
    }
    t.loaded.notify_all();
    return s;
}

void SKRV_FreeSample(skrvSample* sample) {
    Table& t = T();
    if (!sample || sample == &t.fallback) return;
    std::vector<skrvSample*> entries;
    {
        std::unique_lock<std::mutex> lock(t.lock);
        t.loaded.wait(lock, [&] { return !sample->loading; });
        if (!sample->name || --sample->owners > 0) return;
        {
            // Channels playing it stop before its data goes.
            Driver& d = D();
            std::lock_guard<std::recursive_mutex> cs(d.cs);
            for (int i = 0; i < d.channel_count; ++i) {
                skrvChannel& ch = d.channels[i];
                if (ch.handle && (ch.sample == sample || ch.current_segment == sample)) Finish(&ch);
            }
        }
        if (sample->type == SKRV_SAMPLE_PLAYLIST) {
            for (int i = 0; i < sample->entry_count && i < SKRV_MAX_PLAYLIST_ENTRIES; ++i) {
                if (sample->entries[i]) entries.push_back(sample->entries[i]);
            }
        }
        FreeRecord(sample);
    }
    // A playlist holds one owner of each entry.
    for (skrvSample* entry : entries) SKRV_FreeSample(entry);
}
