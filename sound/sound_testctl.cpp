// Test hooks of the sound module.
#include <cstdlib>

#include "core/core_random_testctl.h"
#include "sound/sound_internal.h"
#include "sound/sound_test.h"

void SoundTest_Reset() {
    for (znSound& record : zn_sound_pool.records) {
        std::free(record.name);
        std::free(record.file_name);
    }
    zn_sound_pool = znSoundPool{};
    zn_voices = znVoiceTable{};
    zn_music = znMusicState{};
    CoreTest_SeedRandom(1);
}
