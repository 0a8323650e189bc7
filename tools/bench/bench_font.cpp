// Font cases of the benchmark, in a temporary game folder over DejaVuSans (as fonts/sans.ttf and
// as the fallback font fonts/global.ttf) with the engine drawing on the Direct3D 8 renderer over
// the offscreen stand-in:
// - "fontgen": generation through ZNI_GenerateFontFromSource (TrueType rasterising, bleeding,
//   faint-alpha clean-up and, for the 8-bit font, kerning of every pair), the font file written
//   and read back through the engine's file entries, and the atlas packed and uploaded;
// - "text": characters drawn through DrawText (layout, glyph quads, the batcher's flushes and
//   the present) and measured through GetTextWidth; then a short text measured again and again
//   by one thread and by four at once on the same font.
#include "tools/bench/bench_font.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "core/core_state.h"
#include "font/font.h"
#include "font/font_fallback_testctl.h"
#include "font/font_internal.h"
#include "fs/fs_file.h"
#include "fs/fs_path.h"
#include "fs/fs_search.h"
#include "render/draw.h"
#include "sys/d3d8/d3d8_testctl.h"
#include "sys/win32/win32_file_testctl.h"
#include "tests/fixtures/engine_state.h"
#include "tests/fixtures/file_entries.h"
#include "tests/fixtures/font_sources.h"
#include "tools/bench/bench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLineChars = 50;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Put(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary game folder as res:// with the two sources, and the engine drawing offscreen with
// the file, bitmap and text entries in its table.
class FontBench {
   public:
    bool Open() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zn_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return false;
        root_ = pattern;
        const std::filesystem::path game = root_ / "game";
        std::filesystem::create_directories(game / "fonts");
        std::filesystem::copy_file(ZN_BENCH_TTF, game / "fonts/sans.ttf");
        std::filesystem::copy_file(ZN_BENCH_TTF, game / "fonts/global.ttf");
        WriteSources(game);

        static znInterface files;
        zntest::ResetEngineState(files, zntest::FillFileEntries);
        Win32Test_SetModuleFileName((game / "zanthrun").c_str());
        setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
        ZNFS_RegisterFileOpeners();
        ZNFS_InitBaseFolders();
        SetupRootFolders();
        ZN_AddSearchPath("res://", false);

        engine = BenchOpenEngine();
        if (!engine) return false;
        zntest::FillFileEntries(*engine);
        engine->GetBitmap = ZN_GetBitmap;
        engine->ReleaseBitmap = ZN_ReleaseBitmap;
        engine->DrawText = ZN_DrawText;
        engine->GetTextWidth = ZN_GetTextWidth;
        return true;
    }

    void Close() {
        if (engine) {
            ZNI_FreeGlobalFontGlyphs();
            BenchCloseEngine();
        }
        FontTest_ResetFallbackFont();
        ZNFS_CloseAllFileOpeners();
        ZNFS_ClearSearchPaths();
        Win32Test_SetModuleFileName(nullptr);
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }

    // A record named `name` as the pool hands it out: 256 zeroed glyphs, scale 1.
    static void NewFont(znFont* font, const char* name) {
        *font = znFont{};
        font->name = strdup(name);
        font->scale = 1.0f;
        font->ref_count = 1;
        font->glyph_count = 256;
        font->glyphs = ZNI_NewGlyphArray(256);
    }

    znInterface* engine = nullptr;

   private:
    static void WriteSources(const std::filesystem::path& game) {
        const std::string head = "<?xml version=\"1.0\"?>\n<root>\n<array id=\"settings\">\n";
        Put(game / "fonts/latin.mft.xml",
            head + "<node id=\"INPUT\" ttf=\"sans.ttf\" size_px=\"24\"/>\n</array>\n</root>\n");
        Put(game / "fonts/ui.mft.xml", head +
                                           "<node id=\"INPUT\" ttf=\"sans.ttf\" strings=\"strings.xml\" "
                                           "size_px=\"32\"/>\n</array>\n</root>\n");
        // 314 characters beside the 86 defaults: Cyrillic, Greek and CJK.
        std::string strings = "<?xml version=\"1.0\"?>\n<root>\n<array id=\"STRINGS\">\n";
        for (int n = 0; n < 31; ++n) {
            std::string to;
            for (int k = 0; k < 10 + (n == 0 ? 4 : 0); ++k) {
                int i = n * 10 + k;
                to += zntest::Utf8(i < 100   ? 0x410 + i
                                   : i < 160 ? 0x391 + (i - 100) % 25 + (i - 100) / 25 * 0x20
                                             : 0x4E00 + i);
            }
            strings += "<node id=\"S" + std::to_string(n) + "\" to=\"" + to + "\"/>\n";
        }
        Put(game / "fonts/strings.xml", strings + "</array>\n</root>\n");
    }

    std::filesystem::path root_;
};

