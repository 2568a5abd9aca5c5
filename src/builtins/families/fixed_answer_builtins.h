// Bodies of the built-ins that serve other platforms and services: on this one each answers a fixed
// number and ignores its arguments.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;

// Answers 0.
void F_FixedAnswer(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args);
// Answers -1.
void F_FixedAnswerMinusOne(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc,
                           RValue* args);

// Registers F_FixedAnswer under the window and display names that answer 0, with their argument
// counts.
void FixedAnswer_InitFunctions();
