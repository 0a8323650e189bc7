// Platform tables: the platforms a program names in prog.xml, with their sound formats and
// default resolutions, and the three size classes.
#include "platform/platform_tables.h"

#include "core/core.h"

namespace {

// A row's index in kPlatforms is its platform id, so the order must not change: IdOfName returns
// indices, and zn_system_info.platform_id 1 means "WINDOWS".
struct Platform {
    const char* name;
    const char* music;
    const char* sfx;
    const char* resolution_small;
    const char* resolution;
};

const Platform kPlatforms[] = {
    {"UNKNOWN", "UNKNOWN", "UNKNOWN", "800x600", "800x600"},
    {"WINDOWS", "OGG_44100", "OGG_44100", "1280x720", "1280x720"},
    {"MAC", "OGG_44100", "OGG_44100", "1280x720", "1280x720"},
    {"IOS", "MP3_44100", "WAV_22050", "960x640", "1024x768"},
    {"BADA", "MP3_22050_STEREO", "WAV_22050_MONO", "800x480", "800x480"},
    {"ANDROID", "MP3_44100", "WAV_22050_MONO", "854x480", "854x480"},
    {"QT", "MP3_44100", "WAV_22050_MONO", "640x360", "640x360"},
    {"WEBOS", "MP3_22050_STEREO", "WAV_22050_MONO", "480x320", "1024x768"},
    {"QNX", "MP3_22050_STEREO", "WAV_22050_MONO", "1024x600", "1024x600"},
    {"PS3", "OGG_44100", "OGG_44100", "1920x1080", "1920x1080"},
    {"PS_VITA", "OGG_44100", "WAV_22050_MONO", "960x544", "960x544"},
    {"PS4", "MP3_44100", "MP3_44100", "1920x1080", "1920x1080"},
    {"LINUX", "OGG_44100", "WAV_22050_MONO", "1280x720", "1280x720"},
    {"WINDOWS_RT", "MP3_22050_STEREO", "WAV_22050_MONO", "1280x720", "1280x720"},
    {"WINDOWS_PHONE", "MP3_22050_STEREO", "WAV_22050_MONO", "800x480", "800x480"},
    {"FLASH", "MP3_44100", "MP3_44100", "550x400", "550x400"},
    {"TIZEN", "MP3_22050_STEREO", "WAV_22050_MONO", "1280x720", "1280x720"},
};
const int kPlatformCount = sizeof(kPlatforms) / sizeof(kPlatforms[0]);

// Compared exactly, in this order; then the prefixes below.
const char* const kExactPlatforms[] = {"WINDOWS_RT", "WINDOWS_PHONE", "WINDOWS", "MAC"};
// Any name starting with one of these maps to its row; for example "ANDROID_TV" gives ANDROID, id
// 5. WINDOWS and MAC match only exactly, so "WINDOWS_XP" gives 0.
const char* const kPrefixPlatforms[] = {"IOS", "BADA",    "ANDROID", "QT",    "WEBOS", "QNX",
                                        "PS3", "PS_VITA", "PS4",     "LINUX", "FLASH", "TIZEN"};

const char* const kSizeClasses[] = {"SMALL", "MEDIUM", "LARGE"};

// Ids out of range fall back to row 0, UNKNOWN.
const Platform& PlatformById(int id) {
    return kPlatforms[id >= 0 && id < kPlatformCount ? id : 0];
}

// Returns the row index of the exact name, or 0 when no row has it.
int IdOfName(const char* name) {
    for (int i = 0; i < kPlatformCount; i++)
        if (StrEquals(kPlatforms[i].name, name)) return i;
    return 0;
}

}  // namespace

const char* PlatformName(int id) {
    return PlatformById(id).name;
}

// A null or unmatched name gives 0, UNKNOWN.
int PlatformIdFromName(const char* name) {
    if (!name) return 0;
    for (const char* exact : kExactPlatforms)
        if (StrEquals(name, exact)) return IdOfName(exact);
    for (const char* prefix : kPrefixPlatforms)
        if (StrStartsWith(name, prefix)) return IdOfName(prefix);
    return 0;
}

const char* SizeClassName(int size_class) {
    // Out of range gives "SMALL".
    return size_class >= 0 && size_class <= 2 ? kSizeClasses[size_class] : "SMALL";
}

// An unmatched or null name gives 3, outside 0..2. SizeClassName then answers "SMALL", while
// DefaultResolutionText uses the larger resolution.
int SizeClassFromName(const char* name) {
    for (int i = 0; i < 3; i++)
        if (StrEquals(name, kSizeClasses[i])) return i;
    return 3;
}

const char* SfxFormatForPlatform(int id) {
    return PlatformById(id).sfx;
}
const char* MusicFormatForPlatform(int id) {
    return PlatformById(id).music;
}

const char* DefaultResolutionText(int platform_id, int size_class) {
    const Platform& p = PlatformById(platform_id);
    // Only size class 0 uses resolution_small; for example IOS with class 0 gives "960x640", and
    // with 1 or 2 it gives "1024x768".
    return size_class == 0 ? p.resolution_small : p.resolution;
}
