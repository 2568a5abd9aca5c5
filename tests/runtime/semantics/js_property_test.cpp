// Property definition, puts and deletes, accessor pairs, function objects, arguments objects, the
// struct text form and error objects of the script-object layer.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "script/code/code.h"
#include "script/code/script_table.h"
#include "runtime/semantics/js_number.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

// The address of a temporary, for the length of the full expression.
const RValue* JsPropertyAt(const RValue& value) {
    return &value;
}

// The attributes of a property travel in the flags of its value, so the value passed to a define
// or stored in a slot also says how it may be changed.
RValue JsPropertyObjectValue(QXObjectBase* object, uint32_t flags = 0) {
    RValue value = Make(RVK_OBJECT);
    value.obj = object;
    value.flags = flags;
    return value;
}

// Takes and returns a copy; the caller's value keeps its own flags.
RValue WithFlags(RValue value, uint32_t flags) {
    value.flags = flags;
    return value;
}

QXObjectBase* JsPropertyNewStruct() {
    RValue value;
    JS_NewObject(&value);
    return value.obj;
}

// The value a property read gives, released by the holder.
Held Get(QXObjectBase* object, const char* name) {
    // Starting from unset lets the tests recognise a missing property by its kind. An accessor
    // pair comes back as the pair itself, without its getter being called; JS_GetMethod is the
    // read that runs the getter.
    Held held(Make(RVK_UNSET));
    Script_GetProperty(object, held.get(), name);
    return held;
}

// An object of class "Array" or "Arguments" over count elements 0, 1, 2, ...
QXObjectBase* NewIndexed(const char* className, int32_t count) {
    // The elements live in a second object, with dense storage, that hangs in the kElementsSlot
    // slot of the first. The class name is what makes puts, reads and deletes look there for names
    // that are indexes.
    QXObjectBase* object = JsPropertyNewStruct();
    object->className = className;
    QXObjectBase* elements = GC_AllocObject(count, RVK_UNSET, OBJECT_KIND_ARRAY, true);
    for (int32_t i = 0; i < count; ++i)
        elements->denseValues[i] = WithFlags(Real(i), 6);
    *object->GetOrCreateSlotById(kElementsSlot) = JsPropertyObjectValue(elements);
    return object;
}

// The object must have its elements slot, as those from NewIndexed and JS_BuildArguments do; a
// missing slot is not checked for.
QXObjectBase* ElementsOf(QXObjectBase* object) {
    return object->FindSlot(kElementsSlot)->obj;
}

// What the last call of Remember saw. A test that counts calls must set the counter to 0 first, as
// the values outlive each test.
int g_setterCalls = 0;
double g_setterValue = 0;
QXObjectBase* g_setterSelf = nullptr;

void GetSeven(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = Real(7);
}
// A wrong argument count is recorded as -1, which the test would see as a wrong value.
void Remember(RValue*, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    ++g_setterCalls;
    g_setterSelf = self;
    g_setterValue = argc == 1 ? args[0].val : -1;
}
// Adds the index to 40, so the result also tells which index the caller passed: 40 means index 0.
void BuiltinGetter(QXObjectBase*, int32_t index, RValue* value) {
    *value = Real(40 + index);
}

// An accessor pair (kind 2) with the given getter and setter entries (null: absent).
RValue AccessorPair(NativeEntry getter, NativeEntry setter, uint32_t flags) {
    // An absent side leaves its slot out altogether instead of storing an empty function. The
    // getter is declared with no parameters and the setter with one.
    QXObjectBase* pair = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_ACCESSOR_PAIR, false);
    if (getter != nullptr)
        *pair->GetOrCreateSlotById(kGetterSlot) = JsPropertyObjectValue(Script_NewFunctionObject(getter, 0, false));
    if (setter != nullptr)
        *pair->GetOrCreateSlotById(kSetterSlot) = JsPropertyObjectValue(Script_NewFunctionObject(setter, 1, false));
    return JsPropertyObjectValue(pair, flags);
}

std::string Text(const RValue& value) {
    return RValue_StringOrEmpty(&value);
}

// JS_StructToString has the form of a native function, so it is called with the struct as self and
// no arguments.
std::string StructText(QXObjectBase* object) {
    Held text;
    JS_StructToString(text.get(), object, object, 0, nullptr);
    return Text(*text);
}

