// Hand-written "compiled" game functions run through the code records, as the compiled game's would.
#include "instance/commands/variable_target.h"
#include "script/builtins/internal_functions.h"
#include "script/extensions/function_lookup.h"
#include "script/vm/compiled_calls.h"

#include "datawin/list_chunks.h"
#include "instance/commands/with_iterator.h"
#include "instance/instance_world.h"
#include "instance/instances/pending_lists.h"
#include "runner/run/install_order.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/method_prototype.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/variable_access.h"
#include "script/calls/compiled_operators.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "support/builtin_by_name.h"
#include "support/collector_root.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testvalues::ErrorOf;
using testvalues::MutedErrors;

namespace {

// A function-name record of the compiled game, bound by name after loading.
struct FunctionNameRecord {
    const char* name;
    // Stays -1 until SetUp looks the name up. The function table is rebuilt for every test, so the
    // id is bound again each time.
    int32_t id;
};
FunctionNameRecord g_Probe{"probe", -1};
FunctionNameRecord g_Thrower{"thrower", -1};

// The functions below append to it and the tests compare it whole, which checks the order and
// number of calls as well as their values. SetUp empties it.
std::vector<std::string> g_Log;

RValue Number(double x) {
    RValue value{};
    value.kind = RVK_NUMBER;
    value.val = x;
    return value;
}

std::string Id(QXObjectBase* object) {
    if (object == nullptr) return "null";
    // The kind has to be checked before the cast: only an instance has the id read below.
    if (object->objectKind != OBJECT_KIND_INSTANCE) return "struct";
    return std::to_string(static_cast<CInstance*>(object)->id);
}

// A built-in gets its arguments as an array of values, while compiled functions get an array of
// pointers to values.
void Probe(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    g_Log.push_back(std::string("probe as ") + (g_pCurrentBuiltinName ? g_pCurrentBuiltinName : "-") +
                    " argc=" + std::to_string(argc) +
                    " first=" + std::to_string(argc > 0 ? args[0].val : -1));
    // A fixed answer that the tests look for to see that the call reached this function and its
    // result came back.
    result->kind = RVK_NUMBER;
    result->val = 5;
}
void Thrower(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The text carries the name current at the moment of the raise, so the caught message also
    // shows under which name the built-in ran.
    Code_RaiseError("thrown by %s", g_pCurrentBuiltinName);
}

// Script 0, "kvl_Script_add": answers the sum of its two arguments, self's id added when self is an
// instance; a missing argument reads as undefined and fails the addition.
void ScriptAdd(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue** args) {
    StackFrameScope scope("kvl_Script_add", self);
    // Ids from 100000 on stand for scripts, so this is script 0, the function itself. The returned
    // object is not needed here.
    VM_GetScriptMethod(100000);
    // Shared by all calls and only read, in place of an argument that was not passed.
    static RValue undefined = [] {
        RValue value{};
        value.kind = RVK_UNDEFINED;
        return value;
    }();
    // Set before the steps that can fail, because an error reports the line the frame holds at
    // that moment.
    scope.SetLine(4);
    // The sum is built in a local and handed over at the end, so an addition that raises leaves
    // the caller's result as it was.
    RValue sum;
    RValue_InitUnset(&sum);
    RValue_Assign(&sum, argc > 0 ? args[0] : &undefined);
    RValue_AddAssign(&sum, argc > 1 ? args[1] : &undefined);
    // Logged only once the addition has succeeded; a failed call leaves no line. Self shows up
    // here alone and does not enter the sum: 1 and 2 give 3.
    g_Log.push_back("add self=" + Id(self));
    RValue_Assign(result, &sum);
    RValue_ReleaseLocal(&sum);
}

// A compiled function that belongs to no script.
void Lonely(QXObjectBase*, QXObjectBase*, RValue* result, int32_t, RValue**) {
    // Differs from Probe's 5 and from the sums in the tests, so the answer shows which function
    // ran.
    result->kind = RVK_NUMBER;
    result->val = 77;
}

// Script 1, "kvl_Script_ctor", a constructor.
void ScriptCtor(QXObjectBase*, QXObjectBase*, RValue*, int32_t, RValue**) {}

// Event code 1: calls the built-ins by their bound ids.
void EventCallsBuiltins(CInstance* self, CInstance* other) {
    StackFrameScope scope("kvl_Object_obj_parent_Step_0", self);
    RValue first = Number(3);
    RValue second = Number(4);
    // Compiled code passes pointers to its arguments; Probe still receives plain values, its first
    // one being 3.
    RValue* args[] = {&first, &second};
    RValue result;
    RValue_InitUnset(&result);
    VM_CallBuiltin(self, other, &result, 2, g_Probe.id, args);
    // The current name must not be null here, since it is appended to a std::string. The test sets
    // it to "outer" before running this event.
    g_Log.push_back("result=" + std::to_string(result.val) + " name after=" + g_pCurrentBuiltinName);
    VM_CallBuiltin(self, other, &result, 0, g_Thrower.id, args);
}

// Event code 2: calls script 0 by id through a callable value, on line 9.
void EventCallsScript(CInstance* self, CInstance* other) {
    StackFrameScope scope("kvl_Object_obj_parent_Alarm_0", self);
    scope.SetLine(9);
    RValue callee = Number(100000);
    RValue first = Number(1);
    RValue second = Number(2);
    RValue* args[] = {&first, &second};
    RValue result;
    RValue_InitUnset(&result);
    VM_CallMethodValue(self, other, &result, 2, &callee, args);
    g_Log.push_back("sum=" + std::to_string(result.val));
    VM_CallMethodValue(self, other, &result, 1, &callee, args); // second argument missing
}

// Event code 3: with over the target in g_Target, logging self and other in the body, which fails on
// its second visit when g_FailInBody is set.
RValue g_Target;
// Not reset by SetUp, so a test that sets it has to clear it again.
bool g_FailInBody = false;
void EventWith(CInstance* selfInstance, CInstance* otherInstance) {
    // Self and other are copied to locals because the with calls take them by pointer and change
    // them: the body sees the visited target as self and the former self as other.
    QXObjectBase* self = selfInstance;
    QXObjectBase* other = otherInstance;
    StackFrameScope scope("kvl_Object_obj_parent_Other_10", self);
    WithIterator with;
    int visits = 0;
    // Begin already puts the first target into self, hence the do-while: Next is asked only after
    // a body has run. An answer of zero or below means there is nothing to visit.
    if (VM_WithBegin(&with, &self, &other, &g_Target) > 0) {
        do {
            g_Log.push_back(Id(self) + "/" + Id(other));
            // The count comes first in the condition, so each visit is counted whether or not the
            // failure is switched on.
            if (++visits == 2 && g_FailInBody) Code_RaiseError("body failed");
        } while (VM_WithNext(&with, &self));
    }
    // Also needed when the body was not entered: the line logged next expects the original self
    // and other in every case.
    VM_WithEnd(&with, &self, &other);
    g_Log.push_back("after " + Id(self) + "/" + Id(other));
}

// Event code 4: a with over the parent object nested inside a with over the child object.
void EventNestedWith(CInstance* selfInstance, CInstance* otherInstance) {
    QXObjectBase* self = selfInstance;
    QXObjectBase* other = otherInstance;
    StackFrameScope scope("kvl_Object_obj_parent_Other_11", self);
    WithIterator outer;
    // These numbers are object indices: 1 is obj_child and 0 its parent obj_parent.
    RValue child = Number(1);
    RValue parentTarget = Number(0);
    if (VM_WithBegin(&outer, &self, &other, &child) > 0) {
        do {
            WithIterator inner;
            // Begins from the outer loop's current self, which therefore becomes other inside the
            // inner body.
            if (VM_WithBegin(&inner, &self, &other, &parentTarget) > 0) {
                do
                    g_Log.push_back("inner " + Id(self) + "/" + Id(other));
                while (VM_WithNext(&inner, &self));
            }
            // Has to run before the outer body goes on, since it gives back the self and other
            // that the outer loop had set.
            VM_WithEnd(&inner, &self, &other);
            g_Log.push_back("outer " + Id(self) + "/" + Id(other));
        } while (VM_WithNext(&outer, &self));
    }
    VM_WithEnd(&outer, &self, &other);
}

// The position in this table is the code index given to Run: 1 to 4 are the events, 0 and 5 the
// scripts. The count set in SetUp and the indices in the script chunk have to follow any change
// here.
GameFunctionEntry Table[] = {
    {"kvl_Script_add", {.script = &ScriptAdd}, nullptr},
    {"kvl_Object_obj_parent_Step_0", {&EventCallsBuiltins}, nullptr},
    {"kvl_Object_obj_parent_Alarm_0", {&EventCallsScript}, nullptr},
    {"kvl_Object_obj_parent_Other_10", {&EventWith}, nullptr},
    {"kvl_Object_obj_parent_Other_11", {&EventNestedWith}, nullptr},
    {"kvl_Script_ctor", {.script = &ScriptCtor}, nullptr},
};

// Objects: 0 obj_parent, 1 obj_child (child of 0), 2 obj_other.
class CompiledEntry : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        // The objects the code makes are collected at the end: a collector world with a global
        // object and the root container.
        testroots::InstallMainThreadCollector();
        g_Log.clear();
        // -3 targets every active instance; tests that need another target set it themselves.
        g_Target = Number(-3);
        Code_Variable_InitTables(0, 0);
        g_CompiledCodeTable = Table;
        g_CompiledCodeCount = 6;
        CDataWinWriter writer;
        DataWin_WriteObjects(
            writer, {world::Object("obj_parent"), world::Object("obj_child", 0), world::Object("obj_other")},
            17);
        // Script 1 points at table entry 5, the constructor function, with the top bit set as
        // well. Methods made from it are the ones expected to carry the constructor flag.
        DataWin_WriteScripts(writer, {{"kvl_Script_add", 0}, {"ctor", static_cast<int32_t>(0x80000005u)}});
        ASSERT_TRUE(LoadBytes(writer.Finish()));
        CDataReader scripts = world::ChunkBody(*m_image, "SCPT");
        ASSERT_TRUE(Script_Load(m_image->View(), scripts.Begin(), scripts.Remaining()));
        ASSERT_TRUE(Script_Prepare([] { return false; }));
        // With -1 no argument count is enforced: the tests call Probe with one and with two
        // arguments.
        Function_Add("probe", Probe, -1);
        Function_Add("thrower", Thrower, 0);
        // Names can be bound only after both functions have been added to the table.
        for (FunctionNameRecord* record : {&g_Probe, &g_Thrower})
            Function_Find(record->name, &record->id);
    }
    void TearDown() override {
        Script_Free();
        Function_FreeTable();
        Code_Variable_FreeTables();
        // The table pointer and count are plain globals, so they are cleared to keep later tests
        // from finding these functions.
        g_CompiledCodeTable = nullptr;
        g_CompiledCodeCount = 0;
        InstanceWorld::TearDown();
        // Removed last, so the collector's root is still in place while the instance world is
        // taken down.
        testroots::RemoveCollectorRoot();
    }

    // Runs a table entry as event code through a temporary code record. Without an explicit other,
    // self serves as both; the event's result is dropped.
    void Run(int32_t codeIndex, CInstance* self, QXObjectBase* other = nullptr) {
        CCode code(codeIndex);
        RValue result{};
        result.kind = RVK_UNDEFINED;
        Code_ExecuteEvent(self, other != nullptr ? other : self, &code, &result, 0);
    }
};

