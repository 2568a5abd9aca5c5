/*
 * Exercises reads and writes of a variable through a target, which may be a negative number, an
 * object index or an instance id. Each test builds its instances in the fixture's world, calls one
 * of the get, set or slot functions and checks the answer, the value left behind and the exact
 * error text. Several results also depend on globals, such as g_VariableNoInstance and the current
 * execution context, so the tests set these before a call and put them back afterwards.
 */
#include "instance/commands/variable_target.h"

#include "runtime/registries/variable_global.h"
#include "runtime/gc/gc.h"
#include "runtime/values/variable_access.h"

#include "runtime/registries/code_function.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/script_ref.h"
#include "script/vm/vm_frame.h"

#include "support/heap_countdown.h"
#include "support/variable_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vartest;
using gctest::NewStruct;
using testvalues::ErrorOf;

using VariableTarget = VariableWorld;

TEST_F(VariableTarget, ReadsFromTargets) {
    const int32_t score = VariableId("score");
    CInstance* dead = MakeInstance(100001, kChild);
    // The dead instance is made first and has the lower id, so the 42 expected for kParent, kChild
    // and -3 can only come from skipping it.
    dead->flags |= INSTANCE_DEAD;
    CInstance* child = MakeInstance(100002, kChild);
    Write(child, score, 42);
    Write(global, score, 8);

    const struct {
        int32_t target;
        bool answer;
        uint32_t kind;
        double value;
    } cases[] = {
        {kParent, true, RVK_NUMBER, 42}, // an ancestor reaches its descendants' first live instance
        {kChild, true, RVK_NUMBER, 42},  {100002, true, RVK_NUMBER, 42},
        {-3, true, RVK_NUMBER, 42}, // the first live instance of the room
        {-5, true, RVK_NUMBER, 8},       {-4, true, RVK_UNDEFINED, 0},
        {kLonely, true, RVK_STRING, 0}, // no live instance: out stays as the caller set it
        {100001, true, RVK_STRING, 0},  // dead
        {100099, true, RVK_STRING, 0},  // no such instance
    };
    for (const auto& c : cases) {
        RValue out{};
        // The string kind is a marker: no variable here holds a string, so a case that still sees
        // RVK_STRING proves that the read left out untouched, although the function answered true.
        out.kind = RVK_STRING;
        EXPECT_EQ(Variable_GetFromTarget(c.target, score, ARRAY_INDEX_NONE, &out, false, false), c.answer)
            << c.target;
        EXPECT_EQ(RValue_GetKind(&out), c.kind) << c.target;
        if (c.kind == RVK_NUMBER) {
            EXPECT_EQ(out.val, c.value) << c.target;
        }
        // There is no string behind the marker kind, so out is made undefined again before it goes
        // out of scope.
        out.kind = RVK_UNDEFINED;
    }
}

TEST_F(VariableTarget, FailedTargetReadsAreReported) {
    const int32_t score = VariableId("score");
    const int32_t missing = VariableId("missing");
    CInstance* instance = MakeInstance(100001, kParent);
    Write(instance, score, 1, 1); // score = [0, 1]
    RValue out = Unset();
    // Writing index 1 made the array two entries long, hence the range [2] in the message. The
    // texts spell out the id of score as 100000, so this test relies on VariableId giving score
    // that number.
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(100001, score, 5, &out, false, false); }),
              "Variable Index [5] out of range [2] - 100001.100000(100000,5)");
    // A read without an index prints ARRAY_INDEX_NONE itself, which is the -2147483648 in the
    // text.
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(100001, missing, ARRAY_INDEX_NONE, &out, false, false); }),
              "Variable Get 100001 (" + std::to_string(missing) + ", -2147483648)");
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(-7, score, 0, &out, false, false); }),
              "Variable Get -7 (100000, 0)");
    // Target -3 depends on the current room. Without one the read is an error, unlike a read of an
    // object that merely has no live instance.
    Room_Current = nullptr;
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(-3, score, 0, &out, false, false); }),
              "Variable Get -3 (100000, 0)");
    RValue structValue = gctest::ObjectValue(NewStruct());
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromValue(&structValue, score, 0, &out, false, false); }),
              "Unable to get variable score from object " + std::string([&] {
                  // How %p prints a pointer differs between platforms, so the expected text is
                  // formed with the same conversion instead of being written out.
                  char text[32];
                  std::snprintf(text, sizeof text, "%p", static_cast<void*>(structValue.obj));
                  return std::string(text);
              }()) +
                  "\n");
}

