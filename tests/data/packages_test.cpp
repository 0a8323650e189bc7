// Package search paths and the orientation set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_config.h"
#include "core/core_orientation.h"
#include "core/core_packages.h"
#include "core/core_state.h"
#include "render/render_start.h"
#include "tests/data/data_test_util.h"

namespace {

using zntest::Popups;
using zntest::Program;
using zntest::SearchPaths;

// Each case starts with the program at 1024x768, the size that the @res conditions in
// ListsBecomeSearchPaths are measured against.
class Packages : public zntest::DataTest {
   protected:
    void SetUp() override {
        DataTest::SetUp();
        Program().parameters.width = 1024;
        Program().parameters.height = 768;
    }
    // Replaces a heap string held by zn_core. The old value is freed, so the field must hold a
    // malloc'd string or null. The new value is a StrDup copy, so a literal is never freed later.
    static void SetText(char*& field, const char* text) {
        free(field);
        field = text ? StrDup(text) : nullptr;
    }
};

TEST_F(Packages, ListsBecomeSearchPaths) {
    // Against 1024x768, '@res>=1024x600' passes and '@res==800x*' fails on the width. The .pak
    // suffix is cut from gfx.pak with a popup. '@nocolon' and '@unknown:never' add nothing.
    // '@feature=AUTOSCALE' adds nothing because zn_core.features is only set further down.
    SetText(zn_core.packages,
            "@res>=1024x600:hd,@res==800x*:sd,@res<1024x768:lo,@resolution=768x1024:tall,@feature=AUTOSCALE:"
            "scaled,"
            "@open:extra,x,gfx.pak,@nocolon,@unknown:never");
    SetText(zn_core.music_package, "data-music-OGG_44100");
    SetText(zn_core.sfx_package, "data-sfx-OGG_44100");
    SetText(zn_core.developer_packages, "dev");
    ZNI_AddPackageSearchPaths();
    zntest::MemAddSearchPath("res://", true);
    // The expected order is not the listing order: the package entries come out reversed, so hd,
    // listed first, lands after gfx, while dev follows all of them.
    EXPECT_EQ(SearchPaths(),
              (std::vector<std::string>{"res://", "res://data-music-OGG_44100/", "res://data-sfx-OGG_44100/",
                                        "res://gfx/", "res://extra/", "res://tall/", "res://lo/", "res://hd/",
                                        "res://dev/"}));
    EXPECT_EQ(Popups(),
              (std::vector<std::string>{
                  "prog.xml: res comparison needs to be ==, >=, or <=. 'res<1024x768' is not supported.",
                  "Adding search path with .pak extension! Remove it from 'gfx.pak'"}));

    SearchPaths().clear();
    SetText(zn_core.features, "AUTOSCALE");
    // '@feature=AUTO' does not match the feature AUTOSCALE. '@res>1000x*' passes on width 1024
    // with any height. '@res<=1024x767' fails because the height 768 exceeds 767. Here the two
    // matches keep their listed order.
    AddPackageList("@feature=AUTOSCALE:scaled,@feature=AUTO:no,@res>1000x*:wide,@res<=1024x767:no2", false);
    EXPECT_EQ(SearchPaths(), (std::vector<std::string>{"res://scaled/", "res://wide/"}));

    SearchPaths().clear();
    std::string forty;
    // Builds 'p0,p1,...,p39', forty entries; only the first 32 become search paths, so p31 is the
    // last one.
    for (int i = 0; i < 40; i++) forty += (i ? ",p" : "p") + std::to_string(i);
    AddPackageList(forty.c_str(), false);
    ASSERT_EQ(SearchPaths().size(), 32u);
    EXPECT_EQ(SearchPaths().back(), "res://p31/");
}

TEST_F(Packages, CompareWithOperator) {
    const struct {
        int a, b, op;
        bool result;
    } rows[] = {{1, 1, 0, true}, {2, 1, 1, true},  {1, 1, 1, false}, {1, 1, 2, true},  {0, 1, 3, true},
                {1, 1, 4, true}, {2, 1, 4, false}, {1, 1, 5, false}, {1, 1, -1, false}};
    // The operator codes, as the rows show: 0 holds for equal values; 1 holds for 2 against 1 but
    // not for 1 against 1; 2 holds for equal values; 3 holds for 0 against 1; 4 holds for 1
    // against 1 but not for 2 against 1; 5 and -1 give false for equal values.
    for (const auto& r : rows)
        EXPECT_EQ(CompareWithOperator(r.a, r.b, r.op), r.result) << r.a << " " << r.b << " " << r.op;
}

class Orientation : public zntest::DataTest {};

TEST_F(Orientation, Table) {
    // A row with all sizes zero logs the forced override and leaves the screen at 0x0.
    const struct {
        int ref_w, ref_h;        // design size
        int prog_w, prog_h;      // the program's size at this point
        int forced_w, forced_h;  // force_resolution, 0 x 0 when not forced
        uint32_t allowed, orientation;
        int native, screen_w, screen_h;
        std::vector<std::string> logs;
    } rows[] = {
        {768,
         1024,
         768,
         1024,
         0,
         0,
         3,
         1,
         1,
         768,
         1024,
         {"Program orientation: PORTRAIT.", "Native device screen buffer orientation: PORTRAIT."}},
        {1024,
         768,
         1280,
         720,
         0,
         0,
         12,
         8,
         4,
         1280,
         720,
         {"Program orientation: LANDSCAPE.", "Native device screen buffer orientation: LANDSCAPE."}},
        {0,
         0,
         0,
         0,
         0,
         0,
         12,
         8,
         4,
         0,
         0,
         {"Important parameter is 0: width=0 height=0 override=0. Forcing override.",
          "Parameters after override: width=0 height=0 override=0.", "Program orientation: LANDSCAPE.",
          "Native device screen buffer orientation: LANDSCAPE."}},
        {1024,
         768,
         600,
         800,
         600,
         800,
         12,
         8,
         1,
         600,
         800,
         {"Program orientation: LANDSCAPE.", "Native device screen buffer orientation: PORTRAIT."}},
    };
    // Each row resets the data and the screen record, with a 1920x1080 desktop, so orientations
    // from the previous row cannot carry over.
    for (const auto& r : rows) {
        zntest::DataReset();
        zn_screen = znScreenInfo{};
        zn_screen.desktop_width = 1920;
        zn_screen.desktop_height = 1080;
        znParameters& p = Program().parameters;
        p.reference_width = r.ref_w;
        p.reference_height = r.ref_h;
        p.width = r.prog_w;
        p.height = r.prog_h;
        zn_core.force_width = r.forced_w;
        zn_core.force_height = r.forced_h;
        // A forced resolution is signalled by a nonzero forced width. The last row forces 600x800,
        // so the native buffer becomes portrait while the 1024x768 design size keeps the program
        // landscape.
        zn_core.resolution_forced = r.forced_w != 0;
        SetupOrientation();
        EXPECT_EQ(zn_core.allowed_orientations, r.allowed) << r.ref_w;
        EXPECT_EQ(zn_core.orientation, r.orientation);
        // SetupOrientation leaves the previous orientation equal to the current one.
        EXPECT_EQ(zn_core.previous_orientation, r.orientation);
        EXPECT_EQ(zn_screen.native_orientation, r.native);
        EXPECT_EQ(zn_screen.width, r.screen_w);
        EXPECT_EQ(zn_screen.height, r.screen_h);
        EXPECT_EQ(zntest::Logs(), r.logs);
    }
}

}  // namespace
