// Test control of the COM stand-in; its state lives in com.cpp (com_hooks.h).
#include "sys/com/com_testctl.h"

#include <mutex>

#include "sys/com/com_hooks.h"

using namespace com_hooks;

void ComTest_SetDxDiag(const ComTestDxDiag* answers) {
    std::lock_guard<std::mutex> hold(s_lock);
    if (answers) {
        s_answers = *answers;
    } else {
        s_answers = kDefaultDxDiag;
    }
    s_letter_missing = s_answers.letter == nullptr;
    s_letter = s_answers.letter ? s_answers.letter : "";
    s_answers.letter = nullptr;
}

int ComTest_LiveObjects() {
    return s_live.load();
}
int ComTest_UnbalancedInits() {
    return s_unbalanced.load();
}