TEST_F(CompiledEntry, BuiltinsRunByBoundIdUnderTheirName) {
    CInstance* p = Create(0);
    // A name from outside the event, so the checks can tell a restored name from one merely
    // cleared, both after the normal return and after the throw.
    g_pCurrentBuiltinName = "outer";
    EXPECT_EQ(ErrorOf([&] { Run(1, p); }), "thrown by thrower");
    EXPECT_EQ(g_Log, (std::vector<std::string>{"probe as probe argc=2 first=3.000000",
                                               "result=5.000000 name after=outer"}));
    EXPECT_STREQ(g_pCurrentBuiltinName, "outer") << "restored when the built-in throws";
    // The event's frame has to be off the trace even though the event was left by an exception.
    EXPECT_EQ(g_pStackTraceHead, nullptr);
    g_pCurrentBuiltinName = nullptr;
}

TEST_F(CompiledEntry, ScriptsRunByIdAndErrorsCarryTheCompiledFrames) {
    Runner_InstallHooks(); // the runner's report makes the exception object
    // The tests after this one take raised errors as thrown, not as reported by the runner.
    struct PlainErrors {
        // Done in a destructor because a failing ASSERT returns early from the test, and the
        // reporter would then stay installed for the tests after it.
        ~PlainErrors() { Code_SetErrorReporter(nullptr); }
    } plainErrors;
    CInstance* p = Create(0);
    QXObjectBase* const outerSelf = g_pCurrentSelf;
    RValue caught{};
    try {
        Run(2, p);
        FAIL() << "the second call should fail";
    } catch (const QXKVLException& exception) {
        caught = exception.Value();
    }
    // Only the first call logs: the second fails in its addition, before the line that would log
    // it.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"add self=" + Id(p), "sum=3.000000"}));
    EXPECT_EQ(g_pStackTraceHead, nullptr);
    EXPECT_EQ(g_pCurrentSelf, outerSelf);
    ASSERT_EQ(RValue_GetKind(&caught), RVK_OBJECT);
    QXObjectBase* error = caught.obj;
    EXPECT_STREQ(error->className, "QXKVLException");
    EXPECT_STREQ(RValue_StringOrEmpty(error->FindVariable("message")),
                 "REAL argument incorrect type undefined");
    EXPECT_STREQ(RValue_StringOrEmpty(error->FindVariable("script")), "kvl_Script_add");
    EXPECT_EQ(error->FindVariable("line")->val, 4);
    const RValue* lines = error->FindVariable("stacktrace");
    ASSERT_EQ(RValue_GetKind(lines), RVK_ARRAY);
    // Two frames, the innermost first: the script that failed, then the event that called it.
    ASSERT_EQ(lines->arr->length, 2);
    EXPECT_STREQ(RValue_StringOrEmpty(&lines->arr->items[0]), "kvl_Script_add (line 4)");
    EXPECT_STREQ(RValue_StringOrEmpty(&lines->arr->items[1]), "kvl_Object_obj_parent_Alarm_0 (line 9)");
}

