// evdev backend: the kernel's input event devices (/dev/input/event*), opened non-blocking and
// never grabbed. Mice (REL_X, REL_Y and BTN_LEFT) are listed by event number, then keyboards;
// each SYN_REPORT of a mouse makes one report.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sys/rawinput/rawinput_internal.h"

// ---- Translation ----

bool RawInput_EvdevIsMouse(bool rel_x, bool rel_y, bool btn_left) {
    // All three capabilities are required: a device with REL_X and REL_Y but no BTN_LEFT, or a
    // keyboard that reports BTN_LEFT but has no relative axes, is not counted as a mouse.
    return rel_x && rel_y && btn_left;
}

namespace {

// Clamps a 64-bit sum into the int32 range so that adding counts cannot wrap around. For example,
// INT32_MAX plus 5 stays at INT32_MAX, and INT32_MIN minus 1 stays at INT32_MIN.
int32_t Saturate(int64_t v) {
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

}  // namespace

// Gathers motion, wheel and button changes into report_ across events until a SYN_REPORT arrives.
// At that point it copies the report out only if something in it is non-zero, then starts a fresh
// report for the same device.
bool RawInputEvdevTranslator::Event(uint16_t type, uint16_t code, int32_t value, RawInputReport* out) {
    struct ButtonFlags {
        uint16_t code;
        USHORT down, up;
    };
    // Maps evdev button codes to RI_MOUSE down/up pairs. Any EV_KEY code not in this table,
    // including every keyboard key, changes nothing.
    static const ButtonFlags kButtons[] = {
        {BTN_LEFT, RI_MOUSE_LEFT_BUTTON_DOWN, RI_MOUSE_LEFT_BUTTON_UP},
        {BTN_RIGHT, RI_MOUSE_RIGHT_BUTTON_DOWN, RI_MOUSE_RIGHT_BUTTON_UP},
        {BTN_MIDDLE, RI_MOUSE_MIDDLE_BUTTON_DOWN, RI_MOUSE_MIDDLE_BUTTON_UP},
        {BTN_SIDE, RI_MOUSE_BUTTON_4_DOWN, RI_MOUSE_BUTTON_4_UP},
        {BTN_EXTRA, RI_MOUSE_BUTTON_5_DOWN, RI_MOUSE_BUTTON_5_UP},
    };
    // Several REL_X events inside one report are added together. Other relative codes, such as a
    // horizontal wheel, are dropped.
    if (type == EV_REL) {
        if (code == REL_X) report_.dx = Saturate((int64_t)report_.dx + value);
        if (code == REL_Y) report_.dy = Saturate((int64_t)report_.dy + value);
        // Each wheel notch is worth 120. One notch up gives 120, and two notches down in the same
        // report give -240. The sum is computed in 64 bits and then clamped to the int16 range.
        if (code == REL_WHEEL)
            report_.wheel = (int16_t)std::clamp<int64_t>(report_.wheel + (int64_t)value * 120, -32768, 32767);
        return false;
    }
    // A value of 1 sets the down flag and 0 sets the up flag. If a press and its release land in
    // one report, both bits end up set.
    if (type == EV_KEY && value != 2) {  // 2 is auto-repeat
        for (const ButtonFlags& b : kButtons)
            if (b.code == code) report_.button_flags |= value ? b.down : b.up;
        return false;
    }
    // Throws away whatever was gathered since the last report. The device key is copied back
    // because report_ = {} would zero it.
    if (type == EV_SYN && code == SYN_DROPPED) {
        const uint64_t key = report_.device_key;
        report_ = {};
        report_.device_key = key;
        return false;
    }
    // Every other type/code pair is ignored.
    if (type != EV_SYN || code != SYN_REPORT) return false;
    // A report that held only ignored events returns false and leaves *out untouched.
    const bool any = report_.dx || report_.dy || report_.button_flags || report_.wheel;
    if (any) *out = report_;
    const uint64_t key = report_.device_key;
    report_ = {};
    report_.device_key = key;
    return any;
}

// ---- Backend ----

namespace {

// The number of bits in one unsigned long. EVIOCGBIT fills arrays made of this unit.
constexpr size_t kBits = 8 * sizeof(unsigned long);

// Bit 65 on a 64-bit build reads word 1, shifted right by 1.
bool TestBit(const unsigned long* bits, int bit) {
    return (bits[bit / kBits] >> (bit % kBits)) & 1;
}

// Only mice keep their fd open. Keyboards are probed, closed, and listed with fd -1. key is the
// device number from fstat.
struct EvdevDevice {
    int fd = -1;
    int number = 0;  // the N of eventN
    uint64_t key = 0;
    DWORD type = RIM_TYPEHID;
    // A placeholder. It is replaced once the device key is known, in RawInput_CreateEvdevBackend.
    RawInputEvdevTranslator translator{0};
};

class EvdevBackend final : public RawInputBackend {
   public:
    explicit EvdevBackend(std::vector<EvdevDevice> devices) : devices_(std::move(devices)) {}
    // The backend owns every open fd and closes each one here.
    ~EvdevBackend() override {
        for (EvdevDevice& d : devices_)
            if (d.fd >= 0) close(d.fd);
    }

