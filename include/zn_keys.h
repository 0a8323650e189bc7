/* Zanth public headers: the key-code space and the key-state words.
 *
 * Every input (keyboard, mouse, raw mice, gamepads, device sensors) has one code in 0..2047.
 * For each code the engine keeps a 32-bit state word (GetKey/SetKey) and a float analog value
 * (GetAnalog/SetAnalog). Codes outside the table read as 0 and ignore writes.
 */
#ifndef ZN_KEYS_H
#define ZN_KEYS_H

#include "zn_base.h"

/* Number of codes in the key-state and analog tables. */
#define ZN_KEY_TABLE_SIZE 2048

/* Key-state words of keys and buttons:
 *   0  up, not pressed;
 *   1  a pulled gamepad trigger, or a connected pad (800 + 64 n);
 *   2  down, and the press has already been read;
 *   3  down, and pressed since the program last read it (bit 0 "hit", bit 1 "down").
 * GetKey clears the hit bit of a key or button below 800 when it reads it, so a press reads 3
 * once and 2 while held. Value words (MOUSE_X, MOUSE_Y, MOUSE_Z, MOUSE_WHEEL and each raw
 * mouse's MOTION_X/Y and POINTER_X/Y) and every code from 800 on are never changed by reading.
 * A disconnected pad keeps its last codes; only CONNECTED drops to 0. */
enum {
    ZN_KEYSTATE_UP = 0,
    ZN_KEYSTATE_HIT = 1,    /* alone: a pulled gamepad trigger, or a connected pad */
    ZN_KEYSTATE_DOWN = 2,   /* held, hit already read */
    ZN_KEYSTATE_PRESSED = 3 /* down and not yet read */
};

/* Keyboard keys 1..255 are Windows virtual-key codes; letters and digits are their
 * upper-case ASCII codes. The names are those of the key-name table. */
enum {
    ZN_KEY_BACK = 8,
    ZN_KEY_BACKSPACE = 8,
    ZN_KEY_TAB = 9,
    ZN_KEY_CLEAR = 12,
    ZN_KEY_RETURN = 13,
    ZN_KEY_SHIFT = 16,
    ZN_KEY_CONTROL = 17,
    ZN_KEY_ALT = 18,
    ZN_KEY_ESCAPE = 27,
    ZN_KEY_SPACE = 32,
    ZN_KEY_PAGEUP = 33,
    ZN_KEY_PAGEDOWN = 34,
    ZN_KEY_END = 35,
    ZN_KEY_HOME = 36,
    ZN_KEY_LEFT = 37,
    ZN_KEY_UP = 38,
    ZN_KEY_RIGHT = 39,
    ZN_KEY_DOWN = 40,
    ZN_KEY_SELECT = 41,
    ZN_KEY_INSERT = 45,
    ZN_KEY_DELETE = 46,
    ZN_KEY_HELP = 47,
    ZN_KEY_0 = 48,
    ZN_KEY_1,
    ZN_KEY_2,
    ZN_KEY_3,
    ZN_KEY_4,
    ZN_KEY_5,
    ZN_KEY_6,
    ZN_KEY_7,
    ZN_KEY_8,
    ZN_KEY_9,
    ZN_KEY_A = 65,
    ZN_KEY_B,
    ZN_KEY_C,
    ZN_KEY_D,
    ZN_KEY_E,
    ZN_KEY_F,
    ZN_KEY_G,
    ZN_KEY_H,
    ZN_KEY_I,
    ZN_KEY_J,
    ZN_KEY_K,
    ZN_KEY_L,
    ZN_KEY_M,
    ZN_KEY_N,
    ZN_KEY_O,
    ZN_KEY_P,
    ZN_KEY_Q,
    ZN_KEY_R,
    ZN_KEY_S,
    ZN_KEY_T,
    ZN_KEY_U,
    ZN_KEY_V,
    ZN_KEY_W,
    ZN_KEY_X,
    ZN_KEY_Y,
    ZN_KEY_Z,
    ZN_KEY_NUMPAD0 = 96,
    ZN_KEY_NUMPAD1,
    ZN_KEY_NUMPAD2,
    ZN_KEY_NUMPAD3,
    ZN_KEY_NUMPAD4,
    ZN_KEY_NUMPAD5,
    ZN_KEY_NUMPAD6,
    ZN_KEY_NUMPAD7,
    ZN_KEY_NUMPAD8,
    ZN_KEY_NUMPAD9,
    ZN_KEY_MULTIPLY = 106,
    ZN_KEY_ADD = 107,
    ZN_KEY_SEPARATOR = 108,
    ZN_KEY_SUBTRACT = 109,
    ZN_KEY_DECIMAL = 110,
    ZN_KEY_DIVIDE = 111,
    ZN_KEY_MENU = 300
};

/* The system mouse. X and Y hold the pointer in whole pixels of program coordinates (state
 * word) and as floats (analog); WHEEL accumulates the signed wheel delta, 120 per notch. */
