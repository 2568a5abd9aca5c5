// A small script world for collector tests: a global object (generation 4, as the loader makes it)
// holding the root container, helpers that store references through the write barrier as script code
// does, and a tear-down that frees every object the test made.
#pragma once

#include "runtime/gc.h"
#include "runtime/gc_thread.h"
#include "runtime/object_container.h"
#include "runtime/qx_object.h"
#include "runtime/ref_array.h"
#include "runtime/rvalue.h"
#include "runtime/weak_ref.h"

#include <gtest/gtest.h>

namespace gctest {

constexpr int32_t kContainerSlot = 0;

inline RValue ObjectValue(QXObjectBase* object) {
    RValue value{};
    value.obj = object;
    value.kind = object->objectKind == OBJECT_KIND_ARRAY ? RVK_ARRAY : RVK_OBJECT;
    return value;
}

inline RValue Undefined() {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    return value;
}

// holder.slot[id] := value, as script code stores it: with the holder on the owner stack.
inline void StoreValue(QXObjectBase* holder, int32_t id, const RValue& value) {
    GC_PushOwner(holder);
    RValue_Copy(holder->GetOrCreateSlot(id), &value);
    GC_PopOwner();
}

inline void Store(QXObjectBase* holder, int32_t id, QXObjectBase* target) {
    StoreValue(holder, id, target != nullptr ? ObjectValue(target) : Undefined());
}

inline QXObjectBase* NewStruct() {
    return GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
}

// An array of length undefined elements.
inline RefDynamicArrayOfRValue* NewArray(int32_t length) {
    auto* array = new RefDynamicArrayOfRValue();
    array->refCount = 0;
    array->items =
        static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * length, __FILE__, __LINE__, true));
    array->length = length;
    for (int32_t i = 0; i < length; ++i)
        array->items[i].kind = RVK_UNDEFINED;
    return array;
}

inline void StoreElement(RefDynamicArrayOfRValue* array, int32_t index, QXObjectBase* target) {
    const RValue value = target != nullptr ? ObjectValue(target) : Undefined();
    GC_PushOwner(array);
    RValue_Copy(&array->items[index], &value);
    GC_PopOwner();
}

// A weak reference kept by the root container: its target is cleared the moment the object is swept,
// and reading it never touches the freed object.
inline CWeakRef* Watch(QXObjectBase* object) {
    CWeakRef* watch = WeakRef_Create(object);
    GC_AddToRootContainer(watch);
    return watch;
}

inline bool Alive(const CWeakRef* watch) {
    return watch->target != nullptr;
}

// Runs collection steps until the scheduled pass completes (at most limit steps).
inline void FinishPass(int limit = 100000) {
    for (int i = 0; i < limit; ++i) {
        GC_Collect(-1);
        if (GC_CompletedThisFrame()) return;
    }
    FAIL() << "the pass did not complete";
}

class World : public ::testing::Test {
  protected:
    void SetUp() override {
        GC_SetThreadSetting(false);
        GC_SetBudget(100);
        GC_ResetGenerations();
        baseLive = GC_GetLiveCount();
        GC_SetLoadingGameData(true);
        global = NewStruct();
        container = new GCObjectContainer();
        Store(global, kContainerSlot, container);
        GC_SetRootContainer(container);
        GC_SetGlobalObject(global);
        GC_SetLoadingGameData(false);
    }

    void TearDown() override {
        GC_SetGlobalObject(nullptr);
        GC_SetRootContainer(nullptr);
        GC_FullCollect();
        GC_ResetGenerations();
        GC_SetThreadSetting(false);
        GC_StopThread();
        GC_SetBudget(100);
        EXPECT_LE(GC_GetLiveCount(), baseLive) << "objects outlived their world";
    }

    QXObjectBase* global = nullptr;
    GCObjectContainer* container = nullptr;
    int32_t baseLive = 0;
};

} // namespace gctest