TEST(JSProperty, DefineRedefinesByAttributes) {
    QXObjectBase* object = JsPropertyNewStruct();
    // Rejections are told by the return value: 1 for accepted, 0 for refused, and 2 for refused
    // when the last argument asks for a throw. The call itself raises nothing in that last case.
    RValue one = WithFlags(Real(1), PROPERTY_ENUMERABLE); // neither configurable nor writable
    EXPECT_EQ(JS_DefaultDefine(object, "fixed", &one, false), 1);

    const struct {
        RValue value;
        int answer;
        const char* why;
    } cases[] = {
        {WithFlags(Real(1), PROPERTY_ENUMERABLE), 1, "same value and flags change nothing"},
        {WithFlags(Real(1), PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE), 0, "cannot become configurable"},
        {WithFlags(Real(1), PROPERTY_ENUMERABLE | PROPERTY_WRITABLE), 0, "cannot become writable"},
        {WithFlags(Real(2), PROPERTY_ENUMERABLE), 0, "a read-only value cannot change"},
        {WithFlags(Real(1), 0), 1, "may stop being enumerable"},
        {WithFlags(Real(1), PROPERTY_ENUMERABLE), 0, "and not become enumerable again"},
        {Make(RVK_UNSET), 1, "unset changes nothing"},
    };
    // All cases run on the same property, so their order matters. The fifth takes the enumerable
    // flag away, which is why the sixth is refused although it equals the first, which was
    // accepted.
    for (const auto& c : cases) {
        RValue value = c.value;
        EXPECT_EQ(JS_DefaultDefine(object, "fixed", &value, false), c.answer) << c.why;
    }
    RValue two = WithFlags(Real(2), 0);
    EXPECT_EQ(JS_DefaultDefine(object, "fixed", &two, true), 2) << "rejection with throw set";
    Held fixed = Get(object, "fixed");
    // The value survived each refused change, and the flags are 0 because the one accepted change
    // removed the enumerable flag.
    EXPECT_EQ(fixed.get()->val, 1);
    EXPECT_EQ(fixed.get()->flags, 0u);

    // A configurable data property becomes an accessor pair: enumerable and configurable are the
    // AND of both.
    RValue loose = WithFlags(Real(3), PROPERTY_CONFIGURABLE);
    EXPECT_EQ(JS_DefaultDefine(object, "loose", &loose, false), 1);
    RValue pair = AccessorPair(GetSeven, nullptr, PROPERTY_ALL);
    EXPECT_EQ(JS_DefaultDefine(object, "loose", &pair, false), 1);
    // The old property was configurable only and the pair has all flags. Their AND keeps
    // configurable and drops enumerable, while writable is still set although the old property
    // lacked it.
    EXPECT_EQ(Get(object, "loose").get()->flags, unsigned{PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE});
    RValue pair2 = AccessorPair(GetSeven, nullptr, PROPERTY_ALL);
    // Replacing one pair by another is not handled and raises an error, even though the property
    // is configurable.
    EXPECT_EQ(ErrorOf([&] { JS_DefaultDefine(object, "loose", &pair2, false); }),
              "these are both accessors i guess??");

    // Clearing the bit stops new names only. The refused define must leave nothing behind, so the
    // read below finds no property.
    object->flags &= ~OBJECT_EXTENSIBLE;
    RValue fresh = WithFlags(Real(1), PROPERTY_ALL);
    EXPECT_EQ(JS_DefaultDefine(object, "fresh", &fresh, false), 0) << "not extensible";
    EXPECT_EQ(RValue_GetKind(Get(object, "fresh").get()), RVK_UNSET);
}

