// Whether a record that a list or a link points at has been given back. Under AddressSanitizer a freed
// heap block and a record returned to a layer pool are poisoned, so the integrity checkers report such a
// link instead of reading through it. Without AddressSanitizer nothing is known: every record counts as
// whole.
#pragma once

#include "base/memory/asan_poison.h"

inline bool Record_Freed(const void* record) {
#ifdef HC_ASAN
    return record != nullptr && __asan_address_is_poisoned(record) != 0;
#else
    (void)record;
    return false;
#endif
}
