#include "runtime/registries/variable_global.h"
#include "runtime/values/variable_access.h"

#include "base/memory/memory_manager_control.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/value_pool.h"

#include "support/next_refusal.h"
#include "support/variable_world.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using namespace vartest;
using gctest::NewStruct;
using testvalues::ErrorOf;

void BuiltinShowMessage(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

using VariableAccess = VariableWorld;

TEST_F(VariableAccess, InstanceBuiltinIdsReachGettersOnlyOnInstances) {
    CInstance* instance = MakeInstance(100001, kParent);
    instance->x = 4;
    QXObjectBase* structure = NewStruct();

    Write(structure, kX, 9);
    EXPECT_EQ(ReadNumber(structure, kX), 9) << "x on a struct is a plain member";
    EXPECT_NE(structure->FindSlot(kX), nullptr);

    EXPECT_EQ(ReadNumber(instance, kX), 4);
    Write(instance, kX, 7);
    EXPECT_EQ(instance->x, 7);
    EXPECT_EQ(instance->FindSlot(kX), nullptr) << "the setter ran, no member was made";

    // A game-wide built-in id on an instance is an ordinary member.
    Write(instance, kRoom, 11);
    EXPECT_EQ(ReadNumber(instance, kRoom), 11);
}

TEST_F(VariableAccess, WritingAReadOnlyBuiltinRaisesAndChangesNothing) {
    CInstance* instance = MakeInstance(100001, kParent);
    RValue number = Number(5);
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue(instance, kId, ARRAY_INDEX_NONE, &number); }),
              "unable to set built in variable id\n");
    EXPECT_EQ(instance->id, 100001);
    EXPECT_EQ(instance->FindSlot(kId), nullptr);
    testvalues::MutedErrors muted;
    EXPECT_FALSE(Variable_SetValue(instance, kId, ARRAY_INDEX_NONE, &number));
}

// An element write the member's array cannot grow for (the heap refuses) answers false, so that the
// store is reported, and leaves the array as it was.
TEST_F(VariableAccess, ARefusedElementWriteAnswersFalse) {
    QXObjectBase* structure = NewStruct();
    const int32_t score = VariableId("score");
    RValue number = Number(5);
    ASSERT_TRUE(Variable_SetValue(structure, score, 0, &number));
    testvalues::MutedErrors muted;
    MemoryManager_SetThreadHeapCountdown(0);
    const bool written = Variable_SetValue(structure, score, 1000, &number);
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_FALSE(written);
    const RValue* member = structure->FindSlot(score);
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(RValue_GetKind(member), RVK_ARRAY);
    EXPECT_EQ(member->arr->length, 1);
}

