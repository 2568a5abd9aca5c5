// The engine-internal script functions: registration, literals, `new`, `instanceof`, `typeof`,
// throw and catch bookkeeping on interpreter frames, and the unhandled-exception handler.
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/memory/memory_manager.h"
#include "instance/commands/target_iterator.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/compiled_code.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/builtins/internal_functions.h"
#include "script/calls/target_resolver.h"
#include "script/extensions/function_lookup.h"
#include "script/vm/js_exception.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_frame.h"
#include "support/builtin_by_name.h"
#include "support/collector_root.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

// Only stores the pointer; no reference is counted. A null pointer is allowed and gives a value of
// kind object with no object behind it, which the instanceof test uses as a right-hand side.
RValue ObjectValue(QXObjectBase* object) {
    RValue value = Make(RVK_OBJECT);
    value.obj = object;
    return value;
}

// Only the bare pointer leaves this helper, and nothing here roots the struct for the collector.
QXObjectBase* NewStruct() {
    RValue value;
    JS_NewObject(&value);
    return value.obj;
}

// Registered whenever the registry lacks the name: other tests of the program empty it.
BuiltinFunctionPtr Internal(const char* name) {
    // One missing name registers the whole set again, so the lookup that follows can rely on it.
    if (Function_FindBuiltin(name) < 0) Object_RegisterInternalFunctions();
    return BuiltinByName(name);
}

// Calls an internal function with self and other; the result is released by the holder.
Held Call(const char* name, std::vector<RValue> args, QXObjectBase* self = nullptr,
          QXObjectBase* other = nullptr) {
    // The arguments are plain copies that this helper does not release; the caller's holders keep
    // them. A temporary such as *Held::Text("a") lives until the end of the full expression, so it
    // outlasts the call. The vector is taken by value, so a function that changes its arguments
    // changes only the copies.
    Held result;
    Internal(name)(result.get(), self, other, static_cast<int32_t>(args.size()),
                   args.empty() ? nullptr : args.data());
    return result;
}

// What Construct saw on its latest run. The counter keeps growing across calls, so a test sets it
// to 0 before it counts.
int g_constructed = 0;
QXObjectBase* g_constructedSelf = nullptr;
double g_constructedArgument = 0;

// Records -1 when no argument arrives, which keeps a missing argument apart from the 42 that the
// test passes.
void Construct(RValue*, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    ++g_constructed;
    g_constructedSelf = self;
    g_constructedArgument = argc > 0 ? args[0].val : -1;
}
void GetSeven(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = Real(7);
}

TEST(InternalFunctions, RegisteredInOrderWithTheirCounts) {
    // Registration appends its records even when the names are already there, so the comparison
    // starts at the count taken beforehand instead of looking the names up.
    const int32_t before = g_BuiltinFunctions.count;
    Object_RegisterInternalFunctions();
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"@@NewKVLObject@@", 0},
        {"@@NewKVLArray@@", 0},
        {"@@This@@", 0},
        {"@@Global@@", 0},
        {"@@try_hook@@", 2},
        {"@@try_unhook@@", 0},
        {"@@throw@@", 1},
        {"@@finish_catch@@", 0},
        {"@@finish_finally@@", 0},
        {"$PRINT", 1},
        {"$FAIL", 1},
        {"$ERROR", 1},
        {"ERROR", 1},
        {"testFailed", 1},
        {"@@typeof@@", 1},
        {"@@new@@", 1},
        {"@@delete@@", 1},
        {"exception_unhandled_handler", 1},
        {"@@instanceof@@", 2},
        {"@@Null@@", 0},
        {"@@NullObject@@", 0},
        {"@@Other@@", 0},
        {"@@GetInstance@@", 1},
        {"@@GlobalScope@@", 0},
        {"@@NewObject@@", 0},
        {"@@NewProperty@@", 0},
        {"@@CopyStatic@@", 1},
    };
    // Must stop the test on a mismatch: the loop below indexes the records by this table's length.
    ASSERT_EQ(g_BuiltinFunctions.count - before, static_cast<int32_t>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const BuiltinFunction& record = g_BuiltinFunctions.records[before + static_cast<int32_t>(i)];
        EXPECT_STREQ(record.name, expected[i].name);
        EXPECT_EQ(record.argumentCount, expected[i].count) << expected[i].name;
    }
    EXPECT_EQ(ErrorOf([] { Call("testFailed", {*Held::Text("failed here")}); }), "failed here");
}

