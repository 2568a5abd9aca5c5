// Conversions, text form, argument getters and array elements where the values are script objects.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "base/memory/memory_manager.h"
#include "base/memory/scratch.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/js_number.h"
#include "runtime/semantics/value_text.h"
#include "runtime/gc/gc.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_ref.h"
#include "support/fake_instances.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

// Properties of the test structs: each struct keeps at most these two named members, in slots 0
// and 1 of its slot map, and a get hook that reads them by name.
void TestGetHook(QXObjectBase* object, RValue* out, const char* name) {
    // The ids are the slot numbers that SetMember fills: "toString" reads slot 0 and "valueOf"
    // slot 1. Other names get -1 and skip the slot lookup.
    const int32_t id = std::strcmp(name, "toString") == 0 ? 0 : std::strcmp(name, "valueOf") == 0 ? 1 : -1;
    const RValue* slot = id < 0 ? nullptr : object->FindSlot(id);
    // A missing or unset slot leaves the caller's out as it was, so the caller sees no member
    // rather than an unset value.
    if (slot != nullptr && RValue_GetKind(slot) != RVK_UNSET) *out = *slot;
}

RValue ObjectValuesObjectValue(QXObjectBase* object) {
    RValue value = Make(RVK_OBJECT);
    value.obj = object;
    return value;
}

// Allocates a struct whose lookups by name go through TestGetHook, so members need just a slot
// number and no registered name.
QXObjectBase* ObjectValuesNewStruct() {
    QXObjectBase* object = GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    object->getHook = TestGetHook;
    return object;
}

CScriptRef* NewMethod(NativeEntry entry) {
    auto* method = new CScriptRef();
    method->nativeEntry = entry;
    return method;
}

void SetMember(QXObjectBase* object, int32_t id, QXObjectBase* value) {
    *object->GetOrCreateSlotById(id) = ObjectValuesObjectValue(value);
}

// toString of the test structs: "{ " + the struct's "inner" member (slot 2) printed + " }".
void PrintInner(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    // Slot 2 has no name in TestGetHook and is reached by number alone. When it holds a struct
    // with the same toString, TextOf comes back into this function one level deeper, which is how
    // nested braces arise.
    const RValue* inner = self->FindSlot(2);
    std::string text = "{ " + (inner == nullptr ? std::string() : TextOf(*inner)) + " }";
    RValue_SetString(result, text.c_str());
}

void AnswerFive(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = Real(5);
}

void AnswerSelf(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    *result = ObjectValuesObjectValue(self);
}

} // namespace

TEST(ObjectValues, KindNamesAndStructArguments) {
    // The expected messages begin with this global name. It is set back to null at the end so that
    // later tests don't inherit it.
    g_pCurrentBuiltinName = "static_set";
    QXObjectBase* structObject = ObjectValuesNewStruct();
    QXObjectBase* instance = ObjectValuesNewStruct();
    // Just the kind differs from structObject, so the refusal of args[2] below rests on objectKind
    // alone.
    instance->objectKind = OBJECT_KIND_INSTANCE;
    // Indexes count from 0 but the messages count from 1: args[2] is reported as "argument 3". The
    // instance and the object value given no object are both still described as "(struct)" in the
    // error.
    const RValue args[] = {ObjectValuesObjectValue(structObject), ObjectValuesObjectValue(NewMethod(AnswerFive)),
                           ObjectValuesObjectValue(instance), Make(RVK_OBJECT), Real(1)};
    EXPECT_STREQ(RValue_KindName(&args[0]), "struct");
    EXPECT_STREQ(RValue_KindName(&args[1]), "method");
    EXPECT_EQ(Arg_GetStruct(args, 0), structObject);
    EXPECT_EQ(ErrorOf([&] { Arg_GetStruct(args, 2); }),
              "static_set argument 3 incorrect type (struct) needs to be a struct");
    EXPECT_EQ(ErrorOf([&] { Arg_GetStruct(args, 3); }),
              "static_set argument 4 incorrect type (struct) needs to be a struct");
    EXPECT_EQ(ErrorOf([&] { Arg_GetStruct(args, 4); }),
              "static_set argument 5 incorrect type (number) needs to be a struct");
    g_pCurrentBuiltinName = nullptr;
}

TEST(ObjectValues, TextFormCallsToStringAndStopsAtRecursion) {
    QXObjectBase* outer = ObjectValuesNewStruct();
    QXObjectBase* inner = ObjectValuesNewStruct();
    CScriptRef* print = NewMethod(PrintInner);
    SetMember(outer, 0, print);
    SetMember(inner, 0, print);
    Held word = Held::Text("w");
    *inner->GetOrCreateSlotById(2) = *word;
    SetMember(outer, 2, inner);
    // Outer's toString prints slot 2, which is inner; inner's toString prints its own slot 2, the
    // string, giving { "w" }. Outer then wraps that in its own braces.
    EXPECT_EQ(TextOf(ObjectValuesObjectValue(outer)), "{ { \"w\" } }");
    // A struct holding itself prints the nested occurrence as the warning.
    SetMember(inner, 2, inner);
    // Inner's slot 2 held "w" until the store above. The one pair of braces shows that toString
    // ran once and that the nested print gave the warning instead of calling it again.
    EXPECT_EQ(TextOf(ObjectValuesObjectValue(inner)), "{ \"Warning: recursive struct found\" }");
    // A struct without toString prints nothing.
    EXPECT_EQ(TextOf(ObjectValuesObjectValue(ObjectValuesNewStruct())), "");
    *inner->GetOrCreateSlotById(2) = Make(RVK_UNDEFINED);
}

