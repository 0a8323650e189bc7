// Test controls of the DirectSound stand-in (dsound_testctl.h): the output sink, pulled mixes,
// failure injection and a look at every buffer.
#include <mutex>
#include <vector>

#include "sys/dsound/dsound_internal.h"

using namespace dsound;

// ---- Test controls ---------------------------------------------------------------------------
void DSoundTest_SetSink(DSoundTestSink sink) {
    Get().sink = sink;
}

DSoundTestSink DSoundTest_GetSink() {
    return Get().sink;
}

std::vector<int16_t> DSoundTest_Pull(int frames) {
    State& s = Get();
    int channels;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // An output format with zero channels is pulled as stereo, so the vector still holds whole
        // frames.
        channels = s.output.nChannels ? s.output.nChannels : 2;
    }
    // Zero or negative frames give an empty vector and no mix, so no cursor moves. For example,
    // 512 frames in stereo make 1024 samples.
    std::vector<int16_t> out((size_t)(frames > 0 ? frames : 0) * channels);
    // Mix is given the total sample count (frames times channels), not frames, and it runs after
    // s.lock has been released.
    if (frames > 0) Mix(out.data(), (int)out.size());
    return out;
}

void DSoundTest_SetLeadFrames(int frames) {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // Negative leads clamp to 0.
    s.lead_frames = frames > 0 ? frames : 0;
}

void DSoundTest_FailCall(DSoundTestCall call, int nth, HRESULT result) {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    // There is one slot per call kind, so a later call for the same kind replaces both the earlier
    // count and the earlier result.
    s.fail_nth[call] = nth;
    s.fail_result[call] = result;
}

std::vector<DSoundTestBuffer> DSoundTest_Buffers() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<DSoundTestBuffer> list;
    for (const Buffer* b : s.buffers) {
        DSoundTestBuffer t;
        t.desc = b->desc;
        t.format = b->format;
        t.volume = b->volume;
        t.pan = b->pan;
        t.frequency = b->frequency;
        t.playing = b->playing;
        t.looping = b->looping;
        // play_frame counts frames, so it is scaled by the block align to a byte offset. For
        // example, frame 100 of 16-bit stereo (4 bytes per frame) gives 400.
        t.play_cursor = b->play_frame * b->format.nBlockAlign;
        t.write_cursor = b->WriteCursor();
        // The whole ring is copied, so the snapshot keeps its bytes after the buffer changes or
        // goes away.
        t.contents.assign(b->ring, b->ring + b->bytes);
        list.push_back(std::move(t));
    }
    // Fix the format pointers after the vector stopped moving.
    for (auto& t : list) t.desc.lpwfxFormat = &t.format;
    return list;
}

int DSoundTest_BufferCount() {
    State& s = Get();
    std::lock_guard<std::mutex> guard(s.lock);
    return (int)s.buffers.size();
}

DSoundTestOutput DSoundTest_Output() {
    State& s = Get();
    // device_lock is taken before lock, the same order DSoundTest_Reset uses.
    std::lock_guard<std::mutex> device(s.device_lock);
    std::lock_guard<std::mutex> guard(s.lock);
    return DSoundTestOutput{s.output, s.output_open, s.open_count, s.close_count, s.devices};
}

void DSoundTest_Reset() {
    State& s = Get();
    std::lock_guard<std::mutex> device(s.device_lock);
    std::lock_guard<std::mutex> guard(s.lock);
    s.sink = SinkFromEnvironment();
    s.output = DefaultOutputFormat();
    s.lead_frames = 1024;
    s.open_count = 0;
    s.close_count = 0;
    // Only the counts are zeroed; the fail_result entries keep their values, and buffers and
    // devices are not touched.
    for (int i = 0; i < DSOUND_CALL_COUNT; ++i) s.fail_nth[i] = 0;
}
