// Kind predicates, typeof and instanceof, method values and weak references.
#include "builtins/builtin_fixture.h"

#include "builtins/types/type_builtins.h"
#include "datawin/list_chunks.h"
#include "datawin/writer.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/method_prototype.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/variable_access.h"
#include "runtime/values/weak_ref.h"
#include "script/builtins/object_builtins.h"
#include "script/code/script_table.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/root_set_edge.h"

#include <limits>

using namespace libtest;
using testvalues::Make;
using testvalues::Real;

namespace {

// Sets up the base world first and then registers the library. TearDown undoes this in reverse,
// freeing the scripts before the world they were loaded into goes.
class TypeBuiltins : public gctest::World {
  protected:
    void SetUp() override {
        gctest::World::SetUp();
        RegisterLibrary();
    }
    void TearDown() override {
        Script_Free();
        gctest::World::TearDown();
    }

    // A script table of the given names, code indexes from 3 on.
    void LoadScripts(const std::vector<const char*>& names) {
        CDataWinWriter w;
        std::vector<ScriptInfo> scripts;
        // Starting at 3 keeps code indexes apart from script indexes: for two names the scripts
        // have indexes 0 and 1, ids 100000 and 100001, and code indexes 3 and 4. A built-in that
        // answered the code index by mistake would fail the tests.
        int32_t code = 3;
        for (const char* name : names)
            scripts.push_back({name, code++});
        const uint32_t chunk = w.Pos();
        DataWin_WriteScripts(w, scripts);
        m_bytes = w.Finish();
        // The chunk starts with an eight-byte header, its tag and its length, so the offset passed
        // is moved past it and the size is reduced by the same eight bytes.
        ASSERT_TRUE(Script_Load(DataImage{m_bytes.data(), m_bytes.size()}, chunk + 8, w.Pos() - chunk - 8));
    }

    // Copies the text out, so the result outlives a temporary Held, as in Name(Call(...)).
    static std::string Name(const Held& value) { return RValue_StringOrEmpty(value.get()); }

    // A struct rooted in the global object, so that collections keep it.
    QXObjectBase* RootedStruct(int32_t slot) {
        // Each rooted struct of a test needs a slot of its own, because the slot in the global
        // object is what keeps it reachable.
        QXObjectBase* object = gctest::NewStruct();
        gctest::Store(global, slot, object);
        return object;
    }

