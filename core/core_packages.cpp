// Package lists and their conditions.
#include "core/core_packages.h"

#include <cstdlib>
#include <cstring>

#include "core/core_engine_call.h"
#include "core/core_init.h"
#include "core/core_popup.h"
#include "core/core_state.h"
#include "core/core_string.h"

namespace {

const int kMaxItems = 32;
const int kItemSize = 512;
const int kConditionSize = 64;

// A size part: '*' matches anything (kAny), a missing part is 0.
const int kAny = -1;

// "1024x600" gives 1024 and 600, and "*x768" gives kAny and 768.
void ReadSizeParts(const char* text, int* width, int* height) {
    char part[kConditionSize];
    const char* w = GetDelimitedItem(text, "x", part, sizeof(part), 0);
    *width = !w ? 0 : StrEquals(w, "*") ? kAny : atoi(w);
    const char* h = GetDelimitedItem(text, "x", part, sizeof(part), 1);
    *height = !h ? 0 : StrEquals(h, "*") ? kAny : atoi(h);
}

bool ResolutionTest(const char* condition, int width, int height) {
    const char* p = condition + strlen("resolution");
    if (*p == '=') p++;
    int w, h;
    ReadSizeParts(p, &w, &h);
    // Either orientation matches, so "resolution=768x1024" also holds for a 1024x768 program.
    return (width == w && height == h) || (width == h && height == w);
}

bool ResTest(const char* condition, int width, int height) {
    const char* p = condition + 3;
    int op = 0;
    // Without an operator op stays 0, so "res1024x600" and "res=1024x600" both test for equality.
    if (p[0] == '=' && p[1] == '=') {
        p += 2;
    } else if (p[0] == '=') {
        p += 1;
    } else if ((p[0] == '>' || p[0] == '<') && p[1] == '=') {
        op = p[0] == '>' ? 2 : 4;
        p += 2;
    } else if (p[0] == '>' || p[0] == '<') {
        ZN_Popup(ZN_POPUP_WARNING,
                 "prog.xml: res comparison needs to be ==, >=, or <=. '%s' is not supported.", condition);
        // After the warning, a lone '>' or '<' is still treated as ">=" or "<=".
        op = p[0] == '>' ? 2 : 4;
        p += 1;
    }
    int w, h;
    ReadSizeParts(p, &w, &h);
    // "res>=1024x*" holds for 1280x720: 1280 >= 1024, and the height is kAny.
    return (w == kAny || CompareWithOperator(width, w, op)) &&
           (h == kAny || CompareWithOperator(height, h, op));
}

bool ConditionHolds(const char* condition) {
    const znProgram* program = zn_core.bound_program;
    int width = program ? program->parameters.width : 0;
    // With no program bound the size is 0x0, so only sizes of 0 or '*' can match.
    int height = program ? program->parameters.height : 0;
    // "resolution" must be tested before "res", since it also starts with "res". Any other unknown
    // condition is false unless it starts with "open".
    if (StrStartsWith(condition, "resolution")) return ResolutionTest(condition, width, height);
    if (StrStartsWith(condition, "res")) return ResTest(condition, width, height);
    if (StrStartsWith(condition, "feature=")) return ZNI_HasFeature(condition + strlen("feature="));
    return StrStartsWith(condition, "open");
}

}  // namespace

bool CompareWithOperator(int a, int b, int op) {
    switch (op) {
        case 0:
            return a == b;
        case 1:
            return a > b;
        case 2:
            return a >= b;
        case 3:
            return a < b;
        case 4:
            return a <= b;
        default:
            return false;
    }
}

void AddPackageSearchPath(const char* name, bool at_front) {
    char* copy = StrDup(name ? name : "");
    if (StrContains(copy, ".pak")) {
        ZN_Popup(ZN_POPUP_WARNING, "Adding search path with .pak extension! Remove it from '%s'", name);
        char* out = copy;
        // Every ".pak" is removed in place: "ui.pak" becomes "ui".
        for (const char* p = copy; *p;) {
            if (strncmp(p, ".pak", 4) == 0) {
                p += 4;
            } else {
                *out++ = *p++;
            }
        }
        *out = 0;
    }
    int size = StrLen(copy) + 8;
    char* path = static_cast<char*>(malloc(size));
    StrFormat(path, size, "res://%s", copy);
    ZNI_CallEngine(zn_core.engine, &znInterface::AddSearchPath, path, at_front);
    free(path);
    free(copy);
}

void AddPackageList(const char* list, bool at_front) {
    for (int i = 0; i < kMaxItems; i++) {
        char item[kItemSize];
        // The list ends at the first missing item, or after 32 items.
        if (!GetDelimitedItem(list, ",", item, sizeof(item), i)) return;
        if (item[0] != '@') {
            if (StrLen(item) >= 2) AddPackageSearchPath(item, at_front);
            continue;
        }
        char* colon = strchr(item, ':');
        // An '@' item without a ':' is skipped entirely.
        if (!colon) continue;
        *colon = 0;
        char condition[kConditionSize];
        StrFormat(condition, sizeof(condition), "%s", item + 1);  // only 63 characters are tested
        const char* name = colon + 1;
        if (ConditionHolds(condition) && StrLen(name) >= 2) AddPackageSearchPath(name, at_front);
    }
}

void ZNI_AddPackageSearchPaths() {
    AddPackageList(zn_core.packages, true);
    AddPackageList(zn_core.addon_packages, true);
    AddPackageList(zn_core.sfx_package, true);
    AddPackageList(zn_core.music_package, true);
    AddPackageList(zn_core.developer_packages, false);
}
