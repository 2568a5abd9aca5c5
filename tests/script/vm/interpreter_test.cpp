// The interpreter end to end: code written with the assembler, loaded from a CODE chunk and run.
#include "script/interpreter_world.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runner/run/install_order.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_ref.h"
#include "script/builtins/internal_functions.h"
#include "script/builtins/vm_callstack.h"
#include "script/code/script_table.h"
#include "script/code/vm_listing.h"
#include "script/code/vm_source_lines.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_debugger.h"
#include "script/vm/vm_frame.h"
#include "script/vm/vm_stack_pool.h"
#include "support/fake_with_collector.h"
#include "support/heap_countdown.h"
#include "support/section_recorder.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <new>

using namespace testvalues;
using vmtest::InterpreterWorld;

namespace {

// Gathers what is printed through it into one string, so that a test can search a whole listing
// after it has been written in pieces.
class TextConsole : public tagIConsole {
  public:
    bool IsAvailable() const override { return true; }
    void Output(const char* format, ...) override {
        // vsnprintf cuts a single piece off at 1023 characters and its terminator. The limit is
        // per call, so output as a whole may grow longer.
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        output += text;
    }
    std::string output;
};

// Written by test_stack_size while byte code runs and read by the recursion test after the run,
// when the execution context is gone.
int32_t g_stackSizeSeen = 0;
// The self of each test_visit call, in call order. It outlives a run, so a test clears it before
// the run it wants to look at.
std::vector<QXObjectBase*> g_visits;

// Reads the number field without looking at the argument's kind, so byte code must hand it a
// number. The tests convert an integer with conv.i.v before the call.
void Twice(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    *result = Real(args[0].val * 2);
}
void StackSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // Reads the context of the running invocation, so this built-in works only when called from
    // byte code; between runs the pointer is null.
    g_stackSizeSeen = g_pCurrentExecContext->stackSize;
    *result = Real(0);
}
void Boom(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Code_RaiseErrorText("boom");
}
// Fails as a built-in fails when memory runs out, and leaves the heap refusing every request after.
void BoomWithoutMemory(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The countdown stays in force after the throw. The test that calls this has to lift it with
    // -1 before it goes on.
    MemoryManager_SetThreadHeapCountdown(0);
    throw std::bad_alloc();
}
void Visit(RValue*, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    // The with tests call this from the loop body, where self is the object being visited. The
    // result is left untouched and the byte code drops it with popz.v.
    g_visits.push_back(self);
}

class Interpreter : public InterpreterWorld {
  protected:
    // The built-ins are registered before a test assembles anything, because the sources call them
    // by name, as in "call test_twice 1".
    void SetUp() override {
        InterpreterWorld::SetUp();
        Function_Add("test_twice", Twice, 1);
        Function_Add("test_stack_size", StackSize, 0);
        Function_Add("test_boom", Boom, 0);
        Function_Add("test_visit", Visit, 0);
        Function_Add("test_boom_without_memory", BoomWithoutMemory, 0);
        Object_RegisterInternalFunctions();
    }
    // Undoes the set-up in reverse order, with the base fixture last. Hooks set by a breakpoint
    // test are emptied too, so that the next test starts with no debugger connected.
    void TearDown() override {
        // The scripts only borrow their code records, which codes owns. The pointers are cleared
        // first, so that destroying a script cannot reach its record.
        for (auto& script : scripts)
            script->code = nullptr;
        scripts.clear();
        VM_SetInstanceHooks({});
        VM_SetDebuggerHooks({});
        // Runs after the hooks are emptied, the same order in which BreakOnTheFirstWord sets its
        // hooks and then initialises.
        VM_Init();
        Function_FreeTable();
        InterpreterWorld::TearDown();
    }

    // A method value over code record n, kept in global slot id.
    void MethodInGlobal(size_t n, int32_t id) {
        // Record n must already be loaded, and after another Load the method has to be made again.
        // A second call with the same id replaces the method in the slot, which lets one caller
        // record be run against several callees.
        auto script = std::make_unique<CScript>();
        script->code = codes[n].get();
        RValue method = Make(RVK_UNDEFINED);
        VM_CreateScriptRef(&method);
        // The method holds a plain pointer to the script and does not keep it alive; the scripts
        // list does that.
        static_cast<CScriptRef*>(method.obj)->script = script.get();
        gctest::StoreValue(global, id, method);
        // Moving the unique_ptr leaves the script at its address, so the pointer stored in the
        // method stays valid.
        scripts.push_back(std::move(script));
    }

    // Owns the scripts behind the method values until TearDown, including those whose method has
    // since been replaced in its slot.
    std::vector<std::unique_ptr<CScript>> scripts;
};