    // The image given to Script_Load is only a pointer and a size into these bytes, so they belong
    // to the fixture and not to LoadScripts, whose locals are gone when the test uses the scripts.
    std::vector<uint8_t> m_bytes;
};

// Every value is put to all fourteen predicates, so a row states what must be false as well as
// what must be true: a predicate left out of truePredicates has to answer false.
TEST_F(TypeBuiltins, PredicatesAndKindNames) {
    QXObjectBase* object = gctest::NewStruct();
    QXObjectBase* instance = gctest::NewStruct();
    // Changing only the object kind is enough to make is_struct false, while typeof still answers
    // "struct".
    instance->objectKind = OBJECT_KIND_INSTANCE;
    const RValue method = gctest::ObjectValue(Script_NewFunctionObject(nullptr, 0, false));
    Held text = Held::Text("5");
    Held array = Numbers({1});
    // Numbers are callable when they stand for a function, which is why 1 and 3 are and infinity
    // is not. A ref is numeric yet not callable, and objects count as not-a-number while
    // undefined, arrays and the text "5" do not.
    const struct {
        RValue value;
        const char* truePredicates;
        const char* kindName;
    } cases[] = {
        {Real(1), "is_real is_numeric is_callable", "number"},
        {Real(std::numeric_limits<double>::quiet_NaN()), "is_real is_numeric is_nan is_callable", "number"},
        {Real(-std::numeric_limits<double>::infinity()), "is_real is_numeric is_infinity", "number"},
        {*text.get(), "is_string", "string"},
        {*array.get(), "is_array", "array"},
        {testvalues::Bool(1), "is_bool is_numeric is_callable", "bool"},
        {testvalues::Int32(3), "is_int32 is_numeric is_callable", "int32"},
        {testvalues::Int64(3), "is_int64 is_numeric is_callable", "int64"},
        {testvalues::Ref(3), "is_numeric", "ref"},
        {testvalues::Ptr(nullptr), "is_ptr", "ptr"},
        {Make(RVK_UNDEFINED), "is_undefined", "undefined"},
        {gctest::ObjectValue(object), "is_struct is_nan", "struct"},
        {gctest::ObjectValue(instance), "is_nan", "struct"},
        {method, "is_struct is_callable is_method is_nan", "method"},
    };
    const char* predicates[] = {"is_real",     "is_string", "is_array",     "is_bool",    "is_int32",
                                "is_int64",    "is_ptr",    "is_undefined", "is_numeric", "is_struct",
                                "is_callable", "is_method", "is_nan",       "is_infinity"};
    for (const auto& c : cases) {
        for (const char* predicate : predicates) {
            // The blanks around both strings make this a whole-word search that also works for the
            // first and last name. For "is_real is_numeric", " is_real " is found at position 0
            // and " is_bool " is not found, so is_bool is expected to be false.
            const bool expected =
                (" " + std::string(c.truePredicates) + " ").find(" " + std::string(predicate) + " ") !=
                std::string::npos;
            Held answer = Call(predicate, {c.value});
            // The kind is checked apart from the value, since a real 1 or 0 would pass the next
            // check too.
            EXPECT_EQ(RValue_GetKind(answer.get()), RVK_BOOL);
            EXPECT_EQ(answer.get()->val != 0, expected) << predicate << " of " << c.kindName;
        }
        EXPECT_EQ(Name(Call("typeof", {c.value})), c.kindName);
    }
    Held word = Held::Text("abc");
    // Text that is no number gives false here, not true, and the failed conversion must not leave
    // the error flag set.
    EXPECT_EQ(Call("is_nan", {*word.get()}).get()->val, 0) << "quietly false";
    EXPECT_FALSE(g_CodeErrorSeen);
    // A number is callable only if a function has that index. 99999 lies just below 100000, where
    // script ids begin, and is past the registered built-ins.
    EXPECT_EQ(Call("is_callable", {Real(0)}).get()->val, 1) << "built-in 0";
    EXPECT_EQ(Call("is_callable", {Real(99999)}).get()->val, 0);
    EXPECT_EQ(ErrorOfCall("typeof", {Make(RVK_UNSET)}), "typeof : argument is unset");
}

// A script exception thrown from a struct's valueOf (a script `throw` no try catches) passes the muted
// conversion of is_nan and is_infinity: errors are unmuted again and the seen flag is as it was.
TEST_F(TypeBuiltins, AnExceptionLeavingTheMutedConversionLeavesErrorsUnmuted) {
    RValue thrower = Make(RVK_UNDEFINED);
    JS_NewObject(&thrower);
    // The lambda captures nothing, so it converts to the plain function pointer that NativeEntry
    // needs.
    const NativeEntry throwing = [](RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        throw QXKVLException(Real(1));
    };
    thrower.obj->AddObject("valueOf", Script_NewFunctionObject(throwing, 0, false), 7);
    for (const char* name : {"is_nan", "is_infinity"}) {
        SCOPED_TRACE(name);
        // The flags are read after the exception has left the call, so they show what unwinding
        // restored. A mute left on would hide the errors of later calls.
        EXPECT_THROW(Call(name, {thrower}), QXKVLException);
        EXPECT_FALSE(g_CodeErrorsMuted);
        EXPECT_FALSE(g_CodeErrorSeen);
    }
}

// For a struct made by a constructor the name comes from its prototype's className:
// "kvl_Script_Foo" loses its prefix and gives "Foo", while "___struct___12", the class of a
// literal, gives plain "struct".
TEST_F(TypeBuiltins, InstanceOfNames) {
    LoadScripts({"kvl_Script_Foo", "Bar"});
    QXObjectBase* literal = gctest::NewStruct();
    QXObjectBase* literalClass = gctest::NewStruct();
    literalClass->className = "___struct___12";
    literal->prototype = literalClass;
    QXObjectBase* made = gctest::NewStruct();
    QXObjectBase* fooStatics = gctest::NewStruct();
    fooStatics->className = "kvl_Script_Foo";
    made->prototype = fooStatics;
    QXObjectBase* nameless = gctest::NewStruct();
    // With no class name to report, the answer is the text "<unknown>" and not undefined, which is
    // kept for values that are not objects, such as the real 3 below.
    nameless->className = nullptr;
    const struct {
        RValue value;
        const char* name; // null: undefined
    } cases[] = {
        {gctest::ObjectValue(literal), "struct"},
        {gctest::ObjectValue(made), "Foo"},
        {gctest::ObjectValue(global), "global"},
        {gctest::ObjectValue(nameless), "<unknown>"},
        {gctest::ObjectValue(Script_NewFunctionObject(nullptr, 0, false)), "function"},
        {gctest::ObjectValue(WeakRef_Create(literal)), "weakref"},
        {Real(3), nullptr},
    };
    for (const auto& c : cases) {
        Held answer = Call("instanceof", {c.value});
        if (c.name == nullptr)
            EXPECT_EQ(RValue_GetKind(answer.get()), RVK_UNDEFINED);
        else
            EXPECT_EQ(Name(answer), c.name);
    }
    EXPECT_EQ(ErrorOfCall("instanceof"), "too many arguments to instanceof");

    // Id 100000 is the first loaded script, kvl_Script_Foo, and 100001 is Bar. The struct
    // fooStatics was made by hand and shares only its class name with the script, so the match
    // rests on that name. An id that names no script, such as -1, answers false and raises no
    // error.
    EXPECT_EQ(Call("is_instanceof", {gctest::ObjectValue(made), Real(100000)}).get()->val, 1);
    EXPECT_EQ(Call("is_instanceof", {gctest::ObjectValue(made), Real(100001)}).get()->val, 0);
    EXPECT_EQ(Call("is_instanceof", {gctest::ObjectValue(literal), Real(100000)}).get()->val, 0);
    EXPECT_EQ(Call("is_instanceof", {gctest::ObjectValue(made), Real(-1)}).get()->val, 0);
}

TEST_F(TypeBuiltins, MethodsOfScriptsAndBuiltins) {
    LoadScripts({"kvl_Script_Foo"});
    // Registers the struct functions only when the library has not already done so.
    if (Function_FindBuiltin("static_get") < 0) QXObject_InitFunctions();
    // This has to come before the first call of method, which creates the statics of the script as
    // a side effect; the lines after it rely on that.
    EXPECT_EQ(RValue_GetKind(Call("static_get", {Real(100000)}).get()), RVK_UNDEFINED) << "no statics yet";
    Held first = Call("method", {Make(RVK_UNDEFINED), Real(100000)});
    QXObjectBase* statics = static_cast<CScriptRef*>(first.get()->obj)->staticStruct;
    ASSERT_NE(statics, nullptr);
    // 100000 is the id and 0 the index of the same script, and both must lead to the one static
    // struct.
    for (double id : {100000.0, 0.0})
        EXPECT_EQ(Call("static_get", {Real(id)}).get()->obj, statics) << "a script's statics by id or index";
    EXPECT_EQ(RValue_GetKind(Call("static_get", {Real(100001)}).get()), RVK_UNDEFINED);
    Held second = Call("method", {Make(RVK_UNDEFINED), Real(100000)});
    ASSERT_EQ(RValue_GetKind(first.get()), RVK_OBJECT);
    EXPECT_EQ(first.get()->obj, second.get()->obj) << "unbound methods of a script are cached";
    // The prototype chain runs from the method to the shared method prototype and from there to
    // the function prototype, so methods inherit what functions have.
    EXPECT_EQ(first.get()->obj->prototype, Method_GetPrototype());
    EXPECT_EQ(Method_GetPrototype()->prototype, JS_GetFunctionPrototype());
    // The answer is the script id, not the code index 3 that LoadScripts gave it.
    EXPECT_EQ(Call("method_get_index", {*first.get()}).get()->val, 100000);
    EXPECT_EQ(RValue_GetKind(Call("method_get_self", {*first.get()}).get()), RVK_UNDEFINED);
    EXPECT_EQ(Name(Call("typeof", {*first.get()})), "method");

    // Rooted because the test runs a full collection later on, while bound methods still refer to
    // this struct.
    QXObjectBase* context = RootedStruct(1);
    Held boundA = Call("method", {gctest::ObjectValue(context), Real(100000)});
    Held boundB = Call("method", {gctest::ObjectValue(context), Real(100000)});
    EXPECT_NE(boundA.get()->obj, boundB.get()->obj) << "bound methods are new each time";
    EXPECT_EQ(Call("method_get_self", {*boundA.get()}).get()->obj, context);
    // Binding an existing method makes another one with the new self. The cached method must stay
    // unbound, and the call after the collection still gets that same object.
    Held rebound = Call("method", {gctest::ObjectValue(context), *first.get()});
    EXPECT_EQ(Call("method_get_self", {*rebound.get()}).get()->obj, context);

    // The cache keeps its methods alive through collections.
    QXObjectBase* cached = first.get()->obj;
    // The watch is a weak reference, so it does not itself keep the method alive.
    CWeakRef* watch = gctest::Watch(cached);
    GC_FullCollect();
    EXPECT_TRUE(gctest::Alive(watch));
    EXPECT_EQ(Call("method", {Make(RVK_UNDEFINED), Real(100000)}).get()->obj, cached);

    // Looked up by name, because the index depends on what has been registered and in which order.
    const int32_t index = Function_FindBuiltin("array_pop");
    Held builtin = Call("method", {Make(RVK_UNDEFINED), Real(index)});
    Held again = Call("method", {Make(RVK_UNDEFINED), Real(index)});
    EXPECT_NE(builtin.get()->obj, again.get()->obj) << "built-in methods are not cached";
    EXPECT_EQ(builtin.get()->obj->FindVariable("length")->val, 1) << "the registered count";
    EXPECT_EQ(Call("method_get_index", {*builtin.get()}).get()->val, index);

    // The two failures differ: -1 gives undefined, whereas 100007, in the range of script ids but
    // past the only script loaded, gives a value of object kind whose object is null. Code that
    // uses the result has to check for both.
    EXPECT_EQ(RValue_GetKind(Call("method", {Make(RVK_UNDEFINED), Real(-1)}).get()), RVK_UNDEFINED);
    Held missing = Call("method", {Make(RVK_UNDEFINED), Real(100007)});
    EXPECT_EQ(RValue_GetKind(missing.get()), RVK_OBJECT);
    EXPECT_EQ(missing.get()->obj, nullptr);
    // A number as the context is taken as an instance id, and one that matches no instance is an
    // error.
    EXPECT_EQ(ErrorOfCall("method", {Real(12345), Real(100000)}), "Unable to find instance for id 12345");
    EXPECT_EQ(ErrorOfCall("method_get_index", {*Numbers({1}).get()}), "unhandled type for JS_IsCallable 2");
}

// The last rows start two billion places before the array: the walk reaches its elements without
// passing the positions before it.
TEST_F(TypeBuiltins, MethodCallPassesElementsInsideTheArray) {
    // The recorder notes each call's arguments as text joined by commas, which is what the passed
    // column is compared with.
    Recorder f([](RValue* result, int32_t argc, RValue*) { RValue_SetReal(result, argc); });
    Held a = Numbers({1, 2, 3});
    // The range is an offset and a count. A negative offset counts from the end and a negative
    // count walks backwards: {-1, -2} starts at index 2 and takes 2 and 1, giving "3,2". An offset
    // past the end is brought back to the length, so {5, -5} visits 3, 2, 1, 0, -1 and passes
    // "3,2,1". Offsets before the start are not moved: -2147483648 becomes -2147483645, and
    // 2147483647 steps from there end at index 1, giving "1,2".
    const struct {
        std::vector<double> range;
        const char* passed;
    } cases[] = {
        {{}, "1,2,3"},  {{1}, "2,3"},       {{-1, -2}, "3,2"}, {{0, -5}, "1"}, {{-9}, ""},   {{-9, -2}, ""},
        {{3, -2}, "3"}, {{5, -5}, "3,2,1"}, {{2, 9}, "3"},     {{3}, ""},      {{1, 0}, ""},
        {{-2147483648.0, 2147483647}, "1,2"}, {{-2147483648.0, -2147483648.0}, ""},
    };
    for (const auto& c : cases) {
        f.calls.clear();
        std::vector<RValue> args{f.Value(), *a.get()};
        // An empty range adds no arguments at all, so those rows test the defaults and not zeros.
        for (double n : c.range)
            args.push_back(Real(n));
        Call("method_call", args);
        // The function is called exactly once even when no element falls inside the array; it then
        // gets no arguments.
        ASSERT_EQ(f.calls.size(), 1u);
        EXPECT_EQ(f.calls[0], c.passed) << testing::PrintToString(c.range);
    }
    EXPECT_EQ(ErrorOfCall("method_call", {f.Value(), Real(1)}), "method_call : argument 1 must be an array");
}

TEST_F(TypeBuiltins, WeakReferencesDieWithTheirTarget) {
    QXObjectBase* kept = RootedStruct(1);
    Held live = Call("weak_ref_create", {gctest::ObjectValue(kept)});
    // Nothing but the weak reference knows this target, so the collection below takes it.
    Held dead = Call("weak_ref_create", {gctest::ObjectValue(gctest::NewStruct())});
    // The weak references are themselves collected objects. Storing them in the global object lets
    // them outlive the collection so that they can be asked afterwards.
    gctest::Store(global, 2, live.get()->obj);
    gctest::Store(global, 3, dead.get()->obj);
    GC_FullCollect();
    EXPECT_EQ(Call("weak_ref_alive", {*live.get()}).get()->val, 1);
    EXPECT_EQ(Call("weak_ref_alive", {*dead.get()}).get()->val, 0);
    // A value that is no weak reference gives undefined, which is distinct from the 0 of a dead
    // one.
    EXPECT_EQ(RValue_GetKind(Call("weak_ref_alive", {Real(1)}).get()), RVK_UNDEFINED);

    // To scripts a weak reference is a "WeakRef" struct whose "ref" answers the target; it is no array.
    const int32_t ref = Code_Variable_FindOrAdd("ref");
    QXObjectBase* liveRef = live.get()->obj;
    EXPECT_STREQ(liveRef->className, "WeakRef");
    EXPECT_EQ(liveRef->GetSlot(ref)->obj, kept);
    EXPECT_EQ(RValue_GetKind(dead.get()->obj->GetSlot(ref)), RVK_UNDEFINED) << "the target is gone";
    RValue element = Make(RVK_UNDEFINED);
    EXPECT_EQ(testvalues::ErrorOf([&] { Variable_GetValue(liveRef, ref, 0, &element, false, false); }),
              "trying to index a property which is not an array");

    // The pair holds the dead reference at index 0 and the live one at index 1, so the answer
    // shows which elements a range reached.
    Held pair = Numbers({0, 0});
    EXPECT_TRUE(RValue_ArraySetValue(pair.get(), dead.get(), nullptr, 0));
    EXPECT_TRUE(RValue_ArraySetValue(pair.get(), live.get(), nullptr, 1));
    // The 5 at index 1 is no weak reference.
    Held mixed = Numbers({0, 5});
    EXPECT_TRUE(RValue_ArraySetValue(mixed.get(), live.get(), nullptr, 0));
    // The mixed array gives undefined as a whole although its first element is alive, so finding a
    // live one does not settle the answer; limited to {0, 1} it gives 1. Unlike in method_call, an
    // offset of -1 does not reach the last element: that one is alive, yet the answer is 0. A
    // range that starts past the end or has a count of 0 gives undefined.
    const struct {
        RValue array;
        std::vector<double> range;
        int answer; // -1: undefined
    } cases[] = {
        {*pair.get(), {}, 1},   {*pair.get(), {0, 1}, 0},  {*pair.get(), {-1}, 0}, {*pair.get(), {1}, 1},
        {*mixed.get(), {}, -1}, {*mixed.get(), {0, 1}, 1}, {*pair.get(), {5}, -1}, {*pair.get(), {0, 0}, -1},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args{c.array};
        for (double n : c.range)
            args.push_back(Real(n));
        Held answer = Call("weak_ref_any_alive", args);
        if (c.answer < 0)
            EXPECT_EQ(RValue_GetKind(answer.get()), RVK_UNDEFINED) << testing::PrintToString(c.range);
        else
            EXPECT_EQ(answer.get()->val, c.answer) << testing::PrintToString(c.range);
    }
    // An empty array is an error, unlike an empty range within a filled one.
    EXPECT_EQ(ErrorOfCall("weak_ref_any_alive", {*Numbers({}).get()}),
              "array passed to weak_ref_any_alive is invalid");
    EXPECT_EQ(ErrorOfCall("weak_ref_any_alive", {Real(1)}),
              "first argument to weak_ref_any_alive is not an array");
    EXPECT_EQ(ErrorOfCall("weak_ref_create", {Real(1)}), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(ErrorOfCall("weak_ref_alive"), "incorrect number of arguments to weak_ref_alive");
}

} // namespace

namespace {

// A method the root set cannot keep is not cached, nor handed out: what the cache holds is kept, and a
// refused call answers undefined.
TEST_F(TypeBuiltins, AMethodTheRootSetCannotKeepIsNotCached) {
    LoadScripts({"kvl_Script_Foo", "kvl_Script_Bar"});
    // The cache and the script's statics made first: the call below then only adds to the root set for
    // the cache.
    Call("method", {Make(RVK_UNDEFINED), Real(100001)});
    // Bound methods are not cached, so this makes the statics of script 100000 and still leaves
    // its place in the cache empty for the call under test.
    Call("method", {gctest::ObjectValue(RootedStruct(1)), Real(100000)});
    const gctest::RootSetEdge edge;
    Held answer;
    const bool finished = heapcountdown::EachSingleRefusal(
        [&] { answer = Call("method", {Make(RVK_UNDEFINED), Real(100000)}); },
        [&](bool threw) {
            // Whatever the outcome, a method found in the cache must also be in the kept root set,
            // or a collection could free it while the cache still points at it. The answer is
            // looked at only if the call did not throw, since otherwise it still holds the value
            // of an earlier round.
            if (QXObjectBase* cached = MethodCache_Find(100000)) {
                EXPECT_NE(GC_GetRootContainer()->kept->Find(cached), nullptr) << "cached, not kept";
                if (!threw) {
                    EXPECT_EQ(answer.get()->obj, cached);
                }
            } else if (!threw) {
                EXPECT_EQ(RValue_GetKind(answer.get()), RVK_UNDEFINED);
            }
        });
    EXPECT_TRUE(finished);
    // Once nothing is refused any more, the method must have been cached, so earlier refusals have
    // not spoilt the cache for good.
    EXPECT_NE(MethodCache_Find(100000), nullptr);
}

} // namespace
