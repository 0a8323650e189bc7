// X display helpers for the signal-run tests.
#include "tests/signal_run/x_clients.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window may go away between the listing and a question about it.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Returning 0 makes Xlib carry on after a protocol error rather than take its default action,
    // which prints the error and ends the process. A BadWindow from a window destroyed mid-listing
    // is then simply lost.
    return 0;
}

// Reads _NET_WM_PID as a single 32-bit CARDINAL. It returns 0 when the request fails, the property
// is missing, or it has another type, format or length.
long PidOf(Display* display, Window window) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    // Xlib hands format-32 data back as an array of C long, so reading one long is the right width
    // on 64-bit builds too.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left,
                           &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    // Xlib can allocate data even when the format or count check fails, so it is freed before
    // every return.
    if (data) XFree(data);
    return pid;
}

}  // namespace

// Opens a connection of its own for each call and closes it before returning. The result is empty
// when the display cannot be opened or XQueryTree fails. Windows come in the order XQueryTree
// gives the root's children.
std::vector<XTopWindow> XTopWindows(const std::string& name) {
    std::vector<XTopWindow> windows;
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return windows;
    // Installed before the first query and restored only after the XSync below. Errors come back
    // asynchronously, so any error from the listing reaches IgnoreErrors and not the caller's
    // handler.
    XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // A window that has gone away makes XGetWindowAttributes fail, so it is skipped the
            // same way as an unmapped one.
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            XTopWindow window;
            window.id = children[i];
            XTextProperty text;
            if (XGetWMName(display, children[i], &text) && text.value) {
                // nitems is used as the length, so the copy does not depend on a terminating NUL.
                window.name.assign(reinterpret_cast<const char*>(text.value), text.nitems);
                XFree(text.value);
            }
            window.pid = PidOf(display, children[i]);
            windows.push_back(window);
        }
        if (children) XFree(children);
    }
    // Waits until the server has answered every request above, so their errors arrive while
    // IgnoreErrors is still in place.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return windows;
}

// True means only that the display opened and the request was processed. It does not report
// whether any client was found or cut off.
bool XKillClientOf(const std::string& name, unsigned long window) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return false;
    XKillClient(display, window);
    // Makes the server process the kill before this returns, so a caller that lists windows right
    // after sees its effect.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
