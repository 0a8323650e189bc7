// Program events: a queue under RESOURCE_QUEUE, emptied once a frame on the main thread
// (console first, then the program), and the few events that reach the program at once.
#pragma once

#include <cstdint>

#include "zanth.h"

// Appends a copy; any thread.
void ZNI_PostEvent(const znEvent* event);

// Once a frame: hands every queued event to ZNI_DispatchEvent and frees its data. Events
// posted meanwhile wait for the next frame.
void ZNI_DispatchEvents();

// Console handling, then the program's Event; answers the program's answer (0 when none).
int ZNI_DispatchEvent(const znEvent* event);

// Frees the texts an event owns (social results).
void ZNI_FreeEventData(znEvent* event);

// Maps a pointer event from window pixels to program coordinates, records its position and
// button state, then queues it (or dispatches it before the core has started).
void ZNI_PostPointerEvent(znEvent* event);
void ZNI_PostPointerEventXY(int type, int16_t button, float x, float y);
void ZNI_PostWheelEvent(float x, float y, int16_t delta);

// Records the key state (3 down, 0 up) and queues or dispatches the event.
void ZNI_PostKeyEvent(int type, int code);

// Immediate events built here so the window, frame and shutdown need no payload layouts.
int ZNI_DispatchTypeEvent(int type);
int ZNI_DispatchByteEvent(int type, uint8_t value);
int ZNI_DispatchDisplayChanged(int width, int height);
int ZNI_DispatchNamedMessage(const char* name, char* path, char* position);