enum {
    ZN_MOUSE_X = 504,
    ZN_MOUSE_Y = 505,
    ZN_MOUSE_Z = 506,
    ZN_MOUSE_WHEEL = 507,
    ZN_MOUSE_BUTTON_0 = 510,
    ZN_MOUSE_BUTTON_1,
    ZN_MOUSE_BUTTON_2,
    ZN_MOUSE_BUTTON_3,
    ZN_MOUSE_BUTTON_4,
    ZN_MOUSE_BUTTON_5,
    ZN_MOUSE_BUTTON_6,
    ZN_MOUSE_BUTTON_7,
    ZN_MOUSE_BUTTON_LEFT = 510,
    ZN_MOUSE_BUTTON_RIGHT = 511,
    ZN_MOUSE_BUTTON_MIDDLE = 512
};

/* Raw mice 1..10 (registered for raw input) each own a block of 20 codes:
 * ZN_RAW_MOUSE(m, control) with m = 1..10 and one of the controls below. */
#define ZN_RAW_MOUSE_FIRST 540
#define ZN_RAW_MOUSE_STRIDE 20
#define ZN_RAW_MOUSE_COUNT 10
#define ZN_RAW_MOUSE(m, control) (ZN_RAW_MOUSE_FIRST + ZN_RAW_MOUSE_STRIDE * ((m)-1) + (control))
enum {
    ZN_RAW_MOUSE_MOTION_X = 0, /* last raw motion in counts */
    ZN_RAW_MOUSE_MOTION_Y = 1,
    ZN_RAW_MOUSE_POINTER_X = 4, /* pointer in pixels, clamped to the screen */
    ZN_RAW_MOUSE_POINTER_Y = 5,
    ZN_RAW_MOUSE_BUTTON_1 = 10, /* left */
    ZN_RAW_MOUSE_BUTTON_2 = 11, /* right */
    ZN_RAW_MOUSE_BUTTON_3 = 12, /* middle */
    ZN_RAW_MOUSE_BUTTON_4 = 13,
    ZN_RAW_MOUSE_BUTTON_5 = 14,
    ZN_RAW_MOUSE_REPORTED = 18 /* 3 once the mouse has reported at least once */
};

/* Gamepads 0..3: ZN_GAMEPAD(n, control) = 800 + 64 n + the control's offset. CONNECTED and
 * the triggers read 1 while on; buttons, sticks and the d-pad use 3 and 0. The analog values
 * hold the trigger and stick positions; the program writes VIBRATION_* in 0..1. */
#define ZN_GAMEPAD_FIRST 800
#define ZN_GAMEPAD_STRIDE 64
#define ZN_GAMEPAD_COUNT 4
#define ZN_GAMEPAD(n, control) (ZN_GAMEPAD_FIRST + ZN_GAMEPAD_STRIDE * (n) + (control))
enum {
    ZN_GAMEPAD_CONNECTED = 0,
    ZN_GAMEPAD_LEFT_TRIGGER = 1,
    ZN_GAMEPAD_RIGHT_TRIGGER = 2,
    ZN_GAMEPAD_LEFT_THUMB_X = 4,
    ZN_GAMEPAD_LEFT_THUMB_Y = 5,
    ZN_GAMEPAD_RIGHT_THUMB_X = 6,
    ZN_GAMEPAD_RIGHT_THUMB_Y = 7,
    ZN_GAMEPAD_DPAD_UP = 10,
    ZN_GAMEPAD_DPAD_DOWN = 11,
    ZN_GAMEPAD_DPAD_LEFT = 12,
    ZN_GAMEPAD_DPAD_RIGHT = 13,
    ZN_GAMEPAD_BUTTON_START = 20,
    ZN_GAMEPAD_BUTTON_BACK = 21,
    ZN_GAMEPAD_BUTTON_LEFT_THUMB = 22,
    ZN_GAMEPAD_BUTTON_RIGHT_THUMB = 23,
    ZN_GAMEPAD_BUTTON_LEFT_SHOULDER = 24,
    ZN_GAMEPAD_BUTTON_RIGHT_SHOULDER = 25,
    ZN_GAMEPAD_BUTTON_A = 26,
    ZN_GAMEPAD_BUTTON_B = 27,
    ZN_GAMEPAD_BUTTON_X = 28,
    ZN_GAMEPAD_BUTTON_Y = 29,
    ZN_GAMEPAD_VIBRATION_LEFT = 40, /* left motor speed */
    ZN_GAMEPAD_VIBRATION_RIGHT = 41 /* right motor speed */
};

/* Device sensors and buttons; nothing writes them on this platform. */
enum {
    ZN_ACCELEROMETER_X = 1610,
    ZN_ACCELEROMETER_Y = 1611,
    ZN_ACCELEROMETER_Z = 1612,
    ZN_VOLUME_UP = 1632,
    ZN_VOLUME_DOWN = 1633
};

/* Memory-use estimates in bytes, written in developer mode. */
enum {
    ZN_MEMORY_SYSTEM = 2001,   /* pixels of bitmaps and font atlases */
    ZN_MEMORY_GPU = 2002,      /* textures on the GPU */
    ZN_MEMORY_GPU_NPOT = 2003, /* the same without power-of-two rounding */
    ZN_MEMORY_SOUND = 2004,    /* sound samples, not counting music */
    ZN_MEMORY_TOTAL = 2005     /* SYSTEM + GPU + SOUND */
};

#endif /* ZN_KEYS_H */
