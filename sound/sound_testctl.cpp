// Test hooks of the sound module.
#include <cstdlib>

#include "core/core_random_testctl.h"
#include "sound/skrv_test.h"
#include "sound/sound_internal.h"
#include "sound/sound_test.h"

// A null pointer sends the SKRV implementation back to the driver's own table.
void SoundTest_UseDriver(const skrvDriver* driver) {
    zn_skrv_driver_override = driver;
}

void SoundTest_Reset() {
    SKRVTest_Reset();
    for (znSound& record : zn_sound_pool.records) {
        // Pool names are released with free, so they must come from malloc-family allocation.
        std::free(record.name);
        std::free(record.file_name);
    }
    zn_sound_pool = znSoundPool{};
    zn_voices = znVoiceTable{};
    zn_music = znMusicState{};
    CoreTest_SeedRandom(1);
}
