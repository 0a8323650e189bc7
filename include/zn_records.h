/* Zanth public headers: the records the engine table hands to a program.
 *
 * Field order and names are part of the interface. On a 32-bit build the layouts are byte for
 * byte the original host's; on 64-bit each field keeps its place with natural alignment. Copy
 * records with sizeof and assignment only. Resource records (bitmaps, fonts, glyphs, sounds)
 * live in engine pools: a program reads them through its pointers and never frees them.
 */
#ifndef ZN_RECORDS_H
#define ZN_RECORDS_H

#include "zn_base.h"

/* Opaque records: only pointers cross the interface. */
typedef struct znMutex znMutex;
typedef struct znShader znShader;
typedef struct znFile znFile;

/* The vertex of every engine draw. colour holds one byte per channel: B, G, R, A in memory
 * for the Direct3D 8 renderer (alpha << 24 | red << 16 | green << 8 | blue), else R, G, B, A. */
typedef struct znVertex {
    float x;
    float y; /* grows downwards */
    float z; /* depth; the drawing entries write the current depth (default 0.5) */
    uint32_t colour;
    float u;
    float v;
} znVertex;

/* An open file, as OpenFile returns it. */
typedef struct znFileHandle {
    const char* name; /* the file's name, owned by the file */
    int32_t size;     /* size in bytes at open time */
    struct znFile* inner;
} znFileHandle;

/* Filled by FindFiles, freed by FreeFileList; the record itself belongs to the caller. */
typedef struct znFileList {
    char** items; /* owned texts */
    int32_t count;
} znFileList;

/* Byte buffer filled by the HTTP entries; create and free it with CreateBuffer/FreeBuffer.
 * While a body arrives another thread may watch size and total (the engine stores them
 * atomically; read them atomically too); data may move as the buffer grows and is valid only
 * after the request has returned. */
typedef struct znBuffer {
    char* data;       /* engine heap; freed by FreeBuffer */
    int32_t reserved; /* 0; the engine neither reads nor writes it */
    int32_t size;     /* valid bytes */
    int32_t total;    /* expected bytes while a body arrives, then equal to size */
} znBuffer;

/* GPU data of a bitmap, filled by the renderer's upload. */
typedef struct znBitmapHardwareData {
    uint8_t loaded; /* 1 when a texture exists */
    float u_min;    /* the bitmap's rectangle in the texture, 0..1 */
    float v_min;
    float u_max;
    float v_max;
    int32_t texture_width;
    int32_t texture_height;
    void* texture; /* renderer texture handle */
} znBitmapHardwareData;

/* A pooled bitmap. width and height are the drawing size; pixels are 4 bytes a pixel in the
 * renderer's pixel order, pixel_width x pixel_height, rows top to bottom, null when not kept. */
typedef struct znBitmap {
    char* name; /* null marks a free pool record; "" for an unnamed created bitmap */
    int16_t ref_count;
    int8_t cache_mode; /* ZN_CACHE_* */
    uint8_t locked;    /* pixel lock flag */
    char* file_name;   /* the file actually loaded, or null */
    int32_t width;
    int32_t height;
    uint8_t* pixels;
    int32_t pixel_width;
    int32_t pixel_height;
    uint8_t flags;            /* ZN_BITMAP_HAS_ALPHA ... */
    uint16_t state;           /* ZN_BITMAP_RELEASED ... ZN_BITMAP_DONE */
    uint16_t pack_mode;       /* ZN_PAD_EXPAND, ZN_PAD_TRANSPARENT, ZN_NO_PADDING */
    struct znBitmap* same_as; /* frame records: an earlier equal frame sharing GPU data */
    struct znBitmap* frames;  /* frames of a sequence, frame_count records */
    int32_t frame_count;
    struct znBitmap* atlas; /* one texture holding all frames */
    int32_t frame;          /* frame records: the frame's number */
    float frame_rate;       /* frames a second */
    znBitmapHardwareData hw;
} znBitmap;