void AnswerSelf(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    *result = ObjectValue(self);
}

TEST(InternalFunctions, FailRaisesEvenWhenItsArgumentGivesNoText) {
    // toString and valueOf both answer an object: the text conversion fails without a message.
    QXObjectBase* reason = NewStruct();
    // AnswerSelf hands back the object it was called on, so neither conversion yields a plain
    // value. The text "broken" can then reach the message only through the member "why", which
    // shows that the members are printed instead.
    reason->AddObject("toString", Script_NewFunctionObject(AnswerSelf, 0, false), 7);
    reason->AddObject("valueOf", Script_NewFunctionObject(AnswerSelf, 0, false), 7);
    reason->AddString("why", "broken", 7);
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) {
        const std::string message = ErrorOf([&] { Call(name, {ObjectValue(reason)}); });
        EXPECT_NE(message.find("broken"), std::string::npos) << name << " raised \"" << message << "\"";
    }
}

TEST(InternalFunctions, LiteralsAndSimpleValues) {
    Held empty = Call("@@NewKVLArray@@", {});
    ASSERT_EQ(RValue_GetKind(empty.get()), RVK_ARRAY);
    EXPECT_EQ(RefArray_GetLength(empty.get()->arr), 0);

    Held inner = Call("@@NewKVLArray@@", {Real(9)});
    Held text = Held::Text("three");
    QXObjectBase* self = NewStruct();
    // A current self is set only while the outer literal is built, so that an object is at hand
    // that could become an owner. The inner array must still have none afterwards.
    g_pCurrentSelf = self;
    Held array = Call("@@NewKVLArray@@", {Real(1), *text, *inner});
    g_pCurrentSelf = nullptr;
    RefDynamicArrayOfRValue* items = array.get()->arr;
    ASSERT_EQ(RefArray_GetLength(items), 3);
    // The holder has the only reference to the new array. The nested array is shared rather than
    // copied, so its element is compared by pointer.
    EXPECT_EQ(items->refCount, 1);
    EXPECT_EQ(items->items[0].val, 1);
    EXPECT_STREQ(RValue_StringOrEmpty(&items->items[1]), "three");
    EXPECT_EQ(items->items[2].arr, inner.get()->arr);
    EXPECT_EQ(inner.get()->arr->owner, nullptr) << "no owner is given while the literal is filled";

    // The arguments are name and value pairs: "a" with 1, then "b" with "three". The members get
    // the flags 7.
    Held object = Call("@@NewObject@@", {*Held::Text("a"), Real(1), *Held::Text("b"), *text});
    RValue member;
    Script_GetProperty(object.get()->obj, &member, "b");
    EXPECT_STREQ(RValue_StringOrEmpty(&member), "three");
    EXPECT_EQ(member.flags, 7u);
    // This value is a plain RValue, not a holder, so the text read into it has to be released by
    // hand.
    RValue_Free(&member);

    // The getter goes second, after an undefined value. The setter slot is then absent from the
    // pair, not present with an undefined value, which is why FindSlot answers null for it.
    CScriptRef* getter = Script_NewFunctionObject(GetSeven, 0, false);
    Held pair = Call("@@NewProperty@@", {Make(RVK_UNDEFINED), ObjectValue(getter)});
    ASSERT_EQ(pair.get()->obj->objectKind, OBJECT_KIND_ACCESSOR_PAIR);
    EXPECT_EQ(RValue_GetKind(pair.get()->obj->FindSlot(kGetterSlot)), RVK_ACCESSOR);
    EXPECT_EQ(pair.get()->obj->FindSlot(kSetterSlot), nullptr) << "no setter given";
    Held got;
    JS_CallGetter(self, got.get(), pair.get());
    EXPECT_EQ(got.get()->val, 7);

    EXPECT_STREQ(RValue_StringOrEmpty(Call("@@typeof@@", {ObjectValue(getter)}).get()), "function");
    EXPECT_STREQ(RValue_StringOrEmpty(Call("@@typeof@@", {Make(RVK_UNDEFINED)}).get()), "undefined");
    EXPECT_EQ(RValue_GetKind(Call("@@Null@@", {}).get()), RVK_NULL);
    // Two different nulls: @@Null@@ answers a value of kind null, while @@NullObject@@ answers a
    // value of kind object whose pointer is null. Code that checks only the kind would go on to
    // dereference the second.
    Held nullObject = Call("@@NullObject@@", {});
    EXPECT_EQ(RValue_GetKind(nullObject.get()), RVK_OBJECT);
    EXPECT_EQ(nullObject.get()->obj, nullptr);
    QXObjectBase* other = NewStruct();
    EXPECT_EQ(Call("@@This@@", {}, self, other).get()->obj, self);
    EXPECT_EQ(Call("@@Other@@", {}, self, other).get()->obj, other);
    // The target -2 is looked up through the installed resolver and gives other. The resolver is
    // global, so it is taken out again before other tests run.
    Script_SetTargetResolver(Instance_FirstTarget);
    EXPECT_EQ(Script_FirstTarget(self, other, -2), other);
    Script_SetTargetResolver(nullptr);

    // Called directly and not through Call, because the function clears its argument in place and
    // Call would show that only in its own copy of the vector.
    RValue doomed[] = {Make(RVK_UNDEFINED)};
    RValue_SetString(&doomed[0], "gone");
    Held deleted;
    Internal("@@delete@@")(deleted.get(), self, self, 1, doomed);
    EXPECT_EQ(RValue_GetKind(&doomed[0]), RVK_UNDEFINED);
    EXPECT_EQ(RValue_GetKind(deleted.get()), RVK_UNDEFINED);
}

