// SoundImpSKRV over a recording driver table: factors and random draws, mp3, music as a voice,
// the deprecated operations, and the playlist reader over in-memory files (in-process: each
// test case runs in its own process; the fixture resets the pool, voices and music besides).
#include <deque>

#include "core/core_random.h"
#include "core/core_random_testctl.h"
#include "sound/sound_imp_skrv.h"
#include "tests/fixtures/memory_files.h"
#include "tests/sound/sound_fixture.h"

namespace soundtest {
namespace {

// ---- The recording driver ---------------------------------------------------------------
struct Format {
    int channels;
    int bits;
    int rate;
    int type;
    // Whatever LoadSample is given here lands in decoded_bytes for a streamed sample and in
    // data_bytes for a PCM one; any other type gets neither.
    int bytes;
};

// Each driver function below appends one text line to calls, so tests compare the driver traffic
// as a list of strings; the other members are the fake driver's state, replaced with a fresh
// Recorder in each fixture SetUp.
struct Recorder {
    std::vector<std::string> calls;
    std::map<std::string, Format> formats;  // paths that load, with what they load as
    // by_path and the adapter keep pointers into this container, and emplace_back on a deque never
    // moves the elements already in it.
    std::deque<skrvSample> samples;         // stable addresses
    std::map<std::string, skrvSample*> by_path;
    // A handle holds 1 after Play and 2 while paused; a handle that is absent reads as 0 from
    // State.
    std::map<int, int> states;  // channel handle -> state
    // Starts at 1 because Play returns 0 for failure; the first successful Play of a test gets
    // handle 1, which MusicRunsAsALoopingVoice expects.
    int next_handle = 1;
};

// A function-local static, so every driver function and the fixture share one recorder.
Recorder& Rec() {
    static Recorder recorder;
    return recorder;
}

std::string F(float v) {
    return RecordingImp::F(v);
}

bool InitAudio(int rate, int channels, uint32_t flags) {
    Rec().calls.push_back("InitAudio " + std::to_string(rate) + " " + std::to_string(channels) + " " +
                          std::to_string(flags));
    return true;
}
void ShutdownAudio() {
    Rec().calls.push_back("ShutdownAudio");
}
void SetReserved(skrvReservedCallback) {}
void SetMasterVolume(float v) {
    Rec().calls.push_back("SetMasterVolume " + F(v));
}
float GetMasterVolume() {
    return 1.0f;
}
// A path already loaded gets its owners raised and the same record back, though the call is still
// recorded. Otherwise a new zeroed record is made with its own copy of the path. A path missing
// from formats, or any load with SKRV_LOAD_EMPTY, leaves channels at 0, which Play treats as
// nothing to play.
skrvSample* LoadSample(const char* path, uint32_t flags) {
    Recorder& r = Rec();
    r.calls.push_back(std::string("LoadSample ") + path + " " + std::to_string(flags));
    auto found = r.by_path.find(path);
    if (found != r.by_path.end()) {
        ++found->second->owners;
        return found->second;
    }
    skrvSample& s = r.samples.emplace_back();
    s = skrvSample{};
    s.name = strdup(path);
    s.flags = flags;
    s.owners = 1;
    auto format = r.formats.find(path);
    if (!(flags & SKRV_LOAD_EMPTY) && format != r.formats.end()) {
        s.channels = format->second.channels;
        s.bits = format->second.bits;
        s.rate = format->second.rate;
        s.type = format->second.type;
        if (s.type == SKRV_SAMPLE_STREAM) s.decoded_bytes = format->second.bytes;
        if (s.type == SKRV_SAMPLE_PCM) s.data_bytes = format->second.bytes;
    }
    // Registered so that later loads of the same path share this record.
    r.by_path[path] = &s;
    return &s;
}
// Every call is recorded, even one that only drops an owner. The last owner's call frees the
// entries first (a playlist's segments), unregisters the path and zeroes the record. Its name then
// reads null, which PlaylistFiles checks to find records still held.
void FreeSample(skrvSample* s) {
    Recorder& r = Rec();
    r.calls.push_back(std::string("FreeSample ") + s->name);
    if (--s->owners > 0) return;
    for (int i = 0; i < s->entry_count; ++i) FreeSample(s->entries[i]);
    r.by_path.erase(s->name);
    free(s->name);
    *s = skrvSample{};
}
// A null sample or one with no channels is recorded but answers 0; any other sample gets a new
// handle in state 1.
int Play(skrvSample* s, float volume, float pan, float pitch, uint32_t flags) {
    Recorder& r = Rec();
    r.calls.push_back(std::string("Play ") + (s ? s->name : "(null)") + " " + F(volume) + " " + F(pan) + " " +
                      F(pitch) + " " + std::to_string(flags));
    if (!s || s->channels == 0) return 0;
    const int handle = r.next_handle++;
    r.states[handle] = 1;
    return handle;
}
void Pitch(int h, float v) {
    Rec().calls.push_back("SetChannelPitch " + std::to_string(h) + " " + F(v));
}
void Volume(int h, float v) {
    Rec().calls.push_back("SetChannelVolume " + std::to_string(h) + " " + F(v));
}
void Pan(int h, float v) {
    Rec().calls.push_back("SetChannelPan " + std::to_string(h) + " " + F(v));
}
void Loop(int h, bool v) {
    Rec().calls.push_back("SetChannelLoop " + std::to_string(h) + " " + (v ? "1" : "0"));
}
void Paused(int h, bool v) {
    Rec().calls.push_back("SetChannelPaused " + std::to_string(h) + " " + (v ? "1" : "0"));
    // Only a handle that is still known changes state, so pausing a stopped handle does not bring
    // it back.
    if (Rec().states.count(h)) Rec().states[h] = v ? 2 : 1;
}
// Fills three query slots of the table below and answers 0 for each; GetI fills two slots the same
// way.
float GetF(int) {
    return 0.0f;
}
int GetI(int) {
    return 0;
}
skrvSample* GetSample(int) {
    return nullptr;
}
int State(int h) {
    auto found = Rec().states.find(h);
    return found == Rec().states.end() ? 0 : found->second;
}
void Switch(int, skrvSample*, int, uint32_t) {}
// Erasing the handle makes State answer 0 from then on.
void Stop(int h) {
    Rec().calls.push_back("StopChannel " + std::to_string(h));
    Rec().states.erase(h);
}
void Fade(int, float, float) {}
void Update() {}
void SetActive(bool) {}

// Positional initialization: the order must follow skrvDriver's fields. The compiler checks only
// the types, so swapping two functions of the same type (Pitch, Volume and Pan, or the GetF slots)
// would still compile.
const skrvDriver kRecordingDriver = {SKRV_DRIVER_VERSION,
                                     InitAudio,
                                     ShutdownAudio,
                                     SetReserved,
                                     SetMasterVolume,
                                     GetMasterVolume,
                                     LoadSample,
                                     FreeSample,
                                     Play,
                                     Pitch,
                                     Volume,
                                     Pan,
                                     Loop,
                                     Paused,
                                     GetF,
                                     GetF,
                                     GetF,
                                     GetI,
                                     GetI,
                                     GetSample,
                                     State,
                                     Switch,
                                     Stop,
                                     Fade,
                                     Update,
                                     SetActive};

// ---- In-memory files --------------------------------------------------------------------
std::map<std::string, std::string>& Files() {
    // Name to contents; cleared in each fixture SetUp.
    static std::map<std::string, std::string> files;
    return files;
}

// A name that is not in Files() opens as null. Otherwise the stored string and its length are
// handed to MemoryHandle. The mode argument is not used.
znFileHandle* OpenMemory(const char* name, const char*) {
    auto found = Files().find(name);
    if (found == Files().end()) return nullptr;
    return zntest::MemoryHandle(name, found->second, static_cast<int>(found->second.size()));
}

// A zero byte and the end of the data both read as 0.
int ReadByte(znFileHandle* h) {
    unsigned char c = 0;
    return zntest::MemoryRead(&c, 1, h) == 1 ? c : 0;
}

class Adapter : public Sound {
   protected:
    // The implementation under test, kept apart from the base fixture's imp.
    SoundImpSKRV skrv;

