/*
 * Keeps the table from slot numbers to pad records and moves XInput readings into those records.
 * Creation sizes the table, fills the low slots with new records, lets the DirectInput side take
 * the rest and runs a first probe. Later probes switch records between connected and disconnected,
 * and the per-step update reads only connected ones, so a pad has to be probed before its input
 * arrives. Probe and update share one gate: layer loaded, back end present, usage bit set. The
 * table holds raw pointers, of which only the XInput ones are deleted here.
 */
#include "input/gamepad/gamepad_slots.h"

#include "base/console/console.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_dinput.h"
#include "platform/pads/pads.h"
#include "runtime/state/loaded_game.h"

#include <vector>

namespace {

constexpr int32_t kXInputButtons = 16, kXInputAxes = 4;
// A mask, not a bit number: 4 is 1 << 2.
constexpr uint64_t kGamepadUsageBit = 4;

std::vector<CGamepad*> g_slots;
bool g_xinputLoaded = false;
bool g_warned = false;
bool g_noDirectInput = false;
GamepadFocusTest g_focusTest = nullptr;

// Tests the back end as well as the load flag, so code past this gate uses the back end without a
// null check of its own.
bool PadsInUse() {
    return g_xinputLoaded && PlatformPads_Get() != nullptr && (g_LoadedGame.usageBits & kGamepadUsageBit) != 0;
}

const char* DescriptionOf(int32_t subtype) {
    switch (subtype) {
    case 1:
        return "XInput STANDARD GAMEPAD";
    case 2:
        return "XInput WHEEL";
    case 3:
        return "XInput ARCADE STICK";
    case 4:
        return "XInput FLIGHT STICK";
    case 5:
        return "XInput DANCE PAD";
    case 6:
    case 7:
    case 11:
        return "XInput GUITAR";
    case 8:
        return "XInput DRUM KIT";
    case 19:
        return "XInput ARCADE PAD";
    default:
        return "XInput device";
    }
}

void Disconnect(CGamepad* pad) {
    if (pad->connected) pad->description.clear();
    Gamepad_PostEvent(pad, false);
}

} // namespace

int32_t Gamepad_SlotCount() {
    return static_cast<int32_t>(g_slots.size());
}

CGamepad* Gamepad_Slot(int32_t slot) {
    return slot >= 0 && slot < Gamepad_SlotCount() ? g_slots[static_cast<size_t>(slot)] : nullptr;
}

// A null pad finds the first empty slot, because empty slots hold null.
int32_t Gamepad_FindSlot(const CGamepad* pad) {
    for (int32_t slot = 0; slot < Gamepad_SlotCount(); ++slot)
        if (g_slots[static_cast<size_t>(slot)] == pad) return slot;
    return -1;
}

// A negative count is logged as given but sizes the table to 0. Shrinking drops pointers and frees
// no record.
void Gamepad_SetSlotCount(int32_t count) {
    DebugConsole().Output("Attempting to set gamepadcount to %d\n", count);
    g_slots.resize(static_cast<size_t>(count > 0 ? count : 0), nullptr);
}

void Gamepad_SetSlot(int32_t slot, CGamepad* pad) {
    if (slot >= 0 && slot < Gamepad_SlotCount()) g_slots[static_cast<size_t>(slot)] = pad;
}

void Gamepad_LoadXInput() {
    g_xinputLoaded = PlatformPads_Get() != nullptr || PlatformPads_StartSdl();
}

bool Gamepad_IsXInputLoaded() {
    return g_xinputLoaded;
}

