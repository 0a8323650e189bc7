// Interim bodies of the drawing front end's calls, until the batcher and the render-target
// stack exist: no buffers to make, no stack to switch.
#include "render/render.h"

bool ZNI_CreateBatchBuffers() { return true; }
void ZNI_FreeBatchBuffers() {}
void ZNI_RenderTargetLostToScreen() {}
