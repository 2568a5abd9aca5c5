/*
 * Packs an instance id into a reference value; -4 becomes 0x7FF80000FFFFFFFC, without sign
 * extension.
 */
#include "instance/instances/instance_ref.h"

#include "runtime/values/rvalue.h"

void Instance_SetRef(RValue* result, int32_t id) {
    RValue_Free(result);
    result->v64 = static_cast<int64_t>((0x7FF80000ull << 32) | static_cast<uint32_t>(id));
    result->flags = 0;
    result->kind = RVK_REF;
}
