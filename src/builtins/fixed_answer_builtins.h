// The built-ins that serve other platforms and services: on this one each answers the number 0 and
// ignores its arguments.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

void F_FixedAnswer(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);

// Registers F_FixedAnswer under every name of the family, with its argument count.
void FixedAnswer_InitFunctions();
