#include "runtime/values/weak_ref.h"

#include "runtime/gc/gc.h"

CWeakRef::CWeakRef() {
    objectKind = OBJECT_KIND_WEAKREF;
    GC_RegisterObject(this);
}

void CWeakRef::SetTarget(QXObjectBase* newTarget) {
    if (newTarget == target) return;
    if (target != nullptr) target->RemoveWeakRef(this);
    target = newTarget;
}

void CWeakRef::PreFree() {
    SetTarget(nullptr);
    QXObjectBase::PreFree();
}

CWeakRef* WeakRef_Create(QXObjectBase* target) {
    auto* weakRef = new CWeakRef();
    weakRef->SetTarget(target);
    if (target != nullptr) target->AddWeakRef(weakRef);
    return weakRef;
}
