/*
 * Checks which script values count as callable and how a callable is taken from an argument list
 * or reached through a struct's toString. The native entries stand in for built-ins: two of them
 * answer a method value, and those methods' own entries answer a fixed result that shows which one
 * ran. Each test empties the function table first, so the entry it adds is built-in 0, and at its
 * end clears the table and the global it set, which later tests share.
 */
#include "script/calls/callable_args.h"

#include <gtest/gtest.h>

#include <string>

#include "base/memory/scratch.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/gc/gc.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/script_call.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/script_ref.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

RValue ObjectValue(QXObjectBase* object) {
    RValue value = Make(RVK_OBJECT);
    value.obj = object;
    return value;
}

QXObjectBase* NewStruct() {
    return GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
}

CScriptRef* NewMethod(NativeEntry entry) {
    auto* method = new CScriptRef();
    method->nativeEntry = entry;
    return method;
}

void AnswerFive(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = Real(5);
}

void MakeMethod(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = ObjectValue(NewMethod(AnswerFive));
}

void AnswerName(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, "named");
}

void MakeNameMethod(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = ObjectValue(NewMethod(AnswerName));
}

// The test structs keep one member, toString, in slot 0.
void ToStringGetHook(QXObjectBase* object, RValue* out, const char* name) {
    // The name is compared by its characters, not its address. Any other name finds no slot and
    // leaves out as the caller had it.
    const RValue* slot = std::string(name) == "toString" ? object->FindSlot(0) : nullptr;
    if (slot != nullptr) *out = *slot;
}

QXObjectBase* StructPrintedBy(double function) {
    QXObjectBase* object = NewStruct();
    object->getHook = ToStringGetHook;
    *object->GetOrCreateSlotById(0) = Real(function);
    return object;
}

// Fits the four-argument maker to the two-argument form that Script_SetCallableMethodMaker takes,
// with null for both objects.
bool MakeUnbound(const RValue* value, RValue* method) {
    return Script_MakeFunctionMethod(value, method, nullptr, nullptr);
}

} // namespace

TEST(CallableArgs, MethodsAndFunctionIndexes) {
    Function_FreeTable();
    Function_Add("method", MakeMethod, 2);
    g_pCurrentBuiltinName = "array_sort";
    const RValue method = ObjectValue(NewMethod(AnswerFive));
    // Text made of digits is not read as a function index, so "0" is refused although the number 0
    // is accepted.
    Held name = Held::Text("0");
    const RValue args[] = {method, Real(0), Int32(1), *name, ObjectValue(NewStruct())};
    EXPECT_TRUE(RValue_IsCallable(&args[0]));
    EXPECT_TRUE(RValue_IsCallable(&args[1]));  // built-in 0
    EXPECT_FALSE(RValue_IsCallable(&args[2])); // only one built-in
    EXPECT_FALSE(RValue_IsCallable(&args[3]));
    EXPECT_FALSE(RValue_IsCallable(&args[4]));
    // A method is answered in place, as the address of the argument itself. The number 0 below has
    // no method to point at, so one is made for it through the built-in added as "method".
    EXPECT_EQ(Arg_GetCallable(args, 0, nullptr, nullptr), &args[0]);
    const RValue* made = Arg_GetCallable(args, 1, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(RValue_KindName(made), "method");
    EXPECT_EQ(ErrorOf([&] { Arg_GetCallable(args, 2, nullptr, nullptr); }),
              "array_sort :: argument 2 is neither a method or a function");
    EXPECT_EQ(ErrorOf([&] { Arg_GetCallable(args, 4, nullptr, nullptr); }),
              "array_sort :: argument 4 is neither a method or a function");
    Scratch_Reset();
    Function_FreeTable();
    g_pCurrentBuiltinName = nullptr;
}

// A struct prints what its toString answers whenever that is callable: a number naming a built-in
// or a script is called as a method is; a number naming nothing prints nothing.
TEST(CallableArgs, AToStringThatNamesAFunctionIsCalledForTheTextForm) {
    Function_FreeTable();
    Function_Add("method", MakeNameMethod, 2);
    Script_SetCallableMethodMaker(MakeUnbound);
    // The number 0 in slot 0 leads to the added built-in, whose method runs AnswerName, so "named"
    // can appear only if the whole chain was followed.
    const RValue value = ObjectValue(StructPrintedBy(0));
    EXPECT_EQ(RValue_ToStdString(&value), "named");
    // The table holds one entry, so 7 is out of its range.
    const RValue other = ObjectValue(StructPrintedBy(7));
    EXPECT_EQ(RValue_ToStdString(&other), "");
    Script_SetCallableMethodMaker(nullptr);
    Function_FreeTable();
}
