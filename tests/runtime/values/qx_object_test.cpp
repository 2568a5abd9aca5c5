#include "runtime/values/qx_object.h"

#include "base/containers/hash.h"
#include "base/memory/memory_manager_control.h"
#include "base/memory/scratch.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/code_error.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/script_ref.h"
#include "script/builtins/object_builtins.h"
#include "support/builtin_by_name.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace gctest;

TEST(QXObject, SlotsAreFoundAlongThePrototypeChainOrCreatedOwn) {
    QXObjectBase* base = NewStruct();
    QXObjectBase* derived = NewStruct();
    derived->prototype = base;
    RValue* inherited = base->GetOrCreateSlot(7);
    inherited->kind = RVK_NUMBER;
    inherited->val = 3;

    EXPECT_EQ(derived->GetSlot(7), inherited);
    EXPECT_EQ(derived->FindSlot(7), nullptr);
    RValue* fresh = derived->GetSlot(8);
    EXPECT_EQ(derived->FindSlot(8), fresh);
    EXPECT_EQ(fresh->kind, static_cast<uint32_t>(RVK_UNSET));
    EXPECT_EQ(base->FindSlot(8), nullptr);
    derived->Dispose(false);
    base->Dispose(false);
}

void AnswerSelfSlot(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t, RValue*) {
    *result = *self->FindSlot(1);
}

// A dense object whose block cannot be had, new or recycled, holds no dense values: nothing indexes
// a missing block below its count.
TEST(QXObject, ADenseObjectWithoutItsBlockHoldsNoValues) {
    QXObjectBase* ended = NewStruct();
    ended->Dispose(false);
    QXObjectBase* object = nullptr;
    {
        testvalues::MutedErrors muted;
        ScopedHeapFailure failing;
        object = GC_AllocObject(40, RVK_UNSET, OBJECT_KIND_STRUCT, true);
    }
    ASSERT_EQ(object, ended) << "taken from the recycle list";
    EXPECT_EQ(object->denseValues, nullptr);
    EXPECT_EQ(object->denseCount, 0);
    EXPECT_EQ(object->denseCapacity, 0);
    object->Dispose(false);
}

TEST(QXObject, SlotHoldingAPropertyAccessorReadsThroughItsGetter) {
    QXObjectBase* object = NewStruct();
    RValue* own = object->GetOrCreateSlot(1);
    own->kind = RVK_NUMBER;
    own->val = 42;
    RValue accessor = ObjectValue(RValue_NewPropertyAccessor(nullptr, AnswerSelfSlot, nullptr));
    StoreValue(object, 2, accessor);
    EXPECT_TRUE(accessor.obj->getHook != nullptr && accessor.obj->deleteHook != nullptr &&
                accessor.obj->defineHook != nullptr)
        << "the default property hooks";

    const RValue* read = object->GetSlot(2);
    EXPECT_NE(read, object->FindSlot(2));
    EXPECT_EQ(read->kind, static_cast<uint32_t>(RVK_NUMBER));
    EXPECT_EQ(read->val, 42.0) << "the getter ran with the object as self";

    // With the frame's scratch area full and no memory for more, the read answers undefined.
    MemoryManager_SetThreadHeapFailure(true);
    while (Scratch_Alloc(16) != nullptr) {
    }
    const RValue* starved = object->GetSlot(2);
    MemoryManager_SetThreadHeapFailure(false);
    Scratch_Reset();
    EXPECT_EQ(starved->kind, static_cast<uint32_t>(RVK_UNDEFINED));
    object->Dispose(false);
}

