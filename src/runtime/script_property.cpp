/*
 * Resolves a named read up the prototype chain, passing each holder to the nearest get hook at or
 * above it until one leaves an answer that is not unset.
 */
#include "runtime/script_property.h"

#include "runtime/qx_object.h"
#include "runtime/rvalue.h"

namespace {

ObjectGetHook FirstGetHook(QXObjectBase* object) {
    for (; object != nullptr; object = object->prototype)
        if (object->getHook != nullptr) return object->getHook;
    return nullptr;
}

} // namespace

void Script_GetProperty(QXObjectBase* object, RValue* out, const char* name) {
    out->ptr = nullptr;
    out->flags = 0;
    out->kind = RVK_UNSET;
    for (QXObjectBase* holder = object; holder != nullptr; holder = holder->prototype) {
        const ObjectGetHook hook = FirstGetHook(holder);
        // With no hook from here up, no later holder finds one either.
        if (hook == nullptr) return;
        hook(holder, out, name);
        if (RValue_GetKind(out) != RVK_UNSET) return;
    }
}
