// Test control of the NetBIOS stand-in: a scripted adapter list in place of the host's
// interfaces, and a lana whose status query fails. Tests only.
#pragma once

#include <cstdint>

struct NetbiosTestInterface {
    const char* name;
    uint8_t address[6];
    bool loopback;
};

// Replaces the host's interfaces with this list (copied); count < 0 restores the host's.
void NetbiosTest_SetInterfaces(const NetbiosTestInterface* list, int count);
// The status query of this lana answers NRC_SYSTEM; -1 fails none.
void NetbiosTest_FailStatus(int lana);