TEST_F(Interpreter, RoundTripRunsTheCodeAndListsIt) {
    // A built-in takes its arguments as values, hence the conversion from integer before the call:
    // 20 becomes a value, is doubled and comes back as 40.
    Held result = RunSource("push.i 20\n conv.i.v\n call test_twice 1\n ret.v\n");
    EXPECT_EQ(RValue_GetKind(result.get()), RVK_NUMBER);
    EXPECT_EQ(result.get()->val, 40);

    // This code is listed and not run. The branch to the instruction right after it is there so
    // that the listing contains a jump.
    Load({{"push.s 0\n conv.s.v\n call test_twice 1\n push.i 7\n popz.i\n b end\n end:\n ret.v\n"}});
    TextConsole listing;
    VM_ListCode(codes[0]->byteCode, &listing);
    EXPECT_NE(listing.output.find("push.s"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("\"hello\""), std::string::npos);
    EXPECT_NE(listing.output.find("test_twice"), std::string::npos);
    EXPECT_NE(listing.output.find("push.i"), std::string::npos);
    EXPECT_NE(listing.output.find("conv.s.v"), std::string::npos);
    EXPECT_NE(listing.output.find("b "), std::string::npos);

    // Local references are listed under the names of the code's own locals; an instance id whose
    // immediate reads as the local scope (99993 - 100000) is no local. push.i shows its type.
    Load({{"push.i 1\n conv.i.v\n pop.v.v local.1\n push.l.v local.0\n push.v inst.99993.1\n ret.v\n"}},
         {{"code0", {"count", "total"}}});
    // A fresh console, so that the names searched for below cannot come from the first listing.
    TextConsole named;
    VM_ListCode(codes[0]->byteCode, &named, codes[0]->name);
    EXPECT_NE(named.output.find("$total$"), std::string::npos) << named.output;
    EXPECT_NE(named.output.find("$count$"), std::string::npos) << named.output;
    EXPECT_NE(named.output.find("$<unknown built-in variable>$"), std::string::npos) << named.output;
    EXPECT_NE(named.output.find("push.i.i"), std::string::npos) << named.output;
}

TEST_F(Interpreter, ArgumentsArePaddedToTheDeclaredCount) {
    // The third field is the declared argument count. The last record shows the order a call.v
    // expects on the stack: the arguments, then the instance (here -1), then the method itself.
    Load({{"push.v arg.2\n ret.v\n", 4, 3},
          {"push.v arg.4\n ret.v\n", 4, 3},
          {"push.i 1\n conv.i.v\n push.i -1\n conv.i.v\n push.v global.100001\n call.v 1\n ret.v\n"}});
    // One argument is given where three are declared, so slots 1 and 2 are filled with undefined
    // and arg.2 reads the latter.
    Held padded = Run(0, {Real(1)});
    EXPECT_EQ(RValue_GetKind(padded.get()), RVK_UNDEFINED);
    // Record 2 pushes global.100001 as its callee, so the same padding is now checked for a call
    // made by byte code.
    MethodInGlobal(0, 100001);
    Held called = Run(2);
    EXPECT_EQ(RValue_GetKind(called.get()), RVK_UNDEFINED) << "a byte-code call is padded as well";
    // Five arguments against a declared count of three: the surplus is kept, and arg.4 reads the
    // fifth. Padding raises a short count and does not cut a long one.
    Held all = Run(1, {Real(1), Real(2), Real(3), Real(4), Real(5)});
    // Padding stops at the declared three, so slot 4 lies beyond even the padded arguments.
    Held beyond = Run(1, {Real(1)});
    EXPECT_EQ(RValue_GetKind(beyond.get()), RVK_UNDEFINED) << "a slot beyond the arguments reads undefined";
    EXPECT_EQ(all.get()->val, 5);
}

TEST_F(Interpreter, NestedCallsReturnZeroOffTheEndAndUndefinedOnExit) {
    // Record 0 returns whatever its callee gave, so the result shows how the callee ended: record
    // 1 runs off its end, record 2 leaves through exit.i.
    Load({{"push.i 1\n conv.i.v\n push.i -1\n conv.i.v\n push.v global.100001\n call.v 1\n ret.v\n"},
          {"push.i 5\n popz.i\n"},
          {"exit.i\n"}});
    MethodInGlobal(1, 100001);
    Held offTheEnd = Run(0);
    EXPECT_EQ(RValue_GetKind(offTheEnd.get()), RVK_NUMBER);
    EXPECT_EQ(offTheEnd.get()->val, 0);
    // Replaces the callee in the same slot; record 0 is run again unchanged.
    MethodInGlobal(2, 100001);
    Held exited = Run(0);
    EXPECT_EQ(RValue_GetKind(exited.get()), RVK_UNDEFINED);
}

// A byte-code call of a script is a profiler section of its code record, closed when the script
// returns, runs off its end or is left by an error.
TEST_F(Interpreter, ScriptCallsAreProfilerSectionsOfTheirCode) {
    Load({{"push.i 1\n conv.i.v\n push.i -1\n conv.i.v\n push.v global.100001\n call.v 1\n ret.v\n"},
          {"push.v arg.0\n ret.v\n"},
          {"push.i 5\n popz.i\n"},
          {"call test_boom 0\n ret.v\n"}});
    // A built-in's section carries its function number, which depends on the table, so the
    // expected text is put together at run time.
    const std::string boom = std::to_string(Function_FindBuiltin("test_boom"));
    // In the recorded text "+n" opens a section and "-" closes one. For callee 3 the built-in's
    // section opens inside the script's, and the error closes both, which gives the two dashes at
    // the end.
    const struct {
        size_t callee;
        std::string sections;
    } rows[] = {{1, "+1-"}, {2, "+2-"}, {3, "+3+" + boom + "--"}};
    SectionRecorder sections;
    for (const auto& row : rows) {
        MethodInGlobal(row.callee, 100001);
        // Only callee 3 raises. The error text is dropped, because the recorded sections are what
        // is compared.
        ErrorOf([&] { Run(0); });
        EXPECT_EQ(sections.Take(), row.sections) << "callee " << row.callee;
    }
}

TEST_F(Interpreter, DeepRecursionGrowsTheStackInSteps) {
    // Returns 0 for an argument of 0, and otherwise one more than its own result for the argument
    // less one. The bottom call records the stack size while the frames above it are still open.
    const char* recursive =
        "push.v arg.0\n push.i 0\n set.i.v gt\n bf bottom\n"
        "push.v arg.0\n push.i 1\n sub.i.v\n push.i -1\n conv.i.v\n push.v global.100001\n"
        "call.v 1\n push.i 1\n add.i.v\n ret.v\n"
        "bottom:\n call test_stack_size 0\n ret.v\n";
    Load({{recursive, 4, 1}});
    MethodInGlobal(0, 100001);
    // Arguments 400 down to 0 make 401 frames, and the 400 that are not the bottom add 1 each,
    // giving 400. A frame lost or resumed at the wrong place would change the sum.
    Held depth = Run(0, {Real(400)});
    EXPECT_EQ(depth.get()->val, 400) << "every frame returned through its caller";
    EXPECT_GT(g_stackSizeSeen, VM_STACK_INITIAL_SIZE);
    // Growth comes in whole steps of VM_STACK_GROWTH, so the size above the initial one must
    // divide evenly by it.
    EXPECT_EQ((g_stackSizeSeen - VM_STACK_INITIAL_SIZE) % VM_STACK_GROWTH, 0);
}

TEST_F(Interpreter, DispatchIsPreparedOnceAndSharedPerCodeAddress) {
    Load({{"push.i 3\n conv.i.v\n ret.v\n"}});
    // A second record for code 0. Running it must find the handlers prepared by the first record's
    // run, because they are kept per code address.
    CCode second(0);
    Run(0);
    VMHandler* prepared = codes[0]->byteCode->dispatch;
    ASSERT_NE(prepared, nullptr);
    VM_ExecCode(&second, global, global, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(second.byteCode->dispatch, prepared);
    // Running the first record again must keep the same pointer; a changed one would mean that the
    // code had been prepared anew.
    Run(0);
    EXPECT_EQ(codes[0]->byteCode->dispatch, prepared);
}

// A preparation refused at any of its requests, the refusal raised or answered null, keeps none of its
// blocks and registers nothing: the buffer stays unprepared, and the next run prepares it whole.
TEST_F(Interpreter, APreparationRefusedAtAnyRequestKeepsNoBlockAndRegistersNothing) {
    // The add and its store make a fused run, so that every block of a preparation is asked for.
    Load({{"push.d 1\n pop.v.d local.0\n push.v local.0\n push.i 1\n add.i.v\n pop.v.v local.0\n"
           "push.v local.0\n ret.v\n"}});
    VMBuffer* buffer = codes[0]->byteCode;
    // The registry is made by the first preparation and lives on.
    ASSERT_TRUE(buffer->PrepareDispatch(nullptr, "code0", 0));
    // Guards the premise of the test: without a fused run there would be one block fewer to
    // refuse.
    ASSERT_NE(buffer->fused, nullptr);
    // Back to the unprepared state, so that the count taken next is the registry without this
    // buffer.
    buffer->Unregister();
    const int32_t registered = VMBuffer_RegistryCount();
    // A refusal can reach the preparation in two ways, as a raised script error or as a null
    // answer, and both must leave the same state behind.
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::ScriptError, heapcountdown::Answer::Null}) {
        SCOPED_TRACE(answer == heapcountdown::Answer::Null ? "answered null" : "raised");
        bool prepared = false;
        heapcountdown::EachRefusal(
            [&] {
                // Must be reset here: when the refusal is raised, the assignment below does not
                // happen, and a true from an earlier round would be taken for success.
                prepared = false;
                prepared = buffer->PrepareDispatch(nullptr, "code0", 0);
            },
            [&](const heapcountdown::Run& run) {
                // A preparation that failed must have met a refusal. It also has to leave the
                // buffer without handlers and the registry at its starting count.
                if (!prepared) {
                    EXPECT_TRUE(run.refused);
                    EXPECT_EQ(buffer->dispatch, nullptr);
                    EXPECT_EQ(VMBuffer_RegistryCount(), registered);
                    return;
                }
                EXPECT_NE(buffer->dispatch, nullptr);
                // At most one entry may have been added. The exact number is left open, since
                // handlers may be in place without the registry having grown.
                EXPECT_LE(VMBuffer_RegistryCount(), registered + 1);
                // Takes the buffer back to unprepared for the next round, which would otherwise
                // have nothing to prepare.
                buffer->Unregister();
                EXPECT_EQ(VMBuffer_RegistryCount(), registered);
            },
            answer);
    }
    // The code still runs after the refusals: 1 is stored in local.0, 1 is added, and 2 is
    // returned.
    EXPECT_EQ(Run(0).get()->val, 2);
}

