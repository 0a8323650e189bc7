// Fixture of the developer-simulation and memory tests: the file-system context (temporary
// res:// and user://, developer mode, captured popups) with a bound program whose Event
// records what reaches it, a recording draw table over the engine table, the engine's generator
// seeded, and the simulations' waits under test control. CTest runs each case in its own
// process; TearDown still ends the simulation threads and resets their state
// (PlatformTest_Reset), so one case can run several sequences.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/core_event.h"
#include "core/core_frame.h"
#include "core/core_random_testctl.h"
#include "fs/fs_http.h"
#include "input/input_keys.h"
#include "platform/platform_sim.h"
#include "platform/platform_testctl.h"
#include "tests/fs/vfs_fixture.h"

namespace zntest {

// What reached the program's Event, texts copied before the engine frees them.
struct SeenEvent {
    uint32_t type;
    std::string network, kind, text, message;
    int32_t length;
};

inline std::vector<SeenEvent>& SeenEvents() {
    static std::vector<SeenEvent> events;
    return events;
}

inline int RecordEvent(znEvent event) {
    SeenEvent seen{event.type, {}, {}, {}, {}, 0};
    if (event.type == ZN_EVENT_SOCIAL) {
        seen.network = event.social.network ? event.social.network : "<null>";
        seen.kind = event.social.result_kind ? event.social.result_kind : "<null>";
        seen.text = event.social.result_text ? event.social.result_text : "<null>";
        seen.length = event.social.length;
    } else if (event.type == ZN_EVENT_MESSAGE) {
        seen.message = event.message.name ? event.message.name : "<null>";
    }
    SeenEvents().push_back(seen);
    return 0;
}

// Drawing entries record one text per call; GetKey and GetTextWidth are scripted.
inline std::vector<std::string>& DrawCalls() {
    static std::vector<std::string> calls;
    return calls;
}
inline std::map<int, uint32_t>& ScriptedKeys() {  // read once, then 0
    static std::map<int, uint32_t> keys;
    return keys;
}
inline float& ScriptedTextWidth() {
    static float width = 0;
    return width;
}

inline void Record(const char* format, ...) ZN_PRINTF_FORMAT(1, 2);
inline void Record(const char* format, ...) {
    char text[2300];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DrawCalls().emplace_back(text);
}

namespace draw {
inline void SetBlendMode(int mode) {
    Record("SetBlendMode(%d)", mode);
}
inline void SetColor(float r, float g, float b) {
    Record("SetColor(%g, %g, %g)", r, g, b);
}
inline void SetAlpha(float a) {
    Record("SetAlpha(%g)", a);
}
inline void FillRectangle(float x, float y, float w, float h) {
    Record("FillRectangle(%g, %g, %g, %g)", x, y, w, h);
}
inline void DrawLine(float x0, float y0, float x1, float y1) {
    Record("DrawLine(%g, %g, %g, %g)", x0, y0, x1, y1);
}
inline void SetTextAlignment(int flags) {
    Record("SetTextAlignment(%d)", flags);
}
inline void SetTextTransform(float sx, float sy, float angle) {
    Record("SetTextTransform(%g, %g, %g)", sx, sy, angle);
}
inline float DrawText(znFont* font, float x, float y, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Record("DrawText(%p, %g, %g, \"%s\")", static_cast<void*>(font), x, y, text);
    return 0;
}
inline float GetTextWidth(znFont*, const char*, ...) {
    return ScriptedTextWidth();
}
inline uint32_t GetKey(int code) {
    Record("GetKey(%d)", code);
    auto it = ScriptedKeys().find(code);
    if (it == ScriptedKeys().end()) return 0;
    const uint32_t state = it->second;
    ScriptedKeys().erase(it);
    return state;
}
}  // namespace draw

inline znInterface& PlatformTable() {
    static znInterface table;
    return table;
}

class Platform : public Vfs {
   protected:
    void SetUp() override {
        Vfs::SetUp();
        znInterface& t = *zn_core.engine;
        t.SetBlendMode = draw::SetBlendMode;
        t.SetColor = draw::SetColor;
        t.SetAlpha = draw::SetAlpha;
        t.FillRectangle = draw::FillRectangle;
        t.DrawLine = draw::DrawLine;
        t.SetTextAlignment = draw::SetTextAlignment;
        t.SetTextTransform = draw::SetTextTransform;
        t.DrawText = draw::DrawText;
        t.GetTextWidth = draw::GetTextWidth;
        t.GetKey = draw::GetKey;
        t.SetKey = ZN_SetKey;
        t.Quit = ZN_Quit;
        t.HTTPRequest = ZN_HTTPRequest;
        t.FreeBuffer = ZN_FreeBuffer;
        SeenEvents().clear();
        DrawCalls().clear();
        ScriptedKeys().clear();
        program.Event = RecordEvent;
        program.parameters.width = 1024;
        program.parameters.height = 768;
        program.parameters.developer_mode = 1;
        zn_core.program = &program;
        zn_core.core_started = 1;
        CoreTest_SeedRandom(1);
        PlatformTest_SetWaitMode(PlatformWaitMode::INSTANT);
    }

    void TearDown() override {
        PlatformTest_Reset();
        ZNI_DispatchEvents();  // frees what the simulations posted
        zn_core.features = nullptr;
        Vfs::TearDown();
    }

    // A fresh simulation within the case: threads ended, state cleared, events dropped,
    // instant waits.
    static void Restart() {
        PlatformTest_Reset();
        ZNI_DispatchEvents();
        PlatformTest_SetWaitMode(PlatformWaitMode::INSTANT);
    }

    // One simulated frame's event delivery; answers what reached the program.
    static std::vector<SeenEvent> Deliver() {
        SeenEvents().clear();
        ZNI_DispatchEvents();
        return SeenEvents();
    }

    static std::string Answer(const char* text) { return text ? text : "<null>"; }

    // Social call, answer as text ("<null>" for none).
    static std::string Social(const char* name, const char* argument = nullptr) {
        return Answer(ZNI_SocialExtension(name, argument));
    }

    // A completed simulated login (instant waits), its events delivered and dropped.
    static void LogIn() {
        PlatformTest_SetWaitMode(PlatformWaitMode::INSTANT);
        ASSERT_EQ(Social("SOCIAL_Login"), "OK");
        ASSERT_TRUE(PlatformTest_WaitForThreads());
        Deliver();
        ASSERT_EQ(Social("SOCIAL_GetStatus"), "FB_STATE_CREATED_OPEN");
    }

    // The text of the one social event of this kind delivered after the running threads end.
    static std::string FetchResult(const char* name, const char* kind, int32_t* length = nullptr) {
        EXPECT_EQ(Social(name), "OK");
        EXPECT_TRUE(PlatformTest_WaitForThreads());
        for (const SeenEvent& e : Deliver()) {
            if (e.kind != kind) continue;
            if (length) *length = e.length;
            return e.text;
        }
        ADD_FAILURE() << "no " << kind << " event";
        return "";
    }
};

}  // namespace zntest
