// Private to sys/xinput: what the test control needs of the pad slots.
#pragma once

#include <SDL.h>

#include "sys/xinput/xinput.h"

// Starts SDL's controller subsystem once; false when it cannot run.
bool XInput_Start();
// Brings SDL up to date and the slots in step with the attached controllers.
void XInput_Poll();
// The index holding this joystick instance, or -1.
int XInput_IndexOfInstance(SDL_JoystickID instance);
void XInput_SetPacketNumber(DWORD user_index, DWORD packet);
// Closes every slot and stops the subsystem.
void XInput_Stop();