TEST_F(CompiledEntry, MethodsStructsAndScriptFunctionObjects) {
    CInstance* p = Create(0);
    CInstance* q = Create(2);
    QXObjectBase* functionObject = VM_GetScriptMethod(100000);
    ASSERT_NE(functionObject, nullptr);
    EXPECT_STREQ(functionObject->className, "[[Method]]");
    EXPECT_EQ(VM_GetScriptMethod(100000), functionObject) << "made once";
    // One below the first script id; the next check takes an id beyond the two loaded scripts.
    // Both answer null instead of raising.
    EXPECT_EQ(VM_GetScriptMethod(99999), nullptr);
    EXPECT_EQ(VM_GetScriptMethod(100007), nullptr);

    RValue method{};
    VM_MakeMethod(&method, reinterpret_cast<const void*>(&ScriptAdd), q);
    ASSERT_EQ(RValue_GetKind(&method), RVK_OBJECT);
    auto* ref = static_cast<CScriptRef*>(method.obj);
    EXPECT_EQ(ref->objectKind, OBJECT_KIND_METHOD);
    // The script is found from the function's address alone, and the method shares the function
    // object already made for script 0.
    EXPECT_EQ(ref->staticStruct, functionObject);
    EXPECT_EQ(ref->flags & 4u, 0u);

    RValue first = Number(10);
    RValue second = Number(20);
    RValue* args[] = {&first, &second};
    RValue result{};
    result.kind = RVK_UNDEFINED;
    // The call passes p as self, but the method was made with q, and the log line must name q.
    VM_CallMethodValue(p, p, &result, 2, &method, args);
    EXPECT_EQ(result.val, 30);
    EXPECT_EQ(g_Log.back(), "add self=" + Id(q)) << "a bound method runs with its bound self";

    RValue unbound{};
    VM_MakeMethod(&unbound, reinterpret_cast<const void*>(&Lonely), nullptr);
    VM_CallMethodValue(p, p, &result, 2, &unbound, args);
    EXPECT_EQ(result.val, 77);
    EXPECT_EQ(static_cast<CScriptRef*>(unbound.obj)->staticStruct, nullptr) << "no script for that function";

    // A marker value: the two failing calls below must leave it alone, which is checked after
    // them.
    result = Number(-1);
    EXPECT_EQ(ErrorOf([&] {
                  // Five past the number of built-ins, so it names no function, and the message
                  // has to repeat that number.
                  RValue bad = Number(g_BuiltinFunctions.count + 5);
                  VM_CallMethodValue(p, p, &result, 0, &bad, args);
              }),
              "attempting to call invalid function with script index " +
                  std::to_string(g_BuiltinFunctions.count + 5));
    EXPECT_EQ(ErrorOf([&] {
                  RValue text{};
                  VM_CreateString(&text, "not callable");
                  try {
                      VM_CallMethodValue(p, p, &result, 0, &text, args);
                  } catch (...) {
                      // The string is released on the way out, and the exception goes on to
                      // ErrorOf, which reads its text.
                      RValue_Free(&text);
                      throw;
                  }
              }),
              "argument is not a method, unable to call");
    EXPECT_EQ(result.val, -1) << "result untouched by a failed call";
    RValue builtinIndex = Number(g_Probe.id);
    VM_CallMethodValue(p, p, &result, 1, &builtinIndex, args);
    EXPECT_EQ(result.val, 5) << "a built-in index is callable";

    RValue structValue{};
    QXObjectBase* made = VM_CreateStruct(&structValue);
    EXPECT_EQ(structValue.obj, made);
    EXPECT_EQ(made->objectKind, OBJECT_KIND_STRUCT);
}