TEST(JSProperty, PutsFollowWritabilityAndTheChain) {
    QXObjectBase* base = JsPropertyNewStruct();
    RValue locked = WithFlags(Real(1), PROPERTY_ENUMERABLE);
    JS_DefaultDefine(base, "locked", &locked, false);
    QXObjectBase* child = JsPropertyNewStruct();
    // The chain is linked by hand: reads on the child that find nothing go on to the base.
    child->prototype = base;

    EXPECT_FALSE(JS_CanPut(child, "locked")) << "inherited read-only data";
    EXPECT_EQ(ErrorOf([&] { JS_PutValue(child, JsPropertyAt(Real(5)), "locked", true); }), "NoMessage");
    // Without the throw argument a refused put returns 0, just as a successful one does further
    // down. The return value does not tell them apart, so the value is read back.
    EXPECT_EQ(JS_PutValue(child, JsPropertyAt(Real(5)), "locked", false), 0);
    EXPECT_EQ(RValue_GetKind(Get(child, "locked").get()), RVK_NUMBER);
    EXPECT_EQ(Get(child, "locked").get()->val, 1);

    EXPECT_EQ(JS_PutValue(child, JsPropertyAt(Real(5)), "fresh", false), 0);
    Held fresh = Get(child, "fresh");
    EXPECT_EQ(fresh.get()->val, 5);
    EXPECT_EQ(fresh.get()->flags, unsigned{PROPERTY_ALL}) << "a new property takes flags 7";
    EXPECT_FALSE(base->HasVariable("fresh")) << "the put defines on the object itself";

    // Writable alone, so that the flags after the put differ from the full set a new property
    // would get.
    RValue counter = WithFlags(Real(0), PROPERTY_WRITABLE);
    JS_DefaultDefine(child, "counter", &counter, false);
    JS_PutValue(child, JsPropertyAt(Real(9)), "counter", false);
    EXPECT_EQ(Get(child, "counter").get()->flags, unsigned{PROPERTY_WRITABLE}) << "own data keeps its flags";

    // An object that is not extensible still takes puts to its own writable properties; only names
    // it lacks are refused.
    child->flags &= ~OBJECT_EXTENSIBLE;
    EXPECT_FALSE(JS_CanPut(child, "other"));
    EXPECT_TRUE(JS_CanPut(child, "counter"));
}

TEST(JSProperty, AccessorPairsCallTheirGetterAndSetter) {
    QXObjectBase* base = JsPropertyNewStruct();
    RValue pair = AccessorPair(GetSeven, Remember, PROPERTY_ALL);
    JS_DefaultDefine(base, "seven", &pair, false);
    QXObjectBase* child = JsPropertyNewStruct();
    child->prototype = base;

    Held got(Make(RVK_UNSET));
    // The getter is found on the prototype and run, so the result is its 7. The return value 0
    // reports success and is not the property.
    EXPECT_EQ(JS_GetMethod(child, got.get(), "seven"), 0);
    EXPECT_EQ(got.get()->val, 7);
    g_setterCalls = 0;
    // The put finds the pair on the prototype and calls its setter instead of defining a property
    // on the child, which is why the child still lacks the name afterwards.
    EXPECT_EQ(JS_PutValue(child, JsPropertyAt(Real(12)), "seven", false), 0);
    EXPECT_EQ(g_setterCalls, 1);
    EXPECT_EQ(g_setterValue, 12);
    EXPECT_EQ(g_setterSelf, child) << "the setter runs for the object written to";
    EXPECT_EQ(RValue_GetKind(Get(child, "seven").get()), RVK_OBJECT) << "the pair stays on the prototype";
    EXPECT_FALSE(child->HasVariable("seven"));

    // Without a getter the read is undefined; without a setter the put is refused.
    RValue bare = AccessorPair(nullptr, nullptr, PROPERTY_ALL);
    // Defined on the child itself, with both slots missing.
    JS_DefaultDefine(child, "bare", &bare, false);
    EXPECT_EQ(JS_GetMethod(child, got.get(), "bare"), 0);
    EXPECT_EQ(RValue_GetKind(got.get()), RVK_UNDEFINED);
    EXPECT_FALSE(JS_CanPut(child, "bare"));

    // A getter function with no body of its own runs through its "[[Call_Cpp_Builtin]]" pointer.
    RValue builtin = AccessorPair(GetSeven, nullptr, PROPERTY_ALL);
    // The getter's ordinary entry is taken out and the pointer put in its place. The stored
    // pointer carries no type, so it must be a function with the signature of BuiltinGetter. The
    // result 40 shows that it was called with index 0.
    auto* getter = static_cast<CScriptRef*>(builtin.obj->FindSlot(kGetterSlot)->obj);
    getter->nativeEntry = nullptr;
    getter->AddPointer("[[Call_Cpp_Builtin]]", reinterpret_cast<void*>(BuiltinGetter), 0);
    EXPECT_EQ(JS_CallGetter(child, got.get(), &builtin), 0);
    EXPECT_EQ(got.get()->val, 40);
}