/* One glyph of a font. */
typedef struct znGlyph {
    uint32_t code_point; /* UTF-8 fonts; 0 in 8-bit fonts, where the index is the byte */
    int16_t x_offset;    /* pen to the image's left edge */
    int16_t y_offset;    /* line top to the image's top edge */
    int16_t advance;     /* pen movement after the glyph */
    int8_t* kerning;     /* glyph_count entries: added before this glyph after glyph p; may be null */
    znBitmap bitmap;     /* the glyph image */
} znGlyph;

/* A pooled font. */
typedef struct znFont {
    char* name; /* null marks a free pool record */
    int16_t ref_count;
    uint8_t locked;
    uint8_t flags;       /* ZN_FONT_TAKEN_BY_GETFONT */
    uint8_t utf8;        /* 1: code points and UTF-8 text; 0: 8-bit font */
    int32_t baseline;    /* pixels from a line's top to its base line */
    int32_t height;      /* pixel size (line box); 0 for an empty font */
    int32_t line_height; /* pixels between successive lines */
    znGlyph* glyphs;
    int32_t glyph_count;
    znBitmap atlas; /* all glyph images; width 0 while no atlas was packed */
    float scale;    /* drawing scale */
} znFont;

/* A pooled sound. */
typedef struct znSound {
    char* name; /* without extension; null marks a free pool record */
    int16_t ref_count;
    uint8_t cache_mode;
    char* file_name; /* the file that loaded, when an extension was appended */
    uint8_t flags;   /* ZN_SOUND_TAKEN_BY_GET */
    float duration;  /* seconds; 0 for playlists */
    float volume_factor;
    float volume_variation;
    float pitch_factor;
    float pitch_variation;
    int32_t last_start_ms; /* engine time of the last voice start; 0 = never */
    int32_t sample_bytes;  /* PCM bytes of the loaded sample */
    void* sample;          /* sound implementation's sample handle */
} znSound;

/* The vertex is handed to the GPU unchanged: 24 bytes on every build. */
ZN_STATIC_ASSERT(sizeof(znVertex) == 24, "znVertex is 24 bytes");
ZN_STATIC_ASSERT(offsetof(znVertex, colour) == 12 && offsetof(znVertex, v) == 20, "znVertex layout");

#if ZN_POINTER_BITS == 32
ZN_STATIC_ASSERT(offsetof(znFileHandle, name) == 0 && offsetof(znFileHandle, size) == 4 &&
                     offsetof(znFileHandle, inner) == 8 && sizeof(znFileHandle) == 12,
                 "znFileHandle layout");
ZN_STATIC_ASSERT(offsetof(znFileList, items) == 0 && offsetof(znFileList, count) == 4 &&
                     sizeof(znFileList) == 8,
                 "znFileList layout");
ZN_STATIC_ASSERT(offsetof(znBuffer, data) == 0 && offsetof(znBuffer, reserved) == 4 &&
                     offsetof(znBuffer, size) == 8 && offsetof(znBuffer, total) == 12 &&
                     sizeof(znBuffer) == 16,
                 "znBuffer layout");
#else
ZN_STATIC_ASSERT(offsetof(znFileHandle, name) == 0 && offsetof(znFileHandle, size) == 8 &&
                     offsetof(znFileHandle, inner) == 16 && sizeof(znFileHandle) == 24,
                 "znFileHandle layout");
ZN_STATIC_ASSERT(offsetof(znFileList, items) == 0 && offsetof(znFileList, count) == 8 &&
                     sizeof(znFileList) == 16,
                 "znFileList layout");
ZN_STATIC_ASSERT(offsetof(znBuffer, data) == 0 && offsetof(znBuffer, reserved) == 8 &&
                     offsetof(znBuffer, size) == 12 && offsetof(znBuffer, total) == 16 &&
                     sizeof(znBuffer) == 24,
                 "znBuffer layout");
#endif

#endif /* ZN_RECORDS_H */