TEST_F(VariableAccess, MissingMembersReadNothingUnlessForWrite) {
    QXObjectBase* structure = NewStruct();
    const int32_t score = VariableId("score");
    RValue out = Number(1);
    EXPECT_FALSE(Variable_GetValue(structure, score, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(RValue_GetKind(&out), RVK_UNSET);
    EXPECT_EQ(structure->FindSlot(score), nullptr);

    out = Unset();
    EXPECT_TRUE(Variable_GetValue(structure, score, 2, &out, true, true));
    RValue* member = structure->FindSlot(score);
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(RValue_GetKind(member), RVK_ARRAY);
    EXPECT_EQ(member->arr->length, 3) << "the write place was grown";
    EXPECT_EQ(g_pAccessedObject, nullptr);
}

TEST_F(VariableAccess, PrototypeMembersAreReadAndShadowedByWrites) {
    QXObjectBase* prototype = NewStruct();
    QXObjectBase* structure = NewStruct();
    structure->prototype = prototype;
    const int32_t colour = VariableId("colour");
    Write(prototype, colour, 1);

    EXPECT_EQ(ReadNumber(structure, colour), 1);
    Write(structure, colour, 2);
    EXPECT_EQ(ReadNumber(structure, colour), 2);
    EXPECT_EQ(ReadNumber(prototype, colour), 1) << "the prototype keeps its member";
}

QXObjectBase* g_SetterSelf = nullptr;
double g_SetterValue = 0;

void RecordSet(QXObjectBase* self, QXObjectBase*, RValue*, int32_t, RValue* args) {
    g_SetterSelf = self;
    g_SetterValue = args[0].val;
}

TEST_F(VariableAccess, APrototypeAccessorIsWrittenThroughItsSetter) {
    QXObjectBase* prototype = NewStruct();
    QXObjectBase* structure = NewStruct();
    structure->prototype = prototype;
    const int32_t width = VariableId("width");
    RValue accessor = gctest::ObjectValue(RValue_NewPropertyAccessor(nullptr, nullptr, RecordSet));
    gctest::StoreValue(prototype, width, accessor);

    Write(structure, width, 12);
    EXPECT_EQ(g_SetterSelf, structure);
    EXPECT_EQ(g_SetterValue, 12);
    EXPECT_EQ(structure->FindSlot(width), nullptr);
    EXPECT_EQ(PropertyAccessor_Of(prototype->FindSlot(width)), accessor.obj) << "the accessor stays";
}

TEST_F(VariableAccess, AnIndexErrorRestoresTheAccessedObject) {
    QXObjectBase* structure = NewStruct();
    const int32_t list = VariableId("list");
    RValue out = Unset();
    Write(structure, list, 1, 1); // list = [0, 1]
    EXPECT_FALSE(Variable_GetValue(structure, list, 5, &out, false, false));
    EXPECT_EQ(g_pAccessedObject, nullptr);
    Write(structure, list, 3); // no longer an array
    EXPECT_EQ(ErrorOf([&] { Variable_GetValue(structure, list, 0, &out, false, false); }),
              "trying to index a variable which is not an array");
    EXPECT_EQ(g_pAccessedObject, nullptr);
    g_ArrayIndexError.set = 0;
}

TEST_F(VariableAccess, GlobalsKeepPropertyFlagsAndNameBuiltins) {
    const int32_t lives = VariableId("lives");
    RValue value = Number(3);
    Variable_Global_SetValue(lives, ARRAY_INDEX_NONE, &value);
    RValue* slot = global->FindSlot(lives);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->flags, 7u) << "a new global is enumerable, configurable and writable";
    slot->flags = 2;
    Variable_Global_SetValue(lives, ARRAY_INDEX_NONE, &value);
    EXPECT_EQ(slot->flags, 2u);

    RValue out = Unset();
    EXPECT_TRUE(Variable_Global_GetValue(lives, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.val, 3);
    EXPECT_EQ(g_pAccessedObject, nullptr);

    // An unset global named like a built-in function reads as a method of it.
    Function_Add("show_message", BuiltinShowMessage, 1);
    const int32_t showMessage = VariableId("show_message");
    out = Unset();
    EXPECT_TRUE(Variable_Global_GetValue(showMessage, ARRAY_INDEX_NONE, &out, false, false));
    ASSERT_EQ(RValue_GetKind(&out), RVK_OBJECT);
    ASSERT_EQ(out.obj->objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->nativeEntry, &BuiltinShowMessage);
    // A name that the lookup finds as a script first (a script named like the built-in) stays unset.
    Variable_GlobalFunctionLookup = [](const char*) { return 100000; };
    out = Unset();
    Variable_Global_GetValue(showMessage, ARRAY_INDEX_NONE, &out, false, false);
    EXPECT_EQ(RValue_GetKind(&out), RVK_UNSET);
    Variable_GlobalFunctionLookup = Function_FindBuiltin;
    Function_FreeTable();

    out = Unset();
    EXPECT_TRUE(Variable_Global_GetValue(VariableId("grid"), 1, &out, true, true));
    ASSERT_EQ(RValue_GetKind(global->FindSlot(VariableId("grid"))), RVK_ARRAY);

    global->denseCount = 0;
    EXPECT_FALSE(Variable_Global_GetValue(lives, ARRAY_INDEX_NONE, &out, false, false));
    global->denseCount = 8;
}


// A global made an array for an element write keeps what it held while the array cannot be made: a
// refusal raised as a game raises it leaves no array kind over the old payload.
TEST_F(VariableAccess, AGlobalMadeAnArrayKeepsItsValueWhileTheArrayIsRefused) {
    const int32_t id = VariableId("held");
    for (int64_t served = 0;; ++served) {
        SCOPED_TRACE(served);
        QXObjectBase* held = NewStruct();
        RValue value = gctest::ObjectValue(held);
        Variable_Global_SetValue(id, ARRAY_INDEX_NONE, &value);
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        RValue out = Unset();
        {
            const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised, served);
            try {
                (void)Variable_Global_GetValue(id, 1, &out, true, true);
            } catch (const std::bad_alloc&) {
            }
        }
        const bool refused = MemoryManager_ThreadAllocationCount() - before > static_cast<uint64_t>(served);
        const RValue* slot = global->FindSlot(id);
        ASSERT_NE(slot, nullptr);
        if (RValue_GetKind(slot) == RVK_ARRAY) {
            ASSERT_NE(static_cast<const void*>(slot->arr), static_cast<const void*>(held))
                << "a struct read as an array";
            EXPECT_EQ(slot->arr->objectKind, OBJECT_KIND_ARRAY);
        } else {
            EXPECT_EQ(RValue_GetKind(slot), RVK_OBJECT);
            EXPECT_EQ(slot->obj, held);
        }
        if (!refused || HasFailure()) break;
    }
}

// A member made for an element write holds no array it does not have: while the array is refused, the
// refusal raised as a game raises it, the member is no array at all.
TEST_F(VariableAccess, AMemberMadeForAnElementWriteIsNoArrayWhileTheArrayIsRefused) {
    for (int64_t served = 0;; ++served) {
        SCOPED_TRACE(served);
        QXObjectBase* structure = NewStruct();
        const int32_t id = VariableId("grid");
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        RValue out = Unset();
        {
            const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised, served);
            try {
                (void)Variable_GetValue(structure, id, 2, &out, true, true);
            } catch (const std::bad_alloc&) {
            }
        }
        const bool refused = MemoryManager_ThreadAllocationCount() - before > static_cast<uint64_t>(served);
        if (const RValue* slot = structure->FindSlot(id); slot != nullptr && RValue_GetKind(slot) == RVK_ARRAY) {
            ASSERT_NE(slot->arr, nullptr);
            EXPECT_EQ(slot->arr->objectKind, OBJECT_KIND_ARRAY);
        }
        if (!refused || HasFailure()) break;
    }
}

