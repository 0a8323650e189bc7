// The developer overlay's memory page: a short history of the memory estimates (every 30th
// developer-mode frame, not while the total stays the same) drawn as three graphs with their
// labels and a 5 MB grid. Main thread only; everything is drawn through the engine table.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/core.h"
#include "font/font.h"
#include "render/draw.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "zanth.h"

namespace {

// History samples are taken on every 30th call of ZNI_UpdateMemoryHistory.
constexpr int kRefreshEvery = 30;
constexpr int kIdleRun = 4;             // equal totals in a row before the history stops growing
constexpr int64_t kGridStep = 5242880;  // 5 MB
constexpr double kMB = 1048576.0;
// The x where every graph starts; the grid labels sit to its left.
constexpr float kGraphLeft = 44;
// Measured each page draw to keep room for the labels at the right end of the graphs.
constexpr const char* kWidestLabel = "GPU 100.1 MB (peak 100.1 MB)";

znMemoryHistory* history = nullptr;  // from the first developer-mode frame to the end of the run
int32_t call_counter = 0;
double graph_maximum = 0;  // largest value ever plotted; never shrinks

// Creates the history on first use by the update or the page; ZNI_GetMemoryHistory does not create
// it, so it returns null until then.
znMemoryHistory& History() {
    if (!history) history = new znMemoryHistory{};
    return *history;
}

int32_t ReadEstimate(const znInterface* e, int code) {
    // The engine's answer is capped at INT32_MAX, so an estimate above that stays positive after
    // the cast.
    return static_cast<int32_t>(
        std::min<uint32_t>(ZNI_AskEngine(e, &znInterface::GetKey, 0u, code), INT32_MAX));
}

void AppendValue(znArray<int32_t>& values, int32_t& peak, int32_t value) {
    values.Append(value);
    if (value > peak) peak = value;
}

bool TotalIsIdle(const znArray<int32_t>& total, int32_t value) {
    // Fewer than four stored totals are never idle. With the last four totals all 7, a new 7 is
    // skipped and a new 8 is appended.
    if (total.count < kIdleRun) return false;
    for (int i = total.count - kIdleRun; i < total.count; i++)
        if (total.data[i] != value) return false;
    return true;
}

enum class Series { GPU, NPOT, TOTAL };

void SetSeriesColor(Series series, int32_t value) {
    // Only the total's colour depends on thresholds; the two GPU series pick from fixed colours.
    if (series == Series::TOTAL)
        ZNI_SetTotalMemoryColor(value);
    else
        ZNI_SetGpuMemoryColor(series == Series::NPOT, value);
}

// One graph: its line from left to right, a marker and its label at the last value.
void DrawSeries(znInterface* e, znFont* font, Series series, const znArray<int32_t>& values, int32_t peak,
                const char* label, int32_t width, float height, double scale) {
    const int n = values.count;
    if (n <= 0) return;
    // Pixels per sample, at most 2: width 640 and 100 samples give 2, and more samples than width
    // pixels give 0, stacking every point at kGraphLeft.
    const int step = std::min(width / n, 2);
    // Values rise from the bottom edge at height, scaled from bytes to pixels.
    auto y = [&](int32_t v) { return static_cast<float>(height - v * scale); };
    for (int i = 1; i < n; i++) {
        // The maximum grows while drawing, so this frame's scale was computed from earlier frames;
        // the loop starts at 1, so the first sample never raises it.
        graph_maximum = std::max<double>(graph_maximum, values.data[i]);
        // Each segment is coloured by its end value, so the total line changes colour where it
        // crosses a threshold.
        SetSeriesColor(series, values.data[i]);
        e->DrawLine(kGraphLeft + static_cast<float>((i - 1) * step), y(values.data[i - 1]),
                    kGraphLeft + static_cast<float>(i * step), y(values.data[i]));
    }
    e->SetTextAlignment(4);
    e->SetTextTransform(0.7f, 0.7f, 0);
    const int32_t last = values.data[n - 1];
    const float x = kGraphLeft + static_cast<float>((n - 1) * step);
    e->FillRectangle(x - 1, y(last) - 1, 3, 3);
    // The label format takes two doubles in MB, the last value and the peak.
    e->DrawText(font, x + 5, y(last), label, last / kMB, peak / kMB);
    e->SetTextTransform(1, 1, 0);
    e->SetTextAlignment(0);
}

}  // namespace

// ------------------------------------------------------------------ history

void ZNI_UpdateMemoryHistory() {
    znMemoryHistory& h = History();
    // The history is created before the counter test, so it exists from the first developer frame,
    // while the first sample comes on the 30th call.
    if (++call_counter % kRefreshEvery != 0) return;
    const znInterface* e = zn_shared.engine;
    // Asks the engine to refresh its estimates before the three reads.
    ZNI_AskEngine(e, &znInterface::Extension, static_cast<const char*>(nullptr), "RefreshMemUsageEstimates",
                  "");
    const int32_t total = ReadEstimate(e, ZN_MEMORY_TOTAL);
    const int32_t gpu = ReadEstimate(e, ZN_MEMORY_GPU);
    const int32_t npot = ReadEstimate(e, ZN_MEMORY_GPU_NPOT);
    // The test uses only the total, and all three series skip or grow together, so their counts
    // stay equal.
    if (TotalIsIdle(h.total, total)) return;  // an idle program does not fill the history
    AppendValue(h.total, h.peak_total, total);
    AppendValue(h.gpu, h.peak_gpu, gpu);
    AppendValue(h.npot, h.peak_npot, npot);
}

