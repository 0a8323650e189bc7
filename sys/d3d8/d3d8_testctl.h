// Test controls of the Direct3D 8 stand-in: failure injection, loss, mode list, texture cap,
// readback and state queries. Tests include this; the engine never does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sys/d3d8/d3d8.h"

enum D3D8Method {
    D3D8_Direct3DCreate8,
    D3D8_CreateDevice,
    D3D8_EnumAdapterModes,
    D3D8_SetRenderState,
    D3D8_SetTextureStageState,
    D3D8_SetVertexShader,
    D3D8_SetTransform,
    D3D8_GetRenderTarget,
    D3D8_GetDepthStencilSurface,
    D3D8_GetDeviceCaps,
    D3D8_Present,
    D3D8_TestCooperativeLevel,
    D3D8_Reset,
    D3D8_Clear,
    D3D8_CreateTexture,
    D3D8_CreateImageSurface,
    D3D8_CopyRects,
    D3D8_SetRenderTarget,
    D3D8_SetViewport,
    D3D8_SetTexture,
    D3D8_BeginScene,
    D3D8_EndScene,
    D3D8_DrawIndexedPrimitiveUP,
    D3D8_DrawPrimitiveUP,
    D3D8_GetSurfaceLevel,
    D3D8_LockRect,
    D3D8_UnlockRect,
    D3D8_METHOD_COUNT
};

enum D3D8LossState { D3D8_LOSS_OK, D3D8_LOSS_LOST, D3D8_LOSS_RESETTABLE };

struct D3D8Counters {
    // Draws issued: a merged same-state run counts once, whatever pieces llvmpipe gets it in.
    int batches_drawn;
    int64_t vertices_uploaded;
    // Presents that copied the back buffer into a real window (a frame drawn in the window
    // itself needs no copy).
    int presents_copied;
    // Batches of bitmaps drawn texel for pixel, whose linear filter was sampled as nearest.
    int nearest_batches;
    // Quads cut to the viewport, and quads left out as lying wholly outside it.
    int64_t quads_cut;
    int64_t quads_dropped;
};

struct SDL_Window;
typedef SDL_Window* (*D3D8WindowResolver)(HWND window, int* client_width, int* client_height);

// Back to the state of a fresh process: no injected failures, SDL's modes, no cap, merging on.
void D3D8Test_Reset();
// The next `count` calls of `method` fail with `result` (Direct3DCreate8 answers null).
void D3D8Test_FailNext(D3D8Method method, int count, HRESULT result);
// The next `count` maps of a device's vertex ring fail, as when GL has no memory left for it.
void D3D8Test_FailVertexMaps(int count);
void D3D8Test_SetLossState(IDirect3DDevice8* device, D3D8LossState state);
// Replaces adapter 0's mode list; a null list returns to SDL's modes.
void D3D8Test_SetAdapterModes(const D3DDISPLAYMODE* modes, int count);
void D3D8Test_SetTextureSizeCap(UINT cap);
void D3D8Test_SetMerging(bool on);
// Whether quads reaching past the viewport are cut to it (on after Reset).
void D3D8Test_SetQuadCutting(bool on);
void D3D8Test_SetCallLog(bool on);
const std::vector<std::string>& D3D8Test_CallLog();
void D3D8Test_ClearCallLog();
D3D8Counters D3D8Test_Counters();
void D3D8Test_ResetCounters();
int D3D8Test_LiveObjects();

// Resolves window handles to SDL windows; the default asks sys/win32.
void D3D8Test_SetWindowResolver(D3D8WindowResolver resolver);
// A hidden GL-capable SDL window of the given client size, resolved for CreateDevice.
HWND D3D8Test_CreateWindow(int width, int height);
void D3D8Test_DestroyWindow(HWND window);
// Changes a test window's client size, as a user's resize would; the device keeps its size.
void D3D8Test_ResizeWindow(HWND window, int width, int height);
// Maps a test window on the display, as the engine shows its own.
void D3D8Test_ShowWindow(HWND window);

// Readback as B, G, R, A bytes, rows top first; false when there is nothing to read.
bool D3D8Test_ReadPresented(IDirect3DDevice8* device, std::vector<uint8_t>* bgra, int* width, int* height);
bool D3D8Test_ReadSurface(IDirect3DSurface8* surface, std::vector<uint8_t>* bgra);
bool D3D8Test_ReadTexture(IDirect3DTexture8* texture, std::vector<uint8_t>* bgra);

DWORD D3D8Test_GetRenderState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state);
DWORD D3D8Test_GetStageState(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type);
D3DVIEWPORT8 D3D8Test_GetViewport(IDirect3DDevice8* device);
D3DMATRIX D3D8Test_GetTransform(IDirect3DDevice8* device, D3DTRANSFORMSTATETYPE state);
IDirect3DBaseTexture8* D3D8Test_GetTexture(IDirect3DDevice8* device, DWORD stage);
IDirect3DSurface8* D3D8Test_GetCurrentTarget(IDirect3DDevice8* device);
IDirect3DSurface8* D3D8Test_GetCurrentDepth(IDirect3DDevice8* device);
bool D3D8Test_InScene(IDirect3DDevice8* device);
// Stage programs built so far, and whether the auto depth surface has its memory yet.
int D3D8Test_ProgramCount(IDirect3DDevice8* device);
bool D3D8Test_DepthHasMemory(IDirect3DDevice8* device);
// The count an object would answer to AddRef minus one, without changing it.
ULONG D3D8Test_RefCount(IDirect3DUnknown8* object);