TEST(QXObject, AddFamilyStoresNamedMembersOnlyOnExtensibleObjects) {
    QXObjectBase* object = NewStruct();
    object->AddString("name", "text", 4);
    object->AddInt("count", -3, 0);
    object->AddBool("on", 0x100, 6);
    object->AddInt64("big", INT64_C(1) << 40, 0);
    object->AddReal("count", 2.5, 1); // replaces

    const RValue* name = object->FindVariable("name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(RValue_StringOrEmpty(name), "text");
    EXPECT_EQ(name->flags, 4u);
    EXPECT_EQ(object->FindVariable("count")->val, 2.5);
    EXPECT_EQ(object->FindVariable("count")->flags, 1u);
    EXPECT_EQ(object->FindVariable("on")->kind, static_cast<uint32_t>(RVK_BOOL));
    EXPECT_EQ(object->FindVariable("on")->val, 0.0) << "only the low byte counts";
    EXPECT_EQ(object->FindVariable("big")->v64, INT64_C(1) << 40);
    EXPECT_TRUE(object->HasVariable("big"));
    EXPECT_FALSE(object->HasVariable("never named anywhere"));
    EXPECT_EQ(object->FindVariable("never named anywhere"), nullptr);

    object->flags &= ~OBJECT_EXTENSIBLE;
    object->AddInt("late", 1, 0);
    EXPECT_FALSE(object->HasVariable("late"));
    object->Dispose(false);
}

int g_disposeCalls = 0;
QXObjectBase* g_disposeSelf = nullptr;
QXObjectBase* g_resurrectInto = nullptr;

void CountDispose(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    ++g_disposeCalls;
    g_disposeSelf = self;
    if (g_resurrectInto != nullptr) Store(g_resurrectInto, 5, self);
}

CScriptRef* NativeMethod() {
    auto* method = new CScriptRef();
    method->nativeEntry = CountDispose;
    return method;
}

// Whether the game runs, as the dispose tests' running test answers it.
bool s_qxObjectRunning = false;

class Dispose : public World {
  protected:
    void SetUp() override {
        World::SetUp();
        g_disposeCalls = 0;
        g_disposeSelf = g_resurrectInto = nullptr;
        s_qxObjectRunning = true;
        QXObject_SetRunningTest([] { return s_qxObjectRunning; });
    }
    void TearDown() override {
        g_resurrectInto = nullptr;
        QXObject_SetRunningTest(nullptr);
        s_qxObjectRunning = false;
        World::TearDown();
    }
};

// A string member's text is its slot's from the start: a refusal of the slot's memory that raises
// leaves no text behind.
TEST_F(World, AStringMemberWhoseSlotIsRefusedLeavesNoText) {
    QXObjectBase* object = nullptr;
    // The collector's own blocks, and those of a struct it has freed, are made before the walk counts.
    NewStruct()->AddString("refused_member", "", 0);
    GC_FullCollect();
    GC_FullCollect();
    heapcountdown::EachRefusalFrom([&] { object = NewStruct(); },
                                   [&] { object->AddString("refused_member", "the member's text", 0); },
                                   [&](const heapcountdown::Run& run) {
                                       if (!run.refused) {
                                           EXPECT_STREQ(RValue_StringOrEmpty(object->GetOrCreateByName(
                                                            "refused_member")),
                                                        "the member's text");
                                       }
                                       // The struct is the collector's to free; the second collection
                                       // drains what the first handed over.
                                       GC_FullCollect();
                                       GC_FullCollect();
                                   },
                                   heapcountdown::Answer::ScriptError);
}

// A member whose slot map, or the map's growth, is refused with the refusal muted is not added: the
// object keeps no slot the map does not hold, and the refusal ends the call as a refused record does.
TEST_F(World, AMemberWhoseSlotMapIsRefusedMutedIsNotAdded) {
    // The names are registered, and the collector's blocks made, before the walks count.
    QXObjectBase* warm = NewStruct();
    for (const char* name : {"m0", "m1", "m2", "m3", "m4", "refused_member"})
        warm->AddInt(name, 0, PROPERTY_ALL);
    GC_FullCollect();
    GC_FullCollect();
    for (const int members : {0, 5}) {
        QXObjectBase* object = nullptr;
        heapcountdown::EachRefusalFrom(
            [&] {
                object = NewStruct();
                for (int i = 0; i < members; ++i)
                    object->AddInt(("m" + std::to_string(i)).c_str(), i, PROPERTY_ALL);
            },
            [&] { object->AddInt("refused_member", 42, PROPERTY_ALL); },
            [&](const heapcountdown::Run& run) {
                const bool added = run.ending == heapcountdown::Ending::Completed;
                EXPECT_EQ(object->HasVariable("refused_member"), added)
                    << members << " members, refused from request " << run.allowed;
                if (added) {
                    EXPECT_EQ(RValue_ToReal(object->FindVariable("refused_member")), 42);
                }
                GC_FullCollect();
                GC_FullCollect();
            },
            heapcountdown::Answer::Null);
    }
}

TEST_F(Dispose, ExplicitDisposeCallsTheDisposePropertyOnceAndRecycles) {
    QXObjectBase* object = NewStruct();
    object->AddObject("dispose", NativeMethod(), 0);
    object->AddInt("a", 1, 0);
    ASSERT_NE(object->slotMap, nullptr);

    object->Dispose(true);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSelf, object);
    ASSERT_NE(object->slotMap, nullptr) << "kept for the next life";
    EXPECT_EQ(object->slotMap->Count(), 0);
    EXPECT_EQ(object->slotMap->Capacity(), 8);
    EXPECT_EQ(object->slotIndex, -1);
    EXPECT_EQ(NewStruct(), object) << "back on the recycle list of its kind";

    object->AddInt("a", 1, 0);
    object->Dispose(false);
    EXPECT_EQ(object->slotMap, nullptr);
    EXPECT_EQ(g_disposeCalls, 1) << "the recycled struct has no dispose member any more";
}

