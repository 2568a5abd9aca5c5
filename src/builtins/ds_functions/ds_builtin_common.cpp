/*
 * Stores a built-in's answer in result, releasing or replacing what it held; a slot answer is a
 * copy as stored, or undefined when there is no slot.
 */
#include "builtins/ds_functions/ds_builtin_common.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "builtins/ds/ds_value.h"

void DS_ReturnNumber(RValue* result, double number) {
    RValue_FreeAndSetUndefined(result);
    RValue_SetReal(result, number);
}

void DS_ReturnUndefined(RValue* result) {
    RValue_FreeAndSetUndefined(result);
}

void DS_ReturnCopy(RValue* result, const RValue* value) {
    DS_StoreValue(result, value);
}

void DS_ReturnUnmarked(RValue* result, const RValue* value) {
    DS_StoreValue(result, value);
    // The copy above keeps the marks, so they are cleared here on result alone: 0x80000000, an
    // owned map's id, becomes 0, a plain number.
    result->kind &= 0x00FFFFFFu;
}

void DS_ReturnText(RValue* result, char* text) {
    // Freed also when the answer's copy of it raises (its memory refused).
    const MemoryManagerPtr<char> owned(text);
    RValue_SetString(result, owned.get());
}

void DS_ReturnSlot(RValue* result, const RValue* slot) {
    if (slot != nullptr)
        DS_ReturnCopy(result, slot);
    else
        DS_ReturnUndefined(result);
}