TEST_F(VariableTarget, FailedReadsOfSelfNameTheInstanceThatByteCodeRunsFor) {
    const int32_t missing = VariableId("missing");
    CInstance* instance = MakeInstance(100001, kParent);
    // A flag left set by an earlier read would change the wording of the error, as the next test
    // shows, so both pieces of global error state are cleared first.
    g_VariableNoInstance = false;
    g_ArrayIndexError.set = 0;
    VMExecContext running{};
    running.self = instance;
    VMExecContext* const saved = g_pCurrentExecContext;
    // Target -1 is resolved through the running context. The context lives on this function's
    // stack, so the saved pointer has to be put back before the test returns.
    g_pCurrentExecContext = &running;
    RValue out = Unset();
    const std::string fromTarget = ErrorOf([&] { Variable_GetFromTarget(-1, missing, 0, &out, false, false); });
    RValue self{};
    self.kind = RVK_NUMBER;
    self.val = -1;
    const std::string fromValue = ErrorOf([&] { Variable_GetFromValue(&self, missing, 0, &out, false, false); });
    g_pCurrentExecContext = saved;
    // The message names instance 100001 and not the -1 that was passed in.
    EXPECT_EQ(fromTarget, "Variable Get 100001 (" + std::to_string(missing) + ", 0)");
    char object[32];
    std::snprintf(object, sizeof object, "%p", static_cast<void*>(instance));
    EXPECT_EQ(fromValue, std::string("Unable to get variable missing from object ") + object + "\n");
}

TEST_F(VariableTarget, InterpreterReadsSetTheNoInstanceFlag) {
    const int32_t score = VariableId("score");
    RValue out = Unset();
    // Even -4 and -5, which Variable_GetFromTarget answers with true, count as having no instance
    // for this function. The flag is cleared in each round so that every target has to set it
    // anew.
    for (int32_t target : {kLonely, 100050, -4, -5, -7}) {
        g_VariableNoInstance = false;
        EXPECT_FALSE(Variable_ReadTarget(target, score, ARRAY_INDEX_NONE, &out, false, false)) << target;
        EXPECT_TRUE(g_VariableNoInstance) << target;
    }
    CInstance* instance = MakeInstance(100001, kLonely);
    Write(instance, score, 6);
    // The flag is still set from the last round of the loop, so this also shows that a successful
    // read clears it.
    EXPECT_TRUE(Variable_ReadTarget(kLonely, score, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_FALSE(g_VariableNoInstance);
    EXPECT_EQ(out.val, 6);
    // With the flag already set, the same read of -7 that otherwise reports "Variable Get -7"
    // gives the message about the missing instance.
    g_VariableNoInstance = true;
    EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(-7, score, 0, &out, false, false); }),
              "Unable to find any instance for object index '-7' name '<undefined>'");
    g_VariableNoInstance = false;
}

TEST_F(VariableTarget, WritesToTargets) {
    const int32_t score = VariableId("score");
    CInstance* first = MakeInstance(100001, kChild);
    CInstance* second = MakeInstance(100002, kParent);
    CInstance* marked = MakeInstance(100003, kChild);
    marked->flags |= INSTANCE_MARKED;
    // Made with false as its last argument, unlike the others, this instance must be passed over
    // by the -3 write below.
    CInstance* lonely = MakeInstance(100004, kLonely, false);
    RValue value = Number(5);

    // An object index writes every live instance of it and its descendants, through the setters.
    EXPECT_TRUE(Variable_SetOnTarget(kParent, kX, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(first->x, 5);
    EXPECT_EQ(second->x, 5);
    EXPECT_EQ(marked->x, 0);

    // -3 writes every live instance of the room.
    value = Number(6);
    EXPECT_TRUE(Variable_SetOnTarget(-3, score, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(ReadNumber(first, score), 6);
    EXPECT_EQ(ReadNumber(second, score), 6);
    EXPECT_EQ(marked->FindSlot(score), nullptr);
    EXPECT_EQ(lonely->FindSlot(score), nullptr);

    // An id that belongs to a marked instance fails quietly with false, while an id without an
    // instance, 100077 below, raises an error.
    EXPECT_FALSE(Variable_SetOnTarget(100003, score, ARRAY_INDEX_NONE, &value)) << "marked";
    EXPECT_FALSE(Variable_SetOnTarget(-7, score, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(100077, score, ARRAY_INDEX_NONE, &value); }),
              "Unable to find any instance for object index '100077'");
    // This takes away the only instance of obj_lonely. The object itself is still loaded, so the
    // error can name it, whereas index 40 below has no object and prints (null).
    lonely->flags |= INSTANCE_DEACTIVATED;
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(kLonely, score, ARRAY_INDEX_NONE, &value); }),
              "Unable to find any instance for object index '2' name 'obj_lonely'");
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(40, score, ARRAY_INDEX_NONE, &value); }),
              "Unable to find any instance for object index '40' name '(null)'");
    // With first and second dead as well, no live instance remains in the room, and a -3 write
    // turns from success into an error that carries no name.
    first->flags |= INSTANCE_DEAD;
    second->flags |= INSTANCE_DEAD;
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(-3, score, ARRAY_INDEX_NONE, &value); }),
              "Unable to find any instance for object index '-3'");
}

