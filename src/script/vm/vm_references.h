// The references the interpreter hands out for nested writes (a[i][j] = x): push with a write
// reference word and pushac leave a pointer-kind item on the stack, which pushac, pushaf and popaf
// follow. The item points at a record of this table, never into the value it stands for, so that the
// script code run between the instruction that made it and the one that takes it (the last index of
// a[0][f()] = v, where f may grow or drop a) cannot leave it pointing into a block that moved or went:
// - an element reference holds its array, which stays a root of the collector while the record
//   lives, and the index; following it looks the element up again;
// - a variable reference holds the object and the variable's id, the object a root of the collector
//   while the record lives; following it looks the variable up again (making it anew when script code
//   removed it). A variable of no known object is held by the address of its value;
// - an argument reference holds the invocation and the argument's place in its stack (arguments move
//   when the stack grows); following it looks the argument up again, in a copy that dropping the
//   reference stores back.
// Any other pointer value (ptr(), a buffer's address, a handle) is no reference: following it reaches
// nothing. A record lives until pushac or popaf takes its item, and never past the outermost
// interpreter run. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

struct VMExecContext;

// item becomes a reference to element index of array.
void VM_MakeElementReference(RValue* item, RefDynamicArrayOfRValue* array, int32_t index);
// item becomes a reference to the variable whose value lies at slot.
void VM_MakeVariableReference(RValue* item, RValue* slot);
// item becomes a reference to the argument value at the address on the invocation's stack.
void VM_MakeArgumentReference(RValue* item, VMExecContext* context, const uint8_t* argument);
// The result of a read for writing made a reference when it is the pointer that the write path of
// RValue_GetProperty handed out (g_pLastWriteReference): to element index of the array last prepared
// for a nested write when it points there, else to a variable (of the object g_LastWriteVariable
// names when its slot is the one handed out). Any other result (a pointer value that a built-in
// variable answers) stays as it is.
void VM_MakeReferenceOf(RValue* item, int32_t index);

// The value the item refers to now and, for an element, its array in *container (null for a
// variable). Null when the item is no reference this table handed out, when its element no longer
// exists (the index error is then pending), and when its argument's invocation has ended. For an
// argument the answer is a copy, valid until the reference is followed again or dropped.
RValue* VM_FollowReference(const RValue* item, RefDynamicArrayOfRValue** container);
// Forgets the reference the item holds: the instruction that took it was its last user, and has
// done with what it followed (a changed argument copy is stored back).
void VM_DropReference(const RValue* item);
// Forgets every reference: no interpreter run is left to hold one.
void VM_ForgetReferences();
// The number of references held.
int32_t VM_ReferenceCount();
