// The garbage collector's entry points used by the value layer: the owner stack and the write
// barrier.
//
// The owner stack names the object that native code is writing values into, or on whose behalf a
// native function runs; every value copy uses its top as the holder of the write barrier. It is not
// a root set.
#pragma once

#include <cstdint>

class QXObjectBase;

// Collector enabled (initially on). While off, nothing is pushed and the barrier does nothing.
extern bool g_GCEnabled;

void GC_PushOwner(QXObjectBase* owner);
void GC_PopOwner();
// Pops n owners, never below an empty stack.
void GC_PopOwners(int32_t n);
// The top of the owner stack, or null.
QXObjectBase* GC_GetCurrentOwner();

// Called for every store of an object, array or accessor reference (target) into an object
// (holder), so that the collector keeps references from older to younger objects visible. Nothing
// happens when the collector is off or either side is null.
void GC_WriteBarrier(QXObjectBase* holder, QXObjectBase* target);
