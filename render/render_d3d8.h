// The Direct3D 8 renderer: RendImpD3D8, the engine's implementation of the renderer
// interface. Device and frame (render_d3d8.cpp), textures and render targets
// (render_d3d8_texture.cpp), states, clipping, drawing and shaders (render_d3d8_state.cpp).
// Every drawing operation opens and closes its own scene. Main thread only.
#pragma once

#include <cstdint>

#include "render/render_imp.h"
#include "sys/d3d8/d3d8.h"

struct znRenderState;
struct znSharedState;

class RendImpD3D8 : public RendererImplementation {
   public:
    RendImpD3D8();
    ~RendImpD3D8() override;

    bool IsAvailable() override { return true; }
    int32_t GetMaxTextureSize() override;
    int32_t GetLargestRenderTargetSize() override;
    const char* GetName() override { return "Direct3D8"; }
    bool IsResolutionSupported(int32_t width, int32_t height) override;
    const char* GetResolutionList() override;
    int UsesBGRPixelOrder() override { return 1; }
    bool Initialize(znInterface* engine, znCoreState* state, znParameters* video_mode) override;
    void Shutdown() override;
    void SetActive(bool) override {}
    bool SetRenderTarget(znBitmap* target) override;
    bool CopyRenderTargetToBitmapPixels(znBitmap* bitmap) override;
    bool CreateRenderTargetTexture(znBitmap* bitmap) override;
    bool UploadBitmap(znBitmap* bitmap) override;
    void FreeBitmapTexture(znBitmapHardwareData* hw) override;
    void SetShader(znShader* shader) override;
    void SetShaderParameter(znShader* shader, int32_t index, const float* value) override;
    void DrawShaderQuad(znBitmap* bitmap, const znVertex quad[4]) override;
    void BeginFrame(int32_t eye) override;
    void EndFrame() override;
    void Clear(float r, float g, float b) override;
    void ClearDepth(float z) override;
    void SetWorldTransform(const float m[16]) override;
    void SetProjectionTransform(const float m[16]) override;
    bool SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void ResetClipRect() override;
    void SetBlendMode(int32_t mode) override;
    void SetTextureFilter(int32_t mode) override;
    void DrawLine(const znVertex* a, const znVertex* b) override;
    const char* CallExtension(const char* name, const char* arg) override;
    void SetProjectionParameters(float near_z, float distance, float far_z) override;
    void DrawIndexedTriangles(const znVertex* vertices, int32_t vertex_count, const uint16_t* indices,
                              int32_t index_count) override;
    void SetDepthTest(bool on) override;
    void SetDepthWrite(bool on) override;
    void SetCullMode(int32_t mode) override;
    void SetTexture(int32_t stage, void* texture) override;
    void GetPixelCenterOffset(float out[2]) override;

    // Operations of this renderer only (after the interface's).
    virtual void SetDefaultRenderStates();
    virtual void FlushBatch() {}
    virtual void ApplyShaderLight(znShader* shader);

    // The projection for a surface of width x height whose top-left pixel is at (x, y).
    void SetOrthoProjection(int32_t width, int32_t height, int32_t x, int32_t y);
    // The light direction as a texture-factor colour: each axis * 127 + 128.
    static uint32_t PackVectorAsColor(float x, float y, float z);
    // Clear's colour word: alpha 255 and the low 8 bits of each channel * 255.
    static uint32_t ClearColor(float r, float g, float b);

    // Device reset steps.
    void ReleaseRenderTargetTextures();
    void RegenerateRenderTargets();
    void RestoreProjection();

    IDirect3DDevice8* Device() const { return device_; }
    bool Ready() const { return ready_; }
    znBitmap* CurrentTarget() const { return current_target_; }

   private:
    void CurrentSize(int32_t* width, int32_t* height) const;
    bool EnsureDirect3D();
    // Adapter 0's modes in the formats the engine accepts, in enumeration order.
    template <typename Visit>
    void ForEachAcceptedMode(Visit visit);
    void SetPlainStages();
    bool Drawable() const { return device_ && ready_ && !clip_empty_; }
    // A draw the device found no vertex memory for is lost: one log line for each run of them.
    void NoteDraw(HRESULT result);

    // Fields of the renderer object.
    IDirect3DSurface8* back_buffer_ = nullptr;
    IDirect3DSurface8* depth_surface_ = nullptr;
    znBitmap* current_target_ = nullptr;
    D3DPRESENT_PARAMETERS present_params_ = {};
    D3DCAPS8 caps_ = {};
    float near_ = 0.0f;
    float far_ = 1.0f;
    float distance_ = 0.5f;
    uint8_t depth_test_ = 0;
    uint8_t depth_write_ = 0;

    // Renderer-wide state (the engine holds one renderer).
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    bool ready_ = false;
    bool clip_empty_ = false;  // a clip rectangle with no area: nothing drawn or cleared
    bool draws_lost_ = false;  // the last draw found no vertex memory
    znInterface* engine_ = nullptr;
    znRenderState* state_ = nullptr;  // the render groups of the record handed to Initialize
    znSharedState* shared_ = nullptr;
    znParameters* video_mode_ = nullptr;
    char* resolution_list_ = nullptr;
    char extension_answer_[1024] = {};
};

template <typename Visit>
inline void RendImpD3D8::ForEachAcceptedMode(Visit visit) {
    UINT count = d3d_->GetAdapterModeCount(D3DADAPTER_DEFAULT);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode = {};
        if (FAILED(d3d_->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &mode))) continue;
        if (mode.Format != D3DFMT_X8R8G8B8 && mode.Format != D3DFMT_A8R8G8B8 && mode.Format != D3DFMT_R8G8B8)
            continue;
        if (!visit(static_cast<int32_t>(mode.Width), static_cast<int32_t>(mode.Height))) return;
    }
}
