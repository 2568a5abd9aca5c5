// The compatibility scripts on the running game: the depth table the global init scripts build,
// object_get_depth, instance_create, and view properties by what-code.
#include "game/compat/compat_scripts.h"
#include "game/game_calls.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"

#include <cmath>
#include <vector>

namespace {

using Script = void (*)(QXObjectBase*, QXObjectBase*, RValue*, int32_t, RValue**);

RValue Number(double n) {
    RValue value;
    RValue_SetReal(&value, n);
    return value;
}

// Fills the value field by field so that its kind is a 64-bit integer rather than a double, which
// lets the view tests pass a what-code in both number forms.
RValue Int64(int64_t n) {
    RValue value;
    value.v64 = n;
    value.flags = 0;
    value.kind = RVK_INT64;
    return value;
}

RValue Bool(bool b) {
    RValue value;
    RValue_SetBool(&value, b);
    return value;
}

// Runs a script body with the global object as self and other; its result as a number.
double RunScript(Script script, std::vector<RValue> arguments) {
    // The scripts take an array of pointers, so each pointer refers to an element of the by-value
    // vector, which no longer grows and lives until the call is over.
    std::vector<RValue*> pointers;
    for (RValue& argument : arguments)
        pointers.push_back(&argument);
    RValue result;
    // A script that leaves its result alone gives NaN here. NaN equals no number, so an EXPECT_EQ
    // on it fails instead of passing by chance as 0.
    RValue_SetUndefined(&result);
    QXObjectBase* global = GC_GetGlobalObject();
    script(global, global, &result, static_cast<int32_t>(pointers.size()), pointers.data());
    // The number is taken out before the result is released, since releasing turns it into
    // undefined.
    const double number = RValue_GetKind(&result) == RVK_UNDEFINED ? std::nan("") : RValue_ToReal(&result);
    RValue_FreeAndSetUndefined(&result);
    return number;
}

using CompatScriptsTest = GameWorld;

} // namespace

// The table the game start builds: each listed object's depth by its index, 0 for the indices that
// no listed object writes (the store objects 0, 1 and 52), 0 outside the array.
TEST_F(CompatScriptsTest, ObjectDepthsByIndex) {
    GAME_START(StartBuilt());
    struct Case {
        double object;
        double depth;
    };
    // The last rows are the edges: -1 lies below the array, 1000 lies past its end and 80.5 is no
    // whole index. All three must read 0 without an error.
    const Case cases[] = {{OBJ_ACH_1 + 2, -2000},
                          {OBJ_RAM, 0},
                          {OBJ_NAME, -10},
                          {OBJ_MENU_RESTART, -1},
                          {OBJ_MENU_EXIT, -1},
                          {OBJ_END, -2000},
                          {OBJ_LEVEL_3, 0},
                          {OBJ_LEVEL, 0},
                          {OBJ_SCREENSHOT, 0},
                          {OBJ_ACHIEVEMENT, 0},
                          {0, 0},
                          {1, 0},
                          {-1, 0},
                          {1000, 0},
                          {80.5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RunScript(kvl_Script_object_get_depth, {Number(c.object)}), c.depth)
            << "object " << c.object;
    EXPECT_EQ(RunScript(kvl_Script_object_get_depth, {}), 0) << "a missing argument is undefined";

    // A depth of 0 from the script can be a stored zero or the answer for an index outside the
    // array. Reading the table itself tells the two apart.
    RValue table;
    RValue_SetUnset(&table);
    Game_GetGlobal(GV___objectID2Depth, ARRAY_INDEX_NONE, &table);
    // This has to be an assertion, because the lines below use the value's array pointer.
    ASSERT_EQ(RValue_GetKind(&table), RVK_ARRAY);
    EXPECT_EQ(RefArray_GetLength(table.arr), OBJ_SCREENSHOT + 1) << "the largest listed index + 1";
    // The braces turn the enumerator into int32_t, so that the list has one element type and the
    // loop can deduce it.
    for (int32_t unlisted : {0, 1, int32_t{OBJ_ACHIEVEMENT}}) {
        const RValue* slot = RefArray_GetItem(table.arr, unlisted);
        EXPECT_EQ(RValue_GetKind(slot), RVK_NUMBER) << unlisted;
        EXPECT_EQ(slot->val, 0) << unlisted;
    }
    // Released only here, because slot points into the array that this value refers to.
    RValue_FreeAndSetUndefined(&table);
}

// instance_create makes the instance at the object's table depth.
TEST_F(CompatScriptsTest, InstanceCreateUsesTheTableDepth) {
    GAME_START(StartBuilt());
    struct Case {
        int32_t object;
        float depth;
    };
    for (const Case& c : {Case{OBJ_ACH_1 + 2, -2000}, Case{OBJ_RAM, 0}, Case{OBJ_NAME, -10},
                          Case{OBJ_MENU_PLAY, -1}, Case{OBJ_ACHIEVEMENT, 0}}) {
        // The room may already hold instances of the object, so the check is for one more than
        // before, not for exactly one.
        const int32_t before = GameDriver::Count(c.object);
        RunScript(kvl_Script_instance_create, {Number(960), Number(540), Number(c.object)});
        ASSERT_EQ(GameDriver::Count(c.object), before + 1) << c.object;
        CInstance* made = nullptr;
        // The walk keeps the last match in room order, so an older instance further forward is not
        // mistaken for the new one.
        for (CInstance* i = GameDriver::First(c.object); i != nullptr; i = i->roomNext)
            if (i->object_index == c.object) made = i;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->depth, c.depth) << c.object;
    }
}

// What-codes: equal within the epsilon picks the property, any other code reads -1 and writes nothing.
TEST_F(CompatScriptsTest, ViewPropertiesByWhatCode) {
    GAME_START(StartBuilt());
    // Here 2.000001 is close enough to 2 to read the width, while 2.5 below is near no code and
    // gives -1.
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Number(2.000001), Number(0)}), 1920);
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Int64(3), Number(0)}), 1080);
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Number(2.5), Number(0)}), -1);
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Number(17), Number(0)}), -1);
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Int64(13), Number(0)}), 1920) << "port width";

    // The steps build on each other: x becomes 100 and must still be 100 after y is set to -40.
    EXPECT_EQ(RunScript(kvl_Script___view_set, {Int64(0), Number(0), Number(100)}), 100);
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Number(0), Number(0)}), 100);
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Number(1), Number(0)}), 0) << "y stays";
    EXPECT_EQ(RunScript(kvl_Script___view_set, {Int64(1), Number(0), Number(-40)}), -40);
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Number(0), Number(0)}), 100) << "x stays";
    // For an unknown code the internal setter gives 0, while the outer one gives -1 as the getter
    // does.
    EXPECT_EQ(RunScript(kvl_Script___view_set_internal, {Number(2.5), Number(0), Number(7)}), 0);
    EXPECT_EQ(RunScript(kvl_Script___view_set, {Number(2.5), Number(0), Number(7)}), -1);

    // Visibility reads as a number: 1 at first, then 0 after a boolean false is written.
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Number(10), Number(0)}), 1);
    EXPECT_EQ(RunScript(kvl_Script___view_set, {Number(10), Number(0), Bool(false)}), 0);
    EXPECT_EQ(RunScript(kvl_Script___view_get, {Number(10), Number(0)}), 0) << "view 0 is hidden";
}
