/*
 * Gives event code a thin layer over the runtime, so that it works with records, doubles and flags
 * instead of building argument lists. Values come out through Progress_Read into a caller's
 * temporary, are tested or changed there, and reach the object only when a write step stores them.
 * The number and value tests share one epsilon comparison, and the sound, creation and save steps
 * drop their call results themselves. No state is kept here between calls, so what lasts lies in
 * the object's variables, the temporaries and the save file.
 */
#include "game/progress/progress_steps.h"

#include "game/compat/compat_scripts.h"
#include "game/game_calls.h"
#include "instance/instances/instance.h"
#include "instance/instances/sprite_draw_entry.h"
#include "io/ini_current.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/ref_string.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "script/calls/compiled_operators.h"

namespace {

// The sign of the result carries the answer: 0 for equal within the epsilon, above 0 when value is
// the larger. The right side is a plain real that owns nothing, so it needs no release.
int Compare(const RValue* value, double number) {
    RValue right{};
    RValue_SetReal(&right, number);
    return RValue_Compare(value, &right, g_RuntimeEpsilon, false);
}

constexpr uint32_t kWhite = 0xFFFFFF;

} // namespace

// Since out is released first, it must already hold a valid value, zeroed or left from an earlier
// read. Text borrowed from its old value must not be used after this call.
void Progress_Read(QXObjectBase* object, GameVariable v, RValue* out) {
    RValue_Free(out);
    Variable_GetValue(object, Game_VariableId(v), ARRAY_INDEX_NONE, out, false, false);
}

void Progress_Write(QXObjectBase* object, GameVariable v, const RValue* value) {
    RValue copy = *value; // the writers copy what they keep
    Variable_SetValue(object, Game_VariableId(v), ARRAY_INDEX_NONE, &copy);
}

void Progress_WriteNumber(QXObjectBase* object, GameVariable v, double number) {
    RValue value{};
    RValue_SetReal(&value, number);
    Variable_SetValue(object, Game_VariableId(v), ARRAY_INDEX_NONE, &value);
}

bool Progress_Equals(const RValue* value, double number) {
    return Compare(value, number) == 0;
}

bool Progress_Greater(const RValue* value, double number) {
    return Compare(value, number) > 0;
}

bool Progress_Same(const RValue* a, const RValue* b) {
    return RValue_Compare(a, b, g_RuntimeEpsilon, false) == 0;
}

void Progress_PlaySound(CInstance* self, CInstance* other, double sound, bool loop) {
    RValue args[3]{};
    RValue_SetReal(&args[0], sound);
    RValue_SetReal(&args[1], 0);
    RValue_SetBool(&args[2], loop);
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    RValue result{};
    // The arguments are two reals and a bool, which own nothing; only the result can hold
    // something to release.
    Game_Call(self, other, &result, GF_audio_play_sound, 3, pointers);
    RValue_Free(&result);
}

void Progress_InstanceCreate(CInstance* self, CInstance* other, double x, double y, int32_t object) {
    RValue args[3]{};
    RValue_SetReal(&args[0], x);
    RValue_SetReal(&args[1], y);
    RValue_SetReal(&args[2], object);
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    RValue result{};
    kvl_Script_instance_create(self, other, &result, 3, pointers);
    RValue_Free(&result);
}

void Progress_DrawSprite(CInstance* self, int32_t sprite, int32_t frame, const RValue* x, const RValue* y,
                         const RValue* alpha) {
    Graphics_DrawSpriteExt(self, sprite, static_cast<float>(frame), static_cast<float>(RValue_ToReal(x)),
                           static_cast<float>(RValue_ToReal(y)), 1, 1, 0, kWhite,
                           static_cast<float>(RValue_ToReal(alpha)));
}

void Progress_SaveLevel(CInstance* self, CInstance* other, const RValue* fileName, const RValue* level,
                        const RValue* counter) {
    // The level text serves as both section and key, so "LEW" with a counter of 5 is stored as
    // LEW=5 under [LEW]. The order matters: the write goes to the ini opened just before it, and
    // the close ends that session.
    Ini_Open(Progress_Text(fileName));
    Ini_WriteReal(Progress_Text(level), Progress_Text(level), RValue_ToReal(counter));
    RValue text{};
    Game_Call(self, other, &text, GF_ini_close, 0, nullptr);
    RValue_Free(&text);
}

void Progress_DrawAppearing(GameFrame<4>& frame, CInstance* self, int32_t sprite) {
    RValue* z = frame.Temp(0);
    RValue* x = frame.Temp(1);
    RValue* y = frame.Temp(2);
    RValue* alpha = frame.Temp(3);
    frame.Line(1);
    Progress_Read(self, GV_Z, z);
    if (!Progress_Greater(z, 0)) {
        frame.Line(9);
        Progress_Read(self, GV_x, x);
        Progress_Read(self, GV_y, y);
        RValue one{};
        RValue_SetReal(&one, 1);
        Progress_DrawSprite(self, sprite, 0, x, y, &one);
        return;
    }
    // Z is lowered and stored before drawing, so the copies use the new value: a Z of 5 becomes 4,
    // the copies stand 4 px off and alpha is 2 / 4 = 0.5.
    frame.Line(2);
    RValue_AddAssignInt(z, -1);
    Progress_Write(self, GV_Z, z);
    // (x - Z, y), (x + Z, y), (x, y - Z), (x, y + Z)
    constexpr int32_t kAxis[4] = {0, 0, 1, 1};
    constexpr bool kMinus[4] = {true, false, true, false};
    for (int32_t copy = 0; copy < 4; ++copy) {
        frame.Line(3 + copy);
        Progress_Read(self, GV_Z, z);
        Progress_Read(self, GV_x, x);
        Progress_Read(self, GV_y, y);
        // Only the temporary is shifted. The next pass reads x and y again, so the offsets don't
        // add up and the object itself stays put.
        RValue* moved = kAxis[copy] == 0 ? x : y;
        if (kMinus[copy])
            RValue_SubAssign(moved, z);
        else
            RValue_AddAssign(moved, z);
        RValue_Free(alpha);
        RValue_SetReal(alpha, 2);
        RValue_DivAssign(alpha, z);
        Progress_DrawSprite(self, sprite, 0, x, y, alpha);
    }
}

// The returned pointer borrows the value's own text and lasts only as long as the value holds that
// string.
const char* Progress_Text(const RValue* value) {
    return RValue_GetKind(value) == RVK_STRING && value->str != nullptr && value->str->text != nullptr
               ? value->str->text
               : "";
}
