// Test control of the COM stand-in: failing provider creation, scripted diagnostic values and
// property types, and counters for live objects and unbalanced initialisation. Tests only.
#pragma once

#include <cstdint>

struct ComTestDxDiag {
    bool create_fails;       // CoCreateInstance of the provider answers REGDB_E_CLASSNOTREG
    uint32_t major;          // dwDirectXVersionMajor
    uint32_t minor;          // dwDirectXVersionMinor
    const char* letter;      // szDirectXVersionLetter (UTF-8; null: the property is missing)
    bool major_wrong_type;   // dwDirectXVersionMajor comes back as VT_BSTR
    bool letter_wrong_type;  // szDirectXVersionLetter comes back as VT_UI4
};

// Sets the answers; null restores the defaults (9, 0, "c").
void ComTest_SetDxDiag(const ComTestDxDiag* answers);
// COM objects created and not yet released.
int ComTest_LiveObjects();
// Successful CoInitialize calls not yet balanced by CoUninitialize (all threads).
int ComTest_UnbalancedInits();
