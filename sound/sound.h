// Sound module, the one header other modules include: the sound implementation interface.
#pragma once

#include "sound/sound_imp.h"
