// Compile-only check: every public header in strict C++, on 64-bit and (in a separate test)
// 32-bit builds. Beside the C file's checks, the slot list itself must run 0..135 without gaps.
#include "zanth.h"
#include "zn_base.h"
#include "zn_constants.h"
#include "zn_event.h"
#include "zn_interface.h"
#include "zn_keys.h"
#include "zn_program.h"
#include "zn_records.h"

#define ZN_SLOT(slot, member) \
    ZN_STATIC_ASSERT(offsetof(znInterface, member) == (slot) * sizeof(void*), "slot of " #member);
#include "slots.inc"
#undef ZN_SLOT

#include "key_checks.inc"

namespace {

constexpr int kSlots[] = {
#define ZN_SLOT(slot, member) slot,
#include "slots.inc"
#undef ZN_SLOT
};

constexpr bool SlotsRunInOrder() {
    for (int i = 0; i < static_cast<int>(sizeof(kSlots) / sizeof(kSlots[0])); ++i) {
        if (kSlots[i] != i) {
            return false;
        }
    }
    return sizeof(kSlots) / sizeof(kSlots[0]) == ZN_INTERFACE_SLOT_COUNT;
}
static_assert(SlotsRunInOrder(), "the slot list covers 0..135 in order");

}  // namespace

int zn_headers_check_cpp();
int zn_headers_check_cpp() {
    return static_cast<int>(sizeof(znProgram));
}
