#include "script/builtins/object_builtins.h"

#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/code_error.h"
#include "script/code/script_table.h"

namespace {

void SetObject(RValue* result, QXObjectBase* object) {
    result->flags = 0;
    if (object == nullptr) {
        result->v64 = 0;
        result->kind = RVK_UNDEFINED;
        return;
    }
    result->obj = object;
    result->kind = RVK_OBJECT;
}

// static_get (value): a struct's prototype; otherwise the value names a script by id (or index), and
// the answer is that script's static struct, undefined when it has none yet.
void F_StaticGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const RValue* value = &args[0];
    if ((value->kind & RVK_MASK) == RVK_OBJECT && value->obj != nullptr &&
        value->obj->objectKind != OBJECT_KIND_INSTANCE) {
        SetObject(result, value->obj->prototype);
        return;
    }
    const CScript* script = Script_GetByIndexOrId(Arg_GetInt32(args, 0));
    SetObject(result, script != nullptr ? script->functionObject : nullptr);
}

// static_set (struct, static struct): the struct's prototype becomes the static struct; a chain
// that would lead back to the struct is refused.
void F_StaticSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    QXObjectBase* object = Arg_GetStruct(args, 0);
    if (object == nullptr) return;
    QXObjectBase* statics = Arg_GetStruct(args, 1);
    if (statics == nullptr) return;
    // Every chain walk relies on the chain ending.
    for (const QXObjectBase* link = statics; link != nullptr; link = link->prototype) {
        if (link == object) {
            Code_RaiseErrorText("static_set :: the static struct's chain leads back to the struct");
            return;
        }
    }
    object->prototype = statics;
    GC_WriteBarrier(object, statics);
}

} // namespace

void QXObject_InitFunctions() {
    Function_Add("static_get", F_StaticGet, 1);
    Function_Add("static_set", F_StaticSet, 2);
}
