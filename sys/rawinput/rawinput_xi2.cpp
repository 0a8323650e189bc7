// XInput2 backend: its own X connection; XI_RawMotion, XI_RawButtonPress and
// XI_RawButtonRelease are selected on the root window only while registered. Raw values are the
// device's own, unaccelerated counts. The translator keeps only events whose device is their own
// source (the master repeats each slave's report) and carries the fractions of valuators 0 and 1.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sys/rawinput/rawinput_internal.h"

// ---- Translation ----

void RawInput_ClassifyXI2(const std::vector<RawInputXI2Device>& devices, bool include_xtest,
                          std::vector<RawInputDevice>& out) {
    // Sorts a copy so that ids come out in ascending order no matter what order the server
    // reported them in.
    std::vector<RawInputXI2Device> sorted = devices;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    out.clear();
    // An XTEST pointer is listed as a mouse only when include_xtest is set, and then regardless of
    // its axes. Any other slave pointer needs relative valuators 0 and 1.
    for (const auto& d : sorted)
        if (d.slave_pointer && (d.xtest ? include_xtest : d.relative_xy))
            out.push_back({(uint64_t)d.id, RIM_TYPEMOUSE});
    // Keyboards follow the mice. An XTEST keyboard appears only when include_xtest is set.
    for (const auto& d : sorted)
        if (d.slave_keyboard && (!d.xtest || include_xtest))
            out.push_back({(uint64_t)d.id, RIM_TYPEKEYBOARD});
    // Absolute, non-XTEST pointers such as tablets come last as HID. An XTEST pointer is never
    // listed as HID.
    for (const auto& d : sorted)
        if (d.slave_pointer && !d.xtest && !d.relative_xy) out.push_back({(uint64_t)d.id, RIM_TYPEHID});
}

bool RawInputXI2Translator::Motion(int device, int source, bool has_x, double x, bool has_y, double y,
                                   RawInputReport* out) {
    // The master's copy of a slave's event has a different device id. Dropping it keeps each
    // movement from being counted twice.
    if (device != source) return false;
    Remainder& r = remainders_[device];
    // An axis that is absent leaves its remainder unchanged.
    if (has_x) r.x += x;
    if (has_y) r.y += y;
    const double ex = std::trunc(r.x);
    const double ey = std::trunc(r.y);
    r.x -= ex;
    r.y -= ey;
    *out = {};
    out->device_key = (uint64_t)device;
    // Clamps before the cast because converting an out-of-range double to int32 is undefined.
    out->dx = (int32_t)std::clamp(ex, -2147483648.0, 2147483647.0);
    out->dy = (int32_t)std::clamp(ey, -2147483648.0, 2147483647.0);
    return true;
}

// X button numbers map as follows: 1 is left, 2 is middle, 3 is right, and 8 and 9 are the two
// side buttons. Master copies are dropped here too.
bool RawInputXI2Translator::Button(int device, int source, int button, bool press, RawInputReport* out) {
    if (device != source) return false;
    *out = {};
    out->device_key = (uint64_t)device;
    switch (button) {
        case 1:
            out->button_flags = press ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP;
            return true;
        case 3:
            out->button_flags = press ? RI_MOUSE_RIGHT_BUTTON_DOWN : RI_MOUSE_RIGHT_BUTTON_UP;
            return true;
        case 2:
            out->button_flags = press ? RI_MOUSE_MIDDLE_BUTTON_DOWN : RI_MOUSE_MIDDLE_BUTTON_UP;
            return true;
        case 8:
            out->button_flags = press ? RI_MOUSE_BUTTON_4_DOWN : RI_MOUSE_BUTTON_4_UP;
            return true;
        case 9:
            out->button_flags = press ? RI_MOUSE_BUTTON_5_DOWN : RI_MOUSE_BUTTON_5_UP;
            return true;
        case 4:  // wheel notches are presses; their releases carry nothing
        case 5:
            if (!press) return false;
            // Button 4 (up) gives one notch of +120. Button 5 gives -120.
            out->wheel = button == 4 ? 120 : -120;
            return true;
        default:  // 6 and 7 scroll sideways
            return false;
    }
}

// ---- Backend ----

namespace {

class XI2Backend final : public RawInputBackend {
   public:
    XI2Backend(Display* display, int opcode, bool include_xtest)
        : display_(display), opcode_(opcode), include_xtest_(include_xtest) {}
    // The backend owns its own display connection and closes it here.
    ~XI2Backend() override { XCloseDisplay(display_); }

