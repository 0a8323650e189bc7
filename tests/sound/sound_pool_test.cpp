// Sound resources: references, hibernation, lookups, file probing, the pool's limits and the
// walks of shutdown and sound restart, over a recording sound implementation (in-process:
// each test case runs in its own process; the fixture resets the pool besides).
#include <thread>

#include "tests/sound/sound_fixture.h"

namespace soundtest {
namespace {

using Pool = Sound;
using SoundPoolMT = Sound;

// LoadSound counts references on one record per name. A second load of "shot" returns the same
// record with ref_count 2 and loads the file only once. When the last reference goes, the record
// hibernates: its sample is freed and cache_mode drops to 0, but it keeps its name. The next
// LoadSound therefore finds the same record and loads the file again, so the load count reaches 2.
TEST_F(Pool, LoadCountsReferencesHibernatesAndRevives) {
    imp.files = {"shot.wav"};
    znSound* a = ZN_LoadSound("shot");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ZN_LoadSound("shot"), a);
    EXPECT_EQ(a->ref_count, 2);
    EXPECT_EQ(a->cache_mode, ZN_CACHE_LOADED);
    ASSERT_NE(a->file_name, nullptr);
    EXPECT_STREQ(a->file_name, "shot.wav");
    EXPECT_EQ(imp.loads["shot.wav"], 1);
    EXPECT_FLOAT_EQ(a->volume_factor, 1.0f);
    EXPECT_FLOAT_EQ(a->pitch_factor, 1.0f);

    // The count goes from 2 to 1. The sample stays, since a reference is still held.
    ZN_ReleaseSound(a);
    EXPECT_NE(a->sample, nullptr);
    // The count goes from 1 to 0, and this is the release that hibernates the record.
    ZN_ReleaseSound(a);
    EXPECT_EQ(a->ref_count, 0);
    EXPECT_EQ(a->sample, nullptr);
    EXPECT_EQ(a->cache_mode, 0);
    EXPECT_STREQ(a->name, "shot");
    EXPECT_EQ(CountContaining("Hibernating sound 'shot'.."), 1);

    // The hibernated record is revived in place: same pointer, count 1, and a fresh sample.
    EXPECT_EQ(ZN_LoadSound("shot"), a);
    EXPECT_EQ(a->ref_count, 1);
    EXPECT_NE(a->sample, nullptr);
    EXPECT_EQ(imp.loads["shot.wav"], 2);
}

// GetSound adds a reference only the first time it hands out a record, and marks it with
// ZN_SOUND_TAKEN_BY_GET. A second GetSound of "door" finds the record and leaves the count at 1.
TEST_F(Pool, GetSoundTakesOneReferenceOnceOnly) {
    imp.files = {"door.wav"};
    znSound* s = ZN_GetSound("door");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZN_GetSound("door"), s);
    EXPECT_EQ(s->ref_count, 1);
    EXPECT_TRUE(s->flags & ZN_SOUND_TAKEN_BY_GET);

    // Releasing the one reference GetSound took still brings the count to 0 and frees the sample,
    // yet the test expects the "too many times" popup.
    ZN_ReleaseSound(s);
    EXPECT_EQ(s->ref_count, 0);
    EXPECT_EQ(s->sample, nullptr);
    EXPECT_TRUE(Popped("Releasing sound 'door' too many times"));

    EXPECT_EQ(ZN_GetSound("door"), s);  // found: never reloads, never counts again
    EXPECT_EQ(s->ref_count, 0);
    EXPECT_EQ(imp.loads["door.wav"], 1);

    // A release at count 0 leaves the count at 0 instead of going negative, and raises the "less
    // than zero" popup.
    ZN_ReleaseSound(s);
    EXPECT_EQ(s->ref_count, 0);
    EXPECT_TRUE(Popped("Sound 'door' reference count less than zero."));
}

