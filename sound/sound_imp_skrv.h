// SoundImpSKRV: the sound implementation over the engine's own SKRV driver. Voices are the
// driver's channel handles; music runs as an ordinary engine voice (music_voice).
#pragma once

#include <cstdint>

#include "sound/skrv_driver.h"
#include "sound/sound_imp.h"

class SoundImpSKRV final : public SoundImp {
   public:
    ZN_SOUND_IMP_OVERRIDES

    int32_t music_voice = 0;  // the current music's voice; 0 when none

   private:
    const skrvDriver* driver_ = nullptr;  // built at Initialize
    znInterface* engine_ = nullptr;       // the engine table, from the state record
};

// Reads the playlist file `path` into a playlist sample: every line a sample path, each
// loaded as its own streamed sample; the first entry fixes bits and channel count. Answers
// the playlist (null when none can be made) and whether the file could be read.
skrvSample* ZNI_LoadPlaylist(const skrvDriver* driver, znInterface* engine, const char* path, bool* read_ok);