const znMemoryHistory* ZNI_GetMemoryHistory() {
    return history;
}

double ZNI_GetMemoryGraphMaximum() {
    return graph_maximum;
}

void ZNI_ResetMemoryHistory() {
    delete history;
    history = nullptr;
    call_counter = 0;
    graph_maximum = 0;
}

// ------------------------------------------------------------------ colours

void ZNI_SetGpuMemoryColor(bool npot, int64_t bytes) {
    znInterface* e = zn_shared.engine;
    // Without a table or a colour slot no colour is set at all.
    if (!e || !e->SetColor) return;
    if (npot)
        e->SetColor(0.3f, 1, 0.3f);
    else
        e->SetColor(0.3f, 0.3f, 1);
    // The thresholds apply only when force_variant equals "QT": 19 MB turns yellow and 21 MB red.
    if (!zn_render.force_variant || std::string_view(zn_render.force_variant) != "QT") return;
    if (bytes > 20 * 1048576)
        e->SetColor(1, 0, 0);
    else if (bytes > 18 * 1048576)
        e->SetColor(1, 1, 0);
}

void ZNI_SetTotalMemoryColor(int64_t bytes) {
    znInterface* e = zn_shared.engine;
    if (!e || !e->SetColor) return;
    // Whole MB, rounded down: 40.9 MB counts as 40.
    const int64_t mb = bytes / 1024 / 1024;
    // Widths over 500 use the higher limits: 50 MB is yellow there and red on a narrow program.
    const bool wide = zn_shared.program && zn_shared.program->parameters.width > 500;
    const int64_t green = wide ? 40 : 16;
    const int64_t yellow = wide ? 60 : 24;
    if (mb <= green)
        e->SetColor(0, 1, 0);
    else if (mb <= yellow)
        e->SetColor(1, 1, 0);
    else
        e->SetColor(1, 0, 0);
}

// ------------------------------------------------------------------ page

void ZNI_DrawMemoryPage() {
    znInterface* e = zn_shared.engine;
    if (!e || !e->FillRectangle || !e->DrawText) return;
    znMemoryHistory& h = History();
    if (!h.font_chosen) {
        // Set before the lookup, so a failed lookup is not retried on later frames.
        h.font_chosen = true;
        // Opening and closing the file tests whether it exists before the font is asked for by
        // name; otherwise the first font in use is taken.
        znFileHandle* file = ZNI_AskEngine(e, &znInterface::OpenFile, static_cast<znFileHandle*>(nullptr),
                                           "core/console.mft", "rb");
        if (file) {
            ZNI_CallEngine(e, &znInterface::CloseFile, file);
            h.font =
                ZNI_AskEngine(e, &znInterface::GetFont, static_cast<znFont*>(nullptr), "core/console.mft");
        } else {
            h.font = ZNI_GetFontInUse(0);
        }
    }
    // The font is chosen even when no program exists yet.
    if (!zn_shared.program) return;
    const int32_t width = zn_shared.program->parameters.width;
    const float w = static_cast<float>(width);
    const float height = static_cast<float>(zn_shared.program->parameters.height);

    e->SetBlendMode(0);
    e->SetAlpha(0.6f);
    e->SetColor(0, 0, 0);
    e->FillRectangle(0, 0, w, height);
    e->SetColor(0.9f, 0.9f, 0.9f);
    e->SetAlpha(1);
    e->SetTextAlignment(4);
    e->SetTextTransform(0.7f, 0.7f, 0);

    // At least one grid step of headroom: height 480 with a 15 MB maximum gives 20 MB over the
    // full height, so 15 MB plots at y 120.
    const double scale = height / (kGridStep + graph_maximum);
    // A line every 5 MB below the maximum, none while the maximum is 0; the 0 MB line gets no
    // label.
    for (int64_t v = 0; graph_maximum > 0 && v < graph_maximum; v += kGridStep) {
        const float y = static_cast<float>(height - v * scale);
        e->SetColor(0.4f, 0.4f, 0.4f);
        e->FillRectangle(0, y, w, 1);
        e->SetColor(0.7f, 0.7f, 0.7f);
        if (v / 1048576 > 0) e->DrawText(h.font, 5, y, "%d MB", static_cast<int>(v / 1048576));
    }
    e->SetTextTransform(1, 1, 0);
    e->SetColor(1, 1, 1);
    e->SetTextTransform(0.7f, 0.7f, 0);

    // The graph starts again before it would run into the labels.
    if (w - 88 - ZNI_AskEngine(e, &znInterface::GetTextWidth, 0.0f, h.font, kWidestLabel) <
        2.0f * h.total.count) {
        h.total.count = h.gpu.count = h.npot.count = 0;
    }
    // The total is drawn last, so it lies above the GPU lines.
    DrawSeries(e, h.font, Series::GPU, h.gpu, h.peak_gpu, "GPU %.1f MB (peak %.1f MB)", width, height, scale);
    DrawSeries(e, h.font, Series::NPOT, h.npot, h.peak_npot, "GPU NPOT %.1f MB (peak %.1f MB)", width, height,
               scale);
    DrawSeries(e, h.font, Series::TOTAL, h.total, h.peak_total, "Total mem %.1f MB (peak %.1f MB)", width,
               height, scale);
    e->SetColor(1, 1, 1);
    e->SetTextAlignment(0);
}