TEST_F(CompiledEntry, MethodValuesAndFunctionObjectsCarryTheirPrototypes) {
    QXObjectBase* functionObject = VM_GetScriptMethod(100000);
    ASSERT_NE(functionObject->prototype, nullptr);
    EXPECT_STREQ(functionObject->prototype->className, "Object");
    EXPECT_NE(functionObject->prototype->FindVariable("toString"), nullptr);
    EXPECT_EQ(functionObject->getHook, &JS_DefaultGet);

    RValue made{};
    VM_MakeMethod(&made, reinterpret_cast<const void*>(&ScriptAdd), nullptr);
    RValue ref{};
    VM_CreateScriptRef(&ref);
    QXObjectBase* prototype = Method_GetPrototype();
    // The two values are made by different calls, yet both must point to the same prototype
    // object.
    for (const RValue* method : {&made, &ref}) {
        EXPECT_STREQ(method->obj->className, "method");
        EXPECT_EQ(method->obj->prototype, prototype) << "one prototype shared by every method value";
    }
    EXPECT_STREQ(prototype->className, "[[Method]]");
    EXPECT_EQ(prototype->prototype, JS_GetFunctionPrototype()) << "methods are functions";
    EXPECT_EQ(prototype->getHook, &JS_DefaultGet);
    const RValue* toString = prototype->FindVariable("toString");
    ASSERT_NE(toString, nullptr);
    ASSERT_EQ(RValue_GetKind(toString), RVK_OBJECT);
    EXPECT_EQ(toString->flags, 6u);
    auto* method = static_cast<CScriptRef*>(made.obj);
    testvalues::Held text;
    // Calls the native function directly with the method as self. Without a function name the text
    // is "function"; once the name "add" is set below it is "function add".
    static_cast<CScriptRef*>(toString->obj)->nativeEntry(text.get(), method, method, 0, nullptr);
    EXPECT_STREQ(RValue_StringOrEmpty(text.get()), "function");
    method->functionName = "add";
    testvalues::Held named;
    static_cast<CScriptRef*>(toString->obj)->nativeEntry(named.get(), method, method, 0, nullptr);
    EXPECT_STREQ(RValue_StringOrEmpty(named.get()), "function add");
}