TEST(InternalFunctions, NewConstructsThroughTheConstructor) {
    // The last argument decides whether the function counts as a constructor: this one may be used
    // with new, while the one made below with false is refused. Its static struct becomes the
    // prototype of the objects it makes.
    CScriptRef* constructor = Script_NewFunctionObject(Construct, 1, true);
    QXObjectBase* statics = NewStruct();
    constructor->staticStruct = statics;
    g_constructed = 0;
    Held made = Call("@@NewKVLObject@@", {ObjectValue(constructor), Real(42)});
    ASSERT_EQ(RValue_GetKind(made.get()), RVK_OBJECT);
    QXObjectBase* object = made.get()->obj;
    EXPECT_EQ(object->prototype, statics);
    EXPECT_EQ(g_constructed, 1);
    // No self was passed to Call, so the self seen here is the new object. The argument is 42, not
    // the function: the constructor is taken off the front of the list before the rest is handed
    // on.
    EXPECT_EQ(g_constructedSelf, object);
    EXPECT_EQ(g_constructedArgument, 42);

    CScriptRef* plain = Script_NewFunctionObject(Construct, 0, false);
    EXPECT_EQ(ErrorOf([&] { Call("@@NewKVLObject@@", {ObjectValue(plain)}); }),
              "target function for 'new' must be a constructor");
    EXPECT_EQ(ErrorOf([] { Call("@@NewKVLObject@@", {ObjectValue(NewStruct())}); }),
              "Trying to construct something that isn't a function");

    // @@new@@ tells three refusals apart: a function that is no constructor, an object that is no
    // function, and a value that is no object at all.
    Held built = Call("@@new@@", {ObjectValue(constructor)});
    ASSERT_EQ(RValue_GetKind(built.get()), RVK_OBJECT);
    EXPECT_STREQ(built.get()->obj->className, "Object");
    EXPECT_EQ(ErrorOf([&] { Call("@@new@@", {ObjectValue(plain)}); }),
              "Trying to construct something that does not have a constructor");
    EXPECT_EQ(ErrorOf([] { Call("@@new@@", {ObjectValue(NewStruct())}); }),
              "Trying to construct something that isn't a function");
    EXPECT_EQ(ErrorOf([] { Call("@@new@@", {Real(3)}); }),
              "Trying to construct something which isn't an object");
}

