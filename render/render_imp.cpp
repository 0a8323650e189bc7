// Base-class defaults of the renderer interface, and the built-in Direct3D 8 renderer object.
#include "render/render_imp.h"

#include <cstdlib>

#include "render/render_d3d8.h"

// Defaulted: the base class holds no data of its own to release.
RendererImplementation::~RendererImplementation() = default;
bool RendererImplementation::IsThreadSafe() {
    return false;
}
int32_t RendererImplementation::GetMaxTextureSize() {
    return 0;
}
int32_t RendererImplementation::GetLargestRenderTargetSize() {
    return 0;
}
const char* RendererImplementation::GetResolutionList() {
    return nullptr;
}
// 1 makes FinishRendererStart set zn_render.bgr_vertex_colors; a renderer that takes RGB vertex
// colours overrides this with 0.
int RendererImplementation::UsesBGRVertexColors() {
    return 1;
}
bool RendererImplementation::Reserved9() {
    return false;
}
bool RendererImplementation::Reinitialize(int32_t, int32_t, bool) {
    return false;
}
bool RendererImplementation::CopyRenderTargetToBitmapPixels(znBitmap*) {
    return false;
}
// True with no work: every shader record counts as created, and the SetShader, SetShaderParameter
// and DrawShaderQuad defaults below draw nothing.
bool RendererImplementation::CreateShader(znShader*) {
    return true;
}
void RendererImplementation::Reserved20(uintptr_t) {}
void RendererImplementation::SetShader(znShader*) {}
void RendererImplementation::SetShaderParameter(znShader*, int32_t, const float*) {}
void RendererImplementation::DrawShaderQuad(znBitmap*, const znVertex[4]) {}
void RendererImplementation::ClearDepth(float) {}
const char* RendererImplementation::CallExtension(const char*, const char*) {
    return nullptr;
}
void RendererImplementation::Reserved36() {}
void RendererImplementation::Reserved37() {}
void RendererImplementation::SetProjectionParameters(float, float, float) {}

// No shift: vertices map onto pixels as given unless a renderer overrides this.
void RendererImplementation::GetPixelCenterOffset(float out[2]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
}

// Three indices per triangle, so 2 triangles read 6 indices; the buffers' system-memory arrays go
// straight to DrawIndexedTriangles.
void RendererImplementation::DrawIndexedBuffers(znVertexBuffer* vb, int32_t, znIndexBuffer* ib,
                                                int32_t triangle_count) {
    DrawIndexedTriangles(vb->data, vb->count, ib->data, triangle_count * 3);
}

// ------------------------------------------------------------------ system-memory buffers

namespace {

// One allocation per record and one for its data; a failed data allocation frees the record.
template <typename Buffer, typename Element>
Buffer* CreateBuffer(int32_t count) {
    // Negative counts are refused; zero is allowed.
    if (count < 0) return nullptr;
    // calloc zeroes the record, so locked starts at 0.
    auto* buffer = static_cast<Buffer*>(std::calloc(1, sizeof(Buffer)));
    if (!buffer) return nullptr;
    // A zero count still gets one element, so a buffer that is returned always has non-null data;
    // elements start zeroed.
    buffer->data = static_cast<Element*>(std::calloc(count > 0 ? count : 1, sizeof(Element)));
    if (!buffer->data) {
        std::free(buffer);
        return nullptr;
    }
    buffer->count = count;
    return buffer;
}

// Null is accepted and ignored.
template <typename Buffer>
void FreeBuffer(Buffer* buffer) {
    if (!buffer) return;
    std::free(buffer->data);
    std::free(buffer);
}

}  // namespace

znVertexBuffer* RendererImplementation::CreateVertexBuffer(int32_t count) {
    return CreateBuffer<znVertexBuffer, znVertex>(count);
}
void RendererImplementation::FreeVertexBuffer(znVertexBuffer* vb) {
    FreeBuffer(vb);
}
// Hands out the array itself, so writes land in the buffer directly and Unlock copies nothing.
znVertex* RendererImplementation::LockVertexBuffer(znVertexBuffer* vb) {
    vb->locked = 1;
    return vb->data;
}
void RendererImplementation::UnlockVertexBuffer(znVertexBuffer* vb) {
    vb->locked = 0;
}

znIndexBuffer* RendererImplementation::CreateIndexBuffer(int32_t count) {
    return CreateBuffer<znIndexBuffer, uint16_t>(count);
}
void RendererImplementation::FreeIndexBuffer(znIndexBuffer* ib) {
    FreeBuffer(ib);
}
uint16_t* RendererImplementation::LockIndexBuffer(znIndexBuffer* ib) {
    ib->locked = 1;
    return ib->data;
}
void RendererImplementation::UnlockIndexBuffer(znIndexBuffer* ib) {
    ib->locked = 0;
}

// Function-local static: built on the first call, and every later call returns the same object.
RendererImplementation* ZNI_GetRendImpD3D8() {
    static RendImpD3D8 renderer;
    return &renderer;
}