    // The order matters. The driver must be installed before Initialize so that InitAudio reaches
    // the recorder. zn_core.sound_imp then routes ZN_ calls through skrv. Clearing calls last
    // drops the InitAudio line, so each test sees only its own traffic.
    void SetUp() override {
        Sound::SetUp();
        Rec() = Recorder{};
        Files().clear();
        zntest::UseMemoryFiles(Table(), OpenMemory);
        Table().ReadByte = ReadByte;
        SoundTest_UseDriver(&kRecordingDriver);
        ASSERT_TRUE(skrv.Initialize(&zn_core, &zn_video_mode));
        zn_core.sound_imp = &skrv;
        Rec().calls.clear();
    }
    void TearDown() override {
        // The fixture's own imp goes back before the driver is detached and the base teardown
        // runs.
        zn_core.sound_imp = &imp;
        SoundTest_UseDriver(nullptr);
        Sound::TearDown();
        // Frees the names of records still held; released records hold null, which free accepts.
        for (skrvSample& s : Rec().samples) free(s.name);
    }
    // Reading the calls also clears them, so each comparison covers only what happened since the
    // previous read; tests call it alone to discard traffic.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls = Rec().calls;
        Rec().calls.clear();
        return calls;
    }
    // A stereo streamed entry unless told otherwise.
    void Entry(const std::string& path, int channels = 2, int bits = 16) {
        // A 44100 Hz streamed format of 400000 bytes.
        Rec().formats[path] = {channels, bits, 44100, SKRV_SAMPLE_STREAM, 400000};
    }
};

TEST_F(Adapter, InitializeAndShutdownDriveTheDriver) {
    EXPECT_STREQ(skrv.GetName(), "Tavrik Skarvel");
    SoundImpSKRV other;
    ASSERT_TRUE(other.Initialize(&zn_core, &zn_video_mode));
    other.Shutdown();
    // Only the second instance's traffic is seen: SetUp cleared skrv's InitAudio, and skrv shuts
    // down after the test body.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"InitAudio 44100 64 0", "ShutdownAudio"}));
    EXPECT_EQ(CountContaining("SoundImp SKRV Shutdown."), 1);
}

TEST_F(Adapter, FactorsAndVariationsScaleEveryStart) {
    Rec().formats["a.wav"] = {1, 16, 22050, SKRV_SAMPLE_PCM, 44100};
    znSound* a = ZN_LoadSound("a");
    ASSERT_NE(a->sample, nullptr);
    // Mono 16-bit at 22050 Hz is 22050 × 2 = 44100 bytes a second, so 44100 bytes give a duration
    // of 1.0.
    EXPECT_EQ(a->sample_bytes, 44100);
    EXPECT_FLOAT_EQ(a->duration, 1.0f);

    struct Case {
        float pitch_variation, volume_variation;
        std::vector<int> draws;
        const char* play;
    };
    // Each case scripts the next two random values. In the expected lines a draw of 32767 scales
    // by 1 + v/2 and a draw of 0 by 1 − v/2. For example, pitch 1.5 with variation 0.2 and draw
    // 32767 gives 1.65, and volume 0.7 with variation 0.4 and draw 0 gives 0.56.
    const Case cases[] = {
        {0.0f, 0.0f, {123, 456}, "Play a.wav 0.700 0.250 1.500 0"},  // creation values: unchanged
        {0.2f, 0.0f, {32767, 0}, "Play a.wav 0.700 0.250 1.650 0"},  // x1.1
        {0.2f, 0.0f, {0, 32767}, "Play a.wav 0.700 0.250 1.350 0"},  // x0.9
        {0.2f, 0.4f, {32767, 0}, "Play a.wav 0.560 0.250 1.650 0"},  // pitch drawn first
    };
    for (const Case& c : cases) {
        a->pitch_variation = c.pitch_variation;
        a->volume_variation = c.volume_variation;
        // 999 is a third scripted value, read back at the end of the loop to show that no more
        // than two were used.
        CoreTest_ScriptRandom({c.draws[0], c.draws[1], 999});
        Calls();
        EXPECT_NE(skrv.PlaySound(a, 0.7f, 0.25f, 1.5f), 0);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.play});
        EXPECT_EQ(ZNI_Random(), 999);  // exactly two values were drawn
    }
    // A null sound starts no voice.
    EXPECT_EQ(skrv.PlaySound(nullptr, 1, 0, 1), 0);
}