TEST(InternalFunctions, InstanceOf) {
    CScriptRef* function = Script_NewFunctionObject(GetSeven, 0, true);
    // Answers that do not raise must be of kind bool, which is checked on each use; the caller
    // then sees a plain true or false.
    const auto instanceOf = [](const RValue& function, const RValue& value) {
        Held answer = Call("@@instanceof@@", {function, value});
        EXPECT_EQ(RValue_GetKind(answer.get()), RVK_BOOL);
        return answer.get()->val == 1;
    };
    // Has to run before the prototype slot is filled below. While the function has no prototype,
    // even a struct on the left raises this message; once the slot is set, the same kind of value
    // just answers false.
    EXPECT_EQ(ErrorOf([&] { instanceOf(ObjectValue(function), ObjectValue(NewStruct())); }),
              "Left-hand side of instanceof is not an object");
    QXObjectBase* prototype = NewStruct();
    *function->GetOrCreateSlotById(kPrototypeSlot) = ObjectValue(prototype);
    // The match is by pointer: the instance's prototype is the very struct in the function's
    // prototype slot. A struct without that link and a number both answer false.
    QXObjectBase* instance = NewStruct();
    instance->prototype = prototype;
    EXPECT_TRUE(instanceOf(ObjectValue(function), ObjectValue(instance)));
    EXPECT_FALSE(instanceOf(ObjectValue(function), ObjectValue(NewStruct())));
    EXPECT_FALSE(instanceOf(ObjectValue(function), Real(4)));
    // A null object on the right answers false, whereas the number below raises: the kind is what
    // counts as being an object.
    EXPECT_FALSE(instanceOf(ObjectValue(nullptr), ObjectValue(instance)));

    EXPECT_EQ(ErrorOf([&] { instanceOf(Real(1), ObjectValue(instance)); }),
              "Trying to look for instances of something which isn't an object");
    EXPECT_EQ(ErrorOf([&] { instanceOf(ObjectValue(NewStruct()), ObjectValue(instance)); }),
              "Trying to find instances of something which isn't a function (2)");
    // Without its instance test the function is refused with message (1), while a plain struct
    // gets (2). This comes after the true and false cases because it spoils the function for them.
    function->instanceTest = nullptr;
    EXPECT_EQ(ErrorOf([&] { instanceOf(ObjectValue(function), ObjectValue(instance)); }),
              "Trying to find instances of something which isn't a function (1)");
    // The function is still without its instance test, yet the error is about the left side: an
    // unset value is refused before the right side is examined. It travels as a script
    // ReferenceError, and with no frame to catch it, it ends in the unhandled report. The rfind
    // with position 0 is a check of how the text starts.
    const std::string unhandled = ErrorOf([&] { instanceOf(ObjectValue(function), Make(RVK_UNSET)); });
    EXPECT_EQ(unhandled.rfind("Unable to find a handler for exception ", 0), 0u) << unhandled;
    EXPECT_NE(unhandled.find("lhs of instanceof does not exist"), std::string::npos) << unhandled;
    EXPECT_NE(unhandled.find("ReferenceError"), std::string::npos) << unhandled;
}

// An interpreter invocation laid out by hand: the outermost frame record at the top of the stack
// block, and below it the arguments and frame record of one nested call.
class Frames : public ::testing::Test {
  protected:
    void SetUp() override {
        block = static_cast<uint8_t*>(MemoryManager_Alloc(VM_STACK_INITIAL_SIZE, __FILE__, __LINE__, true));
        context = {};
        context.stackBlock = block;
        context.stackSize = VM_STACK_INITIAL_SIZE;
        // The stack grows downwards, so the outermost record takes the last sizeof(VMFrame) bytes
        // of the block. Its previousFrame of -1 marks the end of the chain.
        outer = reinterpret_cast<VMFrame*>(block + VM_STACK_INITIAL_SIZE) - 1;
        *outer = {};
        outer->marker = VM_FRAME_MARKER;
        outer->previousFrame = -1;
        context.frame = outer;
        context.self = outerSelf = NewStruct();
        context.other = outerSelf;
        context.position = 100;
        context.localsBorrowed = true;
        // Code of 1,024 bytes in which every word starts an instruction: the handlers' positions are
        // checked against it.
        for (int32_t i = 0; i <= kFramesCodeSize / 4; ++i)
            positions[static_cast<size_t>(i)] = i;
        // The size and the position map are set before the buffer is put to use by the context.
        code.size = kFramesCodeSize;
        code.positionMap = positions.data();
        VM_UseBuffer(&context, &code);
        // The internal functions get no context argument; they find the frames through this
        // global, so it must point here before a hook or a throw is called.
        g_pCurrentExecContext = &context;
    }