TEST_F(Interpreter, AThrowTwoFramesDownResumesAtTheCatchWithTheValue) {
    const std::string body =
        "\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n"
        "push.i 0\n conv.i.v\n push.i -1\n conv.i.v\n push.v global.100001\n call.v 1\n ret.v\n"
        "catch:\n ret.v\n";
    // The try hook needs the byte offset of the catch label inside the very code that pushes it.
    // The source is assembled once with 0 in its place to find the offset, then again with the
    // real number. This holds as long as push.i takes the same room for both numbers.
    const int32_t catchAt = DataWin_Assemble("push.i -1\n conv.i.v\n push.i 0" + body).labels.at("catch");
    // Record 0 sets the handler and calls record 1, which calls record 2, which throws string 1,
    // "world". Both inner frames must be dropped before the catch, where ret.v returns the thrown
    // value found on the stack.
    Load({{"push.i -1\n conv.i.v\n push.i " + std::to_string(catchAt) + body},
          {"push.i 0\n conv.i.v\n push.i -1\n conv.i.v\n push.v global.100002\n call.v 1\n ret.v\n"},
          {"push.s 1\n conv.s.v\n call @@throw@@ 1\n ret.v\n"}});
    MethodInGlobal(1, 100001);
    MethodInGlobal(2, 100002);
    Held caught = Run(0);
    EXPECT_STREQ(RValue_StringOrEmpty(caught.get()), "world");
    EXPECT_EQ(g_pCurrentExecContext, nullptr);
}

// A try handler position that is no instruction of the code (byte code is outside input) is refused
// when a throw would resume there, before anything reads the position map with it.
TEST_F(Interpreter, ATryHandlerOutsideTheCodeIsRefused) {
    const std::string body = "\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n"
                             "push.i 5\n conv.i.v\n call @@throw@@ 1\n ret.v\n"
                             "wide:\n push.d 2.5\n ret.v\n";
    // The push.d instruction starts at the label and its operand 4 bytes later. That offset is
    // aligned and inside the code, so neither a range check nor an alignment check would be enough
    // to refuse it.
    const int32_t operand = DataWin_Assemble("push.i -1\n conv.i.v\n push.i 0" + body).labels.at("wide") + 4;
    // The four positions are before the code, off a word boundary, on an operand word, and far
    // past the end.
    for (int32_t handler : {-8, 6, operand, 1 << 20}) {
        SCOPED_TRACE(handler);
        Load({{"push.i -1\n conv.i.v\n push.i " + std::to_string(handler) + body}});
        EXPECT_EQ(ErrorOf([&] { Run(0); }),
                  "Byte code refused: a try handler at offset " + std::to_string(handler) +
                      " that starts no instruction");
        // The refusal must unwind the invocation as an ordinary error does, leaving no current
        // context.
        EXPECT_EQ(g_pCurrentExecContext, nullptr);
    }
}