// ---- fontgen ------------------------------------------------------------------------------

struct FontSteps {
    int glyphs = 0;
    double generate = 0, save = 0, read = 0, atlas = 0;  // milliseconds per round
};

// Generates fonts/<name>.mft, saves it as fonts/<name>-copy.mft, reads that back into a new
// record and builds the copy's atlas; `rounds` times. False when a step fails.
bool TimeFontSteps(const std::string& name, int rounds, FontSteps* steps) {
    const std::string source = "fonts/" + name + ".mft";
    const std::string copy = "fonts/" + name + "-copy.mft";
    for (int r = 0; r < rounds; ++r) {
        znFont font;
        znFont back;
        FontBench::NewFont(&font, source.c_str());
        FontBench::NewFont(&back, copy.c_str());
        Clock::time_point start = Clock::now();
        bool ok = ZNI_GenerateFontFromSource(&font, 1.0);
        steps->generate += MsSince(start);
        start = Clock::now();
        ok = ok && ZNI_SaveFontFile(&font, ("res://" + copy).c_str());
        steps->save += MsSince(start);
        start = Clock::now();
        ok = ok && ZNI_ReadFontFile(&back);
        steps->read += MsSince(start);
        start = Clock::now();
        ok = ok && ZNI_RecreateFontAtlas(&back) && back.atlas.hw.loaded;
        steps->atlas += MsSince(start);
        steps->glyphs = back.glyph_count;
        ZNI_FONTS_ReleaseFont(&font);
        ZNI_FONTS_ReleaseFont(&back);
        if (!ok) return false;
    }
    steps->generate /= rounds;
    steps->save /= rounds;
    steps->read /= rounds;
    steps->atlas /= rounds;
    return true;
}

// ---- text ---------------------------------------------------------------------------------

// Lines of kLineChars characters: the 8-bit text from printable ASCII; the UTF-8 text from the
// font's own characters with every tenth one (Latin-1 letters) missing from it.
std::vector<std::string> EightBitLines(int count) {
    const char* words = "The quick brown fox jumps over the lazy dog, AVAST! ";
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        for (int k = 0; k < kLineChars; ++k) line += words[(i * 7 + k) % 52];
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Utf8Lines(int count) {
    const uint32_t own[] = {'a', 'b',   'c',   'x',   'y',   'z',   'K',          'M',         ' ',
                            '0', 0x416, 0x430, 0x44F, 0x3A9, 0x3B1, 0x4E00 + 170, 0x4E00 + 200};
    const uint32_t missing[] = {0xE9, 0xDF, 0xF1, 0xE7, 0xFC, 0xE0, 0xF8, 0xE5};
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        for (int k = 0; k < kLineChars; ++k)
            line += zntest::Utf8(k % 10 == 9 ? missing[(i + k) % 8] : own[(i * 3 + k) % 17]);
        lines.push_back(line);
    }
    return lines;
}

struct TextCase {
    const char* label;
    znFont* font;
    const std::vector<std::string>* lines;
    float angle;
};

// Draws every line once a frame at spread positions; prints glyphs per second, the mean frame
// time and the batches drawn a frame (after the stand-in's merging).
void TimeDrawing(znInterface& e, const TextCase& c, int frames) {
    double total = 0;
    for (int f = -1; f < frames; ++f) {  // frame -1 warms up (and renders fallback glyphs)
        if (f == 0) D3D8Test_ResetCounters();
        const Clock::time_point start = Clock::now();
        BenchBeginFrame();
        e.ClearScreen(0.1f, 0.1f, 0.1f);
        e.SetTextTransform(1, 1, c.angle);
        for (size_t i = 0; i < c.lines->size(); ++i) {
            const float x = static_cast<float>((i * 37) % (kWidth - 200));
            const float y = static_cast<float>((i * 23) % (kHeight - 40));
            e.DrawText(c.font, x, y, "%s", (*c.lines)[i].c_str());
        }
        BenchEndFrame();
        if (f >= 0) total += MsSince(start);
    }
    const double mean = total / frames;
    const double glyphs = static_cast<double>(c.lines->size()) * kLineChars;
    std::printf("%-40s %14.0f %10.3f %10d\n", c.label, glyphs * 1000.0 / mean, mean,
                D3D8Test_Counters().batches_drawn / frames);
}

