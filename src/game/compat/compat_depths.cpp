// The depth table and the scripts that read it: __global_object_depths, object_get_depth and
// instance_create.
#include "game/compat/compat_scripts.h"

#include "game/compat/compat_support.h"
#include "game/game_calls.h"
#include "game/game_constants.h"
#include "game/game_frame.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"

namespace {

constexpr int32_t kTokens = 25, kName = 47, kLevels = 48, kEnd = 70, kMenu = 71, kMenuEnd = 76;

// Writes value into element index of global v (copy on write, the array made or grown as needed),
// the global object staying on the temporary-root stack meanwhile.
void WriteGlobalElement(GameVariable v, int32_t index, const RValue* value) {
    GCOwnerScope root(GC_GetGlobalObject());
    // The write goes through the element pointer that the array code returns; when it returns
    // null, the value is dropped and the global gets no new element value.
    RValue* element = RValue_ArrayCopyOnWrite(Game_GlobalSlot(v), index);
    if (element != nullptr) RValue_Copy(element, value);
}

} // namespace

// Ranges include their start and exclude their end: 24 gives 0, 25 to 46 give -2000, 47 gives -10,
// 48 to 69 give 0, 70 gives -2000, 71 to 75 give -1, and 76 onwards 0. Positions outside the
// table, negative ones included, also give 0.
int32_t Compat_TableDepth(int32_t position) {
    if (position >= kTokens && position < kName) return -2000;
    if (position == kName) return -10;
    if (position >= kLevels && position < kEnd) return 0;
    if (position == kEnd) return -2000;
    if (position >= kMenu && position < kMenuEnd) return -1;
    return 0;
}

void kvl_Script___global_object_depths(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t,
                                       RValue**) {
    GameFrame<4> frame("kvl_Script___global_object_depths", self);
    Compat_EnterScript(result, ENTRY_GLOBAL_OBJECT_DEPTHS);
    RValue depth{};
    for (int32_t p = 0; p < kDepthTableRows; ++p) {
        frame.Line(8 + p);
        RValue_SetReal(&depth, Compat_TableDepth(p));
        WriteGlobalElement(GV___objectDepths, p, &depth);
    }
    for (int32_t p = 0; p < kDepthTableRows; ++p) {
        frame.Line(88 + p);
        // The name constants must lie consecutively and in the order of the depth positions,
        // because row p of both arrays has to describe the same object.
        WriteGlobalElement(GV___objectNames, p, Game_Constant(GC_OBJECT_NAMES + p));
    }
    frame.Line(169);
    RValue* depths = frame.Temp(0);
    Game_GetGlobal(GV___objectDepths, ARRAY_INDEX_NONE, depths);
    RValue* count = frame.Temp(1);
    Game_Call(self, other, count, GF_array_length_1d, 1, &depths);
    // An undefined length becomes 0 without conversion, so the loop below does not run.
    const double n = RValue_GetKind(count) == RVK_UNDEFINED ? 0 : RValue_ToReal(count);
    frame.Line(170);
    RValue* fresh = frame.Temp(2);
    Game_Call(self, other, fresh, GF_NewKVLArray, 0, nullptr);
    // A new array replaces the old one before any entry is written, so entries of an earlier run
    // do not survive.
    Variable_SetValue(GC_GetGlobalObject(), Game_VariableId(GV___objectID2Depth), ARRAY_INDEX_NONE, fresh);
    RValue zero{};
    RValue_SetReal(&zero, 0);
    frame.Line(171);
    for (int32_t i = 0; i < n; ++i) {
        frame.Line(172);
        RValue* name = frame.Temp(3);
        Game_GetGlobal(GV___objectNames, i, name);
        // This temporary held the new array until now; reusing it relies on the array having been
        // stored in the global first.
        RValue* index = frame.Temp(2);
        Game_Call(self, other, index, GF_asset_get_index, 1, &name);
        // A name that resolves to a negative index is skipped, which keeps negative numbers from
        // being used as an array index below.
        if (Compat_Compare(index, &zero) < 0 || Compat_Compare(index, &zero) == -2) continue;
        frame.Line(174);
        Game_GetGlobal(GV___objectDepths, i, &depth);
        // The table is keyed by asset index, not by row: if the name in row 30 resolves to 12,
        // element 12 receives -2000.
        WriteGlobalElement(GV___objectID2Depth, RValue_ToInt32(index), &depth);
    }
}

void kvl_Script_object_get_depth(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                                 RValue** args) {
    GameFrame<3> frame("kvl_Script_object_get_depth", self);
    Compat_EnterScript(result, ENTRY_OBJECT_GET_DEPTH);
    RValue* o = Compat_ReadArgument(frame, 6, 0, argc, args, 0);
    frame.Line(7);
    // The default is stored first, so each path that fails a range test below simply leaves it in
    // place.
    RValue_ReplaceWithReal(result, 0);
    RValue zero{};
    RValue_SetReal(&zero, 0);
    const int atLeastZero = Compat_Compare(o, &zero);
    if (atLeastZero >= 0) {
        RValue* table = frame.Temp(1);
        Game_GetGlobal(GV___objectID2Depth, ARRAY_INDEX_NONE, table);
        RValue* length = frame.Temp(2);
        Game_Call(self, other, length, GF_array_length_1d, 1, &table);
        const int belowLength = Compat_Compare(o, length);
        // A comparison result of -2 is negative but does not mean less, so it is excluded by name;
        // the test against zero above already rejects it.
        if (belowLength < 0 && belowLength != -2) {
            frame.Line(9);
            Game_GetGlobal(GV___objectID2Depth, RValue_ToInt32(o), result);
        }
    }
    frame.Line(11);
}

void kvl_Script_instance_create(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                                RValue** args) {
    GameFrame<1> frame("kvl_Script_instance_create", self);
    Compat_EnterScript(result, ENTRY_INSTANCE_CREATE);
    frame.Line(6);
    RValue* depth = frame.Temp(0);
    RValue object = *Compat_Arg(argc, args, 2);
    RValue* objectArg = &object;
    // The body is called directly, not through the global of the same name, so a script that
    // reassigns that global does not change the depth used here.
    kvl_Script_object_get_depth(self, other, depth, 1, &objectArg);
    frame.Line(7);
    RValue x = *Compat_Arg(argc, args, 0), y = *Compat_Arg(argc, args, 1);
    // The depth goes in between the position and the object, as instance_create_depth expects: a
    // call with (x, y, object) becomes (x, y, depth, object). Its answer lands directly in result.
    RValue* createArgs[] = {&x, &y, depth, &object};
    Game_Call(self, other, result, GF_instance_create_depth, 4, createArgs);
}
