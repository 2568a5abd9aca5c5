// Callable arguments: values that name a function (a method, or a number naming a built-in or a
// script), which only the script layer can tell apart.
#pragma once

class QXObjectBase;
struct RValue;

// A method value, answered as it is; a number, int32, int64 or bool naming a built-in or a script is
// made into a method bound to no self (through the built-in "method") held in the scratch area
// until the end of the frame. Else "%s :: argument %d is neither a method or a function" (counting
// from 0), null.
const RValue* Arg_GetCallable(const RValue* args, int index, QXObjectBase* self, QXObjectBase* other);

// True for a method value, and for a number, int32, int64 or bool whose int32 value names a
// registered built-in or an existing script (100000 + script index).
bool RValue_IsCallable(const RValue* value);

// A method bound to no self of a number, int32, int64 or bool that names a built-in or a script, made
// by the built-in "method" into *method (which it overwrites; the caller releases it); false, with
// *method undefined, when the value names none.
bool Script_MakeFunctionMethod(const RValue* value, RValue* method, QXObjectBase* self, QXObjectBase* other);
