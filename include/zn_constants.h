/* Zanth public headers: named values that the engine table passes as plain numbers.
 *
 * Every value here is fixed by the engine's interface contract; the table entries take and
 * return the numbers, so these names are for readability only. Key codes and event types
 * have headers of their own (zn_keys.h, zn_event.h).
 */
#ifndef ZN_CONSTANTS_H
#define ZN_CONSTANTS_H

#include "zn_base.h"

/* Log levels: LogEx's level, and logging_verbose_level of developer.xml. A level outside
 * 0..7 is counted as an error; 4..7 are unnamed and shown like INFO. */
enum { ZN_LOG_INFO = 0, ZN_LOG_WARNING = 1, ZN_LOG_ERROR = 2, ZN_LOG_SYSTEM = 3 };

/* Popup kinds (Popup's first argument; the same numbers as the log levels). Warnings and
 * errors show OK and Cancel, questions Yes, No and Cancel; any other kind a plain OK box.
 * Cancel ends the process. */
enum { ZN_POPUP_NOTICE = 0, ZN_POPUP_WARNING = 1, ZN_POPUP_ERROR = 2, ZN_POPUP_QUESTION = 3 };

/* Popup answers. */
enum {
    ZN_POPUP_NOT_SHOWN = 0, /* filtered: not developer mode, or below the log threshold */
    ZN_POPUP_SHOWN = 1,     /* shown without a choice, repeated text, or handed to a thread */
    ZN_POPUP_OK = 4,        /* also the answer off the main thread, where the box is queued */
    ZN_POPUP_YES = 5,
    ZN_POPUP_NO = 6
};

/* Roots of GetPath and GetPathEx. */
enum {
    ZN_ROOT_USER = 0, /* "user://" */
    ZN_ROOT_RES = 1,  /* "res://" */
    ZN_ROOT_LOGS = 2, /* "logs://" */
    ZN_ROOT_CACHE = 3 /* "cache://" */
};

/* Seek origins of SeekFile and FSeek. */
enum {
    ZN_SEEK_SET = 0, /* from the start */
    ZN_SEEK_CUR = 1, /* from the current position */
    ZN_SEEK_END = 2  /* from the end */
};

/* Cache modes of bitmaps and sounds (bits 2 and 4 combine). */
enum {
    ZN_CACHE_NOTHING = 0,           /* nothing kept; the record and its name stay */
    ZN_CACHE_PIXELS = 2,            /* keep the decoded pixels in memory */
    ZN_CACHE_LOADED = 4,            /* keep the GPU texture (sounds: the loaded sample); the default */
    ZN_CACHE_PIXELS_AND_LOADED = 6, /* both; the mode of created bitmaps */
    ZN_CACHE_FIND_ONLY = 16         /* LoadBitmap, GetBitmapEx, GetSoundEx: look up only, null if absent */
};

/* Pack modes of bitmaps: how the border is filled when a bitmap is laid into a texture. */
enum {
    ZN_PAD_EXPAND = 0,
    ZN_PAD_TRANSPARENT = 2, /* the default for bitmaps loaded by name */
    ZN_NO_PADDING = 3
};

/* znBitmap.flags bits. */
enum {
    ZN_BITMAP_HAS_ALPHA = 1,
    ZN_BITMAP_RELOADABLE = 2, /* loaded from a name: can be freed and loaded again */
    ZN_BITMAP_RENDER_TARGET = 4,
    ZN_BITMAP_TAKEN_BY_GET = 8 /* GetBitmap's one extra reference has been taken */
};

/* znBitmap.state: load states. A failed load also ends in DONE. */
enum { ZN_BITMAP_RELEASED = 0, ZN_BITMAP_NOT_LOADED = 1, ZN_BITMAP_LOADING = 2, ZN_BITMAP_DONE = 3 };

/* znFont.flags and znSound.flags bit 0: the one reference of GetFont / GetSoundEx is taken. */
enum { ZN_FONT_TAKEN_BY_GETFONT = 1 };
enum { ZN_SOUND_TAKEN_BY_GET = 1 };

/* HTTP request methods (HTTPRequest, HTTPRequestRaw). */
enum { ZN_HTTP_POST = 1, ZN_HTTP_GET = 2, ZN_HTTP_HEAD = 3, ZN_HTTP_PUT = 4, ZN_HTTP_DELETE = 5 };

/* HTTP request results. */
enum {
    ZN_HTTP_OK = 200,            /* status 200, body received */
    ZN_HTTP_BAD_URL = -1,        /* null URL, or not "http://" */
    ZN_HTTP_NO_SOCKET = -2,      /* the socket could not be created */
    ZN_HTTP_NOT_OK = -3,         /* not 200 and no redirect followed; response holds the header */
    ZN_HTTP_CANCELLED = -4,      /* the cancel word held 1, or the engine is quitting */
    ZN_HTTP_UNKNOWN_HOST = -5,   /* the host name could not be resolved */
    ZN_HTTP_NO_CONNECTION = -6,  /* the connection could not be made */
    ZN_HTTP_BAD_METHOD = -7,     /* method outside 1..5 */
    ZN_HTTP_LENGTH_MISMATCH = -8 /* the body's length differs from Content-Length */
};

/* Texture filters (SetTextureFilter). */
enum { ZN_FILTER_POINT = 0, ZN_FILTER_LINEAR = 1 };

/* Blend modes (SetBlendMode); src and dst are colours, a the source alpha. */
enum {
    ZN_BLEND_ALPHA = 0,       /* src * a + dst * (1 - a) */
    ZN_BLEND_ADD = 1,         /* src * a + dst */
    ZN_BLEND_NONE = 2,        /* blending off: src */
    ZN_BLEND_MULTIPLY = 3,    /* src * dst + dst * (1 - a) */
    ZN_BLEND_MULTIPLY_ADD = 4 /* src * dst + dst * a */
};

/* Text alignment flags (SetTextAlignment). Bottom wins over vertical centring, right over
 * horizontal centring; 0 is left and top. */
enum {
    ZN_ALIGN_LEFT = 0,
    ZN_ALIGN_TOP = 0,
    ZN_ALIGN_RIGHT = 1,  /* lines end at x */
    ZN_ALIGN_BOTTOM = 2, /* the text block ends at y */
    ZN_ALIGN_VCENTER = 4,
    ZN_ALIGN_HCENTER = 8,
    ZN_ALIGN_CENTER = ZN_ALIGN_HCENTER | ZN_ALIGN_VCENTER
};

/* Render-state codes: SetRenderStateb takes DEPTH_TEST and DEPTH_WRITE, SetRenderStatei takes
 * CULL_MODE; SetRenderStatef accepts none. */
enum { ZN_RENDERSTATE_DEPTH_TEST = 10, ZN_RENDERSTATE_DEPTH_WRITE = 11, ZN_RENDERSTATE_CULL_MODE = 12 };

/* Values of ZN_RENDERSTATE_CULL_MODE. */
enum {
    ZN_CULL_NONE = 0,
    ZN_CULL_CW = 1, /* clockwise */
    ZN_CULL_CCW = 2 /* counter-clockwise */
};

#endif /* ZN_CONSTANTS_H */
