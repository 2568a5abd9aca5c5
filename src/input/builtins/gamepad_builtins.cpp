/*
 * Gives scripts their access to the gamepad slot table and the controller mapping list. A typical
 * built-in converts its arguments, looks up the slot, and writes a reading into result, or a
 * default such as 0 when there is no pad. No state is kept here between calls: settings go
 * straight into the pad, and mappings into the shared list. Gamepad_InitFunctions is the single
 * entry point, binding script names to these functions before it loads the mappings and XInput.
 */
#include "input/builtins/gamepad_builtins.h"

#include "base/console/console.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/gamepad/gamepad_slots.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <cmath>

namespace {

// The pad of the first argument, for the built-ins that read no other.
CGamepad* PadOf(const RValue* args) {
    // The answer can be null, so callers test it before touching the pad.
    return Gamepad_Slot(Arg_GetInt32(args, 0));
}

void F_IsSupported(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Reflects whether the XInput layer loaded, not whether a pad is plugged in, so a script can
    // see 1 here and still find no slot connected.
    RValue_SetReal(result, Gamepad_IsXInputLoaded() ? 1 : 0);
}
void F_GetDeviceCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, Gamepad_SlotCount());
}
void F_IsConnected(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    RValue_SetReal(result, pad != nullptr && pad->connected ? 1 : 0);
}
void F_GetDescription(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    // A missing pad passes a null string on, unlike F_GetMapping and F_GetGuid, which answer with
    // an explanatory text.
    RValue_SetString(result, pad != nullptr ? pad->description.c_str() : nullptr);
}
void F_GetButtonThreshold(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    RValue_SetReal(result, pad != nullptr ? pad->buttonThreshold : 0);
}
// A value outside 0..1 (NaN included) raises the message and leaves the setting.
bool InUnitRange(double value, const char* message) {
    // Both comparisons are false for NaN, so it falls through to the error. Rewriting this as a
    // test for value < 0 or value > 1 would let NaN into the setting. The end points 0 and 1
    // themselves are accepted.
    if (value >= 0 && value <= 1) return true;
    Code_RaiseErrorText(message);
    return false;
}
void F_SetButtonThreshold(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Written first so that the early return for a missing pad and the range error both leave a
    // defined result. The 0 carries no success or failure information.
    RValue_SetReal(result, 0);
    const int32_t index = Arg_GetInt32(args, 0);
    const double value = Arg_GetReal(args, 1);
    CGamepad* pad = Gamepad_Slot(index);
    // This comes before the range test, so a bad slot combined with a bad value is ignored quietly
    // and raises no error.
    if (pad == nullptr) return;
    if (InUnitRange(value, "Button threshold is outside the accepted range"))
        pad->buttonThreshold = static_cast<float>(value);
}
void F_GetAxisDeadzone(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    RValue_SetReal(result, pad != nullptr ? pad->axisDeadzone : 0);
}
void F_SetAxisDeadzone(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const int32_t index = Arg_GetInt32(args, 0);
    const double value = Arg_GetReal(args, 1);
    // Looked up only once both arguments are converted, for the reason given at CheckButton: no
    // pad pointer is held while script code might run.
    CGamepad* pad = Gamepad_Slot(index);
    if (pad == nullptr) return;
    if (InUnitRange(value, "Axis dead zone is outside the accepted range")) pad->axisDeadzone = static_cast<float>(value);
}
void F_ButtonCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    RValue_SetReal(result, pad != nullptr ? pad->GetButtonCount() : 0);
}

