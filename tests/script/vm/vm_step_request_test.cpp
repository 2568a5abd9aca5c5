// The debugger's step request: where the interpreter breaks after a step into, over or out, by the
// running code record and the depth of the context chain against the start's.
#include "script/vm/vm_debugger.h"
#include "script/vm/vm_frame.h"

#include <gtest/gtest.h>

namespace {

int g_StepBreaks = 0;

// One running code record; its depth sum over the chain is depth + 1.
VMExecContext StepContext(const char* name, int32_t depth) {
    VMExecContext context{};
    context.name = name;
    context.sourceText = "";
    context.depth = depth;
    return context;
}

} // namespace

TEST(VMStepRequest, StepOutBreaksInAnotherRecordNoDeeperThanTheStart) {
    static const char* const kStart = "start";
    static const char* const kOther = "other";
    struct Row {
        int32_t mode;
        const char* name;
        int32_t depth; // the start runs at depth 1
        bool breaks;
    };
    const Row rows[] = {
        {2, kOther, 2, false}, // out: a function the start's code calls
        {2, kStart, 0, false}, // out: the same record
        {2, kOther, 1, true},  // out: another record at the start's depth
        {2, kOther, 0, true},  // out: the caller
        {1, kOther, 2, false}, // over: deeper
        {1, kOther, 1, true},  // over: no deeper
        {0, kOther, 2, true},  // into: anywhere else
    };
    VMDebuggerHooks hooks{};
    hooks.isConnected = [] { return true; };
    hooks.runPausedLoop = [] { ++g_StepBreaks; };
    VM_SetDebuggerHooks(hooks);
    VMExecContext* const previous = g_pCurrentExecContext;
    for (const Row& row : rows) {
        VMExecContext start = StepContext(kStart, 1);
        g_pCurrentExecContext = &start;
        VM_SetStepRequest(row.mode);
        VMExecContext at = StepContext(row.name, row.depth);
        g_pCurrentExecContext = &at;
        g_StepBreaks = 0;
        VM_ServeDebugger(&at);
        EXPECT_EQ(g_StepBreaks, row.breaks ? 1 : 0) << row.mode << " " << row.name << " " << row.depth;
        EXPECT_EQ(g_VMDebugState.stepMode, row.breaks ? -1 : row.mode);
    }
    g_pCurrentExecContext = previous;
    VM_SetStepRequest(-1);
    VM_SetDebuggerHooks({});
}