TEST_F(Adapter, FailedProbesGiveTheirRecordsBack) {
    Rec().formats["b.ogg"] = {2, 16, 44100, SKRV_SAMPLE_STREAM, 300000};
    znSound* b = ZN_LoadSound("b");
    // The .wav probe comes first; its formatless record is freed before .ogg is tried.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"LoadSample b.wav 0", "FreeSample b.wav", "LoadSample b.ogg 0"}));
    EXPECT_EQ(b->sample_bytes, 300000);
    EXPECT_STREQ(b->file_name, "b.ogg");

    // Cache mode 0 frees the sample at once and clears the pointer.
    ZN_SetSoundCacheMode(b, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"FreeSample b.ogg"});
    EXPECT_EQ(b->sample, nullptr);
}

TEST_F(Adapter, Mp3LoadsAsNothingToPlay) {
    // The file exists only as an in-memory file, not in formats, so both driver probes come back
    // formatless and are freed.
    Files()["x.mp3"] = "ID3";
    znSound* x = ZN_LoadSound("x");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"LoadSample x.wav 0", "FreeSample x.wav",
                                                 "LoadSample x.ogg 0", "FreeSample x.ogg"}));
    EXPECT_EQ(x->sample, nullptr);
    EXPECT_STREQ(x->file_name, "x.mp3");
    EXPECT_EQ(CountContaining("SoundImp SKRV pretending it can load mp3."), 1);
    EXPECT_FALSE(Popped("Sound resource 'x' not found."));
    // A sound with no sample plays as voice 0.
    EXPECT_EQ(ZN_PlaySound(x, 1, 0, 1), 0);
}

