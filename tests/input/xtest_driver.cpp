// XTest input on an X display for the raw-input tests.
#include "tests/input/xtest_driver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

bool XTestMoveAndClick(const char* name, int dx, int dy) {
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    XTestFakeRelativeMotionEvent(display, dx, dy, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
