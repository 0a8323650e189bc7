// Engine defaults, pre-initialisation (run by the entry point) and engine start (run by the
// main loop), and the choice of renderer, sound and input implementations.
#pragma once

// Zeroes the engine state and the active video mode, fills the interface table, sets the
// defaults.
void ZNI_CoreSetDefaults();

// Locks, defaults, program binding, configuration, folders, log, single instance, renderer
// choice, the program's parameter check, search paths, orientation, image loader.
// False when no program could be bound.
bool ZNI_CorePreInit();

// Window, renderer, input, sound; then the core counts as started. False (with the window
// destroyed) when the window or renderer cannot start.
bool CoreStart();

void CheckSingleInstance();
void CheckParametersBeforeVideo();

// The message box of a renderer that cannot start, with the pending size and mode.
void ZNI_ShowGraphicsFailure();

class RendererImplementation;
RendererImplementation* SelectRendererLibrary();
bool ZNI_EnsureRenderer();
int ZNI_LogDirectXVersion();
void ZNI_RegisterXInputImp();
