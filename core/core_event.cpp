// Program events: queue, dispatch, console routing and pointer mapping.
#include "core/core_event.h"

#include <cmath>
#include <cstdlib>

#include "core/core_console.h"
#include "core/core_math.h"
#include "core/core_state.h"
#include "core/core_thread.h"
#include "render/render.h"

namespace {

// Only user input is offered to the console (the console key among it), so activation,
// display changes and named messages still reach the program while the console is open.
bool IsConsoleInput(uint32_t type) {
    switch (type) {
        case ZN_EVENT_CHARACTER:
        case ZN_EVENT_POINTER_MOVE:
        case ZN_EVENT_MOUSE_WHEEL:
        case ZN_EVENT_POINTER_UP:
        case ZN_EVENT_POINTER_DOWN:
        case ZN_EVENT_KEY_DOWN:
        case ZN_EVENT_KEY_UP:
            return true;
        default:
            return false;
    }
}

znArray<znEvent>& DispatchArray() {
    // Created once and never deleted; with auto_shrink off, its storage is kept between frames.
    static znArray<znEvent>* array = [] {
        auto* a = new znArray<znEvent>();
        a->auto_shrink = false;
        return a;
    }();
    return *array;
}

void QueueOrDispatch(const znEvent* event) {
    // Before the core has started event_queueing is off, so events reach dispatch at once.
    if (zn_core.event_queueing)
        ZNI_PostEvent(event);
    else
        ZNI_DispatchEvent(event);
}

// Program coordinates are truncated toward zero at each step.
int32_t Truncate(float v) {
    return ZNI_FloatToInt(v);
}  // defined for NaN and overflow too

}  // namespace

void ZNI_PostEvent(const znEvent* event) {
    ZNI_ScopedLock queue(ZN_LOCK_RESOURCE_QUEUE);
    // The event is copied by value, together with the social texts it owns; these are freed after
    // dispatch.
    zn_core.event_queue.Append(*event);
}

void ZNI_DispatchEvents() {
    znArray<znEvent>& dispatch = DispatchArray();
    {
        ZNI_ScopedLock queue(ZN_LOCK_RESOURCE_QUEUE);
        // Copied and emptied under the lock so posting threads wait only for the copy; events
        // posted during dispatch wait for the next frame.
        dispatch = zn_core.event_queue;
        zn_core.event_queue.count = 0;
    }

    for (int32_t i = 0; i < dispatch.count; ++i) {
        ZNI_DispatchEvent(&dispatch.data[i]);
        // Social texts are freed right after dispatch, so the program must not keep them.
        ZNI_FreeEventData(&dispatch.data[i]);
    }
    dispatch.count = 0;
}

int ZNI_DispatchEvent(const znEvent* event) {
    int answer = 0;
    // When the console takes the event, its answer is returned and the program never sees it.
    if (IsConsoleInput(event->type) && zn_console.FilterEvent(event, &answer)) return answer;
    znProgram* program = zn_core.program;
    // The program is told its render targets are lost before it gets the display change.
    if (event->type == ZN_EVENT_DISPLAY_CHANGED && program && program->Event)
        ZNI_SendRenderTargetsLost(program);
    // Until the core has started the program gets nothing and the answer is 0.
    if (program && program->Event && zn_core.core_started) return program->Event(*event);
    return 0;
}

void ZNI_FreeEventData(znEvent* event) {
    // Only social events own texts; the pointers are nulled so a second call frees nothing.
    if (event->type != ZN_EVENT_SOCIAL) return;
    std::free(event->social.network);
    std::free(event->social.result_kind);
    std::free(event->social.result_text);
    event->social.network = nullptr;
    event->social.result_kind = nullptr;
    event->social.result_text = nullptr;
}

// ------------------------------------------------------------------ pointer and key events

