// The renderer interface: the one abstract class through which the engine draws.
// The engine holds exactly one renderer object (zn_shared.renderer), created when start-up
// chooses it and never destroyed. Every operation runs on the main thread only.
// The base class gives the optional operations their neutral defaults and keeps vertex and
// index buffers in system memory for the quad batcher.
#pragma once

#include <cstdint>

#include "zanth.h"

struct znCoreState;
struct znBitmapHardwareData;
struct znShader;

// System-memory vertex buffer made by the base defaults; owned by whoever created it.
struct znVertexBuffer {
    int32_t count;   // vertices held
    uint8_t locked;  // recorded between Lock and Unlock, never tested
    znVertex* data;  // count vertices
};

struct znIndexBuffer {
    int32_t count;  // indices held
    uint8_t locked;
    uint16_t* data;  // count 16-bit indices
};

class RendererImplementation {
   public:
    virtual ~RendererImplementation();
    virtual bool IsAvailable() = 0;
    virtual bool IsThreadSafe();
    virtual int32_t GetMaxTextureSize();  // 0: no limit known
    virtual const char* GetName() = 0;
    virtual bool IsResolutionSupported(int32_t width, int32_t height) = 0;
    virtual const char* GetResolutionList();  // null: no list
    virtual int UsesBGRPixelOrder() = 0;
    virtual int UsesBGRVertexColors();  // decides the SetColor slot
    virtual bool Reserved9();
    // Starts the device for the video mode; the renderer may rewrite the mode's size.
    virtual bool Initialize(znInterface* engine, znCoreState* state, znParameters* video_mode) = 0;
    // Changes the mode in place; false makes the engine re-create window and device.
    virtual bool Reinitialize(int32_t width, int32_t height, bool windowed);
    virtual void Shutdown() = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool SetRenderTarget(znBitmap* target) = 0;  // null: the screen
    virtual bool CopyRenderTargetToBitmapPixels(znBitmap* bitmap);
    virtual bool CreateRenderTargetTexture(znBitmap* bitmap) = 0;
    virtual bool UploadBitmap(znBitmap* bitmap) = 0;
    virtual void FreeBitmapTexture(znBitmapHardwareData* hw) = 0;
    virtual bool CreateShader(znShader* shader);
    virtual void Reserved20(uintptr_t word);
    virtual void SetShader(znShader* shader);
    virtual void SetShaderParameter(znShader* shader, int32_t index, const float* value);
    virtual void DrawShaderQuad(znBitmap* bitmap, const znVertex quad[4]);
    virtual void BeginFrame(int32_t eye) = 0;  // 0 mono, 1 left, 2 right
    virtual void EndFrame() = 0;               // presents
    virtual void Clear(float r, float g, float b) = 0;
    virtual void ClearDepth(float z);
    virtual void SetWorldTransform(const float m[16]) = 0;
    virtual void SetProjectionTransform(const float m[16]) = 0;
    virtual bool SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual void ResetClipRect() = 0;
    virtual void SetBlendMode(int32_t mode) = 0;      // 0..4
    virtual void SetTextureFilter(int32_t mode) = 0;  // 0 point, 1 linear
    virtual void DrawLine(const znVertex* a, const znVertex* b) = 0;
    virtual const char* CallExtension(const char* name, const char* arg);
    virtual void Reserved36();
    virtual void Reserved37();
    virtual void SetProjectionParameters(float near_z, float distance, float far_z);
    virtual void DrawIndexedTriangles(const znVertex* vertices, int32_t vertex_count, const uint16_t* indices,
                                      int32_t index_count) = 0;
    virtual void SetDepthTest(bool on) = 0;
    virtual void SetDepthWrite(bool on) = 0;
    virtual void SetCullMode(int32_t mode) = 0;  // 0 none, 1 clockwise, 2 counter-clockwise
    virtual void SetTexture(int32_t stage, void* texture) = 0;
    // Draws vb's whole vertex count; the vertex_count argument is not used.
    virtual void DrawIndexedBuffers(znVertexBuffer* vb, int32_t vertex_count, znIndexBuffer* ib,
                                    int32_t triangle_count);
    virtual znVertexBuffer* CreateVertexBuffer(int32_t count);  // null when out of memory
    virtual void FreeVertexBuffer(znVertexBuffer* vb);
    virtual znVertex* LockVertexBuffer(znVertexBuffer* vb);
    virtual void UnlockVertexBuffer(znVertexBuffer* vb);
    virtual znIndexBuffer* CreateIndexBuffer(int32_t count);
    virtual void FreeIndexBuffer(znIndexBuffer* ib);
    virtual uint16_t* LockIndexBuffer(znIndexBuffer* ib);
    virtual void UnlockIndexBuffer(znIndexBuffer* ib);
    virtual void GetPixelCenterOffset(float out[2]);  // (0, 0) by default
    // The largest width or height of a render target the device can make, asked before the
    // device exists (a size is being chosen); 0 when unknown.
    virtual int32_t GetLargestRenderTargetSize();
};

// The process's one Direct3D 8 renderer object.
RendererImplementation* ZNI_GetRendImpD3D8();
