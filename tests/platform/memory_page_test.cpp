// The memory page drawn through a recording engine table, and the colours of its graphs.
// In-process: the fixture resets the history and the graph maximum.
#include <gmock/gmock.h>

#include "font/font.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render_test.h"
#include "tests/platform/platform_fixture.h"

namespace zntest {
namespace {

// One megabyte in bytes, used to build the scripted values and the expected coordinates.
constexpr uint32_t kMB = 1048576;

// One scripted refresh: the values written to the total, GPU and GPU NPOT keys.
struct Values {
    uint32_t total, gpu, npot;
};
std::vector<Values>& Script() {
    static std::vector<Values> script;
    return script;
}

// Ignores the name and the argument: each call takes the oldest triple, writes its three keys and
// drops it; when the script is empty, the keys keep their last values.
const char* ScriptedEstimates(const char*, const char*) {
    if (!Script().empty()) {
        ZN_SetKey(ZN_MEMORY_TOTAL, Script().front().total);
        ZN_SetKey(ZN_MEMORY_GPU, Script().front().gpu);
        ZN_SetKey(ZN_MEMORY_GPU_NPOT, Script().front().npot);
        Script().erase(Script().begin());
    }
    return nullptr;
}

class MemoryPage : public Platform {
   protected:
    // The real GetKey lets the page read the keys the script writes; a fixed text width of 100
    // sets where the labels go.
    void SetUp() override {
        Platform::SetUp();
        RenderTest_ResetMemoryHistory();
        zn_core.engine->Extension = ScriptedEstimates;
        zn_core.engine->GetKey = ZN_GetKey;
        ScriptedTextWidth() = 100;
    }
    void TearDown() override {
        RenderTest_ResetMemoryHistory();
        // ColourThresholds points force_variant at static strings, so it is cleared before the
        // next case.
        zn_core.force_variant = nullptr;
        Platform::TearDown();
    }
    static void Refresh(std::vector<Values> values) {
        Script() = values;
        // Thirty updates per value, so each triple is used by exactly one refresh and adds one
        // history point.
        for (size_t i = 0; i < values.size() * 30; i++) ZNI_UpdateMemoryHistory();
    }
    static std::vector<std::string> Page() {
        DrawCalls().clear();
        ZNI_DrawMemoryPage();
        return DrawCalls();
    }
    // Builds the exact string that draw::DrawText records for font 0 at (x, y), so expected labels
    // can be compared whole.
    static std::string Text(float x, float y, const char* text) {
        char call[256];
        snprintf(call, sizeof call, "DrawText(%p, %g, %g, \"%s\")", static_cast<void*>(ZNI_GetFontInUse(0)),
                 x, y, text);
        return call;
    }
    // Keeps the calls that begin with start; rfind from position 0 checks only the prefix.
    static std::vector<std::string> Matching(const std::vector<std::string>& calls,
                                             const std::string& start) {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(start, 0) == 0) out.push_back(c);
        return out;
    }
};

// Every page begins with this: a black fill over the whole 1024x768 screen at alpha 0.6, then
// light grey text settings.
const std::vector<std::string> kVeil = {
    "SetBlendMode(0)",         "SetAlpha(0.6)", "SetColor(0, 0, 0)",   "FillRectangle(0, 0, 1024, 768)",
    "SetColor(0.9, 0.9, 0.9)", "SetAlpha(1)",   "SetTextAlignment(4)", "SetTextTransform(0.7, 0.7, 0)"};

TEST_F(MemoryPage, NothingWithoutAProgramAndOnlyTheVeilWithoutHistory) {
    zn_core.program = nullptr;
    // Without a program nothing is drawn, not even the veil.
    EXPECT_TRUE(Page().empty());
    zn_core.program = &program;
    std::vector<std::string> expected = kVeil;
    for (const char* c : {"SetTextTransform(1, 1, 0)", "SetColor(1, 1, 1)", "SetTextTransform(0.7, 0.7, 0)",
                          "SetColor(1, 1, 1)", "SetTextAlignment(0)"})
        expected.push_back(c);
    EXPECT_EQ(Page(), expected);
}

TEST_F(MemoryPage, SeriesDrawALineAMarkerAndALabelEach) {
    Refresh({{10 * kMB, 4 * kMB, 3 * kMB}, {12 * kMB, 6 * kMB, 5 * kMB}});
    // The first drawing scales to 768 / (5 MB + a graph maximum that is still 0). For example, 4
    // MB maps to y = 768 - 4 x 768 / 5 = 153.6.
    const double scale = 768.0 / 5242880;
    auto y = [&](double v, double s) { return static_cast<float>(768 - v * s); };
    std::vector<std::string> calls = Page();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 8), kVeil);
    char line[128];
    std::vector<std::string> lines;
    // One line per series between its two values, from x 44 to x 46, in the order GPU, NPOT,
    // total.
    for (auto [from, to] : {std::pair{4, 6}, {3, 5}, {10, 12}}) {
        snprintf(line, sizeof line, "DrawLine(44, %g, 46, %g)", y(from * kMB, scale), y(to * kMB, scale));
        lines.push_back(line);
    }
    EXPECT_EQ(Matching(calls, "DrawLine"), lines);
    // Each label sits at x 51, at the height of its series' last value, and shows the current
    // value and its peak.
    EXPECT_EQ(Matching(calls, "DrawText"),
              (std::vector<std::string>{Text(51, y(6 * kMB, scale), "GPU 6.0 MB (peak 6.0 MB)"),
                                        Text(51, y(5 * kMB, scale), "GPU NPOT 5.0 MB (peak 5.0 MB)"),
                                        Text(51, y(12 * kMB, scale), "Total mem 12.0 MB (peak 12.0 MB)")}));
    EXPECT_EQ(Matching(calls, "FillRectangle(45").size(), 3u);
    // The maximum is taken from this drawing, so only the next drawing uses 12 MB.
    EXPECT_DOUBLE_EQ(ZNI_GetMemoryGraphMaximum(), 12.0 * kMB);

    // Drawn again: the grid every 5 MB below the maximum, on the scale of the new maximum.
    calls = Page();
    // The new scale is 768 / (5 MB + 12 MB).
    const double scale2 = 768.0 / (5242880 + 12.0 * kMB);
    std::vector<std::string> grid;
    for (double v : {0.0, 5.0 * kMB, 10.0 * kMB}) {
        snprintf(line, sizeof line, "FillRectangle(0, %g, 1024, 1)", y(v, scale2));
        grid.push_back(line);
    }
    EXPECT_EQ(Matching(calls, "FillRectangle(0, "),
              (std::vector<std::string>{"FillRectangle(0, 0, 1024, 768)", grid[0], grid[1], grid[2]}));
    const std::vector<std::string> texts = Matching(calls, "DrawText");
    // Two grid labels at x 5 (none for the 0 line), then the three series labels.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], Text(5, y(5.0 * kMB, scale2), "5 MB"));
    EXPECT_EQ(texts[1], Text(5, y(10.0 * kMB, scale2), "10 MB"));
}