TEST_F(CompiledEntry, ABuiltinNumberWithTooFewArgumentsIsNotCalled) {
    // The same Probe under a second name, this time requiring two arguments.
    Function_Add("pair", Probe, 2);
    int32_t pair = -1;
    ASSERT_TRUE(Function_Find("pair", &pair));
    CInstance* p = Create(0);
    RValue callee = Number(pair);
    RValue first = Number(1);
    RValue* args[] = {&first};
    RValue result = Number(-1);
    EXPECT_EQ(ErrorOf([&] { VM_CallMethodValue(p, p, &result, 1, &callee, args); }),
              "pair() - wrong number of arguments");
    // The empty log shows that the count was checked before the call, as Probe logs whenever it
    // runs.
    EXPECT_TRUE(g_Log.empty());
    EXPECT_EQ(result.val, -1);
}

TEST_F(CompiledEntry, ConstructorScriptsGiveTheirMethodsTheConstructorFlag) {
    RValue constructor{};
    VM_MakeMethod(&constructor, reinterpret_cast<const void*>(&ScriptCtor), nullptr);
    // Bit 4 marks a constructor: set for ScriptCtor, clear for ScriptAdd further down.
    EXPECT_EQ(constructor.obj->flags & 4u, 4u);
    QXObjectBase* statics = static_cast<CScriptRef*>(constructor.obj)->staticStruct;
    ASSERT_NE(statics, nullptr);
    EXPECT_STREQ(statics->className, "ctor") << "made here: named after the script";
    RValue plain{};
    VM_MakeMethod(&plain, reinterpret_cast<const void*>(&ScriptAdd), nullptr);
    EXPECT_EQ(plain.obj->flags & 4u, 0u);
}