TEST_F(VariableTarget, PendingInstancesAreTargetsOfTheirNewObject) {
    const int32_t score = VariableId("score");
    CInstance* changed = MakeInstance(100001, kLonely);
    // Changed into obj_child during this phase: still in obj_lonely's lists.
    changed->object = Object_Get(kChild);
    // The list entry is what lets the new object find the instance: the write by kParent and the
    // read by kChild both have to reach it before the change is applied.
    EXPECT_TRUE(ChangedInstanceList.AddOnce(changed));
    RValue value = Number(3);
    EXPECT_TRUE(Variable_SetOnTarget(kParent, score, ARRAY_INDEX_NONE, &value));
    RValue out = Unset();
    EXPECT_TRUE(Variable_GetFromTarget(kChild, score, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.val, 3);

    // A pending instance that is not live still counts as found: no error, nothing written.
    changed->flags |= INSTANCE_DEACTIVATED;
    value = Number(4);
    // Compare the write to kLonely in the previous test, where a deactivated instance outside the
    // pending list does raise the error.
    EXPECT_EQ(ErrorOf([&] { Variable_SetOnTarget(kChild, score, ARRAY_INDEX_NONE, &value); }), "");
    EXPECT_EQ(ReadNumber(changed, score), 3);
}

TEST_F(VariableTarget, SlotWritesBypassSetters) {
    CInstance* instance = MakeInstance(100001, kParent);
    RValue value = Number(9);
    // The built-in x and a slot stored under the same id are separate places. The slot write puts
    // 9 in the instance's map and leaves the member x at 0.
    EXPECT_TRUE(Variable_SetSlotOnTarget(kParent, kX, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(instance->x, 0);
    ASSERT_NE(instance->FindSlot(kX), nullptr);
    EXPECT_EQ(instance->FindSlot(kX)->val, 9);
    EXPECT_TRUE(Variable_SetSlotOnTarget(kLonely, kX, ARRAY_INDEX_NONE, &value)) << "no instance, no error";
    EXPECT_TRUE(Variable_SetSlotOnTarget(-3, kX, ARRAY_INDEX_NONE, &value));
    EXPECT_FALSE(Variable_SetSlotOnTarget(-5, kX, ARRAY_INDEX_NONE, &value));
    RValue target = Number(100001);
    value = Number(2);
    // The same pair of paths with the target given as a value: the first call changes the slot
    // from 9 to 2, and only the second, going through the setter, changes x.
    EXPECT_TRUE(Variable_SetSlotOnValueTarget(&target, kX, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(instance->FindSlot(kX)->val, 2);
    EXPECT_TRUE(Variable_SetOnValueTarget(&target, kX, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(instance->x, 2);
}

// A slot the instance's map refuses throws out of the write: the instance is off the owner stack.
TEST_F(VariableTarget, ASlotWriteRefusedMemoryLeavesNoOwnerPushed) {
    CInstance* instance = MakeInstance(100001, kParent);
    // A name the instance has no slot for yet at each run.
    std::vector<int32_t> fresh;
    // Each run takes the next name, because a name that already has a slot would no longer need
    // the map to grow. If the runs outnumber the 64 names, at() throws instead of reading past the
    // end.
    for (int32_t i = 0; i < 64; ++i)
        fresh.push_back(VariableId(("fresh_slot_" + std::to_string(i)).c_str()));
    // Taken before the first run, this is the owner that must be current again after each one,
    // whether or not the write succeeded.
    QXObjectBase* const owner = GC_GetCurrentOwner();
    size_t next = 0;
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
        [&] {
            RValue value = Number(9);
            (void)Variable_SetSlotOnTarget(kParent, fresh.at(next++), ARRAY_INDEX_NONE, &value);
        },
        [&](bool) { EXPECT_EQ(GC_GetCurrentOwner(), owner); }));
    EXPECT_NE(instance, nullptr);
}

TEST_F(VariableTarget, TargetNames) {
    CInstance* instance = MakeInstance(100001, kChild);
    QXObjectBase* structure = NewStruct();
    structure->className = "kvl_Script____struct___12";
    QXObjectBase* named = NewStruct();
    named->className = "kvl_Script_Point";
    // For kParent the answer is obj_child, the object of the only instance and not of the index
    // asked for. Struct names come from className: the prefix is dropped from kvl_Script_Point,
    // the anonymous form becomes plain "struct", and a struct without a class name counts as
    // unknown and sets the flag.
    const struct {
        QXObjectBase* self;
        int32_t target;
        const char* name;
        bool noInstance;
    } cases[] = {
        {nullptr, 100001, "obj_child", false},   {nullptr, kParent, "obj_child", false},
        {structure, -1, "struct", false},        {named, -1, "Point", false},
        {nullptr, -4, "<unknown_object>", true}, {NewStruct(), -1, "<unknown_object>", true},
    };
    for (const auto& c : cases) {
        // Cleared in each round, since a case that sets the flag would otherwise make a later one
        // appear to set it.
        g_VariableNoInstance = false;
        EXPECT_STREQ(Variable_TargetName(c.self, instance, c.target), c.name) << c.target;
        EXPECT_EQ(g_VariableNoInstance, c.noInstance) << c.target;
    }
    g_VariableNoInstance = false;
}

} // namespace
