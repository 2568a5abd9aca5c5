// Calls of the script library's built-ins as compiled code makes them (the built-in's name current
// for its messages), arrays from numbers, and a native function object that records its calls.
#pragma once

#include "builtins/math/math_builtins.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/ref_array.h"
#include "support/builtin_by_name.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace libtest {

using testvalues::Held;

inline void RegisterLibrary() {
    if (Function_FindBuiltin("array_create") < 0) Function_Math_Init();
}

// Calls the built-in with its name current, as the built-in callers do; the result is the caller's.
inline Held Call(const char* name, std::vector<RValue> args = {}, QXObjectBase* self = nullptr) {
    Held result;
    BuiltinFunction* record = nullptr;
    EXPECT_TRUE(Function_GetById(Function_FindBuiltin(name), &record, nullptr, nullptr)) << name;
    if (record == nullptr) return result;
    const char* saved = g_pCurrentBuiltinName;
    g_pCurrentBuiltinName = record->name;
    struct Restore {
        const char* saved;
        ~Restore() { g_pCurrentBuiltinName = saved; }
    } restore{saved};
    record->function(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
    return result;
}

// The message that the call raises, "" when none.
inline std::string ErrorOfCall(const char* name, std::vector<RValue> args = {}) {
    return testvalues::ErrorOf([&] { Call(name, std::move(args)); });
}

using testvalues::Numbers;

// The text form ("[ 1,2,3 ]").
inline std::string Text(const RValue* value) {
    return testvalues::TextOf(*value);
}
inline std::string Text(const Held& value) {
    return testvalues::TextOf(*value.get());
}

// A function object over a native body that records every call as the text of its arguments
// joined by ",", then runs the body (when set) to give the answer.
class Recorder {
  public:
    using Body = std::function<void(RValue* result, int32_t argc, RValue* args)>;
    explicit Recorder(Body body = nullptr) {
        s_current = this;
        m_body = std::move(body);
        RValue value{};
        value.obj = Script_NewFunctionObject(Entry, 2, false);
        value.kind = RVK_OBJECT;
        m_value = value;
    }
    ~Recorder() { s_current = nullptr; }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    RValue Value() const { return m_value; }
    std::vector<std::string> calls;

  private:
    static void Entry(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
        Recorder* recorder = s_current;
        std::string line;
        for (int32_t i = 0; i < argc; ++i)
            line += (i > 0 ? "," : "") + testvalues::TextOf(args[i]);
        recorder->calls.push_back(line);
        if (recorder->m_body) recorder->m_body(result, argc, args);
    }
    static inline Recorder* s_current = nullptr;
    Body m_body;
    RValue m_value{};
};

} // namespace libtest