TEST(JSProperty, ArrayPutsGrowAndFillWithUndefined) {
    QXObjectBase* array = NewIndexed("Array", 2);
    // Index 5 on an array of two elements grows it to 5 + 1 = 6. Elements 2, 3 and 4 lie in the
    // gap and must be undefined, not left unset.
    EXPECT_EQ(JS_PutValue(array, JsPropertyAt(Real(50)), "5", false), 0);
    QXObjectBase* elements = ElementsOf(array);
    ASSERT_EQ(elements->denseCount, 6);
    for (int32_t i = 2; i < 5; ++i)
        EXPECT_EQ(RValue_GetKind(&elements->denseValues[i]), RVK_UNDEFINED) << i;
    EXPECT_EQ(elements->denseValues[5].val, 50);
    EXPECT_EQ(elements->denseValues[5].flags, 6u);
    EXPECT_EQ(elements->denseValues[1].val, 1) << "earlier elements stay";

    // A put to an existing index overwrites it and leaves the count alone.
    JS_PutValue(array, JsPropertyAt(Real(1)), "1", false);
    EXPECT_EQ(elements->denseCount, 6);
    JS_PutValue(array, JsPropertyAt(Real(3)), "name", false);
    EXPECT_EQ(Get(array, "name").get()->val, 3) << "other names are properties";
    JS_PutValue(array, JsPropertyAt(Real(4)), "99999999999", false);
    EXPECT_EQ(elements->denseCount, 6) << "an index beyond 32 bits is a named property";

    Held element(Make(RVK_UNSET));
    // The fraction of the index is dropped, so 5.7 reads element 5. One past the end, at 6, the
    // read still answers true and gives undefined. Only a base that is no object, as in the last
    // check, answers false.
    EXPECT_TRUE(JS_GetElement(JsPropertyAt(JsPropertyObjectValue(array)), JsPropertyAt(Real(5.7)), element.get()));
    EXPECT_EQ(element.get()->val, 50);
    EXPECT_TRUE(JS_GetElement(JsPropertyAt(JsPropertyObjectValue(array)), JsPropertyAt(Real(6)), element.get()));
    EXPECT_EQ(RValue_GetKind(element.get()), RVK_UNDEFINED);
    EXPECT_FALSE(JS_GetElement(JsPropertyAt(Real(1)), JsPropertyAt(Real(0)), element.get()));

    QXObjectBase* object = JsPropertyNewStruct();
    // A plain struct has no elements, so the number 3 becomes the name "3". Unlike on an array, a
    // missing key answers false here.
    object->AddReal("3", 33, 7);
    EXPECT_TRUE(JS_GetElement(JsPropertyAt(JsPropertyObjectValue(object)), JsPropertyAt(Real(3)), element.get())) << "by the key's text";
    EXPECT_EQ(element.get()->val, 33);
    EXPECT_FALSE(JS_GetElement(JsPropertyAt(JsPropertyObjectValue(object)), JsPropertyAt(Real(4)), element.get()));
}

