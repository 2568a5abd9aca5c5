// The state behind rollback_input.h, shared by its source files (the definition, the buffers and the
// input structs). Not for other callers.
#pragma once

#include "rollback/rollback_input.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct RollbackInputState {
    std::vector<RollbackInputBinding> definition; // ascending key code
    int32_t inputSize = 0;
    int32_t players = 0;
    std::vector<uint8_t> local;
    std::vector<uint8_t> applied;
    std::vector<uint8_t> incoming;
    std::vector<std::vector<uint8_t>> previous;
    std::vector<std::vector<uint8_t>> current;
    std::unordered_map<int32_t, std::vector<RollbackInputBinding>> mocks;
};

RollbackInputState& RollbackInput_State();

// Key code classes of the definition.
inline bool RollbackKey_IsMouseButton(int32_t code) {
    return code >= 1 && code <= 5;
}
inline bool RollbackKey_IsGamepadValue(int32_t code) {
    return code == 0x8007 || code == 0x8008;
}
inline bool RollbackKey_IsGamepadButton(int32_t code) {
    return code >= 0x8001 && code <= 0x8010 && !RollbackKey_IsGamepadValue(code);
}
inline bool RollbackKey_IsGamepadAxis(int32_t code) {
    return code >= 0x8011 && code <= 0x8014;
}
constexpr int32_t kRollbackRoomX = 0xA000;
constexpr int32_t kRollbackRoomY = 0xA001;
constexpr int32_t kRollbackWindowX = 0xA002;
constexpr int32_t kRollbackWindowY = 0xA003;
constexpr int32_t kRollbackWheelUp = 0xA004;
constexpr int32_t kRollbackWheelDown = 0xA005;

// Scales of the quantised analogue values.
constexpr double kRollbackValueScale = 250.0;
constexpr double kRollbackAxisScale = 500.0;
