// Render module: the calls the renderer start makes into the drawing front end (built in
// render/draw_batch.cpp and render/draw_stack.cpp; render/draw.h declares the rest).
#pragma once

#include "zanth.h"

// The active video mode (render/render_start.cpp); sound reads its no_sound.
extern znParameters zn_video_mode;

// Quad batcher: its vertex and index buffers, made at every renderer start.
bool ZNI_CreateBatchBuffers();
void ZNI_FreeBatchBuffers();

// After a device reset the device draws to the screen again: the render-target stack's own
// switch follows (overlay zoom restored, its pushed transform popped), so the program's later
// PopRenderTarget stays balanced.
void ZNI_RenderTargetLostToScreen();