// The code argument is read before the pad is looked up: its conversion may run script code.
using ButtonTest = bool (CGamepad::*)(int32_t) const;
// The shared body of the three button checks, which differ only in the CGamepad member function
// they pass as test. Keeping the argument order and the missing-pad answer here makes the three
// behave alike.
void CheckButton(RValue* result, const RValue* args, ButtonTest test) {
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    const int32_t code = Arg_GetInt32(args, 1);
    const CGamepad* pad = Gamepad_Slot(slot);
    // The script's code is translated for this particular slot before the test sees it, so the
    // member functions receive translated codes, not script constants. The && skips both
    // translation and test when there is no pad, and the answer is then 0.
    const bool on = pad != nullptr && (pad->*test)(Gamepad_TranslateButtonCode(slot, code));
    RValue_SetReal(result, on ? 1 : 0);
}
void F_ButtonCheck(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CheckButton(result, args, &CGamepad::IsButtonDown);
}
void F_ButtonCheckPressed(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CheckButton(result, args, &CGamepad::IsButtonPressed);
}
void F_ButtonCheckReleased(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    CheckButton(result, args, &CGamepad::IsButtonReleased);
}
// Takes the same path as CheckButton, but passes on the pad's own value instead of reducing it to
// 1 or 0.
void F_ButtonValue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    const int32_t code = Arg_GetInt32(args, 1);
    const CGamepad* pad = Gamepad_Slot(slot);
    RValue_SetReal(result, pad != nullptr ? pad->GetButtonValue(Gamepad_TranslateButtonCode(slot, code)) : 0);
}
void F_AxisCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    RValue_SetReal(result, pad != nullptr ? pad->GetAxisCount() : 0);
}
void F_AxisValue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    const int32_t code = Arg_GetInt32(args, 1);
    const CGamepad* pad = Gamepad_Slot(slot);
    // Axis codes have their own translation; passing them through the button one would treat an
    // axis constant as a button.
    RValue_SetReal(result, pad != nullptr ? pad->GetAxisValue(Gamepad_TranslateAxisCode(slot, code)) : 0);
}
void F_HatValue(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    const int32_t hat = Arg_GetInt32(args, 1);
    const CGamepad* pad = Gamepad_Slot(slot);
    // The hat number goes to the pad as the script gave it, with no translation step like the one
    // for buttons and axes.
    RValue_SetReal(result, pad != nullptr ? pad->GetHatValue(hat) : 0);
}
void F_HatCount(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    RValue_SetReal(result, pad != nullptr ? pad->GetHatCount() : 0);
}
void F_RemoveMapping(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Does nothing for a missing pad, and result is not written in either case.
    if (CGamepad* pad = PadOf(args)) pad->RemoveMapping();
}
void F_TestMapping(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    // The mapping text is converted before the lookup, so the pad pointer is fetched last and used
    // at once.
    const char* mapping = Arg_GetString(args, 1);
    if (CGamepad* pad = Gamepad_Slot(index)) pad->SetTestMapping(mapping);
}
void F_GetMapping(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    if (pad == nullptr) return RValue_SetString(result, "device index out of range");
    // A script can tell three cases apart by the text: a bad slot, a pad without a mapping, and a
    // pad with one.
    RValue_SetString(result, pad->mapping != nullptr ? pad->GetMappingText().c_str() : "no mapping");
}
void F_GetGuid(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CGamepad* pad = PadOf(args);
    if (pad == nullptr) return RValue_SetString(result, "device index out of range");
    RValue_SetString(result, pad->GetGUID() != nullptr ? pad->GetGUID() : "none");
}
void F_SetVibration(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Gamepad_WarnNoXInput();
    RValue_SetReal(result, 0);
    const int32_t index = Arg_GetInt32(args, 0);
    const float left = Arg_GetFloat(args, 1), right = Arg_GetFloat(args, 2);
    // The two strengths are passed on as converted, with no range check at this level, unlike the
    // thresholds above.
    if (CGamepad* pad = Gamepad_Slot(index)) pad->SetVibration(left, right);
}
void F_AddMappingFromString(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* line = Arg_GetString(args, 0);
    // A null from the parser means the line was rejected: nothing is added and the line is echoed
    // to the debug console. The script gets no result either way.
    if (GamepadMapping* mapping = Gamepad_ParseMapping(line))
        Gamepad_AddMapping(mapping);
    else
        DebugConsole().Output("Unable to parse mapping string - %s\n", line);
}
void F_AddMappingFromFile(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, Gamepad_LoadMappingFile(Arg_GetString(args, 0)));
}
void F_GetHardwareMappings(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    std::string text;
    // Walks the linked list from its head, ending each mapping with a newline. The text therefore
    // also ends in one, and an empty list gives an empty string.
    for (const GamepadMapping* mapping = Gamepad_FirstMapping(); mapping != nullptr; mapping = mapping->next)
        text += Gamepad_WriteMapping(*mapping) + "\n";
    RValue_SetString(result, text.c_str());
}
// There is no light bar here: the colour goes nowhere.
void F_SetColour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Gamepad_WarnNoXInput();
    RValue_SetReal(result, 0);
    // The arguments are still converted although their values are dropped, so any effect of the
    // conversion itself still takes place.
    PadOf(args);
    Arg_GetInt32(args, 1);
}
void F_SetOption(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    CGamepad* pad = Gamepad_Slot(slot);
    // Set before the early return, so a missing pad answers false without a console message; the
    // message is kept for options that a present pad refuses.
    RValue_SetBool(result, false);
    if (pad == nullptr) return;
    // The name is not converted: a number passed as the name gives null, which counts as a failure
    // and prints an empty name. The value in args[2] goes to the pad unconverted, so SetOption
    // sees its original kind.
    const char* name = RValue_GetKind(&args[1]) == RVK_STRING ? RValue_StringOrEmpty(&args[1]) : nullptr;
    if (name != nullptr && pad->SetOption(name, &args[2]))
        RValue_SetBool(result, true);
    else
        DebugConsole().Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}
