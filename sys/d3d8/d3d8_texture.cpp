// Textures and surfaces of the Direct3D 8 stand-in: creation rules, reference counts that
// bindings do not hold, locks, CopyRects and readback (rows top first, bytes B, G, R, A).
#include <algorithm>
#include <cstring>

#include "sys/d3d8/d3d8_internal.h"

namespace d3d8 {

// ---------------------------------------------------------------------------------------------
// Surfaces

Surface::Surface(Device* owner_device, Kind surface_kind, Texture* owner_texture, UINT w, UINT h, D3DFORMAT f)
    : device(owner_device), kind(surface_kind), owner(owner_texture), width(w), height(h), format(f) {
    if (kind == Kind::Image) {
        // An image surface keeps its pixels in system memory at 4 bytes per pixel (64x32 gives
        // 8192 bytes) and starts with the single reference its creator holds, which is reported to
        // the device.
        memory.assign(static_cast<size_t>(w) * h * 4, 0);
        count = 1;
        device->ObjectCountChanged(0, 1);
    }
    // A level surface is a member of its Texture, which counts itself, so only standalone surfaces
    // add to live_objects.
    if (kind != Kind::Level) ++G().live_objects;
}

Surface::~Surface() {
    FreeStorage();
    if (kind != Kind::Level) --G().live_objects;
}

void Surface::CreateStorage() {
    D3D8GL& gl = device->gl;
    // GL names are made once and kept across calls; storage_pending then marks that memory still
    // has to be allocated.
    if (kind == Kind::Depth && !renderbuffer) gl.GenRenderbuffers(1, &renderbuffer);
    if (kind != Kind::Depth && !color_texture) gl.GenTextures(1, &color_texture);
    storage_pending = true;
    // A colour surface gets its memory at once, while the depth surface waits until
    // TargetFramebuffer first needs depth.
    if (kind != Kind::Depth) EnsureStorage();
}

void Surface::EnsureStorage() {
    if (!storage_pending) return;
    D3D8GL& gl = device->gl;
    // The flag is cleared before allocating, so a repeat call returns at the check above.
    storage_pending = false;
    if (kind == Kind::Depth) {
        gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, static_cast<GLsizei>(width),
                               static_cast<GLsizei>(height));
        return;
    }
    // The back buffer is X8R8G8B8, kept in B, G, R, A storage whose alpha stays 1: draws leave
    // alpha alone and clears write 1 (Device::ColorMaskFor). Mesa's software rasteriser finds
    // rectangles only on such targets; an RGB renderbuffer would be R, G, B, X.
    gl.BindTexture(GL_TEXTURE_2D, color_texture);
    // Limiting the texture to level 0 makes it complete without mipmaps, so it can be attached and
    // sampled.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                  GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.BindTexture(GL_TEXTURE_2D, 0);
}

void Surface::FreeStorage() {
    D3D8GL& gl = device->gl;
    // If GL is not loaded or the context can't be reached, the names are left as they are rather
    // than zeroed.
    if (!gl.DeleteRenderbuffers || !device->context_reachable) return;
    if (renderbuffer) gl.DeleteRenderbuffers(1, &renderbuffer);
    if (color_texture) gl.DeleteTextures(1, &color_texture);
    gl.DeleteFramebuffers(2, fbo);
    renderbuffer = 0;
    color_texture = 0;
    fbo[0] = fbo[1] = 0;
}

ULONG Surface::Count() const {
    // A level surface shares its texture's count, so AddRef and Release on it act on the texture.
    return owner ? owner->count : count;
}

ULONG Surface::AddRef() {
    if (owner) return owner->AddRef();
    device->ObjectCountChanged(count, count + 1);
    return ++count;
}

