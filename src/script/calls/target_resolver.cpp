/*
 * Routes target lookups through one process-wide function pointer, so this layer can ask for
 * instances without calling the instance layer by name, and takes the object out of a value
 * according to its kind.
 */
#include "script/calls/target_resolver.h"

#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"

namespace {

TargetResolver g_targetResolver = nullptr;

} // namespace

void Script_SetTargetResolver(TargetResolver resolver) {
    g_targetResolver = resolver;
}

QXObjectBase* Script_FirstTarget(QXObjectBase* self, QXObjectBase* other, int32_t target) {
    return g_targetResolver != nullptr ? g_targetResolver(self, other, target) : nullptr;
}

QXObjectBase* Script_ObjectOfValue(const RValue& value) {
    switch (RValue_GetKind(&value)) {
    case RVK_OBJECT:
        return value.obj;
    case RVK_PTR:
        return GC_FindObject(value.ptr);
    default:
        return nullptr;
    }
}
