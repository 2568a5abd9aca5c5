// Conversions, equality, relational comparison and type names of the script-object layer.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "runtime/semantics/js_compare.h"
#include "runtime/semantics/js_convert.h"
#include "runtime/semantics/js_number.h"
#include "runtime/semantics/js_object.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_ref.h"
#include "support/fake_instances.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The address of a temporary, for the length of the full expression.
const RValue* JsConvertAt(const RValue& value) {
    return &value;
}

// Only the pointer is stored; no count is raised. A null object is allowed and used by the truth
// test below.
RValue JsConvertObjectValue(QXObjectBase* object) {
    RValue value = Make(RVK_OBJECT);
    value.obj = object;
    return value;
}

// A plain struct whose members name answers are function objects over the given entries.
QXObjectBase* StructWith(const char* name, NativeEntry entry, const char* name2 = nullptr,
                         NativeEntry entry2 = nullptr) {
    // The functions are added as ordinary members, so the conversions find them by name, as they
    // would find a script's own valueOf or toString.
    RValue value;
    JS_NewObject(&value);
    value.obj->AddObject(name, Script_NewFunctionObject(entry, 0, false), 7);
    if (name2 != nullptr) value.obj->AddObject(name2, Script_NewFunctionObject(entry2, 0, false), 7);
    return value.obj;
}

void AnswerFive(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = Real(5);
}
void AnswerText(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetString(result, "text");
}
// The answer is an object and so not a primitive: a conversion that calls this has to go on to its
// next method or fail.
void AnswerSelf(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    *result = JsConvertObjectValue(self);
}

// The text is copied into the std::string before the holder releases the converted value.
std::string ToText(const RValue& value) {
    Held text;
    EXPECT_EQ(JS_ToString(text.get(), &value), JS_DONE);
    return RValue_StringOrEmpty(text.get());
}

// The 32-bit result comes back as a number value, held as a double in val, not as an int32 value.
double ToInt32(const RValue& value) {
    RValue result = Make(RVK_UNSET);
    EXPECT_EQ(JS_ToInt32(&result, &value), JS_DONE);
    EXPECT_EQ(RValue_GetKind(&result), RVK_NUMBER);
    return result.val;
}

// The result is not always a number: where NaN takes part it is undefined, so a caller that may
// meet NaN has to look at the kind before reading val.
RValue Compare(const RValue& x, const RValue& y) {
    RValue result = Make(RVK_UNSET);
    EXPECT_EQ(JS_Compare(&result, &x, &y, true), JS_DONE);
    return result;
}

// Checks that the call succeeded and answered a number before reading it; 1 means equal.
bool LooseEqual(const RValue& x, const RValue& y) {
    RValue result = Make(RVK_UNSET);
    EXPECT_EQ(JS_Equals(&result, &x, &y), JS_DONE);
    EXPECT_EQ(RValue_GetKind(&result), RVK_NUMBER);
    return result.val == 1;
}

// Both conversions drop the fraction and then wrap modulo 2^32, and differ only in how they read
// the top bit. -1.5 becomes -1, which as unsigned is 4294967296 - 1 = 4294967295. 2147483648 is
// 2^31, so it stays as it is unsigned and turns into -2147483648 signed. 1e20 leaves 1661992960,
// which is below 2^31 and so the same in both. NaN and the infinities give 0.
TEST(JSConvert, ToInt32AndToUint32Wrap) {
    const struct {
        double in, int32, uint32;
    } cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {4294967297.0, 1, 1},
        {-1.5, -1, 4294967295.0},
        {-4294967297.0, -1, 4294967295.0},
        {1e20, 1661992960, 1661992960},
        {kNaN, 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {-0.0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToInt32(Real(c.in)), c.int32) << c.in;
        RValue result = Make(RVK_UNSET);
        EXPECT_EQ(JS_ToUint32(&result, JsConvertAt(Real(c.in))), JS_DONE);
        EXPECT_EQ(result.val, c.uint32) << c.in;
    }
    // 4294967295 has all 32 low bits set, which reads as -1. The int64 2^32 below has none of them
    // set and gives 0.
    Held hex = Held::Text("0xFFFFFFFF"); // an int64 from the number conversion
    EXPECT_EQ(ToInt32(*hex), -1);
    EXPECT_EQ(ToInt32(Int64(int64_t{1} << 32)), 0);
}

