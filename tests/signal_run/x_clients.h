// Looks at and kills the clients of an X display, as a user with xwininfo and xkill would; kept
// apart from the test files so X11's macros stay out.
#pragma once

#include <string>
#include <vector>

struct XTopWindow {
    unsigned long id = 0;
    std::string name;  // WM_NAME, "" when unset
    long pid = 0;      // _NET_WM_PID, 0 when unset
};

// The viewable top-level windows of the display (none when it cannot be opened).
std::vector<XTopWindow> XTopWindows(const std::string& display);

// Cuts the X connection of the client that made the window (XKillClient), as xkill and a window
// manager's force-close do; false when the display cannot be opened.
bool XKillClientOf(const std::string& display, unsigned long window);
