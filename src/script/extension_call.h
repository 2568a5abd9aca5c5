// Calls of extension functions by id (500000 + n), as compiled code makes them.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// The function of extension id n (0 and up) among the packages, or null.
class CExtensionFunction;
const CExtensionFunction* Extension_FindFunctionById(int32_t n);

// Calls extension function id - 500000 with counted copies of the arguments, released afterwards
// (also when the callee throws). The result is not reset first. A function of a native library is
// called through its native slot; no native library is loaded by this engine yet, so every slot is
// -1 and the call answers the number 0, as a call of a library whose definition failed does. An id
// that names no declared function, or a function of a script file, calls nothing and leaves result
// as it was. Answers result.
RValue* Extension_CallFunction(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                               int32_t id, RValue** args);
