// What lies on a function's interpreter stack at one of its instructions, found from the byte code.
//
// Stack items carry no kind tag: the instructions that pushed them say what they are. The layout
// follows every path from the function's entry (and from the catch and finally positions that its
// try hooks name) through the stack effect of each instruction, so the run loops pay nothing for it;
// only an error that abandons items asks for it. Code whose paths disagree on the stack, or that uses
// a form whose effect is not fixed by the code alone, has no layout: its items are left as they are.
#pragma once

#include <cstdint>
#include <vector>

class VMBuffer;

enum class VMItemKind : uint8_t {
    Raw,    // bytes that hold nothing counted (numbers, bools, marks)
    String, // an 8-byte pointer to a counted string record
    Value,  // a whole 16-byte value
    With,   // a `with` visiting state: its size is read from its top word (vm_unwind.h)
};

struct VMStackItem {
    VMItemKind kind;
    int32_t size; // bytes; 0 for With
};

// The items below the operands of the instruction at position (those the instruction had not yet
// taken), lowest first (the item nearest the frame record first). position names the instruction
// itself, or with afterCall the instruction that ends there (a caller's saved position is the one
// after its call). taken receives the bytes of the operands left out. False when the code has no
// layout there.
bool VM_StackLayoutAt(const VMBuffer* buffer, int32_t entry, int32_t position, bool afterCall,
                      std::vector<VMStackItem>* items, int32_t* taken);