TEST_F(Adapter, MusicRunsAsALoopingVoice) {
    Rec().formats["m.ogg"] = {2, 16, 44100, SKRV_SAMPLE_STREAM, 900000};
    znSound* m = ZN_LoadSound("m");
    skrv.SetMusicVolume(0.5f);  // no music voice yet: names no channel
    skrv.SetMusicPaused(true);
    Calls();
    // Music starts as a voice at pan 0 and pitch 1, then is set to loop.
    skrv.PlayMusic(m, 0.8f);
    EXPECT_EQ(skrv.music_voice, 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Play m.ogg 0.800 0.000 1.000 0", "SetChannelLoop 1 1"}));
    skrv.SetMusicPaused(true);
    EXPECT_TRUE(skrv.IsVoicePlaying(1));  // paused still counts as playing
    // With a voice in place, volume and pause changes go to channel 1.
    skrv.SetMusicVolume(0.3f);
    skrv.StopMusic();
    EXPECT_EQ(skrv.music_voice, 0);
    EXPECT_FALSE(skrv.IsVoicePlaying(1));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetChannelPaused 1 1", "SetChannelVolume 1 0.300",
                                                 "StopChannel 1"}));
}

TEST_F(Adapter, DeprecatedOperationsAnswer555) {
    SoundImp* base = &skrv;
    // The first deprecated call raises no popup; after the third, one has been raised.
    EXPECT_EQ(base->Deprecated18(1), 555);
    EXPECT_FALSE(Popped("Calling deprecated Sound Imp method!"));
    EXPECT_EQ(base->Deprecated15(1, 2, 3), 555);
    EXPECT_EQ(base->Deprecated24(1, 2), 555);
    EXPECT_TRUE(Popped("Calling deprecated Sound Imp method!"));
}

