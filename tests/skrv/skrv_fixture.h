// The SKRV driver test context: the file-system context (a temporary game folder as res://,
// captured popups), the DirectSound stand-in's capture sink, the fake clock, and the driver
// started without its mixer thread so passes run through SKRV_Update between pulls. Each test
// case runs in its own process (CTest); teardown still shuts the driver down and checks that
// nothing is left (buffers, device, open files).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/skrv_driver.h"
#include "sound/skrv_internal.h"
#include "sound/skrv_test.h"
#include "sys/dsound/dsound_testctl.h"
#include "sys/win32/win32_testctl.h"
#include "tests/fixtures/sound_files.h"
#include "tests/fs/vfs_fixture.h"

namespace zntest {

class Skrv : public Vfs {
   protected:
    void SetUp() override {
        Vfs::SetUp();
        ZN_AddSearchPath("res://", false);  // plain names are found in the game folder
        Win32Test_UseFakeClock(true);
        Win32Test_SetTick(1000);
        DSoundTest_Reset();
        DSoundTest_SetSink(DSOUND_SINK_CAPTURE);
        SKRVTest_Reset();
        SKRVTest_UseMixerThread(false);
        if (!start) return;
        ASSERT_TRUE(SKRV_InitAudio(44100, 64, 0));
        SKRV_Update();  // the first pass counts no time
    }
    void TearDown() override {
        SKRVTest_Reset();
        EXPECT_EQ(DSoundTest_BufferCount(), 0);
        EXPECT_EQ(DSoundTest_Output().devices, 0);
        Vfs::TearDown();
    }

    // Pulls frames of output, with a driver pass after every step of 441 frames (10 ms).
    std::vector<int16_t> Run(int frames) {
        std::vector<int16_t> out;
        while (frames > 0) {
            int n = frames < 441 ? frames : 441;
            std::vector<int16_t> part = DSoundTest_Pull(n);
            out.insert(out.end(), part.begin(), part.end());
            Win32Test_AdvanceTick(10);
            SKRV_Update();
            frames -= n;
        }
        return out;
    }

    void WriteWavFile(const std::string& name, const std::vector<int16_t>& samples,
                      const WavOptions& o = {}) {
        std::vector<uint8_t> b = WriteWav(samples, o);
        WriteRes(name, std::string(b.begin(), b.end()));
    }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& b) {
        WriteRes(name, std::string(b.begin(), b.end()));
    }
    // A mono WAV of n samples, all of one value.
    void WriteConstWav(const std::string& name, int16_t value, int samples, int channels = 1) {
        WriteWavFile(name, std::vector<int16_t>((size_t)samples * channels, value), {.channels = channels});
    }

    // The live buffer of a channel handle, as the stand-in sees it.
    static DSoundTestBuffer BufferOf(int handle) {
        const skrvChannel* ch = SKRVTest_ChannelOf(handle);
        int index = ch ? (int)(ch - SKRVTest_Channel(0)) : 0;
        return DSoundTest_Buffers()[(size_t)index];
    }

    // A playlist record of the given segment files (each loaded with the stream flag).
    skrvSample* Playlist(const char* name, const std::vector<std::string>& files) {
        skrvSample* p = SKRV_LoadSample(name, SKRV_LOAD_EMPTY);
        p->type = SKRV_SAMPLE_PLAYLIST;
        p->rate = 44100;
        p->channels = 2;
        p->entry_count = 0;
        for (const std::string& f : files) {
            skrvSample* s = SKRV_LoadSample(f.c_str(), SKRV_LOAD_STREAM);
            if (p->entry_count == 0) {
                p->channels = s->channels;
                p->bits = s->bits;
            }
            p->entries[p->entry_count++] = s;
        }
        return p;
    }

    bool start = true;
};

// Peak of one channel (0 left, 1 right) of interleaved stereo output.
inline int Peak(const std::vector<int16_t>& out, int channel, size_t from = 0, size_t to = SIZE_MAX) {
    int peak = 0;
    for (size_t i = from * 2 + (size_t)channel; i < out.size() && i < to * 2; i += 2)
        peak = std::max(peak, std::abs((int)out[i]));
    return peak;
}

// Rising zero crossings per second of one channel.
inline double Frequency(const std::vector<int16_t>& out, size_t from, size_t to, int rate = 44100) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (out[(i - 1) * 2] < 0 && out[i * 2] >= 0) ++crossings;
    return crossings * (double)rate / (double)(to - from);
}

}  // namespace zntest
