/*
 * Tests script references by value kind and copies script values into their slots. The store makes
 * no check, so ScriptRef_Check has to come first where a reference is required.
 */
#include "room/script_values.h"

#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/script_call.h"

bool ScriptRef_Check(const RValue* value, const char* name) {
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
        return true;
    case RVK_OBJECT:
        if (Script_IsMethodObject(value->obj)) return true;
        break;
    default:
        break;
    }
    Code_RaiseError("%s :: invalid script reference", name);
    return false;
}

void ScriptValue_Store(RValue* slot, const RValue* value, QXObjectBase* proxy) {
    // Must precede the copy, which has to run with proxy as the current owner; the scope ends on
    // return.
    GCOwnerScope owner(proxy);
    RValue_Copy(slot, value);
}
