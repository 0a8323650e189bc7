/* Zanth public headers: the engine interface table.
 *
 * znInterface is the program's only way into the engine: 135 function pointers and, in the
 * last slot, the shader table. The engine fills one static instance before anything runs and
 * hands its address to the program (znProgram.engine, and event 18). Slots are fixed: new
 * entries may only be appended. Variadic entries take printf-style formats. Drawing entries
 * belong to the main thread; logging, popups, time, locks, threads and file access may be
 * called from any thread.
 */
#ifndef ZN_INTERFACE_H
#define ZN_INTERFACE_H

#include "zn_base.h"
#include "zn_program.h"
#include "zn_records.h"

ZN_EXTERN_C_BEGIN

/* Number of slots of the two tables. */
#define ZN_INTERFACE_SLOT_COUNT 136
#define ZN_SHADER_INTERFACE_SLOT_COUNT 5

/* Called with the four vertices of a quad (count 4) before it is batched; may change them
 * in place. */
typedef void (*znVertexCallback)(znVertex* vertices, int count, void* user_data);

/* Body of a thread started with CreateThread. */
typedef void (*znThreadFunction)(void* parameter);

/* The shader table, reached through znInterface.ShaderInterface. */
typedef struct znShaderInterface {
    /* Finds or creates the named shader ("!DOT3_DIRECTIONAL" lights a normal map); null name
     * means "!NONE"; null when the pool of 32 is full. */
    znShader* (*GetShader)(const char* name);
    void (*SetShader)(znShader* shader);
    /* Binds a renderer texture (a bitmap's hw.texture) or null to a texture stage. */
    void (*SetShaderTexture)(int stage, void* texture);
    void (*SetShaderParameter)(znShader* shader, int index, const float* value);
    /* Draws at once with the current shader and the textures bound to its stages. */
    void (*DrawBitmapRotatedShaded)(znBitmap* bitmap, float x, float y, float angle, float scale);
} znShaderInterface;