// With FIND_ONLY, an unknown name returns null without taking a slot, so high_water stays 0. Once
// the record exists, FIND_ONLY returns it without adding a reference or setting the GetSound flag.
TEST_F(Pool, FindOnlyNeverCreatesOrCounts) {
    EXPECT_EQ(ZN_GetSoundEx("ghost", ZN_CACHE_FIND_ONLY), nullptr);
    EXPECT_EQ(zn_sound_pool.high_water, 0);
    znSound* s = ZN_LoadSound("ghost");
    EXPECT_EQ(ZN_GetSoundEx("ghost", ZN_CACHE_FIND_ONLY), s);
    EXPECT_EQ(s->ref_count, 1);
    EXPECT_FALSE(s->flags & ZN_SOUND_TAKEN_BY_GET);
}

// A name with no extension is probed as .wav, .ogg and .mp3 in that order, and probing stops at
// the first file that loads. file_name keeps the path that loaded. A name that already has an
// extension is loaded as given with no file_name, and it raises the extension popup. Lowercase
// ".mpl" is the exception and gets no popup, while ".MPL" does. A dot inside a directory, as in
// "a/b.c/snd", is not taken as an extension. A name no file matches ("gone") gets all three probes
// and the "not found" popup.
TEST_F(Pool, ProbesExtensionsInOrderAndKeepsTheFileThatLoaded) {
    struct Case {
        const char* name;
        std::set<std::string> files;
        std::vector<std::string> probes;
        const char* file_name;  // null: not set
        bool extension_popup;
        bool found;
    };
    const Case cases[] = {
        {"door", {"door.ogg"}, {"LoadSound door.wav", "LoadSound door.ogg"}, "door.ogg", false, true},
        {"bell",
         {"bell.mp3"},
         {"LoadSound bell.wav", "LoadSound bell.ogg", "LoadSound bell.mp3"},
         "bell.mp3",
         false,
         true},
        {"step.wav", {"step.wav"}, {"LoadSound step.wav"}, nullptr, true, true},
        {"a/b.c/snd", {"a/b.c/snd.wav"}, {"LoadSound a/b.c/snd.wav"}, "a/b.c/snd.wav", false, true},
        {"music/set.mpl", {"music/set.mpl"}, {"LoadSound music/set.mpl"}, nullptr, false, true},
        {"music/set.MPL", {"music/set.MPL"}, {"LoadSound music/set.MPL"}, nullptr, true, true},
        {"gone",
         {},
         {"LoadSound gone.wav", "LoadSound gone.ogg", "LoadSound gone.mp3"},
         nullptr,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imp.files = c.files;
        // Clears the recorder so the comparison below sees only this load's probes.
        Take();
        znSound* s = ZN_LoadSound(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Take(), c.probes);
        if (c.file_name) {
            EXPECT_STREQ(s->file_name, c.file_name);
        } else {
            EXPECT_EQ(s->file_name, nullptr);
        }
        EXPECT_EQ(Popped(std::string("Sound name '") + c.name + "' has file extension."), c.extension_popup);
        EXPECT_EQ(Popped(std::string("Sound resource '") + c.name + "' not found."), !c.found);
        EXPECT_EQ(s->cache_mode, ZN_CACHE_LOADED);  // kept live either way
        EXPECT_EQ(s->sample != nullptr, c.found);
    }
}

// The name is 508 characters, and 508 plus ".wav" plus the terminator makes 513 bytes, one more
// than 512. No probe is made at all, rather than a shortened path. A record without a sample is
// still returned.
TEST_F(Pool, TooLongNameIsNeverProbedCut) {
    const std::string name(508, 'n');  // fits 512 bytes only without its extension
    znSound* s = ZN_LoadSound(name.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(s->sample, nullptr);
}

// A name starting with '!' gets a record marked loaded without any LoadSound call to the
// implementation. Its count holds at 1 through extra loads and releases, and playing it yields
// voice 0.
TEST_F(Pool, EmptySoundAndBangNamesAreNeverCountedOrLoaded) {
    znSound* none = ZN_LoadSound("!NONE");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->cache_mode, ZN_CACHE_LOADED);
    EXPECT_TRUE(Take().empty());
    // The second load finds the same record and does not count it.
    EXPECT_EQ(ZN_LoadSound("!NONE"), none);
    EXPECT_EQ(none->ref_count, 1);
    ZN_ReleaseSound(none);
    ZN_ReleaseSound(none);
    EXPECT_EQ(none->ref_count, 1);
    EXPECT_STREQ(none->name, "!NONE");
    EXPECT_EQ(ZN_PlaySound(none, 1, 0, 1), 0);

    znSound* asked = ZN_GetSoundEx("!NONE", 0);
    EXPECT_EQ(asked, none);
}

// With ref_counting off, a release frees the record outright, and the freed slot is reused. Only
// "s7.wav" exists, so at most one sample is ever live. Filling all ZN_SOUND_POOL_SIZE slots makes
// the next load return null with the out-of-sounds popup.
TEST_F(Pool, FullPoolRefusesAndReleasedSlotsAreReused) {
    zn_core.ref_counting = 0;
    imp.files = {"s7.wav"};
    std::vector<znSound*> sounds;
    for (int i = 0; i < ZN_SOUND_POOL_SIZE; ++i)
        sounds.push_back(ZN_LoadSound(("s" + std::to_string(i)).c_str()));
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), nullptr), 0);
    EXPECT_EQ(ZN_LoadSound("one too many"), nullptr);
    EXPECT_TRUE(Popped(" ! Zanth out of free sounds."));

    EXPECT_STREQ(sounds[7]->file_name, "s7.wav");
    ZN_ReleaseSound(sounds[7]);
    EXPECT_EQ(sounds[7]->name, nullptr);
    EXPECT_EQ(sounds[7]->file_name, nullptr);
    EXPECT_EQ(sounds[7]->sample, nullptr);
    EXPECT_EQ(imp.LiveSamples(), 0u);
    // The newcomer takes slot 7 instead of growing the pool, so high_water stays at the pool size.
    EXPECT_EQ(ZN_LoadSound("newcomer"), sounds[7]);
    EXPECT_EQ(zn_sound_pool.high_water, ZN_SOUND_POOL_SIZE);
}

