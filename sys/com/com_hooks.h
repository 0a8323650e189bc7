// State of the COM stand-in that its test controls (com_testctl.cpp) set; defined in com.cpp.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "sys/com/com_testctl.h"

namespace com_hooks {

inline constexpr ComTestDxDiag kDefaultDxDiag{false, 9, 0, "c", false, false};

extern std::atomic<int> s_live;        // COM objects not yet released
extern std::atomic<int> s_unbalanced;  // CoInitialize calls not yet balanced
extern std::mutex s_lock;              // guards the scripted answers below
extern ComTestDxDiag s_answers;        // letter is always null: s_letter holds the text
extern std::string s_letter;
extern bool s_letter_missing;

}  // namespace com_hooks