struct znInterface {
    /* 0-2: log and popups. Log answers the text's length, or -1 when cut. Popup answers
     * ZN_POPUP_*; it shows only in developer mode, once per distinct text. */
    int (*Log)(const char* format, ...) ZN_PRINTF_FORMAT(1, 2);
    int (*LogEx)(int level, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
    int (*Popup)(int kind, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);

    /* 3-13: time, locks and threads. Times are engine milliseconds since start. */
    void (*Sleep)(int milliseconds);
    int (*GetTime)(void);
    int64_t (*GetUnixTime)(void);
    int* (*GetDateTime)(int out[6]);           /* year, month, day, hour, minute, second; answers out */
    znMutex* (*CreateMutex)(const char* name); /* the same name gives the same lock */
    void (*DeleteMutex)(znMutex* mutex);
    void (*LockMutex)(znMutex* mutex); /* re-entrant for the owning thread */
    void (*UnlockMutex)(znMutex* mutex);
    /* flags must be 0; answers an opaque handle, or null when the thread did not start. */
    void* (*CreateThread)(const char* name, znThreadFunction function, void* parameter, int flags);
    uint32_t (*GetCurrentThreadId)(void);
    bool (*IsMainThread)(void);

    /* 14-15: worker threads take the main loop lock to touch engine state between frames. */
    void (*LockMainLoop)(void);
    void (*UnlockMainLoop)(void);

    /* 16-20: fonts. GetFont adds one reference the first time only, LoadFont one per call;
     * both answer null when the pool of 32 is full. */
    znFont* (*GetFont)(const char* name);
    znFont* (*LoadFont)(const char* name);
    void (*RecreateFontAtlas)(znFont* font);
    void (*ReleaseFont)(znFont* font);
    bool (*SaveFont)(znFont* font, const char* path);

    /* 21-24: window and services. */
    void (*SetMouseCursor)(const char* name);
    void (*Quit)(void);
    bool (*ReinitializeWithParameters)(znParameters parameters); /* applied between frames */
    /* Named platform call; the answer is engine-owned until the next call, null if unanswered.
     * "OpenFileDialog" and "SaveFileDialog" take a filter, not a plain string: pairs of
     * NUL-terminated texts (what the dialog shows, then its patterns joined by ';'), the list
     * ended by an empty text, as in the C literal "Images\0*.png;*.jpg\0\0". A plain "*.png"
     * has no end mark and is read past its end. */
    const char* (*Extension)(const char* name, const char* argument);

    /* 25-46: paths, search paths and files. GetPath answers one of 16 rotating buffers. */
    const char* (*GetPath)(int root, const char* format, ...)ZN_PRINTF_FORMAT(2, 3);
    char* (*GetPathEx)(char* out, int size, int root, const char* format, ...)ZN_PRINTF_FORMAT(4, 5);
    bool (*CreateDirectory)(const char* path);
    void (*AddSearchPath)(const char* path, bool at_front);
    void (*RemoveSearchPath)(const char* path);
    const char* (*GetSearchPath)(int index);
    int (*GetSearchPathCount)(void);
    bool (*DeleteFile)(const char* path);
    znFileHandle* (*OpenFile)(const char* name, const char* mode); /* null on failure */
    void (*CloseFile)(znFileHandle* file);
    int (*ReadFile)(void* buffer, int size, znFileHandle* file);
    int (*WriteFile)(const void* buffer, int size, znFileHandle* file);
    bool (*IsEndOfFile)(znFileHandle* file);
    int (*TellFile)(znFileHandle* file);
    int (*SeekFile)(znFileHandle* file, int offset, int origin); /* origin ZN_SEEK_* */
    int (*ReadByte)(znFileHandle* file);
    bool (*FSeek)(znFileHandle* file, int offset, int origin);
    int (*FTell)(znFileHandle* file);
    int (*FRead)(void* buffer, int size, int count, znFileHandle* file);        /* bytes */
    int (*FWrite)(const void* buffer, int size, int count, znFileHandle* file); /* bytes */
    bool (*FindFiles)(znFileList* list, const char* path, const char* pattern, bool recurse);
    void (*FreeFileList)(znFileList* list);

    /* 47-50: HTTP (blocking; answers ZN_HTTP_OK or a negative ZN_HTTP_* code) and buffers. */
    int (*HTTPRequest)(int method, const char* url, const char* content_type, const void* body,
                       int body_length, znBuffer* response, int* cancel);
    int (*HTTPRequestRaw)(int method, const char* url, const char* headers, int headers_length,
                          const void* body, int body_length, znBuffer* response_headers, znBuffer* response,
                          int* cancel);
    znBuffer* (*CreateBuffer)(znBuffer* buffer, int size);
    void (*FreeBuffer)(znBuffer* buffer);

    /* 51-54: key-state words and analog values (zn_keys.h); main thread only. */
    uint32_t (*GetKey)(int code);
    void (*SetKey)(int code, uint32_t state);
    float (*GetAnalog)(int code);
    void (*SetAnalog)(int code, float value);

    /* 55-77: sounds, voices and music. Sounds are named without extension; null when the pool
     * of 256 is full. Volumes are 0..1; voices are positive ids, -1 is every voice, and
     * PlaySound answers 0 when no voice started (sound off, table full, replayed too soon). */
    znSound* (*GetSound)(const char* name);
    znSound* (*LoadSound)(const char* name);
    znSound* (*GetSoundEx)(const char* name, int cache_mode);
    void (*ReleaseSound)(znSound* sound);
    void (*SetSoundCacheMode)(znSound* sound, int cache_mode);
    void (*SetSoundVolume)(float volume);
    int (*PlaySound)(znSound* sound, float volume, float pan, float pitch);
    void (*StopVoice)(int voice);
    void (*SetVoicePan)(int voice, float pan);
    void (*SetVoiceVolume)(int voice, float volume);
    void (*SetVoicePaused)(int voice, bool paused);
    void (*SetVoiceLooping)(int voice, bool looping);
    void (*SetVoicePitch)(int voice, float pitch);
    bool (*IsVoicePlaying)(int voice);
    znSound* (*GetVoiceSound)(int voice);
    void (*SlideVoiceVolume)(int voice, float target, float seconds);
    void (*FadeOutVoice)(int voice, float seconds);
    void (*PlayMusic)(znSound* sound, float volume, float fade_in_seconds);
    void (*StopMusic)(float fade_out_seconds);
    void (*SetMusicPaused)(bool paused);
    void (*SetMusicLooping)(bool looping);
    znSound* (*GetCurrentMusic)(void);
    void (*SlideMusicVolume)(float target, float seconds);

    /* 78-87: transform and projection stacks (16 floats, row-major, translation in 3, 7, 11;
     * null pushes the identity or the default projection) and vertex callbacks. */
    void (*PushTransform)(const float matrix[16]);
    void (*PopTransform)(void);
    void (*GetTransform)(float out[16]);
    void (*PushProjectionTransform)(const float matrix[16]);
    void (*PopProjectionTransform)(void);
    void (*GetProjectionTransform)(float out[16]);
    void (*PushVertexCallback)(znVertexCallback callback, void* user_data);
    void (*PopVertexCallback)(void);
    bool (*RemoveVertexCallback)(znVertexCallback callback, void* user_data);
    void (*ApplyVertexCallbacks)(znVertex* vertices);

    /* 88-97: bitmaps (cache modes ZN_CACHE_*; a null name means "!NONE"). GetBitmap adds one
     * reference the first time only, LoadBitmap one per call; null when the pool of 768 is
     * full. Read width and height from the record. */
    znBitmap* (*GetBitmap)(const char* name);
    znBitmap* (*GetBitmapEx)(const char* name, int cache_mode);
    znBitmap* (*LoadBitmap)(const char* name, int cache_mode);
    void (*ReleaseBitmap)(znBitmap* bitmap);
    bool (*SaveBitmap)(znBitmap* bitmap, const char* path, int quality);
    void (*RefreshBitmap)(znBitmap* bitmap);
    void (*ResizeBitmap)(znBitmap* bitmap, int width, int height);
    void (*SetBitmapCacheMode)(znBitmap* bitmap, int cache_mode);
    znBitmap* (*CreateBitmap)(const char* name, int width, int height, int render_target);
    void (*SetBitmapFrame)(znBitmap* bitmap, int frame);

    /* 98-105: clearing, scissor rectangles and render targets (null is the screen). */
    void (*ClearScreen)(float r, float g, float b);
    bool (*SetScissorRectangle)(int x, int y, int width, int height);
    void (*ResetScissorRectangle)(void);
    void (*PushScissorRectangle)(int x, int y, int width, int height);
    void (*PopScissorRectangle)(void);
    void (*PushRenderTarget)(znBitmap* bitmap);
    void (*PopRenderTarget)(void);
    znBitmap* (*GetRenderTarget)(void);

    /* 106-127: drawing state, bitmaps, shapes and text; main thread only. Colours are floats
     * 0..1. A null, unloaded or not uploaded bitmap draws nothing; nothing reports errors. */
    void (*SetBlendMode)(int mode);       /* ZN_BLEND_* */
    void (*SetTextureFilter)(int filter); /* ZN_FILTER_* */
    void (*SetColor)(float r, float g, float b);
    void (*GetColor)(float out[4]); /* r, g, b, alpha */
    void (*SetAlpha)(float alpha);
    float (*GetAlpha)(void);
    void (*SetTextAlignment)(int flags); /* ZN_ALIGN_* */
    void (*SetTextWrapWidth)(float width);
    void (*SetTextTransform)(float scale_x, float scale_y, float angle);
    void (*DrawBitmap)(znBitmap* bitmap, float x, float y);
    void (*DrawBitmapRotated)(znBitmap* bitmap, float x, float y, float angle, float scale);
    void (*DrawBitmapLine)(znBitmap* bitmap, const float p0[2], const float p1[2], float width0, float width1,
                           const float colour0[4], const float colour1[4]);
    void (*DrawBitmapSection)(znBitmap* bitmap, float x, float y, float sx0, float sy0, float sx1, float sy1);
    /* Answers the widest line's width in the font's own pixels. */
    float (*DrawText)(znFont* font, float x, float y, const char* format, ...) ZN_PRINTF_FORMAT(4, 5);
    void (*FillRectangle)(float x, float y, float width, float height);
    void (*DrawLine)(float x0, float y0, float x1, float y1);
    void (*DrawLineVertices)(const znVertex v[2]);
    void (*DrawQuad)(znBitmap* bitmap, const znVertex v[4]); /* bitmap may be null */
    void (*DrawTriangles)(znBitmap* bitmap, const znVertex* vertices, int vertex_count,
                          const uint16_t* indices, int index_count);
    void (*GetTextSize)(znFont* font, float* width, float* height, const char* format, ...)
        ZN_PRINTF_FORMAT(4, 5);
    float (*GetTextWidth)(znFont* font, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);
    float (*GetTextHeight)(znFont* font, const char* format, ...) ZN_PRINTF_FORMAT(2, 3);

    /* 128-134: depth, perspective and render states (ZN_RENDERSTATE_*). */
    void (*SetPerspective)(float near_value, float distance, float far_value);
    void (*SetDepth)(float z);
    float (*GetDepth)(void);
    void (*ClearDepth)(float z);
    void (*SetRenderStateb)(int state, bool value);
    void (*SetRenderStatef)(int state, float value);
    void (*SetRenderStatei)(int state, int value);

    /* 135: the shader table. */
    znShaderInterface* ShaderInterface;
};

#if ZN_POINTER_BITS == 32
ZN_STATIC_ASSERT(sizeof(znInterface) == 544, "znInterface is 136 slots of 4 bytes");
ZN_STATIC_ASSERT(sizeof(znShaderInterface) == 20, "znShaderInterface is 5 slots of 4 bytes");
#else
ZN_STATIC_ASSERT(sizeof(znInterface) == 1088, "znInterface is 136 slots of 8 bytes");
ZN_STATIC_ASSERT(sizeof(znShaderInterface) == 40, "znShaderInterface is 5 slots of 8 bytes");
#endif
/* Landmark slots; the full slot list is checked by the header tests. */
ZN_STATIC_ASSERT(offsetof(znInterface, Sleep) == 3 * sizeof(void*) &&
                     offsetof(znInterface, GetCurrentThreadId) == 12 * sizeof(void*) &&
                     offsetof(znInterface, ReinitializeWithParameters) == 23 * sizeof(void*) &&
                     offsetof(znInterface, GetKey) == 51 * sizeof(void*) &&
                     offsetof(znInterface, PushTransform) == 78 * sizeof(void*) &&
                     offsetof(znInterface, GetBitmap) == 88 * sizeof(void*) &&
                     offsetof(znInterface, SetColor) == 108 * sizeof(void*) &&
                     offsetof(znInterface, DrawText) == 119 * sizeof(void*) &&
                     offsetof(znInterface, SetPerspective) == 128 * sizeof(void*) &&
                     offsetof(znInterface, ShaderInterface) == 135 * sizeof(void*),
                 "znInterface slot order");
ZN_STATIC_ASSERT(offsetof(znShaderInterface, SetShaderTexture) == 2 * sizeof(void*) &&
                     offsetof(znShaderInterface, DrawBitmapRotatedShaded) == 4 * sizeof(void*),
                 "znShaderInterface slot order");

ZN_EXTERN_C_END

#endif /* ZN_INTERFACE_H */