ULONG Surface::Release() {
    if (owner) return owner->Release();
    // A Release at count 0 does nothing and answers 0, so the unsigned count never wraps.
    if (count == 0) return 0;
    ULONG left = --count;
    if (left == 0) {
        // The device pointer is saved first because delete this frees the member;
        // ObjectCountChanged is then called through the copy.
        Device* d = device;
        // Back buffer and depth surface belong to the device and stay; image surfaces go.
        if (kind == Kind::Image) delete this;
        d->ObjectCountChanged(1, 0);
    }
    return left;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
    LogCall("LockRect(%#x)", flags);
    HRESULT hr;
    if (Inject(D3D8_LockRect, &hr)) return hr;
    if (!out || locked) return D3DERR_INVALIDCALL;
    // The back buffer and depth surface have no CPU copy and cannot be locked.
    if (kind == Kind::BackBuffer || kind == Kind::Depth) return D3DERR_INVALIDCALL;
    // Levels of render-target textures are refused; only levels of managed textures can be locked.
    if (kind == Kind::Level && owner->IsRenderTarget()) return D3DERR_INVALIDCALL;
    // Only a null rect or one covering the whole surface is accepted; a partial lock is refused.
    if (rect && (rect->left != 0 || rect->top != 0 || rect->right != static_cast<LONG>(width) ||
                 rect->bottom != static_cast<LONG>(height)))
        return D3DERR_INVALIDCALL;
    if (kind == Kind::Image) {
        out->pBits = memory.data();
    } else {
        std::vector<uint8_t>& buffer = owner->lock_buffer;
        // With DISCARD the caller will overwrite every texel, so the buffer is zero-filled instead
        // of read back from GL; otherwise the current texels are read into lock_buffer.
        if (flags & D3DLOCK_DISCARD) {
            buffer.assign(static_cast<size_t>(width) * height * 4, 0);
        } else if (!device->ReadTexture(owner, &buffer)) {
            return D3DERR_INVALIDCALL;
        }
        out->pBits = buffer.data();
    }
    // Pitch is always width*4 because both accepted formats are 32-bit and rows are packed: 100
    // wide gives 400.
    out->Pitch = static_cast<INT>(width * 4);
    locked = true;
    // UnlockRect checks read_only and skips the upload for read-only locks.
    read_only = (flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    HRESULT hr;
    if (Inject(D3D8_UnlockRect, &hr)) return hr;
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    // An image surface needs no work on unlock, because pBits pointed straight into its memory.
    if (kind == Kind::Level) {
        if (!read_only) {
            D3D8GL& gl = device->gl;
            device->MakeCurrent();
            // Pending device work is flushed before the upload replaces texels that the work may
            // still use.
            device->Flush();
            gl.BindTexture(GL_TEXTURE_2D, owner->texture);
            // Each lock_buffer row is width*4 bytes, always a multiple of 4, so alignment 4
            // matches the packed rows.
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width),
                             static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                             owner->lock_buffer.data());
        }
        // Swapping with an empty vector frees the buffer's memory, not just its size, so an
        // unlocked texture keeps no CPU copy.
        std::vector<uint8_t>().swap(owner->lock_buffer);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Textures

Texture::Texture(Device* owner_device, UINT w, UINT h, DWORD texture_usage, D3DFORMAT f, D3DPOOL texture_pool)
    : device(owner_device),
      width(w),
      height(h),
      usage(texture_usage),
      format(f),
      pool(texture_pool),
      level(owner_device, Surface::Kind::Level, this, w, h, f) {
    ++G().live_objects;
    D3D8GL& gl = device->gl;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // X8 surfaces read alpha 1, which an RGB texture gives for free. Unsized RGBA with B, G, R, A
    // data lets the driver keep that order: uploads copy straight through, and Mesa's software
    // rasteriser finds rectangles when drawing into such a target.
    GLint internal = format == D3DFMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA;
    // Both internal formats take B, G, R, A bytes, so lock buffers and readbacks share one byte
    // order.
    gl.TexImage2D(GL_TEXTURE_2D, 0, internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA,
                  GL_UNSIGNED_BYTE, nullptr);
    // The texture is reported as going from 0 to 1 reference, the one CreateTexture hands to its
    // caller.
    device->ObjectCountChanged(0, 1);
}

Texture::~Texture() {
    D3D8GL& gl = device->gl;
    // When the context can't be reached, the GL names are left and only the object and its live
    // count go away.
    if (device->context_reachable) {
        gl.DeleteFramebuffers(2, fbo);
        gl.DeleteTextures(1, &texture);
    }
    --G().live_objects;
}

ULONG Texture::AddRef() {
    device->ObjectCountChanged(count, count + 1);
    return ++count;
}

ULONG Texture::Release() {
    if (count == 0) return 0;
    ULONG left = --count;
    if (left == 0) {
        Device* d = device;
        // A bound texture stays valid (and keeps its address) until its last binding ends.
        if (bindings == 0) d->DestroyTexture(this);
        d->ObjectCountChanged(1, 0);
    }
    return left;
}

void Texture::Unbind() {
    // The last binding to end on a texture with no references left destroys it; while references
    // remain, this only lowers bindings.
    if (--bindings == 0 && count == 0) device->DestroyTexture(this);
}

HRESULT Texture::GetSurfaceLevel(UINT index, IDirect3DSurface8** surface) {
    HRESULT hr;
    if (Inject(D3D8_GetSurfaceLevel, &hr)) return hr;
    // Only level 0 exists, because CreateTexture refuses any other level count.
    if (!surface || index != 0) return D3DERR_INVALIDCALL;
    // The caller's reference is taken on the texture, so releasing the returned surface gives it
    // back.
    AddRef();
    *surface = &level;
    return D3D_OK;
}

void Device::DestroyTexture(Texture* t) {
    MakeCurrent();
    for (size_t i = 0; i < textures.size(); ++i) {
        if (textures[i] == t) {
            // Swap-with-last removal is O(1) but does not keep the order of textures.
            textures[i] = textures.back();
            textures.pop_back();
            break;
        }
    }
    delete t;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** out) {
    LogCall("CreateTexture(%u, %u, %u, %#x, %u, %u)", width, height, levels, usage, format, pool);
    HRESULT hr;
    // *out is cleared before Inject, so an injected failure still leaves it null.
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (Inject(D3D8_CreateTexture, &hr)) return hr;
    // Only two kinds are accepted: managed A8R8G8B8 textures with no usage, and default-pool
    // X8R8G8B8 render targets, each with exactly one level.
    bool managed = pool == D3DPOOL_MANAGED && usage == 0 && format == D3DFMT_A8R8G8B8;
    bool target_kind = pool == D3DPOOL_DEFAULT && usage == D3DUSAGE_RENDERTARGET && format == D3DFMT_X8R8G8B8;
    if (levels != 1 || !(managed || target_kind)) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps;
    GetDeviceCaps(&caps);
    // Sizes are checked against the device's reported caps, and a zero width or height is refused.
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    Texture* t = new Texture(this, width, height, usage, format, pool);
    // Every texture is listed so TargetFramebuffer can drop their depth framebuffers when the
    // depth surface gets memory.
    textures.push_back(t);
    *out = t;
    return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** out) {
    HRESULT hr;
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (Inject(D3D8_CreateImageSurface, &hr)) return hr;
    if (width == 0 || height == 0 || (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8))
        return D3DERR_INVALIDCALL;
    *out = new Surface(this, Surface::Kind::Image, nullptr, width, height, format);
    return D3D_OK;
}

HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT rect_count,
                          IDirect3DSurface8* dest, const POINT* dest_points) {
    LogCall("CopyRects");
    HRESULT hr;
    if (Inject(D3D8_CopyRects, &hr)) return hr;
    Surface* src = static_cast<Surface*>(source);
    Surface* dst = static_cast<Surface*>(dest);
    // Only whole-surface copies are supported, so any rect list, rect count or destination points
    // are refused.
    if (!src || !dst || source_rects || rect_count != 0 || dest_points) return D3DERR_INVALIDCALL;
    if (src->device != this || dst->device != this) return D3DERR_INVALIDCALL;
    // The one copy supported is a render-target texture level into an unlocked image surface of
    // the same size and format; the lock check matters because pBits points into the memory being
    // replaced.
    if (src->kind != Surface::Kind::Level || !src->owner->IsRenderTarget() ||
        dst->kind != Surface::Kind::Image || dst->width != src->width || dst->height != src->height ||
        dst->format != src->format || dst->locked)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> pixels;
    if (!ReadTexture(src->owner, &pixels)) return D3DERR_INVALIDCALL;
    dst->memory = std::move(pixels);
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Framebuffers and readback

void Device::BuildBackBufferFramebuffers() {
    // The old framebuffers are deleted first so this can run again once depth has memory: fbo[0]
    // holds colour only, fbo[1] holds colour and depth.
    gl.DeleteFramebuffers(2, back_buffer->fbo);
    gl.GenFramebuffers(2, back_buffer->fbo);
    for (int with_depth = 0; with_depth < 2; ++with_depth) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, back_buffer->fbo[with_depth]);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                back_buffer->color_texture, 0);
        if (with_depth && depth_surface)
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       depth_surface->renderbuffer);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

