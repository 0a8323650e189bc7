// Test control of the developer simulations: the injectable wait, the settings overrides and
// the reset between engine lifetimes in one process.
#include "platform/platform_testctl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/core.h"
#include "platform/platform_sim_internal.h"

namespace {

// wait_lock guards waits and released. wait_changed is notified on every recorded wait and on
// every release, which wakes both PlatformTest_WaitForWaits and any held wait.
std::mutex wait_lock;
std::condition_variable wait_changed;
// Durations in milliseconds, in the order the waits began; PlatformTest_SetWaitMode empties it.
std::vector<int> waits;
// Stays true until the next PlatformTest_SetWaitMode, so a held wait that begins after a release
// returns without holding.
bool released = false;

// Records the duration under the lock and wakes the watchers. With hold it waits in 2 ms slices,
// so a quit flag set without a notify still ends the hold within one slice. It returns false once
// the engine is quitting, whether it held or not.
bool RecordedWait(int ms, bool hold) {
    std::unique_lock<std::mutex> lock(wait_lock);
    waits.push_back(ms);
    wait_changed.notify_all();
    if (hold) {
        // Polls the quit flag as the real wait does; a release ends it at once.
        while (!released && !ZNI_IsQuitting()) wait_changed.wait_for(lock, std::chrono::milliseconds(2));
    }
    return !ZNI_IsQuitting();
}

bool InstantWait(int ms) {
    return RecordedWait(ms, false);
}
bool HeldWait(int ms) {
    return RecordedWait(ms, true);
}

// Polls done every millisecond and gives up after 10 seconds, returning false.
template <typename Done>
bool WaitUntil(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

// The record and the release are cleared before the hook changes, so waits recorded in a previous
// mode never count toward the new one. REAL installs a null hook.
void PlatformTest_SetWaitMode(PlatformWaitMode mode) {
    {
        std::lock_guard<std::mutex> lock(wait_lock);
        released = false;
        waits.clear();
    }
    zn_simulation_wait_hook = mode == PlatformWaitMode::INSTANT ? InstantWait
                              : mode == PlatformWaitMode::HOLD  ? HeldWait
                                                                : nullptr;
}

void PlatformTest_ReleaseWaits() {
    std::lock_guard<std::mutex> lock(wait_lock);
    released = true;
    wait_changed.notify_all();
}

std::vector<int> PlatformTest_Waits() {
    std::lock_guard<std::mutex> lock(wait_lock);
    return waits;
}

bool PlatformTest_WaitForWaits(int n) {
    std::unique_lock<std::mutex> lock(wait_lock);
    // The predicate form also counts waits recorded before this call, and it ignores spurious
    // wake-ups.
    return wait_changed.wait_for(lock, std::chrono::seconds(10),
                                 [n] { return static_cast<int>(waits.size()) >= n; });
}

bool PlatformTest_WaitForThreads() {
    return WaitUntil([] { return ZNI_SimulationThreadCount() == 0; });
}

int PlatformTest_ThreadCount() {
    return ZNI_SimulationThreadCount();
}

void PlatformTest_SetAnalyticsEndpoint(const char* url) {
    zn_analytics_endpoint_override = url;
}

void PlatformTest_SetSocialHosts(const char* graph_host, const char* image_host) {
    zn_social_graph_host_override = graph_host;
    zn_test_image_host_override = image_host;
}

void PlatformTest_Reset() {
    // The flag's earlier state is kept so that only a quit this reset raised is cleared
    // afterwards; an engine that was already quitting stays quitting.
    const bool was_quitting = ZNI_IsQuitting();
    ZNI_SetQuitFlag();
    // Ends held waits at once instead of at their next 2 ms poll of the quit flag.
    PlatformTest_ReleaseWaits();
    // The result is ignored: past the 10 s bound the reset goes on with threads still running.
    PlatformTest_WaitForThreads();
    // Written through atomic_ref because simulation threads read the quit byte concurrently.
    if (!was_quitting) std::atomic_ref<uint8_t>(zn_shared.quit).store(0);
    ZNI_ResetSocialState();
    ZNI_ResetAds();
    PlatformTest_SetAnalyticsEndpoint(nullptr);
    PlatformTest_SetSocialHosts(nullptr, nullptr);
    // Last, so the record of waits is empty and the release is cleared for the next test.
    PlatformTest_SetWaitMode(PlatformWaitMode::REAL);
}