// new of a script id: the constructor is the global variable of the script's name, made when it
// does not exist yet; a variable of that name holding something else is no constructor.
TEST_F(CompiledEntry, NewOfAScriptIdTakesTheGlobalOfItsName) {
    Object_RegisterInternalFunctions();
    const BuiltinFunctionPtr newObject = BuiltinByName("@@NewKVLObject@@");
    // Script 1, the constructor, as ids count up from 100000.
    RValue id = Number(100001);
    testvalues::Held made;
    newObject(made.get(), nullptr, nullptr, 1, &id);
    ASSERT_EQ(RValue_GetKind(made.get()), RVK_OBJECT);
    EXPECT_STREQ(made.get()->obj->className, "ctor");
    QXObjectBase* global = GC_GetGlobalObject();
    // The first construction has to leave a method in the global variable "ctor"; the second half
    // of the test overwrites that very variable.
    const RValue* stored = global->FindVariable("ctor");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->obj->objectKind, OBJECT_KIND_METHOD) << "the global was made";

    RValue number = Number(7);
    // Puts 7 over the stored method, so the next construction finds the name taken by something
    // that cannot be called.
    RValue_Copy(global->GetOrCreateByName("ctor"), &number);
    testvalues::Held refused;
    EXPECT_EQ(ErrorOf([&] { newObject(refused.get(), nullptr, nullptr, 1, &id); }),
              "Trying to construct something that isn't a function");
    EXPECT_EQ(global->FindVariable("ctor")->val, 7) << "not replaced";
}