GLuint Device::TargetFramebuffer(bool depth) {
    // Index 1 is used only when depth is asked for and a depth surface is set.
    const int with_depth = depth && target_depth ? 1 : 0;
    if (with_depth && target_depth->storage_pending) {
        target_depth->EnsureStorage();
        // Framebuffers that took the depth surface before it had memory take it again.
        BuildBackBufferFramebuffers();
        for (Texture* t : textures)
            if (t->fbo[1]) {
                gl.DeleteFramebuffers(1, &t->fbo[1]);
                t->fbo[1] = 0;
            }
    }
    // A no-depth draw to the back buffer while in_window goes to framebuffer 0, the window itself;
    // with depth, or off-window, the back buffer's own framebuffers are used.
    if (target == back_buffer) return with_depth || !in_window ? back_buffer->fbo[with_depth] : 0;
    Texture* t = target->owner;
    // A texture target's framebuffers are built on first use and cached, one for each depth
    // choice.
    if (!t->fbo[with_depth]) {
        gl.GenFramebuffers(1, &t->fbo[with_depth]);
        gl.BindFramebuffer(GL_FRAMEBUFFER, t->fbo[with_depth]);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
        if (with_depth)
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       depth_surface->renderbuffer);
    }
    return t->fbo[with_depth];
}

