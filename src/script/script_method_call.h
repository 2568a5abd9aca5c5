// How a method whose function is a script record runs (installed with Script_SetRecordCall).
#pragma once

#include <cstdint>

class CScriptRef;
class QXObjectBase;
struct RValue;

// A script bound to a compiled function is called with its arguments padded with undefined up to
// the method's "length"; a script bound to byte code needs the interpreter, which is not part of the
// engine yet: such a call runs nothing.
void Script_CallRecordMethod(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                             int32_t argc, RValue* args);
