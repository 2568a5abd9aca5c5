// Conversions to the value kinds, and the character functions chr, ansi_char and ord.
#include "builtins/math/math_functions.h"

#include "base/text/code_point.h"
#include "runtime/conversions/value_convert.h"

namespace mathfn {

void Real(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const RValue* value = &args[0];
    RValue_SetReal(result, RValue_GetKind(value) == RVK_NUMBER ? value->val : RValue_ToReal(value));
}

void Bool(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const bool truth = RValue_ToBool(&args[0]);
    result->val = truth ? 1.0 : 0.0;
    result->flags = 0;
    result->kind = RVK_BOOL;
}

void Int64(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int64_t value = RValue_ToInt64(&args[0]);
    result->v64 = value;
    result->flags = 0;
    result->kind = RVK_INT64;
}

void Ptr(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    void* pointer = RValue_ToPointer(&args[0]);
    result->ptr = pointer;
    result->flags = 0;
    result->kind = RVK_PTR;
}

// The code point as UTF-8, whatever its value (no check for surrogates or values above U+10FFFF);
// 0 gives the empty string.
void Chr(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    char text[5];
    text[CodePoint_ToUtf8(static_cast<uint32_t>(Arg_GetInt32(args, 0)), text)] = '\0';
    RValue_SetString(result, text);
}

// One byte, the low 8 bits of the code; 0 gives the empty string.
void AnsiChar(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char text[2] = {static_cast<char>(Arg_GetInt32(args, 0) & 0xFF), '\0'};
    RValue_SetString(result, text);
}

// The code point of the first character of the argument's text (a number is read as its text); 0
// for the empty text.
void Ord(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* text = Arg_GetString(args, 0);
    RValue_SetReal(result, CodePoint_FromUtf8(&text));
}

} // namespace mathfn