    // Two passes over devices_, which is already sorted by event number, give mice first and then
    // keyboards. Devices of any other type are never stored.
    void ListDevices(std::vector<RawInputDevice>& out) override {
        out.clear();
        for (DWORD type : {RIM_TYPEMOUSE, RIM_TYPEKEYBOARD})
            for (const EvdevDevice& d : devices_)
                if (d.type == type) out.push_back({d.key, d.type});
    }

    void SetRegistered(bool on) override { registered_ = on; }

    // Reads each mouse until read returns 0 or less, which on a non-blocking fd means nothing is
    // left. Keyboards are never read.
    void Poll(std::vector<RawInputReport>& out) override {
        for (EvdevDevice& d : devices_) {
            if (d.type != RIM_TYPEMOUSE || d.fd < 0) continue;
            input_event events[64];
            ssize_t got;
            while ((got = read(d.fd, events, sizeof(events))) > 0) {
                if (!registered_) continue;  // drained, so nothing stale arrives later
                // read returns whole input_event structs. Dividing by the struct size gives the
                // count, so 128 bytes on a build with 32-byte events is 4 events.
                for (ssize_t i = 0; i < got / (ssize_t)sizeof(input_event); ++i) {
                    RawInputReport report;
                    if (d.translator.Event(events[i].type, events[i].code, events[i].value, &report))
                        out.push_back(report);
                }
            }
        }
    }

   private:
    std::vector<EvdevDevice> devices_;
    bool registered_ = false;
};

}  // namespace

// Every eventN that cannot be opened (for example, for lack of permission) is skipped silently.
// The backend sees only the devices it could read at creation time.
std::unique_ptr<RawInputBackend> RawInput_CreateEvdevBackend() {
    std::vector<EvdevDevice> devices;
    DIR* dir = opendir("/dev/input");
    if (!dir) return nullptr;
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
        std::string path = std::string("/dev/input/") + entry->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Each array is big enough to hold bit REL_MAX or KEY_MAX. They start zeroed, so a failed
        // ioctl leaves every bit clear and the device is not classed.
        unsigned long rel[(REL_MAX + kBits) / kBits] = {};
        unsigned long key[(KEY_MAX + kBits) / kBits] = {};
        ioctl(fd, EVIOCGBIT(EV_REL, sizeof(rel)), rel);
        ioctl(fd, EVIOCGBIT(EV_KEY, sizeof(key)), key);
        struct stat st = {};
        // st starts zeroed, so a failed fstat leaves the key at 0.
        fstat(fd, &st);
        EvdevDevice d;
        // "event12" gives 12. The number is used only for sorting.
        d.number = std::atoi(entry->d_name + 5);
        d.key = (uint64_t)st.st_rdev;
        d.translator = RawInputEvdevTranslator(d.key);
        if (RawInput_EvdevIsMouse(TestBit(rel, REL_X), TestBit(rel, REL_Y), TestBit(key, BTN_LEFT))) {
            d.type = RIM_TYPEMOUSE;
            d.fd = fd;
        } else {
            // A device that has both KEY_A and KEY_Z is listed as a keyboard. Its fd is closed
            // because only mice are polled.
            if (TestBit(key, KEY_A) && TestBit(key, KEY_Z)) d.type = RIM_TYPEKEYBOARD;
            close(fd);
            if (d.type != RIM_TYPEKEYBOARD) continue;
        }
        devices.push_back(std::move(d));
    }
    closedir(dir);
    // readdir order is not numeric. Sorting puts event2 before event10.
    std::sort(devices.begin(), devices.end(),
              [](const auto& a, const auto& b) { return a.number < b.number; });
    bool mouse = false;
    for (const EvdevDevice& d : devices) mouse |= d.type == RIM_TYPEMOUSE;
    // With no mouse, every open fd is closed and null is returned, even if keyboards were found.
    if (!mouse) {
        for (EvdevDevice& d : devices)
            if (d.fd >= 0) close(d.fd);
        return nullptr;
    }
    return std::make_unique<EvdevBackend>(std::move(devices));
}