// A run-time error caught by a script try is an exception struct whose prototype gives it a
// toString: e.toString() in the catch block answers the struct's text.
TEST_F(Interpreter, ACaughtRunTimeErrorHasAToString) {
    Runner_InstallHooks(); // the runner's report makes the exception object
    // The reporter is taken away by a destructor because the ASSERT below returns from the test at
    // once when it fails, and a plain call at the end would then be skipped.
    struct PlainErrors {
        ~PlainErrors() { Code_SetErrorReporter(nullptr); }
    } plainErrors;
    // The source names variables by number, so the number of toString is looked up and spliced
    // into the text.
    const std::string toString = std::to_string(Code_Variable_FindOrAdd("toString"));
    // In the catch block the exception is kept in local.0 and then pushed twice. The first copy is
    // the instance of the call; the second is used up by the stack read that fetches its toString,
    // which leaves instance and method in the order call.v wants.
    const std::string body = "\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n call test_boom 0\n popz.v\n"
                             "push.i 0\n conv.i.v\n ret.v\n"
                             "catch:\n pop.v.v local.0\n call @@try_unhook@@ 0\n popz.v\n push.v local.0\n "
                             "push.v local.0\n push.v stack." +
                             toString + "\n call.v 0\n ret.v\n";
    const int32_t catchAt = DataWin_Assemble("push.i -1\n conv.i.v\n push.i 0" + body).labels.at("catch");
    Load({{"push.i -1\n conv.i.v\n push.i " + std::to_string(catchAt) + body}});
    Held text;
    // An empty error text means that nothing left the run, so the script's own catch took the
    // error.
    EXPECT_EQ(ErrorOf([&] { text = Run(0); }), "");
    ASSERT_EQ(RValue_GetKind(text.get()), RVK_STRING);
    EXPECT_NE(std::string(RValue_StringOrEmpty(text.get())).find("message : \"boom\""), std::string::npos)
        << RValue_StringOrEmpty(text.get());
}

TEST_F(Interpreter, WithoutATryTheErrorReachesTheInvokerAndTheNextRunIsClean) {
    Load({{"push.i 1\n conv.i.v\n call test_boom 0\n ret.v\n"}, {"push.i 9\n conv.i.v\n ret.v\n"}});
    const int32_t used = VMStackPool_UsedCount();
    // Set to a known value first, so that the check after the error shows whether self was put
    // back.
    g_pCurrentSelf = nullptr;
    uint8_t* const arguments = g_VMArguments;
    EXPECT_EQ(ErrorOf([&] { Run(0); }), "boom");
    EXPECT_EQ(g_pCurrentExecContext, nullptr);
    EXPECT_EQ(VMStackPool_UsedCount(), used) << "the block went back";
    EXPECT_EQ(g_pCurrentSelf, nullptr);
    EXPECT_EQ(g_VMArguments, arguments);
    // A new invocation right after the failed one must not see anything left over from it.
    EXPECT_EQ(Run(1).get()->val, 9);
}

// The unwinding of an invocation that an error leaves runs in its end and must not raise: where the
// memory of its item lists is refused, the error still reaches the invoker and the items stay as they are.
TEST_F(Interpreter, AnErrorLeavingTheInvocationWhileMemoryIsRefusedReachesTheInvoker) {
    // When the built-in fails, the values 7 and 8 are still on the stack, so the unwinding has
    // items to deal with while the heap refuses.
    Load({{"push.i 7\n conv.i.v\n push.i 8\n conv.i.v\n call test_boom_without_memory 0\n popz.v\n popz.v\n"
           "popz.v\n push.i 0\n conv.i.v\n ret.v\n"}});
    bool reached = false;
    try {
        Run(0);
    } catch (const std::bad_alloc&) {
        // The heap still refuses at this point, so the handler does no more than set a flag; the
        // checks come after the countdown is lifted.
        reached = true;
    }
    // Lifts the refusal left by the built-in. It has to come before the checks and the tear-down,
    // which may need memory.
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_TRUE(reached);
    EXPECT_EQ(g_pCurrentExecContext, nullptr);
}

// A stack block given back waits in the manager's interpreter-stack pool, whose free blocks the
// memory totals (DumpMemory) count as free rather than used.
TEST(InterpreterStackPool, FreedStacksCountAsFreeMemory) {
    uint8_t* block = VMStackPool_Take();
    ASSERT_NE(block, nullptr);
    // A block starts at a multiple of its own size.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % VM_STACK_BLOCK_SIZE, 0u);
    uint64_t used0, free0, peak0;
    // Taken while the block is still held, so the difference to the second reading is the giving
    // back alone.
    MemoryManager_GetHeapTotals(&used0, &free0, &peak0);
    VMStackPool_Give(block);
    uint64_t used1, free1, peak1;
    MemoryManager_GetHeapTotals(&used1, &free1, &peak1);
    EXPECT_EQ(free1 - free0, static_cast<uint64_t>(VM_STACK_BLOCK_SIZE));
    // The totals are unsigned, so the larger is the one subtracted from: used memory falls by one
    // block as free memory grows by one.
    EXPECT_EQ(used0 - used1, static_cast<uint64_t>(VM_STACK_BLOCK_SIZE));
    EXPECT_EQ(VMStackPool_Take(), block) << "the freed block is the next one handed out";
    // The check above took the block again, so it is given back once more.
    VMStackPool_Give(block);
}

