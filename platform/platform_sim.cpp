// What the developer simulations share: their one wait, the count of their threads, the
// reading of extension arguments and the settings in force.
#include "platform/platform_sim.h"

#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "platform/platform_settings.h"
#include "platform/platform_sim_internal.h"

// Test controls. A wait hook replaces ZNI_SimulationWait entirely, and each override text replaces
// its built-in setting while it is non-null. They are atomic because simulation threads read them.
std::atomic<znSimulationWaitHook> zn_simulation_wait_hook{nullptr};
std::atomic<const char*> zn_analytics_endpoint_override{nullptr};
std::atomic<const char*> zn_social_graph_host_override{nullptr};
std::atomic<const char*> zn_test_image_host_override{nullptr};

namespace {

// Waits sleep at most 50 ms at a time, so quitting is seen within one slice.
constexpr int kWaitSliceMs = 50;
// Items hold at most 1022 characters, so callers pass 1023-byte buffers.
constexpr int kItemMax = 1022;

// Threads started and not yet ended. The count goes up before creation, so a thread that ends
// before ZN_CreateThread returns cannot drive it below zero.
std::atomic<int> simulation_threads{0};
znSimulationHooks hooks{};

const char* Setting(const std::atomic<const char*>& override_text, const char* built_in) {
    const char* text = override_text.load();
    return text ? text : built_in;
}

}  // namespace

// ------------------------------------------------------------------ engine core

void ZNI_SetSimulationHooks(const znSimulationHooks& given) {
    hooks = given;
}

// Without a post hook the event's social strings are freed at once, so the caller hands their
// ownership over either way.
void ZNI_PostSimulationEvent(znEvent* event) {
    if (hooks.post_event)
        hooks.post_event(event);
    else
        ZNI_FreeSimulationEvent(event);
}

void ZNI_FreeSimulationEvent(znEvent* event) {
    // Only social events own heap strings. The pointers are nulled afterwards, so a second call
    // frees only null.
    if (event->type != ZN_EVENT_SOCIAL) return;
    free(event->social.network);
    free(event->social.result_kind);
    free(event->social.result_text);
    event->social.network = event->social.result_kind = event->social.result_text = nullptr;
}

size_t ZNI_EngineStateSize() {
    return hooks.state_size;
}

// ------------------------------------------------------------------ threads

bool ZNI_SimulationWait(int milliseconds) {
    // True when the whole time passed without a quit. Without a hook, 120 ms sleeps 50, 50 and
    // then 20.
    if (znSimulationWaitHook hook = zn_simulation_wait_hook.load()) return hook(milliseconds);
    while (milliseconds > 0) {
        if (ZNI_IsQuitting()) return false;
        const int slice = milliseconds < kWaitSliceMs ? milliseconds : kWaitSliceMs;
        ZN_Sleep(slice);
        milliseconds -= slice;
    }
    return !ZNI_IsQuitting();
}

bool ZNI_StartSimulationThread(const char* name, void (*body)(void*), void* parameter) {
    ++simulation_threads;
    if (ZN_CreateThread(name, body, parameter, 0)) return true;
    // On failure the count is undone and the parameter stays with the caller; the analytics caller
    // frees its copy.
    --simulation_threads;
    return false;
}

void ZNI_EndSimulationThread() {
    --simulation_threads;
}

int ZNI_SimulationThreadCount() {
    return simulation_threads.load();
}

// ------------------------------------------------------------------ arguments

int32_t ZNI_ReadArgumentInt(const char* text) {
    // Skips leading whitespace and an optional sign, then reads digits up to the first non-digit:
    // "  -12abc" gives -12, and "" or null gives 0. Growth stops once n passes 2^40, so a long run
    // of digits clamps to INT32_MAX without overflowing.
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (n <= INT64_C(1) << 40) n = n * 10 + (*p - '0');  // stops growing far past 32 bits
    if (negative) n = -n;
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

// index counts separators. In "a,,b", index 1 is an empty item and the result is still true. An
// index past the last separator returns false with an empty out. Longer items are cut to 1022
// characters.
bool ZNI_ArgumentItem(const char* text, char separator, int index, char out[kItemMax + 1]) {
    out[0] = '\0';
    if (!text) return false;
    const char* start = text;
    for (int i = 0; i < index; i++) {
        start = strchr(start, separator);
        if (!start) return false;
        start++;
    }
    const char* end = strchr(start, separator);
    size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
    if (length > kItemMax) length = kItemMax;
    memcpy(out, start, length);
    out[length] = '\0';
    return true;
}

// ------------------------------------------------------------------ settings

const char* ZNI_AnalyticsEndpoint() {
    // Each setting returns its test override while one is set, else the built-in constant.
    return Setting(zn_analytics_endpoint_override, ZN_ANALYTICS_ENDPOINT);
}
const char* ZNI_SocialGraphHost() {
    return Setting(zn_social_graph_host_override, ZN_SOCIAL_GRAPH_HOST);
}
const char* ZNI_FakeImageHost() {
    return Setting(zn_test_image_host_override, ZN_TEST_IMAGE_HOST);
}
