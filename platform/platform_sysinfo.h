// System information: platform and size class for the build-variant choice, device model,
// operating-system text and a stable device id, and the installed DirectX version.
#pragma once

#include <cstdint>

struct znSystemInfo {
    int32_t platform_id;  // 1: WINDOWS in the configuration's platform table
    int32_t size_class;   // 2: LARGE
    char device_model[32];
    char os_text[256];          // at most 31 characters written
    char unique_id[256];        // twelve hex digits and '\n', or "TIME..." without an adapter
    char gpu_description[128];  // never filled
    char cpu_description[128];  // never filled
};

// The one record, zeroed and filled by pre-initialisation.
extern znSystemInfo zn_system_info;

// Fills zn_system_info (the caller zeroes it first).
void ZNI_GatherSystemInfo();
// The address of the first adapter whose status query succeeds, as "%02x"x6 "\n"; else empty.
void GetAdapterAddress(char out[256]);

// DirectX version as packed major << 16 | minor << 8 | letter (1 for 'a') and text "9.0c".
// 0 on success, E_FAIL when neither method answers. Either output may be null.
int32_t ZNI_GetDirectXVersion(uint32_t* packed, char text[32]);
int32_t ZNI_GetDirectXVersionViaDxDiag(uint32_t* major, uint32_t* minor, char* letter);
// Always succeeds: 0.0 without a letter when nothing is found.
int32_t ZNI_GetDirectXVersionViaFileVersions(uint32_t* major, uint32_t* minor, char* letter);
// File version as MS << 32 | LS. E_INVALIDARG for a null argument, E_FAIL without version data.
int32_t ZNI_GetFileVersion(const char* path, uint64_t* version);