bool Device::ReadTexture(Texture* t, std::vector<uint8_t>* bgra) {
    MakeCurrent();
    // The flush comes first so draws into the texture that are still pending show up in the read.
    Flush();
    if (!t->fbo[0]) {
        gl.GenFramebuffers(1, &t->fbo[0]);
        gl.BindFramebuffer(GL_FRAMEBUFFER, t->fbo[0]);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t->fbo[0]);
    // The buffer holds width*height*4 bytes: 256x256 gives 262144.
    bgra->resize(static_cast<size_t>(t->width) * t->height * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, static_cast<GLsizei>(t->width), static_cast<GLsizei>(t->height), GL_BGRA,
                  GL_UNSIGNED_BYTE, bgra->data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool Device::ReadSurface(Surface* s, std::vector<uint8_t>* bgra) {
    switch (s->kind) {
        case Surface::Kind::Image:
            *bgra = s->memory;
            return true;
        case Surface::Kind::Level:
            return ReadTexture(s->owner, bgra);
        case Surface::Kind::Depth:
            // Depth surfaces have no readable colour, so they answer false.
            return false;
        case Surface::Kind::BackBuffer:
            break;
    }
    MakeCurrent();
    Flush();
    ReadBackBuffer(bgra);
    return true;
}

void Device::ReadBackBuffer(std::vector<uint8_t>* bgra) {
    const size_t row = static_cast<size_t>(back_buffer->width) * 4;
    // Off-window the back buffer's own framebuffer is read; in-window the frame lives in the
    // window, framebuffer 0.
    ReadFinished(in_window ? 0 : back_buffer->fbo[0], back_buffer->width, back_buffer->height, bgra);
    if (!in_window) return;
    // The window's rows run bottom first.
    for (size_t top = 0, bottom = back_buffer->height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bgra->begin() + static_cast<ptrdiff_t>(top * row),
                         bgra->begin() + static_cast<ptrdiff_t>((top + 1) * row),
                         bgra->begin() + static_cast<ptrdiff_t>(bottom * row));
}

bool Device::ReadPresented(std::vector<uint8_t>* bgra, UINT* width, UINT* height) {
    // Nothing can be read before the first Present.
    if (!presented_in_back_buffer && !has_presented) return false;
    MakeCurrent();
    // If the last frame is still in the back buffer it is read from there; otherwise it is read
    // from the presented_fbo copy that was set aside at Present.
    if (presented_in_back_buffer) {
        ReadBackBuffer(bgra);
        *width = back_buffer->width;
        *height = back_buffer->height;
        return true;
    }
    ReadFinished(presented_fbo, presented_width, presented_height, bgra);
    *width = presented_width;
    *height = presented_height;
    return true;
}

void Device::ReadFinished(GLuint framebuffer, UINT width, UINT height, std::vector<uint8_t>* bgra) {
    // After Present nothing is bound for drawing, and llvmpipe's read of a framebuffer that is
    // not does not wait for the rasteriser threads still filling it: the read would see the
    // frame before, or part of this one.
    gl.Finish();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // For framebuffer 0 the read comes from the window's back buffer, where the frame was drawn.
    if (framebuffer == 0) gl.ReadBuffer(GL_BACK);
    bgra->resize(static_cast<size_t>(width) * height * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                  bgra->data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace d3d8