// A dispose method that raises an error still leaves the struct ended and back on its recycle list.
TEST_F(Dispose, ADisposeMethodThatRaisesStillEndsTheStruct) {
    QXObjectBase* object = NewStruct();
    auto* raising = new CScriptRef();
    raising->nativeEntry = [](RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        Code_RaiseErrorText("no");
    };
    object->AddObject("dispose", raising, 0);
    CWeakRef* watch = Watch(object);
    EXPECT_EQ(testvalues::ErrorOf([&] { object->Dispose(false); }), "no");
    EXPECT_FALSE(Alive(watch));
    EXPECT_EQ(object->slotMap, nullptr);
    EXPECT_EQ(NewStruct(), object) << "back on the recycle list of its kind";
}

TEST_F(Dispose, ResurrectingDisposeMethodKeepsTheStructUntilItIsUnreachableAgain) {
    QXObjectBase* object = NewStruct();
    object->AddObject("@@Dispose@@", NativeMethod(), 0);
    CWeakRef* watch = Watch(object);
    g_resurrectInto = global;

    // Passes of generation 1: a young object once stored into the global object stays in generation
    // 0's remembered set, which roots every pass of generation 0 alone.
    GC_Collect(1);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSelf, object);
    EXPECT_FALSE(GC_CompletedThisFrame()) << "the pass is abandoned after a dispose call";
    GC_Collect(1);
    GC_Collect(1);
    EXPECT_TRUE(Alive(watch));
    EXPECT_EQ(g_disposeCalls, 1) << "not called again while reachable";

    g_resurrectInto = nullptr;
    Store(global, 5, nullptr);
    GC_Collect(1);
    EXPECT_EQ(g_disposeCalls, 2) << "called again once unreachable after being marked";
    EXPECT_TRUE(Alive(watch));
    GC_Collect(1);
    EXPECT_EQ(g_disposeCalls, 2);
    EXPECT_FALSE(Alive(watch));
}

TEST_F(Dispose, QueuedObjectsHaveTheirDisposeCalledAtTheNextDrain) {
    QXObjectBase* object = NewStruct();
    Store(global, 1, object);
    object->AddObject("dispose", NativeMethod(), 0);
    GC_QueueDispose(object);
    EXPECT_EQ(g_disposeCalls, 0);
    GC_RunDisposes();
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSelf, object);
    EXPECT_NE(object->flags & OBJECT_DISPOSED, 0u);
    GC_RunDisposes();
    EXPECT_EQ(g_disposeCalls, 1) << "the queue was emptied";
}

