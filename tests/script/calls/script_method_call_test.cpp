#include "script/calls/script_method_call.h"

#include <gtest/gtest.h>
#include <vector>

#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/state/profiler_section.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "support/byte_code_scripts.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

std::vector<uint32_t> g_seenKinds;

void RecordArguments(QXObjectBase*, QXObjectBase*, RValue* result, int32_t argc, RValue** args) {
    g_seenKinds.clear();
    for (int32_t i = 0; i < argc; ++i)
        g_seenKinds.push_back(RValue_GetKind(args[i]));
    *result = Real(argc);
}

TEST(ScriptMethodCall, CompiledScriptFunctionsArePaddedToTheirLength) {
    Script_SetRecordCall(Script_CallRecordMethod);
    GameFunctionEntry entry{};
    entry.name = "kvl_Script_padded";
    entry.script = RecordArguments;
    CScript script;
    script.compiledEntry = &entry;
    auto* method = new CScriptRef();
    method->script = &script;
    method->AddInt("length", 3, 0);

    RValue one[] = {Real(1)};
    Held result;
    EXPECT_EQ(Script_CallFunctionObject(nullptr, nullptr, result.get(), method, 1, one), 0);
    EXPECT_EQ(g_seenKinds, (std::vector<uint32_t>{RVK_NUMBER, RVK_UNDEFINED, RVK_UNDEFINED}));
    RValue five[] = {Real(1), Real(2), Real(3), Real(4), Real(5)};
    Script_CallFunctionObject(nullptr, nullptr, result.get(), method, 5, five);
    EXPECT_EQ(g_seenKinds.size(), 5u) << "more arguments than declared all arrive";
    method->script = nullptr;
    Script_SetRecordCall(nullptr);
}

} // namespace

// The declared length is read by the name's id in the tables of the current run, which a run in the same
// process after a relaunch makes again with other ids.
TEST(ScriptMethodCall, TheLengthIsFoundAfterTheNameTablesAreMadeAgain) {
    for (const char* before : {"", "somethingElse"}) {
        Code_Variable_FreeTables();
        Code_Variable_InitTables(0, 0);
        if (*before != '\0') {
            EXPECT_GE(Code_Variable_FindOrAdd(before), 0);
        }
        auto* method = new CScriptRef();
        method->AddInt("length", 3, 0);
        EXPECT_EQ(Script_FunctionLength(method), 3) << before;
        delete method;
    }
    Code_Variable_FreeTables();
}

namespace {

RValue g_paddingStore{};

// Stores g_paddingStore into its last argument.
void StoreIntoLast(QXObjectBase*, QXObjectBase*, RValue*, int32_t argc, RValue** args) {
    RValue_Copy(args[argc - 1], &g_paddingStore);
}

std::vector<std::pair<int32_t, int32_t>> g_sections;

// A compiled script that stores a counted value into an argument it was padded with: the call
// releases it again. The run is a profiler section of the script's code index.
TEST(ScriptMethodCall, ACompiledScriptsPaddingIsReleasedAndTheRunIsASection) {
    Script_SetRecordCall(Script_CallRecordMethod);
    GameFunctionEntry entry{};
    entry.name = "kvl_Script_store";
    entry.script = StoreIntoLast;
    CScript script;
    script.compiledEntry = &entry;
    script.codeIndex = 7;
    auto* method = new CScriptRef();
    method->script = &script;
    method->AddInt("length", 2, 0);
    Held text = Held::Text("kept once");
    g_paddingStore = *text.get();
    Profiler_SetSectionHooks({[](int32_t kind, int32_t id) { g_sections.emplace_back(kind, id); }, [] {}});
    g_ProfilerActive = true;

    RValue one[] = {Real(1)};
    Held result;
    Script_CallFunctionObject(nullptr, nullptr, result.get(), method, 1, one);
    g_ProfilerActive = false;
    Profiler_SetSectionHooks({nullptr, nullptr});
    EXPECT_EQ(text.get()->str->refCount, 1) << "the padded argument was released";
    EXPECT_EQ(g_sections, (std::vector<std::pair<int32_t, int32_t>>{{PROFILER_CODE, 7}}));
    method->script = nullptr;
    Script_SetRecordCall(nullptr);
}

} // namespace

namespace {

// A script on byte code runs with a locals object of its own: disposed after the call, left to the
// collector when the code's flags keep its locals, not made when they ask for none.
TEST(ScriptMethodCall, AByteCodeScriptsLocalsAreDisposedUnlessItsCodeKeepsThem) {
    Script_SetRecordCall(Script_CallRecordMethod);
    ByteCodeScripts scripts({"push.i 1\n conv.i.v\n ret.v\n"});
    ASSERT_TRUE(scripts.Loaded());
    CScript* script = Script_GetByIndex(0);
    auto* method = new CScriptRef();
    method->script = script;
    const struct {
        uint32_t flags;
        int32_t kept;
    } rows[] = {{0, 0}, {1, 1}, {CCode::FLAG_KEEP_LOCALS, 1}, {CCode::FLAG_NO_LOCALS, 0}};
    for (const auto& row : rows) {
        script->code->flags = row.flags;
        const int32_t live = GC_GetLiveCount();
        Held result;
        Script_CallFunctionObject(nullptr, nullptr, result.get(), method, 0, nullptr);
        EXPECT_EQ(TextOf(*result.get()), "1");
        EXPECT_EQ(GC_GetLiveCount() - live, row.kept) << row.flags;
    }
    method->script = nullptr;
    Script_SetRecordCall(nullptr);
}

} // namespace

namespace {

void MethodCallBoom(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Code_RaiseErrorText("boom");
}

// A byte-code script that replaces its argument and then raises an error that nothing catches still
// hands the new value back: the caller's argument is not left holding the string the script's store
// released (which releasing it again would free twice).
TEST(ScriptMethodCall, AnUncaughtErrorStillHandsBackTheArgumentsAByteCodeScriptReplaced) {
    if (Function_FindBuiltin("test_method_call_boom") < 0) Function_Add("test_method_call_boom", MethodCallBoom, 0);
    Script_SetRecordCall(Script_CallRecordMethod);
    ByteCodeScripts scripts(
        {"push.i 7\n conv.i.v\n pop.v.v arg.0\n call test_method_call_boom 0\n popz.v\n push.i 0\n conv.i.v\n ret.v\n"});
    ASSERT_TRUE(scripts.Loaded());
    auto* method = new CScriptRef();
    method->script = Script_GetByIndex(0);
    Held argument = Held::Text("replaced");
    Held result;
    EXPECT_EQ(ErrorOf([&] { Script_CallFunctionObject(nullptr, nullptr, result.get(), method, 1, argument.get()); }),
              "boom");
    EXPECT_NE(RValue_GetKind(argument.get()), RVK_STRING);
    EXPECT_EQ(RValue_ToReal(argument.get()), 7);
    method->script = nullptr;
    Script_SetRecordCall(nullptr);
}

} // namespace
