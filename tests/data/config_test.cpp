// Configuration from prog.xml and developer.xml: one small fixture per behaviour group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_config.h"
#include "core/core_init.h"
#include "core/core_state.h"
#include "platform/platform_sysinfo.h"
#include "platform/platform_tables.h"
#include "tests/data/data_test_util.h"
#include "tests/fixtures/data_docs.h"

namespace {

using zntest::Popups;
using zntest::Program;
using zntest::PutFile;

// Builds one self-closing node element with attrs pasted in verbatim, so callers must pass
// ready-made attribute text with quotes already escaped.
std::string Node(const std::string& id, const std::string& attrs) {
    return "<node id=\"" + id + "\" " + attrs + "/>\n";
}

// prog.xml with PARAMETERS (APPLICATION and an optional DEVELOPER node) and VARIANTS.
std::string Prog(const std::string& app, const std::vector<std::string>& variants,
                 const std::string& dev = "") {
    // The APPLICATION node is always written, even with empty attributes. The DEVELOPER node is
    // added only for a non-empty dev. Variants are pasted in the order given, which is the order
    // ReadConfiguration sees them.
    std::string doc = zntest::XmlHead() + "<array id=\"PARAMETERS\">\n" + Node("APPLICATION", app);
    if (!dev.empty()) doc += Node("DEVELOPER", dev);
    doc += "</array>\n<array id=\"VARIANTS\">\n";
    for (const std::string& v : variants) doc += v;
    return doc + "</array>\n</root>\n";
}

// Builds a developer.xml in the same root/PARAMETERS shape as prog.xml, holding only a DEVELOPER
// node.
std::string DeveloperXml(const std::string& dev) {
    return zntest::XmlHead() + "<array id=\"PARAMETERS\">\n" + Node("DEVELOPER", dev) + "</array>\n</root>\n";
}

// Every Read starts again from DataReset, then sets up a fake machine with platform id 1 and size
// class 2. PlatformTables below maps these to WINDOWS and LARGE, which is why the WINDOWS/LARGE
// variant is the one chosen in most cases.
class Config : public zntest::DataTest {
   protected:
    void SetUp() override { Reset(); }
    static void Reset() {
        zntest::DataReset();
        // DataReset turns developer mode on, so this switches it back off. Developer-only warnings
        // then appear only when a case enables the mode through developer.xml or a DEVELOPER node.
        zn_core.developer_mode = 0;
        // The system info is value-initialised first so that no field set by an earlier case
        // carries over.
        zn_system_info = znSystemInfo{};
        zn_system_info.platform_id = 1;
        zn_system_info.size_class = 2;
    }
    // Fresh state, these files, then ReadConfiguration.
    static bool Read(const std::string& prog, const std::string& developer = "") {
        // Resetting inside Read lets one test call Read several times. Each call drops the files,
        // popups and engine state left by the previous call.
        Reset();
        PutFile("prog.xml", prog);
        // An empty developer string means no developer.xml at all, so a test cannot write an empty
        // developer.xml through this helper.
        if (!developer.empty()) PutFile("developer.xml", developer);
        return ReadConfiguration();
    }
    // Maps null to the text "<null>", so EXPECT_EQ compares text and a null result prints readably
    // in failure messages.
    static std::string Str(const char* text) { return text ? text : "<null>"; }
};

// kLarge is the variant matching the fake machine. Its name "large" becomes Program().title.
const std::string kLarge = Node("WINDOWS/LARGE", "name=\"large\"");

// When both WINDOWS and WINDOWS/LARGE are listed, the size-specific entry is chosen. With only
// WINDOWS present, that entry is used. force_variant in the DEVELOPER node selects ANDROID even
// though the machine is WINDOWS, and a node with an empty id is ignored.
TEST_F(Config, VariantChoice) {
    ASSERT_TRUE(Read(Prog("", {Node("WINDOWS", "name=\"plain\""), kLarge})));
    EXPECT_EQ(Str(zn_core.variant_id), "WINDOWS/LARGE");
    EXPECT_STREQ(Program().title, "large");
    ASSERT_TRUE(Read(Prog("", {Node("WINDOWS", "name=\"plain\"")})));
    EXPECT_EQ(Str(zn_core.variant_id), "WINDOWS");
    ASSERT_TRUE(Read(Prog("", {kLarge, Node("", "name=\"empty\""), Node("ANDROID", "name=\"droid\"")},
                          "force_variant=\"ANDROID\"")));
    EXPECT_EQ(Str(zn_core.variant_id), "ANDROID");
    EXPECT_EQ(Program().parameters.windowed, 1);

    // A variant attribute overrides the APPLICATION attribute of the same name. Keys set only on
    // APPLICATION still answer, and unknown or null names give nullptr.
    ASSERT_TRUE(Read(
        Prog("program_id=\"app\" only_app=\"a\" both=\"app\"", {Node("WINDOWS/LARGE", "both=\"variant\"")})));
    EXPECT_EQ(Str(ZNI_GetProductValue("both")), "variant");
    EXPECT_EQ(Str(ZNI_GetProductValue("only_app")), "a");
    EXPECT_EQ(ZNI_GetProductValue("neither"), nullptr);
    EXPECT_EQ(ZNI_GetProductValue(nullptr), nullptr);
}

TEST_F(Config, NoVariantEndsTheRun) {
    // The only variant is MAC, so nothing matches the machine. EXPECT_EXIT runs Read in a child
    // process that must exit with code 255 and print this message; the period is escaped because
    // the message is a regex.
    EXPECT_EXIT(Read(Prog("", {Node("MAC", "")})), ::testing::ExitedWithCode(255),
                "No build variant found for current platform id 'WINDOWS'\\.");
}

TEST_F(Config, ApplicationKeys) {
    // 200 characters is longer than every field, so the expectations pin the kept lengths: 31 for
    // the id, 63 for the developer name, 15 for the version and, below, 127 for the title.
    std::string long_text(200, 'z');
    ASSERT_TRUE(
        Read(Prog("program_id=\"" + long_text + "\" name=\"" + long_text + "\" developer=\"" + long_text +
                      "\" version=\"" + long_text + "\" reference_resolution=\"1280x720\"",
                  {kLarge})));
    EXPECT_EQ(std::string(Program().id), long_text.substr(0, 31));
    EXPECT_EQ(std::string(Program().title), "large");  // the variant's name wins
    EXPECT_EQ(std::string(Program().developer_name), long_text.substr(0, 63));
    EXPECT_EQ(std::string(Program().version), long_text.substr(0, 15));
    EXPECT_EQ(Program().parameters.reference_width, 1280);
    EXPECT_EQ(Program().parameters.reference_height, 720);
    // This WINDOWS variant has no name, so the title comes from APPLICATION and is cut to 127. A
    // reference_resolution without an 'x' sets only the width and leaves the height at 0.
    ASSERT_TRUE(
        Read(Prog("reference_resolution=\"1280\" name=\"" + long_text + "\"", {Node("WINDOWS", "")})));
    EXPECT_EQ(std::string(Program().title), long_text.substr(0, 127));
    EXPECT_EQ(Program().parameters.reference_width, 1280);
    EXPECT_EQ(Program().parameters.reference_height, 0);

    // Each row pairs a fps_limit value with the frame time it yields. A missing key keeps the 8 ms
    // that DataReset sets. "abc" behaves like "0". " +58x" is read leniently, despite the leading
    // space, sign and trailing junk, and lands on 16 like "60". Only -2 and -3 are rejected with a
    // popup.
    const struct {
        const char* fps;
        int frame_time;
        bool warns;
    } fps[] = {{nullptr, 8, false}, {"60", 16, false},   {"30", 31, false},
               {"0", 500, false},   {"-1", 1000, false}, {"-2", 8, true},
               {"-3", 8, true},     {"abc", 500, false}, {" +58x", 16, false}};
    for (const auto& row : fps) {
        std::string attr = row.fps ? std::string("fps_limit=\"") + row.fps + "\"" : "";
        // developer_mode="1" in developer.xml is what lets the unsupported-value popup be shown.
        ASSERT_TRUE(Read(Prog(attr, {kLarge}), DeveloperXml("developer_mode=\"1\"")));
        EXPECT_EQ(Program().parameters.frame_time_ms, row.frame_time) << Str(row.fps);
        std::vector<std::string> want;
        if (row.warns)
            want.push_back(std::string("prog.xml: fps_limit '") + row.fps +
                           "' is not supported, keeping a frame time of 8 ms.");
        // Popups lists every box since Read's reset, so the rows that do not warn also prove that
        // nothing else popped up.
        EXPECT_EQ(Popups(), want) << Str(row.fps);
    }
}

// The "GetLanguage" extension answer the locale test scripts.
const char* g_language = nullptr;
// Answers only the "GetLanguage" query, returning whatever g_language currently holds. Every other
// name gets nullptr.
const char* FakeExtension(const char* name, const char*) {
    return StrEquals(name, "GetLanguage") ? g_language : nullptr;
}

// An answer of "DE" is stored lowercased as "de". A null or empty answer leaves the locale as
// "auto". EXPECT_EQ on the two char pointers checks that the program parameters point at the same
// string as zn_core.locale, not just equal text.
TEST_F(Config, LocaleAuto) {
    const struct {
        const char* answer;
        const char* locale;
    } rows[] = {{"DE", "de"}, {nullptr, "auto"}, {"", "auto"}};
    for (const auto& row : rows) {
        // Reset is called by hand here instead of Read, because ResetEngineState rebuilds the
        // table. The fake extension must be installed after the reset and before
        // ReadConfiguration.
        Reset();
        g_language = row.answer;
        zntest::Table().Extension = FakeExtension;
        PutFile("prog.xml", Prog("locale=\"auto\"", {kLarge}));
        ASSERT_TRUE(ReadConfiguration());
        EXPECT_STREQ(zn_core.locale, row.locale);
        EXPECT_EQ(Program().parameters.locale, zn_core.locale);
    }
}

// Only the exact names INFO, WARNING, ERROR and SYSTEM select 0 to 3. A comma list and a plain
// number are both read as 0, the same as INFO.
TEST_F(Config, DeveloperKeys) {
    const struct {
        const char* value;
        int level;
    } levels[] = {{"INFO", 0}, {"WARNING", 1}, {"ERROR", 2}, {"SYSTEM", 3}, {"INFO,WARNING", 0}, {"2", 0}};
    for (const auto& row : levels) {
        ASSERT_TRUE(Read(Prog("", {kLarge}, std::string("logging_verbose_level=\"") + row.value + "\"")));
        EXPECT_EQ(zn_core.log_threshold, row.level) << row.value;
    }

    // "true" turns developer mode on. That appends DEVELOPER_MODE to the features, switches the
    // sound library to si_bass.dll and adds a slash to pak_folder. "yes" is not accepted: the mode
    // stays off, the features stay null, and "p/" is not given a second slash.
    ASSERT_TRUE(
        Read(Prog("features=\"A\"", {kLarge}), DeveloperXml("developer_mode=\"true\" pak_folder=\"paks\"")));
    EXPECT_TRUE(zn_core.developer_mode);
    EXPECT_STREQ(zn_core.features, "A,DEVELOPER_MODE");
    EXPECT_STREQ(zn_core.sound_library, "si_bass.dll");
    EXPECT_STREQ(zn_core.pak_folder, "paks/");
    ASSERT_TRUE(Read(Prog("", {kLarge}), DeveloperXml("developer_mode=\"yes\" pak_folder=\"p/\"")));
    EXPECT_FALSE(zn_core.developer_mode);
    EXPECT_STREQ(zn_core.features, nullptr);
    EXPECT_STREQ(zn_core.sound_library, "si_skrv.dll");
    EXPECT_STREQ(zn_core.pak_folder, "p/");

    // force_resolution overrides the variant's resolutions list, which ends up null. It also
    // forces windowed mode and records the size in both the parameters and zn_core. A one-letter
    // toggle key is stored as its character code.
    ASSERT_TRUE(Read(Prog("", {Node("WINDOWS/LARGE", "resolutions=\"1024x768\"")}),
                     DeveloperXml("force_resolution=\"800x600\" console=\"1\" console_toggle_key=\"F\"")));
    EXPECT_EQ(Program().parameters.width, 800);
    EXPECT_EQ(Program().parameters.height, 600);
    EXPECT_EQ(Program().parameters.windowed, 1);
    EXPECT_EQ(zn_core.force_width, 800);
    EXPECT_EQ(zn_core.force_height, 600);
    EXPECT_EQ(zn_core.resolution_forced, 1);
    EXPECT_EQ(zn_core.resolutions, nullptr);
    EXPECT_EQ(zn_core.console_enabled, 1);
    EXPECT_EQ(zn_core.console_key, 'F');
    // A named key such as "MENU" becomes code 300 and is stored in full.
    ASSERT_TRUE(Read(Prog("", {kLarge}), DeveloperXml("console_toggle_key=\"MENU\"")));
    EXPECT_EQ(zn_core.console_key, 300) << "key codes above 127 are kept whole";

    // developer.xml wins; without it prog.xml's DEVELOPER node serves, with no popup.
    ASSERT_TRUE(Read(Prog("", {kLarge}, "logging_verbose_level=\"ERROR\""),
                     DeveloperXml("logging_verbose_level=\"SYSTEM\"")));
    EXPECT_EQ(zn_core.log_threshold, 3);
    // Without developer.xml, the DEVELOPER node in prog.xml sets the level: ERROR gives 2.
    ASSERT_TRUE(Read(Prog("", {kLarge}, "developer_mode=\"1\" logging_verbose_level=\"ERROR\"")));
    EXPECT_EQ(zn_core.log_threshold, 2);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(Config, VariantKeys) {
    // With no keys on the variant, WINDOWS/LARGE falls back to these platform defaults. The
    // package names are built by prefixing data-music- and data-sfx- to the platform format.
    ASSERT_TRUE(Read(Prog("", {kLarge})));
    EXPECT_STREQ(zn_core.renderer_library, "ri_d3d8.dll");
    EXPECT_STREQ(zn_core.sound_library, "si_skrv.dll");
    EXPECT_STREQ(zn_core.resolutions, "*");
    EXPECT_STREQ(zn_core.music_package, "data-music-OGG_44100");
    EXPECT_STREQ(zn_core.sfx_package, "data-sfx-OGG_44100");
    EXPECT_EQ(zn_core.endianness, 1234);

    // ".dll" is appended to ri_gl. "x.dll.old", which already contains ".dll", is left as it is.
    // The input list yields input_libraries entries in the same way.
    ASSERT_TRUE(Read(Prog("", {Node("WINDOWS/LARGE",
                                    "renderer_implementation=\"ri_gl\" sound_implementation=\"x.dll.old\" "
                                    "input_implementations=\"in_pad\" addon_packages=\"extra\"")})));
    EXPECT_STREQ(zn_core.renderer_library, "ri_gl.dll");
    EXPECT_STREQ(zn_core.sound_library, "x.dll.old");
    EXPECT_STREQ(zn_core.input_libraries[0], "in_pad.dll");
    EXPECT_STREQ(zn_core.addon_packages, "extra");

    // Both deprecation popups end with this shared tail.
    const std::string tail = "\n\nSee ZANTH/docs/audio-formats-per-platform.txt for more info.";
    // These warnings appear even with developer mode off. A music_format equal to the platform
    // standard only asks to be removed. A differing sound_fx_format gets the longer fix text, and
    // sfx_package takes the format after the "@open:" prefix, while the popup quotes the full
    // value.
    ASSERT_TRUE(Read(
        Prog("", {Node("WINDOWS/LARGE", "music_format=\"OGG_44100\" sound_fx_format=\"@open:MP3_44100\"")})));
    EXPECT_EQ(
        Popups(),
        (std::vector<std::string>{
            "prog.xml:WINDOWS/LARGE defines deprecated 'music_format' parameter 'OGG_44100'. Just remove "
            "it.\n\n"
            "This platform always uses music format 'OGG_44100'." +
                tail,
            "prog.xml:WINDOWS/LARGE defines deprecated 'sound_fx_format' parameter '@open:MP3_44100' but the "
            "value differs from platform standard ('OGG_44100'). To fix the issue:\n1) Remove "
            "'sound_fx_format' "
            "from prog.xml for this variant, and\n2) Add data-sfx-@open:MP3_44100 to addon_packages." +
                tail}));
    EXPECT_STREQ(zn_core.music_package, "data-music-OGG_44100");
    EXPECT_STREQ(zn_core.sfx_package, "data-sfx-MP3_44100");
    EXPECT_EQ(zntest::Boxes()[0].caption, "ZANTH Warning");
}

TEST_F(Config, DeveloperModeWarnings) {
    // With developer mode on, popups come in this order: the duplicate METRO id first, then each
    // METRO variant in turn (its deprecated id, plus program_library on the first), and
    // developer.xml's keys last. The same prog.xml read without developer mode shows nothing.
    const std::string prog = Prog("", {kLarge, Node("METRO", "program_library=\"p\""), Node("METRO", "")});
    ASSERT_TRUE(Read(prog, DeveloperXml("developer_mode=\"1\" input_implementation=\"x\"")));
    EXPECT_EQ(Popups(),
              (std::vector<std::string>{
                  "There are multiple VARIANTS with id 'METRO' in prog.xml. There can be only one.",
                  "Deprecated variant id METRO found in prog.xml. Replace it with WINDOWS_RT.",
                  "Deprecated parm 'program_library' in prog.xml. Remove it.",
                  "Deprecated variant id METRO found in prog.xml. Replace it with WINDOWS_RT.",
                  "In developer.xml parameter input_implementation is not in use: use input_implementations "
                  "instead (note the s).",
              }));
    ASSERT_TRUE(Read(prog));
    EXPECT_TRUE(Popups().empty());

    // This document has an unnamed array, node id 'a' twice, a repeated x on the first 'a', and a
    // repeated y on a node with no id. Read still succeeds without a PARAMETERS array.
    const std::string dup =
        zntest::XmlHead() +
        "<array>\n<node id=\"a\" x=\"1\" x=\"2\"/>\n<node id=\"a\"/>\n<node y=\"1\" y=\"1\"/>\n</array>\n" +
        "<array id=\"VARIANTS\">\n" + kLarge + "</array>\n</root>\n";
    ASSERT_TRUE(Read(dup));
    // CheckProgXml stays silent while developer mode is off. After the mode is enabled by hand,
    // the same call reports all three issues, printing missing names as 'null'.
    CheckProgXml();
    EXPECT_TRUE(Popups().empty());
    zn_core.developer_mode = 1;
    CheckProgXml();
    EXPECT_EQ(Popups(), (std::vector<std::string>{"Array 'null' contains two nodes with id 'a'.",
                                                  "Node 'a' contains duplicate parameters with id 'x'.",
                                                  "Node 'null' contains duplicate parameters with id 'y'."}));
}

// The duplicate checks warn in the order of the pairs they find: node ids first, then each
// node's parameters, array by array; null names never match, and case counts.
TEST_F(Config, DuplicateChecksWarnInPairOrder) {
    // The first case has 'a' three times but gives a single warning, reported before 'b'. The two
    // id-less nodes are never paired, and 'A' differs from 'a'. The second case shows that y,
    // present three times on one node, warns once, and that the second 'n' node's repeated y gives
    // no new warning while its w does. The third case finishes the unnamed array before array B.
    // The last case has the same parameter on different nodes, which is no duplicate.
    const struct {
        std::string arrays;
        std::vector<std::string> want;
    } cases[] = {
        {"<array id=\"A\">\n<node id=\"a\"/><node id=\"b\"/><node id=\"c\"/><node id=\"b\"/>"
         "<node id=\"a\"/><node id=\"a\"/><node/><node/><node id=\"A\"/>\n</array>\n",
         {"Array 'A' contains two nodes with id 'a'.", "Array 'A' contains two nodes with id 'b'."}},
        {"<array id=\"P\">\n<node id=\"n\" x=\"1\" y=\"1\" x=\"2\" y=\"2\" y=\"3\" Y=\"4\"/>"
         "<node z=\"1\" z=\"1\"/><node id=\"n\" y=\"1\" y=\"2\" w=\"1\" w=\"2\"/>\n</array>\n",
         {"Array 'P' contains two nodes with id 'n'.", "Node 'n' contains duplicate parameters with id 'x'.",
          "Node 'n' contains duplicate parameters with id 'y'.",
          "Node 'null' contains duplicate parameters with id 'z'.",
          "Node 'n' contains duplicate parameters with id 'w'."}},
        {"<array>\n<node id=\"q\" k=\"1\" k=\"2\"/><node id=\"q\"/>\n</array>\n"
         "<array id=\"B\">\n<node id=\"q\"/><node id=\"q\"/>\n</array>\n",
         {"Array 'null' contains two nodes with id 'q'.",
          "Node 'q' contains duplicate parameters with id 'k'.",
          "Array 'B' contains two nodes with id 'q'."}},
        {"<array id=\"U\">\n<node id=\"u\" v=\"1\"/><node id=\"w\" v=\"1\"/>\n</array>\n", {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Read(zntest::XmlHead() + c.arrays + "<array id=\"VARIANTS\">\n" + kLarge +
                         "</array>\n</root>\n"));
        // Read's reset turned developer mode off, so it is switched on again before the direct
        // CheckProgXml call.
        zn_core.developer_mode = 1;
        CheckProgXml();
        EXPECT_EQ(Popups(), c.want) << c.arrays;
    }
}

TEST_F(Config, Features) {
    // Feature lists from APPLICATION and the variant are combined. ZNI_HasFeature matches whole
    // names only, so "AUTO" does not match AUTOSCALE and "SOUND" does not match NO_SOUND.
    ASSERT_TRUE(
        Read(Prog("features=\"AUTOSCALE,SHOW_FPS\"", {Node("WINDOWS/LARGE", "features=\"NO_SOUND\"")})));
    EXPECT_TRUE(ZNI_HasFeature("SHOW_FPS"));
    EXPECT_TRUE(ZNI_HasFeature("NO_SOUND"));
    EXPECT_FALSE(ZNI_HasFeature("AUTO"));
    EXPECT_FALSE(ZNI_HasFeature("SOUND"));
}

TEST_F(Config, MissingOrBrokenProgXml) {
    // With no prog.xml, ReadConfiguration fails with exactly one error box, yet defaults such as
    // the renderer library are still set and no variant is chosen. "<root/>" lacks the ?xml head
    // and also fails. With no bound program, it fails without showing any box.
    Reset();
    EXPECT_FALSE(ReadConfiguration());
    ASSERT_EQ(zntest::Boxes().size(), 1u);
    EXPECT_EQ(zntest::Boxes()[0].text, "Cannot find prog.xml. It should be located in res://.");
    EXPECT_EQ(zntest::Boxes()[0].caption, "ZANTH Error");
    EXPECT_STREQ(zn_core.renderer_library, "ri_d3d8.dll");
    EXPECT_EQ(zn_core.variant_id, nullptr);
    EXPECT_FALSE(Read("<root/>"));
    EXPECT_EQ(zn_core.variant_id, nullptr);
    Reset();
    zn_core.bound_program = nullptr;
    EXPECT_FALSE(ReadConfiguration());
    EXPECT_TRUE(zntest::Boxes().empty());
}

TEST_F(Config, PlatformTables) {
    const struct {
        const char* name;
        int id;
    } ids[] = {{"WINDOWS", 1},  {"WINDOWS/LARGE", 0}, {"IOS/LARGE", 3},   {"MACX", 0},
               {"ANDROIDX", 5}, {"PS_VITA", 10},      {"WINDOWS_RT", 13}, {nullptr, 0}};
    // These rows pin the name lookup as it stands. "WINDOWS/LARGE" and "MACX" give 0, while
    // "IOS/LARGE" gives 3 and "ANDROIDX" gives 5, the id that PlatformName maps back to ANDROID.
    for (const auto& row : ids) EXPECT_EQ(PlatformIdFromName(row.name), row.id) << Str(row.name);
    // A null name gives size class 3. SizeClassName(7), beyond the classes used here, gives
    // "SMALL". DefaultResolutionText falls back to "800x600" for the unknown platform 99.
    EXPECT_EQ(SizeClassFromName(nullptr), 3);
    EXPECT_EQ(SizeClassFromName("MEDIUM"), 1);
    EXPECT_STREQ(SizeClassName(7), "SMALL");
    EXPECT_STREQ(SizeClassName(2), "LARGE");
    EXPECT_STREQ(DefaultResolutionText(3, 0), "960x640");
    EXPECT_STREQ(DefaultResolutionText(3, 3), "1024x768");
    EXPECT_STREQ(DefaultResolutionText(1, 2), "1280x720");
    EXPECT_STREQ(DefaultResolutionText(99, 2), "800x600");
    EXPECT_STREQ(PlatformName(5), "ANDROID");
    EXPECT_STREQ(MusicFormatForPlatform(4), "MP3_22050_STEREO");
    EXPECT_STREQ(SfxFormatForPlatform(3), "WAV_22050");
}

}  // namespace
