// The byte-code listing: one line per instruction with its address, offset, bytes, mnemonic, type
// suffixes and operand (a `call`'s built-in name, a string push's text in quotes, a variable's name,
// a branch's target offset).
#pragma once

#include <cstdint>

class VMBuffer;
class tagIConsole;

// The mnemonic of an opcode byte ("unknown" when it has none); `break` names its special operation
// by the instruction's immediate.
const char* VM_OpcodeName(uint8_t opcode, uint32_t word);
// The listing suffix of a data type (".d", ".i", ".v" ...), "" for a type without one.
const char* VM_TypeSuffix(uint8_t type);

// Writes the listing line of the instruction at offset and answers the offset of the next one.
// codeName (or null) is the name of the code the buffer belongs to, which names its locals.
int32_t VM_ListInstruction(const VMBuffer* code, int32_t offset, tagIConsole* console,
                           const char* codeName = nullptr);
// Lists every instruction from offset 0 to the buffer's size.
void VM_ListCode(const VMBuffer* code, tagIConsole* console, const char* codeName = nullptr);