// The count is forced to the cap. The next LoadSound logs "now 4097" and then caps back to 4096. A
// release gives 4095, and GetSound brings it back to 4096. "hum" has no file, so the "..caching"
// line appears only at its first load, next to "ref count = 1".
TEST_F(Pool, ReferenceCountIsCappedAndChangesAreLogged) {
    zn_core.print_reference_changes = 1;
    znSound* s = ZN_LoadSound("hum");
    s->ref_count = ZN_SOUND_REF_CAP;
    ZN_LoadSound("hum");
    EXPECT_EQ(s->ref_count, ZN_SOUND_REF_CAP);
    EXPECT_TRUE(Popped("Sound 'hum' reference count suspiciously high: capping at 4096."));
    ZN_ReleaseSound(s);
    ZN_GetSound("hum");
    ZN_GetSound("fresh");
    EXPECT_EQ(CountContaining("'hum' ref count = 1"), 1);
    EXPECT_EQ(CountContaining("'hum' ref count++: now 4097"), 1);
    EXPECT_EQ(CountContaining("ReleaseSound: 'hum' ref count--: now 4095"), 1);
    EXPECT_EQ(CountContaining("'hum' ref count++ (GetSound): now 4096"), 1);
    EXPECT_EQ(CountContaining("'fresh' ref count = 1 (GetSound)"), 1);
    EXPECT_EQ(CountContaining("..caching sound 'hum'"), 1);
}

