// What running byte code relies on beyond its instructions: the check of its built-in calls against
// the registry, and the statics of the running code standing in for a missing prototype.
#include "script/interpreter_world.h"
#include "runtime/values/ref_array.h"
#include "script/builtins/internal_functions.h"
#include "script/script_install.h"
#include "script/vm/vm_frame.h"
#include "support/next_refusal.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using testvalues::ErrorOf;

int g_TwoCalls = 0;

void TakesTwo(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    ++g_TwoCalls;
    result->kind = RVK_NUMBER;
    result->val = args[0].val + args[1].val;
}

class RunningCode : public vmtest::InterpreterWorld {};

TEST_F(RunningCode, ABuiltinCallWithFewerArgumentsThanItTakesIsRefused) {
    Function_Add("takes_two", TakesTwo, 2);
    g_TwoCalls = 0;
    Load({{"push.d 4\n conv.d.v\n push.d 3\n conv.d.v\n call takes_two 2\n ret.v\n"}});
    EXPECT_EQ(Run(0).get()->val, 7);
    Load({{"push.d 1\n conv.d.v\n push.d 2\n conv.d.v\n push.d 3\n conv.d.v\n call takes_two 3\n ret.v\n"}});
    EXPECT_EQ(Run(0).get()->val, 5) << "more than it takes is allowed";
    Load({{"push.d 1\n conv.d.v\n call takes_two 1\n ret.v\n"}});
    const std::string error = ErrorOf([&] { Run(0); });
    EXPECT_NE(error.find("Byte code of code0 refused: a call of takes_two with 1 arguments where it takes 2"),
              std::string::npos)
        << error;
    EXPECT_EQ(g_TwoCalls, 2) << "the refused code runs nothing";
}

// The built-ins behind array literals and constructors are registered taking none and are passed the
// values of the literal or the constructor's arguments.
TEST_F(RunningCode, ArrayLiteralsPassTheirValuesToABuiltinThatTakesNone) {
    Object_RegisterInternalFunctions();
    const testvalues::Held array =
        RunSource("push.d 2\n conv.d.v\n push.d 1\n conv.d.v\n call @@NewKVLArray@@ 2\n ret.v\n");
    ASSERT_EQ(array->kind & RVK_MASK, static_cast<uint32_t>(RVK_ARRAY));
    EXPECT_EQ(array->arr->length, 2);
}

TEST_F(RunningCode, AMemberThatAnObjectWithoutPrototypeLacksIsReadFromTheCodeStatics) {
    Script_Install();
    ASSERT_EQ(global->prototype, nullptr);
    EXPECT_EQ(RunSource("push.i 5\n pop.v.i static.100001\n push.v self.100001\n ret.v\n").get()->val, 5);
}

// A run whose first request is refused, the refusal raised as a game raises it, leaves no invocation
// current: the run after it starts from none, and answers whole.
TEST_F(RunningCode, ARunRefusedItsMemoryLeavesNoInvocationCurrent) {
    Load({{"push.d 4\n conv.d.v\n ret.v\n"}});
    {
        const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised);
        try {
            (void)Run(0);
        } catch (const std::bad_alloc&) {
        } catch (const QXKVLException&) {
        }
    }
    EXPECT_EQ(g_pCurrentExecContext, nullptr);
    EXPECT_EQ(Run(0).get()->val, 4);
}

} // namespace
