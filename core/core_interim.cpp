// Interim pieces for parts of the engine that are not built yet; see core_interim.h.
#include "core/core_interim.h"

#include "core/core_log.h"
#include "core/core_shutdown.h"
#include "core/core_state.h"
#include "input/input_imp.h"
#include "render/render_imp.h"

void ZNI_SetupAutoscale() {
    if (zn_core.autoscale) return;
    zn_core.scale_x = zn_core.scale_y = 1.0f;
    zn_core.inverse_scale_x = zn_core.inverse_scale_y = 1.0f;
    zn_core.offset_x = zn_core.offset_y = 0.0f;
}
void ZNI_UpdateAutoscale() {}
void ZNI_UpdateOverlayZoomOffsets() {}
void ZNI_PushScreenTransform() {}
void ZNI_BeginFrameDrawing() {}
void ZNI_EndFrameDrawing() {}
void ZNI_DrawLetterbox() {}
void ZNI_DrawOverlays(float) {}
void ZNI_DrawSimulatedAds() {}
void ZNI_ResetRenderTargetStack() {}

void ZNI_ProcessResourceQueue() {}
void ZNI_CreateImageLoader() {}
bool InitializeGlobalFont() { return false; }
void ZNI_UpdateSound() {}
void ZNI_ClearVoices() {}

void ZNI_ReleaseBitmapsAtExit() {}
void ZNI_ReleaseSoundsAtExit() {}
void ZNI_ReleaseFontsAtExit() {}
void ZNI_ReloadSounds() {}

InputImp* ZNI_GetInputImpXInput() { return nullptr; }