TEST(ObjectValues, StructsConvertThroughValueOf) {
    g_pCurrentBuiltinName = "f";
    QXObjectBase* five = ObjectValuesNewStruct();
    SetMember(five, 1, NewMethod(AnswerFive));
    QXObjectBase* plain = ObjectValuesNewStruct();
    QXObjectBase* selfish = ObjectValuesNewStruct();
    SetMember(selfish, 1, NewMethod(AnswerSelf));
    // Index 0 answers 5 from valueOf, index 1 has no members at all, and index 2 answers itself,
    // which is still an object.
    const RValue args[] = {ObjectValuesObjectValue(five), ObjectValuesObjectValue(plain), ObjectValuesObjectValue(selfish)};
    EXPECT_EQ(Arg_GetReal(args, 0), 5.0);
    EXPECT_EQ(Arg_GetInt32(args, 0), 5);
    EXPECT_EQ(RValue_ToInt64(&args[0]), 5);
    EXPECT_TRUE(std::isnan(Arg_GetReal(args, 1)));
    EXPECT_TRUE(std::isnan(RValue_ToReal(&args[2]))); // valueOf answering no primitive
    // The same struct that reads as NaN through Arg_GetReal gives 0 as an int32, so a failed
    // conversion can't be told from a real zero here.
    EXPECT_EQ(RValue_ToInt32(&args[1]), 0);
    {
        // Declared ahead of the instance so that it is still alive when the conversion looks for
        // the id.
        const FakeInstanceIds ids;
        const RValue instanceValue = ObjectValuesObjectValue(FakeInstanceIds::NewInstance());
        EXPECT_EQ(RValue_ToInt32(&instanceValue), FakeInstanceIds::kId); // an instance converts to its id
    }
    g_pCurrentBuiltinName = nullptr;
}

namespace {

// Both recorders overwrite this pair on each call, so a check has to follow the access it is about
// before another accessor runs.
QXObjectBase* s_seenSelf = nullptr;
RValue s_seenArgument{};

// The parameter order differs from the method entries above: self comes first and the result
// third. The argument recorded is the element index.
void RecordGet(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    s_seenSelf = self;
    // A call without arguments is recorded as unset, which the RVK_INT64 check below would catch.
    s_seenArgument = argc > 0 ? args[0] : Make(RVK_UNSET);
    *result = Real(42);
}

// Here args[0] is the value being written, not an index, and it is read without looking at the
// count, so the caller must pass one.
void RecordSet(QXObjectBase* self, QXObjectBase*, RValue*, int32_t, RValue* args) {
    s_seenSelf = self;
    s_seenArgument = args[0];
}

} // namespace

TEST(ObjectValues, ArrayElementsHoldingAccessorsCallThem) {
    QXObjectBase self;
    QXObjectBase* bound = ObjectValuesNewStruct();
    // With no bound object the getter and setter receive the self of the access; boundAccessor
    // below hands its getter bound instead, and has no setter.
    QXObjectBase* accessor = RValue_NewPropertyAccessor(nullptr, RecordGet, RecordSet);
    QXObjectBase* boundAccessor = RValue_NewPropertyAccessor(bound, RecordGet, nullptr);
    Held a;
    // Nothing stands at these indexes yet, so the accessors are stored as the elements themselves.
    // The array pointer is read from the value after both stores.
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(ObjectValuesObjectValue(accessor)), &self, 0));
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(ObjectValuesObjectValue(boundAccessor)), &self, 1));
    RefDynamicArrayOfRValue* array = a.get()->arr;

    RValue out = Make(RVK_UNDEFINED);
    ASSERT_TRUE(RValue_GetProperty(&out, a.get(), &self, 0, false, false));
    EXPECT_EQ(out.val, 42.0);
    EXPECT_EQ(s_seenSelf, &self);
    EXPECT_EQ(RValue_GetKind(&s_seenArgument), RVK_INT64);
    EXPECT_EQ(s_seenArgument.v64, 0);
    // The access passes &self again, yet the getter must see bound: the accessor's own object
    // wins.
    ASSERT_TRUE(RValue_GetProperty(&out, a.get(), &self, 1, false, false));
    EXPECT_EQ(s_seenSelf, bound);

    // Writing the element runs the setter and keeps the accessor in place.
    ASSERT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(7)), &self, 0));
    // The recorded argument went from the index 0 to the written 7, so the setter ran.
    EXPECT_EQ(s_seenArgument.val, 7.0);
    EXPECT_EQ(array->items[0].obj, accessor);
    // Element 1 has a getter but no setter, so the write raises an error instead of replacing the
    // accessor.
    EXPECT_EQ(ErrorOf([&] { (void)RValue_ArraySetValue(a.get(), &*Held(Real(1)), &self, 1); }),
              "Unable to set property");
    // Element 0 has a setter but no bound object, so a null self leaves it nothing to run on.
    EXPECT_EQ(ErrorOf([&] { (void)RValue_ArraySetValue(a.get(), &*Held(Real(1)), nullptr, 0); }),
              "Dynamically bound property called with NULL self");
    EXPECT_EQ(GC_GetCurrentOwner(), nullptr) << "a raised error leaves no owner behind";
    // An accessor value indexed directly passes the index to its getter.
    RValue direct = ObjectValuesObjectValue(accessor);
    ASSERT_TRUE(RValue_GetProperty(&out, &direct, &self, 3, false, false));
    EXPECT_EQ(s_seenArgument.v64, 3);
    // The value still points at the deleted array until the next statement overwrites it, which
    // must happen before Held goes out of scope.
    delete array;
    *a = Make(RVK_UNDEFINED);
}

namespace {} // namespace
