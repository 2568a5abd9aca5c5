/*
 * Checks the script built-ins that reach variables by name, on the global struct, on instances and
 * on structs. Nearly all calls go through the fixture's Call, which finds the function by its
 * script name, releases the arguments when it returns and puts the result in kept. Results stay
 * readable until TearDown, so a test can look into a returned array or string without freeing it.
 * The function table is filled after the base world is set up and freed before that world is torn
 * down.
 */
#include "instance/builtins/variable_builtins.h"

#include "runtime/registries/code_function.h"
#include "runtime/values/variable_access.h"

#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/variable_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace vartest;
using gctest::NewStruct;
using gctest::ObjectValue;
using testvalues::ErrorOf;

// The caller owns the string. Call releases it together with its other arguments; a test that
// calls a built-in directly has to free it itself, as the out-of-memory test does with its name.
RValue Text(const char* text) {
    RValue value{};
    RValue_SetString(&value, text);
    return value;
}

// Each test starts with a freshly registered function table and an empty kept list on top of the
// base class's world.
class VariableBuiltins : public VariableWorld {
  protected:
    void SetUp() override {
        VariableWorld::SetUp();
        Variable_InitFunctions();
    }
    void TearDown() override {
        // Results may hold strings, arrays or references, so they are released before the world
        // they were made in is torn down.
        for (RValue& value : kept)
            if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
        Function_FreeTable();
        VariableWorld::TearDown();
    }

    // Calls the built-in called name with self as self and other; the arguments are released after.
    RValue Call(const char* name, QXObjectBase* self, std::initializer_list<RValue> arguments) {
        const BuiltinFunctionPtr function = BuiltinByName(name);
        // The release sits in a destructor so that it also happens when the built-in leaves by an
        // exception, as a raised script error may make it do.
        struct Arguments {
            std::vector<RValue> values;
            ~Arguments() {
                for (RValue& value : values)
                    if (RValue_NeedsRelease(value.kind)) RValue_Free(&value);
            }
        } args{arguments};
        RValue result{};
        // The result starts as undefined, so a built-in that finds no target and writes nothing
        // answers undefined here.
        result.kind = RVK_UNDEFINED;
        function(&result, self, self, static_cast<int32_t>(args.values.size()), args.values.data());
        // kept takes over the release of the result; the copy returned below is for reading only
        // and must not be freed by the caller.
        kept.push_back(result);
        return result;
    }

    // For built-ins that answer a number or a bool: both are read from val. The kind check does
    // not stop the test, so a result of another kind is reported under the built-in's name and the
    // comparison after it still runs.
    double CallNumber(const char* name, QXObjectBase* self, std::initializer_list<RValue> arguments) {
        const RValue result = Call(name, self, arguments);
        EXPECT_TRUE(RValue_GetKind(&result) == RVK_NUMBER || RValue_GetKind(&result) == RVK_BOOL) << name;
        return result.val;
    }

    std::vector<RValue> kept;
};

TEST_F(VariableBuiltins, GlobalsByName) {
    CInstance* instance = MakeInstance(100001, kParent);
    // The same question is asked before and after the set, so the change from 0 to 1 shows that
    // the set is what creates the global.
    EXPECT_EQ(CallNumber("variable_global_exists", instance, {Text("lives")}), 0);
    Call("variable_global_set", instance, {Text("lives"), Number(3)});
    EXPECT_EQ(CallNumber("variable_global_exists", instance, {Text("lives")}), 1);
    EXPECT_EQ(CallNumber("variable_global_get", instance, {Text("lives")}), 3);

    // Instance built-ins are no globals, whatever instance asks.
    Call("variable_global_set", instance, {Text("x"), Number(8)});
    // RValue_GetKind wants a pointer, so the returned value is first given a place in kept.
    EXPECT_EQ(RValue_GetKind(&kept.emplace_back(Call("variable_global_get", instance, {Text("x")}))),
              RVK_UNDEFINED);
    // The 8 written under the name x must not land in the field of the instance that was passed as
    // self.
    EXPECT_EQ(instance->x, 0);

    // A game-wide built-in's name addresses the global struct's own member of that id.
    Call("variable_global_set", instance, {Text("room"), Number(5)});
    EXPECT_EQ(CallNumber("variable_global_get", instance, {Text("room")}), 5);
    EXPECT_EQ(RValue_GetKind(&kept.emplace_back(Call("variable_global_get", instance, {Text("nothing")}))),
              RVK_UNDEFINED);
}