    // Queries the server on every call, so devices added since the last call are listed.
    void ListDevices(std::vector<RawInputDevice>& out) override {
        RawInput_ClassifyXI2(Query(), include_xtest_, out);
    }

    void ListXTestPointers(std::vector<uint64_t>& out) override {
        out.clear();
        for (const auto& d : Query())
            if (d.slave_pointer && d.xtest) out.push_back((uint64_t)d.id);
    }

    // When on is false the mask is empty, which deselects all three raw events. XIAllDevices also
    // covers devices plugged in later. XSync makes sure the server has applied the change before
    // this call returns.
    void SetRegistered(bool on) override {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (on) {
            XISetMask(bits, XI_RawMotion);
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
        }
        XIEventMask mask;
        mask.deviceid = XIAllDevices;
        mask.mask_len = sizeof(bits);
        mask.mask = bits;
        XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        XSync(display_, False);
    }

    // Drains only the events already queued. XPending never waits on an empty queue.
    void Poll(std::vector<RawInputReport>& out) override {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            // Skips core events and other extensions' events. When XGetEventData fails there is no
            // data to free.
            if (cookie->type != GenericEvent || cookie->extension != opcode_ ||
                !XGetEventData(display_, cookie))
                continue;
            const XIRawEvent* raw = (const XIRawEvent*)cookie->data;
            RawInputReport report;
            bool made = false;
            if (cookie->evtype == XI_RawMotion) {
                bool has[2] = {false, false};
                double value[2] = {0, 0};
                const double* values = raw->raw_values;
                // raw_values holds entries only for valuators whose mask bit is set, so the
                // pointer advances once per set bit. With bits 1 and 3 set, raw_values[0] is y and
                // raw_values[1] is ignored.
                for (int i = 0; i < raw->valuators.mask_len * 8; ++i) {
                    if (!XIMaskIsSet(raw->valuators.mask, i)) continue;
                    if (i < 2) {
                        has[i] = true;
                        value[i] = *values;
                    }
                    ++values;
                }
                made = translator_.Motion(raw->deviceid, raw->sourceid, has[0], value[0], has[1], value[1],
                                          &report);
            } else if (cookie->evtype == XI_RawButtonPress || cookie->evtype == XI_RawButtonRelease) {
                // For raw button events, detail is the X button number.
                made = translator_.Button(raw->deviceid, raw->sourceid, raw->detail,
                                          cookie->evtype == XI_RawButtonPress, &report);
            }
            // The event data is freed before the report is kept. The report holds only copied
            // values.
            XFreeEventData(display_, cookie);
            if (made) out.push_back(report);
        }
    }

   private:
    // Classifies every device from a single XIQueryDevice reply. A device is treated as XTEST when
    // its name contains "XTEST".
    std::vector<RawInputXI2Device> Query() {
        std::vector<RawInputXI2Device> devices;
        int count = 0;
        XIDeviceInfo* info = XIQueryDevice(display_, XIAllDevices, &count);
        for (int i = 0; i < count; ++i) {
            RawInputXI2Device d = {};
            d.id = info[i].deviceid;
            d.slave_pointer = info[i].use == XISlavePointer;
            d.slave_keyboard = info[i].use == XISlaveKeyboard;
            d.xtest = info[i].name && std::strstr(info[i].name, "XTEST");
            bool rel[2] = {false, false};
            for (int c = 0; c < info[i].num_classes; ++c) {
                if (info[i].classes[c]->type != XIValuatorClass) continue;
                const XIValuatorClassInfo* v = (const XIValuatorClassInfo*)info[i].classes[c];
                // The number < 2 check keeps rel[] in bounds. Only valuators 0 and 1 decide
                // relative_xy.
                if (v->number < 2 && v->mode == XIModeRelative) rel[v->number] = true;
            }
            d.relative_xy = rel[0] && rel[1];
            devices.push_back(d);
        }
        if (info) XIFreeDeviceInfo(info);
        return devices;
    }

    Display* display_;
    int opcode_;
    bool include_xtest_;
    RawInputXI2Translator translator_;
};

}  // namespace

// A null or empty name returns null instead of opening a default display.
std::unique_ptr<RawInputBackend> RawInput_CreateXI2Backend(const char* name, bool include_xtest) {
    if (!name || !*name) return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    int opcode = 0, event = 0, error = 0;
    // Asks for version 2.0. The server writes back the version it supports, and anything below
    // major version 2 is refused.
    int major = 2, minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<XI2Backend>(display, opcode, include_xtest);
}
