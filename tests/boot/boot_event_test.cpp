// Program events: pointer mapping, queue order, console routing and data ownership.
#include <cstring>
#include <thread>

#include "boot_fixture.h"
#include "core/core_console.h"
#include "core/core_event.h"
#include "core/core_window.h"

// Case 1: (100, 50) divided by zoom 2 gives (50, 25). Case 2: x = (480 − 160) × 0.5 = 160 and y =
// 300 × 0.5 = 150.
TEST_F(BootTest, PointerEventsAreMappedToProgramCoordinates) {
    StartEngine();
    struct Case {
        float zoom;
        float offset_x, inverse_scale;
        float x, y;
        int32_t want_x, want_y;
    } cases[] = {
        {2.0f, 0.0f, 0.0f, 100.0f, 50.0f, 50, 25},       // overlay zoom 2
        {1.0f, 160.0f, 0.5f, 480.0f, 300.0f, 160, 150},  // autoscale offset and inverse scale
    };
    for (const Case& c : cases) {
        // Events are cleared per case, so index 0 is always this case's event, while the pointer's
        // previous position carries over from the case before.
        g_events.clear();
        zn_core.overlay_zoom = c.zoom;
        // Autoscale is on only when an inverse scale is given, so the first case tests the zoom
        // path alone.
        zn_core.autoscale = c.inverse_scale != 0.0f;
        zn_core.offset_x = c.offset_x;
        zn_core.offset_y = 0.0f;
        zn_core.inverse_scale_x = zn_core.inverse_scale_y = c.inverse_scale;
        ZNI_PostPointerEventXY(ZN_EVENT_POINTER_DOWN, ZN_MOUSE_BUTTON_LEFT, c.x, c.y);
        ZNI_DispatchEvents();
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].type, (uint32_t)ZN_EVENT_POINTER_DOWN);
        EXPECT_EQ(g_events[0].pointer.x, c.want_x);
        EXPECT_EQ(g_events[0].pointer.y, c.want_y);
        EXPECT_EQ(g_events[0].pointer.button, ZN_MOUSE_BUTTON_LEFT);
        EXPECT_EQ(zn_core.engine->GetKey(ZN_MOUSE_BUTTON_LEFT), 3u);
        EXPECT_EQ(zn_core.key_states[ZN_MOUSE_X], (uint32_t)c.want_x);
        EXPECT_EQ(zn_core.key_states[ZN_MOUSE_Y], (uint32_t)c.want_y);
    }
    // The second event carries the first one's position as the previous one.
    EXPECT_EQ(g_events[0].pointer.prev_x, 50);
    EXPECT_EQ(g_events[0].pointer.prev_y, 25);
}

// The handler posts a and b while handling 'A'; they must wait for the next ZNI_DispatchEvents
// call and arrive in the order posted.
TEST_F(BootTest, EventsPostedDuringDispatchArriveNextFrameInOrder) {
    StartEngine();
    znEvent a = {}, b = {};
    a.type = b.type = ZN_EVENT_KEY_DOWN;
    a.key.code = 1;
    b.key.code = 2;
    g_script.post_in_event = {a, b};
    ZNI_PostKeyEvent(ZN_EVENT_KEY_DOWN, 'A');
    ZNI_DispatchEvents();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].key.code, 'A');
    ZNI_DispatchEvents();
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[1].key.code, 1);
    EXPECT_EQ(g_events[2].key.code, 2);
}

// With no engine started, window messages only update key_states and queue nothing; lParam holds x
// in its low 16 bits and y in its high 16 bits, so y is 20.
TEST_F(BootTest, MessagesBeforeEngineStartSetKeyStatesOnly) {
    ZNI_WindowProc(nullptr, WM_KEYDOWN, 'K', 0);
    ZNI_WindowProc(nullptr, WM_LBUTTONDOWN, 0, 10 | (20 << 16));
    EXPECT_EQ(zn_core.key_states['K'], 3u);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_BUTTON_LEFT], 3u);
    EXPECT_EQ(zn_core.key_states[ZN_MOUSE_Y], 20u);
    ZNI_DispatchEvents();
    EXPECT_TRUE(g_events.empty());
}

// Even with the console closed, the console key byte is swallowed and the console stays shut, so
// only 'x' reaches the program.
TEST_F(BootTest, ConsoleKeyNeverReachesTheProgram) {
    zn_console.Close();  // as when developer.xml leaves the console off
    StartEngine();
    ZNI_WindowProc(zn_core.window, WM_CHAR, 0xA7, 0);  // the console key byte, -89
    ZNI_WindowProc(zn_core.window, WM_CHAR, 'x', 0);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].ch.character, 'x');
    EXPECT_EQ(g_program.parameters.console_open, 0);
}

// Once the console is open, key and character input, queued or from the window, goes to it and
// nothing is dispatched.
TEST_F(BootTest, OpenConsoleTakesInputButNotOtherEvents) {
    StartEngine();
    ZNI_WindowProc(zn_core.window, WM_CHAR, 0xA7, 0);
    ASSERT_EQ(g_program.parameters.console_open, 1);
    ZNI_PostKeyEvent(ZN_EVENT_KEY_DOWN, 'A');
    ZNI_WindowProc(zn_core.window, WM_CHAR, 'a', 0);
    ZNI_DispatchEvents();
    EXPECT_TRUE(g_events.empty());

    // These types bypass the console and still reach the program when sent straight to
    // ZNI_DispatchEvent.
    const uint32_t passing[] = {ZN_EVENT_ACTIVATION, ZN_EVENT_DISPLAY_CHANGED, ZN_EVENT_SOCIAL,
                                ZN_EVENT_MESSAGE};
    for (uint32_t type : passing) {
        znEvent e = {};
        e.type = type;
        ZNI_DispatchEvent(&e);
    }
    ASSERT_EQ(g_events.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_events[i].type, passing[i]);
}

// The texts of a social result belong to the event and are freed after dispatch (ASan
// reports a second free or a leak).
TEST_F(BootTest, SocialResultTextsAreFreedOnce) {
    // The null result text checks that freeing skips it; the second dispatch checks the event is
    // not delivered or freed again.
    StartEngine();
    znEvent e = {};
    e.type = ZN_EVENT_SOCIAL;
    e.social.network = strdup("facebook");
    e.social.result_kind = strdup("LOGIN");
    e.social.result_text = nullptr;
    ZNI_PostEvent(&e);
    ZNI_DispatchEvents();
    ZNI_DispatchEvents();
    ASSERT_EQ(g_events.size(), 1u);
}

TEST_F(BootTest, DisplayChangeCarriesTheSize) {
    StartEngine();
    ZNI_DispatchDisplayChanged(1024, 768);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].display.width, 1024);
    EXPECT_EQ(g_events[0].display.height, 768);
}

class EventsMT : public BootTest {};

// Each code is t × 10000 + i with i < 300, so the thread and its index can be read back; threads
// may interleave, but each thread's events must arrive in order.
TEST_F(EventsMT, FourPostingThreadsKeepTheirOrder) {
    StartEngine();
    constexpr int kThreads = 4, kEach = 300;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                znEvent e = {};
                e.type = ZN_EVENT_KEY_DOWN;
                e.key.code = t * 10000 + i;
                ZNI_PostEvent(&e);
            }
        });
    for (std::thread& p : posters) p.join();
    ZNI_DispatchEvents();
    ASSERT_EQ(g_events.size(), (size_t)(kThreads * kEach));
    int next[kThreads] = {};
    for (const znEvent& e : g_events) {
        const int t = e.key.code / 10000, i = e.key.code % 10000;
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
    }
}
