// State of the NetBIOS stand-in that its test controls (netbios_testctl.cpp) set; defined in
// netbios.cpp.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sys/netbios/netbios_testctl.h"

namespace netbios_hooks {

extern std::mutex s_lock;  // guards everything below
extern bool s_scripted;    // the script replaces the host's interfaces
extern std::vector<NetbiosTestInterface> s_script;
extern std::vector<std::string> s_script_names;  // owned names the script points at
extern int s_fail_lana;                          // status query fails for this lana; -1 none

}  // namespace netbios_hooks
