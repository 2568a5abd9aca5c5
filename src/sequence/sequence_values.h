// Value helpers shared by the properties and built-ins of the sequence family.
#pragma once

#include "runtime/ref_array.h"
#include "runtime/rvalue.h"

#include <cstdint>

class QXObjectBase;

// True, after raising "trying to index a property which is not an array", when an accessor call
// carries an array index (argument number indexArgument exists).
bool Sequence_RejectIndex(int32_t argc, int32_t indexArgument);
// The array index of an indexed accessor read or write: args[position] (an int64 or a number).
int32_t Sequence_IndexArgument(const RValue* args, int32_t position);

// A setter's number: a real's number as it stands, any other value through RValue_ToReal.
double Sequence_SetterReal(const RValue* value);

// result (released first) := a struct value of the object.
void Sequence_SetObjectResult(RValue* result, QXObjectBase* object);
// result (released first) := a new array of length numbers 0; answers it.
RefDynamicArrayOfRValue* Sequence_NewArrayResult(RValue* result, int32_t length);
// array[index] := a struct value of the object (with the write barrier).
void Sequence_SetArrayObject(RefDynamicArrayOfRValue* array, int32_t index, QXObjectBase* object);

// A memory-manager copy of the text; null for null.
char* Sequence_CopyText(const char* text);
// Frees *text and stores a copy of the new text.
void Sequence_ReplaceText(char** text, const char* newText);
