/*
 * Packs the local devices' readings into one bit block and keeps each player's input for the
 * current and the preceding update. Rollback_GatherInput samples the bindings in definition order
 * into the shared state. Callers fill the incoming block through its reference, and
 * Rollback_UpdatePlayerInputs then cuts it into player slices. Rollback_PrepareInputBuffers has to
 * run before that, as it sizes the blocks the slices are copied into.
 */
#include "rollback/rollback_bits.h"
#include "rollback/rollback_devices.h"
#include "rollback/rollback_input.h"
#include "rollback/rollback_input_state.h"

#include "input/input_access.h"
#include "input/input_hooks.h"

#include <algorithm>
#include <cstring>

namespace {

// A block already of this size keeps its bytes; any other is zeroed whole, since old bytes would
// not match a new layout.
void Resize(std::vector<uint8_t>& block, size_t size) {
    if (block.size() != size) block.assign(size, 0);
}

// The stored value of one binding, sampled from the local devices.
uint32_t Sample(int32_t code) {
    const int32_t windowX = IO_GetDeviceX(0);
    const int32_t windowY = IO_GetDeviceY(0);
    if (RollbackKey_IsMouseButton(code)) return IO_Button_Down(code, 0) ? 1 : 0;
    if (RollbackKey_IsGamepadButton(code)) return Rollback_GamepadButtonDown(code) ? 1 : 0;
    if (RollbackKey_IsGamepadValue(code)) {
        if (!Rollback_GamepadPresent()) return 0;
        // The fraction is dropped: a reading of 0.5 is stored as 125, within the binding's 8 bits.
        return static_cast<uint32_t>(
            static_cast<int32_t>(Rollback_GamepadButtonValue(code) * kRollbackValueScale));
    }
    if (RollbackKey_IsGamepadAxis(code)) {
        if (!Rollback_GamepadPresent()) return 0;
        // Shifts -1..1 to 0..500 so that no sign has to be stored: 0.5 becomes 1.5 * 500 * 0.5 =
        // 375.
        return static_cast<uint32_t>(
            static_cast<int32_t>((Rollback_GamepadAxisValue(code) + 1.0) * kRollbackAxisScale * 0.5));
    }
    if (code == kRollbackRoomX || code == kRollbackRoomY) {
        int32_t roomX = windowX;
        int32_t roomY = windowY;
        int32_t ignored = 0;
        if (code == kRollbackRoomX)
            IO_WindowToRoom(windowX, 0, &roomX, &ignored);
        else
            IO_WindowToRoom(0, windowY, &ignored, &roomY);
        // A negative coordinate survives the cast because the field is 32 bits wide: -5 is stored
        // as 0xFFFFFFFB and ReadBlocks casts it back.
        return static_cast<uint32_t>(code == kRollbackRoomX ? roomX : roomY);
    }
    if (code == kRollbackWindowX) return static_cast<uint32_t>(windowX);
    if (code == kRollbackWindowY) return static_cast<uint32_t>(windowY);
    if (code == kRollbackWheelUp) return IO_Wheel_Up(0) ? 1 : 0;
    if (code == kRollbackWheelDown) return IO_Wheel_Down(0) ? 1 : 0;
    return IO_Key_Down(code) ? 1 : 0;
}

} // namespace

void Rollback_PrepareInputBuffers(int32_t players) {
    RollbackInputState& state = RollbackInput_State();
    players = std::max(players, 0);
    const size_t size = static_cast<size_t>(state.inputSize);
    // The blocks are made aside and the player count set with them: memory refused on the way leaves
    // the count and every block as they were, of one length.
    std::vector<uint8_t> local = state.local;
    std::vector<std::vector<uint8_t>> previous = state.previous;
    std::vector<std::vector<uint8_t>> current = state.current;
    std::vector<uint8_t> applied = state.applied;
    std::vector<uint8_t> incoming = state.incoming;
    Resize(local, size);
    previous.resize(static_cast<size_t>(players));
    current.resize(static_cast<size_t>(players));
    for (int32_t i = 0; i < players; ++i) {
        Resize(previous[static_cast<size_t>(i)], size);
        Resize(current[static_cast<size_t>(i)], size);
    }
    Resize(applied, size * static_cast<size_t>(players));
    Resize(incoming, size * static_cast<size_t>(players));
    // Vector swaps allocate nothing, so once the first block is exchanged the rest follow without
    // failing.
    state.local.swap(local);
    state.previous.swap(previous);
    state.current.swap(current);
    state.applied.swap(applied);
    state.incoming.swap(incoming);
    state.players = players;
}

int32_t Rollback_GetInputPlayers() {
    return RollbackInput_State().players;
}

// Bindings lie end to end without byte alignment: a key and then an analogue button take bit 0 and
// bits 1 to 8, two bytes in all. The returned block is the shared one, overwritten by the next
// call.
const std::vector<uint8_t>& Rollback_GatherInput() {
    RollbackInputState& state = RollbackInput_State();
    Resize(state.local, static_cast<size_t>(state.inputSize));
    std::fill(state.local.begin(), state.local.end(), 0);
    int32_t position = 0;
    for (const RollbackInputBinding& binding : state.definition) {
        const int32_t width = RollbackInput_Width(binding.keyCode);
        RollbackBits_Write(state.local.data(), position, width, Sample(binding.keyCode));
        position += width;
    }
    return state.local;
}

std::vector<uint8_t>& Rollback_IncomingBlock() {
    return RollbackInput_State().incoming;
}

std::vector<uint8_t>& Rollback_AppliedBlock() {
    return RollbackInput_State().applied;
}

// Player i's slice starts at inputSize * i, so with 2-byte inputs player 1 starts at byte 2. A
// block too short for a slice leaves that player's earlier bytes in place.
void Rollback_UpdatePlayerInputs() {
    RollbackInputState& state = RollbackInput_State();
    const size_t size = static_cast<size_t>(state.inputSize);
    for (int32_t i = 0; i < state.players; ++i) {
        const size_t at = size * static_cast<size_t>(i);
        if (at + size <= state.applied.size())
            std::memcpy(state.previous[static_cast<size_t>(i)].data(), state.applied.data() + at, size);
        if (at + size <= state.incoming.size())
            std::memcpy(state.current[static_cast<size_t>(i)].data(), state.incoming.data() + at, size);
    }
    // Has to follow the loop: copied earlier, previous would equal current and no press or release
    // would show.
    state.applied = state.incoming;
}

// The definition and its size stay. With no players, Rollback_GetInput raises an error for any id
// until the buffers are prepared again.
void Rollback_ClearInput() {
    RollbackInputState& state = RollbackInput_State();
    state.mocks.clear();
    state.previous.clear();
    state.current.clear();
    state.players = 0;
}