TEST_F(MemoryPage, LineColoursFollowTheValues) {
    // The second point (61 MB total, 21 MB GPU, 19 MB NPOT) sets the colours.
    Refresh({{10 * kMB, 4 * kMB, 3 * kMB}, {61 * kMB, 21 * kMB, 19 * kMB}});
    std::vector<std::string> colours;
    const std::vector<std::string> calls = Page();
    for (size_t i = 0; i + 1 < calls.size(); i++)
        if (calls[i + 1].rfind("DrawLine", 0) == 0) colours.push_back(calls[i]);
    // GPU is blue, NPOT is light green, and the 61 MB total is red, as in the wide 61 row of the
    // threshold table.
    EXPECT_EQ(colours, (std::vector<std::string>{"SetColor(0.3, 0.3, 1)", "SetColor(0.3, 1, 0.3)",
                                                 "SetColor(1, 0, 0)"}));
}

// The graph starts again when it would reach the labels.
TEST_F(MemoryPage, NarrowPageEmptiesTheHistory) {
    Refresh({{1, 1, 1}, {2, 2, 2}});
    // 1024 - 88 - 3 = 933 is the label width.
    ScriptedTextWidth() = 1024 - 88 - 3;  // room for fewer than 2 x 2 values
    const std::vector<std::string> calls = Page();
    // With no room for the graph, the history is emptied and nothing is drawn for this call.
    EXPECT_TRUE(Matching(calls, "DrawLine").empty());
    EXPECT_EQ(ZNI_GetMemoryHistory()->total.count, 0);
    EXPECT_EQ(ZNI_GetMemoryHistory()->gpu.count, 0);
    EXPECT_EQ(ZNI_GetMemoryHistory()->npot.count, 0);
    EXPECT_EQ(ZNI_GetMemoryHistory()->peak_total, 2) << "peaks are kept";
}

