// Screen orientation set-up, before the window exists: the program's orientation from its
// design size, the allowed orientations, the screen size the engine works with and the
// orientation of the native screen buffer. Codes: 1 and 2 portrait, 4 and 8 landscape.
#pragma once

// Pre-initialisation, after the package search paths; logs four lines at most.
void SetupOrientation();
