// Test control of the NetBIOS stand-in; its state lives in netbios.cpp (netbios_hooks.h).
#include "sys/netbios/netbios_testctl.h"

#include <mutex>

#include "sys/netbios/netbios_hooks.h"

using namespace netbios_hooks;

void NetbiosTest_SetInterfaces(const NetbiosTestInterface* list, int count) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_script.clear();
    s_script_names.clear();
    // Any count of 0 or more scripts the list, so a count of 0 means no adapters rather than the
    // host's adapters.
    s_scripted = count >= 0;
    if (!s_scripted) return;
    s_script_names.reserve(count);
    for (int i = 0; i < count; i++) {
        s_script_names.push_back(list[i].name ? list[i].name : "");
        NetbiosTestInterface t = list[i];
        s_script.push_back(t);
    }
    // The names are pointed at the owned copies, so the caller's strings need not outlive this
    // call.
    for (int i = 0; i < count; i++) s_script[i].name = s_script_names[i].c_str();
}

void NetbiosTest_FailStatus(int lana) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_fail_lana = lana;
}
