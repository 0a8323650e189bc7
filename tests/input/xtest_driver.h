// Drives an X display with XTest, kept apart from the test files so X11's macros stay out.
#pragma once

// Relative motion (dx, dy), then a left press and release, on the display; false when it
// cannot be opened.
bool XTestMoveAndClick(const char* display, int dx, int dy);
