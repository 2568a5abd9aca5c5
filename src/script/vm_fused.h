// Fused handlers: one prepared handler that runs a common run of instructions at once when its
// operands allow it (plain numbers in locals), and otherwise only the first instruction of the run,
// by that instruction's own handler. Only the fast loop uses them; jumps into the middle of a run
// meet the instructions' own handlers.
#pragma once

#include <cstdint>

#include "script/vm_frame.h"

// The fused handler for the run starting at position (every instruction of the code has been checked
// to lie inside it), or null when none applies.
VMHandler VM_ChooseFused(const uint8_t* code, int32_t position, int32_t size);
