// string_foreach: a callback per character of a range of a text.
#include "base/text/utf8.h"
#include "builtins/arrays/array_support.h"
#include "builtins/strings/string_functions.h"
#include "builtins/strings/string_text.h"

#include <vector>

#include "runtime/conversions/arg_access.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_call.h"
#include "script/calls/callable_args.h"

namespace stringfn {

// (text, function, [position], [length]): each call receives the character as a text and its 1-based
// position. A backward range remembers the character starts up to its start and steps back by them.
void Foreach(RValue*, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    if (argc < 2) return;
    const std::string text = Arg_GetString(args, 0);
    const RValue* function = Arg_GetCallable(args, 1, self, other);
    if (function == nullptr) return;
    const int32_t n = UTF8_Length(text.c_str());
    double offset = 0;
    if (argc > 2) {
        const double position = Arg_GetReal(args, 2);
        offset = position > 0 ? position - 1 : position;
    }
    const double length = argc > 3 ? Arg_GetReal(args, 3) : n;
    const arrays::Range range = arrays::MakeRange(n, offset, length);
    if (range.count == 0) return;
    std::vector<const char*> starts;
    const char* p = text.c_str();
    const int32_t last = range.step > 0 ? range.start + range.count - 1 : range.start;
    for (int32_t i = 0; i <= last && *p != '\0'; ++i) {
        starts.push_back(p);
        p = strtext::Next(p);
    }
    for (int32_t k = 0; k < range.count && !JS_IsUnwinding(); ++k) {
        const int32_t index = range.At(k);
        if (index < 0 || index >= static_cast<int32_t>(starts.size())) continue;
        arrays::CallArguments call(2);
        arrays::HeldValue answer;
        RValue_SetString(&call.values[0], std::string(starts[index], strtext::Next(starts[index])).c_str());
        RValue_SetReal(&call.values[1], index + 1);
        Script_CallMethodSelfOther(self, other, &answer.value, function, call.count, call.values);
    }
}

} // namespace stringfn