TEST_F(VariableBuiltins, ExistsOnInstancesAsksTheGetterAndOnStructsTheSlots) {
    CInstance* instance = MakeInstance(100001, kChild);
    QXObjectBase* structure = NewStruct();
    // The only instance is of kChild, yet asking for kParent finds it: an object target also takes
    // in the instances of its descendants. kLonely has no instance, so the next line gets 0 for
    // the very same name.
    EXPECT_EQ(CallNumber("variable_instance_exists", instance, {Number(kParent), Text("x")}), 1);
    EXPECT_EQ(CallNumber("variable_instance_exists", instance, {Number(kLonely), Text("x")}), 0);
    // x is a built-in on instances only. A struct has no x until one is set, hence 0 here and 1
    // after the set.
    EXPECT_EQ(CallNumber("variable_struct_exists", instance, {ObjectValue(structure), Text("x")}), 0);
    Call("variable_struct_set", instance, {ObjectValue(structure), Text("x"), Number(1)});
    EXPECT_EQ(CallNumber("variable_struct_exists", instance, {ObjectValue(structure), Text("x")}), 1);

    // A member holding undefined exists on a struct; a never-assigned variable does not on an instance.
    RValue undefined{};
    undefined.kind = RVK_UNDEFINED;
    Call("variable_struct_set", instance, {ObjectValue(structure), Text("empty"), undefined});
    EXPECT_EQ(CallNumber("variable_struct_exists", instance, {ObjectValue(structure), Text("empty")}), 1);
    // The slot is made but given no value, which is the case under test: a slot that is present
    // and still answers 0 on an instance.
    instance->GetOrCreateSlot(Code_Variable_FindOrAdd("empty"));
    EXPECT_EQ(CallNumber("variable_instance_exists", instance, {Number(100001), Text("empty")}), 0);

    // Dead instances are skipped; a later live one of the target answers.
    instance->flags |= INSTANCE_DEAD;
    // The dead instance is the only one under kParent, so nobody is left to answer until the
    // second instance is made.
    EXPECT_EQ(CallNumber("variable_instance_exists", instance, {Number(kParent), Text("x")}), 0);
    MakeInstance(100002, kChild);
    EXPECT_EQ(CallNumber("variable_instance_exists", instance, {Number(kParent), Text("x")}), 1);
}

// An object target with two instances: the set reaches the first, and a built-in name goes to the
// field behind its setter.
TEST_F(VariableBuiltins, InstanceSetRunsSettersOnTheFirstInstanceOnly) {
    CInstance* first = MakeInstance(100001, kChild);
    CInstance* second = MakeInstance(100002, kChild);
    Call("variable_instance_set", first, {Number(kChild), Text("x"), Number(3)});
    EXPECT_EQ(first->x, 3);
    EXPECT_EQ(second->x, 0);
    // Had the setter been passed by, the 3 would sit in a slot named x that hides nothing and
    // moves nothing, while the field stayed 0.
    EXPECT_EQ(first->FindSlot(kX), nullptr);
    EXPECT_EQ(CallNumber("variable_instance_get", first, {Number(100001), Text("x")}), 3);

    // Target -1 means self. The 10 is written with first as self and read back by first's id with
    // second as self, which shows that it was stored on first.
    Call("variable_instance_set", first, {Number(-1), Text("hp"), Number(10)});
    EXPECT_EQ(CallNumber("variable_instance_get", second, {Number(100001), Text("hp")}), 10);
    EXPECT_EQ(RValue_GetKind(
                  &kept.emplace_back(Call("variable_instance_get", first, {Number(kLonely), Text("hp")}))),
              RVK_UNDEFINED);
    Call("variable_instance_set", first, {Number(kLonely), Text("hp"), Number(1)}); // no target: nothing
}

TEST_F(VariableBuiltins, InternalNamesAreRefused) {
    QXObjectBase* structure = NewStruct();
    for (const char* name : {"variable_instance_set", "variable_struct_set", "variable_struct_set_pre",
                             "variable_struct_set_post"}) {
        // The name is refused for all four setters, including the instance one, although the
        // target handed over is a struct.
        EXPECT_EQ(ErrorOf([&] {
                      Call(name, nullptr, {ObjectValue(structure), Text("@@Dispose@@"), Number(1)});
                  }),
                  "illegal to use internal names (names that start with @@)")
            << name;
    }
    // The slot map is made with the first member, so a null map shows that each refusal came
    // before the struct was touched.
    EXPECT_EQ(structure->slotMap, nullptr);
    // Only the double @@ is reserved; a name with a single @ is stored and read like any other.
    Call("variable_struct_set", nullptr, {ObjectValue(structure), Text("@x"), Number(1)});
    EXPECT_EQ(CallNumber("variable_struct_get", nullptr, {ObjectValue(structure), Text("@x")}), 1);
}

