/*
 * Ties a method object's bound values to the collector. Construction registers the object, and
 * marking reaches the bound values and static struct. Destructor, Destroy and Free share one
 * release helper, which may therefore run twice on one object.
 */
#include "runtime/values/script_ref.h"

#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"

#include <initializer_list>

CScriptRef::CScriptRef() {
    boundValue.kind = RVK_UNSET;
    boundSelf.kind = RVK_UNSET;
    objectKind = OBJECT_KIND_METHOD;
    GC_RegisterObject(this);
}

CScriptRef::~CScriptRef() {
    ReleaseBound(nullptr);
}

void CScriptRef::ReleaseBound(GCReleaseChain* chain) {
    for (RValue* value : {&boundValue, &boundSelf}) {
        if (chain != nullptr)
            chain->HandOver(value, false);
        else if (RValue_NeedsRelease(value->kind))
            RValue_Free(value);
        // Unset again, so that a later pass, such as the destructor after Destroy, finds nothing
        // left to release.
        value->v64 = 0;
        value->flags = 0;
        value->kind = RVK_UNSET;
    }
}

void CScriptRef::Destroy(bool keepSlotMap) {
    QXObjectBase::Destroy(keepSlotMap);
    ReleaseBound(nullptr);
}

void CScriptRef::Free(bool keepSlotMap, GCReleaseChain* chain) {
    FreeContents(keepSlotMap, chain);
    ReleaseBound(chain);
}

bool CScriptRef::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    GC_MarkValue(&boundValue, this);
    GC_MarkValue(&boundSelf, this);
    if (staticStruct != nullptr) GC_QueueForMark(staticStruct, false);
    return true;
}
