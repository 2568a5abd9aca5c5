// CWeakRef: a weak reference (object kind 6). It does not keep its target alive; the target keeps a
// list of its weak references and clears them when it is freed. A weak reference is itself kept
// alive by its target while both live (marking the target queues its weak references).
#pragma once

#include "runtime/values/qx_object.h"

class CWeakRef : public QXObjectBase {
  public:
    // A registered weak reference with no target.
    CWeakRef();

    // Leaves the previous target's list (unless the target is unchanged) and enters the new target's;
    // when that list cannot grow the reference is left aimed at nothing.
    void SetTarget(QXObjectBase* newTarget);
    // Detaches from the target's list, clears the target and the weak references to itself.
    void PreFree() override;

    QXObjectBase* target = nullptr;
};

// A new weak reference aimed at the object and registered with it (aimed at nothing when the object's
// list cannot grow): a plain struct of class "WeakRef" whose "ref" property (a property accessor)
// answers the target, undefined once the target is gone; indexing "ref" raises "trying to index a
// property which is not an array".
CWeakRef* WeakRef_Create(QXObjectBase* target);
