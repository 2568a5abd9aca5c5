// The gamepad family of built-ins over the slot table: connection, counts, button, axis and hat
// readings with the script's constants, thresholds, vibration, descriptions, GUIDs and the controller
// mappings. A slot outside the table answers the family's default for the built-in.
#pragma once

// Registers the family in its order, then loads the mapping list and the XInput layer.
void Gamepad_InitFunctions();
