#include "script/calls/script_method_call.h"

#include <gtest/gtest.h>
#include <vector>

#include "runtime/registries/code_variable.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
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
        if (*before != '\0') Code_Variable_FindOrAdd(before);
        auto* method = new CScriptRef();
        method->AddInt("length", 3, 0);
        EXPECT_EQ(Script_FunctionLength(method), 3) << before;
        delete method;
    }
    Code_Variable_FreeTables();
}
