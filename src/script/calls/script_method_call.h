// How a method whose function is a script record runs (installed with Script_SetRecordCall).
#pragma once

#include <cstdint>

class CScriptRef;
class QXObjectBase;
struct RValue;

// The script's arguments are padded with undefined up to the method's "length": a script bound to
// byte code runs on the interpreter (its arguments handed over and back, changed where the code
// changed them), a script bound to a compiled function is called with pointers to them.
void Script_CallRecordMethod(QXObjectBase* self, QXObjectBase* other, RValue* result, CScriptRef* method,
                             int32_t argc, RValue* args);
