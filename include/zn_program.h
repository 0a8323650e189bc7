/* Zanth public headers: the program table, its parameter block and the library exports.
 *
 * A program library fills a znProgram (identity, parameters, five callbacks) and hands it to
 * the engine through one of two exports; the engine checks interface_version against
 * ZN_INTERFACE_VERSION before it calls anything. Depends on zn_event.h for the Event callback.
 */
#ifndef ZN_PROGRAM_H
#define ZN_PROGRAM_H

#include "zn_base.h"
#include "zn_event.h"

ZN_EXTERN_C_BEGIN

/* The interface version a program is built against; any other value is refused. */
#define ZN_INTERFACE_VERSION 1244

typedef struct znInterface znInterface;

/* The parameter block. The program sets its wishes before it returns the table; from then on
 * the engine reads and writes the program's own block, so the program sees the engine's
 * state here (fields marked "engine"). */
typedef struct znParameters {
    int32_t width; /* wanted, then actual screen width in pixels */
    int32_t height;
    uint8_t windowed;              /* 1 windowed, 0 fullscreen */
    uint8_t no_sound;              /* 1 runs without sound */
    uint8_t single_instance;       /* 1 asks for one running instance */
    uint8_t multi_touch;           /* lets the window take raw mouse input */
    int32_t frame_time_ms;         /* minimum frame time; the engine writes 8 at binding */
    uint8_t console_open;          /* engine: 1 while the developer console is open */
    uint8_t renderer_ready;        /* engine: 1 once the renderer has started */
    uint8_t developer_mode;        /* engine: developer mode of developer.xml */
    uint8_t reserved_byte;         /* the engine neither reads nor writes it */
    char* command_line;            /* engine: its copy of the process command line */
    const char* locale;            /* engine: the configured locale text */
    uint8_t quitting;              /* engine: 1 once Quit was called */
    uint8_t ref_counted_resources; /* 1: released resources hibernate at count 0 */
    int32_t reference_width;       /* the program's design size, for autoscaling */
    int32_t reference_height;
    uint8_t reserved[64]; /* kept zero; the engine neither reads nor writes them */
} znParameters;

/* Program callbacks. */
typedef bool (*znInitCallback)(void);            /* once, on the first frame; must be set */
typedef void (*znExitCallback)(void);            /* at shutdown when Init was called; may be null */
typedef void (*znUpdateCallback)(float seconds); /* once a frame; must be set */
typedef void (*znRenderCallback)(float seconds); /* once per eye pass; must be set */
typedef int (*znEventCallback)(znEvent event);   /* may be null; the answer depends on the type */

/* The program table. */
typedef struct znProgram {
    uint32_t interface_version; /* ZN_INTERFACE_VERSION */
    char id[32];                /* program identifier; names the single-instance lock */
    char title[128];            /* window title, message-box caption, user folder name */
    char version[16];           /* e.g. "1.0.0" */
    char developer_name[64];    /* user folder name */
    znInterface* engine;        /* written by the engine after the version check */
    znParameters parameters;
    znInitCallback Init;
    znExitCallback Exit;
    znUpdateCallback Update;
    znRenderCallback Render;
    znEventCallback Event;
} znProgram;

/* Exports of a program library, looked up by name. The engine prefers the first: it passes
 * its own zeroed table and ZN_INTERFACE_VERSION, the library fills it and answers true. The
 * older second export returns a table of the library's own, or null. */
typedef bool (*znGetProgramInterfaceFunction)(znProgram* program, int version);
typedef znProgram* (*znGetInterfaceFunction)(void);
#define ZN_GET_PROGRAM_INTERFACE_NAME "ZN_GetProgramInterface"
#define ZN_GET_INTERFACE_NAME "ZN_GetInterface"

/* A program library defines one of these, with ZN_PROGRAM_EXPORT in front of the definition
 * too. The declarations keep a definition with another signature from compiling. */
ZN_PROGRAM_EXPORT bool ZN_GetProgramInterface(znProgram* program, int version);
ZN_PROGRAM_EXPORT znProgram* ZN_GetInterface(void);

#if ZN_POINTER_BITS == 32
ZN_STATIC_ASSERT(sizeof(znParameters) == 104, "znParameters is 104 bytes");
ZN_STATIC_ASSERT(
    offsetof(znParameters, width) == 0x00 && offsetof(znParameters, height) == 0x04 &&
        offsetof(znParameters, windowed) == 0x08 && offsetof(znParameters, no_sound) == 0x09 &&
        offsetof(znParameters, single_instance) == 0x0a && offsetof(znParameters, multi_touch) == 0x0b &&
        offsetof(znParameters, frame_time_ms) == 0x0c && offsetof(znParameters, console_open) == 0x10 &&
        offsetof(znParameters, renderer_ready) == 0x11 && offsetof(znParameters, developer_mode) == 0x12 &&
        offsetof(znParameters, reserved_byte) == 0x13 && offsetof(znParameters, command_line) == 0x14 &&
        offsetof(znParameters, locale) == 0x18 && offsetof(znParameters, quitting) == 0x1c &&
        offsetof(znParameters, ref_counted_resources) == 0x1d &&
        offsetof(znParameters, reference_width) == 0x20 && offsetof(znParameters, reference_height) == 0x24 &&
        offsetof(znParameters, reserved) == 0x28,
    "znParameters layout");
ZN_STATIC_ASSERT(sizeof(znProgram) == 372, "znProgram is 372 bytes");
ZN_STATIC_ASSERT(offsetof(znProgram, id) == 0x004 && offsetof(znProgram, title) == 0x024 &&
                     offsetof(znProgram, version) == 0x0a4 && offsetof(znProgram, developer_name) == 0x0b4 &&
                     offsetof(znProgram, engine) == 0x0f4 && offsetof(znProgram, parameters) == 0x0f8 &&
                     offsetof(znProgram, Init) == 0x160 && offsetof(znProgram, Exit) == 0x164 &&
                     offsetof(znProgram, Update) == 0x168 && offsetof(znProgram, Render) == 0x16c &&
                     offsetof(znProgram, Event) == 0x170,
                 "znProgram layout");
#else
ZN_STATIC_ASSERT(sizeof(znParameters) == 120, "znParameters is 120 bytes on 64-bit");
ZN_STATIC_ASSERT(offsetof(znParameters, frame_time_ms) == 12 && offsetof(znParameters, reserved_byte) == 19 &&
                     offsetof(znParameters, command_line) == 24 && offsetof(znParameters, locale) == 32 &&
                     offsetof(znParameters, quitting) == 40 &&
                     offsetof(znParameters, ref_counted_resources) == 41 &&
                     offsetof(znParameters, reference_width) == 44 &&
                     offsetof(znParameters, reference_height) == 48 && offsetof(znParameters, reserved) == 52,
                 "znParameters layout on 64-bit");
ZN_STATIC_ASSERT(sizeof(znProgram) == 416, "znProgram is 416 bytes on 64-bit");
ZN_STATIC_ASSERT(offsetof(znProgram, developer_name) == 180 && offsetof(znProgram, engine) == 248 &&
                     offsetof(znProgram, parameters) == 256 && offsetof(znProgram, Init) == 376 &&
                     offsetof(znProgram, Exit) == 384 && offsetof(znProgram, Update) == 392 &&
                     offsetof(znProgram, Render) == 400 && offsetof(znProgram, Event) == 408,
                 "znProgram layout on 64-bit");
#endif

ZN_EXTERN_C_END

#endif /* ZN_PROGRAM_H */
