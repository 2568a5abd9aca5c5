#include "runtime/conversions/arg_settle.h"

#include <string>

#include "runtime/semantics/js_number.h"
#include "runtime/semantics/value_text.h"

namespace {

// Only these kinds run script code when read: a struct as a number, a struct or an array as a text.
bool NeedsSettling(const RValue* value, bool text) {
    const uint32_t kind = RValue_GetKind(value);
    return kind == RVK_OBJECT || (text && kind == RVK_ARRAY);
}

// The number the getters read from a struct: its conversion, or 0 when that failed (the getters then
// answer 0 without a report).
RValue SettledNumber(const RValue* value) {
    RValue number{};
    number.kind = RVK_UNSET;
    if (JS_ToNumber(&number, value, false) != JS_DONE) RValue_SetReal(&number, 0);
    return number;
}

} // namespace

SettledArgs::Copy::~Copy() {
    for (size_t i = 0; i < values.size() && i < 32; ++i)
        if ((texts >> i) & 1u) RValue_FreeAndSetUndefined(&values[i]);
}

SettledArgs::SettledArgs(int32_t argc, RValue* args, ArgShape shape) : m_args(args) {
    const uint32_t read = shape.numbers | shape.texts;
    for (int32_t i = 0; i < argc && i < 32; ++i) {
        const uint32_t bit = 1u << i;
        if ((read & bit) == 0) continue;
        const bool text = (shape.texts & bit) != 0;
        if (!NeedsSettling(&args[i], text)) continue;
        if (m_copy.values.empty()) {
            m_copy.values.assign(args, args + argc);
            m_args = m_copy.values.data();
        }
        if (!text) {
            m_copy.values[static_cast<size_t>(i)] = SettledNumber(&args[i]);
            continue;
        }
        const std::string printed = RValue_ToStdString(&args[i]);
        RValue& settled = m_copy.values[static_cast<size_t>(i)];
        settled.kind = RVK_UNDEFINED;
        m_copy.texts |= bit;
        RValue_SetString(&settled, printed.c_str());
    }
}