// SetSoundCacheMode, ReleaseSound and PlayMusic do nothing on null. With counting off, the release
// frees "x" outright. Later cache-mode changes, PlayMusic and the update on that freed record
// reach the implementation with no call at all, and no music is set.
TEST_F(Pool, NullAndFreedRecordsAreIgnored) {
    ZN_SetSoundCacheMode(nullptr, ZN_CACHE_LOADED);
    ZN_ReleaseSound(nullptr);
    ZN_PlayMusic(nullptr, 1, 0);
    zn_core.ref_counting = 0;
    imp.files = {"x.wav"};
    znSound* s = ZN_LoadSound("x");
    ZN_ReleaseSound(s);
    Take();
    ZN_SetSoundCacheMode(s, ZN_CACHE_LOADED);
    ZN_SetSoundCacheMode(s, 0);
    ZN_PlayMusic(s, 1, 0);
    ZNI_UpdateSound();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(ZN_GetCurrentMusic(), nullptr);
    // A null name is refused with a popup, yet a record is still returned.
    EXPECT_EQ(ZN_LoadSound(nullptr) != nullptr, true);
    EXPECT_TRUE(Popped("zn->LoadSound called with null parameter (forbidden)."));
}

// GetSoundEx with mode 0 creates the record without loading it. Mode 2 neither loads nor unloads.
// A second LOADED does not reload, and mode 0 frees the sample and zeroes sample_bytes.
TEST_F(Pool, CacheModeLoadsAndUnloads) {
    imp.files = {"x.wav"};
    znSound* s = ZN_GetSoundEx("x", 0);
    EXPECT_EQ(s->sample, nullptr);
    ZN_SetSoundCacheMode(s, 2);  // neither load nor unload
    EXPECT_EQ(s->cache_mode, 0);
    ZN_SetSoundCacheMode(s, ZN_CACHE_LOADED);
    EXPECT_NE(s->sample, nullptr);
    EXPECT_EQ(s->sample_bytes, 1000);
    ZN_SetSoundCacheMode(s, ZN_CACHE_LOADED);
    EXPECT_EQ(imp.loads["x.wav"], 1);
    ZN_SetSoundCacheMode(s, 0);
    EXPECT_EQ(s->sample, nullptr);
    EXPECT_EQ(s->sample_bytes, 0);
    EXPECT_EQ(s->cache_mode, 0);
}

// The exit walk logs each record still held together with its count, then releases it down to 0.
// The records hibernate and keep their names. "idle" is already at 0 and gets no line. These
// releases raise no "Releasing sound" popup.
TEST_F(Pool, ExitWalkReportsHeldSoundsAndReleasesThem) {
    imp.files = {"held.wav", "once.wav", "idle.wav"};
    znSound* held = ZN_LoadSound("held");
    ZN_LoadSound("held");
    znSound* once = ZN_LoadSound("once");
    znSound* idle = ZN_LoadSound("idle");
    ZN_ReleaseSound(idle);
    ZNI_ReleaseSoundsAtExit();
    EXPECT_EQ(CountContaining("Sound 'held' Reference count 2 at exit, releasing..."), 1);
    EXPECT_EQ(CountContaining("Sound 'once' Reference count 1 at exit, releasing..."), 1);
    EXPECT_EQ(CountContaining("'idle' Reference count"), 0);
    for (znSound* s : {held, once, idle}) {
        EXPECT_EQ(s->ref_count, 0);
        EXPECT_EQ(s->sample, nullptr);
        EXPECT_NE(s->name, nullptr);  // hibernated
    }
    EXPECT_FALSE(Popped("Releasing sound"));
}

