// Value helpers shared by the properties and built-ins of the sequence family.
#pragma once

#include "runtime/values/ref_array.h"

#include <cstdint>
#include <vector>

class QXObjectBase;
struct RValue;

// True, after raising "trying to index a property which is not an array", when an accessor call
// carries an array index (argument number indexArgument exists).
bool Sequence_RejectIndex(int32_t argc, int32_t indexArgument);
// The array index of an indexed accessor read or write: args[position] (an int64 or a number).
int32_t Sequence_IndexArgument(const RValue* args, int32_t position);

// A setter's number: a real's number as it stands, any other value through RValue_ToReal.
double Sequence_SetterReal(const RValue* value);
// The same number kept as a float: past the float range it is the largest float of its sign
// (Double_ToFloat).
float Sequence_SetterFloat(const RValue* value);

// result (released first) := a struct value of the object.
void Sequence_SetObjectResult(RValue* result, QXObjectBase* object);
// result (released first) := a new array of length numbers 0; answers it, or null with result undefined
// when its items' memory is refused (errors muted).
[[nodiscard]] RefDynamicArrayOfRValue* Sequence_NewArrayResult(RValue* result, int32_t length);
// array[index] := a struct value of the object (with the write barrier).
void Sequence_SetArrayObject(RefDynamicArrayOfRValue* array, int32_t index, QXObjectBase* object);

// A memory-manager copy of the text; null for null, and when no memory is left for it.
[[nodiscard]] char* Sequence_CopyText(const char* text);
// Frees *text and stores a copy of the new text; without memory for the copy the old text stays.
void Sequence_ReplaceText(char** text, const char* newText);

// result (released first) := a 32-bit integer value.
void Sequence_SetInt32Result(RValue* result, int32_t number);
// result := the object as a struct value, or the real -1 when it is missing.
void Sequence_SetObjectOrMinusOne(RValue* result, QXObjectBase* object);
// The objects of an array value of the kind, for a list property's write: false, with nothing to
// change, for a value without an array; false after raising invalidArray for an array without element
// storage, or notEntry (formatted with the element's position) for an element of another kind.
bool Sequence_ReadObjectArray(const RValue* value, int32_t kind, const char* invalidArray,
                              const char* notEntry, std::vector<QXObjectBase*>* out);