void F_GetOption(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Gamepad_WarnNoXInput();
    const int32_t slot = Arg_GetInt32(args, 0);
    CGamepad* pad = Gamepad_Slot(slot);
    if (pad == nullptr) return;
    const char* name = RValue_GetKind(&args[1]) == RVK_STRING ? RValue_StringOrEmpty(&args[1]) : nullptr;
    // result is written only when the option is found. With a missing pad or an unknown option it
    // keeps whatever the caller placed in it, so no default is supplied here.
    if (GamepadOption* option = name != nullptr ? pad->FindOption(name) : nullptr)
        RValue_Copy(result, &option->value);
    else
        DebugConsole().Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", slot);
}

} // namespace

// The last number is the argument count. The functions ignore the count they are called with and
// index args directly, so it must cover the highest index read: 3 for gamepad_set_vibration, which
// reads args 0 to 2.
void Gamepad_InitFunctions() {
    Function_Add("gamepad_is_supported", F_IsSupported, 0);
    Function_Add("gamepad_get_device_count", F_GetDeviceCount, 0);
    Function_Add("gamepad_is_connected", F_IsConnected, 1);
    Function_Add("gamepad_get_description", F_GetDescription, 1);
    Function_Add("gamepad_get_button_threshold", F_GetButtonThreshold, 1);
    Function_Add("gamepad_set_button_threshold", F_SetButtonThreshold, 2);
    Function_Add("gamepad_get_axis_deadzone", F_GetAxisDeadzone, 1);
    Function_Add("gamepad_set_axis_deadzone", F_SetAxisDeadzone, 2);
    Function_Add("gamepad_button_count", F_ButtonCount, 1);
    Function_Add("gamepad_button_check", F_ButtonCheck, 2);
    Function_Add("gamepad_button_check_pressed", F_ButtonCheckPressed, 2);
    Function_Add("gamepad_button_check_released", F_ButtonCheckReleased, 2);
    Function_Add("gamepad_button_value", F_ButtonValue, 2);
    Function_Add("gamepad_axis_count", F_AxisCount, 1);
    Function_Add("gamepad_axis_value", F_AxisValue, 2);
    Function_Add("gamepad_hat_value", F_HatValue, 2);
    Function_Add("gamepad_hat_count", F_HatCount, 1);
    Function_Add("gamepad_remove_mapping", F_RemoveMapping, 1);
    Function_Add("gamepad_test_mapping", F_TestMapping, 2);
    Function_Add("gamepad_get_mapping", F_GetMapping, 1);
    Function_Add("gamepad_get_guid", F_GetGuid, 1);
    Function_Add("gamepad_set_vibration", F_SetVibration, 3);
    Function_Add("gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1);
    Function_Add("gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1);
    Function_Add("gamepad_get_hardware_mappings", F_GetHardwareMappings, 0);
    // Both spellings share one function, so they cannot drift apart.
    Function_Add("gamepad_set_color", F_SetColour, 2);
    Function_Add("gamepad_set_colour", F_SetColour, 2);
    Function_Add("gamepad_set_option", F_SetOption, 3);
    Function_Add("gamepad_get_option", F_GetOption, 2);
    Gamepad_LoadMappings();
    Gamepad_LoadXInput();
}