TEST(JSProperty, DeletesByClassAndAttributes) {
    QXObjectBase* arguments = NewIndexed("Arguments", 3);
    Held answer;
    // The outcome is a bool written to the second argument. An index outside the elements answers
    // false, whereas a missing name on a plain struct, at the end of this test, answers true.
    JS_DefaultDelete(arguments, answer.get(), "7", false);
    EXPECT_EQ(RValue_GetKind(answer.get()), RVK_BOOL);
    EXPECT_EQ(answer.get()->val, 0) << "outside the elements";
    JS_DefaultDelete(arguments, answer.get(), "1", false);
    EXPECT_EQ(answer.get()->val, 1);
    // Deleting an element only makes it undefined; the elements after it do not move down.
    EXPECT_EQ(RValue_GetKind(&ElementsOf(arguments)->denseValues[1]), RVK_UNDEFINED);

    QXObjectBase* object = JsPropertyNewStruct();
    // Lacks the configurable flag, which is what guards it from deletion. The same delete answers
    // false or raises an error depending on the last argument alone.
    object->AddReal("kept", 1, PROPERTY_ENUMERABLE);
    object->AddString("gone", "text", PROPERTY_CONFIGURABLE);
    JS_DefaultDelete(object, answer.get(), "kept", false);
    EXPECT_EQ(answer.get()->val, 0);
    EXPECT_EQ(ErrorOf([&] { JS_DefaultDelete(object, answer.get(), "kept", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
    JS_DefaultDelete(object, answer.get(), "gone", true);
    EXPECT_EQ(answer.get()->val, 1);
    EXPECT_FALSE(object->HasVariable("gone"));
    JS_DefaultDelete(object, answer.get(), "never", true);
    EXPECT_EQ(answer.get()->val, 1) << "a missing property deletes";
}

TEST(JSProperty, ArgumentsPadToTheDeclaredLength) {
    CScriptRef* function = Script_NewFunctionObject(GetSeven, 3, false);
    Held text = Held::Text("a");
    const RValue values[] = {*text};
    RValue arguments;
    // One value is passed to a function that declares three parameters. The elements are padded
    // with undefined up to 3, but the length property still tells the 1 value really passed.
    JS_BuildArguments(&arguments, function, 1, values, false);
    QXObjectBase* object = arguments.obj;
    EXPECT_STREQ(object->className, "Arguments");
    EXPECT_EQ(Get(object, "length").get()->val, 1);
    EXPECT_EQ(Get(object, "length").get()->flags, 6u);
    QXObjectBase* elements = ElementsOf(object);
    ASSERT_EQ(elements->denseCount, 3);
    EXPECT_EQ(Text(elements->denseValues[0]), "a");
    EXPECT_EQ(elements->denseValues[0].flags, 7u);
    EXPECT_EQ(RValue_GetKind(&elements->denseValues[2]), RVK_UNDEFINED);
    EXPECT_EQ(Text(*Get(object, "0")), "a") << "read through the arguments get hook";
    EXPECT_EQ(Get(object, "callee").get()->obj, function);

    // A put by index goes into the elements object itself, so the pointer taken above sees the new
    // value.
    JS_PutValue(object, JsPropertyAt(Real(8)), "2", false);
    EXPECT_EQ(elements->denseValues[2].val, 8);
    // With the last argument true the object has no callee. The result overwrites the same
    // variable, so the older object and its elements are no longer reachable through it.
    JS_BuildArguments(&arguments, function, 1, values, true);
    EXPECT_EQ(RValue_GetKind(Get(arguments.obj, "callee").get()), RVK_UNSET);
}

TEST(JSProperty, StructTextForm) {
    QXObjectBase* object = JsPropertyNewStruct();
    EXPECT_EQ(StructText(object), "{  }");
    object->AddReal("a", 1, 7);
    object->AddString("s", "x", 7);
    const std::string text = StructText(object);
    // Both orders are accepted, since the order in which the members are listed is not fixed.
    EXPECT_TRUE(text == "{ a : 1, s : \"x\" }" || text == "{ s : \"x\", a : 1 }") << text;

    // A struct that holds itself would never end. The warning text takes the place of the inner
    // struct at the point where it comes up again.
    QXObjectBase* loop = JsPropertyNewStruct();
    loop->AddObject("self", loop, 7);
    EXPECT_EQ(StructText(loop), "{ self : \"Warning: recursive struct found\" }");

    // The loop is entered once from outside, so it is written out one level before the warning
    // appears. Being nested is not by itself a recursion.
    QXObjectBase* holder = JsPropertyNewStruct();
    holder->AddObject("inner", loop, 7);
    EXPECT_EQ(StructText(holder), "{ inner : { self : \"Warning: recursive struct found\" } }");

    // The getter is run and its result written, so the text shows 7 and not the pair. A member
    // that holds undefined is listed and not left out.
    QXObjectBase* withGetter = JsPropertyNewStruct();
    RValue pair = AccessorPair(GetSeven, nullptr, 7);
    JS_DefaultDefine(withGetter, "seven", &pair, false);
    withGetter->AddRValue("none", JsPropertyAt(Make(RVK_UNDEFINED)), 7);
    const std::string got = StructText(withGetter);
    EXPECT_NE(got.find("seven : 7"), std::string::npos) << got;
    EXPECT_NE(got.find("none : undefined"), std::string::npos) << got;
}

TEST(JSProperty, FunctionObjectsAndInstanceTests) {
    // The last argument makes the function a constructor, which shows in its flags. The declared
    // length 2 can be read as a property.
    CScriptRef* function = Script_NewFunctionObject(GetSeven, 2, true);
    EXPECT_STREQ(function->className, "Function");
    EXPECT_NE(function->flags & OBJECT_CONSTRUCTOR, 0u);
    EXPECT_EQ(Get(function, "length").get()->val, 2);
    EXPECT_NE(RValue_GetKind(Get(function, "toString").get()), RVK_UNSET) << "inherited from Object";

    Held made;
    // Constructing gives a new object of class "Object", not "Function". The entry is called
    // directly, with the function as self and no arguments.
    function->constructEntry(made.get(), function, nullptr, 0, nullptr);
    ASSERT_EQ(RValue_GetKind(made.get()), RVK_OBJECT);
    EXPECT_STREQ(made.get()->obj->className, "Object");

    // The test has three answers: 1 for an instance, 0 for none, and 2 when the function has no
    // prototype slot to compare with. A caller must not take the answer as a plain bool.
    EXPECT_EQ(function->instanceTest(function, JsPropertyAt(JsPropertyObjectValue(made.get()->obj))), 2) << "no prototype slot";
    QXObjectBase* prototype = JsPropertyNewStruct();
    *function->GetOrCreateSlotById(kPrototypeSlot) = JsPropertyObjectValue(prototype);
    // The prototype sits two steps up from this child, so finding it takes a walk along the chain
    // and not just a look at the first link. The walk begins above the object, so the prototype
    // itself is no instance.
    QXObjectBase* child = JsPropertyNewStruct();
    child->prototype = JsPropertyNewStruct();
    child->prototype->prototype = prototype;
    EXPECT_EQ(function->instanceTest(function, JsPropertyAt(JsPropertyObjectValue(child))), 1);
    EXPECT_EQ(function->instanceTest(function, JsPropertyAt(JsPropertyObjectValue(prototype))), 0) << "not its own instance";
    EXPECT_EQ(function->instanceTest(function, JsPropertyAt(Real(1))), 0);

    // Ends the chain, having no prototype of its own. It is another object than the one new
    // structs share, so changing it would not reach them.
    QXObjectBase* fresh = Script_GetObjectPrototype();
    EXPECT_EQ(fresh->prototype, nullptr);
    EXPECT_NE(fresh, JsPropertyNewStruct()->prototype) << "built afresh";
}

// The sum of an array-form native's arguments.
void SumArguments(QXObjectBase*, QXObjectBase*, RValue* result, int32_t argc, RValue** args) {
    // This form takes the result as its third parameter, after the two objects, and receives
    // pointers to the arguments instead of the values in a row.
    double sum = 0;
    for (int32_t i = 0; i < argc; ++i)
        sum += args[i]->val;
    *result = Real(sum);
}

// An array-form native is called with pointers to its arguments; when memory for them is refused it is
// not called, and the call answers that failure (reported as out of memory), never success.
TEST(JSProperty, AnArrayFormNativeWhosePointersAreRefusedIsAFailedCall) {
    CScriptRef* method = Script_NewFunctionObject(GetSeven, 0, false);
    // The ordinary entry is cleared so that the call takes the array form.
    method->nativeEntry = nullptr;
    method->nativeArrayEntry = SumArguments;
    RValue args[] = {Real(1), Real(2)};
    int32_t status = -1;
    Held result;
    const bool completed = heapcountdown::EachSingleRefusal(
        [&] {
            *result = Make(RVK_UNDEFINED);
            status = Script_CallFunctionObject(method, method, result.get(), method, 2, args);
        },
        [&](bool) {
            // The result is set to undefined before each run, so a number can only come from
            // SumArguments: 1 + 2 = 3. Otherwise the native was not called, and the status has to
            // say so.
            if (RValue_GetKind(result.get()) == RVK_NUMBER) {
                EXPECT_EQ(status, JS_DONE);
                EXPECT_EQ(result.get()->val, 3);
            } else {
                EXPECT_EQ(status, JS_FAILED) << "not called";
            }
        });
    EXPECT_TRUE(completed);
}

TEST(JSProperty, ErrorObjects) {
    Held message = Held::Text("went wrong");
    const RValue values[] = {*message};
    RValue error;
    // The first argument becomes the name and the first passed value the message. A null stands
    // where other natives get their object, and the error is written to the third argument.
    JS_NewError("TypeError", nullptr, &error, 1, values);
    QXObjectBase* object = error.obj;
    EXPECT_STREQ(object->className, "Error");
    EXPECT_EQ(object->prototype, nullptr);
    EXPECT_EQ(Text(*Get(object, "message")), "went wrong");
    EXPECT_EQ(Text(*Get(object, "name")), "TypeError");
    EXPECT_EQ(Text(*Get(object, "callstack")), "");
    EXPECT_EQ(Get(object, "name").get()->flags, 0u);
    // The prototype link of the error is null, yet it has an object in its prototype slot, and the
    // constructor of that object points back to the error.
    const RValue* holder = object->FindSlot(kPrototypeSlot);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(Get(holder->obj, "constructor").get()->obj, object);

    // With no values passed the message is still there as an empty text, so a reader need not test
    // for it.
    JS_NewError("Error", nullptr, &error, 0, nullptr);
    EXPECT_EQ(Text(*Get(error.obj, "message")), "");
}

} // namespace
