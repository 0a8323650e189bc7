// Configuration: the platform tables (names, size classes, default resolutions).
#include "core/core_config.h"

#include <cstring>

namespace {

struct PlatformRow {
    const char* name;
    const char* resolution_small;  // size class SMALL
    const char* resolution;        // every other size class
};

// Indexed by platform id; row 0 also answers unknown ids.
constexpr PlatformRow kPlatforms[] = {
    {"UNKNOWN", "800x600", "800x600"},     {"WINDOWS", "1280x720", "1280x720"},
    {"MAC", "1280x720", "1280x720"},       {"IOS", "960x640", "1024x768"},
    {"BADA", "800x480", "800x480"},        {"ANDROID", "854x480", "854x480"},
    {"QT", "640x360", "640x360"},          {"WEBOS", "480x320", "1024x768"},
    {"QNX", "1024x600", "1024x600"},       {"PS3", "1920x1080", "1920x1080"},
    {"PS_VITA", "960x544", "960x544"},     {"PS4", "1920x1080", "1920x1080"},
    {"LINUX", "1280x720", "1280x720"},     {"WINDOWS_RT", "1280x720", "1280x720"},
    {"WINDOWS_PHONE", "800x480", "800x480"}, {"FLASH", "550x400", "550x400"},
    {"TIZEN", "1280x720", "1280x720"},
};
constexpr int kPlatformCount = static_cast<int>(sizeof(kPlatforms) / sizeof(kPlatforms[0]));

}  // namespace

int PlatformIdFromName(const char* name) {
    if (!name) return 0;
    static const int exact[] = {13, 14, 1, 2};
    for (int id : exact)
        if (std::strcmp(name, kPlatforms[id].name) == 0) return id;
    // Prefix order matters: PS_VITA and PS4 are tried after PS3.
    static const int prefixed[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16};
    for (int id : prefixed) {
        const char* prefix = kPlatforms[id].name;
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return id;
    }
    return 0;
}

int SizeClassFromName(const char* name) {
    if (!name) return 3;
    if (std::strcmp(name, "SMALL") == 0) return 0;
    if (std::strcmp(name, "MEDIUM") == 0) return 1;
    if (std::strcmp(name, "LARGE") == 0) return 2;
    return 3;
}

const char* DefaultResolutionText(int platform_id, int size_class) {
    if (platform_id < 0 || platform_id >= kPlatformCount) platform_id = 0;
    const PlatformRow& row = kPlatforms[platform_id];
    return size_class == 0 ? row.resolution_small : row.resolution;
}
