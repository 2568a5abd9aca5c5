#include "rollback/rollback_input.h"
#include "rollback/rollback_input_state.h"

#include "base/console/console.h"
#include "base/containers/hash.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace {

// Halvings of v until it is 1 or less, counting the first: the bits that hold 0..v.
constexpr int32_t BitCount(double v) {
    int32_t bits = 1;
    while ((v /= 2.0) > 1.0)
        ++bits;
    return bits;
}

constexpr int32_t kValueBits = BitCount(kRollbackValueScale);
constexpr int32_t kAxisBits = BitCount(kRollbackAxisScale);
constexpr int32_t kWindowBits = BitCount(16000.0);
static_assert(kValueBits == 8 && kAxisBits == 9 && kWindowBits == 14);

bool IsNumber(const RValue* value) {
    const uint32_t kind = RValue_GetKind(value);
    return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL;
}

// A member's label and a counted copy of its value: converting a value (errors muted) runs a struct's
// valueOf, which may add or remove members of the definition.
struct Member {
    const char* label = "";
    HeldValue held;
    const RValue* value() const { return &held.value; }
};

// The struct's members in slot order, skipping unset slots.
std::deque<Member> Members(QXObjectBase* definition) {
    std::deque<Member> members;
    if (definition == nullptr || definition->slotMap == nullptr) return members;
    definition->slotMap->ForEach([&members](ObjectSlotMap::Element& entry) {
        if (RValue_GetKind(entry.value) == RVK_UNSET) return;
        Member& member = members.emplace_back();
        if (const char* name = Code_Variable_GetName(entry.key)) member.label = name;
        RValue_Copy(&member.held.value, entry.value);
    });
    return members;
}

// The key codes of one member of an input definition, raising for values that are not numbers.
std::vector<int32_t> KeyCodes(const Member& member) {
    std::vector<int32_t> codes;
    const uint32_t kind = RValue_GetKind(member.value());
    if (kind == RVK_ARRAY) {
        RefDynamicArrayOfRValue* array = member.value()->arr;
        for (int32_t i = 0; i < RefArray_GetLength(array); ++i) {
            const RValue* element = RefArray_GetItem(array, i);
            if (!IsNumber(element)) {
                Code_RaiseError("Input definition with label %s is not a real value or array of reals.",
                                member.label);
                continue;
            }
            // hazards: no-script: a number kind (tested above) converts without script code.
            codes.push_back(Double_ToInt32(RValue_ToReal(element)));
        }
    } else if (IsNumber(member.value())) {
        // hazards: no-script: a number kind (tested above) converts without script code.
        codes.push_back(Double_ToInt32(RValue_ToReal(member.value())));
    } else {
        Code_RaiseError("Input definition with label %s is not a real value or array of reals.",
                        member.label);
    }
    return codes;
}

void SortDefinition(std::vector<RollbackInputBinding>& definition) {
    std::stable_sort(
        definition.begin(), definition.end(),
        [](const RollbackInputBinding& a, const RollbackInputBinding& b) { return a.keyCode < b.keyCode; });
}

} // namespace

RollbackInputState& RollbackInput_State() {
    static RollbackInputState state;
    return state;
}

int32_t RollbackInput_Width(int32_t keyCode) {
    if (RollbackKey_IsGamepadValue(keyCode)) return kValueBits;
    if (RollbackKey_IsGamepadAxis(keyCode)) return kAxisBits;
    if (keyCode == kRollbackRoomX || keyCode == kRollbackRoomY) return 32;
    if (keyCode == kRollbackWindowX || keyCode == kRollbackWindowY) return kWindowBits;
    return 1;
}

void Rollback_DefineInput(QXObjectBase* definition) {
    const std::deque<Member> members = Members(definition);
    if (members.empty()) {
        Code_RaiseError("Empty input definition.");
        return;
    }
    // A block wider than a player's input area would overrun the back ends' buffers: refuse it whole,
    // before anything changes.
    int32_t total = 0;
    {
        const CodeErrorsMutedScope muted;
        for (const Member& member : members)
            for (const int32_t code : KeyCodes(member))
                total += RollbackInput_Width(code);
    }
    if (total > kRollbackMaxInputBytes * 8) {
        Code_RaiseError("Input definition needs %d bits, more than the 240 bits a player's input can hold.",
                        total);
        return;
    }

    // Built aside and taken with its size at the end: an error that ends the definition early leaves
    // the one before it, whose size still fits its bindings.
    std::vector<RollbackInputBinding> bindings;
    std::unordered_set<int32_t> used;
    int32_t bits = 0;
    for (const Member& member : members) {
        for (const int32_t code : KeyCodes(member)) {
            if (!used.insert(code).second)
                Code_RaiseError("Input definition contains constant %d twice which is not allowed.", code);
            bits += RollbackInput_Width(code);
            DebugConsole().Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n",
                                  member.label, code, bits);
            bindings.push_back({member.label, code});
        }
    }
    SortDefinition(bindings);
    RollbackInputState& state = RollbackInput_State();
    state.definition = std::move(bindings);
    state.inputSize = (bits + 7) / 8;
}

void Rollback_DefineMockInput(int32_t player, QXObjectBase* definition) {
    const std::deque<Member> members = Members(definition);
    if (members.empty()) {
        Code_RaiseError("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<RollbackInputBinding> bindings;
    for (const Member& member : members) {
        if (!IsNumber(member.value())) Code_RaiseError("Mock definition contains non-real value.");
        const int32_t code = Double_ToInt32(RValue_ToReal(member.value()));
        DebugConsole().Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n",
                              member.label, code, player);
        bindings.push_back({member.label, code});
    }
    RollbackInput_State().mocks[player] = std::move(bindings);
}

void Rollback_SetDefaultInput() {
    RollbackInputState& state = RollbackInput_State();
    if (!state.definition.empty()) return;
    static const RollbackInputBinding kDefaults[] = {
        {"w", 87}, {"a", 65},     {"s", 83},  {"d", 68},    {"z", 90},    {"x", 88},
        {"c", 67}, {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39},
    };
    state.definition.assign(std::begin(kDefaults), std::end(kDefaults));
    SortDefinition(state.definition);
    state.inputSize = (static_cast<int32_t>(state.definition.size()) + 7) / 8;
}

bool Rollback_HasInputDefinition() {
    return !RollbackInput_State().definition.empty();
}

const std::vector<RollbackInputBinding>& Rollback_GetInputDefinition() {
    return RollbackInput_State().definition;
}

int32_t Rollback_GetInputSize() {
    return RollbackInput_State().inputSize;
}