TEST_F(Dispose, NoDisposeMethodRunsWhileTheGameIsNotRunning) {
    s_qxObjectRunning = false;
    QXObjectBase* object = NewStruct();
    object->AddObject("@@Dispose@@", NativeMethod(), 0);
    CWeakRef* watch = Watch(object);
    GC_Collect(1);
    EXPECT_EQ(g_disposeCalls, 0);
    EXPECT_FALSE(Alive(watch));
}

TEST_F(Dispose, StaticSetAndGetGoThroughThePrototype) {
    if (Function_FindBuiltin("static_get") < 0) QXObject_InitFunctions();
    const BuiltinFunctionPtr staticGet = BuiltinByName("static_get");
    const BuiltinFunctionPtr staticSet = BuiltinByName("static_set");
    ASSERT_TRUE(staticGet != nullptr && staticSet != nullptr);

    QXObjectBase* object = NewStruct();
    QXObjectBase* statics = NewStruct();
    Store(global, 1, object);
    RValue args[2] = {ObjectValue(object), ObjectValue(statics)};
    RValue result = Undefined();
    staticSet(&result, nullptr, nullptr, 2, args);
    EXPECT_EQ(object->prototype, statics);
    staticGet(&result, nullptr, nullptr, 1, args);
    EXPECT_EQ(result.kind, static_cast<uint32_t>(RVK_OBJECT));
    EXPECT_EQ(result.obj, statics);
    GC_FullCollect();
    EXPECT_EQ(GC_GetSlotObject(statics->slotIndex), statics) << "the write barrier saw the new prototype";

    QXObjectBase* instance = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_INSTANCE, false);
    RValue onInstance[2] = {ObjectValue(instance), ObjectValue(statics)};
    g_pCurrentBuiltinName = "static_set";
    EXPECT_EQ(testvalues::ErrorOf([&] { staticSet(&result, nullptr, nullptr, 2, onInstance); }),
              "static_set argument 1 incorrect type (struct) needs to be a struct");
    g_pCurrentBuiltinName = nullptr;
    EXPECT_EQ(instance->prototype, nullptr);

    // A prototype chain that would come back to the struct is refused: every walk along it would
    // go on for ever.
    RValue onItself[2] = {ObjectValue(statics), ObjectValue(statics)};
    RValue back[2] = {ObjectValue(statics), ObjectValue(object)};
    for (RValue* pair : {onItself, back}) {
        EXPECT_EQ(testvalues::ErrorOf([&] { staticSet(&result, nullptr, nullptr, 2, pair); }),
                  "static_set :: the static struct's chain leads back to the struct");
        EXPECT_EQ(statics->prototype, nullptr);
    }
}

} // namespace

// A member whose name is met for the first time, with one request of the name's registration or the
// slot refused: the refusal ends the call, no slot stands under no name, and the member adds again.
TEST_F(World, AMemberWhoseNewNameIsRefusedIsNotAddedAndAddsAgain) {
    QXObjectBase* object = NewStruct();
    int run = 0;
    std::string name;
    heapcountdown::EachSingleRefusal(
        [&] {
            name = "first_seen_" + std::to_string(run++);
            object->AddInt(name.c_str(), 7, PROPERTY_ALL);
        },
        [&](bool threw) {
            EXPECT_EQ(object->FindSlot(-1), nullptr) << "a member stored under no name";
            EXPECT_EQ(object->HasVariable(name.c_str()), !threw);
            if (threw) object->AddInt(name.c_str(), 7, PROPERTY_ALL);
            EXPECT_EQ(RValue_ToReal(object->FindVariable(name.c_str())), 7);
        });
    GC_FullCollect();
    GC_FullCollect();
}