TEST_F(CompiledEntry, WithVisitsTargetsInReverseAndRestoresSelfAndOther) {
    CInstance* p = Create(0);
    CInstance* q = Create(1);
    CInstance* r = Create(0);
    CInstance* s = Create(2);
    // The event below runs with S as self and P as other, so each visit is logged with S as other,
    // and the closing line must be S/P again.
    const std::string P = Id(p), Q = Id(q), R = Id(r), S = Id(s);
    EXPECT_TRUE(ChangedInstanceList.AddOnce(q)); // also met among the changed instances: visited once

    // The visits leave out the closing "after" line, which the loop adds since it is the same for
    // every target. An empty list means the body must not run.
    const struct {
        RValue target;
        std::vector<std::string> visits;
    } cases[] = {
        {Number(-3), {S + "/" + S, R + "/" + S, Q + "/" + S, P + "/" + S}},
        // Q is met in the object's list and again among the changed instances: it keeps the later
        // place, so the collected order is P, R, Q.
        {Number(0), {Q + "/" + S, R + "/" + S, P + "/" + S}},
        {Number(1), {Q + "/" + S}},
        {Number(-1), {S + "/" + S}},
        {Number(-2), {P + "/" + S}},
        {Number(q->id), {Q + "/" + S}},
        {Number(-4), {}},
        {Number(-5), {}},
        {Number(-7), {}},
        {Number(-8), {}},
        {Number(99), {}},
        {Number(100999), {}},
        {testvalues::Make(RVK_UNDEFINED), {}},
    };
    for (const auto& c : cases) {
        g_Log.clear();
        g_Target = c.target;
        Run(3, s, p);
        std::vector<std::string> expected = c.visits;
        expected.push_back("after " + S + "/" + P);
        EXPECT_EQ(g_Log, expected) << c.target.val;
    }

    // All instances deactivated: nothing visited, self and other restored all the same.
    for (CInstance* instance : {p, q, r, s})
        instance->flags |= 0x2;
    g_Log.clear();
    g_Target = Number(-3);
    Run(3, s, p);
    // Even target -3, which gave four visits above, finds nothing once the instances carry flag
    // 0x2.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"after " + S + "/" + P}));
    for (CInstance* instance : {p, q, r, s})
        instance->flags &= ~0x2u;

    // Begin's answers.
    QXObjectBase* self = s;
    QXObjectBase* other = p;
    // Begin answers the number of targets: 4 for -3 and 3 for object 0, child included. -4 gives
    // -1 and -8 gives 0; callers that test for more than zero skip the body for both.
    for (const auto& [target, answer] :
         std::vector<std::pair<double, int32_t>>{{-3, 4}, {0, 3}, {-4, -1}, {-8, 0}}) {
        WithIterator with;
        RValue value = Number(target);
        EXPECT_EQ(VM_WithBegin(&with, &self, &other, &value), answer) << target;
        // Gives back self and other, so the next target starts from s and p again.
        VM_WithEnd(&with, &self, &other);
    }
}

TEST_F(CompiledEntry, NestedWithRestoresTheOuterSelfAndOther) {
    CInstance* p = Create(0);
    CInstance* c = Create(1);
    CInstance* o = Create(2);
    const std::string P = Id(p), C = Id(c), O = Id(o);
    Run(4, o);
    // The outer loop visits C with other O. The inner one covers the parent object and its child
    // in reverse, C and then P, both with C as other. The last line shows that C/O came back.
    EXPECT_EQ(g_Log, (std::vector<std::string>{"inner " + C + "/" + C, "inner " + P + "/" + C,
                                               "outer " + C + "/" + O}));
}