// A record's byte code runs inside one profiler section named by its code index.
TEST_F(Interpreter, AByteCodeRunIsOneProfilerSection) {
    Load({{"push.i 1\n conv.i.v\n ret.v\n"}});
    SectionRecorder sections;
    RValue result = Make(RVK_UNDEFINED);
    // Run through the event entry, which opens the section for the record. The nested-call test
    // above runs its outer record with Run and sees no section for it.
    EXPECT_TRUE(Code_ExecuteEvent(global, global, codes[0].get(), &result, 0));
    EXPECT_EQ(sections.Take(), "+" + std::to_string(codes[0]->index) + "-");
    EXPECT_EQ(result.val, 1);
}

// What an error abandons on the stack is released once: a shared string (as a value and as a string
// item) and an array, pushed before the error, hold one reference each again after many runs, for an
// error caught by a script try and for one that leaves the invocation.
TEST_F(Interpreter, AnErrorReleasesTheStackItemsItAbandonsOnce) {
    // The raise text must leave one value on the stack where it does not raise, to match the pops
    // that follow it. With inWith set, the code around it runs inside a with loop.
    struct Row {
        const char* name;
        std::string raise;
        bool inWith = false;
    };
    // Leaves four items, bottom to top: string 0 and the shared string as string items, then the
    // shared string and the array as values. The pops after the raise take them off in the reverse
    // order, after the raise's own value.
    const std::string held = "push.s 0\n push.v global.100003\n conv.v.s\n push.v global.100003\n"
                             "push.v global.100004\n";
    const Row rows[] = {
        {"a built-in that raises", "push.s 1\n conv.s.v\n call test_boom 1\n"},
        {"a script throw", "push.s 1\n conv.s.v\n call @@throw@@ 1\n"},
        {"an instruction that raises", "push.v self.100007\n"},
        {"a nested call that raises",
         "push.v global.100003\n push.i -1\n conv.i.v\n push.v global.100001\n call.v 1\n"},
        {"a raise inside a with over three", "push.v self.100007\n", true},
    };
    QXObjectBase* p = gctest::NewStruct();
    QXObjectBase* q = gctest::NewStruct();
    QXObjectBase* r = gctest::NewStruct();
    const FakeWithCollector with;
    RValue shared = Make(RVK_UNDEFINED);
    RValue_SetString(&shared, "shared");
    gctest::StoreValue(global, 100003, shared);
    // Drops the local reference so that the global slot holds the remaining one; the counts of 1
    // asserted below depend on it.
    RValue_FreeAndSetUndefined(&shared);
    RValue array = Make(RVK_ARRAY);
    array.arr = RefArray_New();
    gctest::StoreValue(global, 100004, array);
    RValue_FreeAndSetUndefined(&array);
    // Plain pointers that stay valid because the global slots keep their references throughout the
    // test. A count of 1 therefore means that only the slot is left.
    RefCountedString* text = global->GetOrCreateSlot(100003)->str;
    RefDynamicArrayOfRValue* elements = global->GetOrCreateSlot(100004)->arr;
    ASSERT_EQ(text->refCount, 1);
    ASSERT_EQ(elements->refCount, 1);
    for (const Row& row : rows) {
        for (const bool caught : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (caught ? ", caught" : ", uncaught"));
            // Each raise leaves a value where it did not raise: the code drops it and what it held.
            std::string body = held + row.raise + "popz.v\n popz.v\n popz.v\n popz.s\n popz.s\n";
            // The error strikes during the first visit, so the loop is abandoned with two of its
            // three objects still to come.
            if (row.inWith) body = "push.i 0\n pushenv end\n body:\n" + body + "end:\n popenv body\n";
            // CATCH stands for the catch label's offset, which is known only once the text has
            // been assembled.
            const std::string tried = "push.i -1\n conv.i.v\n push.i CATCH\n conv.i.v\n call @@try_hook@@ 2\n"
                                      "popz.v\n" + body + "push.i 0\n conv.i.v\n ret.v\n catch:\n ret.v\n";
            std::string source = caught ? tried : body + "exit.i\n";
            if (caught) {
                // Assembles a copy with 0 in place of the marker to learn the offset, then writes
                // the offset into the real source.
                std::string probe = source;
                probe.replace(probe.find("CATCH"), 5, "0");
                const int32_t catchAt = DataWin_Assemble(probe).labels.at("catch");
                source.replace(source.find("CATCH"), 5, std::to_string(catchAt));
            }
            // The nested callee pushes the same held items in its own frame before it raises, so
            // that row abandons items in two frames at once.
            Load({{source}, {held + "push.v arg.0\n call test_boom 1\n ret.v\n", 4, 1}});
            MethodInGlobal(1, 100001);
            // The list is set again for each case, so that a with starts from the same three
            // objects.
            FakeWithCollector::Collected() = {p, q, r};
            // Repeating makes a small error plain: one reference leaked per run would leave a
            // count of 51, and one released too often would drop it below the slot's own.
            for (int i = 0; i < 50; ++i) {
                if (caught)
                    Run(0);
                else
                    EXPECT_NE(ErrorOf([&] { Run(0); }), "");
            }
            EXPECT_EQ(text->refCount, 1);
            EXPECT_EQ(elements->refCount, 1);
        }
    }
}

// Counts calls of the debugger's pause hook, which tells a breakpoint that stopped from one whose
// condition said no.
int g_pauses = 0;

// Fits the debugger hook to VM_EvaluateExpression, which takes a signed byte length. An error
// raised by the condition is not caught here and goes on to whoever called the hook.
void EvaluateCondition(const uint8_t* code, uint32_t length, RValue* result) {
    VM_EvaluateExpression(code, static_cast<int32_t>(length), nullptr, nullptr, result);
}

