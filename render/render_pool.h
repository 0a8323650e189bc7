// Bitmap-pool walks of the renderer's life (render/render_pool.cpp): every bitmap texture
// released at renderer shutdown, event 17 for every render target after a display change.
#pragma once

#include "zanth.h"

void ZNI_FreeBitmapGpuData();
void ZNI_SendRenderTargetsLost(znProgram* program);
