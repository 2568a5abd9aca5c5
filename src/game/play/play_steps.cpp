/*
 * Turns plain C++ numbers, bools and object indices into the RValues and argument arrays that the
 * runtime's entry points expect, so that gameplay events can be written without that packing. The
 * call helpers build their values on the stack, collect pointers to them through Pointers and pass
 * both on for the length of one call. The variable helpers differ in whom they address (an
 * object's instances, a value's target or self) and in whether they go through a setter or
 * straight to the slot.
 */
#include "game/play/play_steps.h"

#include "game/compat/compat_scripts.h"
#include "game/game_calls.h"
#include "instance/commands/variable_target.h"
#include "instance/instances/instance.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"
#include "script/calls/compiled_operators.h"

namespace {

// The most arguments a built-in of the game takes: draw_rectangle_colour's nine.
constexpr int32_t kMaxArgs = 9;

// An enumeration member of the compatibility scripts: a 64-bit integer value.
RValue Int64Value(int64_t number) {
    RValue value{};
    value.v64 = number;
    value.flags = 0;
    value.kind = RVK_INT64;
    return value;
}

int Compare(const RValue* a, const RValue* b) {
    return RValue_Compare(a, b, g_RuntimeEpsilon, false);
}

// -2 (not comparable) is below 0 too, and makes every ordering false.
bool Ordered(int result) {
    return result != -2;
}

// Whatever the argument values hold belongs to the caller; the call reads them only.
int32_t Pointers(std::initializer_list<const RValue*> args, RValue** out) {
    int32_t n = 0;
    // Arguments past the ninth are dropped and not counted, so the returned count never exceeds
    // the slots filled in the caller's array of kMaxArgs. The array holds pointers only: the
    // values must outlive the call.
    for (const RValue* arg : args)
        if (n < kMaxArgs) out[n++] = const_cast<RValue*>(arg);
    return n;
}

} // namespace

bool Play_Less(const RValue* value, double number) {
    const RValue right = Play_Number(number);
    const int result = Compare(value, &right);
    // The ordering test matters here, since -2 would otherwise pass as less. A value within the
    // epsilon of number compares as 0 and is not less either.
    return Ordered(result) && result < 0;
}

bool Play_AtLeast(const RValue* a, const RValue* b) {
    const int result = Compare(a, b);
    // A value of a that is below b by no more than the epsilon compares as 0, so it still counts
    // as reaching b.
    return Ordered(result) && result >= 0;
}

RValue Play_Number(double number) {
    RValue value{};
    RValue_SetReal(&value, number);
    return value;
}

RValue Play_Bool(bool flag) {
    RValue value{};
    RValue_SetBool(&value, flag);
    return value;
}

void Play_Call(CInstance* self, CInstance* other, RValue* result, GameFunction f,
               std::initializer_list<const RValue*> args) {
    RValue* pointers[kMaxArgs];
    const int32_t argc = Pointers(args, pointers);
    Game_Call(self, other, result, f, argc, pointers);
}

bool Play_CallTest(CInstance* self, CInstance* other, GameFunction f,
                   std::initializer_list<const RValue*> args) {
    RValue result{};
    RValue_SetUndefined(&result);
    Play_Call(self, other, &result, f, args);
    // The answer is taken before the release, because the result may own what the conversion
    // reads.
    const bool answer = RValue_ToBool(&result);
    RValue_Free(&result);
    return answer;
}

void Play_Create(CInstance* self, CInstance* other, double x, double y, int32_t object, RValue* result) {
    // The object index travels as a real like the coordinates; the script expects the order x, y,
    // object.
    const RValue px = Play_Number(x), py = Play_Number(y), index = Play_Number(object);
    RValue* pointers[kMaxArgs];
    const int32_t argc = Pointers({&px, &py, &index}, pointers);
    kvl_Script_instance_create(self, other, result, argc, pointers);
}

void Play_ViewGet(CInstance* self, CInstance* other, int64_t what, RValue* result) {
    const RValue code = Int64Value(what);
    // View 0 is fixed here, so these two helpers cannot address another view.
    const RValue view = Play_Number(0);
    RValue* pointers[kMaxArgs];
    const int32_t argc = Pointers({&code, &view}, pointers);
    kvl_Script___view_get(self, other, result, argc, pointers);
}

void Play_ViewSet(CInstance* self, CInstance* other, int64_t what, double value) {
    const RValue code = Int64Value(what);
    const RValue view = Play_Number(0), set = Play_Number(value);
    RValue* pointers[kMaxArgs];
    const int32_t argc = Pointers({&code, &view, &set}, pointers);
    RValue result{};
    kvl_Script___view_set(self, other, &result, argc, pointers);
    RValue_Free(&result);
}

void Play_ReadOnObject(int32_t object, GameVariable v, RValue* out) {
    // The old content is released before the read overwrites it, so out must already be a valid
    // value, even on its first use.
    RValue_Free(out);
    VM_GetTargetVariable(object, Game_VariableId(v), ARRAY_INDEX_NONE, out);
}

void Play_ReadSlotOnObject(int32_t object, GameVariable v, RValue* out) {
    RValue_Free(out);
    // Marked unset after the release, so that a read that finds no instance leaves a defined state
    // the caller can test.
    RValue_SetUnset(out);
    Variable_GetFromTarget(object, Game_VariableId(v), ARRAY_INDEX_NONE, out, false, false);
}

void Play_WriteOnObject(int32_t object, GameVariable v, const RValue* value) {
    // The setter gets a local copy, so it cannot overwrite the caller's RValue; the copy is not
    // released here, as its content still belongs to the caller.
    RValue copy = *value;
    Variable_SetOnTarget(object, Game_VariableId(v), ARRAY_INDEX_NONE, &copy);
}

void Play_WriteSlotOnObject(int32_t object, GameVariable v, const RValue* value) {
    RValue copy = *value;
    Variable_SetSlotOnTarget(object, Game_VariableId(v), ARRAY_INDEX_NONE, &copy);
}

void Play_WriteOnValue(const RValue* target, GameVariable v, const RValue* value) {
    RValue copy = *value; // the setters copy what they keep
    Variable_SetOnValueTarget(target, Game_VariableId(v), ARRAY_INDEX_NONE, &copy);
}

void Play_ReadBuiltIn(CInstance* self, GameVariable v, int32_t index, RValue* out) {
    RValue_Free(out);
    // Pass ARRAY_INDEX_NONE as the index for a variable that is not an array, such as mouse_x.
    Variable_GetBuiltIn(self, Game_VariableId(v), index, out);
}

void Play_SetAlarm(CInstance* self, int32_t n, double steps) {
    RValue value = Play_Number(steps);
    // The alarm number is the array index: Play_SetAlarm(self, 0, 60) does alarm[0] = 60.
    Variable_SetValue(self, Game_VariableId(GV_alarm), n, &value);
}

float Play_Float(const RValue* value) {
    // Whole numbers are exact up to 16777216 only; 16777217 becomes 16777216.
    return static_cast<float>(RValue_AsReal(value));
}

int64_t Play_Int64(const RValue* value) {
    return RValue_ToInt64(value);
}