// Negative zero loses its sign, 1e21 switches to the exponent form, and a bool counts as true for
// a number other than 0 or 1 too. An array has a placeholder text here, where JS_ToBoolean raises
// an error for the same kind.
TEST(JSConvert, ToStringByKind) {
    Held text = Held::Text("shared");
    EXPECT_EQ(ToText(Real(0.1)), "0.1");
    EXPECT_EQ(ToText(Real(-0.0)), "0");
    EXPECT_EQ(ToText(Real(1e21)), "1e+21");
    EXPECT_EQ(ToText(Real(kNaN)), "NaN");
    EXPECT_EQ(ToText(Real(-kInf)), "-Infinity");
    EXPECT_EQ(ToText(Int32(-7)), "-7");
    EXPECT_EQ(ToText(Int64(int64_t{1} << 40)), "1099511627776");
    EXPECT_EQ(ToText(Make(RVK_UNDEFINED)), "undefined");
    EXPECT_EQ(ToText(Make(RVK_NULL)), "null");
    EXPECT_EQ(ToText(Bool(2)), "true");
    EXPECT_EQ(ToText(Make(RVK_ARRAY)), "[[unknown]]");

    RValue shared = Make(RVK_UNSET);
    // Taken before the conversion, so the difference is exactly the reference that the result
    // holds. The result is a bare RValue with no holder, so it has to be freed by hand below.
    const int32_t before = text.get()->str->refCount;
    EXPECT_EQ(JS_ToString(&shared, text.get()), JS_DONE);
    EXPECT_EQ(shared.str, text.get()->str) << "a string converts to the same shared record";
    EXPECT_EQ(text.get()->str->refCount, before + 1);
    RValue_Free(&shared);
}

