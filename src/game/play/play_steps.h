// The steps that the compiled events of the gameplay objects share, beside the plain reads, writes,
// number tests and sounds of progress_steps.h: ordering tests within the script epsilon, variables of
// another object's instances by object index, built-in calls with literal arguments, object creation
// that keeps the new reference, the view compatibility scripts by what-code and the direct entry
// points in single precision. Main thread only; every failure is the entry point's script error.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/game_symbols.h"
#include "runtime/gc/gc.h"

class CInstance;
class QXObjectBase;
struct RValue;

// value < number and a >= b with the comparison of compiled code (the global epsilon); values that
// cannot be ordered make both false.
bool Play_Less(const RValue* value, double number);
bool Play_AtLeast(const RValue* a, const RValue* b);

// A literal argument: a number or a bool (nothing to release).
RValue Play_Number(double number);
RValue Play_Bool(bool flag);

// Calls the function of record f with the literal or read arguments into result (released first).
void Play_Call(CInstance* self, CInstance* other, RValue* result, GameFunction f,
               std::initializer_list<const RValue*> args);
// The same, answering the result as a bool (a number is true above 0.5).
bool Play_CallTest(CInstance* self, CInstance* other, GameFunction f,
                   std::initializer_list<const RValue*> args);

// instance_create (x, y, object) through the compatibility script; result holds the new instance's
// reference.
void Play_Create(CInstance* self, CInstance* other, double x, double y, int32_t object, RValue* result);

// __view_get (what, 0) and __view_set (what, 0, value) with the what-code as a 64-bit integer value.
void Play_ViewGet(CInstance* self, CInstance* other, int64_t what, RValue* result);
void Play_ViewSet(CInstance* self, CInstance* other, int64_t what, double value);

// Variables of an object's instances. Read: a built-in of the first live instance, raising "Unable to
// find any instance for object index '%d' name '%s'" when there is none.
void Play_ReadOnObject(int32_t object, GameVariable v, RValue* out);
// Read: an instance variable of the first live instance; out stays unset when there is none.
void Play_ReadSlotOnObject(int32_t object, GameVariable v, RValue* out);
// Write through the built-in setters: on every live instance of the object (raising "Unable to find
// any instance for object index '%d' name '%s'" when there is none), or on the instance (or struct)
// that target refers to.
void Play_WriteOnObject(int32_t object, GameVariable v, const RValue* value);
void Play_WriteOnValue(const RValue* target, GameVariable v, const RValue* value);
// Write into the own slot of every live instance of the object (no setter; none: nothing happens).
void Play_WriteSlotOnObject(int32_t object, GameVariable v, const RValue* value);

// Built-in variable v of the room or of input (mouse_x, element 0 of view_wport ...) read for self.
void Play_ReadBuiltIn(CInstance* self, GameVariable v, int32_t index, RValue* out);

// Alarm n of self.
void Play_SetAlarm(CInstance* self, int32_t n, double steps);

// A value as the single-precision argument of a direct entry point, or the 64-bit integer bound of
// irandom_range (truncated toward zero).
float Play_Float(const RValue* value);
int64_t Play_Int64(const RValue* value);