// With counting off, the exit frees every record outright (name null, samples freed) and logs
// nothing. Loads then return null until ZNI_OpenSoundPool runs. After that, "a" gets its old slot
// back, at the same address.
TEST_F(Pool, ExitWalkWithoutCountingFreesEveryRecord) {
    zn_core.ref_counting = 0;
    imp.files = {"a.wav"};
    znSound* a = ZN_LoadSound("a");
    ZN_LoadSound("a");
    ZNI_ReleaseSoundsAtExit();
    EXPECT_EQ(a->name, nullptr);
    EXPECT_EQ(imp.LiveSamples(), 0u);
    EXPECT_EQ(CountContaining("at exit"), 0);
    // Nothing loads (no record the exit freed is handed out again) until the engine starts anew.
    EXPECT_EQ(ZN_LoadSound("a"), nullptr);
    EXPECT_EQ(ZN_GetSoundEx("a", ZN_CACHE_LOADED), nullptr);
    ZNI_OpenSoundPool();
    EXPECT_EQ(ZN_LoadSound("a"), a);
}

// imp.Shutdown frees the samples behind the pool's back. ZNI_ForgetSoundSamples clears the
// pointers without calling FreeSound, which would trip the recorder's freed-twice check.
// ZNI_ReloadSounds then probes each record again: "b" finds b.ogg, while "gone" no longer loads
// and is reported on the console.
TEST_F(Pool, RestartReloadsEveryRecordAndReportsMissingOnes) {
    imp.files = {"a.wav", "b.ogg", "gone.wav"};
    znSound* a = ZN_LoadSound("a");
    znSound* b = ZN_LoadSound("b");
    znSound* gone = ZN_LoadSound("gone");
    imp.Shutdown();  // the implementation frees every sample
    ZNI_ForgetSoundSamples();
    for (znSound* s : {a, b, gone}) EXPECT_EQ(s->sample, nullptr);

    imp.files = {"a.wav", "b.ogg"};
    ZNI_ReloadSounds();
    EXPECT_NE(a->sample, nullptr);
    EXPECT_NE(b->sample, nullptr);
    EXPECT_STREQ(b->file_name, "b.ogg");
    EXPECT_EQ(gone->sample, nullptr);
    EXPECT_EQ(CountContaining("Unable to reload sound 'gone'"), 1);
    EXPECT_EQ(CountContaining("Unable to reload sound 'a'"), 0);
    EXPECT_EQ(imp.LiveSamples(), 2u);
}

// 8 threads load and release 16 names 1000 times each with counting on: every count ends at
// 0, every sample loaded is freed again, and no record keeps a sample.
TEST_F(SoundPoolMT, ConcurrentLoadsAndReleasesKeepExactCounts) {
    zn_core.console_enabled = 0;
    for (int i = 0; i < 16; ++i) imp.files.insert("n" + std::to_string(i) + ".wav");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread starts at offset t, so the threads reach the same names at different
        // moments. Every third turn adds a FIND_ONLY lookup, which must leave the counts
        // unchanged.
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i) {
                const std::string name = "n" + std::to_string((i + t) % 16);
                znSound* s = ZN_LoadSound(name.c_str());
                if (i % 3 == 0) ZN_GetSoundEx(name.c_str(), ZN_CACHE_FIND_ONLY);
                ZN_ReleaseSound(s);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The 16 names take slots 0 to 15 and no more, even under contention.
    EXPECT_EQ(zn_sound_pool.high_water, 16);
    for (int i = 0; i < 16; ++i) {
        const znSound& s = zn_sound_pool.records[i];
        EXPECT_EQ(s.ref_count, 0) << s.name;
        EXPECT_EQ(s.sample, nullptr) << s.name;
    }
    EXPECT_EQ(imp.LiveSamples(), 0u);
    // Each name hibernates whenever its count reaches 0 and reloads on its next load. So every
    // load must be matched by exactly one FreeSound.
    int loads = 0;
    for (auto& entry : imp.loads) loads += entry.second;
    int frees = 0;
    for (const std::string& call : imp.Calls()) frees += call.rfind("FreeSound", 0) == 0 ? 1 : 0;
    EXPECT_EQ(loads, frees);
}

}  // namespace
}  // namespace soundtest
