// The gamepad slot table and the XInput-shaped pads: slots 0..3 are the XInput pads, 4..11 the
// DirectInput pads (gamepad_dinput.h) when DirectInput is in use (4 slots under -nodirectinput). The
// pads are read through the installed pad back end (platform/pads/pads.h); nothing is read unless the
// back end was loaded and bit 2 of the game's usage bits is set. Main thread only.
#pragma once

#include <cstdint>

class CGamepad;

int32_t Gamepad_SlotCount();
// The slot's record, null outside the table or for an empty slot.
CGamepad* Gamepad_Slot(int32_t slot);
// The slot of a record, -1 when it holds none.
int32_t Gamepad_FindSlot(const CGamepad* pad);
// Logs "Attempting to set gamepadcount to %d\n" and resizes the table; new slots are empty.
void Gamepad_SetSlotCount(int32_t count);
void Gamepad_SetSlot(int32_t slot, CGamepad* pad);

// Loading the XInput layer at built-in registration: the pad back end is started when none is
// installed yet.
void Gamepad_LoadXInput();
bool Gamepad_IsXInputLoaded();
// Logs "!!!!! xinput1_3.dll not found. Gamepad support disabled" once per run when it is not loaded.
void Gamepad_WarnNoXInput();

// Sets the table to d + 4 slots, makes the four XInput records, lets the DirectInput pads take slots
// 4 .. d + 3, then probes the XInput pads.
void Gamepad_CreateXInputSlots(int32_t directInputSlots);
// The XInput probe: a pad that answers becomes connected (with its description), one that does not
// becomes disconnected.
void Gamepad_PollXInput();
// The per-step update: the DirectInput poll (unless -nodirectinput), then, while the game's window is
// the active one, every connected XInput pad read and its vibration sent.
void Gamepad_UpdateAll();
// One "gamepad discovered" per connected slot, in slot order (after a game restart).
void Gamepad_PostDiscovered();
// Frees every record, empties the table and releases DirectInput (unless -nodirectinput).
void Gamepad_ReleaseAll();

// Whether the game's window is the active one; installed by the runner (null: it is).
using GamepadFocusTest = bool (*)();
void Gamepad_SetFocusTest(GamepadFocusTest test);
// -nodirectinput.
void Gamepad_SetNoDirectInput(bool off);
bool Gamepad_NoDirectInput();

// The script's button and axis constants (0x8001..0x8014) as record codes of the slot.
int32_t Gamepad_TranslateButtonCode(int32_t slot, int32_t code);
int32_t Gamepad_TranslateAxisCode(int32_t slot, int32_t code);
