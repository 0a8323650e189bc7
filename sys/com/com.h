// COM stand-in: apartment initialisation, object creation and the DirectX diagnostic provider
// the engine asks for the installed DirectX version. Texts are UTF-16 (char16_t), as on the
// platform; Linux wchar_t is never used. Only the members the engine calls are declared.
#pragma once

#include "sys/win32/win32_types.h"

typedef uint32_t ULONG;
typedef char16_t WCHAR;
typedef WCHAR* BSTR;
typedef const WCHAR* LPCWSTR;
typedef uint16_t VARTYPE;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define CLSCTX_INPROC_SERVER 0x1

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;

extern const CLSID CLSID_DxDiagProvider;
extern const IID IID_IDxDiagProvider;
extern const IID IID_IDxDiagContainer;

// VARIANT: a type tag and a value; only the kinds the engine reads.
#define VT_EMPTY 0
#define VT_I4 3
#define VT_BSTR 8
#define VT_UI4 19

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        ULONG ulVal;
        LONG lVal;
        BSTR bstrVal;
        uint64_t reserved;
    };
};

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
BSTR SysAllocString(const WCHAR* text);
void SysFreeString(BSTR text);

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

   protected:
    ~IUnknown() = default;
};

struct IDxDiagContainer : IUnknown {
    virtual HRESULT GetChildContainer(LPCWSTR name, IDxDiagContainer** out) = 0;
    virtual HRESULT GetProp(LPCWSTR name, VARIANT* out) = 0;

   protected:
    ~IDxDiagContainer() = default;
};

#define DXDIAG_DX9_SDK_VERSION 111

struct DXDIAG_INIT_PARAMS {
    DWORD dwSize;
    DWORD dwDxDiagHeaderVersion;
    BOOL bAllowWHQLChecks;
    void* pReserved;
};

struct IDxDiagProvider : IUnknown {
    virtual HRESULT Initialize(DXDIAG_INIT_PARAMS* params) = 0;
    virtual HRESULT GetRootContainer(IDxDiagContainer** out) = 0;

   protected:
    ~IDxDiagProvider() = default;
};

// Per thread: the first call answers S_OK, later ones S_FALSE; each successful call is
// balanced by one CoUninitialize.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
