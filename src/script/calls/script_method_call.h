// How a method whose function is a script record runs (installed with Script_SetRecordCall).
#pragma once

#include <cstdint>

class CScriptRef;
class QXObjectBase;
struct RValue;

// The script's arguments are padded with undefined up to the method's "length": a script bound to
// byte code runs on the interpreter (its arguments handed over and back, changed where the code
// changed them, also when an error leaves the call) with a locals object of its own, which is disposed
// after the call unless the code's flags keep it (1 or 2) and not made for flag 4; a script bound to a
// compiled function is called with pointers to them. What either left in the padding is released.
// Either run is a profiler section of the code's index.
//
// The arguments are the caller's own values, which the script may replace (releasing the old ones):
// a caller passes values it owns and releases afterwards, never copies of values it still holds.
void Script_CallRecordMethod(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                             int32_t argc, RValue* args);