// A global write whose member cannot be made, the refusal raised as a game raises it, leaves no owner on
// the collector's stack.
TEST_F(VariableAccess, AGlobalWriteRefusedItsMemberLeavesNoOwner) {
    RValue value = Number(1);
    // Globals enough that the next new one grows the global struct's member map.
    for (int32_t i = 0; global->slotMap == nullptr || !global->slotMap->GrowsOnInsert(); ++i)
        Variable_Global_SetValue(VariableId(("filler_" + std::to_string(i)).c_str()), ARRAY_INDEX_NONE, &value);
    const int32_t id = VariableId("grown");
    {
        const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised);
        EXPECT_THROW(Variable_Global_SetValue(id, ARRAY_INDEX_NONE, &value), std::bad_alloc);
    }
    EXPECT_EQ(GC_GetCurrentOwner(), nullptr);
    EXPECT_EQ(global->FindSlot(id), nullptr);
}

// A setter standing in for script code that takes the global it is written through out of the global
// struct (variable_struct_remove) and then makes a new global, which takes the freed member's place.
int32_t g_RemovedGlobal = -1;
int32_t g_MadeGlobal = -1;

void RemoveTheGlobalAndMakeAnother(QXObjectBase*, QXObjectBase*, RValue*, int32_t, RValue*) {
    QXObjectBase* global = GC_GetGlobalObject();
    RValue* slot = global->FindSlot(g_RemovedGlobal);
    ASSERT_NE(slot, nullptr);
    RValue_FreeAndSetUndefined(slot);
    global->slotMap->Remove(g_RemovedGlobal);
    ValuePool_Return(slot);
    RValue one = Number(1);
    Variable_Global_SetValue(g_MadeGlobal, ARRAY_INDEX_NONE, &one);
}

TEST_F(VariableAccess, AGlobalWhoseSetterRemovesItLeavesTheNextGlobalsFlags) {
    g_RemovedGlobal = VariableId("watched");
    g_MadeGlobal = VariableId("made_by_the_setter");
    RValue accessor =
        gctest::ObjectValue(RValue_NewPropertyAccessor(global, nullptr, RemoveTheGlobalAndMakeAnother));
    Variable_Global_SetValue(g_RemovedGlobal, ARRAY_INDEX_NONE, &accessor);
    global->FindSlot(g_RemovedGlobal)->flags = 2; // flags of its own, not a new global's

    RValue value = Number(5);
    Variable_Global_SetValue(g_RemovedGlobal, ARRAY_INDEX_NONE, &value);
    EXPECT_EQ(global->FindSlot(g_RemovedGlobal), nullptr);
    const RValue* made = global->FindSlot(g_MadeGlobal);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->val, 1);
    EXPECT_EQ(made->flags, 7u) << "the removed global's flags went to the global made in its place";
}

} // namespace
