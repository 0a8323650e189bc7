/* Compile-only check: every public header in strict C11, on 64-bit and (in a separate test)
 * 32-bit builds. The layout assertions inside the headers run here; this file adds the slot
 * order of the engine table and the key codes the key-name table gives. */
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

/* A translation unit must declare something besides assertions. */
int zn_headers_check_c(void);
int zn_headers_check_c(void) {
    return (int)sizeof(znInterface);
}