void TimeMeasuring(znInterface& e, const char* label, znFont* font, const std::vector<std::string>& lines,
                   int frames) {
    double total = 0;
    volatile float sink = 0;
    for (int f = 0; f < frames; ++f) {
        const Clock::time_point start = Clock::now();
        for (const std::string& line : lines) sink = sink + e.GetTextWidth(font, "%s", line.c_str());
        total += MsSince(start);
    }
    const double mean = total / frames;
    std::printf("%-40s %14.0f %10.3f\n", label,
                static_cast<double>(lines.size()) * kLineChars * 1000.0 / mean, mean);
}

// A score line, as a game measures one to place it.
constexpr const char* kShortText = "Score 1234";
constexpr int kShortCalls = 200000;  // per thread and round
constexpr int kShortRounds = 9;

struct CallTime {
    double wall_ns;  // of one call, mean over the threads
    double cpu_ns;   // the threads' own CPU time of one call: time other work takes is not in it
};

// The peer of measuring: the same text formatted and its character widths summed from a table of
// the thread's own. It shares nothing, so four threads of it cost what the machine gives four
// threads (on a virtual machine or with turbo clocks that is more than one thread costs).
float PrivateWidth(const char* text) {
    thread_local float widths[256] = {};
    if (widths['0'] == 0.0f)
        for (int c = 0; c < 256; ++c) widths[c] = static_cast<float>(8 + c % 7);
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%s", text);
    float width = 0.0f;
    for (const char* c = formatted; *c; ++c) width += widths[static_cast<unsigned char>(*c)];
    return width;
}

// One round: `threads` threads call `measure` on kShortText at once, each kShortCalls times.
template <typename Measure>
CallTime TimeShortRound(int threads, const Measure& measure) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<CallTime> times(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            volatile float sink = 0;
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            const Clock::time_point start = Clock::now();
            const double cpu_start = BenchThreadCpuMs();
            for (int i = 0; i < kShortCalls; ++i) sink = sink + measure(kShortText);
            times[static_cast<size_t>(t)] = {
                std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kShortCalls,
                (BenchThreadCpuMs() - cpu_start) * 1e6 / kShortCalls};
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    go.store(true);
    for (std::thread& t : pool) t.join();
    CallTime mean{};
    for (const CallTime& c : times) {
        mean.wall_ns += c.wall_ns / threads;
        mean.cpu_ns += c.cpu_ns / threads;
    }
    return mean;
}

// One thread and four at once, measuring and its peer, their rounds taking turns so all meet the
// machine alike: each row's best round (each figure its own best), the calls a second of all
// threads together, and the row's times beside one thread's. Measuring writes nothing shared, so
// four threads cost at most 1.3 times one thread a call, beyond what four threads of the peer,
// which shares nothing, cost the machine; on a busy machine the threads also wait for cores,
// which raises the wall-time ratio but not the CPU-time one.
void TimeShortMeasuringRows(znInterface& e, znFont* font) {
    constexpr int kThreads[] = {1, 4, 1, 4};
    const char* const kLabels[] = {"8-bit, 24 px", "8-bit, 24 px", "peer: nothing shared",
                                   "peer: nothing shared"};
    const auto measure = [&](const char* text) { return e.GetTextWidth(font, "%s", text); };
    CallTime best[4] = {};
    for (int round = 0; round < kShortRounds; ++round)
        for (int row = 0; row < 4; ++row) {
            const CallTime c = row < 2 ? TimeShortRound(kThreads[row], measure)
                                       : TimeShortRound(kThreads[row], PrivateWidth);
            if (round == 0 || c.wall_ns < best[row].wall_ns) best[row].wall_ns = c.wall_ns;
            if (round == 0 || c.cpu_ns < best[row].cpu_ns) best[row].cpu_ns = c.cpu_ns;
        }
    std::printf("%-40s %8s %10s %10s %14s %10s %10s\n", "GetTextWidth of \"Score 1234\"", "threads",
                "ns/call", "CPU ns", "calls/s", "x 1 (ns)", "x 1 (CPU)");
    for (int row = 0; row < 4; ++row) {
        const CallTime& one = best[row & ~1];
        std::printf("%-40s %8d %10.1f %10.1f %14.0f %10.2f %10.2f\n", kLabels[row], kThreads[row],
                    best[row].wall_ns, best[row].cpu_ns, kThreads[row] * 1e9 / best[row].wall_ns,
                    best[row].wall_ns / one.wall_ns, best[row].cpu_ns / one.cpu_ns);
    }
    const double ours = best[1].wall_ns / best[0].wall_ns, machine = best[3].wall_ns / best[2].wall_ns;
    std::printf(
        "four threads measuring: %.2f x one thread; beyond the machine's own %.2f: %.2f (target 1.30, %s)\n",
        ours, machine, ours / machine, ours / machine <= 1.3 ? "met" : "not met");
}

