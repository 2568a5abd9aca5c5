// Calls of extension functions by id (500000 + n), as compiled code makes them.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

// The function of extension id n (0 and up) among the packages, or null.
class CExtensionFunction;
const CExtensionFunction* Extension_FindFunctionById(int32_t n);

// Calls extension function id - 500000 with counted copies of the arguments, released afterwards
// (also when the callee throws), through Extension_CallById: a native function set up by
// Extension_Setup is called through its slot (the number 0 when its definition failed); an id that
// names no set-up function calls nothing and leaves result as it was. The result is not reset first.
// Answers result.
RValue* Extension_CallFunction(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc,
                               int32_t id, RValue** args);