void Gamepad_WarnNoXInput() {
    if (g_xinputLoaded || g_warned) return;
    g_warned = true;
    DebugConsole().Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

// With 8 DirectInput slots the table gets 12 entries: 0..3 are filled here, 4..11 by the
// DirectInput side. The resize comes first because the loop writes by index.
void Gamepad_CreateXInputSlots(int32_t directInputSlots) {
    Gamepad_SetSlotCount(directInputSlots + PAD_XINPUT_COUNT);
    for (int32_t slot = 0; slot < PAD_XINPUT_COUNT; ++slot)
        g_slots[static_cast<size_t>(slot)] = new CGamepad(kXInputButtons, kXInputAxes);
    if (directInputSlots > 0) Gamepad_AssignDirectInputSlots(PAD_XINPUT_COUNT, directInputSlots);
    Gamepad_PollXInput();
}

void Gamepad_PollXInput() {
    if (!PadsInUse()) return;
    PadBackend* backend = PlatformPads_Get();
    for (int32_t index = 0; index < PAD_XINPUT_COUNT && index < Gamepad_SlotCount(); ++index) {
        CGamepad* pad = g_slots[static_cast<size_t>(index)];
        if (pad == nullptr) continue;
        PadXInputState state;
        if (!backend->XInputGetState(index, &state)) {
            Disconnect(pad);
            continue;
        }
        // A pad already connected is passed over, so the event and the capability query belong to
        // the change, not to each probe.
        if (pad->connected) continue;
        Gamepad_PostEvent(pad, true);
        int32_t subtype = 0;
        if (backend->XInputGetCapabilities(index, &subtype)) pad->SetDescription(DescriptionOf(subtype));
    }
}

void Gamepad_UpdateAll() {
    if (!g_noDirectInput) Gamepad_PollDirectInput();
    // The DirectInput poll above runs whatever the focus; only the XInput part stops while the
    // window is inactive.
    if (!PadsInUse() || (g_focusTest != nullptr && !g_focusTest())) return;
    PadBackend* backend = PlatformPads_Get();
    for (int32_t index = 0; index < PAD_XINPUT_COUNT && index < Gamepad_SlotCount(); ++index) {
        CGamepad* pad = g_slots[static_cast<size_t>(index)];
        if (pad == nullptr || !pad->connected) continue;
        PadXInputState state;
        if (!backend->XInputGetState(index, &state)) {
            Disconnect(pad);
            continue;
        }
        float buttons[kXInputButtons];
        for (int32_t bit = 0; bit < kXInputButtons; ++bit)
            buttons[bit] = (state.buttons >> bit) & 1u ? 1.0f : 0.0f;
        // The triggers replace whatever bits 10 and 11 gave: a reading of 128 becomes 0.5.
        buttons[10] = static_cast<float>(state.leftTrigger) / 256.0f;
        buttons[11] = static_cast<float>(state.rightTrigger) / 256.0f;
        // -32768 maps to exactly -1, while 32767 stays just under 1.
        const float axes[kXInputAxes] = {state.thumbLX / 32768.0f, state.thumbLY / 32768.0f,
                                         state.thumbRX / 32768.0f, state.thumbRY / 32768.0f};
        pad->Update(buttons, axes);
        // The strengths have to lie in 0..1: 1 gives 65535, the largest value the 16-bit type
        // holds.
        backend->XInputSetState(index, static_cast<uint16_t>(pad->vibrationLeft * 65535.0f),
                                static_cast<uint16_t>(pad->vibrationRight * 65535.0f));
    }
}

void Gamepad_PostDiscovered() {
    for (CGamepad* pad : g_slots) {
        if (pad == nullptr || !pad->connected) continue;
        // The event only: the state stays connected.
        pad->connected = false;
        Gamepad_PostEvent(pad, true);
    }
}

// Only the first slots are deleted here. The other records are merely dropped from the table, and
// their pool is freed last, even under -nodirectinput.
void Gamepad_ReleaseAll() {
    for (int32_t slot = 0; slot < PAD_XINPUT_COUNT && slot < Gamepad_SlotCount(); ++slot)
        delete g_slots[static_cast<size_t>(slot)];
    g_slots.clear();
    DebugConsole().Output("Attempting to set gamepadcount to %d\n", 0);
    if (!g_noDirectInput) Gamepad_ReleaseDirectInput();
    Gamepad_FreeDirectInputPool();
}

void Gamepad_SetFocusTest(GamepadFocusTest test) {
    g_focusTest = test;
}

void Gamepad_SetNoDirectInput(bool off) {
    g_noDirectInput = off;
}

bool Gamepad_NoDirectInput() {
    return g_noDirectInput;
}

int32_t Gamepad_TranslateButtonCode(int32_t slot, int32_t code) {
    if (code < 0x8000) return code;
    if (slot >= PAD_XINPUT_COUNT) return code >= 0x8001 && code <= 0x8010 ? code - 0x8001 : code;
    // Indexed by code - 0x8001, giving places in the button array of Gamepad_UpdateAll: 0x8001
    // gives 12, and 0x8007 gives 10, the left trigger.
    static constexpr int32_t kXInput[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    return code >= 0x8001 && code <= 0x8010 ? kXInput[code - 0x8001] : 0;
}

int32_t Gamepad_TranslateAxisCode(int32_t slot, int32_t code) {
    if (code < 0x8000) return code;
    if (slot >= PAD_XINPUT_COUNT) return code >= 0x8011 && code <= 0x8014 ? code - 0x8011 : code;
    // The vertical axes keep 0x8000 set beside their index 1 or 3. Translate a code once only:
    // 0x8001 passed in again falls to the default and becomes 0.
    switch (code) {
    case 0x8011:
        return 0;
    case 0x8012:
        return 0x8001;
    case 0x8013:
        return 2;
    case 0x8014:
        return 0x8003;
    default:
        return 0;
    }
}
