// System information over the NetBIOS, version and COM stand-ins.
#include "platform/platform_sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sys/com/com.h"
#include "sys/netbios/netbios.h"
#include "sys/win32/win32_codepage.h"
#include "sys/win32/win32_version.h"

// The single record that ZNI_GatherSystemInfo fills.
znSystemInfo zn_system_info;

namespace {

// Packs a.b.c.d as four 16-bit parts.
constexpr uint64_t Ver(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    // Each part must fit in 16 bits. Ver(4, 2, 0, 95) puts 4 in bits 48..63, 2 in 32..47, 0 in
    // 16..31 and 95 in 0..15, the same layout as ZNI_GetFileVersion's MS << 32 | LS, so the two
    // compare as plain integers.
    return a << 48 | b << 32 | c << 16 | d;
}

// major, minor and letter are reported once the file's version reaches its threshold; a letter of
// ' ' means no letter.
struct FileCheck {
    const char* file;
    uint64_t at_least;     // when the first part is 4 (or the only threshold)
    uint64_t at_least_v5;  // when the first part is 5; 0: at_least is the only threshold
    uint32_t major, minor;
    char letter;
};

// Checked in order; each one that passes overwrites the result.
const FileCheck kChecks[] = {
    {"ddraw.dll", Ver(4, 2, 0, 95), 0, 1, 0, ' '},
    {"ddraw.dll", Ver(4, 3, 0, 1096), 0, 2, 0, ' '},
    {"ddraw.dll", Ver(4, 4, 0, 68), 0, 3, 0, ' '},
    {"d3drg8x.dll", Ver(4, 4, 0, 70), 0, 3, 0, 'a'},
    {"ddraw.dll", Ver(4, 5, 0, 155), 0, 5, 0, ' '},
    {"ddraw.dll", Ver(4, 6, 0, 318), 0, 6, 0, ' '},
    {"ddraw.dll", Ver(4, 6, 0, 436), 0, 6, 1, ' '},
    {"dplayx.dll", Ver(4, 6, 3, 518), 0, 6, 1, 'a'},
    {"ddraw.dll", Ver(4, 7, 0, 700), 0, 7, 0, ' '},
    {"dinput.dll", Ver(4, 7, 0, 716), 0, 7, 0, 'a'},
    {"ddraw.dll", Ver(4, 8, 0, 400), Ver(5, 1, 2258, 400), 8, 0, ' '},
    {"d3d8.dll", Ver(4, 8, 1, 881), Ver(5, 1, 2600, 881), 8, 1, ' '},
    {"d3d8.dll", Ver(4, 8, 1, 901), Ver(5, 1, 2600, 901), 8, 1, 'a'},
    {"mpg2splt.ax", Ver(6, 3, 1, 885), 0, 8, 1, 'b'},
    {"dpnet.dll", Ver(4, 9, 0, 134), Ver(5, 2, 3677, 134), 8, 2, ' '},
    {"d3d9.dll", 0, 0, 9, 0, ' '},
};

// Only a VT_UI4 property counts, and out is left untouched otherwise. VariantClear runs on both
// paths.
bool ReadUInt(IDxDiagContainer* c, const char16_t* name, uint32_t* out) {
    VARIANT v;
    VariantInit(&v);
    bool ok = SUCCEEDED(c->GetProp(name, &v)) && v.vt == VT_UI4;
    if (ok) *out = v.ulVal;
    VariantClear(&v);
    return ok;
}

// Needs a non-empty string. It is converted to the ANSI code page and only its first byte is kept;
// WideCharToMultiByte returns 0 when the text does not fit the 10 bytes, and that counts as
// failure.
bool ReadLetter(IDxDiagContainer* c, char* letter) {
    VARIANT v;
    VariantInit(&v);
    bool ok = SUCCEEDED(c->GetProp(u"szDirectXVersionLetter", &v)) && v.vt == VT_BSTR && v.bstrVal &&
              v.bstrVal[0] != 0;
    if (ok) {
        char ansi[10];
        int n = WideCharToMultiByte(CP_ACP, 0, v.bstrVal, -1, ansi, sizeof(ansi), nullptr, nullptr);
        ok = n > 0;
        if (ok) *letter = ansi[0];
    }
    VariantClear(&v);
    return ok;
}

}  // namespace

