/*
 * Connects script variables to the input state through getter and setter pairs. A read calls a
 * getter, which fetches the current value and stores it in out; a write calls a setter, which
 * converts the value and passes it on. Nothing is cached here, so a read reflects the input state
 * at that moment. The mouse variables all concern device 0.
 */
#include "input/builtins/input_variables.h"

#include "input/input_access.h"
#include "input/input_hooks.h"
#include "input/keyboard_string.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/rvalue.h"

#include <cmath>

namespace {

int32_t NearestInteger(const RValue* value) {
    // Rounding comes before the conversion to an integer, so 64.7 selects 65. In the default
    // rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return Double_ToInt32(std::nearbyint(RValue_ToReal(value)));
}

bool GetMouseX(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, IO_GetMouseRoomX(0));
    return true;
}
bool GetMouseY(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, IO_GetMouseRoomY(0));
    return true;
}

bool GetMouseButton(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, IO_GetMouseButton(0));
    return true;
}
bool SetMouseButton(QXObjectBase*, int32_t, RValue* value) {
    // The value comes first and the device second.
    IO_SetMouseButton(NearestInteger(value), 0);
    return true;
}
bool GetMouseLastButton(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, IO_GetMouseLastButton(0));
    return true;
}
bool SetMouseLastButton(QXObjectBase*, int32_t, RValue* value) {
    IO_SetMouseLastButton(NearestInteger(value), 0);
    return true;
}

bool GetKeyboardKey(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, IO_GetKey());
    return true;
}
bool SetKeyboardKey(QXObjectBase*, int32_t, RValue* value) {
    IO_SetKey(NearestInteger(value));
    return true;
}
bool GetKeyboardLastKey(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetReal(out, IO_GetLastKey());
    return true;
}
bool SetKeyboardLastKey(QXObjectBase*, int32_t, RValue* value) {
    IO_SetLastKey(NearestInteger(value));
    return true;
}

bool GetKeyboardLastChar(QXObjectBase*, int32_t, RValue* out) {
    // The encoded text is a temporary that lives until the end of this statement, so its pointer
    // must not be kept for later use.
    RValue_SetString(out, IO_EncodeCodePoint(IO_GetLastChar()).c_str());
    return true;
}
bool SetKeyboardLastChar(QXObjectBase*, int32_t, RValue* value) {
    // The cast to an unsigned byte keeps bytes above 127 positive: 0xE9 is stored as 233, not -23.
    // The setter reports true even when it ignores a value that is not a string.
    if (RValue_GetKind(value) == RVK_STRING)
        IO_SetLastChar(static_cast<uint8_t>(RValue_StringOrEmpty(value)[0]));
    return true;
}

bool GetKeyboardString(QXObjectBase*, int32_t, RValue* out) {
    RValue_SetString(out, IO_GetKeyboardString().c_str());
    return true;
}
bool SetKeyboardString(QXObjectBase*, int32_t, RValue* value) {
    // A null pointer carries the "not a string" case to the input state.
    IO_SetKeyboardString(RValue_GetKind(value) == RVK_STRING ? RValue_StringOrEmpty(value) : nullptr);
    return true;
}

} // namespace

void IO_RegisterVariables() {
    // A null setter is what makes a variable read-only.
    Variable_BuiltIn_Add("mouse_x", GetMouseX, nullptr);
    Variable_BuiltIn_Add("mouse_y", GetMouseY, nullptr);
    Variable_BuiltIn_Add("mouse_button", GetMouseButton, SetMouseButton);
    Variable_BuiltIn_Add("mouse_lastbutton", GetMouseLastButton, SetMouseLastButton);
    Variable_BuiltIn_Add("keyboard_key", GetKeyboardKey, SetKeyboardKey);
    Variable_BuiltIn_Add("keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey);
    Variable_BuiltIn_Add("keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar);
    Variable_BuiltIn_Add("keyboard_string", GetKeyboardString, SetKeyboardString);
}

// The two size getters have the same form as the getters above but are not registered by
// IO_RegisterVariables. The size comes as a pair, so each fetches both numbers and reports one.
bool IO_GetBrowserWidth(QXObjectBase*, int32_t, RValue* out) {
    int32_t width, height;
    IO_GetBackBufferSize(&width, &height);
    RValue_SetReal(out, width);
    return true;
}

bool IO_GetBrowserHeight(QXObjectBase*, int32_t, RValue* out) {
    int32_t width, height;
    IO_GetBackBufferSize(&width, &height);
    RValue_SetReal(out, height);
    return true;
}
