/*
 * Gives each test a small collector world: a global struct whose container slot holds the root
 * container, through which added objects stay reachable. The helpers make structs and arrays and
 * store references with the holder pushed as owner, and FinishPass steps the collector until a
 * pass completes.
 */
#include "support/gc_test_world.h"

#include "base/memory/memory_manager.h"
#include "runtime/gc/gc_state.h"

namespace gctest {

void StoreValue(QXObjectBase* holder, int32_t id, const RValue& value) {
    GC_PushOwner(holder);
    RValue_Copy(holder->GetOrCreateSlot(id), &value);
    GC_PopOwner();
}

QXObjectBase* NewStruct() {
    return GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
}

RefDynamicArrayOfRValue* NewArray(int32_t length) {
    auto* array = new RefDynamicArrayOfRValue();
    array->refCount = 0;
    array->items =
        static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * length, __FILE__, __LINE__, true));
    array->length = length;
    for (int32_t i = 0; i < length; ++i)
        array->items[i].kind = RVK_UNDEFINED;
    return array;
}

void StoreElement(RefDynamicArrayOfRValue* array, int32_t index, QXObjectBase* target) {
    // A null target overwrites the element with undefined, which drops the reference it held.
    const RValue value = target != nullptr ? ObjectValue(target) : Undefined();
    GC_PushOwner(array);
    RValue_Copy(&array->items[index], &value);
    GC_PopOwner();
}

// Roots the weak reference, not its object, so the watch outlives a collection that frees the
// object.
CWeakRef* Watch(QXObjectBase* object) {
    CWeakRef* watch = WeakRef_Create(object);
    EXPECT_TRUE(GC_AddToRootContainer(watch));
    return watch;
}

void FinishPass(int limit) {
    for (int i = 0; i < limit; ++i) {
        GC_Collect(-1);
        if (GC_CompletedThisFrame()) return;
        // A step hands its swept list over only to an idle thread: between frames it has time to finish,
        // which a loaded machine does not give a tight loop.
        if (g_GC.threadInUse) GC_WaitForThread();
    }
    FAIL() << "the pass did not complete";
}

void World::SetUp() {
    GC_SetThreadSetting(false);
    GC_SetBudget(100);
    GC_ResetGenerations();
    // Counted before the world allocates, so TearDown's check covers the global and container too.
    baseLive = GC_GetLiveCount();
    GC_SetLoadingGameData(true);
    global = NewStruct();
    container = new GCObjectContainer();
    Store(global, kContainerSlot, container);
    GC_SetRootContainer(container);
    ASSERT_TRUE(GC_SetGlobalObject(global));
    GC_SetLoadingGameData(false);
}

void World::TearDown() {
    (void)GC_SetGlobalObject(nullptr);
    // Both roots must go before the full collection, or the world would stay reachable and exceed
    // baseLive.
    GC_SetRootContainer(nullptr);
    GC_FullCollect();
    GC_ResetGenerations();
    GC_SetThreadSetting(false);
    GC_StopThread();
    GC_SetBudget(100);
    EXPECT_LE(GC_GetLiveCount(), baseLive) << "objects outlived their world";
}

} // namespace gctest