// Enumerates the LANA numbers and, for each, resets it and then asks for adapter status. The first
// status that succeeds gives twelve hex digits and '\n'.
void GetAdapterAddress(char out[256]) {
    out[0] = 0;
    LANA_ENUM lanas;
    NCB ncb;
    memset(&ncb, 0, sizeof(ncb));
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&lanas);
    ncb.ncb_length = sizeof(lanas);
    // A failed enumeration or an empty list leaves out as an empty string.
    if (Netbios(&ncb) != NRC_GOODRET || lanas.length == 0) return;

    for (int i = 0; i < lanas.length; i++) {
        memset(&ncb, 0, sizeof(ncb));
        ncb.ncb_command = NCBRESET;
        ncb.ncb_lana_num = lanas.lana[i];
        // The reset's result is ignored; only the status query decides whether this LANA is used.
        Netbios(&ncb);

        UCHAR status[600];
        memset(&ncb, 0, sizeof(ncb));
        ncb.ncb_command = NCBASTAT;
        ncb.ncb_lana_num = lanas.lana[i];
        // The call name is NCBNAMSZ bytes padded with spaces and starting with '*'.
        memset(ncb.ncb_callname, ' ', NCBNAMSZ);
        ncb.ncb_callname[0] = '*';
        ncb.ncb_buffer = status;
        ncb.ncb_length = sizeof(status);
        if (Netbios(&ncb) != NRC_GOODRET) continue;
        const ADAPTER_STATUS* st = reinterpret_cast<const ADAPTER_STATUS*>(status);
        const UCHAR* a = st->adapter_address;
        snprintf(out, 256, "%02x%02x%02x%02x%02x%02x\n", a[0], a[1], a[2], a[3], a[4], a[5]);
        return;
    }
}

void ZNI_GatherSystemInfo() {
    znSystemInfo& info = zn_system_info;
    snprintf(info.unique_id, sizeof(info.unique_id), "UNKNOWN");
    GetAdapterAddress(info.unique_id);
    // Without an adapter the text is empty, so the id falls back to "TIME", time in hex, 'x', rand
    // in hex; for example time 0x1234 and rand 0xab give "TIME1234xab".
    if (strlen(info.unique_id) < 3) {
        snprintf(info.unique_id, sizeof(info.unique_id), "TIME%xx%x", static_cast<unsigned>(time(nullptr)),
                 static_cast<unsigned>(rand()));
    }
    // 2 and 1 are indices into the tables: kSizeClasses[2] is "LARGE" and kPlatforms[1] is
    // "WINDOWS".
    info.size_class = 2;
    snprintf(info.device_model, sizeof(info.device_model), "PC");
    OSVERSIONINFOA os;
    memset(&os, 0, sizeof(os));
    os.dwOSVersionInfoSize = sizeof(os);
    GetVersionExA(&os);
    // The limit passed is 32, so at most 31 characters are written although os_text holds 256.
    snprintf(info.os_text, 32, "Linux %d.%d.%d", static_cast<int>(os.dwMajorVersion),
             static_cast<int>(os.dwMinorVersion), static_cast<int>(os.dwBuildNumber));
    info.platform_id = 1;
}

// A size query first, then the version block, then VerQueryValueA with "\\" for the fixed file
// info. *version is written only on success, and block is freed on every path after its
// allocation.
int32_t ZNI_GetFileVersion(const char* path, uint64_t* version) {
    if (!path || !version) return E_INVALIDARG;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return E_FAIL;
    void* block = malloc(size);
    if (!block) return E_OUTOFMEMORY;
    int32_t result = E_FAIL;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(path, handle, size, block) &&
        VerQueryValueA(block, "\\", reinterpret_cast<void**>(&info), &length) && info) {
        *version = static_cast<uint64_t>(info->dwFileVersionMS) << 32 | info->dwFileVersionLS;
        result = 0;
    }
    free(block);
    return result;
}

