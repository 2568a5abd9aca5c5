// A built-in reached other than by a call word checked at load: a callee value naming it, a method over
// it, call 499999 with its id, a compiled call of its method and a callback through the function-object
// call. Each is given fewer arguments than the built-in takes (in blocks of exactly that many values
// where the path takes a block): the built-in raises its wrong-number error and is never called.
#include "script/interpreter_world.h"

#include "builtins/types/type_builtins.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/vm/compiled_calls.h"
#include "support/builtin_by_name.h"

#include <functional>
#include <memory>
#include <string>

using namespace testvalues;

namespace {

int g_fourCalls = 0;

// Takes four numbers and answers their sum.
void TakesFour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    ++g_fourCalls;
    double sum = 0;
    for (int32_t i = 0; i < 4; ++i)
        sum += RValue_ToReal(&args[i]);
    RValue_SetReal(result, sum);
}

class ShortBuiltinCalls : public vmtest::InterpreterWorld {
  public:
    void SetUp() override {
        InterpreterWorld::SetUp();
        Function_Add("test_four", TakesFour, 4);
        Type_AddFunctions();
        four = Function_FindBuiltin("test_four");
        RValue args[2] = {Make(RVK_UNDEFINED), Real(four)};
        BuiltinByName("method")(method.get(), nullptr, nullptr, 2, args);
        gctest::StoreValue(global, 100012, *method.get());
        gctest::StoreValue(global, 100013, gctest::ObjectValue(global)); // the calls' target
        g_fourCalls = 0;
    }
    void TearDown() override {
        Function_FreeTable();
        InterpreterWorld::TearDown();
    }

    using vmtest::InterpreterWorld::global;
    using vmtest::InterpreterWorld::RunSource;

    // count numbers pushed as arguments: 1, 2, ...
    static std::string Pushes(int32_t count) {
        std::string source;
        for (int32_t i = 0; i < count; ++i)
            source += "push.i " + std::to_string(i + 1) + "\n conv.i.v\n";
        return source;
    }
    // A call of a value with self as the target.
    Held CallValue(const std::string& callee, int32_t count) {
        return RunSource(Pushes(count) + "push.v global.100013\n" + callee + "\n call.v " +
                         std::to_string(count) + "\n ret.v\n");
    }

    int32_t four = -1;
    Held method;
};

struct ShortCallPath {
    const char* name;
    std::function<Held(ShortBuiltinCalls&, int32_t count)> call;
};

TEST_F(ShortBuiltinCalls, EveryPathRefusesABuiltinFewerArgumentsThanItTakes) {
    const ShortCallPath paths[] = {
        {"call.v of a number naming it",
         [](ShortBuiltinCalls& w, int32_t count) {
             return w.CallValue("push.i " + std::to_string(w.four) + "\n conv.i.v", count);
         }},
        {"call.v of its method",
         [](ShortBuiltinCalls& w, int32_t count) { return w.CallValue("push.v global.100012", count); }},
        {"call 499999 with its id",
         [](ShortBuiltinCalls& w, int32_t count) {
             return w.RunSource(Pushes(count) + "push.i " + std::to_string(w.four) +
                                "\n conv.i.v\n call 499999 " + std::to_string(count + 1) + "\n ret.v\n");
         }},
        {"VM_CallMethodValue of its method",
         [](ShortBuiltinCalls& w, int32_t count) {
             std::unique_ptr<RValue[]> values(new RValue[count]);
             std::unique_ptr<RValue*[]> pointers(new RValue*[count]);
             for (int32_t i = 0; i < count; ++i)
                 values[i] = Real(i + 1), pointers[i] = &values[i];
             Held result;
             VM_CallMethodValue(w.global, w.global, result.get(), count, w.method.get(), pointers.get());
             return result;
         }},
        {"Script_CallFunctionObject of its method (a callback)",
         [](ShortBuiltinCalls& w, int32_t count) {
             std::unique_ptr<RValue[]> values(new RValue[count]);
             for (int32_t i = 0; i < count; ++i)
                 values[i] = Real(i + 1);
             Held result;
             Script_CallFunctionObject(w.global, w.global, result.get(),
                                       static_cast<CScriptRef*>(w.method->obj), count, values.get());
             return result;
         }},
    };
    for (const ShortCallPath& path : paths) {
        SCOPED_TRACE(path.name);
        for (const int32_t count : {0, 2, 3}) {
            SCOPED_TRACE(count);
            EXPECT_EQ(ErrorOf([&] { path.call(*this, count); }), "test_four() - wrong number of arguments");
            MutedErrors muted;
            EXPECT_EQ(RValue_GetKind(path.call(*this, count).get()), RVK_UNDEFINED);
        }
        EXPECT_EQ(g_fourCalls, 0);
        EXPECT_EQ(path.call(*this, 4).get()->val, 10) << "four arguments reach it";
        EXPECT_EQ(g_fourCalls, 1);
        g_fourCalls = 0;
    }
}

} // namespace
