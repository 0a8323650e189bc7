// COM stand-in: per-thread initialisation counts and the DxDiag provider with its
// "DxDiag_SystemInfo" container, answering DirectX 9.0c unless a test scripts otherwise.
#include "sys/com/com.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "sys/com/com_hooks.h"

// SameGuid matches these byte for byte. CoCreateInstance and the two QueryInterface methods accept
// only these identities.
const CLSID CLSID_DxDiagProvider = {
    0xA65B8071, 0x3BFE, 0x4213, {0x9A, 0x5B, 0x49, 0x1D, 0xA4, 0x46, 0x1C, 0xA7}};
const IID IID_IDxDiagProvider = {
    0x9C6B4CB0, 0x23F8, 0x49CC, {0xA3, 0xED, 0x45, 0xA5, 0x50, 0x00, 0xA6, 0xD2}};
const IID IID_IDxDiagContainer = {
    0x7D0F462F, 0x4064, 0x4862, {0xBC, 0x7F, 0x93, 0x3E, 0x50, 0x58, 0xC1, 0x0F}};

namespace com_hooks {

std::atomic<int> s_live{0};
std::atomic<int> s_unbalanced{0};
std::mutex s_lock;
// Starts as the defaults, so the provider answers before any test scripts it. ComTest_SetDxDiag
// replaces it under s_lock.
ComTestDxDiag s_answers = kDefaultDxDiag;
std::string s_letter = "c";
bool s_letter_missing = false;

}  // namespace com_hooks

using namespace com_hooks;

