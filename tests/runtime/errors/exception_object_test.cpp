#include "runtime/errors/kvl_exception.h"

#include "base/memory/memory_manager.h"
#include "instance/instances/event_dispatch.h"
#include "runner/run/install_order.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ExceptionObject : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        Code_Variable_InitTables(0, 0);
    }
    void TearDown() override {
        // The runner's report, installed by a test here, would show later tests' errors instead of
        // throwing them with their bare message.
        Code_SetErrorReporter(nullptr);
        Code_Variable_FreeTables();
        World::TearDown();
    }

    static std::string Text(QXObjectBase* object, const char* name) {
        const RValue* value = object->FindVariable(name);
        return value != nullptr ? RValue_StringOrEmpty(value) : "<missing>";
    }
    static std::vector<std::string> Lines(QXObjectBase* object) {
        std::vector<std::string> lines;
        const RValue* value = object->FindVariable("stacktrace");
        if (value == nullptr || RValue_GetKind(value) != RVK_ARRAY) return lines;
        for (int32_t i = 0; i < value->arr->length; ++i)
            lines.push_back(RValue_StringOrEmpty(&value->arr->items[i]));
        return lines;
    }
};

// Three compiled functions calling each other; the innermost fails on its line 12.
QXObjectBase* const kOuterSelf = reinterpret_cast<QXObjectBase*>(0x1000);
QXObjectBase* const kInnerSelf = reinterpret_cast<QXObjectBase*>(0x2000);

void Innermost() {
    StackFrameScope scope("kvl_Script_scr_fail", kInnerSelf);
    scope.SetLine(12);
    Code_RaiseError("bad value %d", 7);
}
void Middle() {
    StackFrameScope scope("kvl_Script_scr_middle", kInnerSelf);
    scope.frame.line = -1;
    Innermost();
}
void Outer() {
    StackFrameScope scope("kvl_Object_obj_RAM_Step_0", kOuterSelf);
    scope.SetLine(3);
    Middle();
}

TEST_F(ExceptionObject, RunTimeErrorInNestedCompiledCallsCarriesTheStackTrace) {
    Runner_InstallHooks(); // the runner's report makes the exception object
    QXObjectBase* const callerSelf = g_pCurrentSelf;
    RValue caught{};
    const EventDispatchState savedEvent = g_CurrentEvent;
    g_CurrentEvent = {-1, 3, 0}; // a Step event of an object the table does not hold
    try {
        Outer();
        FAIL() << "no exception";
    } catch (const QXKVLException& exception) {
        caught = exception.Value();
        gctest::Store(global, 1, caught.obj); // keeps it while the test reads it
    }
    g_CurrentEvent = savedEvent;
    EXPECT_EQ(g_pStackTraceHead, nullptr) << "every frame was popped on the way out";
    EXPECT_EQ(g_pCurrentSelf, callerSelf) << "and every self restored";

    ASSERT_EQ(RValue_GetKind(&caught), RVK_OBJECT);
    QXObjectBase* object = caught.obj;
    EXPECT_STREQ(object->className, "QXKVLException");
    ASSERT_NE(object->prototype, nullptr);
    EXPECT_STREQ(object->prototype->className, "[[QXKVLException]]");
    EXPECT_EQ(Text(object, "message"), "bad value 7");
    EXPECT_EQ(Text(object, "script"), "kvl_Script_scr_fail");
    EXPECT_EQ(Text(object, "longMessage"),
              "ERROR in\naction number 1\nof  Step Event0\nfor object <undefined>:\n\n\nbad value 7\n"
              "at kvl_Script_scr_fail\n");
    const RValue* line = object->FindVariable("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(RValue_GetKind(line), RVK_NUMBER);
    EXPECT_EQ(line->val, 12);
    EXPECT_EQ(Lines(object),
              (std::vector<std::string>{"kvl_Script_scr_fail (line 12)", "kvl_Script_scr_middle",
                                        "kvl_Object_obj_RAM_Step_0 (line 3)"}));
}

TEST_F(ExceptionObject, WithoutStackLinesTheArrayIsEmptyAndTheLineANumber) {
    RValue result{};
    result.kind = RVK_UNDEFINED;
    VM_CreateExceptionObject(&result, "m", "long", "scr", 0, nullptr, 0);
    gctest::Store(global, 1, result.obj);
    EXPECT_TRUE(Lines(result.obj).empty());
    ASSERT_NE(result.obj->FindVariable("stacktrace"), nullptr);
    EXPECT_EQ(RValue_GetKind(result.obj->FindVariable("stacktrace")), RVK_ARRAY);
    EXPECT_EQ(RValue_GetKind(result.obj->FindVariable("line")), RVK_NUMBER);

    // Given texts are taken over: freed and their entries cleared.
    char* lines[2] = {VM_StrDup("a"), VM_StrDup("b")};
    VM_CreateExceptionObject(&result, "m", "long", "scr", 4, lines, 2);
    gctest::Store(global, 1, result.obj);
    EXPECT_EQ(lines[0], nullptr);
    EXPECT_EQ(lines[1], nullptr);
    EXPECT_EQ(Lines(result.obj), (std::vector<std::string>{"a", "b"}));
}

// An exception object that memory is refused for part way leaves nothing behind: the stack-trace texts
// it was given are freed all the same, and the collector's owner stack is as it was.
TEST_F(ExceptionObject, AnObjectRefusedMemoryStillTakesOverItsStackLines) {
    char* lines[3] = {};
    const auto give = [&] {
        for (char*& line : lines)
            line = VM_StrDup("kvl_Script_scr (line 1)");
    };
    give();
    QXObjectBase* const owner = GC_GetCurrentOwner();
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
            [&] {
                RValue result{};
                result.kind = RVK_UNDEFINED;
                VM_CreateExceptionObject(&result, "m", "long", "scr", 1, lines, 3);
            },
            [&](bool) {
                for (char* line : lines)
                    EXPECT_EQ(line, nullptr);
                EXPECT_EQ(GC_GetCurrentOwner(), owner);
                give();
            },
            answer));
    }
    for (char* line : lines)
        MemoryManager_Free(line);
}

// A report that memory is refused for part way keeps nothing: its call-stack lines and their table are
// freed however it ends (a block lost there shows in the sanitizer build's leak check at exit), and the
// frames and the owner stack are as they were.
TEST_F(ExceptionObject, AReportRefusedMemoryKeepsNothing) {
    Runner_InstallHooks();
    const EventDispatchState savedEvent = g_CurrentEvent;
    g_CurrentEvent = {-1, 3, 0};
    QXObjectBase* const owner = GC_GetCurrentOwner();
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
            [] {
                try {
                    Outer();
                } catch (const QXKVLException&) {
                }
            },
            [&](bool) {
                EXPECT_EQ(g_pStackTraceHead, nullptr);
                EXPECT_EQ(GC_GetCurrentOwner(), owner);
            },
            answer));
    }
    g_CurrentEvent = savedEvent;
}

} // namespace
