// NetBIOS stand-in: the adapter enumeration, reset and adapter-status calls the engine uses to
// build a stable device id. Backed by the host's network interfaces (getifaddrs packet entries).
// Adapters are listed sorted by interface name; loopback interfaces and interfaces without a
// non-zero 6-byte hardware address are not adapters here.
#pragma once

#include "sys/win32/win32_types.h"

#define NCBRESET 0x32
#define NCBASTAT 0x33
#define NCBENUM 0x37

#define NRC_GOODRET 0x00
#define NRC_BUFLEN 0x01
#define NRC_ILLCMD 0x03
#define NRC_BRIDGE 0x23
#define NRC_SYSTEM 0x40

#define MAX_LANA 254
#define NCBNAMSZ 16

// Network control block: only the fields the engine fills or reads.
struct NCB {
    UCHAR ncb_command;
    UCHAR ncb_retcode;
    UCHAR* ncb_buffer;
    WORD ncb_length;
    UCHAR ncb_callname[NCBNAMSZ];
    UCHAR ncb_lana_num;
};

struct LANA_ENUM {
    UCHAR length;
    UCHAR lana[MAX_LANA + 1];
};

// Adapter status: the hardware address first; the statistics after it are never read.
struct ADAPTER_STATUS {
    UCHAR adapter_address[6];
    UCHAR statistics[54];
};

// Runs one command; answers its return code (also stored in ncb_retcode).
UCHAR Netbios(NCB* ncb);
