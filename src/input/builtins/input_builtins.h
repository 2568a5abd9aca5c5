// The keyboard and mouse built-in functions over the input state, and the few that go to the
// keyboard directly (keyboard_check_direct, the num-lock pair, simulated key presses).
//
// Button codes: 0 none, 1 left, 2 right, 3 middle, 4 and 5 the side buttons, -1 any. Key codes:
// virtual keys 0..255, where in the checks 0 stands for no key and 1 for any key. Devices 0..9.
#pragma once

// Registers the family: the keyboard and mouse checks, maps and clears, then the device functions,
// then the device functions again under their maker's names (Zorlik_MouseCheckButton ...).
void IO_InitFunctions();