// Text is judged by its length and not by its number, so "0" is true and only the empty text is
// false. NaN is false as a real but true as a bool. An object value is true by its kind alone,
// even with a null pointer.
TEST(JSConvert, ToBooleanAndCallable) {
    Held empty = Held::Text("");
    Held full = Held::Text("0");
    const struct {
        RValue value;
        bool truth;
    } cases[] = {
        {Real(0), false},
        {Real(kNaN), false},
        {Real(-2), true},
        {Int32(0), false},
        {Ref(3), true},
        {Int64(0), false},
        {*empty, false},
        {*full, true},
        {Bool(0), false},
        {Bool(kNaN), true},
        {Make(RVK_UNDEFINED), false},
        {Make(RVK_NULL), false},
        {JsConvertObjectValue(nullptr), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JS_ToBoolean(&c.value), c.truth) << RValue_GetKind(&c.value);
    // The number in the message is the kind of the value, 2 for an array.
    EXPECT_EQ(ErrorOf([] { JS_ToBoolean(JsConvertAt(Make(RVK_ARRAY))); }), "unhandled type (2) for JS_ToBoolean");

    // A function object is callable and a plain struct is not, even when one of its members is a
    // function. An unset value answers false, while a pointer value raises an error, so callers
    // cannot pass every kind.
    CScriptRef* function = Script_NewFunctionObject(AnswerFive, 0, false);
    EXPECT_TRUE(JS_IsCallable(JsConvertAt(JsConvertObjectValue(function))));
    EXPECT_FALSE(JS_IsCallable(JsConvertAt(JsConvertObjectValue(StructWith("a", AnswerFive)))));
    EXPECT_FALSE(JS_IsCallable(JsConvertAt(Make(RVK_UNSET))));
    EXPECT_EQ(ErrorOf([] { JS_IsCallable(JsConvertAt(Ptr(nullptr))); }), "unhandled type for JS_IsCallable 3");
}

// The name follows the kind, apart from objects, where function objects are told from plain
// structs. Unset shares its name with undefined, null is named "object", and kinds without a name
// of their own give the placeholder instead of an error.
TEST(JSConvert, TypeNames) {
    Held text = Held::Text("x");
    const struct {
        RValue value;
        const char* name;
    } cases[] = {
        {Real(1), "number"},
        {Int64(1), "number"},
        {Ref(1), "number"},
        {*text, "string"},
        {Make(RVK_UNDEFINED), "undefined"},
        {Make(RVK_UNSET), "undefined"},
        {JsConvertObjectValue(Script_NewFunctionObject(AnswerFive, 0, false)), "function"},
        {JsConvertObjectValue(StructWith("a", AnswerFive)), "object"},
        {Make(RVK_NULL), "object"},
        {Bool(1), "boolean"},
        {Make(RVK_ARRAY), "[[unknown]]"},
        {Make(RVK_VEC3), "[[unknown]]"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(JS_TypeName(&c.value), c.name) << RValue_GetKind(&c.value);
}

TEST(JSConvert, ObjectsConvertThroughValueOfAndToString) {
    // The native answers 5 whatever it is called with, so a 5 in the number and equality checks
    // below can only come through valueOf.
    QXObjectBase* five = StructWith("valueOf", AnswerFive);
    RValue number = Make(RVK_UNSET);
    EXPECT_EQ(JS_ToNumber(&number, JsConvertAt(JsConvertObjectValue(five)), false), JS_DONE);
    EXPECT_EQ(number.val, 5);
    EXPECT_TRUE(LooseEqual(JsConvertObjectValue(five), Real(5))) << "a struct whose valueOf gives 5 == 5";
    EXPECT_TRUE(LooseEqual(Real(5), JsConvertObjectValue(five)));

    // A plain struct inherits a toString, but the numeric conversion does not fall back on it.
    RValue nothing;
    JS_NewObject(&nothing);
    EXPECT_EQ(JS_ToNumber(&number, &nothing, false), JS_DONE);
    EXPECT_TRUE(std::isnan(number.val)) << "no valueOf with a numeric hint gives NaN";

    // Both names: valueOf answers an object (skipped), toString a text.
    QXObjectBase* both = StructWith("valueOf", AnswerSelf, "toString", AnswerText);
    Held primitive;
    // valueOf gives back the struct itself, which is no primitive. With no hint toString is not
    // tried after it, so the result is NaN and not "text".
    EXPECT_EQ(F_JS_ToPrimitive(primitive.get(), JsConvertAt(JsConvertObjectValue(both)), JS_HINT_NONE), JS_DONE);
    EXPECT_TRUE(std::isnan(primitive.get()->val)) << "no hint tries valueOf alone";
    // Only the class name changes; the members stay the same. The order in which the methods are
    // tried therefore depends on the class name as well as on the hint.
    both->className = "Date";
    EXPECT_EQ(F_JS_ToPrimitive(primitive.get(), JsConvertAt(JsConvertObjectValue(both)), JS_HINT_NONE), JS_DONE);
    EXPECT_STREQ(RValue_StringOrEmpty(primitive.get()), "text") << "a Date tries toString first";

    QXObjectBase* neither = StructWith("valueOf", AnswerSelf, "toString", AnswerSelf);
    Held failed;
    // When both methods answer objects, no primitive is left and the call returns JS_FAILED
    // without raising. An array, whose kind is not handled at all, raises an error instead.
    EXPECT_EQ(F_JS_ToPrimitive(failed.get(), JsConvertAt(JsConvertObjectValue(neither)), JS_HINT_STRING), JS_FAILED);
    EXPECT_EQ(ErrorOf([] {
                  Held out;
                  F_JS_ToPrimitive(out.get(), JsConvertAt(Make(RVK_ARRAY)), JS_HINT_NUMBER);
              }),
              "unhandled type for F_JS_ToPrimitive (2)");

    EXPECT_EQ(ToText(JsConvertObjectValue(StructWith("toString", AnswerText))), "text");

    // A valueOf that holds an array raises; the count the read took of the array is given back.
    RValue array = Make(RVK_ARRAY);
    array.arr = RefArray_New();
    RValue holder;
    JS_NewObject(&holder);
    holder.obj->AddRValue("valueOf", &array, 7);
    // Read after the member was added, so any share the member holds is already in the number. A
    // difference after the raised error could then only come from the failed conversion.
    const int32_t held = array.arr->refCount;
    EXPECT_EQ(ErrorOf([&] { JS_ToNumber(&number, &holder, false); }), "unhandled type for JS_IsCallable 2");
    EXPECT_EQ(array.arr->refCount, held);
    RValue_Free(&array);
    // An instance converts to the number the instance layer's reader gives (its id).
    const FakeInstanceIds ids;
    EXPECT_EQ(JS_ToNumber(&number, JsConvertAt(JsConvertObjectValue(FakeInstanceIds::NewInstance())), false), JS_DONE);
    EXPECT_EQ(number.val, FakeInstanceIds::kId) << "an instance converts to its id";
}

// Loose equality converts between text and number: 12 equals "12", but true does not, as it counts
// as 1. Strict equality refuses that conversion, yet treats the numeric kinds as one, so the real
// 1 strictly equals true and the int64 7 strictly equals the reference 7. Objects are compared by
// identity: two structs with the same member differ. Undefined and null equal each other loosely,
// but not 0.
TEST(JSCompare, LooseAndStrictEquality) {
    Held twelve = Held::Text("12");
    Held abc = Held::Text("abc");
    Held abc2 = Held::Text("abc");
    QXObjectBase* object = StructWith("a", AnswerFive);
    const RValue undefined = Make(RVK_UNDEFINED);
    const RValue null = Make(RVK_NULL);
    const struct {
        RValue x, y;
        bool loose, strict;
    } cases[] = {
        {undefined, null, true, false},
        {null, null, true, true},
        {Real(1), Bool(1), true, true}, // kinds differ, both numeric
        {Real(12), *twelve, true, false},
        {*twelve, Int32(12), true, false},
        {Bool(1), *twelve, false, false},
        {*abc, *abc2, true, true},
        {Real(kNaN), Real(kNaN), false, false},
        {Int64(7), Ref(7), true, true},
        {Real(0), undefined, false, false},
        {Real(0), null, false, false},
        {JsConvertObjectValue(object), JsConvertObjectValue(object), true, true},
        {JsConvertObjectValue(object), JsConvertObjectValue(StructWith("a", AnswerFive)), false, false},
        {Make(RVK_ARRAY), Make(RVK_ARRAY), false, false},
    };
    // Each pair goes through both comparisons, and a failure prints the two kinds as numbers.
    for (const auto& c : cases) {
        EXPECT_EQ(LooseEqual(c.x, c.y), c.loose) << RValue_GetKind(&c.x) << " == " << RValue_GetKind(&c.y);
        EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.strict)
            << RValue_GetKind(&c.x) << " === " << RValue_GetKind(&c.y);
    }
}

TEST(JSCompare, RelationalComparison) {
    // Folds the three possible answers into one number: 1 for less, 0 for not less and -1 for
    // undefined, which would otherwise be lost when only val is read.
    const auto less = [](const RValue& x, const RValue& y) {
        const RValue result = Compare(x, y);
        return RValue_GetKind(&result) == RVK_UNDEFINED ? -1.0 : result.val;
    };
    const auto text = [](const char* chars) { return Held::Text(chars); };
    Held abc = text("abc"), abd = text("abd"), ab = text("ab"), ten = text("10"), nine = text("9");
    EXPECT_EQ(less(*abc, *abd), 1);
    EXPECT_EQ(less(*ab, *abc), 1);
    EXPECT_EQ(less(*abc, *ab), 0);
    EXPECT_EQ(less(*abc, *abc), 0);
    // As text "10" comes first because the character 1 is below 9. Against the real 9 the text
    // turns into 10, and 10 < 9 is false.
    EXPECT_EQ(less(*ten, *nine), 1) << "two strings compare as text";
    EXPECT_EQ(less(*ten, Real(9)), 0) << "a string and a number compare as numbers";
    EXPECT_EQ(less(Real(kNaN), Real(1)), -1) << "NaN gives undefined";
    // Undefined converts to 0 and not to NaN, so the answer is a plain false for 1 < 0 and not
    // undefined.
    EXPECT_EQ(less(Real(1), Make(RVK_UNDEFINED)), 0) << "undefined is 0 here";
    EXPECT_EQ(less(Real(kInf), Real(kInf)), 0);
    EXPECT_EQ(less(Real(-kInf), Real(-1e308)), 1);
    EXPECT_EQ(less(Real(-0.0), Real(0)), 0);
    EXPECT_EQ(less(Int32(-2), Int64(-1)), 1);
    // The struct is first reduced to 5 by its valueOf, and 5 < 6 holds. An array cannot be
    // reduced, so the next comparison raises the error of that step.
    EXPECT_EQ(less(JsConvertObjectValue(StructWith("valueOf", AnswerFive)), Real(6)), 1);
    EXPECT_EQ(ErrorOf([] { Compare(Make(RVK_ARRAY), Real(1)); }), "unhandled type for F_JS_ToPrimitive (2)");
}

// The pairs tell this order from two others. By UTF-16 units U+1F600 would begin with D83D and
// come before FFFD; by code point it comes after. By plain bytes E2 82 z would come before E2 82
// AC, since z is 7A; read as a continuation byte, z gives U+20BA, which lies above U+20AC, and
// this agrees with the expected 0.
TEST(JSCompare, TextsCompareByUtf8CodePoints) {
    // U+0451 (D1 91) against U+0450 (D1 90); U+00E9 (C3 A9) against U+FF41 (EF BD 81); U+1F600
    // (F0 9F 98 80) against U+FFFD (EF BF BD); a lead byte cut short at the end of the text.
    const struct {
        const char *x, *y;
        double less;
    } cases[] = {
        {"\xD1\x90", "\xD1\x91", 1},       {"\xD1\x91", "\xD1\x90", 0},
        {"a\xC3\xA9", "a\xEF\xBD\x81", 1}, {"\xF0\x9F\x98\x80", "\xEF\xBF\xBD", 0},
        {"\xD0", "\xD0\x80z", 1},          {"x\xD0", "x\xCF\xBF", 0},
        {"\xE2\x82", "\xE2\x82\xAC", 1},   {"\xE2\x82z", "\xE2\x82\xAC", 0},
    };
    for (const auto& c : cases) {
        Held x = Held::Text(c.x);
        Held y = Held::Text(c.y);
        EXPECT_EQ(Compare(*x, *y).val, c.less) << c.x << " < " << c.y;
    }
}

// Stricter than strict equality, since the real 1 and the int32 1 are not the same value. NaN is
// not the same as itself, and neither are two array values made alike. Texts are compared by
// content, not by record.
TEST(JSConvert, SameValue) {
    Held a = Held::Text("a");
    Held a2 = Held::Text("a");
    EXPECT_TRUE(JS_SameValue(a.get(), a2.get()));
    EXPECT_TRUE(JS_SameValue(JsConvertAt(Make(RVK_NULL)), JsConvertAt(Make(RVK_NULL))));
    EXPECT_TRUE(JS_SameValue(JsConvertAt(Bool(1)), JsConvertAt(Bool(1))));
    EXPECT_FALSE(JS_SameValue(JsConvertAt(Real(1)), JsConvertAt(Int32(1)))) << "kinds must be equal";
    EXPECT_FALSE(JS_SameValue(JsConvertAt(Real(kNaN)), JsConvertAt(Real(kNaN))));
    EXPECT_FALSE(JS_SameValue(JsConvertAt(Make(RVK_ARRAY)), JsConvertAt(Make(RVK_ARRAY))));
}

} // namespace