    void TearDown() override {
        // Some tests end with a try record still hooked, so the remaining ones are freed here. The
        // next pointer is read before its record goes, and the block goes last because the
        // outermost frame lies inside it. The throw state is global and is reset so that a failed
        // test does not leave the next one unwinding.
        for (VMTryRecord* record = outer->tryRecords; record != nullptr;) {
            VMTryRecord* next = record->next;
            MemoryManager_Free(record);
            record = next;
        }
        g_pCurrentExecContext = nullptr;
        g_pCurrentSelf = nullptr;
        g_JSUnwinding = false;
        g_JSThrowing = false;
        g_pJSHandlingFrame = nullptr;
        g_pJSHandlingContext = nullptr;
        MemoryManager_Free(block);
    }

    // Enters a call with one string argument: the caller's state goes into a new frame record.
    void EnterCall() {
        // Going down from the outer record come one RValue for the argument and then the new frame
        // record, so the arguments lie directly above the frame that belongs to them.
        callArguments = reinterpret_cast<RValue*>(outer) - 1;
        *callArguments = Make(RVK_UNDEFINED);
        RValue_SetString(callArguments, "argument");
        VMFrame* frame = reinterpret_cast<VMFrame*>(callArguments) - 1;
        *frame = {};
        frame->marker = VM_FRAME_MARKER;
        frame->savedPosition = context.position;
        frame->savedArgumentCount = context.argumentCount;
        // Positions in the stack are kept as distances from the block's top, not as pointers. The
        // caller has no arguments, so its entry is the top itself, distance 0.
        frame->previousFrame = VM_DistanceFromTop(&context, context.frame);
        frame->callerArguments = VM_DistanceFromTop(&context, block + VM_STACK_INITIAL_SIZE);
        frame->savedSelf = context.self;
        frame->savedOther = context.other;
        frame->savedLocalsBorrowed = true;
        frame->savedBuffer = &code;
        context.frame = frame;
        context.arguments = reinterpret_cast<uint8_t*>(callArguments);
        context.argumentCount = 1;
        // A new self and position 0 differ from the caller's, so a test can tell that unwinding
        // has put the caller's state back.
        context.self = NewStruct();
        context.position = 0;
        context.depth = 1;
    }

    // Runs the try hook in the outermost frame, with its arguments where byte code would put them
    // and the call's end recorded as the byte-code call records it.
    void Hook(int32_t catchPosition, int32_t finallyPosition) {
        // The two arguments take 16 bytes each, so the call ends at 4096 + 32 = 4128 from the
        // start of the block, recorded as the distance VM_STACK_INITIAL_SIZE - 4128. The try
        // record keeps that distance as the stack position to resume at. A position of -1 means
        // that there is no such handler.
        RValue* args = reinterpret_cast<RValue*>(block + 4096);
        context.callTop = VM_DistanceFromTop(&context, block + 4096 + 32);
        args[0] = Real(catchPosition);
        args[1] = Real(finallyPosition);
        Held ignored;
        Internal("@@try_hook@@")(ignored.get(), context.self, context.other, 2, args);
    }

