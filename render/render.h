// Render module: the calls other modules make into the drawing front end. Until the quad
// batcher and the render-target stack exist each call does the neutral thing
// (render/draw_interim.cpp).
#pragma once

// Quad batcher: its vertex and index buffers, made at every renderer start.
bool ZNI_CreateBatchBuffers();
void ZNI_FreeBatchBuffers();

// After a device reset the device draws to the screen again: the render-target stack's own
// switch follows (overlay zoom restored, its pushed transform popped), so the program's later
// PopRenderTarget stays balanced.
void ZNI_RenderTargetLostToScreen();
