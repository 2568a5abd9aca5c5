#include "runtime/values/weak_ref.h"

#include "runtime/gc/gc.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/code_error.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/rvalue.h"

namespace {

// The "ref" property: the target as an object value, undefined once it is gone. It is no array.
void ReadTarget(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    if (argc > 0) {
        Code_RaiseError("trying to index a property which is not an array");
        return;
    }
    QXObjectBase* target = static_cast<CWeakRef*>(self)->target;
    RValue_FreeAndSetUndefined(result);
    if (target == nullptr) return;
    result->obj = target;
    result->kind = RVK_OBJECT;
}

} // namespace

CWeakRef::CWeakRef() {
    objectKind = OBJECT_KIND_WEAKREF;
    GC_RegisterObject(this);
}

void CWeakRef::SetTarget(QXObjectBase* newTarget) {
    if (newTarget == target) return;
    if (target != nullptr) target->RemoveWeakRef(this);
    target = nullptr;
    // A target that cannot list the reference would never clear it when freed: it is not taken.
    if (newTarget != nullptr && newTarget->AddWeakRef(this)) target = newTarget;
}

void CWeakRef::PreFree() {
    SetTarget(nullptr);
    QXObjectBase::PreFree();
}

CWeakRef* WeakRef_Create(QXObjectBase* target) {
    auto* weakRef = new CWeakRef();
    // Scripts see a plain struct whose "ref" answers the target.
    weakRef->className = "WeakRef";
    JS_InstallDefaultHooks(weakRef);
    weakRef->AddObject("ref", RValue_NewPropertyAccessor(weakRef, ReadTarget, nullptr), 0);
    weakRef->SetTarget(target);
    return weakRef;
}