    // The map has 1024 / 4 + 1 = 257 entries, one for each word and one more for the position just
    // past the end of the code.
    static constexpr int32_t kFramesCodeSize = 1024;
    std::array<int32_t, kFramesCodeSize / 4 + 1> positions{};
    VMBuffer code;
    uint8_t* block = nullptr;
    VMExecContext context{};
    VMFrame* outer = nullptr;
    QXObjectBase* outerSelf = nullptr;
    RValue* callArguments = nullptr;
};

TEST_F(Frames, ThrowResumesAtTheCatchOfTheNearestTryAndLeavesTheCallsBetween) {
    // Both handlers are given, and the throw must choose the catch at 200 over the finally at 300.
    Hook(200, 300);
    ASSERT_NE(outer->tryRecords, nullptr);
    EXPECT_EQ(outer->tryRecords->stackPosition, VM_STACK_INITIAL_SIZE - 4096 - 32);
    EnterCall();
    CScriptRef* function = Script_NewFunctionObject(GetSeven, 0, false);

    Held thrown = Held::Text("boom");
    Call("@@throw@@", {*thrown}, context.self, context.other);
    EXPECT_TRUE(g_JSThrowing);
    EXPECT_TRUE(g_JSUnwinding);
    EXPECT_EQ(context.depth, 0) << "the nested call was left";
    EXPECT_EQ(context.frame, outer);
    EXPECT_EQ(context.position, 200);
    EXPECT_EQ(context.self, outerSelf);
    EXPECT_EQ(g_pJSHandlingFrame, outer);
    EXPECT_EQ(g_JSResume.stackPosition, VM_STACK_INITIAL_SIZE - 4096 - 32);
    EXPECT_EQ(RValue_GetKind(callArguments), RVK_UNDEFINED) << "the callee's arguments are released";
    EXPECT_STREQ(RValue_StringOrEmpty(&g_JSCurrentException), "boom");
    Held answer;
    EXPECT_EQ(Script_CallFunctionObject(outerSelf, outerSelf, answer.get(), function, 0, nullptr), 2)
        << "calls answer pending while unwinding";

    // No run loop is at work here, so the test clears the flag itself before it goes on as the
    // catch block would. Finishing the catch ends the throw but leaves the try record in place;
    // only the unhook removes it.
    g_JSUnwinding = false; // the run loop takes the value and goes on at the catch
    Call("@@finish_catch@@", {});
    EXPECT_FALSE(g_JSThrowing);
    EXPECT_EQ(g_pJSHandlingFrame, nullptr);
    Call("@@try_unhook@@", {});
    EXPECT_EQ(outer->tryRecords, nullptr);
}

TEST_F(Frames, FinallyRunsAndRethrowsToTheNextHandler) {
    // The later hook is the inner one, so the throw meets the finally at 500 first and the catch
    // at 200 is left for the rethrow.
    Hook(200, -1);
    Hook(-1, 500);
    Call("@@throw@@", {Real(1)});
    EXPECT_EQ(context.position, 500) << "the innermost record has only a finally";

    g_JSUnwinding = false;
    // Needed before the finally ends: with its own record still hooked, the rethrow would find
    // position 500 again instead of going on to 200.
    Call("@@try_unhook@@", {}); // leaving the finally's try block
    Held rethrown = Call("@@finish_finally@@", {});
    EXPECT_EQ(context.position, 200) << "still throwing: on to the outer catch";
    EXPECT_EQ(rethrown.get()->val, 1) << "the exception comes back as the result";

    g_JSUnwinding = false;
    // Finishing the catch clears the throwing flag, which is what makes the same finish_finally
    // call answer undefined this time instead of throwing again.
    Call("@@finish_catch@@", {});
    Held nothing = Call("@@finish_finally@@", {});
    EXPECT_EQ(RValue_GetKind(nothing.get()), RVK_UNDEFINED) << "no longer throwing";
}

