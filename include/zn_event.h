/* Zanth public headers: program events.
 *
 * A znEvent reaches the program's Event callback by value: a type code followed by one named
 * payload. Read and write payloads by field name only; bytes a type does not name carry no
 * meaning. 32 bytes on 32-bit builds; 40 on 64-bit, where the payload starts at +8.
 */
#ifndef ZN_EVENT_H
#define ZN_EVENT_H

#include "zn_base.h"
#include "zn_records.h"

typedef struct znInterface znInterface;

/* Event types, with the payload member each one uses. */
enum {
    ZN_EVENT_CHARACTER = 1,           /* ch: a typed character */
    ZN_EVENT_POINTER_MOVE = 2,        /* pointer */
    ZN_EVENT_MOUSE_WHEEL = 4,         /* pointer, with wheel */
    ZN_EVENT_POINTER_UP = 5,          /* pointer, with button */
    ZN_EVENT_POINTER_DOWN = 6,        /* pointer, with button */
    ZN_EVENT_CONSOLE_COMMAND = 7,     /* console: a line typed in the developer console */
    ZN_EVENT_KEY_DOWN = 8,            /* key: key or pad button pressed */
    ZN_EVENT_KEY_UP = 9,              /* key: key or pad button released */
    ZN_EVENT_ACTIVATION = 10,         /* activation */
    ZN_EVENT_REINITIALIZE = 11,       /* reinit: video re-initialisation, before and after */
    ZN_EVENT_DISPLAY_CHANGED = 12,    /* display */
    ZN_EVENT_CLOSE = 13,              /* no payload; answer ZN_EVENT_REFUSE_CLOSE to stay open */
    ZN_EVENT_RENDER_TARGET_LOST = 17, /* render_target: its content must be drawn again */
    ZN_EVENT_PARAMETER_CHECK = 18,    /* parameter_check: once, before the video mode is set */
    ZN_EVENT_SOCIAL = 36,             /* social: a social-network result */
    ZN_EVENT_MESSAGE = 63             /* message: a named message */
};

/* The Event answer to ZN_EVENT_CLOSE that keeps the window open. */
enum { ZN_EVENT_REFUSE_CLOSE = 2 };

/* Names carried by ZN_EVENT_MESSAGE. A non-zero answer to RESOLUTION_CHANGE tells the
 * renderer that the program changed its parameters. */
#define ZN_MESSAGE_FILE_DRAGGED "FILE_DRAGGED"
#define ZN_MESSAGE_RESOLUTION_CHANGE "RESOLUTION_CHANGE"
#define ZN_MESSAGE_SEND_OK "SEND_OK"

typedef struct znEventCharacter {
    uint8_t character; /* the low byte of the window's character message */
} znEventCharacter;

/* Positions are in program coordinates. */
typedef struct znEventPointer {
    int8_t index; /* pointer index; 0 for the mouse, 1.. for raw mice */
    int32_t x;
    int32_t y;
    int16_t button; /* ZN_MOUSE_BUTTON_LEFT, _RIGHT, _MIDDLE ... */
    int16_t wheel;  /* ZN_EVENT_MOUSE_WHEEL: signed delta, 120 per notch */
    int32_t prev_x; /* this pointer's previous position */
    int32_t prev_y;
    uint8_t zero; /* always 0 */
} znEventPointer;

typedef struct znEventConsole {
    char* command; /* owned by the engine; valid during the call */
} znEventConsole;

typedef struct znEventKey {
    int32_t code; /* key code (zn_keys.h) */
} znEventKey;

typedef struct znEventActivation {
    uint8_t lost; /* 1 when the window lost activation, 0 when it got it */
} znEventActivation;

typedef struct znEventReinit {
    uint8_t after; /* 0 before the change, 1 after it */
} znEventReinit;

typedef struct znEventDisplay {
    uint16_t width; /* new size */
    uint16_t height;
} znEventDisplay;

typedef struct znEventRenderTarget {
    znBitmap* bitmap;
} znEventRenderTarget;

typedef struct znEventParameterCheck {
    znInterface* engine;
} znEventParameterCheck;

/* Texts owned by the event; the engine frees them after dispatch. */
typedef struct znEventSocial {
    char* network;
    char* result_kind;
    char* result_text;
    int32_t length; /* result_text's length for JSON results */
} znEventSocial;

/* FILE_DRAGGED: path and position ("%d,%d"); RESOLUTION_CHANGE: engine; SEND_OK: name only. */
typedef struct znEventMessage {
    const char* name;
    char* path;
    char* position;
    znInterface* engine;
} znEventMessage;