TEST_F(MemoryPage, ColourThresholds) {
    static char qt[] = "QT";
    static char other[] = "QTX";
    struct Row {
        const char* what;
        int width;  // 0: no program
        char* variant;
        std::function<void()> call;
        std::vector<std::string> colours;
    };
    // A 64-bit megabyte, so that 3072 x MB (3221225472) does not overflow int in the rows.
    const int64_t MB = kMB;
    const std::string green = "SetColor(0, 1, 0)", yellow = "SetColor(1, 1, 0)", red = "SetColor(1, 0, 0)";
    const std::string blue = "SetColor(0.3, 0.3, 1)", light = "SetColor(0.3, 1, 0.3)";
    // Wide screens: up to 40 MB + MB - 1 green, 41 to 60 MB yellow, from 61 MB red. Width 480: 16
    // green, 17 yellow, 25 red; no program: 20 MB is yellow. GPU and NPOT set their base colour,
    // and only under the forced variant qt does a warning colour follow; "QTX" gets none, so the
    // variant must match exactly.
    const Row rows[] = {
        {"wide 40", 1024, nullptr, [=] { ZNI_SetTotalMemoryColor(40 * MB + MB - 1); }, {green}},
        {"wide 41", 1024, nullptr, [=] { ZNI_SetTotalMemoryColor(41 * MB); }, {yellow}},
        {"wide 60", 1024, nullptr, [=] { ZNI_SetTotalMemoryColor(60 * MB); }, {yellow}},
        {"wide 61", 1024, nullptr, [=] { ZNI_SetTotalMemoryColor(61 * MB); }, {red}},
        {"wide 3 GB", 1024, nullptr, [=] { ZNI_SetTotalMemoryColor(3072 * MB); }, {red}},
        {"narrow 16", 480, nullptr, [=] { ZNI_SetTotalMemoryColor(16 * MB); }, {green}},
        {"narrow 17", 480, nullptr, [=] { ZNI_SetTotalMemoryColor(17 * MB); }, {yellow}},
        {"narrow 25", 480, nullptr, [=] { ZNI_SetTotalMemoryColor(25 * MB); }, {red}},
        {"no program 20", 0, nullptr, [=] { ZNI_SetTotalMemoryColor(20 * MB); }, {yellow}},
        {"gpu 21", 1024, nullptr, [=] { ZNI_SetGpuMemoryColor(false, 21 * MB); }, {blue}},
        {"gpu 18.5 QT", 1024, qt, [=] { ZNI_SetGpuMemoryColor(false, 18 * MB + MB / 2); }, {blue, yellow}},
        {"gpu 18 QT", 1024, qt, [=] { ZNI_SetGpuMemoryColor(false, 18 * MB); }, {blue}},
        {"npot 21 QT", 1024, qt, [=] { ZNI_SetGpuMemoryColor(true, 21 * MB); }, {light, red}},
        {"npot 21 other", 1024, other, [=] { ZNI_SetGpuMemoryColor(true, 21 * MB); }, {light}},
        {"gpu 3 GB QT", 1024, qt, [=] { ZNI_SetGpuMemoryColor(false, 3072 * MB); }, {blue, red}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        program.parameters.width = row.width;
        // Width 0 stands for no program at all.
        zn_core.program = row.width ? &program : nullptr;
        zn_core.force_variant = row.variant;
        DrawCalls().clear();
        row.call();
        EXPECT_EQ(DrawCalls(), row.colours);
    }
}

}  // namespace
}  // namespace zntest