TEST_F(Frames, WithoutAHandlerTheErrorReachesTheReport) {
    EXPECT_EQ(ErrorOf([] { Call("@@throw@@", {*Held::Text("boom")}); }),
              "Unable to find a handler for exception boom\n");
    EXPECT_FALSE(g_JSUnwinding);
    EXPECT_FALSE(g_JSThrowing);

    // A member named callstack is printed on a line of its own in the report.
    QXObjectBase* withStack = NewStruct();
    withStack->AddString("callstack", "at line 3", 7);
    withStack->AddString("toString", "x", 7); // not callable: the members print
    const std::string text = ErrorOf([&] { Call("@@throw@@", {ObjectValue(withStack)}); });
    EXPECT_NE(text.find("\nat line 3\n"), std::string::npos) << text;

    // The class name selects the route: an object of this class leaves as a QXKVLException that
    // carries the same object, not as a text report. ErrorOf gives only text, so the exception is
    // caught here directly.
    QXObjectBase* scriptError = NewStruct();
    scriptError->className = "QXKVLException";
    try {
        Call("@@throw@@", {ObjectValue(scriptError)});
        ADD_FAILURE() << "no exception";
    } catch (const QXKVLException& exception) {
        EXPECT_EQ(exception.Value().obj, scriptError) << "raised as the native exception";
    }

    Hook(-1, -1); // a try record without handlers stops nothing
    EXPECT_EQ(ErrorOf([] { Call("@@throw@@", {Real(2)}); }), "Unable to find a handler for exception 2\n");
}

// The collector runs between frames and does not look at the exception state: once the catch has
// begun, or once a throw without a handler has been reported, the thrown value is no longer held there
// (a kept array would be freed under it, and the next throw would release it again).
TEST_F(Frames, AThrownValueIsLetGoOnceItsCatchBeginsOrItIsReported) {
    // The count of 1 is the holder's own reference. Each throw adds one for the current exception,
    // and it has to be gone both after a caught throw and after one that is only reported.
    Held array = Call("@@NewKVLArray@@", {Real(1)});
    Hook(200, -1);
    Call("@@throw@@", {*array});
    g_JSUnwinding = false;
    Call("@@finish_catch@@", {});
    EXPECT_EQ(RValue_GetKind(&g_JSCurrentException), RVK_UNDEFINED);
    EXPECT_EQ(array.get()->arr->refCount, 1);
    // Removes the handler, so that the second throw of the same array takes the reporting route.
    Call("@@try_unhook@@", {});
    EXPECT_NE(ErrorOf([&] { Call("@@throw@@", {*array}); }), "");
    EXPECT_EQ(RValue_GetKind(&g_JSCurrentException), RVK_UNDEFINED);
    EXPECT_EQ(array.get()->arr->refCount, 1);
}

TEST(InternalFunctions, UnhandledExceptionHandler) {
    CScriptRef* first = Script_NewFunctionObject(GetSeven, 1, false);
    CScriptRef* second = Script_NewFunctionObject(GetSeven, 1, false);
    // Each call answers the handler it replaces, so the chain reads undefined, first, second. The
    // first answer relies on no earlier test having left a handler behind.
    Held previous = Call("exception_unhandled_handler", {ObjectValue(first)});
    EXPECT_EQ(RValue_GetKind(previous.get()), RVK_UNDEFINED) << "none at first";
    EXPECT_EQ(JS_GetUnhandledExceptionHandler()->obj, first);
    Held replaced = Call("exception_unhandled_handler", {ObjectValue(second)});
    EXPECT_EQ(replaced.get()->obj, first);

    EXPECT_EQ(ErrorOf([] { Call("exception_unhandled_handler", {*Held::Text("x")}); }),
              "argument needs to be callable");
    EXPECT_EQ(ErrorOf([] { Call("exception_unhandled_handler", {Real(-1)}); }),
              "attempting to call invalid function with script index -1");
    EXPECT_EQ(ErrorOf([] { Call("exception_unhandled_handler", {Real(99999)}); }),
              "attempting to call invalid function with script index 99999");
    EXPECT_EQ(JS_GetUnhandledExceptionHandler()->obj, second) << "a refused handler changes nothing";
    // The index is looked up by name, since it depends on what was registered before. Calling the
    // resulting method must answer null, which shows that it runs @@Null@@ and not some other
    // builtin.
    int32_t builtinId = -1;
    ASSERT_TRUE(Function_Find("@@Null@@", &builtinId));
    Held byIndex = Call("exception_unhandled_handler", {Real(builtinId)});
    EXPECT_EQ(byIndex.get()->obj, second);
    const RValue* made = JS_GetUnhandledExceptionHandler();
    ASSERT_TRUE(JS_IsCallable(made)) << "a built-in index becomes a method";
    Held called;
    Script_CallMethod(nullptr, called.get(), made, 0, nullptr);
    EXPECT_EQ(RValue_GetKind(called.get()), RVK_NULL);
    // Undefined is accepted although it is not callable: it removes the handler and leaves none
    // for the tests that follow.
    Held last = Call("exception_unhandled_handler", {Make(RVK_UNDEFINED)});
    EXPECT_TRUE(JS_IsCallable(last.get()));
    EXPECT_EQ(RValue_GetKind(JS_GetUnhandledExceptionHandler()), RVK_UNDEFINED);
}

