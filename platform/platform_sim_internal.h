// Private to platform/: what the developer simulations (social network, advertisements,
// analytics) share, and the hooks their test control sets.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "zanth.h"

// ---- Handlers of the developer chain (null: no answer) -----------------------------------
const char* ZNI_AdsExtension(const char* name, const char* argument);
const char* ZNI_AnalyticsExtension(const char* name, const char* argument);

// ---- Simulation threads --------------------------------------------------------------------
// The one wait of every simulation thread: slices of at most 50 ms through the engine's Sleep,
// the quit flag checked after each. False when the engine quits: the caller drops its work.
bool ZNI_SimulationWait(int milliseconds);

// Starts an engine thread counted as a simulation thread; false (nothing started, nothing
// counted) when it cannot start. The body calls ZNI_EndSimulationThread as its last step.
bool ZNI_StartSimulationThread(const char* name, void (*body)(void*), void* parameter);
void ZNI_EndSimulationThread();
int ZNI_SimulationThreadCount();

// Integers of extension arguments, read like the configuration's numbers: blanks, a sign and
// digits; clamped to 32 bits; no digits give 0.
int32_t ZNI_ReadArgumentInt(const char* text);
// Item index of text split at separator, cut to 1022 characters, into out (1023 bytes);
// false (out empty) when text has fewer items.
bool ZNI_ArgumentItem(const char* text, char separator, int index, char out[1023]);

// Queues a social or message event through the engine core (the queue takes over its texts);
// without a queue its texts are freed here.
void ZNI_PostSimulationEvent(znEvent* event);
// Frees the texts a social event owns.
void ZNI_FreeSimulationEvent(znEvent* event);
// The engine state's size, as the engine core handed it down (0 before).
size_t ZNI_EngineStateSize();

// Settings in force (platform/platform_settings.h, or a test's run-time override).
const char* ZNI_AnalyticsEndpoint();
const char* ZNI_SocialGraphHost();
const char* ZNI_FakeImageHost();  // ZN_TEST_IMAGE_HOST: the pictures of FAKE_SOCIAL_USER_IMAGES

// ---- Test hooks (set only by platform/platform_testctl.cpp) ------------------------------
// Replaces the real wait when set; answers like ZNI_SimulationWait.
using znSimulationWaitHook = bool (*)(int milliseconds);
extern std::atomic<znSimulationWaitHook> zn_simulation_wait_hook;
// Run-time overrides of the settings; null keeps the built-in value.
extern std::atomic<const char*> zn_analytics_endpoint_override;
extern std::atomic<const char*> zn_social_graph_host_override;
extern std::atomic<const char*> zn_test_image_host_override;
// Back to the start of a run: lists, login, score, alert count, busy marks; the current ad.
// Only with no simulation thread running.
void ZNI_ResetSocialState();
void ZNI_ResetAds();