namespace {

// Counts this thread's CoInitialize calls. Zero means the thread may not create objects.
thread_local int t_inits = 0;

bool SameGuid(const GUID& a, const GUID& b) {
    // Compares the raw bytes of all four fields, so a difference in any byte gives false.
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Compares a UTF-16 name with an ASCII literal.
bool NameIs(LPCWSTR name, const char* ascii) {
    if (!name) return false;
    size_t i = 0;
    // Stops at the first differing code unit. An early terminator in name is such a difference, so
    // a shorter name is never read past its end.
    for (; ascii[i]; i++)
        if (name[i] != static_cast<WCHAR>(static_cast<unsigned char>(ascii[i]))) return false;
    // Requires name to end where the literal ends, so "DxDiag_SystemInfoX" is refused.
    return name[i] == 0;
}

// UTF-8 to a new BSTR (code points above U+FFFF become surrogate pairs).
BSTR AllocUtf8(const char* text) {
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        // The lead byte sets how many continuation bytes follow: 0xF0 and above takes three, 0xE0
        // two and 0xC0 one. Anything lower is copied as one unit.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Keeps the lead byte's payload bits: 0x1F for two-byte forms, 0x0F for three, 0x07 for
        // four. For example, "é" is 0xC3 0xA9, and 0xC3 & 0x1F = 0x03.
        if (extra) c &= 0x3F >> extra;
        // Takes only bytes of the form 10xxxxxx. Continuing the example, (0x03 << 6) | (0xA9 &
        // 0x3F) = 0xE9. The terminating zero fails the test, so a cut-short sequence stops at the
        // string's end.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; i++) c = (c << 6) | (*p++ & 0x3F);
        // For example, U+10000 leaves 0 after the subtraction and becomes 0xD800 0xDC00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return SysAllocString(out.c_str());
}

// Each object adds one to s_live for as long as it exists, which is what ComTest_LiveObjects
// reports.
class ComObject {
   public:
    ComObject() { s_live++; }
    virtual ~ComObject() { s_live--; }

   protected:
    ULONG AddRefImpl() { return ++refs_; }
    ULONG ReleaseImpl() {
        ULONG left = --refs_;
        // The virtual destructor destroys the derived object and takes it off s_live.
        if (left == 0) delete this;
        return left;
    }

   private:
    // A new object starts with one reference, owned by its creator.
    std::atomic<ULONG> refs_{1};
};

// One class serves two roles. The root (system_info_ false) only hands out the DxDiag_SystemInfo
// child, and the child only answers GetProp.
class DxDiagContainer final : public IDxDiagContainer, public ComObject {
   public:
    explicit DxDiagContainer(bool system_info) : system_info_(system_info) {}

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!SameGuid(iid, IID_IDxDiagContainer)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IDxDiagContainer*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT GetChildContainer(LPCWSTR name, IDxDiagContainer** out) override {
        if (!out || !name) return E_INVALIDARG;
        *out = nullptr;
        if (system_info_ || !NameIs(name, "DxDiag_SystemInfo")) return E_INVALIDARG;
        *out = new DxDiagContainer(true);
        return S_OK;
    }

    HRESULT GetProp(LPCWSTR name, VARIANT* out) override {
        if (!out || !name) return E_INVALIDARG;
        if (!system_info_) return E_INVALIDARG;
        // Holds off ComTest_SetDxDiag, which writes these answers under the same lock, while one
        // property is read.
        std::lock_guard<std::mutex> hold(s_lock);
        bool is_major = NameIs(name, "dwDirectXVersionMajor");
        if (is_major || NameIs(name, "dwDirectXVersionMinor")) {
            uint32_t value = is_major ? s_answers.major : s_answers.minor;
            // With major_wrong_type the major version comes back as decimal text, so 9 becomes the
            // BSTR "9". The minor version is always VT_UI4.
            if (is_major && s_answers.major_wrong_type) {
                out->vt = VT_BSTR;
                out->bstrVal = AllocUtf8(std::to_string(value).c_str());
            } else {
                out->vt = VT_UI4;
                out->ulVal = value;
            }
            return S_OK;
        }
        if (NameIs(name, "szDirectXVersionLetter")) {
            // A null letter in the scripted answers makes this property absent.
            if (s_letter_missing) return E_INVALIDARG;
            if (s_answers.letter_wrong_type) {
                out->vt = VT_UI4;
                out->ulVal = 0;
            } else {
                out->vt = VT_BSTR;
                // The caller owns this BSTR and releases it with VariantClear.
                out->bstrVal = AllocUtf8(s_letter.c_str());
            }
            return S_OK;
        }
        return E_INVALIDARG;
    }

   private:
    bool system_info_;
};

class DxDiagProvider final : public IDxDiagProvider, public ComObject {
   public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!SameGuid(iid, IID_IDxDiagProvider)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IDxDiagProvider*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT Initialize(DXDIAG_INIT_PARAMS* params) override {
        // All three checks must pass; bAllowWHQLChecks is not examined.
        if (!params || params->dwSize != sizeof(DXDIAG_INIT_PARAMS) ||
            params->dwDxDiagHeaderVersion != DXDIAG_DX9_SDK_VERSION || params->pReserved)
            return E_INVALIDARG;
        initialised_ = true;
        return S_OK;
    }

    HRESULT GetRootContainer(IDxDiagContainer** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // A root container is given only after a successful Initialize.
        if (!initialised_) return CO_E_NOTINITIALIZED;
        *out = new DxDiagContainer(false);
        return S_OK;
    }

   private:
    bool initialised_ = false;
};

}  // namespace

void VariantInit(VARIANT* v) {
    if (!v) return;
    // Zeroes the whole structure, so the union reads zero afterwards as well.
    memset(v, 0, sizeof(*v));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // Only a BSTR owns memory; every other tag is just reset. The variant ends as VT_EMPTY, so
    // clearing it twice frees nothing twice.
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    VariantInit(v);
    return S_OK;
}

BSTR SysAllocString(const WCHAR* text) {
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) n++;
    // Room for n code units plus the terminator, which the copy below includes.
    BSTR out = static_cast<BSTR>(malloc((n + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    memcpy(out, text, (n + 1) * sizeof(WCHAR));
    return out;
}

void SysFreeString(BSTR text) {
    free(text);
}

HRESULT CoInitialize(void*) {
    // Decided before counting, so only a thread's first call returns S_OK. Every call, including
    // one that returns S_FALSE, adds one to both counters.
    HRESULT hr = t_inits == 0 ? S_OK : S_FALSE;
    t_inits++;
    s_unbalanced++;
    return hr;
}

void CoUninitialize() {
    // A call without a matching CoInitialize on this thread changes neither counter.
    if (t_inits <= 0) return;
    t_inits--;
    s_unbalanced--;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The checks run in a fixed order: out pointer, this thread's initialisation, aggregation,
    // then class and context, then the scripted failure.
    if (t_inits <= 0) return CO_E_NOTINITIALIZED;
    if (outer) return E_INVALIDARG;
    if (!SameGuid(clsid, CLSID_DxDiagProvider) || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (s_answers.create_fails) return REGDB_E_CLASSNOTREG;
    }
    DxDiagProvider* provider = new DxDiagProvider();
    // On success QueryInterface adds a second reference and Release drops the creation's, leaving
    // one for the caller. For any other iid the count falls to zero, the provider is deleted, and
    // *out stays null with E_NOINTERFACE.
    HRESULT hr = provider->QueryInterface(iid, out);
    provider->Release();
    return hr;
}