// The handler belongs to the game that installed it: when the game shuts down and its root container
// goes, the handler goes with it (the collector frees it) and a relaunched game starts without one.
TEST(InternalFunctions, UnhandledExceptionHandlerGoesWithTheRootContainer) {
    testroots::InstallCollectorRoot();
    CScriptRef* handler = Script_NewFunctionObject(GetSeven, 1, false);
    Held previous = Call("exception_unhandled_handler", {ObjectValue(handler)});
    // Confirms that the handler was really installed; without this, the undefined after the
    // removal would prove nothing.
    ASSERT_TRUE(JS_IsCallable(JS_GetUnhandledExceptionHandler()));
    testroots::RemoveCollectorRoot();
    EXPECT_EQ(RValue_GetKind(JS_GetUnhandledExceptionHandler()), RVK_UNDEFINED);
}

// A handler whose keeping is refused (the root container cannot grow for it), the refusal raised or,
// with errors muted, answered with undefined, is not installed: the handler in place, if any, is one the
// root container keeps.
TEST(InternalFunctions, AHandlerTheRootContainerCannotKeepIsNotInstalled) {
    for (const auto refusal : {heapcountdown::Answer::ScriptError, heapcountdown::Answer::Null}) {
        SCOPED_TRACE(static_cast<int>(refusal));
        testroots::InstallCollectorRoot();
        // The root container's set is filled to where its next member makes it grow.
        CPtrSet* kept = GC_GetRootContainer()->kept;
        // With a capacity of 16, for example, the bound is 9.6 cut to 9, so filling stops at 10
        // members. The capacity is read again on each turn, so the bound follows the set if it
        // grows meanwhile.
        while (kept->Count() <= static_cast<int32_t>(static_cast<float>(kept->Capacity()) * 0.6f))
            EXPECT_TRUE(GC_AddToRootContainer(NewStruct()));
        CScriptRef* handler = Script_NewFunctionObject(GetSeven, 1, false);
        // The argument and the function are prepared outside the countdown, so that the refusals
        // fall on the requests of the call itself and not on registration or lookup.
        RValue args[] = {ObjectValue(handler)};
        const BuiltinFunctionPtr set = Internal("exception_unhandled_handler");
        Held answer;
        const bool ended = heapcountdown::EachRefusalUncounted(
            [&] { set(answer.get(), nullptr, nullptr, 1, args); },
            [&](bool) {
                // Checked after each attempt: there is either no handler, or it is this one and
                // the root container holds it. A handler that is installed but not kept could be
                // freed while still in use.
                const RValue* installed = JS_GetUnhandledExceptionHandler();
                if (RValue_GetKind(installed) == RVK_UNDEFINED) return;
                EXPECT_EQ(installed->obj, handler);
                EXPECT_NE(GC_GetRootContainer()->kept->Find(installed->obj), nullptr) << "installed, not kept";
            },
            refusal);
        EXPECT_TRUE(ended);
        // Catches a handler that never gets installed, which the early return above would let
        // pass.
        EXPECT_EQ(JS_GetUnhandledExceptionHandler()->obj, handler);
        // Also takes the handler away, so the second kind of refusal starts without one.
        testroots::RemoveCollectorRoot();
    }
}

} // namespace