// With a debugger connected whose conditions run through evaluate, a breakpoint with the condition's
// code on the first word of the byte code, patched in; the word.
uint32_t* BreakOnTheFirstWord(const uint8_t* code, const AssembledCode& condition,
                              void (*evaluate)(const uint8_t*, uint32_t, RValue*)) {
    // Hooks first, then VM_Init, as in TearDown. The first hook reports a connected debugger, the
    // third counts pauses and the fourth evaluates conditions.
    VM_SetDebuggerHooks({[] { return true; }, nullptr, [] { ++g_pauses; }, evaluate, nullptr});
    g_LoadedGame.majorVersion = 2;
    VM_Init();
    auto* word = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(code));
    // The original word is saved before the patch overwrites it, as it is needed to run the
    // instruction and to lift the patch. The condition's size is given in bytes, 4 for each word,
    // and its code is only pointed to, so it must outlive the breakpoint.
    g_VMBreakpoints[0] = {*word, word, static_cast<uint32_t>(condition.words.size() * 4),
                          reinterpret_cast<const uint8_t*>(condition.words.data())};
    VM_ApplyBreakpointPatches();
    g_pauses = 0;
    return word;
}

TEST_F(Interpreter, AConditionalBreakpointWhoseConditionRaisesBreaks) {
    // Static because the global breakpoint list keeps a pointer to these words, which must not
    // dangle once the test body has returned.
    static AssembledCode condition;
    condition = DataWin_Assemble("push.v self.100007\n ret.v\n");
    Load({{"push.i 4\n conv.i.v\n ret.v\n"}});
    // The condition reads a variable that nothing has stored, so evaluating it raises. That counts
    // as a reason to stop, hence the one pause expected below.
    const uint32_t* word = BreakOnTheFirstWord(codes[0]->byteCode->code, condition, EvaluateCondition);
    Held result = Run(0);
    EXPECT_EQ(g_pauses, 1);
    EXPECT_EQ(result.get()->val, 4) << "the instruction under the breakpoint ran";
    EXPECT_EQ(*word, VM_BREAKPOINT_WORD) << "the patch is back";
    // Puts the original word back while the byte code it lies in is still loaded.
    VM_RemoveBreakpointPatches();
}

// The condition's code serves the debugger, whose new breakpoint list drops the breakpoint it runs for
// (its patches lifted first, as a served link does): the instruction under it still runs.
TEST_F(Interpreter, ABreakpointDroppedWhileItsConditionRunsRunsItsInstruction) {
    static AssembledCode condition;
    // The condition answers 0, which is false, so no pause is expected even though the breakpoint
    // was hit.
    condition = DataWin_Assemble("push.i 0\n conv.i.v\n ret.v\n");
    Load({{"push.i 4\n conv.i.v\n ret.v\n"}});
    // Read before the patch goes in, to compare with the word after the run.
    const uint32_t original = *reinterpret_cast<const uint32_t*>(codes[0]->byteCode->code);
    const uint32_t* word = BreakOnTheFirstWord(codes[0]->byteCode->code, condition,
                                               [](const uint8_t* code, uint32_t length, RValue* result) {
                                                   EvaluateCondition(code, length, result);
                                                   // The patches are lifted while the entry still holds
                                                   // the original word; clearing the entry first would
                                                   // lose what has to be written back.
                                                   VM_RemoveBreakpointPatches();
                                                   VM_ClearBreakpoint(g_VMBreakpoints[0].address);
                                               });
    Held result = Run(0);
    EXPECT_EQ(g_pauses, 0);
    EXPECT_EQ(result.get()->val, 4) << "the instruction under the dropped breakpoint ran";
    EXPECT_EQ(*word, original) << "no patch comes back for a dropped breakpoint";
}

TEST_F(Interpreter, WithVisitsThreeFromTheLastAndTwoInOrder) {
    QXObjectBase* p = gctest::NewStruct();
    QXObjectBase* q = gctest::NewStruct();
    QXObjectBase* r = gctest::NewStruct();
    const FakeWithCollector with;
    // A reference to the list that the fake collector hands to a with; changing it decides which
    // objects the next loop visits.
    std::vector<QXObjectBase*>& collected = FakeWithCollector::Collected();
    // pushenv starts the loop, and popenv at the end goes back to the body while objects remain.
    // In the second record, "popenv exit" gives the loop up after one visit, and the branch then
    // skips the closing popenv, which would otherwise end a loop that is already gone.
    Load({{"push.i 0\n pushenv end\n body:\n call test_visit 0\n popz.v\n end:\n popenv body\n exit.i\n"},
          {"push.i 0\n pushenv end\n body:\n call test_visit 0\n popz.v\n popenv exit\n b out\n end:\n "
           "popenv body\n out:\n exit.i\n"}});
    // Three objects come from the last to the first, but two come in the order collected. Both
    // lengths are tested because neither order follows from the other.
    for (auto [objects, expected] : {std::pair{std::vector{p, q, r}, std::vector{r, q, p}},
                                     std::pair{std::vector{p, q}, std::vector{p, q}}}) {
        collected = objects;
        g_visits.clear();
        Run(0);
        EXPECT_EQ(g_visits, expected);
    }
    collected = {p, q, r};
    g_visits.clear();
    Run(1);
    EXPECT_EQ(g_visits, std::vector<QXObjectBase*>{r}) << "an early exit leaves after the first visit";
}

// One piece of byte code and what it must give. The text column serves for string results and for
// errors; the test tells the two apart from the other fields and from the kind of the result.
struct OperatorRow {
    const char* source;
    double number;    // the result as a number (NaN: compare the text)
    const char* text; // the result's text, or the error
};

