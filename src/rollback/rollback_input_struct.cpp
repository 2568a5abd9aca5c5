/*
 * Turns one player's packed input into a new script struct. Rollback_GetInput checks the player,
 * and ReadBlocks walks the definition with the same order and widths that the gathering code used,
 * comparing the current and previous blocks to find presses and releases. In a sync test,
 * ReadMocks then writes that player's mock bindings from live device readings. The blocks must
 * have been prepared and updated for the definition in force, because they carry no layout of
 * their own.
 */
#include "rollback/rollback_bits.h"
#include "rollback/rollback_devices.h"
#include "rollback/rollback_input.h"
#include "rollback/rollback_input_state.h"

#include "input/input_access.h"
#include "input/input_hooks.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <string>
#include <unordered_map>

namespace {

// Members of the struct being built; a label already set to a non-zero number keeps it, so a label
// bound to several keys reads 1 when any of them is held.
class InputRecorder {
  public:
    explicit InputRecorder(QXObjectBase* target) : m_target(target) {}

    // A zero is written too, so the member exists even when nothing is held; a later non-zero
    // value is then written for the same name. The "_pressed" and "_released" names are tracked
    // apart from the plain label, so each follows this rule by itself.
    void Record(const std::string& name, float value) {
        auto found = m_recorded.find(name);
        if (found != m_recorded.end() && found->second != 0.0f) return;
        m_target->AddReal(name.c_str(), value, 0);
        m_recorded[name] = value;
    }

  private:
    QXObjectBase* m_target;
    std::unordered_map<std::string, float> m_recorded;
};

// Only the length of current is checked, so previous must be at least as long.
void ReadBlocks(QXObjectBase* target, const std::vector<uint8_t>& current,
                const std::vector<uint8_t>& previous) {
    InputRecorder recorder(target);
    int32_t position = 0;
    for (const RollbackInputBinding& binding : Rollback_GetInputDefinition()) {
        const int32_t code = binding.keyCode;
        const int32_t width = RollbackInput_Width(code);
        // Stops at the first field that would run past the block: with one byte, a binding at bit
        // 8 ends the walk, and it and those after it get no members.
        if (static_cast<size_t>(position + width) > current.size() * 8) break;
        const uint32_t field = RollbackBits_Read(current.data(), position, width);
        if (code == kRollbackRoomX || code == kRollbackRoomY) {
            // The signed cast comes first so that a room position left of or above the origin
            // reads as negative, not as a huge number.
            recorder.Record(binding.label, static_cast<float>(static_cast<int32_t>(field)));
        } else if (code == kRollbackWindowX || code == kRollbackWindowY) {
            recorder.Record(binding.label, static_cast<float>(field));
        } else if (RollbackKey_IsGamepadValue(code)) {
            // Undoes the scaling done when sampling: 125 / 250 gives 0.5.
            recorder.Record(binding.label,
                            static_cast<float>(field) / static_cast<float>(kRollbackValueScale));
        } else if (RollbackKey_IsGamepadAxis(code)) {
            // Maps 0..500 back to -1..1: 375 / 500 * 2 - 1 gives 0.5, and 250 gives 0.
            recorder.Record(binding.label,
                            static_cast<float>(field) / static_cast<float>(kRollbackAxisScale) * 2.0f - 1.0f);
        } else {
            const bool held = field != 0;
            // The codes that reach this branch are one bit wide, and both blocks share a layout,
            // so the same position holds the earlier state. Held now but not before is a press;
            // the reverse is a release.
            const bool was = RollbackBits_Read(previous.data(), position, 1) != 0;
            recorder.Record(binding.label, held ? 1.0f : 0.0f);
            recorder.Record(binding.label + "_pressed", held && !was ? 1.0f : 0.0f);
            recorder.Record(binding.label + "_released", !held && was ? 1.0f : 0.0f);
        }
        position += width;
    }
}

// Writes booleans, where the block path writes reals, and does not keep an earlier non-zero value:
// of two mock bindings with one label, the later is written last.
void SetFlags(QXObjectBase* target, const std::string& label, bool down, bool pressed, bool released) {
    target->AddBool(label.c_str(), down, 0);
    target->AddBool((label + "_pressed").c_str(), pressed, 0);
    target->AddBool((label + "_released").c_str(), released, 0);
}

// A sync test's mock bindings, read from the local devices over what the blocks gave.
void ReadMocks(QXObjectBase* target, const std::vector<RollbackInputBinding>& mocks) {
    const bool gamepad = Rollback_GamepadPresent();
    const int32_t windowX = IO_GetDeviceX(0);
    const int32_t windowY = IO_GetDeviceY(0);
    for (const RollbackInputBinding& binding : mocks) {
        const int32_t code = binding.keyCode;
        const char* label = binding.label.c_str();
        if (RollbackKey_IsMouseButton(code)) {
            SetFlags(target, binding.label, IO_Button_Down(code, 0), IO_Button_Pressed(code, 0),
                     IO_Button_Released(code, 0));
        } else if (RollbackKey_IsGamepadButton(code)) {
            // Without a gamepad nothing is written, so a member of this label keeps what the
            // blocks gave it.
            if (gamepad)
                SetFlags(target, binding.label, Rollback_GamepadButtonDown(code),
                         Rollback_GamepadButtonPressed(code), Rollback_GamepadButtonReleased(code));
        } else if (RollbackKey_IsGamepadValue(code)) {
            if (gamepad) target->AddReal(label, Rollback_GamepadButtonValue(code), 0);
        } else if (RollbackKey_IsGamepadAxis(code)) {
            // The reading goes in as it is, without the rounding to steps that the packed form
            // brings.
            if (gamepad) target->AddReal(label, Rollback_GamepadAxisValue(code), 0);
        } else if (code == kRollbackRoomX || code == kRollbackRoomY) {
            int32_t roomX = windowX;
            int32_t roomY = windowY;
            IO_WindowToRoom(windowX, windowY, &roomX, &roomY);
            target->AddReal(label, code == kRollbackRoomX ? roomX : roomY, 0);
        } else if (code == kRollbackWindowX || code == kRollbackWindowY) {
            target->AddReal(label, code == kRollbackWindowX ? windowX : windowY, 0);
        } else {
            SetFlags(target, binding.label, IO_Key_Down(code), IO_Key_Pressed(code), IO_Key_Released(code));
        }
    }
}

} // namespace

// The struct is created before the player is checked, so out holds an empty struct even when the
// id is refused.
void Rollback_GetInput(RValue* out, int32_t player, bool syncTest) {
    JS_NewObject(out);
    const RollbackInputState& state = RollbackInput_State();
    // Guards the indexing below: previous and current hold one block for each of state.players.
    if (player < 0 || player >= state.players) {
        Code_RaiseError("Input player_id %d is out of range.", player);
        return;
    }
    QXObjectBase* target = out->obj;
    const size_t index = static_cast<size_t>(player);
    ReadBlocks(target, state.current[index], state.previous[index]);
    if (!syncTest) return;
    // Runs after ReadBlocks so that the mock readings are written last. A player without mocks
    // keeps the block values alone.
    if (auto found = state.mocks.find(player); found != state.mocks.end()) ReadMocks(target, found->second);
}
