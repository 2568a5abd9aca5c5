// Variable reads and writes of byte code by scope and id (the scopes of byte_code.h), shared by the
// push and pop handlers and the fused handlers.
#pragma once

#include <cstdint>

#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "script/vm/vm_frame.h"

// Reads variable id of scope (array index or ARRAY_INDEX_NONE) into out, which starts unset. Scopes -9
// and -10 take their values from *sp, which moves past them. Answers false when the read failed (the
// index-error and no-instance flags say why).
bool VM_ReadVariable(VMExecContext* context, int32_t scope, int32_t id, int32_t index, bool forWrite,
                     RValue* out, uint8_t** sp);

// push and pushv of a variable: pops the index and scope the reference word asks for, reads, and
// pushes the value; the fatal errors of a failed or unset read.
uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* context);

// Writes value (a counted copy) into local id of the context's locals object, with the index; false
// when there are no locals to write.
[[nodiscard]] bool VM_StoreLocal(VMExecContext* context, int32_t id, int32_t index, const RValue* value);

// The slot of local id in the dense array of the context's locals object, or null when it has none
// holding the id.
inline RValue* VM_DenseLocal(const VMExecContext* context, int32_t id) {
    QXObjectBase* locals = context->locals;
    if (locals == nullptr || locals->denseValues == nullptr ||
        static_cast<uint32_t>(id) >= static_cast<uint32_t>(locals->denseCount))
        return nullptr;
    return &locals->denseValues[id];
}