TEST_F(Interpreter, Operators) {
    // Edge cases with their numbers: 2147483647 + 1 wraps to -2147483648, and that number divided
    // by -1 stays itself with remainder 0. A shift by 33 acts as a shift by 1. With 0x8000, shr
    // fills with zeros, so -8 gives 2147483644 instead of -4. 6.9 and 3.2 are cut to 6 and 3
    // before the and, giving 2. rem refuses 0.5 as zero, while mod refuses 1e-11. 0.1 + 0.2 equals
    // 0.3 within a tolerance.
    const OperatorRow rows[] = {
        {"push.i 2147483647\n push.i 1\n add.i.i\n ret.i\n", -2147483648.0, nullptr},
        {"push.i -32768\n ret.i\n", -32768, nullptr},
        {"push.d 7.9\n push.d 2.5\n rem.d.d\n ret.d\n", 3, nullptr},
        {"push.d 7.9\n push.d 0.5\n rem.d.d\n ret.d\n", 0, "DoRem :: Divide by zero"},
        {"push.d -7.5\n push.d 2\n mod.d.d\n ret.d\n", -1.5, nullptr},
        {"push.d 1\n push.d 1e-11\n mod.d.d\n ret.d\n", 0, "DoMod :: Divide by zero"},
        {"push.i -7\n push.i 2\n mod.i.i\n ret.i\n", -1, nullptr},
        {"push.i 5\n push.i 0\n div.i.i\n ret.i\n", 0, "DoDiv :: Divide by zero"},
        {"push.i -2147483648\n push.i -1\n div.i.i\n ret.i\n", -2147483648.0, nullptr},
        {"push.i -2147483648\n push.i -1\n mod.i.i\n ret.i\n", 0, nullptr},
        {"push.i 3\n push.s 2\n mul.s.i\n ret.s\n", 0, "ababab"},
        {"push.i -8\n push.i 1\n shr.i.i 0x8000\n ret.i\n", 2147483644, nullptr},
        {"push.i -8\n push.i 1\n shr.i.i\n ret.i\n", -4, nullptr},
        {"push.i 1\n push.i 33\n shl.i.i\n ret.i\n", 2, nullptr},
        {"push.d 6.9\n push.d 3.2\n and.d.d\n ret.d\n", 2, nullptr},
        {"push.d 0.5\n conv.d.b\n ret.b\n", 0, nullptr},
        {"push.f 2.75\n conv.f.d\n ret.d\n", 2, nullptr},
        {"push.d -1e300\n conv.d.f\n conv.f.v\n ret.v\n", -3.4028234663852886e38, nullptr},
        {"push.d 0.1\n conv.d.s\n ret.s\n", 0, "0.1"},
        {"push.s 3\n neg.s\n ret.d\n", -12, nullptr},
        {"push.d 5\n conv.d.v\n push.d 0\n conv.d.v\n mod.v.v 0x100\n ret.v\n", NAN, "nan"},
        {"push.i 5\n conv.i.v\n push.i 0\n conv.i.v\n neg.v\n ret.v\n", -0.0, nullptr},
        {"push.i 31999\n chkindex\n ret.i\n", 31999, nullptr},
        {"push.i 32000\n chkindex\n ret.i\n", 0, "Array index must be < 32000"},
        {"push.d 0.1\n push.d 0.2\n add.d.d\n push.d 0.3\n set.d.d eq\n ret.b\n", 1, nullptr},
        {"push.s 0\n push.d 1\n set.d.s lt\n ret.b\n", 0, "unable to convert string \"hello\" to float"},
    };
    // Becomes string number 3, which the neg.s row pushes. It is added before the first Load so
    // that the loaded game contains it.
    vmtest::Strings().push_back("12");
    for (const OperatorRow& row : rows) {
        SCOPED_TRACE(row.source);
        Load({{row.source}});
        std::string error;
        Held result;
        // The result is copied out because the run's own holder dies with the lambda. If the run
        // raises, the outer result stays undefined, and the choice below relies on that.
        error = ErrorOf([&] {
            Held got = Run(0);
            RValue_Copy(result.get(), got.get());
        });
        // The records are dropped before the game they were loaded from, so that the next row
        // starts from nothing.
        codes.clear();
        codeworld::UnloadGame();
        // A row expects an error when its number is 0, its text contains a space and no string
        // came back. "DoRem :: Divide by zero" qualifies; "ababab" and "0.1" have no space. A new
        // row with a string result containing a space still takes the text path, because its
        // result is a string.
        const bool expectsError = row.text != nullptr && row.number == 0 &&
                                  RValue_GetKind(result.get()) != RVK_STRING &&
                                  std::strchr(row.text, ' ') != nullptr;
        if (expectsError) {
            EXPECT_EQ(error, row.text);
            continue;
        }
        EXPECT_EQ(error, "");
        if (std::isnan(row.number)) {
            uint64_t bits;
            std::memcpy(&bits, &result.get()->val, sizeof bits);
            // NaN compares unequal even to itself, so the exact bit pattern is compared instead.
            EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
        } else if (row.text != nullptr) {
            EXPECT_EQ(TextOf(*result), row.text);
        } else {
            EXPECT_EQ(result.get()->val, row.number);
            // -0.0 equals 0.0 in the comparison above, so the sign is checked separately; the
            // neg.v row depends on it.
            EXPECT_EQ(std::signbit(result.get()->val), std::signbit(row.number));
        }
    }
}

TEST(SourceLines, LinesOfPositionsAndTheLineDirective) {
    const char* text = "a\nb\nc";
    for (auto [position, line] : {std::pair{0u, 1}, {2u, 2}, {4u, 3}, {1u, 2}}) {
        const uint32_t pair[2] = {0, position};
        EXPECT_EQ(VMDebugInfo_GetLine(pair, text, nullptr), line) << position;
    }
    // The directive takes 16 characters from offset 2 and its line break is at 18, so y is at 19.
    // The line after a directive has the directive's number, here 40.
    static const char directive[] = "x\n#line lib.kvl 40\ny\nz";
    const uint32_t onY[2] = {0, 19};
    char* file = nullptr;
    EXPECT_EQ(VMDebugInfo_GetLine(onY, directive, &file), 40);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "lib.kvl");
    // The file name is handed over to the caller, who frees it with the memory manager.
    MemoryManager_Free(file);
    EXPECT_STREQ(VMDebugInfo_GetSourceLine(onY, directive), "y");
    // Without a position pair there is no line to tell, and the answer is -1.
    EXPECT_EQ(VMDebugInfo_GetLine(nullptr, text, nullptr), -1);
}