int32_t ZNI_GetDirectXVersionViaDxDiag(uint32_t* major, uint32_t* minor, char* letter) {
    // CoUninitialize below runs only when this succeeded, keeping the two balanced.
    bool com_ready = SUCCEEDED(CoInitialize(nullptr));
    bool got_major = false, got_minor = false, got_letter = false;
    IDxDiagProvider* provider = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                   reinterpret_cast<void**>(&provider))) &&
        provider) {
        DXDIAG_INIT_PARAMS params;
        memset(&params, 0, sizeof(params));
        params.dwSize = sizeof(params);
        params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
        params.bAllowWHQLChecks = FALSE;
        IDxDiagContainer* root = nullptr;
        if (SUCCEEDED(provider->Initialize(&params)) && SUCCEEDED(provider->GetRootContainer(&root)) &&
            root) {
            IDxDiagContainer* system = nullptr;
            if (SUCCEEDED(root->GetChildContainer(u"DxDiag_SystemInfo", &system)) && system) {
                got_major = ReadUInt(system, u"dwDirectXVersionMajor", major);
                got_minor = ReadUInt(system, u"dwDirectXVersionMinor", minor);
                got_letter = ReadLetter(system, letter);
                system->Release();
            }
            root->Release();
        }
        provider->Release();
    }
    if (com_ready) CoUninitialize();
    // major or minor may already be written when the result is E_FAIL, so the caller resets them
    // before the fallback.
    return got_major && got_minor && got_letter ? 0 : E_FAIL;
}

int32_t ZNI_GetDirectXVersionViaFileVersions(uint32_t* major, uint32_t* minor, char* letter) {
    *major = 0;
    *minor = 0;
    *letter = ' ';
    char folder[260];
    UINT n = GetSystemDirectoryA(folder, sizeof(folder));
    // Without a usable system folder the answer stays 0.0 with no letter, and the result is still
    // 0.
    if (n == 0 || n >= sizeof(folder)) return 0;
    // Every passing check overwrites the result, so the last one that passes wins; d3d9.dll, with
    // threshold 0, passes whenever its version can be read.
    for (const FileCheck& check : kChecks) {
        char path[300];
        snprintf(path, sizeof(path), "%s\\%s", folder, check.file);
        uint64_t version = 0;
        if (ZNI_GetFileVersion(path, &version) != 0) continue;
        uint64_t needed = check.at_least;
        // For example, a version of d3d8.dll whose first part is 5 is compared with at_least_v5,
        // and one whose first part is 6 is skipped.
        if (check.at_least_v5) {
            // Two thresholds: only a first part of 4 or 5 has one.
            uint64_t first = version >> 48;
            if (first == 5)
                needed = check.at_least_v5;
            else if (first != 4)
                continue;
        }
        if (version < needed) continue;
        *major = check.major;
        *minor = check.minor;
        *letter = check.letter;
    }
    return 0;
}

int32_t ZNI_GetDirectXVersion(uint32_t* packed, char text[32]) {
    if (packed) *packed = 0;
    if (text) text[0] = 0;
    uint32_t major = 0, minor = 0;
    char letter = ' ';
    if (ZNI_GetDirectXVersionViaDxDiag(&major, &minor, &letter) != 0) {
        major = 0;
        minor = 0;
        letter = ' ';
        if (ZNI_GetDirectXVersionViaFileVersions(&major, &minor, &letter) != 0) return E_FAIL;
    }
    // An upper-case letter is lowered first, so 'C' and 'c' pack the same.
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    uint32_t value = major << 16 | minor << 8;
    // For example major 9, minor 0 and letter 'c' give 9 << 16 | 0 << 8, plus 3, which is 0x90003,
    // and the text "9.0c"; with ' ' nothing is added and the text is "9.0".
    if (letter >= 'a' && letter <= 'z') value += static_cast<uint32_t>(letter - 'a' + 1);
    if (packed) *packed = value;
    if (text) {
        if (letter == ' ')
            snprintf(text, 32, "%d.%d", static_cast<int>(major), static_cast<int>(minor));
        else
            snprintf(text, 32, "%d.%d%c", static_cast<int>(major), static_cast<int>(minor), letter);
    }
    return 0;
}