// Generates, saves and reads back fonts/<name>.mft through a record and builds its atlas, so
// the text cases draw what a game gets.
bool MakeFont(znFont* font, const std::string& name) {
    FontBench::NewFont(font, ("fonts/" + name + ".mft").c_str());
    return ZNI_GenerateFontFromSource(font, 1.0) && ZNI_RecreateFontAtlas(font) && font->atlas.hw.loaded;
}

}  // namespace

int RunFontGenerationBench(int rounds) {
    if (rounds < 1) rounds = 1;
    FontBench bench;
    FontSteps latin;
    FontSteps ui;
    const bool ok =
        bench.Open() && TimeFontSteps("latin", rounds, &latin) && TimeFontSteps("ui", rounds, &ui);
    bench.Close();
    if (!ok) {
        std::fprintf(stderr, "zanth_bench fontgen: a font step failed\n");
        return 1;
    }
    std::printf("%-28s %7s %10s %8s %10s %9s\n", "fonts from DejaVuSans (ms)", "glyphs", "generate", "save",
                "read back", "atlas");
    for (const auto& [label, s] :
         {std::pair{"8-bit, 24 px, kerning", &latin}, std::pair{"UTF-8, 32 px", &ui}})
        std::printf("%-28s %7d %10.2f %8.2f %10.2f %9.2f\n", label, s->glyphs, s->generate, s->save, s->read,
                    s->atlas);
    return 0;
}

int RunTextBench(int glyphs, int frames) {
    if (glyphs < kLineChars) glyphs = kLineChars;
    if (frames < 1) frames = 1;
    FontBench bench;
    znFont latin{};
    znFont ui{};
    bool ok = bench.Open() && MakeFont(&latin, "latin") && MakeFont(&ui, "ui") && InitializeGlobalFont();
    if (ok) {
        znInterface& e = *bench.engine;
        const int count = glyphs / kLineChars;
        const std::vector<std::string> eight = EightBitLines(count);
        const std::vector<std::string> utf8 = Utf8Lines(count);
        std::printf("text: %d characters a frame in lines of %d, %d frames, flush and present included\n",
                    count * kLineChars, kLineChars, frames);
        std::printf("%-40s %14s %10s %10s\n", "DrawText", "glyphs/s", "ms/frame", "batches");
        TimeDrawing(e, {"8-bit, 24 px", &latin, &eight, 0.0f}, frames);
        TimeDrawing(e, {"UTF-8, 32 px, 10 % fallback characters", &ui, &utf8, 0.0f}, frames);
        TimeDrawing(e, {"8-bit, 24 px, rotated 0.3 rad", &latin, &eight, 0.3f}, frames);
        std::printf("%-40s %14s %10s\n", "GetTextWidth", "glyphs/s", "ms/round");
        TimeMeasuring(e, "8-bit, 24 px", &latin, eight, frames);
        TimeMeasuring(e, "UTF-8, 32 px, 10 % fallback characters", &ui, utf8, frames);
        TimeShortMeasuringRows(e, &latin);
    }
    // Fonts go before the engine closes: their textures are the renderer's.
    if (latin.name) ZNI_FONTS_ReleaseFont(&latin);
    if (ui.name) ZNI_FONTS_ReleaseFont(&ui);
    bench.Close();
    if (!ok) std::fprintf(stderr, "zanth_bench text: the fonts or the renderer did not start\n");
    return ok ? 0 : 1;
}