// Directive numbers past the line range are held at its end, and so are the lines after them.
TEST(SourceLines, LineNumbersNearTheEndOfTheRangeStopThere) {
    const struct {
        const char* text;
        uint32_t position;
        int32_t line;
    } cases[] = {
        {"#line f 2147483646\na\nb\nc", 19, INT32_MAX - 1},
        {"#line f 2147483646\na\nb\nc", 21, INT32_MAX},
        {"#line f 2147483646\na\nb\nc", 23, INT32_MAX},
        {"#line f 2147483647\na\nb", 21, INT32_MAX},
        {"#line f 2147483648\na", 19, INT32_MAX},
        {"#line f 99999999999999999999\na", 29, INT32_MAX},
        {"#line f 0\na\nb", 12, 1},
    };
    for (const auto& c : cases) {
        const uint32_t pair[2] = {0, c.position};
        EXPECT_EQ(VMDebugInfo_GetLine(pair, c.text, nullptr), c.line) << c.text << " @" << c.position;
    }
}

// The line maps go at shut-down: a text of the next game at the same address gets a map of its own.
TEST(SourceLines, AfterTheMapsAreFreedATextAtTheSameAddressIsReadAfresh) {
    // A writable array, so that a different text can be put at the same address.
    char text[16] = "a\nb\nc";
    const uint32_t onThird[2] = {0, 4};
    EXPECT_EQ(VMDebugInfo_GetLine(onThird, text, nullptr), 3);
    VMDebugInfo_FreeLineMaps();
    std::strcpy(text, "abcde\nf");
    EXPECT_EQ(VMDebugInfo_GetLine(onThird, text, nullptr), 1);
    // The array is about to go out of scope and its address may serve another text, so its map
    // must not stay behind.
    VMDebugInfo_FreeLineMaps();
}

TEST_F(Interpreter, CallStackOfACompiledScript) {
    Held stack;
    {
        StackFrameScope frame("kvl_Script_foo", global);
        // The frame keeps a line one lower than the one shown: 4 appears as ":5" in the call stack
        // text.
        frame.SetLine(4);
        RValue depth = Real(1);
        F_DebugGetCallstack(stack.get(), global, global, 1, &depth);
    }
    ASSERT_EQ(RValue_GetKind(stack.get()), RVK_ARRAY);
    // A depth of 1 gives one frame entry, and a closing 0 follows it.
    ASSERT_EQ(stack.get()->arr->length, 2);
    EXPECT_EQ(TextOf(stack.get()->arr->items[0]), "kvl_Script_foo:5");
    EXPECT_EQ(stack.get()->arr->items[1].val, 0);
}

// Runs then under depth more frames, as that many nested compiled calls push.
void UnderFrames(int depth, QXObjectBase* self, const std::function<void()>& then) {
    // The callback runs at the innermost level, while the frame scopes of the outer levels are
    // still alive; they close one by one as the calls return.
    if (depth == 0) return then();
    StackFrameScope frame("kvl_Script_deep", self);
    UnderFrames(depth - 1, self, then);
}

// A stack deep enough that its element block comes from the heap, which refuses it (errors muted): the
// result stays as it was.
TEST_F(Interpreter, CallStackWithoutMemoryLeavesTheResult) {
    Held stack;
    UnderFrames(40, global, [&] {
        // The refusal covers the one call under test. The frames have been pushed before it, and
        // it is lifted before they are taken off and the result is checked.
        MemoryManager_SetThreadHeapFailure(true);
        F_DebugGetCallstack(stack.get(), global, global, 0, nullptr);
        MemoryManager_SetThreadHeapFailure(false);
    });
    EXPECT_EQ(RValue_GetKind(stack.get()), RVK_UNDEFINED);
}

// Byte code that must be refused, the byte offset at which its record starts to run, and the part
// of the error text that names the fault.
struct RefusedRow {
    const char* source;
    uint32_t entry;
    const char* fault;
};

TEST_F(Interpreter, MalformedCodeIsRefusedNamingIt) {
    const RefusedRow rows[] = {
        {"b nowhere\n nowhere:\n", 0, "a jump target outside the code"}, // patched below into an operand
        {".word 0xB6000100\n", 0, "a jump target outside the code"},
        {"push.d 1\n .word 0xC0000000\n", 0, "an operand past the end"},
        {"push.s 99\n ret.s\n", 0, "a string number past the string table"},
        {"call 99999 0\n ret.v\n", 0, "a call of a function number that names nothing"},
        {"push.l.v local.200000\n ret.v\n", 0, "a local number that names no variable"},
        {"push.d 1\n ret.d\n", 4, "an entry position that starts no instruction"},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.source);
        Load({{row.source, 4, 0, row.entry}});
        // True for a source that starts with a branch, which is the first row alone.
        if (std::string(row.source).rfind("b ", 0) == 0) {
            // a jump into the operand of the next instruction
            auto* words = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(codes[0]->byteCode->code));
            // Written after loading and before the first run, because the code is checked when a
            // run prepares it; a later change would not be looked at.
            words[0] = 0xB6000003u;
        }
        const std::string error = ErrorOf([&] { Run(0); });
        // The error has to name the record as well as the fault, so that a broken record can be
        // found among many.
        EXPECT_NE(error.find("Byte code of code0 refused"), std::string::npos) << error;
        EXPECT_NE(error.find(row.fault), std::string::npos) << error;
        codes.clear();
        codeworld::UnloadGame();
    }
    // A record that shares prepared code is checked at its own entry position.
    Load({{"push.d 1\n ret.d\n"}});
    // A good run first, so that the code is checked and its handlers are prepared before the
    // second record comes along.
    EXPECT_EQ(Run(0).get()->val, 1);
    CCode inside(0);
    // Here the field gives the entry position in bytes. Offset 4 is the operand of push.d, which
    // starts at 0, so a run from there would read data as an instruction. The handlers already
    // exist, so the check of the entry cannot be left to their preparation.
    inside.scriptFlag = 4;
    EXPECT_NE(ErrorOf([&] {
                  VM_ExecCode(&inside, global, global, nullptr, nullptr, 0, nullptr);
              }).find("an entry position that starts no instruction"),
              std::string::npos);
}

} // namespace