TEST_F(Adapter, PlaylistFiles) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> entries;
        const char* log;  // a line that must be logged, or null
    };
    std::string seventy;
    // Seventy lines, of which only the first 64 are expected to become entries.
    for (int i = 0; i < 70; ++i) seventy += "s" + std::to_string(i) + ".ogg\n";
    std::vector<std::string> first64;
    for (int i = 0; i < 64; ++i) first64.push_back("s" + std::to_string(i) + ".ogg");
    const Case cases[] = {
        {"blank lines", "a.ogg\r\n\tb.ogg\r\n\r\nc.ogg\r\nd.ogg\r\n", {"a.ogg", "c.ogg", "d.ogg"}, nullptr},
        {"mono entry",
         "a.ogg\nmono.ogg\nc.ogg\n",
         {"a.ogg", "c.ogg"},
         "Sample format of 'mono.ogg' differs from the first play list sample."},
        {"seventy lines", seventy, first64, nullptr},
        {"four bytes", "a.og", {}, nullptr},
        {"no last line end", "a.ogg\nd.ogg", {"a.ogg", "d.ogg"}, nullptr},
        {"long line",
         "a.ogg\n" + std::string(600, 'x') + "\nc.ogg\n",
         {"a.ogg", "c.ogg"},
         "a line longer than 511 characters was skipped"},
        {"missing first",
         "missing.ogg\nc.ogg\nd.ogg\n",
         {"c.ogg", "d.ogg"},
         "Play list sample 'missing.ogg' could not be loaded."},
        {"short last line", "a.ogg\nb.o", {"a.ogg"}, nullptr},
    };
    for (const char* path : {"a.ogg", "b.ogg", "c.ogg", "d.ogg"}) Entry(path);
    Entry("mono.ogg", 1);
    for (const std::string& path : first64) Entry(path);
    // s64 to s69 are loadable too, so their absence from the list comes from the limit of 64 and
    // not from a failed load.
    for (int i = 64; i < 70; ++i) Entry("s" + std::to_string(i) + ".ogg");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file name for each case, so a case never reuses a playlist record that an earlier
        // case built.
        const std::string path = "list" + std::to_string(index++) + ".mpl";
        Files()[path] = c.text;
        znSound* sound = ZN_LoadSound(path.c_str());
        ASSERT_NE(sound, nullptr);
        auto* list = static_cast<skrvSample*>(sound->sample);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->type, SKRV_SAMPLE_PLAYLIST);
        EXPECT_EQ(list->rate, 44100);
        EXPECT_EQ(sound->sample_bytes, 0);
        EXPECT_EQ(sound->duration, 0.0f);
        std::vector<std::string> names;
        for (int i = 0; i < list->entry_count; ++i) {
            names.push_back(list->entries[i]->name);
            // Each entry is loaded with the stream flag.
            EXPECT_EQ(list->entries[i]->flags, SKRV_LOAD_STREAM);
        }
        EXPECT_EQ(names, c.entries);
        // The list takes the stereo format of its first loadable entry.
        EXPECT_EQ(list->channels, 2);
        if (c.log) {
            EXPECT_EQ(CountContaining(c.log), 1) << c.log;
        }
        ZN_ReleaseSound(sound);  // hibernates: the playlist gives back every entry it holds
    }
    // FreeSample nulls the name of every record whose last owner is gone, so any name left here
    // belongs to a record that was never fully released.
    for (const skrvSample& s : Rec().samples) EXPECT_EQ(s.name, nullptr) << "still held: " << s.name;
}

TEST_F(Adapter, PlaylistOfMonoEntriesTakesTheirFormat) {
    Entry("m1.ogg", 1);
    Entry("m2.ogg", 1);
    Files()["mono.mpl"] = "m1.ogg\nm2.ogg\n";
    znSound* sound = ZN_LoadSound("mono.mpl");
    auto* list = static_cast<skrvSample*>(sound->sample);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->channels, 1);
    EXPECT_EQ(list->bits, 16);
    EXPECT_EQ(list->entry_count, 2);

    // A second sound of the same file shares the built playlist.
    zn_core.ref_counting = 0;
    Calls();
    znSound other{};
    EXPECT_TRUE(skrv.LoadSound(&other, "mono.mpl"));
    EXPECT_EQ(other.sample, list);
    EXPECT_EQ(list->entry_count, 2);
    // The path is already known, so the driver hands back the same record with one more owner; no
    // entry is loaded again and entry_count stays 2.
    EXPECT_EQ(Calls(), std::vector<std::string>{"LoadSample mono.mpl 8"});
    // Drops the owner that the second load added.
    skrv.FreeSound(&other);
}

TEST_F(Adapter, UnreadablePlaylistFails) {
    znSound* sound = ZN_LoadSound("nowhere.mpl");
    EXPECT_TRUE(Popped("Sound resource 'nowhere.mpl' not found."));
    auto* list = static_cast<skrvSample*>(sound->sample);
    ASSERT_NE(list, nullptr);
    // A file that cannot be opened still yields a playlist record, with no entries.
    EXPECT_EQ(list->entry_count, 0);
}

}  // namespace
}  // namespace soundtest
