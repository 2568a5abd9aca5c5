// The plain script struct the rollback code makes (parameter structs, player infos, structs read back).
#pragma once

#include "runtime/semantics/js_object.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

// out (overwritten, not released) := a new struct of class "___struct___"; answers it.
inline QXObjectBase* Rollback_NewStruct(RValue* out) {
    JS_NewObject(out);
    out->obj->className = "___struct___";
    return out->obj;
}
