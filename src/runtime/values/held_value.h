// HeldValue: a value that native code owns for a scope, undefined at first and released at the scope's
// end, also when a script error passes (a conversion's valueOf or a callback that throws).
#pragma once

#include "runtime/values/rvalue.h"

struct HeldValue {
    HeldValue() { value.kind = RVK_UNDEFINED; }
    ~HeldValue() { RValue_FreeAndSetUndefined(&value); }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    RValue value{};
};
