// NetBIOS stand-in over getifaddrs: NCBENUM lists the qualifying interfaces, NCBRESET accepts a
// listed lana, NCBASTAT answers its hardware address.
#include "sys/netbios/netbios.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sys/netbios/netbios_hooks.h"

namespace {

struct Adapter {
    std::string name;
    uint8_t address[6];
};

}  // namespace

namespace netbios_hooks {

std::mutex s_lock;
bool s_scripted = false;
std::vector<NetbiosTestInterface> s_script;
std::vector<std::string> s_script_names;
int s_fail_lana = -1;

}  // namespace netbios_hooks

using namespace netbios_hooks;

namespace {

// Loopback never qualifies. Otherwise a single non-zero byte is enough, so only the all-zero
// address is rejected.
bool Qualifies(const uint8_t* address, bool loopback) {
    if (loopback) return false;
    for (int i = 0; i < 6; i++)
        if (address[i] != 0) return true;
    return false;
}

std::vector<Adapter> HostAdapters() {
    std::vector<Adapter> out;
    ifaddrs* list = nullptr;
    // A failed getifaddrs gives an empty list, not an error.
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // Only AF_PACKET entries carry link-layer addresses; the IPv4 and IPv6 entries of the same
        // interface are skipped.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || !it->ifa_name) continue;
        const sockaddr_ll* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        if (ll->sll_halen != 6) continue;
        if (!Qualifies(ll->sll_addr, (it->ifa_flags & IFF_LOOPBACK) != 0)) continue;
        Adapter a;
        a.name = it->ifa_name;
        memcpy(a.address, ll->sll_addr, 6);
        out.push_back(a);
    }
    freeifaddrs(list);
    return out;
}

// The adapters in lana order: sorted by name (byte order), one entry per name.
std::vector<Adapter> ListAdapters() {
    std::vector<Adapter> out;
    bool scripted;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        scripted = s_scripted;
        // The script is copied while the lock is held, because its name pointers refer to strings
        // the test control replaces.
        if (scripted) {
            for (const NetbiosTestInterface& t : s_script) {
                if (!Qualifies(t.address, t.loopback)) continue;
                Adapter a;
                // A null name becomes an empty name, which sorts first.
                a.name = t.name ? t.name : "";
                memcpy(a.address, t.address, 6);
                out.push_back(a);
            }
        }
    }
    // The host's interfaces are read outside the lock.
    if (!scripted) out = HostAdapters();
    // The stable sort keeps equal names in list order, so unique keeps the first. For example,
    // eth1, eth0(A), eth0(B) becomes eth0(A), eth1.
    std::stable_sort(out.begin(), out.end(), [](const Adapter& a, const Adapter& b) {
        return strcmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const Adapter& a, const Adapter& b) { return a.name == b.name; }),
              out.end());
    // The list is capped at MAX_LANA, so every index fits a UCHAR and the lana array of LANA_ENUM.
    if (out.size() > MAX_LANA) out.resize(MAX_LANA);
    return out;
}

UCHAR Answer(NCB* ncb, UCHAR code) {
    ncb->ncb_retcode = code;
    return code;
}

}  // namespace

UCHAR Netbios(NCB* ncb) {
    if (!ncb) return NRC_ILLCMD;
    // The list is rebuilt on every call, so a lana number means whatever adapter sorts at that
    // position right now.
    std::vector<Adapter> adapters = ListAdapters();
    switch (ncb->ncb_command) {
        case NCBENUM: {
            if (!ncb->ncb_buffer || ncb->ncb_length < sizeof(LANA_ENUM)) return Answer(ncb, NRC_BUFLEN);
            LANA_ENUM* e = reinterpret_cast<LANA_ENUM*>(ncb->ncb_buffer);
            memset(e, 0, sizeof(*e));
            e->length = static_cast<UCHAR>(adapters.size());
            for (size_t i = 0; i < adapters.size(); i++) e->lana[i] = static_cast<UCHAR>(i);
            return Answer(ncb, NRC_GOODRET);
        }
        case NCBRESET:
            // A lana is valid only below the current adapter count. For example, with 2 adapters,
            // lana 2 answers NRC_BRIDGE.
            if (ncb->ncb_lana_num >= adapters.size()) return Answer(ncb, NRC_BRIDGE);
            return Answer(ncb, NRC_GOODRET);
        case NCBASTAT: {
            if (ncb->ncb_lana_num >= adapters.size()) return Answer(ncb, NRC_BRIDGE);
            // Only the '*' name, meaning the local adapter, is accepted.
            if (ncb->ncb_callname[0] != '*') return Answer(ncb, NRC_ILLCMD);
            if (!ncb->ncb_buffer || ncb->ncb_length < sizeof(ADAPTER_STATUS)) return Answer(ncb, NRC_BUFLEN);
            {
                std::lock_guard<std::mutex> hold(s_lock);
                // The injected failure is checked after the argument checks, so a bad lana, name
                // or buffer reports its own code first.
                if (s_fail_lana == ncb->ncb_lana_num) return Answer(ncb, NRC_SYSTEM);
            }
            ADAPTER_STATUS* st = reinterpret_cast<ADAPTER_STATUS*>(ncb->ncb_buffer);
            // The statistics are zeroed; only the hardware address is filled in.
            memset(st, 0, sizeof(*st));
            memcpy(st->adapter_address, adapters[ncb->ncb_lana_num].address, 6);
            return Answer(ncb, NRC_GOODRET);
        }
        default:
            return Answer(ncb, NRC_ILLCMD);
    }
}