void ZNI_PostPointerEvent(znEvent* event) {
    znEventPointer& p = event->pointer;
    float x = (float)p.x;
    float y = (float)p.y;
    if (zn_core.autoscale) {
        // Subtracts the offset, then scales, truncating at each step: x 110 with offset 30 and
        // inverse scale 0.5 gives 40.
        x = (float)Truncate((float)Truncate(x - zn_core.offset_x) * zn_core.inverse_scale_x);
        y = (float)Truncate((float)Truncate(y - zn_core.offset_y) * zn_core.inverse_scale_y);
    }
    if (zn_core.overlay_zoom != 1.0f) {
        // The overlay zoom is undone the same way: x 40 with zoom offset 10 and zoom 2 gives 15.
        const float inverse = 1.0f / zn_core.overlay_zoom;
        x = (float)Truncate((x - (float)zn_core.zoom_offset_x) * inverse);
        y = (float)Truncate((y - (float)zn_core.zoom_offset_y) * inverse);
    }
    p.x = Truncate(x);
    p.y = Truncate(y);

    // Each pointer keeps its last position as two analog values.
    const int code_x = p.index == 0 ? ZN_MOUSE_X : ZN_RAW_MOUSE(p.index, ZN_RAW_MOUSE_POINTER_X);
    const int code_y = p.index == 0 ? ZN_MOUSE_Y : ZN_RAW_MOUSE(p.index, ZN_RAW_MOUSE_POINTER_Y);
    if (code_x >= 0 && code_y < ZN_KEY_TABLE_SIZE) {
        p.prev_x = Truncate(zn_core.analog_values[code_x]);
        p.prev_y = Truncate(zn_core.analog_values[code_y]);
        zn_core.analog_values[code_x] = (float)p.x;
        zn_core.analog_values[code_y] = (float)p.y;
    }
    if (p.index == 0) {
        // The primary pointer is also written into the key-state table, where the console's scroll
        // bar reads it; a button goes to 3 on down and 0 on up.
        zn_core.key_states[ZN_MOUSE_X] = (uint32_t)p.x;
        zn_core.key_states[ZN_MOUSE_Y] = (uint32_t)p.y;
        if (p.button >= 0 && p.button < ZN_KEY_TABLE_SIZE) {
            if (event->type == ZN_EVENT_POINTER_DOWN) zn_core.key_states[p.button] = 3;
            if (event->type == ZN_EVENT_POINTER_UP) zn_core.key_states[p.button] = 0;
        }
    }
    QueueOrDispatch(event);
}

void ZNI_PostPointerEventXY(int type, int16_t button, float x, float y) {
    znEvent event = {};
    event.type = (uint32_t)type;
    event.pointer.index = 0;
    event.pointer.x = Truncate(x);
    event.pointer.y = Truncate(y);
    event.pointer.button = button;
    event.pointer.zero = 0;
    ZNI_PostPointerEvent(&event);
}

void ZNI_PostWheelEvent(float x, float y, int16_t delta) {
    znEvent event = {};
    event.type = ZN_EVENT_MOUSE_WHEEL;
    event.pointer.x = Truncate(x);
    event.pointer.y = Truncate(y);
    event.pointer.wheel = delta;
    ZNI_PostPointerEvent(&event);
}

void ZNI_PostKeyEvent(int type, int code) {
    // Codes outside 1..table size are not recorded but are still sent; any type other than
    // key-down marks the key up.
    if (code >= 1 && code < ZN_KEY_TABLE_SIZE) zn_core.key_states[code] = type == ZN_EVENT_KEY_DOWN ? 3u : 0u;
    znEvent event = {};
    event.type = (uint32_t)type;
    event.key.code = code;
    QueueOrDispatch(&event);
}

// ------------------------------------------------------------------ immediate events

int ZNI_DispatchTypeEvent(int type) {
    znEvent event = {};
    event.type = (uint32_t)type;
    return ZNI_DispatchEvent(&event);
}

int ZNI_DispatchByteEvent(int type, uint8_t value) {
    znEvent event = {};
    event.type = (uint32_t)type;
    // Only these three types carry the byte; any other type is dispatched with an empty payload.
    switch (type) {
        case ZN_EVENT_CHARACTER:
            event.ch.character = value;
            break;
        case ZN_EVENT_ACTIVATION:
            event.activation.lost = value;
            break;
        case ZN_EVENT_REINITIALIZE:
            event.reinit.after = value;
            break;
        default:
            break;
    }
    return ZNI_DispatchEvent(&event);
}

int ZNI_DispatchDisplayChanged(int width, int height) {
    znEvent event = {};
    event.type = ZN_EVENT_DISPLAY_CHANGED;
    // Width and height are cut to 16 bits.
    event.display.width = (uint16_t)width;
    event.display.height = (uint16_t)height;
    return ZNI_DispatchEvent(&event);
}

int ZNI_DispatchNamedMessage(const char* name, char* path, char* position) {
    znEvent event = {};
    event.type = ZN_EVENT_MESSAGE;
    event.message.name = name;
    event.message.path = path;
    event.message.position = position;
    event.message.engine = nullptr;
    return ZNI_DispatchEvent(&event);
}