TEST_F(VariableBuiltins, SetPostAnswersTheOldValueAndSetPreTheNew) {
    QXObjectBase* structure = NewStruct();
    // Nothing was stored under n yet, so the old value is undefined. The next call answers 1 while
    // n becomes 2, and the set_pre after it answers the 7 it has just stored.
    const RValue first =
        Call("variable_struct_set_post", nullptr, {ObjectValue(structure), Text("n"), Number(1)});
    EXPECT_EQ(RValue_GetKind(&first), RVK_UNDEFINED);
    EXPECT_EQ(CallNumber("variable_struct_set_post", nullptr, {ObjectValue(structure), Text("n"), Number(2)}),
              1);
    EXPECT_EQ(CallNumber("variable_struct_get", nullptr, {ObjectValue(structure), Text("n")}), 2);
    EXPECT_EQ(CallNumber("variable_struct_set_pre", nullptr, {ObjectValue(structure), Text("n"), Number(7)}),
              7);
    EXPECT_EQ(CallNumber("variable_struct_get", nullptr, {ObjectValue(structure), Text("n")}), 7);

    // On an instance, a built-in id still goes through its setter.
    CInstance* instance = MakeInstance(100001, kParent);
    instance->x = 4;
    // The struct form also takes an instance id. It has to read the old 4 through the getter and
    // write 6 through the setter, leaving no slot behind.
    EXPECT_EQ(CallNumber("variable_struct_set_post", nullptr, {Number(100001), Text("x"), Number(6)}), 4);
    EXPECT_EQ(instance->x, 6);
    EXPECT_EQ(instance->FindSlot(kX), nullptr);
}

// A member that a struct cannot make for lack of memory leaves the collector's owner stack as it was.
TEST_F(VariableBuiltins, AMemberRefusedMemoryLeavesNoOwnerPushed) {
    // Setting n once on a struct of its own keeps the registering of the name out of the refusals
    // below, which are meant for the making of the member.
    Call("variable_struct_set_pre", nullptr, {ObjectValue(NewStruct()), Text("n"), Number(1)}); // names "n"
    // Each attempt needs a struct without an n, because one that already has the member would not
    // have to make it. They are all made up front, outside the refusals; at() throws should more
    // than 64 attempts be needed.
    std::vector<QXObjectBase*> fresh(64);
    std::generate(fresh.begin(), fresh.end(), NewStruct);
    QXObjectBase* const owner = GC_GetCurrentOwner();
    // The function is fetched and called directly because Call allocates for its argument vector
    // and for kept, and those allocations would be refused too.
    const BuiltinFunctionPtr setPre = BuiltinByName("variable_struct_set_pre");
    RValue name = Text("n");
    size_t next = 0;
    // The first function is one attempt, the second the check that follows it. The check ignores
    // its flag: the current owner must be the same however the attempt went.
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
        [&] {
            RValue args[] = {ObjectValue(fresh.at(next++)), name, Number(2)};
            RValue result{};
            result.kind = RVK_UNDEFINED;
            setPre(&result, nullptr, nullptr, 3, args);
            RValue_FreeAndSetUndefined(&result);
        },
        [&](bool) { EXPECT_EQ(GC_GetCurrentOwner(), owner); }));
    // One name serves every attempt, so it is released only after the last.
    RValue_Free(&name);
}

TEST_F(VariableBuiltins, NamesCountsAndRemoval) {
    QXObjectBase* structure = NewStruct();
    const RValue none = Call("variable_struct_get_names", nullptr, {ObjectValue(structure)});
    ASSERT_EQ(RValue_GetKind(&none), RVK_ARRAY);
    EXPECT_EQ(none.arr->length, 0);
    EXPECT_EQ(CallNumber("variable_struct_names_count", nullptr, {ObjectValue(structure)}), 0);
    // No target and no members are told apart: an object without instances answers -1, an empty
    // struct 0.
    EXPECT_EQ(CallNumber("variable_instance_names_count", nullptr, {Number(kLonely)}), -1);

    Call("variable_struct_set", nullptr, {ObjectValue(structure), Text("alpha"), Number(1)});
    Call("variable_struct_set", nullptr, {ObjectValue(structure), Text("beta"), Text("b")});
    const RValue names = Call("variable_struct_get_names", nullptr, {ObjectValue(structure)});
    ASSERT_EQ(names.arr->length, 2);
    std::vector<std::string> listed = {RValue_StringOrEmpty(&names.arr->items[0]),
                                       RValue_StringOrEmpty(&names.arr->items[1])};
    // The order in which names are listed is not part of what is tested, so they are sorted before
    // the comparison.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"alpha", "beta"}));

    Call("variable_struct_remove", nullptr, {ObjectValue(structure), Text("beta")});
    // Removing a name the struct does not have leaves it alone: the count goes from 2 to 1 for
    // beta only, and to 0 once alpha goes too.
    Call("variable_struct_remove", nullptr, {ObjectValue(structure), Text("unknown_name")});
    EXPECT_EQ(CallNumber("variable_struct_names_count", nullptr, {ObjectValue(structure)}), 1);
    EXPECT_EQ(CallNumber("variable_struct_exists", nullptr, {ObjectValue(structure), Text("beta")}), 0);
    Call("variable_struct_remove", nullptr, {ObjectValue(structure), Text("alpha")});
    EXPECT_EQ(CallNumber("variable_struct_names_count", nullptr, {ObjectValue(structure)}), 0);
}

} // namespace