typedef struct znEvent {
    uint32_t type; /* ZN_EVENT_* */
    union {
        znEventCharacter ch;
        znEventPointer pointer;
        znEventConsole console;
        znEventKey key;
        znEventActivation activation;
        znEventReinit reinit;
        znEventDisplay display;
        znEventRenderTarget render_target;
        znEventParameterCheck parameter_check;
        znEventSocial social;
        znEventMessage message;
    };
} znEvent;

/* Layout checks; the helper macros are private to this header. */
#define ZN_EVENT_FIELD_OFFSET(member, type, field) (offsetof(znEvent, member) + offsetof(type, field))

#if ZN_POINTER_BITS == 32
ZN_STATIC_ASSERT(sizeof(znEvent) == 32, "znEvent is 32 bytes");
#define ZN_EVENT_PAYLOAD 4
#else
ZN_STATIC_ASSERT(sizeof(znEvent) == 40, "znEvent is 40 bytes on 64-bit");
#define ZN_EVENT_PAYLOAD 8
#endif
/* Every payload begins right after the type (at +4, or +8 where pointers are 8 bytes). */
ZN_STATIC_ASSERT(
    offsetof(znEvent, ch) == ZN_EVENT_PAYLOAD && offsetof(znEvent, pointer) == ZN_EVENT_PAYLOAD &&
        offsetof(znEvent, console) == ZN_EVENT_PAYLOAD && offsetof(znEvent, key) == ZN_EVENT_PAYLOAD &&
        offsetof(znEvent, activation) == ZN_EVENT_PAYLOAD && offsetof(znEvent, reinit) == ZN_EVENT_PAYLOAD &&
        offsetof(znEvent, display) == ZN_EVENT_PAYLOAD &&
        offsetof(znEvent, render_target) == ZN_EVENT_PAYLOAD &&
        offsetof(znEvent, parameter_check) == ZN_EVENT_PAYLOAD &&
        offsetof(znEvent, social) == ZN_EVENT_PAYLOAD && offsetof(znEvent, message) == ZN_EVENT_PAYLOAD,
    "znEvent payloads start after the type");
/* The pointer payload keeps the same shape on both widths. */
ZN_STATIC_ASSERT(ZN_EVENT_FIELD_OFFSET(pointer, znEventPointer, x) == ZN_EVENT_PAYLOAD + 4 &&
                     ZN_EVENT_FIELD_OFFSET(pointer, znEventPointer, y) == ZN_EVENT_PAYLOAD + 8 &&
                     ZN_EVENT_FIELD_OFFSET(pointer, znEventPointer, button) == ZN_EVENT_PAYLOAD + 12 &&
                     ZN_EVENT_FIELD_OFFSET(pointer, znEventPointer, wheel) == ZN_EVENT_PAYLOAD + 14 &&
                     ZN_EVENT_FIELD_OFFSET(pointer, znEventPointer, prev_x) == ZN_EVENT_PAYLOAD + 16 &&
                     ZN_EVENT_FIELD_OFFSET(pointer, znEventPointer, prev_y) == ZN_EVENT_PAYLOAD + 20 &&
                     ZN_EVENT_FIELD_OFFSET(pointer, znEventPointer, zero) == ZN_EVENT_PAYLOAD + 24,
                 "znEvent pointer payload layout");
ZN_STATIC_ASSERT(ZN_EVENT_FIELD_OFFSET(display, znEventDisplay, height) == ZN_EVENT_PAYLOAD + 2,
                 "znEvent display payload layout");
/* Pointer-sized fields follow one another. */
ZN_STATIC_ASSERT(
    ZN_EVENT_FIELD_OFFSET(social, znEventSocial, result_kind) == ZN_EVENT_PAYLOAD + sizeof(void*) &&
        ZN_EVENT_FIELD_OFFSET(social, znEventSocial, result_text) == ZN_EVENT_PAYLOAD + 2 * sizeof(void*) &&
        ZN_EVENT_FIELD_OFFSET(social, znEventSocial, length) == ZN_EVENT_PAYLOAD + 3 * sizeof(void*),
    "znEvent social payload layout");
ZN_STATIC_ASSERT(ZN_EVENT_FIELD_OFFSET(message, znEventMessage, path) == ZN_EVENT_PAYLOAD + sizeof(void*) &&
                     ZN_EVENT_FIELD_OFFSET(message, znEventMessage, position) ==
                         ZN_EVENT_PAYLOAD + 2 * sizeof(void*) &&
                     ZN_EVENT_FIELD_OFFSET(message, znEventMessage, engine) ==
                         ZN_EVENT_PAYLOAD + 3 * sizeof(void*),
                 "znEvent message payload layout");
#undef ZN_EVENT_FIELD_OFFSET
#undef ZN_EVENT_PAYLOAD

#endif /* ZN_EVENT_H */