TEST_F(CompiledEntry, ErrorInAWithBodyUnwindsTheFrameAndSelf) {
    CInstance* p = Create(0);
    CInstance* q = Create(0);
    // A third instance, so that the failure on the second visit leaves one unvisited.
    Create(0);
    g_Target = Number(0);
    g_FailInBody = true;
    QXObjectBase* const outerSelf = g_pCurrentSelf;
    EXPECT_EQ(ErrorOf([&] { Run(3, q, p); }), "body failed");
    g_FailInBody = false;
    // Two visits and no "after" line: the exception left the event before the code behind the
    // loop.
    EXPECT_EQ(g_Log.size(), 2u);
    EXPECT_EQ(g_pStackTraceHead, nullptr);
    EXPECT_EQ(g_pCurrentSelf, outerSelf);
}

TEST_F(CompiledEntry, WithOnAKindThatNamesNothing) {
    CInstance* p = Create(0);
    QXObjectBase* self = p;
    QXObjectBase* other = p;
    // Only the kind is set and there is no array record behind it, as the target is refused for
    // its kind.
    RValue array{};
    array.kind = RVK_ARRAY;
    {
        WithIterator with;
        EXPECT_EQ(ErrorOf([&] { VM_WithBegin(&with, &self, &other, &array); }), "invalid with reference");
    }
    // The same target again, now with errors muted: the call returns 0 instead of throwing, and
    // only the flag checked below tells of the error.
    MutedErrors muted;
    WithIterator with;
    EXPECT_EQ(VM_WithBegin(&with, &self, &other, &array), 0) << "muted: the body is not entered";
    EXPECT_TRUE(g_CodeErrorSeen);
    VM_WithEnd(&with, &self, &other);
    RValue text{};
    VM_CreateString(&text, "abc");
    EXPECT_EQ(VM_WithBegin(&with, &self, &other, &text), 0) << "a text that is no number names nothing";
    VM_WithEnd(&with, &self, &other);
    RValue_Free(&text);
}

TEST_F(CompiledEntry, TargetVariableReadsAndItsThreeErrors) {
    CInstance* p = Create(0);
    const int32_t score = Code_Variable_FindOrAdd("score");
    const int32_t missing = Code_Variable_FindOrAdd("missing");
    RValue element = Number(7);
    // Setting element 1 of a variable that does not exist yet makes an array of length 2, which is
    // the [2] in the range error below.
    Variable_SetValue(p, score, 1, &element); // score = [0, 7]

    RValue out{};
    EXPECT_TRUE(VM_GetTargetVariable(p->id, score, 1, &out));
    EXPECT_EQ(out.val, 7);
    // An object index finds an instance of that object; p is the only one, so the same element is
    // read.
    EXPECT_TRUE(VM_GetTargetVariable(0, score, 1, &out)) << "by object index";

    EXPECT_EQ(ErrorOf([&] { VM_GetTargetVariable(p->id, score, 5, &out); }),
              "Variable Index [5] out of range [2] - " + std::to_string(p->id) + "." + std::to_string(score) +
                  "(" + std::to_string(score) + ",5)");
    // Object 2 exists but has no instance here, so the error can still give its name.
    EXPECT_EQ(ErrorOf([&] { VM_GetTargetVariable(2, score, 0, &out); }),
              "Unable to find any instance for object index '2' name 'obj_other'");
    // The variable's name is registered but p has no value for it. INT32_MIN is passed as the
    // index and appears unchanged in the message.
    EXPECT_EQ(ErrorOf([&] { VM_GetTargetVariable(p->id, missing, INT32_MIN, &out); }),
              "Variable Get " + std::to_string(p->id) + " (" + std::to_string(missing) + ", -2147483648)");
}

} // namespace
